#include "ui/WindowPlace.h"

#include <QGuiApplication>
#include <QScreen>
#include <QSettings>
#include <QWidget>

namespace zelvaro::ui::WindowPlace {

namespace {

const QString GeometryKey = QStringLiteral("Window/Geometry");

// The title bar and borders are not known before the window is shown; this leaves room for
// the usual ones, so the title bar never opens off the screen.
const QMargins Frame(4, 40, 4, 4);

bool fitsItsScreen(const QWidget *window)
{
    const QScreen *screen = QGuiApplication::screenAt(window->geometry().center());
    return screen && screen->availableGeometry().contains(window->geometry().marginsAdded(Frame));
}

void centreOnScreen(QWidget *window)
{
    const QScreen *screen = QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect available = screen->availableGeometry();
    const QMargins frame = Frame;
    const QSize room = available.size().shrunkBy(frame);
    // Roomy where the screen allows.
    const QSize size = window->sizeHint()
                           .expandedTo(QSize(940, 640))
                           .boundedTo(room)
                           .expandedTo(window->minimumSizeHint());
    QRect outer(QPoint(), size.grownBy(frame));
    outer.moveCenter(available.center());
    // A window taller or wider than the screen keeps its title bar on it.
    outer.moveTopLeft(
        QPoint(qMax(outer.left(), available.left()), qMax(outer.top(), available.top())));
    window->setGeometry(outer.marginsRemoved(frame));
}

} // namespace

void restore(QWidget *window, const QString &storeName)
{
    const QByteArray geometry = QSettings(storeName, storeName).value(GeometryKey).toByteArray();
    if (!geometry.isEmpty() && window->restoreGeometry(geometry) && fitsItsScreen(window))
        return;
    // Never kept, or kept on a larger screen or at a smaller scale: start afresh.
    centreOnScreen(window);
}

void remember(const QWidget *window, const QString &storeName)
{
    QSettings(storeName, storeName).setValue(GeometryKey, window->saveGeometry());
}

} // namespace zelvaro::ui::WindowPlace
