/*
 * Shows a keyword list that can spread into columns when a data table is set. The items hold the
 * keywords alone; the other cells are read from the table by row number when they are painted or
 * measured, so list rows and table rows must stay in step. showTable() sets the columns, the
 * header's section sizes then steer the delegate's painting, row width and editor, and
 * layOutHeader() keeps the header above the rows.
 */
#include "ui/KeywordList.h"

#include <QApplication>
#include <QHeaderView>
#include <QPainter>
#include <QScrollBar>
#include <QStandardItemModel>
#include <QStyledItemDelegate>

namespace zelvaro::ui {

// Draws a row as the sections of the header: each section as an item of its own, so the style
// sheet's padding, colours and eliding hold for every cell. An editor covers the keyword only.
class KeywordList::CellDelegate : public QStyledItemDelegate
{
public:
    explicit CellDelegate(KeywordList *list)
        : QStyledItemDelegate(list)
        , m_list(list)
    {
    }

    void paint(QPainter *painter, const QStyleOptionViewItem &option,
        const QModelIndex &index) const override
    {
        if (!m_list->m_table) {
            QStyledItemDelegate::paint(painter, option, index);
            return;
        }
        const QHeaderView *header = m_list->m_header;
        QStyle *style = option.widget ? option.widget->style() : QApplication::style();
        for (int section = 0; section < header->count(); ++section) {
            QStyleOptionViewItem cell = option;
            // Fills in the text of the item itself, so the section's own text has to be set after
            // it.
            initStyleOption(&cell, index);
            cell.rect = sectionRect(option.rect, section);
            cell.text = m_list->shownText(index.row(), section);
            // The focus frame belongs to the keyword section alone, the one an editor covers.
            if (section > 0)
                cell.state &= ~QStyle::State_HasFocus;
            style->drawControl(QStyle::CE_ItemViewItem, &cell, painter, option.widget);
        }
    }

    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        QSize size = QStyledItemDelegate::sizeHint(option, index);
        // Rows as wide as all sections together give the view its horizontal scroll range.
        if (m_list->m_table)
            size.setWidth(m_list->m_header->length());
        return size;
    }

    void updateEditorGeometry(QWidget *editor, const QStyleOptionViewItem &option,
        const QModelIndex &index) const override
    {
        QStyledItemDelegate::updateEditorGeometry(editor, option, index);
        if (m_list->m_table)
            editor->setGeometry(sectionRect(editor->geometry(), 0));
    }

private:
    // Section positions count from the start of the header, without its scroll offset; row.x()
    // already carries the scrolling, so the two are added.
    QRect sectionRect(const QRect &row, int section) const
    {
        const QHeaderView *header = m_list->m_header;
        return {row.x() + header->sectionPosition(section), row.y(), header->sectionSize(section),
            row.height()};
    }

    KeywordList *m_list;
};

KeywordList::KeywordList(QWidget *parent)
    : QListWidget(parent)
    , m_header(new QHeaderView(Qt::Horizontal, this))
    , m_headings(new QStandardItemModel(this))
{
    m_header->setObjectName(QStringLiteral("keywordHeader"));
    m_header->setModel(m_headings);
    m_header->setSectionsMovable(false);
    m_header->setSectionsClickable(false);
    m_header->setStretchLastSection(true);
    m_header->setHighlightSections(false);
    m_header->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    // The header is a caption, not a stop of the keyboard order.
    m_header->setFocusPolicy(Qt::NoFocus);
    m_header->hide();
    setItemDelegate(new CellDelegate(this));
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    // Wider or narrower columns make wider or narrower rows.
    connect(m_header, &QHeaderView::sectionResized, this, [this] {
        scheduleDelayedItemsLayout();
        viewport()->update();
    });
}

KeywordList::~KeywordList() = default;

// Keeps the pointer, not a copy, so the table has to outlive its use here; after a change of
// columns this must be called again. Null or an empty table brings back the plain list. Fill the
// items first, as the widths are measured from them.
void KeywordList::showTable(const DataTable *table)
{
    m_table = table && !table->isEmpty() ? table : nullptr;
    m_shownColumns.clear();
    QStringList headings;
    if (m_table) {
        headings.append(QString::fromUtf8(m_table->columnNames().at(m_table->keywordColumn())));
        // The keyword column always comes first. With three columns and the keyword in column 1,
        // m_shownColumns is 0, 2 and the sections show columns 1, 0, 2.
        for (qsizetype column = 0; column < m_table->columnCount(); ++column) {
            if (column == m_table->keywordColumn())
                continue;
            m_shownColumns.append(column);
            headings.append(QString::fromUtf8(m_table->columnNames().at(column)));
        }
    }
    m_headings->clear();
    m_headings->setColumnCount(int(headings.size()));
    m_headings->setHorizontalHeaderLabels(headings);
    if (m_table) {
        // Wide enough for the heading and the first rows' text, within reason.
        const int rows = qMin(count(), 200);
        for (int section = 0; section < int(headings.size()); ++section) {
            int width = fontMetrics().horizontalAdvance(headings.at(section));
            for (int row = 0; row < rows; ++row)
                width = qMax(width, fontMetrics().horizontalAdvance(shownText(row, section)));
            // A widest text of 100 pixels gives 124, one of 20 gives the minimum 60, and one of
            // 400 is held at 320.
            m_header->resizeSection(section, qBound(60, width + 24, 320));
        }
    }
    m_header->setVisible(m_table != nullptr);
    // The margin makes the space the header sits in, so it is set before layOutHeader() reads
    // where the viewport is.
    setViewportMargins(0, m_table ? m_header->sizeHint().height() : 0, 0, 0);
    layOutHeader();
    scheduleDelayedItemsLayout();
    viewport()->update();
}

QStringList KeywordList::headings() const
{
    QStringList headings;
    for (int section = 0; section < m_headings->columnCount(); ++section)
        headings.append(m_headings->headerData(section, Qt::Horizontal).toString());
    return headings;
}

QString KeywordList::shownText(int row, int section) const
{
    if (section == 0 || !m_table) {
        const QListWidgetItem *keyword = item(row);
        return section == 0 && keyword ? keyword->text() : QString();
    }
    // List rows beyond the table stay empty. Section 1 is entry 0 of m_shownColumns, so a section
    // equal to its size is still the last valid one.
    if (row >= m_table->rowCount() || section > m_shownColumns.size())
        return {};
    return QString::fromUtf8(m_table->cell(row, m_shownColumns.at(section - 1)));
}

void KeywordList::updateGeometries()
{
    QListWidget::updateGeometries();
    layOutHeader();
}

void KeywordList::scrollContentsBy(int dx, int dy)
{
    QListWidget::scrollContentsBy(dx, dy);
    // Only sideways scrolling moves the header; it stays put while the rows go up and down.
    if (dx != 0)
        m_header->setOffset(horizontalScrollBar()->value());
}

void KeywordList::layOutHeader()
{
    if (!m_table)
        return;
    const QRect view = viewport()->geometry();
    const int height = m_header->sizeHint().height();
    m_header->setGeometry(view.left(), view.top() - height, view.width(), height);
    m_header->setOffset(horizontalScrollBar()->value());
}

} // namespace zelvaro::ui
