#pragma once

#include "settings/DataTable.h"
#include "settings/ProjectSettings.h"

#include <QObject>
#include <QStringList>

#include <functional>

class QLabel;
class QListWidgetItem;
class QMimeData;
class QPushButton;

namespace zelvaro::ui {

class KeywordList;

// The keyword list and its buttons: Add, Remove (every selected keyword, also by Delete),
// Clear list, Bulk, text and data files dropped on the list, and F2 to edit a keyword in place.
// Keywords come in without blank lines, and a name a run would refuse is warned about at once
// and left out.
//
// Rows of data files come in with their cells, and the list then shows its columns. The table
// keeps one row per keyword in step with the list: a keyword typed in gets empty cells, a
// removed one takes its cells along, an edited one keeps them; an empty list has no columns.
class KeywordPanel : public QObject
{
    Q_OBJECT
public:
    struct Widgets
    {
        KeywordList *list;
        QLabel *count;
        QPushButton *add;
        QPushButton *remove;
        QPushButton *clear;
        QPushButton *bulk;
    };

    // owner: what boxes are shown over; pageKind: the page type names are checked for.
    KeywordPanel(const Widgets &widgets, QWidget *owner, std::function<PageKind()> pageKind);
    ~KeywordPanel() override;

    QStringList keywords() const;
    // The rows behind the keywords, row i for keyword i; empty when no data was imported.
    const DataTable &data() const { return m_data; }
    // Selects the keyword at row alone, scrolls it into view and gives the list the keyboard.
    void showKeyword(int row);

    void add();
    void removeSelected();
    void clear();
    void bulkImport();
    // Adds the rows of a data file read from source, after the list's keywords: rows whose
    // keyword a run would refuse are left out and warned about (by source and line when source
    // is given), and data whose columns differ from the list's is refused. False when nothing
    // was added.
    bool addData(DataTable rows, const QString &source = {});

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void append(const QStringList &keywords);
    // Adds list entries only; their rows are in the table already.
    void appendItems(const QStringList &keywords);
    void updateCount();
    void showColumns();
    // A keyword edited in place keeps its new text only when a run would take it.
    void checkEdited(QListWidgetItem *item);
    // The keyword and data files among dropped addresses, local ones only.
    static QStringList droppedKeywordFiles(const QMimeData *data);
    void importDroppedFiles(const QStringList &files);
    // The dropped text files as one batch, all or none; nameFiles names each file in warnings.
    bool importDroppedTextFiles(const QStringList &files, bool nameFiles);

    Widgets m_widgets;
    QWidget *m_owner;
    std::function<PageKind()> m_pageKind;
    DataTable m_data;
};

} // namespace zelvaro::ui
