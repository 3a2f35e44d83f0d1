/*
 * Drives the settings form of the main window through its buttons and fields, then compares what
 * lands in the QSettings store, what comes back from it and what the user is told. For each test
 * row init() empties the store and opens a window, and cleanup() closes the window and lets go of
 * the store. Data flows both ways: from typed fields through the Save button to the store keys,
 * and from keys written by the test through the Load button into the fields. A question is
 * answered by a Reply that must be queued before the click that raises it. Dialogs::shown() then
 * gives the texts of the dialogs raised, while plain successes are read from the status label.
 */
#include "common/UiTestKit.h"

#include "settings/SettingsStore.h"
#include "ui/MainWindow.h"

#include <QCheckBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QSettings>
#include <QSpinBox>

#include <memory>
#include <sys/stat.h>
#include <unistd.h>

using namespace kit;
using namespace Qt::Literals::StringLiterals;
using zelvaro::ui::MainWindow;

// Lets a whole ProjectSettings travel as one column of test data. The macro has to stand at global
// scope and ahead of the addColumn and QFETCH calls that use the type.
Q_DECLARE_METATYPE(zelvaro::ProjectSettings)

namespace {

// These texts must match the window's wording exactly. The questions carry the "Confirm: " prefix
// under which Dialogs::shown() lists them; Saved and Loaded have none, because they are read from
// the status label.
const QString Saved = u"Current settings saved!"_s;
const QString AskLoad = u"Confirm: Are you sure you want to load the last saved settings?"_s;
const QString Loaded = u"Loading complete!"_s;
const QString AskRestore
    = u"Confirm: Point the templates folder, content blocks folder, lines file and index template "
      u"back at the samples in the Presets folder? The other fields and the keywords stay as "
      u"they are."_s;

// Runs parallel to TextKeys: the same index names the widget and the store key of one setting.
// Index 3, for example, pairs articleFolderEdit with RandomFolder. A new field has to go in at the
// same place in both lists.
const QStringList TextFields = {u"templateFolderEdit"_s, u"contentBlockFolderEdit"_s,
    u"indexTemplateEdit"_s, u"articleFolderEdit"_s, u"linesFileEdit"_s, u"publisherIdEdit"_s,
    u"headerImageEdit"_s, u"saveFolderEdit"_s};
// The keys differ from the widget names in several places: contentBlockFolderEdit is stored as
// TextFiles and linesFileEdit as RandomText. The loops count up to the size of this list and index
// TextFields with the same number, so TextFields must not be the shorter one.
const QStringList TextKeys = {u"TemplateFolder"_s, u"TextFiles"_s, u"IndexTemplate"_s,
    u"RandomFolder"_s, u"RandomText"_s, u"GoogleCode"_s, u"Header"_s, u"SaveFolder"_s};

} // namespace

// Qt Test runs the private slots as test functions, and a slot ending in _data supplies the rows
// for the one it is named after. init() and cleanup() run around each row, so no row may count on
// what an earlier one left in the window or the store.
class TestSettings : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void formRoundTrip_data();
    void formRoundTrip();
    void saveWritesTheFields_data();
    void saveWritesTheFields();
    void saveWithRandomKeepsAnEarlierCount();
    void saveThatCannotBeWrittenSaysSo();
    void loadThatCannotReadTheStoreSaysSo_data();
    void loadThatCannotReadTheStoreSaysSo();
    void loadPutsTheStoreIntoTheWindow_data();
    void loadPutsTheStoreIntoTheWindow();
    void loadFromAnEmptyStore();
    void loadAnsweredNoChangesNothing();
    void restoreDefault_data();
    void restoreDefault();
    void keywordsSurviveLoadAndRestore();
    void theCommandLineProgramSharesTheStore();
    void windowSaveKeepsTheSpinAndLimitLoaded_data();
    void windowSaveKeepsTheSpinAndLimitLoaded();

private:
    QString fieldText(const QString &name) const;
    QString statusText() const;
    // Gives null once a test has reset m_store, so anything needed from the store, such as its
    // file name, has to be fetched before that.
    QSettings *store() { return m_store.get(); }

    // Set once for the whole run and used as both the organization and the application name of the
    // store.
    QString m_appName;
    // The test's own handle on the store, apart from whatever the window uses, so a test calls
    // sync() before it relies on the other side's changes.
    std::unique_ptr<QSettings> m_store;
    std::unique_ptr<MainWindow> m_window;
};

