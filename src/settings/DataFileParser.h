#pragma once

#include "settings/DataLineSplitter.h"
#include "settings/DataTable.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <exception>
#include <memory>

struct csv_parser;

namespace zelvaro {

// Turns the bytes of a data file, given in pieces of any size, into a DataTable, or into the
// message that refuses them.
//
// The quoting is RFC 4180's, read by libcsv in its strict mode; nothing is trimmed. Lines end
// at CR LF, a lone LF or a lone CR, and are counted so that a refusal can name one. Lines
// holding nothing are skipped. The first row names the columns.
class DataFileParser
{
public:
    // subject opens every message ("The data file "cities.csv""); tabSeparated fixes the
    // delimiter, which otherwise is the one of ',' ';' and tab found most often outside quotes
    // in the header line, ',' before ';' before tab on a tie.
    DataFileParser(QString subject, bool tabSeparated);
    ~DataFileParser();
    DataFileParser(const DataFileParser &) = delete;
    DataFileParser &operator=(const DataFileParser &) = delete;

    // Room for the cells of a file of that many bytes, which never hold more.
    void reserve(qsizetype bytes);
    // Takes the next bytes. Answers false once the data is refused; later bytes are ignored.
    // Throws std::bad_alloc when memory runs out.
    bool feed(QByteArrayView bytes);
    // Ends the data. Answers false when it is refused.
    bool finish();
    // Refuses the data for being larger than MaxDataBytes, as feeding that much would.
    void refuseAsTooLarge();

    // Why the data is refused, or the empty text.
    const QString &refusal() const { return m_refusal; }
    // The table read, once finish() accepted it.
    DataTable takeTable() { return std::move(m_table); }

private:
    static void cellEnded(void *data, size_t size, void *parser);
    static void rowEnded(int terminator, void *parser);
    void addCell(const char *data, qsizetype size);
    void endRow();
    bool headerLineComplete();
    void startRows(bool atEnd);
    void parseLines(const char *data, qsizetype size);
    bool takeWholeRow(const char *line, qsizetype size);
    void openRow();
    void checkHeader();
    void checkParseError();
    void refuse(const QString &text);
    QString columnLabel(qsizetype column) const;

    QString m_subject;
    bool m_tabSeparated;
    char m_delimiter = ',';
    std::unique_ptr<csv_parser> m_csv;
    qint64 m_bytesSeen = 0;

    // The header line is gathered whole before the first byte is parsed, to choose the
    // delimiter from it.
    QByteArray m_prefix;
    qsizetype m_scanned = 0;
    qsizetype m_bomLength = 0;
    bool m_bomChecked = false;
    bool m_inQuotes = false;
    bool m_lineStarted = false;
    int m_commas = 0;
    int m_semicolons = 0;
    int m_tabs = 0;

    qint32 m_line = 1;
    bool m_afterCr = false;
    bool m_rowOpen = false;
    qint32 m_rowLine = 0;
    qint32 m_fieldLine = 0;
    qsizetype m_cellsInRow = 0;
    bool m_headerDone = false;
    QList<qint32> m_nameLines;

    DataLineSplitter m_splitter;

    DataTable m_table;
    QString m_refusal;
    std::exception_ptr m_failure;
};

} // namespace zelvaro
