// The window on a small screen and under light, dark and high-contrast palettes: it fits, hides
// nothing, opens inside the screen, and every caption reads against what is behind it.

#include "common/UiTestKit.h"

#include "ui/MainWindow.h"

#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPalette>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QStyle>
#include <QStyleFactory>
#include <QStyleOption>
#include <QStyleOptionGroupBox>
#include <QTemporaryFile>

#include <algorithm>
#include <cmath>
#include <memory>

using namespace kit;
using namespace Qt::Literals::StringLiterals;

namespace {

// A 1366 by 768 laptop at 125 %: what Qt sees in logical pixels, less nothing for panels.
constexpr QSize SmallScreen(1093, 614);
// A desktop's title bar and borders, which the offscreen platform does not draw.
constexpr int TitleBar = 37;
// Counted on both sides in width but only below in height, where the title bar takes the top: a
// content of w by h needs w + 4 by h + 39 on screen.
constexpr int Border = 2;

// The scheme qt6ct calls "darker".
QPalette darkerPalette()
{
    // Roles not named below keep what the default-constructed palette holds.
    QPalette p;
    // Without a colour group, setColor writes the role for the active, inactive and disabled
    // groups alike.
    const auto set = [&](QPalette::ColorRole role, QRgb rgb) { p.setColor(role, QColor(rgb)); };
    set(QPalette::WindowText, 0xffffff);
    set(QPalette::Button, 0x424245);
    set(QPalette::Light, 0x979797);
    set(QPalette::Midlight, 0x5e5c5b);
    set(QPalette::Dark, 0x302f2e);
    set(QPalette::Mid, 0x4a4947);
    set(QPalette::Text, 0xffffff);
    set(QPalette::BrightText, 0xffffff);
    set(QPalette::ButtonText, 0xffffff);
    set(QPalette::Base, 0x3d3d3d);
    set(QPalette::Window, 0x222020);
    set(QPalette::Shadow, 0xe7e4e0);
    set(QPalette::Highlight, 0x12608a);
    set(QPalette::HighlightedText, 0xf9f9f9);
    set(QPalette::Link, 0x0986d3);
    set(QPalette::AlternateBase, 0x5c5b5a);
    set(QPalette::ToolTipBase, 0x3f3f36);
    set(QPalette::ToolTipText, 0xffffff);
    set(QPalette::PlaceholderText, 0xb0b0b0);
    // These three must come after the calls above, which would otherwise overwrite the disabled
    // group with white.
    p.setColor(QPalette::Disabled, QPalette::WindowText, QColor(0x80, 0x80, 0x80));
    p.setColor(QPalette::Disabled, QPalette::Text, QColor(0x80, 0x80, 0x80));
    p.setColor(QPalette::Disabled, QPalette::ButtonText, QColor(0x80, 0x80, 0x80));
    return p;
}

// White on black, as high-contrast themes have it.
QPalette highContrastPalette()
{
    // This constructor works out the remaining roles from the button and window colours, so the
    // text roles have to be set afterwards. They are set for all groups, which leaves disabled
    // captions white as well.
    QPalette p(QColor(Qt::black), QColor(Qt::black));
    for (const auto role :
        {QPalette::WindowText, QPalette::Text, QPalette::ButtonText, QPalette::BrightText})
        p.setColor(role, Qt::white);
    p.setColor(QPalette::Mid, QColor(0xc0, 0xc0, 0xc0));
    p.setColor(QPalette::Highlight, QColor(Qt::cyan));
    p.setColor(QPalette::HighlightedText, Qt::black);
    return p;
}

// Relative luminance as WCAG defines it, from 0 for black to 1 for white. Each channel is taken
// back from sRGB to linear light before the weighted sum; grey 0x808080 comes out near 0.216, not
// 0.5. Alpha is ignored.
double luminance(QRgb rgb)
{
    const auto channel = [](int value) {
        const double c = value / 255.0;
        return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(qRed(rgb)) + 0.7152 * channel(qGreen(rgb))
        + 0.0722 * channel(qBlue(rgb));
}

// The WCAG contrast ratio. The order of the arguments makes no difference, and the result runs
// from 1 for equal colours to 21 for white on black: (1 + 0.05) / (0 + 0.05).
double contrast(QRgb a, QRgb b)
{
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// The contrast of the text in box of image: the ground is the commonest colour, the text the
// colour that stands out most from it, as drawn by enough pixels (the cores of the strokes,
// not one stray pixel of anti-aliasing).
double textContrast(const QImage &image, const QRect &box)
{
    // Box is in device pixels and must lie within the image; the caller checks that first. Forcing
    // alpha to opaque keeps pixels that differ only in alpha from being counted as separate
    // colours.
    QHash<QRgb, int> counts;
    for (int y = box.top(); y <= box.bottom(); ++y) {
        for (int x = box.left(); x <= box.right(); ++x)
            ++counts[image.pixel(x, y) | 0xff000000];
    }
    QRgb ground = 0;
    int most = -1;
    // On a tie, the colour met first in hash order is taken as the ground.
    for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
        if (it.value() > most) {
            most = it.value();
            ground = it.key();
        }
    }
    // One entry per pixel rather than per colour, so that an index into the sorted list counts
    // pixels.
    QList<double> ratios;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
        for (int i = 0; i < it.value(); ++i)
            ratios.append(contrast(it.key(), ground));
    }
    std::sort(ratios.begin(), ratios.end(), std::greater<>());
    // The fifth highest ratio, which means at least five pixels stand out this much. Sorted ratios
    // of 12, 12, 9, 7, 7, 1 give 7. With fewer than five pixels the lowest is used; with none the
    // index is -1 and value() falls back to 1.0, no contrast. A box of one flat colour gives 1.0
    // too.
    return ratios.value(std::min<qsizetype>(4, ratios.size() - 1), 1.0);
}

// Where a widget draws its caption, in the window's coordinates.
QRect captionBox(const QWidget *window, const QWidget *widget)
{
    QRect local;
    // A group box encloses other widgets, so only its title's rectangle is wanted. The option is
    // filled by hand because QGroupBox keeps its own initStyleOption protected.
    if (const auto *box = qobject_cast<const QGroupBox *>(widget)) {
        QStyleOptionGroupBox option;
        option.initFrom(box);
        option.text = box->title();
        option.subControls = QStyle::SC_GroupBoxLabel;
        option.lineWidth = 1;
        option.textAlignment = box->alignment();
        local = box->style()->subControlRect(
            QStyle::CC_GroupBox, &option, QStyle::SC_GroupBoxLabel, box);
    } else if (const auto *option = qobject_cast<const QRadioButton *>(widget)) {
        // Only the text beside the indicator: with the circle inside the box, its outline could
        // pass for well-contrasted text.
        QStyleOptionButton o;
        o.initFrom(option);
        o.text = option->text();
        local = option->style()->subElementRect(QStyle::SE_RadioButtonContents, &o, option);
    } else {
        local = widget->contentsRect();
    }
    // Still in logical pixels. The window must be an ancestor of the widget, as mapTo requires.
    return QRect(widget->mapTo(window, local.topLeft()), local.size());
}

// The window as a user has it after a few minutes, for the pictures in docs/.
void fillIn(MainWindow &window)
{
    auto *list = find<QListWidget>(&window, u"keywordList"_s);
    list->addItems({u"blue widgets"_s, u"cheap flights"_s, u"garden furniture"_s, u"used cars"_s,
        u"home insurance"_s, u"dog training tips"_s});
    // Rows count from 0, so this selects "cheap flights" and puts a highlighted caption in the
    // picture.
    list->setCurrentRow(1);
    const QString presets = u"/usr/share/zelvaro/Presets"_s;
    const QList<std::pair<QString, QString>> fields = {
        {u"templateFolderEdit"_s, presets + u"/Default template"_s},
        {u"contentBlockFolderEdit"_s, presets + u"/Sample content blocks"_s},
        {u"indexTemplateEdit"_s, presets + u"/Index template/indextemplate.htm"_s},
        {u"linesFileEdit"_s, presets + u"/sample lines of text.txt"_s},
        {u"publisherIdEdit"_s, u"pub-1234567890"_s}, {u"saveFolderEdit"_s, u"/home/user/site"_s}};
    for (const auto &[name, text] : fields) {
        auto *field = find<QLineEdit>(&window, name);
        field->setText(text);
        // setText leaves the cursor at the end, which scrolls a long path until its start is out
        // of view.
        field->setCursorPosition(0);
    }
    click(&window, u"spinOption"_s);
}

} // namespace

