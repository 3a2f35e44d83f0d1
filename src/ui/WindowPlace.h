#pragma once

#include <QString>

class QWidget;

namespace zelvaro::ui::WindowPlace {

// Puts window where it was when last closed, as kept in the per-user store storeName (in a
// group of its own, apart from the saved settings); the first time, roomy and centred on the
// primary screen with room for the title bar.
void restore(QWidget *window, const QString &storeName);
// Keeps window's size and place for the next start.
void remember(const QWidget *window, const QString &storeName);

} // namespace zelvaro::ui::WindowPlace
