/*
 * Checks the main window itself: start values, captions, access keys, grouping, tab order,
 * addresses and remembered geometry. init() starts a dialog script and builds a window without
 * showing it, so a test that needs focus, clicks or real visibility shows the window and waits
 * first. Captions and tab order are compared with text files read through dataLines(), so a change
 * to the window usually needs a matching change there. Tests that depend on stored addresses write
 * them with setAddress(), and cleanup() clears the store after closing the window so that nothing
 * reaches the next row.
 */
#include "common/UiTestKit.h"

#include "settings/Defaults.h"
#include "settings/SettingsStore.h"
#include "ui/MainWindow.h"

#include <QButtonGroup>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMap>
#include <QRadioButton>
#include <QScreen>
#include <QSettings>

#include <memory>

using namespace kit;
using namespace Qt::Literals::StringLiterals;

class TestWindow : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void startState();
    void presetFields_data();
    void presetFields();
    void captions_data();
    void captions();
    void everyButtonAndGroupHasItsCaptionListed();
    void noTwoControlsShareAnAccessKey();
    void labelAccessKeyFocusesItsField_data();
    void labelAccessKeyFocusesItsField();
    void rowsAndFrames_data();
    void rowsAndFrames();
    void tabOrder();
    void linkCountFieldFollowsItsOption();
    void headerOpensHelpPage_data();
    void headerOpensHelpPage();
    void snippetsStartWithTheDefaults_data();
    void snippetsStartWithTheDefaults();
    void exitClosesAtOnce();
    void sizeAndPlaceAreRemembered_data();
    void sizeAndPlaceAreRemembered();

private:
    // Writes one entry of the Addresses group. When it has to be called depends on the reader: the
    // help page test stores its address after the window is built, while the snippet test builds a
    // new window afterwards.
    void setAddress(const QString &key, const QString &value);
    QString m_appName;
    std::unique_ptr<MainWindow> m_window;
};

void TestWindow::initTestCase()
{
    isolateSettings();
    m_appName = zelvaro::SettingsStore::applicationNameFor(QCoreApplication::applicationFilePath());
}

void TestWindow::init()
{
    // The script starts before the window is built, so a dialog raised during construction is
    // recorded too. startState() relies on this when it expects none.
    Dialogs::beginScript();
    m_window = std::make_unique<MainWindow>();
}

void TestWindow::cleanup()
{
    // The window is closed before the store is cleared, because leaving the window can write its
    // place to the store. The count is compared last, since a failing QCOMPARE returns at once and
    // would skip the clearing.
    const qsizetype unused = closeScriptedWindow(m_window);
    QSettings(m_appName, m_appName).clear();
    QCOMPARE(unused, 0);
}

void TestWindow::setAddress(const QString &key, const QString &value)
{
    QSettings store(m_appName, m_appName);
    store.setValue(QStringLiteral("Addresses/") + key, value);
    // Pushes the value out before the window under test reads the store.
    store.sync();
}