// Qt Test calls the private slots: initTestCase once at the start, then each test in the order
// declared, once per row where a slot of the same name ending in _data supplies rows, with cleanup
// after each run. Every test builds its own MainWindow; the application's palette is what they
// share.
class TestScreen : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();

    void captionsReadUnderEveryPalette_data();
    void captionsReadUnderEveryPalette();
    void lightLookKeepsItsColours();
    void fitsASmallScreenWithNothingHidden();
    void opensInsideTheScreen();
    void extraRoomGoesToTheListAndFields();
    void framesKeepEveryBorder_data();
    void framesKeepEveryBorder();
    void outlinesShowOnDarkGrounds_data();
    void outlinesShowOnDarkGrounds();

private:
    // Taken once in initTestCase and put back by cleanup, so a palette set by one row does not
    // reach the next.
    QPalette m_startPalette;
};

// If a check fails here, Qt Test runs none of the tests. Settings are isolated before any window
// is built, so that the windows start from them.
void TestScreen::initTestCase()
{
    isolateSettings();
    // The application takes ownership of the style. It must be set before the next line, which
    // asks the current style for its palette.
    QApplication::setStyle(QStyleFactory::create(u"Fusion"_s));
    m_startPalette = QApplication::style()->standardPalette();
    QApplication::setPalette(m_startPalette);
    // Proves that the platform took the screen described in main; otherwise the size tests would
    // be measuring against some other screen.
    QCOMPARE(QGuiApplication::primaryScreen()->availableGeometry().size(), SmallScreen);
}

