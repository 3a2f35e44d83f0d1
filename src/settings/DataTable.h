#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QStringList>

namespace zelvaro {

// The rows of a data file: the column names in header order, which of them holds the keyword,
// and per row its cells, as the file's UTF-8 bytes.
//
// Every cell lies in one buffer, row after row, found through the offset where it ends, so that
// a table costs little more than the file it came from. Copies share the buffers.
class DataTable
{
public:
    // An empty table: no columns and no rows, as a run from a plain keyword list has.
    DataTable() = default;

    bool isEmpty() const { return m_columns.isEmpty(); }
    qsizetype columnCount() const { return m_columns.size(); }
    qsizetype rowCount() const { return m_rowLines.size(); }
    // The column names in header order, the keyword column among them.
    const QList<QByteArray> &columnNames() const { return m_columns; }
    qsizetype keywordColumn() const { return m_keywordColumn; }

    // The bytes of one cell; row and column must be in range.
    QByteArrayView cell(qsizetype row, qsizetype column) const;
    QByteArrayView keyword(qsizetype row) const { return cell(row, m_keywordColumn); }
    // The line of the file, from 1, on which row starts.
    qint32 lineOf(qsizetype row) const { return m_rowLines.at(row); }
    // Every row's keyword, decoded, in file order.
    QStringList keywords() const;

    // The names of the columns that fill placeholders: every one but the keyword column, in
    // header order.
    QList<QByteArray> placeholderColumns() const;

    // Adds a row holding keyword and an empty cell in every other column, as for a keyword
    // typed into a list that holds data. A table without columns stays as it is.
    void appendKeyword(QByteArrayView keyword);
    // Adds the rows of other after these. A table without columns takes other's columns, with
    // empty cells for existing keywords (existingKeywords, one per row to make); tables whose
    // columns differ are refused naming the difference, and nothing changes. Answers the
    // refusal or the empty text.
    QString appendRows(const DataTable &other, const QStringList &existingKeywords = {});
    // Removes the row; it must be in range.
    void removeRow(qsizetype row);
    // Removes every row listed, in any order, in one pass over the cells; each must be in range.
    void removeRows(const QList<qsizetype> &rows);
    // Puts keyword in the row's keyword cell, its other cells kept, as for a keyword edited in
    // the list.
    void setKeyword(qsizetype row, QByteArrayView keyword);
    // The column names of other that these lack and the other way round, as a sentence, or
    // the empty text when both have the same columns in the same order.
    QString columnDifference(const DataTable &other) const;

    friend bool operator==(const DataTable &, const DataTable &) = default;

private:
    friend class DataFileParser;

    void appendCell(QByteArrayView bytes);

    QList<QByteArray> m_columns;
    qsizetype m_keywordColumn = 0;
    QByteArray m_cells;
    QList<quint32> m_cellEnds; // row-major, columnCount() per row
    QList<qint32> m_rowLines;
};

} // namespace zelvaro
