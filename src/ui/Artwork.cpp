/*
 * Draws the program's icon and banners with QPainter and builds its style sheets. appIcon, where
 * the SVG cannot be used, and paintHeader both get the logo from paintIcon. The paint functions
 * work on the caller's painter and leave its state as they found it. styleSheet asks isDark which
 * look suits the palette and returns that look's rules with the shared ones joined on behind, an
 * order the main button depends on.
 */
#include "ui/Artwork.h"

#include <QCoreApplication>
#include <QFile>
#include <QImageReader>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

// The icon's resources sit in this static library; registering them pulls them into the program.
static void initArtworkResources()
{
    // Q_INIT_RESOURCE cannot be used inside a namespace, so this helper stands at file scope.
    Q_INIT_RESOURCE(zelvaro);
}

namespace zelvaro::ui::Artwork {

namespace {

// The icon is drawn on a 256 by 256 grid; the SVG uses the same numbers.
constexpr qreal Grid = 256.0;

// One page's outline, 112 by 140 grid units, its top right corner cut off by fold. A fold of 0
// brings both corner points together and leaves a plain rectangle.
QPainterPath pagePath(qreal x, qreal y, qreal fold)
{
    const qreal w = 112, h = 140;
    QPainterPath path;
    path.moveTo(x, y);
    path.lineTo(x + w - fold, y);
    path.lineTo(x + w, y + fold);
    path.lineTo(x + w, y + h);
    path.lineTo(x, y + h);
    path.closeSubpath();
    return path;
}

// The round caps add half the pen's width at each end: a line from 70 to 146 covers 65 to 151. The
// pen stays set until paintIcon restores the painter.
void drawLine(QPainter &p, qreal x1, qreal x2, qreal y, const QColor &colour)
{
    p.setPen(QPen(colour, 10, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(x1, y), QPointF(x2, y));
}

} // namespace

// The translate and scale map the 256 grid onto box, so the shapes below are in grid units; a box
// that is not square stretches the drawing.
void paintIcon(QPainter &p, const QRectF &box)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.translate(box.topLeft());
    p.scale(box.width() / Grid, box.height() / Grid);

    QLinearGradient tile(0, 0, Grid, Grid);
    tile.setColorAt(0, Bright);
    tile.setColorAt(1, Deep);
    p.setPen(Qt::NoPen);
    p.setBrush(tile);
    p.drawRoundedRect(QRectF(8, 8, 240, 240), 52, 52);

    // Back to front: the rear pages let the tile show through, the farther one more, and each page
    // lies 20 units left of and 16 below the one behind it.
    QColor back = Qt::white;
    back.setAlphaF(0.45);
    p.setBrush(back);
    p.drawPath(pagePath(92, 44, 0));
    back.setAlphaF(0.7);
    p.setBrush(back);
    p.drawPath(pagePath(72, 60, 0));

    p.setBrush(Qt::white);
    p.drawPath(pagePath(52, 76, 28));
    // The turned corner mirrors the cut made by pagePath and has to move with the front page: 52 +
    // 112 - 28 = 136, 76 + 28 = 104 and 52 + 112 = 164.
    p.setBrush(Mist);
    QPainterPath fold;
    fold.moveTo(136, 76);
    fold.lineTo(136, 104);
    fold.lineTo(164, 104);
    fold.closeSubpath();
    p.drawPath(fold);

