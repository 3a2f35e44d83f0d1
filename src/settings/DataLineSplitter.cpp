/*
 * Finds line ends and splits rows that lie on one line, searching with memchr where it can. The
 * cells that split() records point into the caller's line, so that buffer must outlive their use;
 * text() copies a cell only to undo doubled quotes.
 */
#include "settings/DataLineSplitter.h"

#include <cstring>

namespace zelvaro {

qsizetype lineEnd(const char *data, qsizetype start, qsizetype size, qsizetype &nextLf)
{
    // A value below start, such as an initial -1, forces a search; size means that no LF is left.
    // In "a\rb\rc\n" the LF at 5 is found once and serves all three calls, which answer 1, 3 and
    // 5.
    if (nextLf < start) {
        const void *lf = std::memchr(data + start, '\n', size_t(size - start));
        nextLf = lf ? static_cast<const char *>(lf) - data : size;
    }
    const void *cr = std::memchr(data + start, '\r', size_t(nextLf - start));
    return cr ? static_cast<const char *>(cr) - data : nextLf;
}

qint32 lineWithin(QByteArrayView cell, qsizetype at, qint32 firstLine)
{
    qint32 line = firstLine;
    for (qsizetype i = 0; i < at; ++i) {
        // An LF right after a CR is skipped, as the CR has already counted for the pair.
        if (cell[i] == '\r' || (cell[i] == '\n' && (i == 0 || cell[i - 1] != '\r')))
            ++line;
    }
    return line;
}

bool DataLineSplitter::split(const char *line, qsizetype size, char delimiter)
{
    m_cells.clear();
    const char *const end = line + size;
    const char *at = line;
    // A delimiter at the very end leads to one more round, so "a,b," gives three cells, the last
    // empty, and an empty line gives one.
    for (;;) {
        if (at < end && *at == '"') {
            const char *from = at + 1;
            bool doubled = false;
            const char *quote;
            for (;;) {
                quote = static_cast<const char *>(std::memchr(from, '"', size_t(end - from)));
                if (!quote)
                    return false;
                if (quote + 1 < end && quote[1] == '"') {
                    doubled = true;
                    from = quote + 2;
                    continue;
                }
                break;
            }
            m_cells.push_back({at + 1, quote - (at + 1), doubled});
            at = quote + 1;
            if (at == end)
                break;
            if (*at != delimiter)
                return false;
            ++at;
            continue;
        }
        const char *stop = static_cast<const char *>(std::memchr(at, delimiter, size_t(end - at)));
        if (!stop)
            stop = end;
        // After a false answer, here or above, m_cells may hold the cells before the trouble and
        // must not be used.
        if (std::memchr(at, '"', size_t(stop - at)))
            return false;
        m_cells.push_back({at, stop - at, false});
        if (stop == end)
            break;
        at = stop + 1;
    }
    return true;
}

QByteArrayView DataLineSplitter::text(const Cell &cell)
{
    if (!cell.doubledQuotes)
        return QByteArrayView(cell.data, cell.size);
    m_unquoted.clear();
    for (qsizetype i = 0; i < cell.size; ++i) {
        m_unquoted.append(cell.data[i]);
        if (cell.data[i] == '"')
            ++i; // the second of a doubled quote
    }
    return QByteArrayView(m_unquoted.constData(), m_unquoted.size());
}

} // namespace zelvaro