// Runs after failed rows as well, where a QVERIFY or QCOMPARE has returned early and the test
// could not restore the palette itself.
void TestScreen::cleanup()
{
    QApplication::setPalette(m_startPalette);
}

void TestScreen::captionsReadUnderEveryPalette_data()
{
    QTest::addColumn<QPalette>("palette");
    QTest::addColumn<QString>("shot"); // file name for docs/, when ZELVARO_SCREENSHOTS is set
    // The suite runs again at 125 %, where captions are drawn on fractions of pixels.
    const bool scaled = qApp->devicePixelRatio() != 1.0;
    // An empty shot means that no picture is saved for the row: at a scale other than 1 only the
    // light look is pictured, and high contrast never is.
    QTest::newRow("Fusion light") << QApplication::style()->standardPalette()
                                  << (scaled ? u"screenshot-125.png"_s : u"screenshot.png"_s);
    QTest::newRow("qt6ct darker") << darkerPalette()
                                  << (scaled ? QString() : u"screenshot-dark.png"_s);
    QTest::newRow("high contrast") << highContrastPalette() << QString();
}

// Draws the filled-in window to an image, finds each visible caption's box in it and measures the
// contrast there. Low ratios are collected instead of stopping at the first, so that one run finds
// them all.
void TestScreen::captionsReadUnderEveryPalette()
{
    QFETCH(QPalette, palette);
    QFETCH(QString, shot);
    // Set before the window is built, so that it is made under this palette and not switched to
    // it.
    QApplication::setPalette(palette);
    MainWindow window;
    fillIn(window);
    window.resize(940, 640);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    const QImage image = window.grab().toImage();
    const qreal scale = image.devicePixelRatio();
    // The image is in device pixels: at 125 % the 940 by 640 window gives 1175 by 800. The box
    // arithmetic below relies on this.
    QCOMPARE(image.size(), (QSizeF(window.size()) * scale).toSize());

    const QString folder = qEnvironmentVariable("ZELVARO_SCREENSHOTS");
    if (!folder.isEmpty() && !shot.isEmpty())
        QVERIFY(image.save(folder + u'/' + shot));

    QList<QWidget *> captioned;
    for (QWidget *w : window.centralWidget()->findChildren<QWidget *>()) {
        const auto *label = qobject_cast<QLabel *>(w);
        const bool caption
            = label || qobject_cast<QGroupBox *>(w) || qobject_cast<QRadioButton *>(w);
        // An empty status line has no text to read.
        if (caption && w->isVisible() && !(label && label->text().isEmpty()))
            captioned.append(w);
    }
    // Guards against an empty pass: if the search found few captions or none, the loop below would
    // have little to fail on.
    QVERIFY(captioned.size() >= 16);
    QStringList poor;
    // Above the highest possible ratio of 21, so the first caption always replaces it.
    double lowest = 100;
    for (const QWidget *w : std::as_const(captioned)) {
        const QRect logical = captionBox(&window, w);
        // Scales to device pixels and rounds outwards, so pixels covered in part are kept. At 125
        // % a box from x 10 and 30 wide spans 12.5 to 50, and becomes 12 to 50.
        const QRect box = QRectF(QPointF(logical.topLeft()) * scale, QSizeF(logical.size()) * scale)
                              .toAlignedRect();
        // A caption reaching past the window's edge fails here, before textContrast would read
        // pixels outside the image.
        QVERIFY2(!box.isEmpty() && image.rect().contains(box), qPrintable(w->objectName()));
        const double ratio = textContrast(image, box);
        lowest = std::min(lowest, ratio);
        // 4.5:1 is the WCAG AA minimum for text of normal size.
        if (ratio < 4.5)
            poor.append(u"%1 %2:1"_s.arg(w->objectName()).arg(ratio, 0, 'f', 2));
    }
    qInfo("lowest contrast %.2f:1 over %lld captions", lowest, qlonglong(captioned.size()));
    QCOMPARE(poor, QStringList());
}