void TestSettings::initTestCase()
{
    // Comes before init() builds the first QSettings object, because such an object settles its
    // file path when it is constructed.
    isolateSettings();
    // The name is worked out from the path of the running test program. The command line tests
    // call the same function with "-cli" added to that name and must arrive at the same store.
    m_appName = zelvaro::SettingsStore::applicationNameFor(QCoreApplication::applicationFilePath());
}

void TestSettings::init()
{
    // The store is emptied and synced before the window opens, so that nothing from an earlier row
    // is on disk when the window starts. A failure in init() keeps the test body from running.
    m_store = std::make_unique<QSettings>(m_appName, m_appName);
    m_store->clear();
    m_store->sync();
    QVERIFY(openScriptedWindow(m_window));
}

void TestSettings::cleanup()
{
    // A result other than 0 means that queued replies were left over, so a test fails here if it
    // queued an answer to a question that was never asked.
    QCOMPARE(closeScriptedWindow(m_window), 0);
    m_store.reset();
}

QString TestSettings::fieldText(const QString &name) const
{
    return find<QLineEdit>(m_window.get(), name)->text();
}

QString TestSettings::statusText() const
{
    return find<QLabel>(m_window.get(), u"statusLabel"_s)->text();
}

void TestSettings::formRoundTrip_data()
{
    QTest::addColumn<zelvaro::ProjectSettings>("settings");

    // The texts are all different, so two fields swapped on the way in or out make a comparison
    // fail. The path with a space has to come back whole.
    zelvaro::ProjectSettings full;
    full.templateFolder = u"/srv/templates"_s;
    full.contentBlockFolder = u"/srv/blocks"_s;
    full.articleFolder = u"/srv/articles"_s;
    full.linesFile = u"/srv/lines.txt"_s;
    full.indexTemplate = u"/srv/index.htm"_s;
    full.saveFolder = u"/srv/site with space"_s;
    full.headerImage = u"head.png"_s;
    full.publisherId = u"pub-123"_s;
    full.pageKind = zelvaro::PageKind::Htm;
    full.linkMode = zelvaro::LinkMode::Specific;
    full.linkCount = u"42"_s;
    full.siteAddress = u"https://example.com/"_s;
    full.linkAll = true;
    full.keepUnchanged = true;
    full.spin = true;
    full.similarityLimit = 37;
    QTest::newRow(
        "every field set, HTM and a specific count, link-all, keep-unchanged and spin on, "
        "a limit of 37%")
        << full;

    zelvaro::ProjectSettings empty;
    empty.pageKind = zelvaro::PageKind::Html;
    empty.linkMode = zelvaro::LinkMode::Random;
    // The count is a string in ProjectSettings, and the form has to hand it back as typed, without
    // converting or refusing it.
    empty.linkCount = u"not a number"_s;
    QTest::newRow("empty fields, HTML, random links and a count kept as typed") << empty;

    // The command line saves a limit of 0; the window shows it as Off and saves it back as 0.
    zelvaro::ProjectSettings measureOff;
    measureOff.similarityLimit = 0;
    QTest::newRow("similarity measured not at all") << measureOff;
    zelvaro::ProjectSettings highest;
    // The upper end of the range. A stored 101 is turned down on load, as
    // windowSaveKeepsTheSpinAndLimitLoaded() checks.
    highest.similarityLimit = 100;
    highest.spin = true;
    QTest::newRow("spin on and only identical pages counted as alike") << highest;
}

