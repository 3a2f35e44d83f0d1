#pragma once

#include <QByteArray>
#include <QByteArrayView>

#include <vector>

namespace zelvaro {

// Where the line starting at start ends: its CR or LF, or size. nextLf carries the first LF at
// or after start from call to call, so that lines ended by a lone CR do not look for it again.
qsizetype lineEnd(const char *data, qsizetype start, qsizetype size, qsizetype &nextLf);

// The line on which the byte at of cell lies, the cell starting on firstLine: CR LF, a lone LF
// and a lone CR each end one.
qint32 lineWithin(QByteArrayView cell, qsizetype at, qint32 firstLine);

// Splits a row that lies on one line and is well formed as libcsv would, without its byte at a
// time pace. A line it does not take (a quoted cell going on past the line, a misplaced quote)
// is left to libcsv.
class DataLineSplitter
{
public:
    // A cell as it lies in the line, inside its quotes if it has them.
    struct Cell
    {
        const char *data;
        qsizetype size;
        bool doubledQuotes;
    };

    // Splits line (without its break) at delimiter. Answers whether the line was taken.
    bool split(const char *line, qsizetype size, char delimiter);
    // The cells of the line last taken.
    const std::vector<Cell> &cells() const { return m_cells; }
    // The text of cell, its doubled quotes made single; valid until the next call.
    QByteArrayView text(const Cell &cell);

private:
    std::vector<Cell> m_cells;
    QByteArray m_unquoted;
};

} // namespace zelvaro
