#include "ui/Banner.h"

#include "ui/Artwork.h"

#include <QMouseEvent>
#include <QPainter>

namespace zelvaro::ui {

namespace {
constexpr int HeaderHeight = 78;
constexpr int FooterHeight = 10;
} // namespace

Banner::Banner(QWidget *parent)
    : QWidget(parent)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setKind(Kind::Header);
}

void Banner::setKind(Kind kind)
{
    m_kind = kind;
    setFixedHeight(kind == Kind::Header ? HeaderHeight : FooterHeight);
    if (kind == Kind::Header) {
        setCursor(Qt::PointingHandCursor);
        setToolTip(tr("Open the online help in your web browser"));
    } else {
        unsetCursor();
        setToolTip({});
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
    if (m_kind == Kind::Header)
        Artwork::paintHeader(painter, rect());
    else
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
    m_pressed = false;
    event->accept();
    if (click)
        emit clicked();
}

} // namespace zelvaro::ui