// Goes from the struct to the widgets and back without the store, so a failure here points at
// applySettings() or settingsFromWindow() and not at saving or loading.
void TestSettings::formRoundTrip()
{
    QFETCH(zelvaro::ProjectSettings, settings);
    // One keyword goes in so that the empty list expected below means something. With no keyword
    // given, that check would pass even if the form carried keywords along.
    settings.keywords = {u"stays"_s};
    m_window->applySettings(settings);
    const zelvaro::ProjectSettings back = m_window->settingsFromWindow();
    QCOMPARE(back.templateFolder, settings.templateFolder);
    QCOMPARE(back.contentBlockFolder, settings.contentBlockFolder);
    QCOMPARE(back.articleFolder, settings.articleFolder);
    QCOMPARE(back.linesFile, settings.linesFile);
    QCOMPARE(back.indexTemplate, settings.indexTemplate);
    QCOMPARE(back.saveFolder, settings.saveFolder);
    QCOMPARE(back.headerImage, settings.headerImage);
    QCOMPARE(back.publisherId, settings.publisherId);
    QCOMPARE(back.pageKind, settings.pageKind);
    QCOMPARE(back.linkMode, settings.linkMode);
    QCOMPARE(back.linkCount, settings.linkCount);
    QCOMPARE(back.siteAddress, settings.siteAddress);
    QCOMPARE(back.linkAll, settings.linkAll);
    QCOMPARE(back.keepUnchanged, settings.keepUnchanged);
    QCOMPARE(back.spin, settings.spin);
    QCOMPARE(back.similarityLimit, settings.similarityLimit);
    // The keywords are the list's, not the form's.
    QCOMPARE(back.keywords, QStringList());
    // isVisibleTo() tells whether the field would show along with its window, so the result does
    // not depend on the window being on screen.
    QCOMPARE(find(m_window.get(), u"linkCountEdit"_s)->isVisibleTo(m_window.get()),
        settings.linkMode == zelvaro::LinkMode::Specific);
    // The text of a spin box includes its suffix, so a limit of 37 reads "37 %". A limit of 0 must
    // read "Off" with no suffix at all.
    QCOMPARE(find<QSpinBox>(m_window.get(), u"similarityLimitEdit"_s)->text(),
        settings.similarityLimit == 0 ? u"Off"_s
                                      : QString::number(settings.similarityLimit) + u" %"_s);
}

void TestSettings::saveWritesTheFields_data()
{
    // The two option columns name radio buttons to click; pageType and linkType hold the codes
    // that the store must contain afterwards.
    QTest::addColumn<QString>("pageOption");
    QTest::addColumn<QString>("linkOption");
    QTest::addColumn<QString>("pageType");
    QTest::addColumn<QString>("linkType");
    // A QVariant and not a string, because a default QVariant can stand for a key that is absent
    // from the store.
    QTest::addColumn<QVariant>("linkCount");

    QTest::newRow("HTML and Random leave the count unwritten")
        << u"htmlOption"_s << u"randomLinksOption"_s << u"2"_s << u"1"_s << QVariant();
    QTest::newRow("HTM and Specific write the count")
        << u"htmOption"_s << u"specificLinksOption"_s << u"3"_s << u"2"_s << QVariant(u"25"_s);
    // Together the rows fix the codes: PHP 1, HTML 2 and HTM 3 for the page, Random 1 and Specific
    // 2 for the links. Stores already saved depend on these numbers.
    QTest::newRow("PHP is written as 1")
        << u"phpOption"_s << u"randomLinksOption"_s << u"1"_s << u"1"_s << QVariant();
}

void TestSettings::saveWritesTheFields()
{
    QFETCH(QString, pageOption);
    QFETCH(QString, linkOption);
    QFETCH(QString, pageType);
    QFETCH(QString, linkType);
    QFETCH(QVariant, linkCount);

    // Each field gets a text made from its own name, such as "saveFolderEdit text", so a value
    // saved under the wrong key is noticed.
    for (const QString &name : TextFields)
        typeInto(m_window.get(), name, name + u" text"_s);
    click(m_window.get(), pageOption);
    click(m_window.get(), linkOption);
    // The count field is hidden in the rows that choose Random, so its text is set directly and
    // not typed. In those rows the 25 must not reach the store.
    find<QLineEdit>(m_window.get(), u"linkCountEdit"_s)->setText(u"25"_s);

    click(m_window.get(), u"saveSettingsButton"_s);
    // Said on the status line; no box to click away.
    QCOMPARE(Dialogs::shown(), QStringList());
    QCOMPARE(statusText(), Saved);
    // Picks up what the window has just written. The group opened next stays open to the end of
    // the test, which does no harm as cleanup() drops the object.
    store()->sync();
    store()->beginGroup(u"Settings"_s);
    for (qsizetype i = 0; i < TextKeys.size(); ++i)
        QCOMPARE(store()->value(TextKeys[i]).toString(), TextFields[i] + u" text"_s);
    QCOMPARE(store()->value(u"PageType"_s).toString(), pageType);
    QCOMPARE(store()->value(u"LinkType"_s).toString(), linkType);
    // value() gives an invalid QVariant for a missing key. In the Random rows the comparison
    // therefore passes when the key is absent and would fail on a stored "0" or an empty string.
    QCOMPARE(store()->value(u"LinkCount"_s), linkCount);
}

