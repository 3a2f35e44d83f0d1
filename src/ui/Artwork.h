#pragma once

#include <QColor>
#include <QGuiApplication>
#include <QIcon>
#include <QPalette>
#include <QRectF>

class QPainter;

namespace zelvaro::ui::Artwork {

// The program's colours: the banners, the section frames and the main button share them.
inline const QColor Deep = QColor(0x0b, 0x4f, 0x4a);
inline const QColor Primary = QColor(0x0f, 0x76, 0x6e);
inline const QColor Bright = QColor(0x14, 0xb8, 0xa6);
inline const QColor Accent = QColor(0xf5, 0x9e, 0x0b);
inline const QColor Mist = QColor(0xcc, 0xfb, 0xf1);

// The look of the window and its dialog: white section frames on a pale ground, flat buttons,
// and a teal button for the action that matters most (property "primary"). Under a dark palette
// the frames and buttons take the palette's own colours, so text stays readable.
QString styleSheet(const QPalette &palette = QGuiApplication::palette());

// Whether palette draws light text on a dark ground.
bool isDark(const QPalette &palette);

// The icon, a stack of pages on a teal tile, painted into box. resources/zelvaro.svg is the
// same drawing for the desktop.
void paintIcon(QPainter &painter, const QRectF &box);

// The icon at the usual sizes.
QIcon appIcon();

// The header banner: logo, name, tagline and the help hint, filling box. The hint ends
// hintInset from the right edge; a focused header rings the hint.
void paintHeader(QPainter &painter, const QRectF &box, qreal hintInset = 0, bool focused = false);

// The thin strip at the bottom of the window.
void paintFooter(QPainter &painter, const QRectF &box);

} // namespace zelvaro::ui::Artwork
