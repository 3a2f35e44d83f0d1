/*
 * Keeps the text of all cells end to end in one byte array, row by row, with a parallel list of
 * the offsets where cells end. A cell starts where the one before it ends, so an edit that changes
 * a cell's length must also shift the offsets from there on. Each row has a cell for every column
 * and one entry in m_rowLines, and the methods that add or remove rows keep the three in step.
 */
#include "settings/DataTable.h"

#include <QCoreApplication>
#include <QString>

#include <limits>

namespace zelvaro {

// With 3 columns, row 1 and column 2 give index 5: the bytes from m_cellEnds[4] up to
// m_cellEnds[5]. The view points into m_cells, so it must not be kept across an edit.
QByteArrayView DataTable::cell(qsizetype row, qsizetype column) const
{
    const qsizetype at = row * m_columns.size() + column;
    const qsizetype start = at == 0 ? 0 : qsizetype(m_cellEnds.at(at - 1));
    return QByteArrayView(m_cells).sliced(start, qsizetype(m_cellEnds.at(at)) - start);
}

QStringList DataTable::keywords() const
{
    QStringList keywords;
    keywords.reserve(rowCount());
    for (qsizetype row = 0; row < rowCount(); ++row)
        keywords.append(QString::fromUtf8(keyword(row)));
    return keywords;
}

QList<QByteArray> DataTable::placeholderColumns() const
{
    QList<QByteArray> names = m_columns;
    if (!names.isEmpty())
        names.removeAt(m_keywordColumn);
    return names;
}

void DataTable::appendCell(QByteArrayView bytes)
{
    m_cells.append(bytes);
    m_cellEnds.append(quint32(m_cells.size()));
}

// The other columns get empty cells, since a row of fewer cells would throw off the index
// arithmetic for the rows after it.
void DataTable::appendKeyword(QByteArrayView keyword)
{
    if (isEmpty())
        return;
    for (qsizetype column = 0; column < m_columns.size(); ++column)
        appendCell(column == m_keywordColumn ? keyword : QByteArrayView());
    m_rowLines.append(0); // typed, not read from a line
}

// Whatever can be refused is checked before the first change, so a refusal leaves the table as it
// was. When this table is empty, existingKeywords become its first rows, ahead of those of other;
// otherwise they are not used.
QString DataTable::appendRows(const DataTable &other, const QStringList &existingKeywords)
{
    if (other.isEmpty())
        return {};
    if (!isEmpty()) {
        QString difference = columnDifference(other);
        if (!difference.isEmpty())
            return difference;
    }
    // Cells are found through 32-bit offsets.
    qint64 bytes = qint64(m_cells.size()) + qint64(other.m_cells.size());
    // These keywords are about to be stored as well, so their UTF-8 size counts towards the limit.
    // The blank cells beside them add nothing.
    if (isEmpty()) {
        for (const QString &keyword : existingKeywords)
            bytes += keyword.toUtf8().size();
    }
    if (bytes > qint64(std::numeric_limits<quint32>::max())) {
        return QCoreApplication::translate(
            "DataTable", "The data is too large to add to the list.");
    }
    if (isEmpty()) {
        // The columns have to be in place first, because appendKeyword lays out its row by them.
        m_columns = other.m_columns;
        m_keywordColumn = other.m_keywordColumn;
        for (const QString &keyword : existingKeywords)
            appendKeyword(keyword.toUtf8());
    }
    // Taken after the keywords went in, so that it is where the text of other begins. With a base
    // of 10, its ends 3 and 7 become 13 and 17.
    const quint32 base = quint32(m_cells.size());
    m_cells.append(other.m_cells);
    m_cellEnds.reserve(m_cellEnds.size() + other.m_cellEnds.size());
    for (const quint32 end : other.m_cellEnds)
        m_cellEnds.append(base + end);
    m_rowLines.append(other.m_rowLines);
    return {};
}

// With 2 columns and ends 2, 5, 6, 9, removing row 0 cuts 5 bytes and the first two ends, and the
// rest become 1 and 4. The row must exist.
void DataTable::removeRow(qsizetype row)
{
    const qsizetype columns = m_columns.size();
    const qsizetype start = row == 0 ? 0 : qsizetype(m_cellEnds.at(row * columns - 1));
    const qsizetype end = qsizetype(m_cellEnds.at((row + 1) * columns - 1));
    m_cells.remove(start, end - start);
    m_cellEnds.remove(row * columns, columns);
    for (qsizetype at = row * columns; at < m_cellEnds.size(); ++at)
        m_cellEnds[at] -= quint32(end - start);
    m_rowLines.removeAt(row);
}

// The numbers refer to the rows as they stand before the call, in any order, and a repeated one
// does no harm. The table is rebuilt in one pass, so the bytes that stay are not moved again for
// each row removed.
void DataTable::removeRows(const QList<qsizetype> &rows)
{
    if (rows.isEmpty())
        return;
    QList<bool> removed(rowCount(), false);
    for (const qsizetype row : rows)
        removed[row] = true;
    const qsizetype columns = m_columns.size();
    QByteArray cells;
    QList<quint32> cellEnds;
    QList<qint32> rowLines;
    cellEnds.reserve(m_cellEnds.size());
    rowLines.reserve(m_rowLines.size());
    for (qsizetype row = 0; row < rowCount(); ++row) {
        if (removed.at(row))
            continue;
        for (qsizetype column = 0; column < columns; ++column) {
            // cell() still reads the old text and offsets here, which is why the new ones replace
            // them only after the loop.
            cells.append(cell(row, column));
            cellEnds.append(quint32(cells.size()));
        }
        rowLines.append(m_rowLines.at(row));
    }
    m_cells = std::move(cells);
    m_cellEnds = std::move(cellEnds);
    m_rowLines = std::move(rowLines);
}

void DataTable::setKeyword(qsizetype row, QByteArrayView keyword)
{
    const qsizetype at = row * m_columns.size() + m_keywordColumn;
    const qsizetype start = at == 0 ? 0 : qsizetype(m_cellEnds.at(at - 1));
    const qsizetype end = qsizetype(m_cellEnds.at(at));
    m_cells.replace(start, end - start, keyword);
    // Negative when the new keyword is shorter, so the sum is made in signed arithmetic before it
    // is narrowed. Changing "tea" to "coffee" moves this cell's end and all later ones by 3.
    const qsizetype grown = keyword.size() - (end - start);
    for (qsizetype later = at; later < m_cellEnds.size(); ++later)
        m_cellEnds[later] = quint32(qsizetype(m_cellEnds.at(later)) + grown);
}

QString DataTable::columnDifference(const DataTable &other) const
{
    if (m_columns == other.m_columns)
        return {};
    const auto quotedList = [](const QList<QByteArray> &names) {
        QStringList quoted;
        for (const QByteArray &name : names)
            quoted.append(u'"' + QString::fromUtf8(name) + u'"');
        return quoted.join(QStringLiteral(", "));
    };
    QList<QByteArray> added;
    for (const QByteArray &name : other.m_columns) {
        if (!m_columns.contains(name))
            added.append(name);
    }
    QList<QByteArray> missing;
    for (const QByteArray &name : m_columns) {
        if (!other.m_columns.contains(name))
            missing.append(name);
    }
    QStringList parts;
    if (!added.isEmpty())
        parts.append(QCoreApplication::translate("DataTable", "the list has no column %1")
                         .arg(quotedList(added)));
    if (!missing.isEmpty())
        parts.append(QCoreApplication::translate("DataTable", "the data has no column %1")
                         .arg(quotedList(missing)));
    // The lists differ, yet neither lacks a name of the other: header names are unique, so what
    // remains is their order.
    if (parts.isEmpty())
        parts.append(QCoreApplication::translate("DataTable", "its columns are in another order"));
    return QCoreApplication::translate(
        "DataTable", "The data's columns differ from the list's: %1. Clear the list to import it.")
        .arg(parts.join(QStringLiteral("; ")));
}

} // namespace zelvaro