// A save with Random writes LinkType but leaves LinkCount alone. The first save stores 25; the
// second happens with 7 in the field, and 25 must still be there.
void TestSettings::saveWithRandomKeepsAnEarlierCount()
{
    click(m_window.get(), u"specificLinksOption"_s);
    typeInto(m_window.get(), u"linkCountEdit"_s, u"25"_s);
    click(m_window.get(), u"saveSettingsButton"_s);
    click(m_window.get(), u"randomLinksOption"_s);
    find<QLineEdit>(m_window.get(), u"linkCountEdit"_s)->setText(u"7"_s);
    click(m_window.get(), u"saveSettingsButton"_s);

    store()->sync();
    QCOMPARE(store()->value(u"Settings/LinkType"_s).toString(), u"1"_s);
    QCOMPARE(store()->value(u"Settings/LinkCount"_s).toString(), u"25"_s);

    // Loading with Random stored leaves the count field alone as well, so the window goes on
    // showing 7 although the store holds 25.
    Dialogs::queue(Reply::yes());
    click(m_window.get(), u"loadSettingsButton"_s);
    QVERIFY(find<QRadioButton>(m_window.get(), u"randomLinksOption"_s)->isChecked());
    QCOMPARE(fieldText(u"linkCountEdit"_s), u"7"_s);
    QCOMPARE(Dialogs::shown(), QStringList {AskLoad});
    QCOMPARE(statusText(), Loaded);
}

void TestSettings::saveThatCannotBeWrittenSaysSo()
{
    // A folder standing where the store's file belongs stops the write, even for root.
    const QString file = store()->fileName();
    // The QSettings object goes first, because its destructor writes pending changes and must not
    // meet the folder that is about to take the file's place.
    m_store.reset();
    // The result is not checked, as a store that was just cleared may have no file yet.
    QFile::remove(file);
    QVERIFY(QDir().mkpath(file));
    click(m_window.get(), u"saveSettingsButton"_s);
    // The folder goes away before the comparison. A failing QCOMPARE returns from the function at
    // once and would leave the folder in the way of later tests.
    QDir(file).removeRecursively();
    // One entry means that the save raised this notice and asked nothing beforehand. Its last part
    // is the system's text for the error.
    QCOMPARE(Dialogs::shown(),
        QStringList {
            u"Inform: The settings could not be saved to \"%1\": Is a directory."_s.arg(file)});
}

void TestSettings::loadThatCannotReadTheStoreSaysSo_data()
{
    // "kind" selects how the test spoils the store file, and "reason" is the end of the message
    // that the window must then show.
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("reason");
    QTest::newRow("a folder") << u"folder"_s << u"Is a directory"_s;
    QTest::newRow("a FIFO") << u"fifo"_s << u"Not a regular file"_s;
    QTest::newRow("no read permission") << u"unreadable"_s << u"Permission denied"_s;
}

void TestSettings::loadThatCannotReadTheStoreSaysSo()
{
    // Before, each of these loaded blank fields over the window's without a word.
    QFETCH(QString, kind);
    QFETCH(QString, reason);
    // Stands before anything is changed, so a skipped row has nothing to undo.
    if (kind == u"unreadable"_s && geteuid() == 0)
        QSKIP("permission bits do not stop the superuser");
    // The stored folder differs from the one typed below, so a load that went through in spite of
    // the error would show in the field.
    store()->setValue(u"Settings/SaveFolder"_s, u"/stored"_s);
    store()->sync();
    const QString file = store()->fileName();
    m_store.reset();
    // Leaves the owner write permission alone: the file exists but cannot be opened for reading.
    if (kind == u"unreadable"_s) {
        QVERIFY(QFile::setPermissions(file, QFile::WriteOwner));
    } else {
        // Here the removal is checked, since the value synced above has made sure that a file
        // exists.
        QVERIFY(QFile::remove(file));
        // A plain open of a FIFO for reading waits for a writer, and none comes here. The load has
        // to notice the kind of file first, or the test would hang.
        if (kind == u"folder"_s)
            QVERIFY(QDir().mkpath(file));
        else
            QCOMPARE(::mkfifo(QFile::encodeName(file).constData(), 0600), 0);
    }
    typeInto(m_window.get(), u"saveFolderEdit"_s, u"/typed"_s);

    Dialogs::queue(Reply::yes());
    click(m_window.get(), u"loadSettingsButton"_s);
    // Clears the path before the comparisons, which return on failure. Deleting needs rights on
    // the containing folder and not on the file, so it works for the unreadable file as well.
    if (kind == u"folder"_s)
        QDir(file).removeRecursively();
    else
        QFile::remove(file);
    // A failed load must leave the form as the user had it. The question still comes first, and
    // the notice follows the Yes.
    QCOMPARE(fieldText(u"saveFolderEdit"_s), u"/typed"_s);
    QCOMPARE(Dialogs::shown(),
        (QStringList {AskLoad,
            u"Inform: The settings could not be loaded from \"%1\": %2."_s.arg(file, reason)}));
}

