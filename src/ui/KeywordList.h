#pragma once

#include "settings/DataTable.h"

#include <QListWidget>

class QHeaderView;
class QStandardItemModel;

namespace zelvaro::ui {

// The keyword list. Once it holds the rows of a data file it shows them as a table: the keyword
// first, then the other columns in header order under their names. It stays a list of keywords
// underneath, so selecting, editing in place and removing work on the keyword as before; the
// cells are drawn beside it from the table.
class KeywordList : public QListWidget
{
    Q_OBJECT
public:
    explicit KeywordList(QWidget *parent = nullptr);
    ~KeywordList() override;

    // The table whose cells are shown, row i beside keyword i; null or a table without columns
    // shows the plain list. It must stay alive while shown, and showTable() is called again
    // whenever its columns change.
    void showTable(const DataTable *table);
    // The headings shown, keyword first; empty for the plain list.
    QStringList headings() const;
    // The text shown in a section of a row: its keyword, or for section n > 0 its cell of the
    // n-th column after the keyword.
    QString shownText(int row, int section) const;
    QHeaderView *header() const { return m_header; }

protected:
    void updateGeometries() override;
    void scrollContentsBy(int dx, int dy) override;

private:
    class CellDelegate;

    void layOutHeader();

    QHeaderView *m_header;
    QStandardItemModel *m_headings;
    const DataTable *m_table = nullptr;
    // The table's columns in the order shown, the keyword column left out.
    QList<qsizetype> m_shownColumns;
};

} // namespace zelvaro::ui