    drawLine(p, 70, 146, 128, Accent);
    QColor text = Primary;
    text.setAlphaF(0.75);
    drawLine(p, 70, 146, 152, text);
    drawLine(p, 70, 132, 174, text);
    drawLine(p, 70, 118, 196, text);
    p.restore();
}

QIcon appIcon()
{
    // The drawing itself where Qt can read SVG, the painted copy where it cannot.
    initArtworkResources();
    const QString svg = QStringLiteral(":/zelvaro.svg");
    if (QImageReader::supportedImageFormats().contains("svg") && QFile::exists(svg))
        return QIcon(svg);
    QIcon icon;
    for (const int size : {16, 24, 32, 48, 64, 128, 256}) {
        QPixmap pixmap(size, size);
        // A new pixmap's pixels are undefined, and the tile's round corners leave some unpainted.
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        paintIcon(painter, QRectF(0, 0, size, size));
        painter.end();
        icon.addPixmap(pixmap);
    }
    return icon;
}

// The text sizes come from the painter's current font, so the caller sets that first. Logo and
// text are laid out from the left edge, the hint from the right, and hintInset moves only the
// hint.
void paintHeader(QPainter &p, const QRectF &box, qreal hintInset, bool focused)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);

    QLinearGradient band(box.topLeft(), box.topRight());
    band.setColorAt(0, Deep);
    band.setColorAt(0.55, Primary);
    band.setColorAt(1, Bright);
    p.fillRect(box, band);

    // Faint sheets drifting off to the right, echoing the icon.
    p.setPen(Qt::NoPen);
    QColor sheet = Qt::white;
    for (int i = 0; i < 6; ++i) {
        sheet.setAlphaF(float(0.05 + 0.015 * i));
        p.setBrush(sheet);
        const qreal h = box.height() * 0.9;
        const qreal x = box.right() - 150 - i * 46;
        // Each sheet is drawn around the origin to turn about its own middle; without the save and
        // restore, shifts and turns would add up from sheet to sheet.
        p.save();
        p.translate(x, box.top() + box.height() * 0.55);
        p.rotate(-14 + i * 5);
        p.drawRoundedRect(QRectF(-h * 0.36, -h / 2, h * 0.72, h), 4, 4);
        p.restore();
    }

    const qreal margin = 18;
    const qreal logo = box.height() - 14;
    paintIcon(p, QRectF(box.left() + margin, box.top() + 6, logo, logo));

    const qreal textLeft = box.left() + margin + logo + 14;
    QFont name = p.font();
    name.setPointSizeF(name.pointSizeF() * 1.8);
    name.setBold(true);
    name.setLetterSpacing(QFont::PercentageSpacing, 104);
    p.setFont(name);
    p.setPen(Qt::white);
    // The name stands on the line the tagline hangs from, 6 below the middle: 30 in a box 48 high.
    const qreal mid = box.top() + box.height() / 2;
    p.drawText(QRectF(textLeft, box.top(), box.width(), mid - box.top() + 6),
        Qt::AlignLeft | Qt::AlignBottom, QStringLiteral("Zelvaro"));

    // p.font() is now the name's font, so its size, weight and spacing are undone: 10 points
    // became 18, and 18 / 1.8 is 10 again.
    QFont tagline = p.font();
    tagline.setPointSizeF(name.pointSizeF() / 1.8);
    tagline.setBold(false);
    tagline.setLetterSpacing(QFont::PercentageSpacing, 100);
    p.setFont(tagline);
    QColor soft = Qt::white;
    soft.setAlphaF(0.82);
    p.setPen(soft);
    p.drawText(QRectF(textLeft, mid + 6, box.width(), box.height() / 2),
        Qt::AlignLeft | Qt::AlignTop,
        QCoreApplication::translate("Artwork", "Web pages from your keywords, in bulk"));

    // The help hint: a ringed question mark and its words, at the right.
    const QString hint = QCoreApplication::translate("Artwork", "Online help");
    const QFontMetricsF metrics(tagline);
    const qreal ring = metrics.height() + 6;
    // The hint is placed from its right end backwards: words, a gap of 8, then the ring. With the
    // box ending at 640, no inset, words 70 wide and a ring of 22, the words run from 552 to 622
    // and the ring from 522 to 544.
    const qreal hintRight = box.right() - margin - hintInset;
    const qreal hintWidth = metrics.horizontalAdvance(hint);
    const QRectF ringBox(hintRight - hintWidth - ring - 8, mid - ring / 2, ring, ring);
    p.setPen(QPen(soft, 1.5));
    // The brush still holds the last sheet's faint white, which would tint the inside of the ring
    // and of the focus frame.
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(ringBox);
    p.drawText(ringBox, Qt::AlignCenter, QStringLiteral("?"));
    p.drawText(QRectF(hintRight - hintWidth, mid - ring / 2, hintWidth, ring),
        Qt::AlignRight | Qt::AlignVCenter, hint);
    if (focused) {
        // The keyboard's mark on the link, in the accent colour.
        p.setPen(QPen(Accent, 2));
        p.drawRoundedRect(QRectF(ringBox.left() - 6, ringBox.top() - 4,
                              hintRight - ringBox.left() + 12, ring + 8),
            4, 4);
    }

    p.fillRect(QRectF(box.left(), box.bottom() - 3, box.width(), 3), Accent);
    p.restore();
}