void TestSettings::loadPutsTheStoreIntoTheWindow_data()
{
    QTest::addColumn<QString>("pageType");
    QTest::addColumn<QString>("linkType");
    QTest::addColumn<QString>("checkedPage");
    QTest::addColumn<QString>("checkedLinks");
    QTest::addColumn<bool>("countShown");
    // The stored count is "12" in all rows, and this column is what the field must read after the
    // load: "12" with Specific, and the starting "0" with Random.
    QTest::addColumn<QString>("count");

    QTest::newRow("HTML and Specific show the count field")
        << u"2"_s << u"2"_s << u"htmlOption"_s << u"specificLinksOption"_s << true << u"12"_s;
    QTest::newRow("HTM and Random hide it and keep its text")
        << u"3"_s << u"1"_s << u"htmOption"_s << u"randomLinksOption"_s << false << u"0"_s;
    // Neither 9 nor x is a known code. Such values must fall back to PHP and Random, not fail the
    // load or leave no option checked.
    QTest::newRow("a hand-edited code loads as PHP and Random")
        << u"9"_s << u"x"_s << u"phpOption"_s << u"randomLinksOption"_s << false << u"0"_s;
}

void TestSettings::loadPutsTheStoreIntoTheWindow()
{
    QFETCH(QString, pageType);
    QFETCH(QString, linkType);
    QFETCH(QString, checkedPage);
    QFETCH(QString, checkedLinks);
    QFETCH(bool, countShown);
    QFETCH(QString, count);

    store()->beginGroup(u"Settings"_s);
    // Each value contains its own key, as in "stored Header", so a field filled from the wrong key
    // shows up.
    for (const QString &key : TextKeys)
        store()->setValue(key, u"stored "_s + key);
    store()->setValue(u"PageType"_s, pageType);
    store()->setValue(u"LinkType"_s, linkType);
    store()->setValue(u"LinkCount"_s, u"12"_s);
    // Closes the group so that later keys are again taken from the top of the store, then syncs so
    // that the load finds the values.
    store()->endGroup();
    store()->sync();

    Dialogs::queue(Reply::yes());
    click(m_window.get(), u"loadSettingsButton"_s);
    for (qsizetype i = 0; i < TextKeys.size(); ++i)
        QCOMPARE(fieldText(TextFields[i]), u"stored "_s + TextKeys[i]);
    QVERIFY(find<QRadioButton>(m_window.get(), checkedPage)->isChecked());
    QVERIFY(find<QRadioButton>(m_window.get(), checkedLinks)->isChecked());
    // isVisible() also needs the window itself to be on screen, which holds here because init()
    // has opened it.
    QCOMPARE(find(m_window.get(), u"linkCountEdit"_s)->isVisible(), countShown);
    QCOMPARE(fieldText(u"linkCountEdit"_s), count);
    QCOMPARE(Dialogs::shown(), QStringList {AskLoad});
    QCOMPARE(statusText(), Loaded);
}

