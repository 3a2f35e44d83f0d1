/*
 * Paints the header or footer picture and turns a click or key press on the header into clicked().
 * setKind is where the two kinds part: it sets the height, cursor, tool tip and focus policy, and
 * the size hints read that height back. The painting itself is left to Artwork.
 */
#include "ui/Banner.h"

#include "ui/Artwork.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

namespace zelvaro::ui {

namespace {
constexpr int HeaderHeight = 48;
constexpr int FooterHeight = 6;
} // namespace

Banner::Banner(QWidget *parent)
    : QWidget(parent)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // m_kind already says Header; the call is for the height, cursor and focus policy that go with
    // it.
    setKind(Kind::Header);
}

void Banner::setKind(Kind kind)
{
    m_kind = kind;
    setFixedHeight(kind == Kind::Header ? HeaderHeight : FooterHeight);
    if (kind == Kind::Header) {
        setCursor(Qt::PointingHandCursor);
        setToolTip(tr("Open the online help in your web browser"));
        setAccessibleName(tr("Online help"));
        setFocusPolicy(Qt::TabFocus);
    } else {
        unsetCursor();
        setToolTip({});
        setAccessibleName({});
        setFocusPolicy(Qt::NoFocus);
    }
}

QSize Banner::sizeHint() const
{
    return {m_kind == Kind::Header ? 640 : 100, height()};
}

QSize Banner::minimumSizeHint() const
{
    return {m_kind == Kind::Header ? 420 : 10, height()};
}

void Banner::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setFont(font());
    if (m_kind == Kind::Header) {
        // The hint makes way for the widgets laid on the banner.
        constexpr qreal Margin = 18, Gap = 14;
        int childrenLeft = width();
        for (const QWidget *child : findChildren<QWidget *>(Qt::FindDirectChildrenOnly)) {
            if (child->isVisible())
                childrenLeft = qMin(childrenLeft, child->x());
        }
        // Margin has to match paintHeader's own margin, which is taken off again there. With a
        // width of 800 and a child at 700 the inset is 96, so the hint ends at 800 - 18 - 96 =
        // 686, a Gap of 14 before the child.
        const qreal inset = childrenLeft < width() ? width() - childrenLeft - Margin + Gap : 0;
        Artwork::paintHeader(painter, rect(), inset, hasFocus());
    } else
        Artwork::paintFooter(painter, rect());
}

void Banner::mousePressEvent(QMouseEvent *event)
{
    m_pressed = m_kind == Kind::Header && event->button() == Qt::LeftButton;
    event->accept();
}

void Banner::mouseReleaseEvent(QMouseEvent *event)
{
    // A click is a press and release on the banner, as with a button.
    const bool click = m_pressed && event->button() == Qt::LeftButton
        && rect().contains(event->position().toPoint());
    // Settled before clicked() goes out, since a connected slot may run at once.
    m_pressed = false;
    event->accept();
    if (click)
        emit clicked();
}

void Banner::keyPressEvent(QKeyEvent *event)
{
    const int key = event->key();
    // Enter on the number pad carries KeypadModifier, so that one is ignored; with Ctrl, Shift or
    // Alt the key goes on to QWidget.
    if (m_kind == Kind::Header && (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier
        && (key == Qt::Key_Space || key == Qt::Key_Return || key == Qt::Key_Enter)) {
        event->accept();
        emit clicked();
        return;
    }
    QWidget::keyPressEvent(event);
}

} // namespace zelvaro::ui