void TestScreen::lightLookKeepsItsColours()
{
    // The light look is the one in docs/screenshot.png: white frames on a pale teal ground.
    MainWindow window;
    window.resize(940, 640);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    const QImage image = window.grab().toImage();
    // The name is the lower-case "#rrggbb" form, so the comparisons below are exact, with no
    // tolerance for a near shade.
    const auto at = [&](const QString &name, QPoint offset) {
        const QWidget *w = find(&window, name);
        return QColor(image.pixel(w->mapTo(&window, offset))).name();
    };
    QCOMPARE(at(u"keywordPanel"_s, QPoint(6, 6)), u"#ffffff"_s);
    QCOMPARE(at(u"centralWidget"_s, QPoint(5, find(&window, u"keywordPanel"_s)->y() + 20)),
        u"#eef3f2"_s);

    // A dark palette makes the frames dark; back to light, they are white again.
    QApplication::setPalette(darkerPalette());
    // Lets work queued by the palette change finish before the window is drawn again.
    QCoreApplication::processEvents();
    const QImage dark = window.grab().toImage();
    const QWidget *panel = find(&window, u"keywordPanel"_s);
    // Lightness runs from 0 to 255. The limit leaves the exact shade open: the palette's Window
    // colour has about 33 and its Base 61, and both pass.
    QVERIFY(QColor(dark.pixel(panel->mapTo(&window, QPoint(6, 6)))).lightness() < 80);
    // The way back is checked on the same window, so colours that change only once, or only at
    // construction, are caught.
    QApplication::setPalette(m_startPalette);
    QCoreApplication::processEvents();
    const QImage light = window.grab().toImage();
    QCOMPARE(QColor(light.pixel(panel->mapTo(&window, QPoint(6, 6)))).name(), u"#ffffff"_s);
}