void TestWindow::startState()
{
    MainWindow &w = *m_window;
    w.show();
    // Waits for the window to be active and not merely exposed, because focusWidget() gives null
    // while no window of the program has the focus.
    QVERIFY(QTest::qWaitForWindowActive(&w));

    QCOMPARE(w.windowTitle(), QStringLiteral("Zelvaro"));
    QVERIFY(!w.windowIcon().isNull());
    QCOMPARE(QApplication::focusWidget(), find(&w, QStringLiteral("addKeywordButton")));
    QVERIFY(find<QRadioButton>(&w, QStringLiteral("randomLinksOption"))->isChecked());
    QVERIFY(find<QRadioButton>(&w, QStringLiteral("phpOption"))->isChecked());
    // Random and PHP both have the button id 0, while the settings store writes 1 for each of
    // them. The two numberings must not be mixed up. With nothing checked the id would be -1.
    QCOMPARE(find<QButtonGroup>(&w, QStringLiteral("linkModeGroup"))->checkedId(), 0);
    QCOMPARE(find<QButtonGroup>(&w, QStringLiteral("pageKindGroup"))->checkedId(), 0);
    auto *numLinks = find<QLineEdit>(&w, QStringLiteral("linkCountEdit"));
    // The count field is hidden at the start but already holds "0", which is the text the user
    // sees on first choosing a specific number.
    QVERIFY(!numLinks->isVisible());
    QCOMPARE(numLinks->text(), QStringLiteral("0"));
    QCOMPARE(listedKeywords(&w), QStringList());
    QCOMPARE(find<QLabel>(&w, QStringLiteral("keywordCountLabel"))->text(),
        QStringLiteral("0 keywords"));
    QVERIFY(!find(&w, QStringLiteral("progressBar"))->isVisible());

    const QString presets = programFolder() + QStringLiteral("/Presets");
    // Four fields start with a path inside the Presets folder and the other four start empty.
    // Comparing whole paths also fixes the names of the preset files and folders.
    const QList<std::pair<QString, QString>> fields = {
        {QStringLiteral("templateFolderEdit"), presets + QStringLiteral("/Default template")},
        {QStringLiteral("contentBlockFolderEdit"),
            presets + QStringLiteral("/Sample content blocks")},
        {QStringLiteral("indexTemplateEdit"),
            presets + QStringLiteral("/Index template/indextemplate.htm")},
        {QStringLiteral("linesFileEdit"), presets + QStringLiteral("/sample lines of text.txt")},
        {QStringLiteral("articleFolderEdit"), QString()},
        {QStringLiteral("publisherIdEdit"), QString()},
        {QStringLiteral("headerImageEdit"), QString()},
        {QStringLiteral("saveFolderEdit"), QString()},
    };
    for (const auto &[name, text] : fields)
        QCOMPARE(find<QLineEdit>(&w, name)->text(), text);

    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    // Centred with room above for the title bar the desktop adds.
    QCOMPARE(w.geometry().center().x(), screen.center().x());
    // geometry() leaves out the title bar, so the content may sit a little below the middle. With
    // the screen's centre at 400, a window centre of 412 gives 12 and passes, while 399 gives -1
    // and fails.
    const int below = w.geometry().center().y() - screen.center().y();
    QVERIFY2(below >= 0 && below <= 24, qPrintable(QString::number(below)));
    // Starting reads no settings and asks nothing.
    QCOMPARE(Dialogs::shown(), QStringList());
}

void TestWindow::presetFields_data()
{
    // Both paths are relative to the program folder. "filled" lists the fields that must still get
    // their preset; the rest of the four must be empty.
    QTest::addColumn<QString>("removed");
    QTest::addColumn<QString>("replacedByFile");
    QTest::addColumn<QStringList>("filled");

    const QStringList all = {u"templateFolderEdit"_s, u"contentBlockFolderEdit"_s,
        u"indexTemplateEdit"_s, u"linesFileEdit"_s};
    QTest::newRow("all four presets fill all four fields") << QString() << QString() << all;
    QTest::newRow("a missing index template leaves its field empty")
        << u"Presets/Index template/indextemplate.htm"_s << QString()
        << QStringList {all[0], all[1], all[3]};
    // The same path is first removed as a folder and then written as a file, so it exists but is
    // of the wrong kind. A check for mere existence would fill the field.
    QTest::newRow("a file standing for the template folder leaves its field empty")
        << u"Presets/Default template"_s << u"Presets/Default template"_s
        << QStringList {all[1], all[2], all[3]};
    QTest::newRow("no Presets folder leaves all four empty")
        << u"Presets"_s << QString() << QStringList {};
}

void TestWindow::presetFields()
{
    QFETCH(QString, removed);
    QFETCH(QString, replacedByFile);
    QFETCH(QStringList, filled);

    // Works on a copy of the presets, so the real folder stays whole. The copy is deleted when the
    // object goes out of scope.
    QTemporaryDir program;
    const QString presets = program.path() + u"/Presets"_s;
    copyTree(programFolder() + u"/Presets"_s, presets);
    if (!removed.isEmpty()) {
        const QString path = program.path() + u'/' + removed;
        // The rows name both files and folders, and each needs its own call to be removed.
        QVERIFY(QFileInfo(path).isDir() ? QDir(path).removeRecursively() : QFile::remove(path));
    }
    if (!replacedByFile.isEmpty())
        writeFile(program.path() + u'/' + replacedByFile, "not a folder");

    // Built after the folder has been changed, because the presets are looked up when a window is
    // constructed. It takes the temporary folder as its program folder and is separate from
    // m_window.
    MainWindow w(program.path());
    const QStringList all = {u"templateFolderEdit"_s, u"contentBlockFolderEdit"_s,
        u"indexTemplateEdit"_s, u"linesFileEdit"_s};
    const QStringList paths = {presets + u"/Default template"_s,
        presets + u"/Sample content blocks"_s, presets + u"/Index template/indextemplate.htm"_s,
        presets + u"/sample lines of text.txt"_s};
    // "all" and "paths" run parallel, so index 2 is the index template field and its file.
    for (qsizetype i = 0; i < all.size(); ++i)
        QCOMPARE(
            find<QLineEdit>(&w, all[i])->text(), filled.contains(all[i]) ? paths[i] : QString());
}

