/*
 * Lets the user fill, edit and empty a list of keywords while a table of data cells is kept in
 * step with it, table row i belonging to list row i. New entries go into m_data first and into the
 * list widget second, and the list draws its cells from that table. Typed text, dropped files and
 * data rows pass the name and limit checks here before either is touched. The list's signals bring
 * edits and count changes back in, so code that changes items has to allow for checkEdited() being
 * called again.
 */
#include "ui/KeywordPanel.h"

#include "settings/KeywordNames.h"
#include "settings/KeywordText.h"
#include "ui/BulkImportDialog.h"
#include "ui/Dialogs.h"
#include "ui/KeywordIntake.h"
#include "ui/KeywordLimit.h"
#include "ui/KeywordList.h"

#include <QDropEvent>
#include <QFileInfo>
#include <QLabel>
#include <QLocale>
#include <QMimeData>
#include <QPushButton>
#include <QShortcut>

namespace zelvaro::ui {

namespace {

// The text a keyword had before it was edited in place.
constexpr int KeptTextRole = Qt::UserRole;

} // namespace

KeywordPanel::KeywordPanel(
    const Widgets &widgets, QWidget *owner, std::function<PageKind()> pageKind)
    : QObject(owner)
    , m_widgets(widgets)
    , m_owner(owner)
    , m_pageKind(std::move(pageKind))
{
    QListWidget *list = m_widgets.list;
    // The count follows every change of the list, whichever handler made it.
    QAbstractItemModel *model = list->model();
    connect(model, &QAbstractItemModel::rowsInserted, this, &KeywordPanel::updateCount);
    connect(model, &QAbstractItemModel::rowsRemoved, this, &KeywordPanel::updateCount);
    // QListWidget::clear() resets the model instead of removing rows, so without this connection
    // the count would stay at its old number after "Clear list".
    connect(model, &QAbstractItemModel::modelReset, this, &KeywordPanel::updateCount);
    connect(list, &QListWidget::itemChanged, this, &KeywordPanel::checkEdited);
    // The triggers alone are not enough: an item also needs the editable flag, which appendItems()
    // sets.
    list->setEditTriggers(QAbstractItemView::EditKeyPressed | QAbstractItemView::DoubleClicked);

    connect(m_widgets.add, &QPushButton::clicked, this, &KeywordPanel::add);
    connect(m_widgets.remove, &QPushButton::clicked, this, &KeywordPanel::removeSelected);
    connect(m_widgets.clear, &QPushButton::clicked, this, &KeywordPanel::clear);
    connect(m_widgets.bulk, &QPushButton::clicked, this, &KeywordPanel::bulkImport);

    // Delete acts on the list only, so it still deletes text in the fields.
    auto *deleteShortcut = new QShortcut(QKeySequence::Delete, list);
    deleteShortcut->setObjectName(QStringLiteral("removeKeywordShortcut"));
    deleteShortcut->setContext(Qt::WidgetShortcut);
    // The shortcut is not disabled along with the Remove button, so it asks the button's state
    // itself; otherwise Delete would still take keywords out during a run.
    connect(deleteShortcut, &QShortcut::activated, this, [this] {
        if (m_widgets.remove->isEnabled())
            removeSelected();
    });

    // Files dropped on the list are imported as "&Bulk" imports them.
    list->setAcceptDrops(true);
    list->viewport()->setAcceptDrops(true);
    // Drag and drop events of a scroll area arrive at its viewport, so the filter sits there and
    // sees them before the list's own handling.
    list->viewport()->installEventFilter(this);
    list->setToolTip(tr("Drop text files here to add their lines as keywords, or CSV and TSV "
                        "files to add their rows; F2 edits the selected keyword"));
    updateCount();
}

KeywordPanel::~KeywordPanel() = default;

// Follows list order and keeps duplicates, since the position of a keyword is what ties it to its
// row in data().
QStringList KeywordPanel::keywords() const
{
    const QListWidget *list = m_widgets.list;
    QStringList keywords;
    keywords.reserve(list->count());
    for (int i = 0; i < list->count(); ++i)
        keywords.append(list->item(i)->text());
    return keywords;
}

void KeywordPanel::showKeyword(int row)
{
    QListWidget *list = m_widgets.list;
    QListWidgetItem *item = list->item(row);
    // item() gives null for a row outside the list, such as -1, and the selection is then left as
    // it was.
    if (!item)
        return;
    list->clearSelection();
    list->setCurrentItem(item, QItemSelectionModel::ClearAndSelect);
    list->scrollToItem(item, QAbstractItemView::PositionAtCenter);
    list->setFocus();
}

// Expects keywords that are already checked: nothing is refused here. The table gets its rows
// before the list gets its entries, so the cells are there when the new entries are drawn.
void KeywordPanel::append(const QStringList &keywords)
{
    for (const QString &keyword : keywords)
        m_data.appendKeyword(keyword.toUtf8());
    appendItems(keywords);
}

void KeywordPanel::appendItems(const QStringList &keywords)
{
    QListWidget *list = m_widgets.list;
    // The old count is the row of the first new entry: with 4 keywords in the list and 3 added,
    // the loop below visits rows 4, 5 and 6.
    const int first = list->count();
    // One insertion for the batch, so a long one is counted and laid out once.
    list->addItems(keywords);
    // Marking them editable is no edit.
    const QSignalBlocker quiet(list);
    for (int row = first; row < list->count(); ++row) {
        QListWidgetItem *item = list->item(row);
        item->setFlags(item->flags() | Qt::ItemIsEditable);
        // checkEdited() compares against this copy and falls back on it, so an entry without it
        // would count as edited from an empty text.
        item->setData(KeptTextRole, item->text());
    }
}

void KeywordPanel::updateCount()
{
    const int n = m_widgets.list->count();
    m_widgets.count->setText(
        n == 1 ? tr("1 keyword") : tr("%1 keywords").arg(QLocale().toString(n)));
}

void KeywordPanel::add()
{
    // Refused before asking, so nothing typed is lost to a full list.
    const QString refusal = keywordLimitRefusal(m_widgets.list->count(), 1);
    if (!refusal.isEmpty()) {
        Dialogs::inform(m_owner, refusal);
        return;
    }
    const QString keyword = Dialogs::getText(m_owner, tr("Keyword input"), tr("Enter a keyword:"));
    // A blank answer ends the matter without a box. Other text goes in exactly as typed, without
    // trimming.
    if (isBlankKeywordLine(keyword))
        return;
    const QString nameRefusal = keywordNameRefusal(keyword, m_pageKind());
    if (!nameRefusal.isEmpty()) {
        Dialogs::warn(m_owner, nameRefusal + u'\n' + tr("It was not added."));
        return;
    }
    append({keyword});
}

void KeywordPanel::removeSelected()
{
    QListWidget *list = m_widgets.list;
    const QList<QListWidgetItem *> selected = list->selectedItems();
    if (selected.isEmpty())
        return;
    // The table needs the row numbers as they are before anything is taken out. With rows 1 and 3
    // selected it must be given 1 and 3, though keyword 3 moves up to row 2 once keyword 1 is
    // gone.
    if (!m_data.isEmpty()) {
        QList<qsizetype> rows;
        rows.reserve(selected.size());
        for (const QListWidgetItem *item : selected)
            rows.append(list->row(item));
        m_data.removeRows(rows);
    }
    // The row is looked up anew for each item because earlier removals shift it. takeItem() hands
    // over ownership, hence the delete.
    for (QListWidgetItem *item : selected)
        delete list->takeItem(list->row(item));
    // Qt can make a neighbour current as rows disappear; dropping selection and current row keeps
    // a second Delete from removing a keyword nobody chose.
    list->clearSelection();
    list->setCurrentRow(-1);
    if (list->count() == 0 && !m_data.isEmpty()) {
        // Nothing is left to hold the columns; the next import may bring others.
        m_data = {};
        showColumns();
    }
}

void KeywordPanel::clear()
{
    if (Dialogs::confirm(
            m_owner, tr("Are you sure you want to remove all the keywords from the list?"))) {
        m_widgets.list->clear();
        m_data = {};
        showColumns();
    }
}

// The list is given the address of the member, which stays the same when m_data is assigned a new
// table. The call is still needed after such an assignment so that the list takes up the changed
// columns.
void KeywordPanel::showColumns()
{
    m_widgets.list->showTable(&m_data);
}

void KeywordPanel::bulkImport()
{
    BulkImportDialog dialog(m_widgets.list->count(), m_pageKind(), m_owner);
    if (dialog.exec() != QDialog::Accepted)
        return;
    // Plain keywords are appended as the dialog hands them over, with no further check here, while
    // rows with columns go through the checks of addData().
    if (dialog.data().isEmpty())
        append(dialog.keywords());
    else
        addData(dialog.data());
}

bool KeywordPanel::addData(DataTable rows, const QString &source)
{
    // The columns first: rows of a table that cannot go in are not worth a warning.
    if (!m_data.isEmpty()) {
        const QString difference = m_data.columnDifference(rows);
        if (!difference.isEmpty()) {
            Dialogs::warn(m_owner, difference);
            return false;
        }
    }
    // From here on rows and intake.accepted must hold the same keywords in the same order, because
    // one goes into the table and the other into the list. Refused rows do not count towards the
    // limit.
    const KeywordIntake intake = takeDataRows(rows, m_pageKind(), source);
    const QString refusal
        = keywordLimitRefusal(m_widgets.list->count(), intake.accepted.size(), true);
    if (!refusal.isEmpty()) {
        Dialogs::inform(m_owner, refusal);
        return false;
    }
    // Shown before the test for an empty intake, so a file whose rows were all refused still says
    // why nothing came in.
    const QString warning = intakeWarning(intake);
    if (!warning.isEmpty())
        Dialogs::warn(m_owner, warning);
    if (intake.accepted.isEmpty())
        return false;
    // Worked on as a copy, so a refusal by appendRows() leaves both m_data and the list as they
    // were.
    DataTable table = m_data;
    // The first data import also has to give the keywords already listed a row. With 3 typed
    // keywords and 5 accepted rows the table must end up with 8 rows, as the list does; a table
    // that already has data holds those rows, so none are passed.
    const QString tooLarge = table.appendRows(rows, m_data.isEmpty() ? keywords() : QStringList());
    if (!tooLarge.isEmpty()) {
        Dialogs::warn(m_owner, tooLarge);
        return false;
    }
    m_data = std::move(table);
    appendItems(intake.accepted);
    showColumns();
    return true;
}

// Runs on any change of an item's data, not just on typing, so an unchanged text returns at once.
void KeywordPanel::checkEdited(QListWidgetItem *item)
{
    const QString kept = item->data(KeptTextRole).toString();
    const QString text = item->text();
    if (text == kept)
        return;
    // A blank text gets no refusal message, so the blank test is repeated below; a blanked keyword
    // gets its old text back without a box.
    const QString refusal
        = isBlankKeywordLine(text) ? QString() : keywordNameRefusal(text, m_pageKind());
    if (!isBlankKeywordLine(text) && refusal.isEmpty()) {
        // This fires itemChanged again; the nested call finds text and kept copy equal and
        // returns.
        item->setData(KeptTextRole, text);
        // The keyword changes; its cells stay.
        if (!m_data.isEmpty())
            m_data.setKeyword(m_widgets.list->row(item), text.toUtf8());
        return;
    }
    {
        const QSignalBlocker quiet(m_widgets.list);
        item->setText(kept);
    }
    if (!refusal.isEmpty())
        Dialogs::warn(m_owner, refusal + u'\n' + tr("The keyword keeps its earlier text."));
}

QStringList KeywordPanel::droppedKeywordFiles(const QMimeData *data)
{
    QStringList files;
    if (!data || !data->hasUrls())
        return files;
    // Addresses that are not local give an empty path and are passed over, as are other file
    // types. Dropping Notes.TXT with photo.png yields just Notes.TXT.
    for (const QUrl &url : data->urls()) {
        const QString path = url.toLocalFile();
        if (!path.isEmpty()
            && (path.endsWith(QStringLiteral(".txt"), Qt::CaseInsensitive)
                || BulkImportDialog::isDataFileName(path)))
            files.append(path);
    }
    return files;
}

bool KeywordPanel::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != m_widgets.list->viewport())
        return QObject::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::DragEnter:
    case QEvent::DragMove: {
        auto *drag = static_cast<QDropEvent *>(event);
        // Refused during a run, as "&Add" is.
        if (m_widgets.add->isEnabled() && !droppedKeywordFiles(drag->mimeData()).isEmpty())
            drag->acceptProposedAction();
        else
            drag->ignore();
        return true;
    }
    case QEvent::Drop: {
        auto *drop = static_cast<QDropEvent *>(event);
        const QStringList files = droppedKeywordFiles(drop->mimeData());
        // Asked again at the drop, since a run may have started after the drag entered the list.
        if (files.isEmpty() || !m_widgets.add->isEnabled()) {
            drop->ignore();
            return true;
        }
        // Accepted before the import, whatever comes of it: a file that is refused later is
        // reported in a box, not through the drop.
        drop->acceptProposedAction();
        importDroppedFiles(files);
        return true;
    }
    default:
        return QObject::eventFilter(watched, event);
    }
}

