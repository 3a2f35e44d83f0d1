#pragma once

#include "settings/ProjectSettings.h"

#include <QObject>
#include <QStringList>

#include <functional>

class QLabel;
class QListWidget;
class QListWidgetItem;
class QMimeData;
class QPushButton;

namespace zelvaro::ui {

// The keyword list and its buttons: Add, Remove (every selected keyword, also by Delete),
// Clear list, Bulk, text files dropped on the list, and F2 to edit a keyword in place. Keywords
// come in without blank lines, and a name a run would refuse is warned about at once and left
// out.
class KeywordPanel : public QObject
{
    Q_OBJECT
public:
    struct Widgets
    {
        QListWidget *list;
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
    // Selects the keyword at row alone, scrolls it into view and gives the list the keyboard.
    void showKeyword(int row);

    void add();
    void removeSelected();
    void clear();
    void bulkImport();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void append(const QStringList &keywords);
    void updateCount();
    // A keyword edited in place keeps its new text only when a run would take it.
    void checkEdited(QListWidgetItem *item);
    // The .txt and .csv files among dropped addresses, local ones only.
    static QStringList droppedKeywordFiles(const QMimeData *data);
    void importDroppedFiles(const QStringList &files);

    Widgets m_widgets;
    QWidget *m_owner;
    std::function<PageKind()> m_pageKind;
};

} // namespace zelvaro::ui