void TestWindow::captions_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("caption");

    // A line holds an object name, a tab and the caption. value(1) gives an empty string when
    // there is no tab, so a name listed alone must belong to a widget with an empty caption.
    for (const QString &line : dataLines(u"window-captions.txt"_s)) {
        const QStringList parts = line.split(u'\t');
        QTest::newRow(qPrintable(parts.first())) << parts.first() << parts.value(1);
    }
}

void TestWindow::captions()
{
    QFETCH(QString, name);
    QFETCH(QString, caption);
    QCOMPARE(captionOf(find(m_window.get(), name)), caption);
}

// The reverse of captions(), which starts from the list. This one starts from the window, so a new
// button or group box fails the test until it is added to the file.
void TestWindow::everyButtonAndGroupHasItsCaptionListed()
{
    QStringList listed;
    for (const QString &line : dataLines(u"window-captions.txt"_s))
        listed.append(line.section(u'\t', 0, 0));
    QStringList missing;
    // The search covers all levels below the window. A button without an object name ends up in
    // "missing" as an empty entry and fails the test too.
    for (const QWidget *w : m_window->findChildren<QWidget *>()) {
        if ((qobject_cast<const QAbstractButton *>(w) || qobject_cast<const QGroupBox *>(w))
            && !listed.contains(w->objectName()))
            missing.append(w->objectName());
    }
    QCOMPARE(missing, QStringList());
}

namespace {

// The letter after a single &, in lower case; none for a caption without one.
QChar accessKey(const QString &caption)
{
    // Stops one short of the end, as an & in last place has no letter after it.
    for (qsizetype i = 0; i + 1 < caption.size(); ++i) {
        if (caption[i] == u'&') {
            if (caption[i + 1] != u'&')
                return caption[i + 1].toLower();
            // Steps over the second & of a pair, which stands for a plain ampersand. In "A && &B"
            // the pair is passed and the result is b; without this step the second & would be
            // taken as a marker and give the space after it.
            ++i;
        }
    }
    return QChar();
}

} // namespace

void TestWindow::noTwoControlsShareAnAccessKey()
{
    // Every caption of the window, the listed ones and any other, in one table of keys.
    QMap<QChar, QStringList> owners;
    for (const QWidget *w : m_window->findChildren<QWidget *>()) {
        QString caption;
        const auto *label = qobject_cast<const QLabel *>(w);
        // In rich text, "&" starts an entity such as "&rarr;", never an access key.
        if (qobject_cast<const QAbstractButton *>(w) || qobject_cast<const QGroupBox *>(w)
            || (label && label->textFormat() != Qt::RichText))
            caption = captionOf(w);
        // For other widgets the caption is still empty and accessKey() gives a null character, so
        // they are left out of the table.
        if (const QChar key = accessKey(caption); !key.isNull())
            owners[key].append(w->objectName());
    }
    QStringList shared;
    // The map is sorted by key, so the message lists the clashes in the order of their letters.
    for (auto it = owners.cbegin(); it != owners.cend(); ++it) {
        if (it.value().size() > 1)
            shared.append(QString(it.key()) + u": "_s + it.value().join(u", "_s));
    }
    QVERIFY2(shared.isEmpty(), qPrintable(shared.join(u"; "_s)));
    // Enough keys to matter: the four keyword buttons and every field label at least.
    QVERIFY2(owners.size() >= 20, qPrintable(QString::number(owners.size())));
}

void TestWindow::labelAccessKeyFocusesItsField_data()
{
    QTest::addColumn<QString>("label");

    for (const QString &line : dataLines(u"window-captions.txt"_s)) {
        const QString name = line.section(u'\t', 0, 0);
        // Takes all the text after the first tab as the caption.
        const QString caption = line.section(u'\t', 1);
        // Labels by their names; the window is made for each row only.
        if (!accessKey(caption).isNull()
            && (name.endsWith(u"Label"_s) || name.endsWith(u"Heading"_s)))
            QTest::newRow(qPrintable(name)) << name;
    }
}