void TestScreen::fitsASmallScreenWithNothingHidden()
{
    MainWindow window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // The hint comes from the layout and minimumSize from any explicit limit; the larger in each
    // direction is as small as the window can get.
    const QSize smallest = window.minimumSizeHint().expandedTo(window.minimumSize());
    qInfo("minimum size %dx%d, with a frame %dx%d", smallest.width(), smallest.height(),
        smallest.width() + 2 * Border, smallest.height() + TitleBar + Border);
    // The limit is 34 pixels short of the screen's 614. Less title bar and border, the content may
    // be at most 541 high; in width it may take 1093 - 4 = 1089.
    QVERIFY(smallest.height() + TitleBar + Border <= 580);
    QVERIFY(smallest.width() + 2 * Border <= SmallScreen.width());

    window.resize(smallest);
    // Retries for a while, since a shown window may take its new size only after events have run.
    QTRY_COMPARE(window.size(), smallest);
    QCoreApplication::processEvents();
    const QRect inside = window.rect();
    QStringList squeezed;
    for (const QWidget *w : window.findChildren<QWidget *>()) {
        // Plain containers are passed over; check boxes, radio buttons and push buttons all count
        // as QAbstractButton.
        const bool control = qobject_cast<const QAbstractButton *>(w)
            || qobject_cast<const QLineEdit *>(w) || qobject_cast<const QLabel *>(w)
            || qobject_cast<const QGroupBox *>(w) || qobject_cast<const QListWidget *>(w);
        if (!control || !w->isVisible())
            continue;
        const QRect at(w->mapTo(&window, QPoint()), w->size());
        const QSize least = w->minimumSizeHint();
        // Squeezed means partly outside the window or smaller than the widget's own minimum in
        // either direction. A widget without a minimum hint reports -1 by -1, which no size falls
        // below.
        if (!inside.contains(at) || w->height() < least.height() || w->width() < least.width())
            squeezed.append(w->objectName());
    }
    QCOMPARE(squeezed, QStringList());
}

void TestScreen::opensInsideTheScreen()
{
    MainWindow window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
    // geometry() leaves out the frame, so it is added here. A window whose content opened at 0,0
    // would have its title bar at -37 and fail.
    const QRect framed = window.geometry().adjusted(-Border, -TitleBar, Border, Border);
    qInfo("opens at %d,%d %dx%d", window.x(), window.y(), window.width(), window.height());
    QVERIFY2(available.contains(framed),
        qPrintable(u"%1,%2 %3x%4"_s.arg(framed.x())
                       .arg(framed.y())
                       .arg(framed.width())
                       .arg(framed.height())));
}