void TestSettings::loadFromAnEmptyStore()
{
    // Moves all fields and both choices away from what an empty store gives, so that each later
    // check shows an effect of the load or a value it left alone.
    for (const QString &name : TextFields)
        typeInto(m_window.get(), name, u"typed"_s);
    click(m_window.get(), u"htmOption"_s);
    // Specific is chosen before the count is typed, because the count field is hidden under
    // Random.
    click(m_window.get(), u"specificLinksOption"_s);
    typeInto(m_window.get(), u"linkCountEdit"_s, u"9"_s);

    Dialogs::queue(Reply::yes());
    click(m_window.get(), u"loadSettingsButton"_s);
    // A missing key empties its field, with one exception: the content blocks folder keeps what
    // was typed.
    for (const QString &name : TextFields)
        QCOMPARE(fieldText(name), name == u"contentBlockFolderEdit"_s ? u"typed"_s : QString());
    QVERIFY(find<QRadioButton>(m_window.get(), u"phpOption"_s)->isChecked());
    QVERIFY(find<QRadioButton>(m_window.get(), u"randomLinksOption"_s)->isChecked());
    QVERIFY(!find(m_window.get(), u"linkCountEdit"_s)->isVisible());
    // With no link type stored the load falls back to Random, and the count is left as it was. An
    // empty store still counts as a successful load.
    QCOMPARE(fieldText(u"linkCountEdit"_s), u"9"_s);
    QCOMPARE(Dialogs::shown(), QStringList {AskLoad});
    QCOMPARE(statusText(), Loaded);
}

void TestSettings::loadAnsweredNoChangesNothing()
{
    // With a different folder in the store, a load that ignored the No would replace "/typed".
    store()->setValue(u"Settings/SaveFolder"_s, u"/stored"_s);
    store()->sync();
    typeInto(m_window.get(), u"saveFolderEdit"_s, u"/typed"_s);

    Dialogs::queue(Reply::no());
    click(m_window.get(), u"loadSettingsButton"_s);
    QCOMPARE(fieldText(u"saveFolderEdit"_s), u"/typed"_s);
    QCOMPARE(Dialogs::shown(), QStringList {AskLoad});
}

void TestSettings::restoreDefault_data()
{
    QTest::addColumn<Reply>("answer");
    QTest::addColumn<bool>("restored");

    QTest::newRow("Yes points the four preset fields back at the presets") << Reply::yes() << true;
    QTest::newRow("No changes nothing") << Reply::no() << false;
}

void TestSettings::restoreDefault()
{
    QFETCH(Reply, answer);
    QFETCH(bool, restored);
    const QStringList presetFields = {u"templateFolderEdit"_s, u"contentBlockFolderEdit"_s,
        u"indexTemplateEdit"_s, u"linesFileEdit"_s};
    // The new window already shows the preset paths, so they are read from its fields before
    // anything is typed over them. This test then needs no paths of its own.
    QStringList presets;
    for (const QString &name : presetFields)
        presets.append(fieldText(name));
    for (const QString &name : TextFields)
        typeInto(m_window.get(), name, u"typed"_s);
    // HTM, spin and a limit of 60 all differ from the starting state, so the checks at the end
    // would notice if restoring reset them.
    click(m_window.get(), u"htmOption"_s);
    click(m_window.get(), u"spinOption"_s);
    find<QSpinBox>(m_window.get(), u"similarityLimitEdit"_s)->setValue(60);

    Dialogs::queue(answer);
    click(m_window.get(), u"restoreDefaultsButton"_s);
    for (const QString &name : TextFields) {
        // The index is -1 for the four fields without a preset. Those must keep "typed" even after
        // a Yes.
        const qsizetype preset = presetFields.indexOf(name);
        QCOMPARE(fieldText(name), restored && preset >= 0 ? presets[preset] : u"typed"_s);
    }
    QVERIFY(find<QRadioButton>(m_window.get(), u"htmOption"_s)->isChecked());
    QVERIFY(find<QCheckBox>(m_window.get(), u"spinOption"_s)->isChecked());
    QCOMPARE(find<QSpinBox>(m_window.get(), u"similarityLimitEdit"_s)->value(), 60);
    QCOMPARE(Dialogs::shown(), QStringList {AskRestore});
}

void TestSettings::keywordsSurviveLoadAndRestore()
{
    // The replies are used up in the order of the clicks: the keyword text, Yes to the load, Yes
    // to the restore. Another order would hand a Yes to the text question.
    Dialogs::beginScript({Reply::with(u"kept"_s), Reply::yes(), Reply::yes()});
    click(m_window.get(), u"addKeywordButton"_s);
    click(m_window.get(), u"loadSettingsButton"_s);
    click(m_window.get(), u"restoreDefaultsButton"_s);
    QCOMPARE(listedKeywords(m_window.get()), QStringList {u"kept"_s});
}