bool isDark(const QPalette &palette)
{
    return palette.color(QPalette::Window).lightnessF()
        < palette.color(QPalette::WindowText).lightnessF();
}

namespace {

// Rules both looks share: the list's selection and the teal main button.
QString sharedRules()
{
    // Qt weighs an attribute such as [primary="true"] the same as a state such as :hover, and
    // among equals the later rule wins. These rules therefore follow the look's own, or a hovered
    // main button would take the plain buttons' hover border. On focus the border gains what the
    // padding loses, 5 + 1 = 4 + 2, so the button keeps its size.
    return QStringLiteral(R"(
QListWidget { outline: 0; }
QListWidget::item { padding: 2px 4px; border: 0; }
QListWidget::item:selected { background: #0f766e; color: #ffffff; }
QLineEdit, QPlainTextEdit { selection-background-color: #0f766e; selection-color: #ffffff; }
QPushButton[primary="true"] {
    background: #0f766e;
    color: #ffffff;
    border: 1px solid #0b4f4a;
    border-radius: 4px;
    padding: 5px 16px;
    font-weight: 600;
}
QPushButton[primary="true"]:hover { background: #138a80; }
QPushButton[primary="true"]:pressed { background: #0b4f4a; }
QPushButton[primary="true"]:focus { border: 2px solid #f59e0b; padding: 4px 15px; }
)");
}

QString lightRules()
{
    // The main button's disabled rule comes last because it weighs the same as the shared :hover,
    // :pressed and :focus rules and has to win where states coincide.
    return QStringLiteral(R"(
QWidget#centralWidget, QDialog#bulkImportDialog { background: #eef3f2; }
QFrame[section="true"] {
    background: #ffffff;
    border: 1px solid #cddcda;
    border-radius: 6px;
}
QLabel[heading="true"] { color: #0b4f4a; font-weight: 600; }
QLabel#optionsLabel { color: #0b4f4a; font-weight: 600; }
QLabel#keywordCountLabel, QLabel#linkHintLabel { color: #5b6b69; }
QPushButton {
    background: #ffffff;
    color: #1f2d2b;
    border: 1px solid #b7c8c6;
    border-radius: 4px;
    padding: 5px 11px;
}
QPushButton:hover { background: #eef7f6; border-color: #0f766e; }
QPushButton:pressed { background: #d9efec; }
QPushButton:focus { border: 2px solid #0f766e; padding: 4px 10px; }
QPushButton:disabled { color: #9aa9a7; }
QListWidget { background: #ffffff; border: 1px solid #9fb3b0; }
QListWidget:focus { border-color: #0f766e; }
QHeaderView#keywordHeader::section {
    background: #eef3f2;
    color: #0b4f4a;
    border: 0;
    border-right: 1px solid #cddcda;
    border-bottom: 1px solid #9fb3b0;
    padding: 3px 4px 3px 8px;
    font-weight: 600;
}
)") + sharedRules()
        + QStringLiteral("QPushButton[primary=\"true\"]:disabled { background: #93c7c1; "
                         "border-color: #93c7c1; color: #f4faf9; }\n");
}

// Dark: the ground is the palette's window, the frames halfway to its base so the fields
// stand out, text is the palette's own, and the accents are light enough to read on both.
// Fields and option marks get outlines of their own: the style draws them in shades of the
// window colour, which vanish when that is black, as under high contrast.
QString darkRules(const QPalette &palette)
{
    const QColor ground = palette.color(QPalette::Window);
    const QColor base = palette.color(QPalette::Base);
    // No palette role holds this mix, so it is worked out here: #202020 and #101010 give #181818.
    const QColor frame = QColor::fromRgbF((ground.redF() + base.redF()) / 2,
        (ground.greenF() + base.greenF()) / 2, (ground.blueF() + base.blueF()) / 2);
    // Qt resolves the palette(...) roles itself; only %1 is filled in here, and one arg() replaces
    // it in both places, the frames and the keyword header. An indicator is 12 wide plus a border
    // of 1 on each side, so a radius of 7 makes the radio mark round.
    const QString dark = QStringLiteral(R"(
QWidget#centralWidget, QDialog#bulkImportDialog {
    background: palette(window);
    color: palette(window-text);
}
QFrame[section="true"] {
    background: %1;
    color: palette(window-text);
    border: 1px solid palette(mid);
    border-radius: 6px;
}
QFrame[section="true"] QLabel, QFrame[section="true"] QRadioButton,
QFrame[section="true"] QGroupBox { color: palette(window-text); }
QLabel[heading="true"] { color: #7fdcd0; font-weight: 600; }
QLabel#optionsLabel { color: #7fdcd0; font-weight: 600; }
QLabel#keywordCountLabel, QLabel#linkHintLabel { color: palette(window-text); }
QPushButton {
    background: palette(button);
    color: palette(button-text);
    border: 1px solid palette(mid);
    border-radius: 4px;
    padding: 5px 11px;
}
QPushButton:hover { border-color: #2dd4bf; }
QPushButton:pressed { background: palette(dark); }
QPushButton:focus { border: 2px solid #2dd4bf; padding: 4px 10px; }
QPushButton:disabled { color: palette(mid); }
QLineEdit, QListWidget, QPlainTextEdit {
    background: palette(base);
    color: palette(text);
    border: 1px solid #8a9a98;
    border-radius: 3px;
}
QLineEdit { padding: 2px 4px; }
QHeaderView#keywordHeader::section {
    background: %1;
    color: palette(window-text);
    border: 0;
    border-right: 1px solid palette(mid);
    border-bottom: 1px solid #8a9a98;
    padding: 3px 4px 3px 8px;
    font-weight: 600;
}
QLineEdit:focus, QListWidget:focus, QPlainTextEdit:focus { border: 1px solid #2dd4bf; }
QLineEdit:disabled { color: palette(mid); }
QRadioButton::indicator, QCheckBox::indicator {
    width: 12px;
    height: 12px;
    border: 1px solid palette(window-text);
    background: palette(base);
}
QRadioButton::indicator { border-radius: 7px; }
QCheckBox::indicator { border-radius: 2px; }
QRadioButton::indicator:checked {
    background: qradialgradient(cx: 0.5, cy: 0.5, radius: 0.5, fx: 0.5, fy: 0.5,
        stop: 0 #2dd4bf, stop: 0.55 #2dd4bf, stop: 0.6 transparent, stop: 1 transparent);
}
QCheckBox::indicator:checked { background: #2dd4bf; }
QRadioButton::indicator:disabled, QCheckBox::indicator:disabled { border-color: palette(mid); }
)");
    return dark.arg(frame.name()) + sharedRules()
        + QStringLiteral("QPushButton[primary=\"true\"]:disabled { background: #2f5552; "
                         "border-color: #2f5552; color: #a9c4c1; }\n");
}

} // namespace

// The choice of look and the mixed frame colour are fixed in the returned text, so a palette that
// changes later needs a fresh call.
QString styleSheet(const QPalette &palette)
{
    return isDark(palette) ? darkRules(palette) : lightRules();
}

void paintFooter(QPainter &p, const QRectF &box)
{
    QLinearGradient band(box.topLeft(), box.topRight());
    band.setColorAt(0, Bright);
    band.setColorAt(0.45, Primary);
    band.setColorAt(1, Deep);
    p.fillRect(box, band);
    p.fillRect(QRectF(box.left(), box.top(), box.width(), 2), Accent);
}

} // namespace zelvaro::ui::Artwork