void TestWindow::labelAccessKeyFocusesItsField()
{
    QFETCH(QString, label);
    MainWindow &w = *m_window;
    w.show();
    // A window that is not active gets no shortcuts, and the focus check below needs it to be
    // active as well.
    QVERIFY(QTest::qWaitForWindowActive(&w));
    const auto *shown = find<QLabel>(&w, label);
    // A label cannot take the input itself; its access key passes the focus to the buddy, so a
    // label without one would have a dead key.
    QVERIFY(shown->buddy());
    const QChar key = accessKey(shown->text());
    // The key codes from Key_A to Key_Z follow one another like the letters, so "Select
    // &Keywords:" gives k, an offset of 10, and Key_K. This holds for a to z alone; a digit as
    // access key would need its own handling.
    QTest::keyClick(&w, Qt::Key(Qt::Key_A + (key.unicode() - u'a')), Qt::AltModifier);
    QCOMPARE(QApplication::focusWidget(), shown->buddy());
    // No dialog may appear either, as it would if the key also pressed a button.
    QCOMPARE(Dialogs::shown(), QStringList());
}

void TestWindow::rowsAndFrames_data()
{
    // "frame" is the container, "label" a caption directly inside it, and "members" the widgets
    // that must sit somewhere within it.
    QTest::addColumn<QString>("frame");
    QTest::addColumn<QString>("label");
    QTest::addColumn<QStringList>("members");

    QTest::newRow("keyword panel")
        << u"keywordPanel"_s << u"Select &Keywords:"_s
        << QStringList {u"keywordList"_s, u"addKeywordButton"_s, u"removeKeywordButton"_s,
               u"clearKeywordsButton"_s, u"bulkImportButton"_s};
    // Lists both the boxes and one option from each of them, so the nesting is checked at two
    // depths.
    QTest::newRow("linking panel")
        << u"linkingPanel"_s << u"Create Linking Structure:"_s
        << QStringList {u"linkCountBox"_s, u"pageKindBox"_s, u"varietyBox"_s,
               u"randomLinksOption"_s, u"phpOption"_s, u"spinOption"_s};
    QTest::newRow("templates") << u"templateFolderRow"_s << u"Select &Templates Folder:"_s
                               << QStringList {
                                      u"templateFolderEdit"_s, u"browseTemplateFolderButton"_s};
    QTest::newRow("random text") << u"linesFileRow"_s
                                 << u"Select Text File for a random l&ine of text:"_s
                                 << QStringList {u"linesFileEdit"_s, u"browseLinesFileButton"_s};
    QTest::newRow("content blocks")
        << u"contentBlockFolderRow"_s << u"Select the Folder &with Random Content Blocks:"_s
        << QStringList {u"contentBlockFolderEdit"_s, u"browseContentBlockFolderButton"_s};
    QTest::newRow("publisher ID") << u"publisherIdRow"_s << u"Enter your Google P&ublisher ID:"_s
                                  << QStringList {u"publisherIdEdit"_s};
    QTest::newRow("index template")
        << u"indexTemplateRow"_s << u"Select the In&dex Template:"_s
        << QStringList {u"indexTemplateEdit"_s, u"browseIndexTemplateButton"_s};
    QTest::newRow("header image") << u"headerImageRow"_s
                                  << u"Enter the file name of your header ima&ge:"_s
                                  << QStringList {u"headerImageEdit"_s, u"siteAddressEdit"_s};
    QTest::newRow("articles") << u"articleFolderRow"_s
                              << u"Select the Folder with &your Articles:"_s
                              << QStringList {
                                     u"articleFolderEdit"_s, u"browseArticleFolderButton"_s};
    QTest::newRow("save folder") << u"saveFolderRow"_s << u"Select Folder to Sa&ve your Pages to:"_s
                                 << QStringList {u"saveFolderEdit"_s, u"browseSaveFolderButton"_s};
    QTest::newRow("options row") << u"optionsRow"_s << u"Options:"_s
                                 << QStringList {u"makePagesButton"_s, u"restoreDefaultsButton"_s,
                                        u"saveSettingsButton"_s, u"loadSettingsButton"_s,
                                        u"exitButton"_s};
    // The empty label in this row and the two after it turns the label check off; their members
    // are still checked.
    QTest::newRow("number of links")
        << u"linkCountBox"_s << u""_s
        << QStringList {u"randomLinksOption"_s, u"specificLinksOption"_s, u"linkCountEdit"_s,
               u"linkAllOption"_s, u"keepUnchangedOption"_s};
    QTest::newRow("page type") << u"pageKindBox"_s << u""_s
                               << QStringList {u"phpOption"_s, u"htmlOption"_s, u"htmOption"_s};
    QTest::newRow("variety") << u"varietyBox"_s << u""_s
                             << QStringList {u"spinOption"_s, u"similarityLimitLabel"_s,
                                    u"similarityLimitEdit"_s};
}