void TestSettings::theCommandLineProgramSharesTheStore()
{
    // Saves through the window and then reads through SettingsStore under the name derived for the
    // command line program, which has to lead to the same store.
    typeInto(m_window.get(), u"saveFolderEdit"_s, u"/site/out"_s);
    click(m_window.get(), u"htmlOption"_s);
    click(m_window.get(), u"saveSettingsButton"_s);

    const QString cli = QCoreApplication::applicationDirPath() + u'/' + m_appName + u"-cli"_s;
    zelvaro::ProjectSettings s;
    // The result of load() is not looked at here; if nothing was read, the folder comparison below
    // fails.
    zelvaro::SettingsStore(zelvaro::SettingsStore::applicationNameFor(cli)).load(s);
    QCOMPARE(s.saveFolder, u"/site/out"_s);
    QCOMPARE(s.pageKind, zelvaro::PageKind::Html);
}

void TestSettings::windowSaveKeepsTheSpinAndLimitLoaded_data()
{
    QTest::addColumn<QString>("spin");
    QTest::addColumn<QString>("limit");
    QTest::addColumn<bool>("spinShown");
    QTest::addColumn<QString>("limitShown");
    QTest::addColumn<QString>("limitSaved");

    // An empty spin or limit means that the test does not write that key. The window must then
    // show spin off and 85 %, and the next save writes both values out.
    QTest::newRow("spin on and a limit of 40 come back as saved")
        << u"1"_s << u"40"_s << true << u"40 %"_s << u"40"_s;
    QTest::newRow("a limit of 0 shows as Off and is saved as 0")
        << u"0"_s << u"0"_s << false << u"Off"_s << u"0"_s;
    QTest::newRow("a store from before both keys loads spin off and the default limit")
        << QString() << QString() << false << u"85 %"_s << u"85"_s;
    // One past the top of the range. The load must use the default of 85 and not cut the value
    // down to 100.
    QTest::newRow("a hand-edited limit above 100 loads as the default")
        << u"1"_s << u"101"_s << true << u"85 %"_s << u"85"_s;
}

void TestSettings::windowSaveKeepsTheSpinAndLimitLoaded()
{
    // Before, a save from the window wrote Spin=0 and SimilarityLimit=85 over what the command
    // line had saved.
    QFETCH(QString, spin);
    QFETCH(QString, limit);
    QFETCH(bool, spinShown);
    QFETCH(QString, limitShown);
    QFETCH(QString, limitSaved);
    if (!spin.isEmpty())
        store()->setValue(u"Settings/Spin"_s, spin);
    if (!limit.isEmpty())
        store()->setValue(u"Settings/SimilarityLimit"_s, limit);
    // Puts some content in the store even when both keys are left out, so that row stands for
    // older saved settings and not for an empty store.
    store()->setValue(u"Settings/SaveFolder"_s, u"/stored"_s);
    store()->sync();
    // Changes spin and sets a limit of 12, which no row expects, so the limit seen after loading
    // must have come from the load.
    click(m_window.get(), u"spinOption"_s);
    find<QSpinBox>(m_window.get(), u"similarityLimitEdit"_s)->setValue(12);

    Dialogs::queue(Reply::yes());
    click(m_window.get(), u"loadSettingsButton"_s);
    QCOMPARE(find<QCheckBox>(m_window.get(), u"spinOption"_s)->isChecked(), spinShown);
    QCOMPARE(find<QSpinBox>(m_window.get(), u"similarityLimitEdit"_s)->text(), limitShown);
    // Saves straight after loading with no edit between, so what is stored now is what the window
    // carried through.
    click(m_window.get(), u"saveSettingsButton"_s);
    QCOMPARE(statusText(), Saved);

    store()->sync();
    QCOMPARE(store()->value(u"Settings/Spin"_s).toString(), spinShown ? u"1"_s : u"0"_s);
    QCOMPARE(store()->value(u"Settings/SimilarityLimit"_s).toString(), limitSaved);
    // Finally reads the result as the command line program would, so both sides agree on the
    // meaning of the codes and not just on their text.
    const QString cli = QCoreApplication::applicationDirPath() + u'/' + m_appName + u"-cli"_s;
    zelvaro::ProjectSettings s;
    QVERIFY(zelvaro::SettingsStore(zelvaro::SettingsStore::applicationNameFor(cli)).load(s));
    QCOMPARE(s.spin, spinShown);
    QCOMPARE(s.similarityLimit, limitSaved.toInt());
}

// The class is declared in a source file and not in a header, so the moc output is included right
// below. Without it the meta-object code would be missing at link time.
QTEST_MAIN(TestSettings)
#include "tst_ui_settings.moc"