void TestScreen::extraRoomGoesToTheListAndFields()
{
    MainWindow window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // Starting from the smallest size, whatever is gained later is purely the share of the added
    // room.
    const QSize smallest = window.minimumSizeHint();
    window.resize(smallest);
    QCoreApplication::processEvents();
    // Reads the live size at each call, so the three sizes below have to be stored before the
    // window grows.
    const auto sizeOf = [&](const QString &name) { return find(&window, name)->size(); };
    const QSize list = sizeOf(u"keywordList"_s);
    const QSize field = sizeOf(u"saveFolderEdit"_s);
    const QSize linking = sizeOf(u"linkingPanel"_s);

    window.resize(smallest + QSize(400, 200));
    QCoreApplication::processEvents();
    const QSize grownList = sizeOf(u"keywordList"_s) - list;
    const QSize grownField = sizeOf(u"saveFolderEdit"_s) - field;
    const QSize grownLinking = sizeOf(u"linkingPanel"_s) - linking;
    // All the added height must go to the list, to the pixel. The added width of 400 is shared out
    // by the layout, so the checks below ask only for a fair part of it.
    QCOMPARE(grownList.height(), 200);
    QVERIFY2(grownList.width() >= 150, qPrintable(QString::number(grownList.width())));
    QVERIFY2(grownField.width() >= 150, qPrintable(QString::number(grownField.width())));
    // The linking panel holds fixed options: it takes less width than the list.
    QVERIFY2(grownLinking.width() < grownList.width(),
        qPrintable(u"%1 < %2"_s.arg(grownLinking.width()).arg(grownList.width())));
}

void TestScreen::framesKeepEveryBorder_data()
{
    QTest::addColumn<QString>("name");
    // The row is named after the widget. The value is converted because a row's data must have
    // exactly the type its column was declared with.
    for (const char *name : {"keywordList", "saveFolderEdit", "templateFolderEdit",
             "publisherIdEdit", "siteAddressEdit"})
        QTest::newRow(name) << QString::fromLatin1(name);
}

void TestScreen::framesKeepEveryBorder()
{
    // Under a fractional scale (the suite runs again at 125 %) a frame's right or bottom line
    // can fall between two device pixels and vanish. At several widths, so the frames land on
    // different fractions, each edge must show: a line darker than the ground beside it.
    QFETCH(QString, name);
    MainWindow window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    const QSize smallest = window.minimumSizeHint();
    QStringList lost;
    // At 125 % four logical pixels make five device pixels, so the fractions repeat every four
    // steps and eight sizes go through them twice. Growing both ways moves right and bottom edges
    // alike.
    for (int extra = 0; extra < 8; ++extra) {
        window.resize(smallest + QSize(extra, extra));
        QCoreApplication::processEvents();
        const QImage image = window.grab().toImage();
        const qreal dpr = image.devicePixelRatio();
        const QWidget *w = find(&window, name);
        // In QRectF, right() is left plus width, the first position past the widget; in QRect it
        // would be one less. The offsets below count on that.
        const QRectF r(w->mapTo(&window, QPoint()), w->size());
        const auto at = [&](qreal x, qreal y) {
            return image.pixel(int(std::floor(x * dpr)), int(std::floor(y * dpr)));
        };
        // Across the edge, from two pixels inside to the ground two pixels outside.
        const auto shows = [&](bool right) {
            const qreal mid = right ? r.center().y() : r.left() + 6;
            double most = 1;
            for (int step = -2; step <= 0; ++step) {
                // Dividing by dpr makes each step one device pixel, so no thin line is skipped
                // over. At scale 1, a widget from x 0 and 100 wide is sampled at 99, 100 and 101,
                // against the ground at 103.
                const qreal along = (right ? r.right() : r.bottom()) + 1 + step / dpr;
                const QRgb ground = right ? at(r.right() + 3, mid) : at(mid, r.bottom() + 3);
                most = std::max(most, contrast(right ? at(along, mid) : at(mid, along), ground));
            }
            // A low bar on purpose: it asks whether a line is there at all, not whether it is easy
            // to see.
            return most >= 1.3;
        };
        if (!shows(true))
            lost.append(u"right at +%1"_s.arg(extra));
        if (!shows(false))
            lost.append(u"bottom at +%1"_s.arg(extra));
    }
    QVERIFY2(lost.isEmpty(), qPrintable(lost.join(u", "_s)));
}