void TestWindow::rowsAndFrames()
{
    QFETCH(QString, frame);
    QFETCH(QString, label);
    QFETCH(QStringList, members);

    const QWidget *box = find(m_window.get(), frame);
    QStringList labels;
    // Looks at direct children only, so a label inside a nested box does not count as the label of
    // the outer frame.
    for (const QLabel *l : box->findChildren<QLabel *>(Qt::FindDirectChildrenOnly))
        labels.append(l->text());
    if (!label.isEmpty())
        QVERIFY2(labels.contains(label), qPrintable(labels.join(u'|')));
    // isAncestorOf() accepts any depth, so a layout container may be put between frame and member
    // without breaking the test.
    for (const QString &member : members)
        QVERIFY2(box->isAncestorOf(find(m_window.get(), member)), qPrintable(member));
}

void TestWindow::tabOrder()
{
    const QStringList expected = dataLines(u"window-tab-order.txt"_s);

    // The focus chain is a ring through the widgets of the window. Starting at the header and
    // going round until it comes back visits each one once, the header included.
    QWidget *start = find(m_window.get(), QStringLiteral("headerBanner"));
    QStringList order;
    QWidget *w = start;
    do {
        // The chain also holds widgets that Tab does not stop at, so the Tab bit of the policy is
        // tested. Names starting with qt_ belong to Qt's own inner parts, such as the line edit in
        // a spin box. Visibility is not looked at, so a hidden field keeps its place in the order.
        if ((w->focusPolicy() & Qt::TabFocus) && !w->objectName().isEmpty()
            && !w->objectName().startsWith(QStringLiteral("qt_")))
            order.append(w->objectName());
        w = w->nextInFocusChain();
    } while (w != start);
    QCOMPARE(order, expected);
}

void TestWindow::linkCountFieldFollowsItsOption()
{
    MainWindow &w = *m_window;
    w.show();
    // Being exposed is enough here, as the test needs real visibility but no check of the focus.
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    auto *field = find<QLineEdit>(&w, QStringLiteral("linkCountEdit"));

    click(&w, QStringLiteral("specificLinksOption"));
    QVERIFY(field->isVisible());
    QCOMPARE(field->text(), QStringLiteral("0"));

    // Selects the "0" so that the typed text replaces it and is not added to it.
    field->selectAll();
    QTest::keyClicks(field, QStringLiteral("25"));
    click(&w, QStringLiteral("randomLinksOption"));
    QVERIFY(!field->isVisible());
    // Hiding the field must not lose its text: the count is still read as 25 under Random, and it
    // is back in view when Specific is chosen again.
    QCOMPARE(w.settingsFromWindow().linkCount, QStringLiteral("25"));

    click(&w, QStringLiteral("specificLinksOption"));
    QVERIFY(field->isVisible());
    QCOMPARE(field->text(), QStringLiteral("25"));
    QCOMPARE(Dialogs::shown(), QStringList());
}

void TestWindow::headerOpensHelpPage_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("opened");

    // An empty "stored" means that no address is written, so the built-in default has to be used.
    QTest::newRow("the default address") << QString() << zelvaro::defaultHelpPageAddress();
    QTest::newRow("an address from the settings") << QStringLiteral(
        "https://help.example.org/zelvaro") << QStringLiteral("https://help.example.org/zelvaro");
}

void TestWindow::headerOpensHelpPage()
{
    QFETCH(QString, stored);
    QFETCH(QString, opened);
    // The window already exists at this point and is not rebuilt, so the address has to be read
    // later than in its constructor.
    if (!stored.isEmpty())
        setAddress(QStringLiteral("HelpPage"), stored);

    MainWindow &w = *m_window;
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QWidget *header = find(&w, QStringLiteral("headerBanner"));
    QCOMPARE(header->cursor().shape(), Qt::PointingHandCursor);
    // The click is recorded as an "OpenUrl: " entry in the script, and the comparison below also
    // makes sure that it is the one thing raised.
    QTest::mouseClick(header, Qt::LeftButton);
    QCOMPARE(Dialogs::shown(), QStringList {QStringLiteral("OpenUrl: ") + opened});
}

