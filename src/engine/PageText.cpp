/*
 * Keeps a text together with the ascending offsets of its '%' bytes, so a token is compared only
 * where it can start. The constructor scans the text once; each Replace then builds the new text
 * in one pass and derives its offsets from the old ones and the value's. Text and offsets must
 * change together, or later calls miss matches.
 */
#include "engine/PageText.h"

#include <cstring>

namespace zelvaro {

namespace {

void CollectPercents(QByteArrayView text, qsizetype base, std::vector<qsizetype> &out)
{
    const char *begin = text.data();
    const char *end = begin + text.size();
    for (const char *p = begin; p < end;) {
        const void *hit = std::memchr(p, '%', size_t(end - p));
        if (!hit)
            break;
        const char *q = static_cast<const char *>(hit);
        out.push_back(base + (q - begin));
        p = q + 1;
    }
}

} // namespace

PageText::PageText(QByteArray text)
    : m_text(std::move(text))
{
    CollectPercents(m_text, 0, m_percents);
}

void PageText::Replace(QByteArrayView token, QByteArrayView value)
{
    const qsizetype length = token.size();
    if (length == 0 || token[0] != '%')
        return;
    const char *text = m_text.constData();
    const qsizetype size = m_text.size();

    // Leftmost, non-overlapping matches, found among the '%' positions only.
    std::vector<qsizetype> matches;
    qsizetype reach = 0;
    for (const qsizetype at : m_percents) {
        // With token "%%a%%" in "%%a%%a%%", the match at 0 sets reach to 5, so offsets 3 and 4
        // cannot start another.
        if (at < reach)
            continue;
        // Offsets ascend, so no later one has room either.
        if (at + length > size)
            break;
        if (std::memcmp(text + at, token.data(), size_t(length)) == 0) {
            matches.push_back(at);
            reach = at + length;
        }
    }
    if (matches.empty())
        return;

    std::vector<qsizetype> valuePercents;
    CollectPercents(value, 0, valuePercents);

    const qsizetype grown = size + qsizetype(matches.size()) * (value.size() - length);
    QByteArray out(grown, Qt::Uninitialized);
    char *dst = out.data();
    std::vector<qsizetype> percents;
    percents.reserve(m_percents.size() + matches.size() * valuePercents.size());

    // An old offset moves by written - from: with from 7 and written 3, 8 becomes 4.
    qsizetype from = 0;
    qsizetype written = 0;
    auto p = m_percents.cbegin();
    for (const qsizetype at : matches) {
        // Keep the text before this match, and the '%' positions in it, shifted.
        for (; p != m_percents.cend() && *p < at; ++p)
            percents.push_back(*p - from + written);
        std::memcpy(dst + written, text + from, size_t(at - from));
        written += at - from;
        for (const qsizetype v : valuePercents)
            percents.push_back(written + v);
        // An empty view may hold a null pointer, which memcpy must not get.
        if (!value.isEmpty())
            std::memcpy(dst + written, value.data(), size_t(value.size()));
        written += value.size();
        from = at + length;
        // Drops the offsets of the replaced token's own '%' bytes.
        while (p != m_percents.cend() && *p < from)
            ++p;
    }
    for (; p != m_percents.cend(); ++p)
        percents.push_back(*p - from + written);
    std::memcpy(dst + written, text + from, size_t(size - from));

    m_text = std::move(out);
    m_percents = std::move(percents);
}

} // namespace zelvaro