void TestScreen::outlinesShowOnDarkGrounds_data()
{
    QTest::addColumn<QPalette>("palette");
    QTest::addColumn<QString>("name");

    // Two looks by four widgets give eight rows, such as "high contrast: phpOption". The first
    // entry spells out std::pair so that the list's type can be deduced; the second converts to
    // it.
    for (const auto &[look, palette] :
        {std::pair {"high contrast", highContrastPalette()}, {"qt6ct darker", darkerPalette()}}) {
        for (const char *name : {"saveFolderEdit", "keywordList", "phpOption", "linkAllOption"})
            QTest::addRow("%s: %s", look, name) << palette << QString::fromLatin1(name);
    }
}

void TestScreen::outlinesShowOnDarkGrounds()
{
    // An empty field or an unchecked option must stand out from its frame: somewhere across its
    // left edge the colour changes by at least 3:1, the least a control's outline should.
    QFETCH(QPalette, palette);
    QFETCH(QString, name);
    QApplication::setPalette(palette);
    MainWindow window;
    // Text near the left edge could supply the contrast that the outline is meant to show.
    find<QLineEdit>(&window, u"saveFolderEdit"_s)->clear();
    window.resize(940, 640);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    const QImage image = window.grab().toImage();

    QWidget *w = find(&window, name);
    QRect edge = w->rect();
    // For an option the outline is that of its indicator, not of the whole widget. Any button that
    // is not a radio button is treated as a check box.
    if (auto *option = qobject_cast<QAbstractButton *>(w)) {
        QStyleOptionButton opt;
        opt.initFrom(option);
        opt.text = option->text();
        const bool radio = qobject_cast<QRadioButton *>(w) != nullptr;
        edge = w->style()->subElementRect(
            radio ? QStyle::SE_RadioButtonIndicator : QStyle::SE_CheckBoxIndicator, &opt, w);
    }
    // Half-way up, where a round indicator reaches furthest left and a square one has no corner.
    const int y = edge.center().y();
    // The ground, three pixels left of the edge. If the edge is at 0 this lies outside the widget
    // at -3, which mapTo still turns into a point of the window.
    const QPoint outside = w->mapTo(&window, QPoint(edge.left() - 3, y));
    double most = 1;
    // Five columns, from two before the edge to two after it, so the outline may sit slightly to
    // either side.
    for (int x = edge.left() - 2; x <= edge.left() + 2; ++x) {
        const QPoint at = w->mapTo(&window, QPoint(x, y));
        most = std::max(most, contrast(image.pixel(at), image.pixel(outside)));
    }
    QVERIFY2(most >= 3, qPrintable(u"%1:1"_s.arg(most, 0, 'f', 2)));
}

// The offscreen screen is made the size of a small laptop's before the application starts.
int main(int argc, char *argv[])
{
    // Under a scale factor the screen has more device pixels, and the same logical size.
    bool scaled = false;
    const double factor = qEnvironmentVariable("QT_SCALE_FACTOR").toDouble(&scaled);
    const double scale = scaled ? factor : 1.0;
    // The file is deleted when this object goes, so it must outlive the start of the application,
    // which reads it.
    QTemporaryFile config(QDir::tempPath() + u"/zelvaro-screen-XXXXXX.json"_s);
    if (!config.open())
        qFatal("cannot write the screen configuration");
    // Sizes here are in device pixels: at 1.25 the screen is 1366 by 768, which Qt divides back to
    // the 1093 by 614 that initTestCase expects.
    config.write(QStringLiteral(R"({"screens": [{"name": "laptop", "x": 0, "y": 0, "width": %1,
        "height": %2, "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}]})")
                     .arg(qRound(SmallScreen.width() * scale))
                     .arg(qRound(SmallScreen.height() * scale))
                     .toUtf8());
    // Flushes the text to disk so that the platform plugin can read it; closing does not delete
    // the file.
    config.close();
    // Must come before QApplication is constructed, since that is when the platform plugin is
    // chosen and loaded. It replaces any platform set in the environment.
    qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" + QFile::encodeName(config.fileName()));
    QApplication app(argc, argv);
    TestScreen test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_ui_screen.moc"