// Text files go first, whatever the order of the drop, and the first failure stops the rest. For
// a.csv, b.txt and c.csv, b.txt is added first; if a.csv is then refused, c.csv is not read, but
// the keywords of b.txt stay.
void KeywordPanel::importDroppedFiles(const QStringList &files)
{
    QStringList textFiles;
    QStringList dataFiles;
    for (const QString &file : files)
        (BulkImportDialog::isDataFileName(file) ? dataFiles : textFiles).append(file);
    if (!textFiles.isEmpty() && !importDroppedTextFiles(textFiles, files.size() > 1))
        return;
    // Each data file alone: each may be refused for its own columns.
    for (const QString &file : std::as_const(dataFiles)) {
        std::optional<DataTable> rows = BulkImportDialog::readDataFile(m_owner, file);
        if (!rows
            || !addData(
                std::move(*rows), files.size() > 1 ? QFileInfo(file).fileName() : QString()))
            return;
    }
}

// Returns false for an unreadable file or a full list, with nothing added. Files that merely yield
// no accepted keyword still return true, so data files dropped with them get their turn.
bool KeywordPanel::importDroppedTextFiles(const QStringList &files, bool nameFiles)
{
    KeywordIntake all;
    for (const QString &file : files) {
        const std::optional<QString> text = BulkImportDialog::readKeywordFile(m_owner, file);
        if (!text)
            return false;
        const KeywordIntake intake = takeKeywords(splitKeywordText(*text), m_pageKind(),
            nameFiles ? QFileInfo(file).fileName() : QString());
        all.accepted += intake.accepted;
        all.refused += intake.refused;
    }
    // All files or none, as one batch of the bulk dialog.
    const QString refusal = keywordLimitRefusal(m_widgets.list->count(), all.accepted.size());
    if (!refusal.isEmpty()) {
        Dialogs::inform(m_owner, refusal);
        return false;
    }
    const QString warning = intakeWarning(all);
    if (!warning.isEmpty())
        Dialogs::warn(m_owner, warning);
    append(all.accepted);
    return true;
}

} // namespace zelvaro::ui