void TestWindow::snippetsStartWithTheDefaults_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("script");

    QTest::newRow("the default script address") << QString() << zelvaro::defaultAdScriptAddress();
    QTest::newRow("a script address from the settings") << QStringLiteral(
        "https://ads.example.org/show.js") << QStringLiteral("https://ads.example.org/show.js");
}

void TestWindow::snippetsStartWithTheDefaults()
{
    QFETCH(QString, stored);
    QFETCH(QString, script);
    if (!stored.isEmpty()) {
        setAddress(QStringLiteral("AdScript"), stored);
        // The snippets take their address when a window is made, so the window from init() would
        // still hold the default. The new one is built before the old one is destroyed.
        m_window = std::make_unique<MainWindow>();
    }

    // The expected snippets are built with the same function as the defaults, so the test checks
    // which address went in and that each of the five reached its own place, not the wording of
    // the snippets.
    const zelvaro::AdSnippets expected = zelvaro::defaultAdSnippets(script);
    const zelvaro::ProjectSettings s = m_window->settingsFromWindow();
    QCOMPARE(s.adSnippets.linkUnit, expected.linkUnit);
    QCOMPARE(s.adSnippets.banner, expected.banner);
    QCOMPARE(s.adSnippets.leaderboard, expected.leaderboard);
    QCOMPARE(s.adSnippets.largeRectangle, expected.largeRectangle);
    QCOMPARE(s.adSnippets.skyscraper, expected.skyscraper);
}

void TestWindow::exitClosesAtOnce()
{
    MainWindow &w = *m_window;
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    // Adding a keyword leaves something unsaved in the window. Exit must still close at once, so
    // the keyword question is the one dialog on record.
    Dialogs::queue(Reply::with(QStringLiteral("unsaved keyword")));
    click(&w, QStringLiteral("addKeywordButton"));

    click(&w, QStringLiteral("exitButton"));
    QVERIFY(!w.isVisible());
    QCOMPARE(Dialogs::shown(),
        QStringList {QStringLiteral("GetText: Keyword input | Enter a keyword:")});
}

void TestWindow::sizeAndPlaceAreRemembered_data()
{
    QTest::addColumn<QRect>("chosen");
    QTest::addColumn<bool>("kept");

    // Here the lower edge lies at 50 + 600 = 650 and in the second row at 300 + 600 = 900. The
    // rows suit a test screen whose usable area ends between the two.
    QTest::newRow("a place on the screen is kept") << QRect(60, 50, 1010, 600) << true;
    // As after a change to a smaller screen or a larger scale.
    QTest::newRow("a place past the screen's bottom starts afresh, centred")
        << QRect(200, 300, 1010, 600) << false;
}

void TestWindow::sizeAndPlaceAreRemembered()
{
    QFETCH(QRect, chosen);
    QFETCH(bool, kept);
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    // The window system may apply a new geometry with a delay, so the next line keeps comparing
    // until it has arrived. Leaving earlier could store the old place.
    m_window->setGeometry(chosen);
    QTRY_COMPARE(m_window->geometry(), chosen);
    click(m_window.get(), u"exitButton"_s);

    // A second window built after the first was left through its Exit button, so its place can
    // come only from the store or from the fresh start.
    MainWindow again;
    again.show();
    QVERIFY(QTest::qWaitForWindowExposed(&again));
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    if (kept) {
        QCOMPARE(again.geometry(), chosen);
    } else {
        QCOMPARE(again.geometry().center().x(), screen.center().x());
        // When the stored place is turned down, the new window has to be centred across the screen
        // and lie wholly inside it.
        QVERIFY(screen.contains(again.geometry()));
    }
    // Kept apart from the saved settings, which the command line reads too.
    QSettings store(m_appName, m_appName);
    // Moving and leaving the window must write the Window group and nothing else. A Settings group
    // here would mean that Exit had saved the form without being asked.
    QCOMPARE(store.childGroups(), QStringList {u"Window"_s});
    QCOMPARE(store.childKeys(), QStringList());
}

QTEST_MAIN(TestWindow)
#include "tst_ui_window.moc"
