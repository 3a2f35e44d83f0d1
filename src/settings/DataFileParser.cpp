#include "settings/DataFileParser.h"

#include "settings/DataFile.h"
#include "settings/DataHeaderCheck.h"
#include "settings/KeywordText.h"

#include <QCoreApplication>

#include <csv.h>

#include <new>

namespace zelvaro {

namespace {

QString number(qint64 n)
{
    return QString::number(n);
}

// Spaces belong to the cell: libcsv trims them from unquoted cells unless told otherwise.
int isNeverSpace(unsigned char)
{
    return 0;
}

// A libcsv field grows by this much at a time; its default of 128 bytes makes long cells slow.
constexpr size_t FieldGrowth = 65536;

} // namespace

DataFileParser::DataFileParser(QString subject, bool tabSeparated)
    : m_subject(std::move(subject))
    , m_tabSeparated(tabSeparated)
{
}

DataFileParser::~DataFileParser()
{
    if (m_csv)
        csv_free(m_csv.get());
}

void DataFileParser::reserve(qsizetype bytes)
{
    m_table.m_cells.reserve(bytes);
}

bool DataFileParser::feed(QByteArrayView bytes)
{
    if (!m_refusal.isEmpty())
        return false;
    m_bytesSeen += bytes.size();
    if (m_bytesSeen > MaxDataBytes) {
        refuseAsTooLarge();
        return false;
    }
    if (m_csv) {
        parseLines(bytes.data(), bytes.size());
    } else {
        m_prefix.append(bytes.data(), bytes.size());
        if (headerLineComplete())
            startRows(false);
    }
    return m_refusal.isEmpty();
}

bool DataFileParser::finish()
{
    if (!m_refusal.isEmpty())
        return false;
    if (!m_csv)
        startRows(true);
    if (!m_refusal.isEmpty())
        return false;
    if (csv_fini(m_csv.get(), &cellEnded, &rowEnded, this) != 0) {
        if (m_failure)
            std::rethrow_exception(m_failure);
        // Strict libcsv fails at the end only for a quoted cell that never closes.
        refuse(QCoreApplication::translate(
            "DataFile", "%1 has a quote in %2 on line %3 that is never closed.")
                   .arg(m_subject, columnLabel(m_cellsInRow), number(m_fieldLine)));
        return false;
    }
    if (m_failure)
        std::rethrow_exception(m_failure);
    if (!m_refusal.isEmpty())
        return false;
    if (!m_headerDone)
        refuse(QCoreApplication::translate("DataFile", "%1 has no header line naming its columns.")
                   .arg(m_subject));
    else if (m_table.rowCount() == 0)
        refuse(QCoreApplication::translate("DataFile", "%1 names its columns but has no rows.")
                   .arg(m_subject));
    if (!m_refusal.isEmpty())
        m_table = DataTable();
    return m_refusal.isEmpty();
}

void DataFileParser::refuseAsTooLarge()
{
    refuse(QCoreApplication::translate("DataFile", "%1 is larger than 64 MB.").arg(m_subject));
}

void DataFileParser::refuse(const QString &text)
{
    if (m_refusal.isEmpty())
        m_refusal = text;
    m_table = DataTable();
    m_prefix.clear();
}

bool DataFileParser::headerLineComplete()
{
    if (!m_bomChecked) {
        if (m_prefix.size() < 3)
            return false;
        m_bomChecked = true;
        if (m_prefix.startsWith("\xef\xbb\xbf"))
            m_bomLength = m_scanned = 3;
    }
    // Resumes where the last piece stopped: a pipe may hand over a byte at a time.
    for (; m_scanned < m_prefix.size(); ++m_scanned) {
        const char c = m_prefix.at(m_scanned);
        if (c == '"') {
            m_inQuotes = !m_inQuotes;
            m_lineStarted = true;
        } else if (m_inQuotes) {
        } else if (c == '\r' || c == '\n') {
            if (m_lineStarted)
                return true;
        } else {
            m_lineStarted = true;
            m_commas += c == ',';
            m_semicolons += c == ';';
            m_tabs += c == '\t';
        }
    }
    return false;
}

void DataFileParser::startRows(bool atEnd)
{
    if (atEnd && !m_bomChecked) {
        m_bomChecked = true;
        if (m_prefix.startsWith("\xef\xbb\xbf"))
            m_bomLength = 3;
    }
    if (atEnd)
        headerLineComplete();
    char delimiter = ',';
    if (m_tabSeparated) {
        delimiter = '\t';
    } else {
        int most = m_commas;
        if (m_semicolons > most) {
            delimiter = ';';
            most = m_semicolons;
        }
        if (m_tabs > most)
            delimiter = '\t';
    }

    m_csv = std::make_unique<csv_parser>();
    if (csv_init(m_csv.get(), CSV_STRICT | CSV_STRICT_FINI) != 0) {
        m_csv.reset();
        throw std::bad_alloc();
    }
    m_delimiter = delimiter;
    csv_set_delim(m_csv.get(), uchar(delimiter));
    csv_set_space_func(m_csv.get(), &isNeverSpace);
    csv_set_blk_size(m_csv.get(), FieldGrowth);

    const QByteArray prefix = std::move(m_prefix);
    m_prefix = QByteArray();
    parseLines(prefix.constData() + m_bomLength, prefix.size() - m_bomLength);
}

// Hands libcsv one line at a time, each with its break, so that every cell and row it reports
// lies on a known line.
void DataFileParser::parseLines(const char *data, qsizetype size)
{
    qsizetype start = 0;
    qsizetype nextLf = -1;
    while (start < size && m_refusal.isEmpty()) {
        const qsizetype end = lineEnd(data, start, size, nextLf);
        const bool broken = end < size;
        const bool bareBreak = broken && end == start;
        // Outside a row libcsv skips line breaks; anything else opens one.
        const bool rowStarts = !m_rowOpen && !bareBreak;
        if (rowStarts) {
            openRow();
            if (!m_refusal.isEmpty())
                return;
        }
        if (rowStarts && broken && takeWholeRow(data + start, end - start)) {
            if (!m_refusal.isEmpty())
                return;
        } else {
            const size_t length = size_t(end - start + (broken ? 1 : 0));
            const size_t parsed
                = csv_parse(m_csv.get(), data + start, length, &cellEnded, &rowEnded, this);
            if (m_failure)
                std::rethrow_exception(m_failure);
            if (parsed != length) {
                checkParseError();
                return;
            }
        }
        if (broken) {
            // The LF of a CR LF, fed after its CR, ends no further line.
            if (data[end] == '\r' || !(bareBreak && m_afterCr))
                ++m_line;
            m_afterCr = data[end] == '\r';
        } else if (end > start) {
            m_afterCr = false;
        }
        start = end + (broken ? 1 : 0);
    }
}

// libcsv reads a byte at a time. A row that lies on one line and is well formed is split here,
// as libcsv would split it; anything else is left to libcsv, which reads that line from its
// start. Answers whether the row was taken.
bool DataFileParser::takeWholeRow(const char *line, qsizetype size)
{
    if (!m_splitter.split(line, size, m_delimiter))
        return false;
    for (const DataLineSplitter::Cell &cell : m_splitter.cells()) {
        const QByteArrayView text = m_splitter.text(cell);
        addCell(text.data(), text.size());
        if (!m_refusal.isEmpty())
            return true;
    }
    endRow();
    return true;
}

void DataFileParser::checkParseError()
{
    if (csv_error(m_csv.get()) != CSV_EPARSE)
        throw std::bad_alloc();
    // Strict libcsv stops at a quote inside an unquoted cell, or at text after a closing quote.
    refuse(QCoreApplication::translate("DataFile",
        "%1 has a misplaced quote in %2 on line %3: a cell that holds a quote must be in "
        "quotes, with that quote doubled.")
               .arg(m_subject, columnLabel(m_cellsInRow), number(m_line)));
}

void DataFileParser::openRow()
{
    if (m_headerDone && m_table.rowCount() == MaxDataRows) {
        refuse(QCoreApplication::translate("DataFile", "%1 has more than %2 rows below its header.")
                   .arg(m_subject, number(MaxDataRows)));
        return;
    }
    m_rowOpen = true;
    m_rowLine = m_fieldLine = m_line;
    m_cellsInRow = 0;
}

void DataFileParser::cellEnded(void *data, size_t size, void *parser)
{
    auto *self = static_cast<DataFileParser *>(parser);
    if (self->m_failure || !self->m_refusal.isEmpty())
        return;
    // No exception may cross libcsv's C frames: it waits here until the call returns.
    try {
        self->addCell(static_cast<const char *>(data), qsizetype(size));
    } catch (...) {
        self->m_failure = std::current_exception();
    }
}

void DataFileParser::rowEnded(int, void *parser)
{
    auto *self = static_cast<DataFileParser *>(parser);
    if (self->m_failure || !self->m_refusal.isEmpty())
        return;
    try {
        self->endRow();
    } catch (...) {
        self->m_failure = std::current_exception();
    }
}

void DataFileParser::addCell(const char *data, qsizetype size)
{
    // An empty cell may come without a buffer.
    const QByteArrayView cell = size > 0 ? QByteArrayView(data, size) : QByteArrayView();
    const qsizetype column = m_cellsInRow++;
    if (!m_headerDone) {
        m_table.m_columns.append(cell.toByteArray());
        m_nameLines.append(m_fieldLine);
    } else if (column < m_table.columnCount()) {
        const qsizetype bad = firstInvalidUtf8Byte(cell);
        if (bad >= 0) {
            refuse(QCoreApplication::translate(
                "DataFile", "%1 has text that is not UTF-8 in %2 on line %3.")
                       .arg(m_subject, columnLabel(column),
                           number(lineWithin(cell, bad, m_fieldLine))));
            return;
        }
        m_table.m_cells.append(cell.data(), cell.size());
        m_table.m_cellEnds.append(quint32(m_table.m_cells.size()));
    }
    // The delimiter that ended this cell lies on the line being parsed, and so does the next.
    m_fieldLine = m_line;
}

void DataFileParser::endRow()
{
    m_rowOpen = false;
    if (!m_headerDone) {
        checkHeader();
        m_headerDone = true;
        m_nameLines.clear();
        return;
    }
    const qsizetype expected = m_table.columnCount();
    if (m_cellsInRow != expected) {
        refuse(m_cellsInRow == 1
                ? QCoreApplication::translate(
                    "DataFile", "%1 has 1 cell on line %2 where its header has %3.")
                      .arg(m_subject, number(m_rowLine), number(expected))
                : QCoreApplication::translate(
                    "DataFile", "%1 has %2 cells on line %3 where its header has %4.")
                      .arg(m_subject, number(m_cellsInRow), number(m_rowLine), number(expected)));
        return;
    }
    m_table.m_rowLines.append(m_rowLine);
}

void DataFileParser::checkHeader()
{
    const QString refusal
        = headerRefusal(m_subject, m_table.m_columns, m_nameLines, m_table.m_keywordColumn);
    if (!refusal.isEmpty())
        refuse(refusal);
}

QString DataFileParser::columnLabel(qsizetype column) const
{
    if (m_headerDone && column < m_table.columnCount())
        return QCoreApplication::translate("DataFile", "column %1 (\"%2\")")
            .arg(number(column + 1), QString::fromUtf8(m_table.m_columns.at(column)));
    return QCoreApplication::translate("DataFile", "column %1").arg(number(column + 1));
}

} // namespace zelvaro