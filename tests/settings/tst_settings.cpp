/*
 * Checks how project settings get their first values, how they are stored and read back, and a few
 * small text helpers around them. The store tests work from two sides, through SettingsStore and
 * past it through a bare QSettings or a file written by hand, so a wrong key or code shows even
 * when save and load agree with each other. The store lies in a temporary folder that initTestCase
 * must put in place before anything opens it, and init empties it ahead of every row. Many load
 * tests first put wrong values into the target object, which tells a field that was reset from one
 * left alone.
 */
#include "common/TestFiles.h"
#include "settings/Defaults.h"
#include "settings/KeywordText.h"
#include "settings/SettingsStore.h"

#include <QDir>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

using namespace zelvaro;
using namespace zelvaro::test;

// Qt Test runs the private slots in the order they are declared. A slot ending in _data supplies
// the rows for the slot without that ending, which then runs once per row and fetches its values
// by column name. initTestCase runs once at the start, init ahead of every function and row.
class TestSettings : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void defaultSnippets_data();
    void defaultSnippets();
    void loadDefaults_data();
    void loadDefaults();
    void startValues();
    void presetsLookup_data();
    void presetsLookup();
    void saveWritesCodes_data();
    void saveWritesCodes();
    void linkCountSurvivesARandomSave();
    void siteAddressAndLinkAll_data();
    void siteAddressAndLinkAll();
    void spinAndSimilarityLimit_data();
    void spinAndSimilarityLimit();
    void keepUnchanged_data();
    void keepUnchanged();
    void publishTarget_data();
    void publishTarget();
    void loadFromAnEmptyStore();
    void foreignValuesLoadAsDefaults_data();
    void foreignValuesLoadAsDefaults();
    void applicationName_data();
    void applicationName();
    void addressesAreSettings();
    void keywordText_data();
    void keywordText();

private:
    // QSettings cannot be copied; the return by value works because the object is built directly
    // in the caller's variable. The name serves as organization and application alike and has to
    // lead to the same file that SettingsStore opens for m_app. Used as a temporary, the object
    // writes its changes out at the end of the statement.
    QSettings rawStore() const { return QSettings(m_app, m_app); }
    QTemporaryDir m_config;
    QString m_app = QStringLiteral("zelvaro-test");
};

void TestSettings::initTestCase()
{
    // QSettings works out the user's configuration folder on first use and keeps the answer, so
    // setting the variable any later would leave the tests working on the real one.
    // addressesAreSettings checks that the store ended up below m_config.
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_config.path()));
}

void TestSettings::init()
{
    // The emptied state reaches the file when store goes out of scope. Tests such as
    // saveWritesCodes ask whether a key is absent, which means nothing if an earlier row left one
    // behind.
    QSettings store = rawStore();
    store.clear();
}

void TestSettings::defaultSnippets_data()
{
    QTest::addColumn<QString>("golden"); // in tests/data/ad-snippets, CR LF line ends
    QTest::addColumn<QString>("snippet");
    const AdSnippets all = defaultAdSnippets("http://ads.example/pagead/show_ads.js");
    QTest::newRow("link unit, no type line") << "link-unit.txt" << all.linkUnit;
    QTest::newRow("banner") << "banner.txt" << all.banner;
    QTest::newRow("leaderboard") << "leaderboard.txt" << all.leaderboard;
    QTest::newRow("large rectangle") << "large-rectangle.txt" << all.largeRectangle;
    QTest::newRow("skyscraper") << "skyscraper.txt" << all.skyscraper;
}

void TestSettings::defaultSnippets()
{
    QFETCH(QString, golden);
    QFETCH(QString, snippet);
    const QByteArray expected
        = readFile(QStringLiteral(ZELVARO_TEST_DATA "/ad-snippets/") + golden);
    // Compared byte for byte, so line ends and a final break count: a snippet with bare LF fails
    // against the golden files. A character outside Latin-1 does not survive the conversion, so
    // the snippets are expected to stay within it.
    QCOMPARE(snippet.toLatin1(), expected);
}

void TestSettings::loadDefaults_data()
{
    QTest::addColumn<QStringList>("present"); // what the Presets folder holds
    QTest::addColumn<QStringList>("filled"); // which fields get a path
    const QStringList all {"IndexTemplate", "TextFiles", "RandomText", "TemplateFolder"};
    QTest::newRow("all four presets")
        << QStringList {"index", "blocks", "lines", "templates"} << all;
    QTest::newRow("no index template") << QStringList {"blocks", "lines", "templates"}
                                       << QStringList {"TextFiles", "RandomText", "TemplateFolder"};
    QTest::newRow("a file where the template folder should be") << QStringList {"index", "blocks",
        "lines", "templates-as-file"} << QStringList {"IndexTemplate", "TextFiles", "RandomText"};
    QTest::newRow("no Presets folder") << QStringList {} << QStringList {};
}

// The four preset fields start as "old", so an absent preset has to clear its field and not leave
// the earlier path. The save folder, page kind and keywords stand for what loadDefaults must leave
// alone.
void TestSettings::loadDefaults()
{
    QFETCH(QStringList, present);
    QFETCH(QStringList, filled);
    QTemporaryDir program;
    const QString p = program.path() + "/Presets";
    // Folder presets are made by writing one file into them, which relies on writeFile creating
    // the folders on the way.
    if (present.contains("index"))
        writeFile(p + "/Index template/indextemplate.htm", "i");
    if (present.contains("blocks"))
        writeFile(p + "/Sample content blocks/b.htm", "b");
    if (present.contains("lines"))
        writeFile(p + "/sample lines of text.txt", "l");
    if (present.contains("templates"))
        writeFile(p + "/Default template/t.htm", "t");
    // A plain file takes the folder's name, so a bare existence test would wrongly accept it. No
    // row may name both this and "templates", since the two claim the same path.
    if (present.contains("templates-as-file"))
        writeFile(p + "/Default template", "not a folder");

    ProjectSettings s;
    s.indexTemplate = s.contentBlockFolder = s.linesFile = s.templateFolder = "old";
    s.saveFolder = "/keep";
    s.pageKind = PageKind::Htm;
    s.keywords = {"kept"};
    // The namespace is spelled out because the test slot of the same name hides the free function
    // inside this class.
    zelvaro::loadDefaults(s, program.path());

    // In the row "no index template", for example, filled lacks IndexTemplate, so that field must
    // be empty while the other three still point below Presets.
    const auto expect = [&](const QString &field, const QString &path) {
        return filled.contains(field) ? p + path : QString();
    };
    QCOMPARE(s.indexTemplate, expect("IndexTemplate", "/Index template/indextemplate.htm"));
    QCOMPARE(s.contentBlockFolder, expect("TextFiles", "/Sample content blocks"));
    QCOMPARE(s.linesFile, expect("RandomText", "/sample lines of text.txt"));
    QCOMPARE(s.templateFolder, expect("TemplateFolder", "/Default template"));
    QCOMPARE(s.saveFolder, QString("/keep"));
    QCOMPARE(s.pageKind, PageKind::Htm);
    QCOMPARE(s.keywords, QStringList {"kept"});
}

void TestSettings::startValues()
{
    QTemporaryDir program;
    const ProjectSettings s
        = zelvaro::startValues(program.path(), "http://a.example/pagead/show_ads.js");
    QCOMPARE(s.pageKind, PageKind::Php);
    QCOMPARE(s.linkMode, LinkMode::Random);
    QCOMPARE(s.linkCount, QString("0"));
    QVERIFY(s.keywords.isEmpty());
    QVERIFY(s.saveFolder.isEmpty() && s.publisherId.isEmpty() && s.headerImage.isEmpty());
    // One snippet is enough to show that the address given to startValues reaches the snippets;
    // defaultSnippets covers their full text.
    QCOMPARE(s.adSnippets.banner, defaultAdSnippets("http://a.example/pagead/show_ads.js").banner);
}

void TestSettings::presetsLookup_data()
{
    // The program sits in <root>/bin; "beside" is <root>/bin/Presets, "shared" is
    // <root>/share/zelvaro/Presets, as a package installs it.
    QTest::addColumn<QString>("beside"); // "folder", "file" or "" (nothing there)
    QTest::addColumn<bool>("shared");
    QTest::addColumn<QString>("expected"); // the folder the fields point into, relative to root
    QTest::newRow("beside the program") << "folder" << false << "bin/Presets";
    QTest::newRow("beside wins over shared") << "folder" << true << "bin/Presets";
    QTest::newRow("shared when none beside") << "" << true << "share/zelvaro/Presets";
    // Anything but a folder counts as absent, so the search has to go on to the shared place and
    // not stop at the name.
    QTest::newRow("a file named Presets is passed over")
        << "file" << true << "share/zelvaro/Presets";
    QTest::newRow("neither") << "" << false << "";
}

void TestSettings::presetsLookup()
{
    QFETCH(QString, beside);
    QFETCH(bool, shared);
    QFETCH(QString, expected);
    QTemporaryDir root;
    const QString bin = root.path() + "/bin";
    QVERIFY(QDir().mkpath(bin));
    // Puts in all four presets, so a wrong or empty field comes from the choice of folder and not
    // from a preset that was never there.
    const auto fill = [](const QString &p) {
        writeFile(p + "/Index template/indextemplate.htm", "i");
        writeFile(p + "/Sample content blocks/b.htm", "b");
        writeFile(p + "/sample lines of text.txt", "l");
        writeFile(p + "/Default template/t.htm", "t");
    };
    if (beside == "folder")
        fill(bin + "/Presets");
    if (beside == "file")
        writeFile(bin + "/Presets", "not a folder");
    if (shared)
        fill(root.path() + "/share/zelvaro/Presets");

    const PresetPaths p = presetsIn(bin);
    if (expected.isEmpty()) {
        QVERIFY(p.indexTemplate.isEmpty() && p.templateFolder.isEmpty());
        QVERIFY(p.linesFile.isEmpty() && p.contentBlockFolder.isEmpty());
        return;
    }
    // Paths are compared as text. For the shared place, a result still written as
    // bin/../share/zelvaro/Presets below root would fail although it names the same folder.
    const QString folder = root.path() + '/' + expected;
    QCOMPARE(p.indexTemplate, folder + "/Index template/indextemplate.htm");
    QCOMPARE(p.contentBlockFolder, folder + "/Sample content blocks");
    QCOMPARE(p.linesFile, folder + "/sample lines of text.txt");
    QCOMPARE(p.templateFolder, folder + "/Default template");
}

// The codes are part of the store format: 1, 2 and 3 for Php, Html and Htm, and 1 and 2 for random
// and specific links. Changing one would make stores already on disk load as something else.
void TestSettings::saveWritesCodes_data()
{
    QTest::addColumn<int>("pageType");
    QTest::addColumn<bool>("specific");
    QTest::addColumn<QString>("pageCode");
    QTest::addColumn<QString>("linkCode");
    QTest::addColumn<QString>("linkCount"); // "-" when not written
    QTest::newRow("HTML and random") << int(PageKind::Html) << false << "2"
                                     << "1"
                                     << "-";
    QTest::newRow("HTM and 25 links") << int(PageKind::Htm) << true << "3"
                                      << "2"
                                      << "25";
    QTest::newRow("PHP and random") << int(PageKind::Php) << false << "1"
                                    << "1"
                                    << "-";
}

void TestSettings::saveWritesCodes()
{
    QFETCH(int, pageType);
    QFETCH(bool, specific);
    QFETCH(QString, pageCode);
    QFETCH(QString, linkCode);
    QFETCH(QString, linkCount);
    ProjectSettings s;
    s.templateFolder = "/t";
    s.contentBlockFolder = "/b";
    // Backslashes, the equals sign, the semicolon and quotes all have a meaning in an INI file, so
    // this text comes back whole only if it is escaped on writing.
    s.saveFolder = "C:\\out\\ with = and ; and \"quotes\"";
    s.publisherId = "pub-1";
    s.pageKind = PageKind(pageType);
    s.linkMode = specific ? LinkMode::Specific : LinkMode::Random;
    // Set in the random rows too, so an absent LinkCount key shows that the save skipped it and
    // not that there was nothing to write.
    s.linkCount = "25";
    SettingsStore(m_app).save(s);

    // Reads the keys past SettingsStore, because the load further down would also pass if save and
    // load shared the same wrong code.
    QSettings raw = rawStore();
    raw.beginGroup("Settings");
    QCOMPARE(raw.value("PageType").toString(), pageCode);
    QCOMPARE(raw.value("LinkType").toString(), linkCode);
    QCOMPARE(
        raw.contains("LinkCount") ? raw.value("LinkCount").toString() : QString("-"), linkCount);
    QCOMPARE(raw.value("SaveFolder").toString(), s.saveFolder);

    ProjectSettings loaded;
    SettingsStore(m_app).load(loaded);
    QCOMPARE(loaded.templateFolder, s.templateFolder);
    QCOMPARE(loaded.contentBlockFolder, s.contentBlockFolder);
    QCOMPARE(loaded.saveFolder, s.saveFolder);
    QCOMPARE(loaded.publisherId, s.publisherId);
    QCOMPARE(loaded.pageKind, s.pageKind);
    QCOMPARE(loaded.linkMode, s.linkMode);
}

// Only 1 switches LinkAll on. A missing key, 0 and a word such as yes all load as off.
void TestSettings::siteAddressAndLinkAll_data()
{
    QTest::addColumn<QByteArray>("stored"); // the [Settings] lines of a hand-made store
    QTest::addColumn<QString>("siteAddress");
    QTest::addColumn<bool>("linkAll");
    QTest::newRow("a store from before: defaults") << QByteArray() << QString() << false;
    QTest::newRow("both set") << QByteArray("SiteAddress=https://a.example/x\nLinkAll=1\n")
                              << QString("https://a.example/x") << true;
    QTest::newRow("off") << QByteArray("LinkAll=0\n") << QString() << false;
    QTest::newRow("a word is not 1") << QByteArray("LinkAll=yes\n") << QString() << false;
}

void TestSettings::siteAddressAndLinkAll()
{
    QFETCH(QByteArray, stored);
    QFETCH(QString, siteAddress);
    QFETCH(bool, linkAll);
    const SettingsStore store(m_app);
    // The store file is written by hand here, and its folder may not exist before the first save.
    QDir().mkpath(QFileInfo(store.fileName()).path());
    // PageType gives the section an entry in every row, so the row with nothing stored is a real
    // store that lacks the two keys, not an empty file.
    writeFile(store.fileName(), "[Settings]\nPageType=2\n" + stored);
    ProjectSettings loaded;
    // Neither value may survive where its key is absent: the load has to reset the fields, not
    // just fill in what it finds.
    loaded.siteAddress = "left from before";
    loaded.linkAll = true;
    QVERIFY(store.load(loaded));
    QCOMPARE(loaded.siteAddress, siteAddress);
    QCOMPARE(loaded.linkAll, linkAll);

    // What loads saves as "1" or "0" and loads back the same.
    QVERIFY(store.save(loaded));
    QCOMPARE(rawStore().value("Settings/LinkAll").toString(), QString(linkAll ? "1" : "0"));
    ProjectSettings again;
    QVERIFY(store.load(again));
    QCOMPARE(again.siteAddress, siteAddress);
    QCOMPARE(again.linkAll, linkAll);
}

// Limits from 0 to 100 are accepted, both ends included. Anything else falls back to 85 and is not
// moved to the nearest end: 101 becomes 85, not 100.
void TestSettings::spinAndSimilarityLimit_data()
{
    QTest::addColumn<QByteArray>("stored"); // the [Settings] lines of a hand-made store
    QTest::addColumn<bool>("spin");
    QTest::addColumn<int>("limit");
    QTest::newRow("a store from before loads spin off and the limit at 85")
        << QByteArray() << false << 85;
    QTest::newRow("both set load as stored")
        << QByteArray("Spin=1\nSimilarityLimit=70\n") << true << 70;
    QTest::newRow("a limit of 0 turns the measure off")
        << QByteArray("SimilarityLimit=0\n") << false << 0;
    QTest::newRow("the highest limit is 100")
        << QByteArray("SimilarityLimit= 100 \n") << false << 100;
    QTest::newRow("a limit over 100 loads as 85")
        << QByteArray("SimilarityLimit=101\n") << false << 85;
    QTest::newRow("a negative limit loads as 85")
        << QByteArray("SimilarityLimit=-5\n") << false << 85;
    QTest::newRow("a word for a limit loads as 85")
        << QByteArray("Spin=0\nSimilarityLimit=high\n") << false << 85;
    QTest::newRow("a word is not 1 for spin") << QByteArray("Spin=yes\n") << false << 85;
}

void TestSettings::spinAndSimilarityLimit()
{
    QFETCH(QByteArray, stored);
    QFETCH(bool, spin);
    QFETCH(int, limit);
    const SettingsStore store(m_app);
    QDir().mkpath(QFileInfo(store.fileName()).path());
    writeFile(store.fileName(), "[Settings]\nPageType=2\n" + stored);
    ProjectSettings loaded;
    // The opposite of the expected spin, and a limit of 33 that no row expects, make the test fail
    // if load leaves either field alone.
    loaded.spin = !spin;
    loaded.similarityLimit = 33;
    QVERIFY(store.load(loaded));
    QCOMPARE(loaded.spin, spin);
    QCOMPARE(loaded.similarityLimit, limit);

    QVERIFY(store.save(loaded));
    QCOMPARE(rawStore().value("Settings/Spin").toString(), QString(spin ? "1" : "0"));
    // What was loaded is what gets written, so a store that held 101 holds 85 after one load and
    // save.
    QCOMPARE(rawStore().value("Settings/SimilarityLimit").toString(), QString::number(limit));
    ProjectSettings again;
    again.spin = !spin;
    QVERIFY(store.load(again));
    QCOMPARE(again.spin, spin);
    QCOMPARE(again.similarityLimit, limit);
}

// Blanks around the 1 do not matter, but the word true counts as off. QVariant's own toBool would
// read that word as true, so it cannot replace the comparison with 1.
void TestSettings::keepUnchanged_data()
{
    QTest::addColumn<QByteArray>("stored"); // the [Settings] lines of a hand-made store
    QTest::addColumn<bool>("keep");
    QTest::newRow("a store from before the option loads it off") << QByteArray() << false;
    QTest::newRow("1 turns it on") << QByteArray("KeepUnchanged=1\n") << true;
    QTest::newRow("1 with spaces around turns it on") << QByteArray("KeepUnchanged= 1 \n") << true;
    QTest::newRow("0 leaves it off") << QByteArray("KeepUnchanged=0\n") << false;
    QTest::newRow("a word is not 1") << QByteArray("KeepUnchanged=true\n") << false;
}

void TestSettings::keepUnchanged()
{
    QFETCH(QByteArray, stored);
    QFETCH(bool, keep);
    const SettingsStore store(m_app);
    QDir().mkpath(QFileInfo(store.fileName()).path());
    writeFile(store.fileName(), "[Settings]\nPageType=2\n" + stored);
    ProjectSettings loaded;
    loaded.keepUnchanged = !keep; // whatever was there before is not what loads
    QVERIFY(store.load(loaded));
    QCOMPARE(loaded.keepUnchanged, keep);

    QVERIFY(store.save(loaded));
    // Off is written as 0 and not left out, so the key is in the store after a save in either
    // state.
    QCOMPARE(rawStore().value("Settings/KeepUnchanged").toString(), QString(keep ? "1" : "0"));
    ProjectSettings again;
    again.keepUnchanged = !keep;
    QVERIFY(store.load(again));
    QCOMPARE(again.keepUnchanged, keep);
}

void TestSettings::linkCountSurvivesARandomSave()
{
    ProjectSettings s;
    s.linkMode = LinkMode::Specific;
    s.linkCount = "25";
    // The first save puts 25 into the store. The second, in random mode, must leave that key alone
    // although the object now holds 7, so a count once stored is not lost by switching to random.
    SettingsStore(m_app).save(s);
    s.linkMode = LinkMode::Random;
    s.linkCount = "7";
    SettingsStore(m_app).save(s);
    QCOMPARE(rawStore().value("Settings/LinkCount").toString(), QString("25"));

    ProjectSettings loaded;
    // Loading in random mode leaves the count in the object alone as well: neither the stored 25
    // nor an empty text may replace it.
    loaded.linkCount = "typed";
    SettingsStore(m_app).load(loaded);
    QCOMPARE(loaded.linkMode, LinkMode::Random);
    QCOMPARE(loaded.linkCount, QString("typed"));
}

void TestSettings::publishTarget_data()
{
    QTest::addColumn<QByteArray>("stored"); // the [Settings] lines of a hand-made store
    QTest::addColumn<QString>("address");
    QTest::newRow("a store from before the key loads no address") << QByteArray() << QString();
    QTest::newRow("an address loads as written")
        << QByteArray("PublishTarget=sftp://ana@host.example/~/www/\n")
        << QString("sftp://ana@host.example/~/www/");
}

void TestSettings::publishTarget()
{
    QFETCH(QByteArray, stored);
    QFETCH(QString, address);
    const SettingsStore store(m_app);
    QDir().mkpath(QFileInfo(store.fileName()).path());
    // SaveFolder is the witness here: the address is later saved by itself, and this key has to
    // come through unchanged.
    writeFile(store.fileName(), "[Settings]\nSaveFolder=/kept\n" + stored);
    ProjectSettings loaded;
    loaded.publishTarget = "left from before";
    QVERIFY(store.load(loaded));
    QCOMPARE(loaded.publishTarget, address);
    // The address can be read as part of a full load or by itself, and both ways must agree.
    QCOMPARE(store.publishTarget(), address);

    // The publish dialog saves the address alone: the other keys stay as they were.
    QString reason;
    QVERIFY(store.savePublishTarget("ftps://bo@files.example:2121/site/", &reason));
    QCOMPARE(reason, QString());
    QCOMPARE(rawStore().value("Settings/PublishTarget").toString(),
        QString("ftps://bo@files.example:2121/site/"));
    QCOMPARE(rawStore().value("Settings/SaveFolder").toString(), QString("/kept"));
    QCOMPARE(store.publishTarget(), QString("ftps://bo@files.example:2121/site/"));
}

void TestSettings::loadFromAnEmptyStore()
{
    // An absent key does not act the same on every field. The seven texts set to "x" are emptied,
    // page kind and link mode fall back to Php and Random, and contentBlockFolder keeps its text.
    // The count stays because the mode loads as random, and the keywords stay as they were.
    ProjectSettings s;
    s.templateFolder = s.indexTemplate = s.articleFolder = s.linesFile = "x";
    s.publisherId = s.headerImage = s.saveFolder = "x";
    s.contentBlockFolder = "blocks stay";
    s.pageKind = PageKind::Htm;
    s.linkMode = LinkMode::Specific;
    s.linkCount = "9";
    s.keywords = {"a"};
    SettingsStore(m_app).load(s);
    for (const QString *field : {&s.templateFolder, &s.indexTemplate, &s.articleFolder,
             &s.linesFile, &s.publisherId, &s.headerImage, &s.saveFolder})
        QCOMPARE(*field, QString());
    QCOMPARE(s.contentBlockFolder, QString("blocks stay"));
    QCOMPARE(s.pageKind, PageKind::Php);
    QCOMPARE(s.linkMode, LinkMode::Random);
    QCOMPARE(s.linkCount, QString("9"));
    QCOMPARE(s.keywords, QStringList {"a"});
}

// A code counts if it is a known one once blanks are stripped, so " 2 " gives Html and " 2" the
// specific mode. Numbers outside the codes and words give Php and Random, just as absent keys do.
void TestSettings::foreignValuesLoadAsDefaults_data()
{
    QTest::addColumn<QString>("pageType");
    QTest::addColumn<QString>("linkType");
    QTest::addColumn<int>("expectedPage");
    QTest::addColumn<bool>("expectedSpecific");
    QTest::newRow("out of range") << "7"
                                  << "0" << int(PageKind::Php) << false;
    QTest::newRow("words") << "html"
                           << "yes" << int(PageKind::Php) << false;
    QTest::newRow("blanks around a code") << " 2 "
                                          << " 2" << int(PageKind::Html) << true;
    QTest::newRow("negative") << "-1"
                              << "-2" << int(PageKind::Php) << false;
}

void TestSettings::foreignValuesLoadAsDefaults()
{
    QFETCH(QString, pageType);
    QFETCH(QString, linkType);
    QFETCH(int, expectedPage);
    QFETCH(bool, expectedSpecific);
    {
        // The inner block ends the life of raw, which writes the values out before SettingsStore
        // reads them.
        QSettings raw = rawStore();
        raw.setValue("Settings/PageType", pageType);
        raw.setValue("Settings/LinkType", linkType);
        // An unquoted comma in a hand-edited INI file also makes QSettings return a list.
        // QVariant's toString gives empty text for a list of two, so the load has to join the
        // parts itself.
        raw.setValue("Settings/LinkCount", QStringList {"a", "b"}); // a list where text belongs
    }
    ProjectSettings s;
    SettingsStore(m_app).load(s);
    QCOMPARE(int(s.pageKind), expectedPage);
    QCOMPARE(s.linkMode == LinkMode::Specific, expectedSpecific);
    // The joined text is expected only where the mode loads as specific. In the other rows the
    // count is not taken from the store and keeps the "0" of a new ProjectSettings.
    QCOMPARE(s.linkCount, expectedSpecific ? QString("a, b") : QString("0"));
}

void TestSettings::applicationName_data()
{
    QTest::addColumn<QString>("exe");
    QTest::addColumn<QString>("name");
    QTest::newRow("window program") << "/usr/lib/zelvaro/zelvaro"
                                    << "zelvaro";
    // Dropping the ending gives the command line program the same name as the window program, and
    // with it the same settings file.
    QTest::newRow("command line drops -cli") << "/opt/bin/zelvaro-cli"
                                             << "zelvaro";
    QTest::newRow("renamed program") << "/x/pages"
                                     << "pages";
    QTest::newRow("extension dropped") << "C:/x/zelvaro.exe"
                                       << "zelvaro";
}

void TestSettings::applicationName()
{
    QFETCH(QString, exe);
    QFETCH(QString, name);
    QCOMPARE(SettingsStore::applicationNameFor(exe), name);
}

void TestSettings::addressesAreSettings()
{
    const SettingsStore store(m_app);
    QCOMPARE(store.address("HelpPage", defaultHelpPageAddress()), defaultHelpPageAddress());
    // The temporary writes the entry out at the end of this statement. The store object was made
    // earlier and still has to see the new value in place of the fallback.
    rawStore().setValue("Addresses/HelpPage", "https://help.example/");
    QCOMPARE(store.address("HelpPage", defaultHelpPageAddress()), QString("https://help.example/"));
    QVERIFY(store.fileName().startsWith(m_config.path()));
}

// A break ends a line and does not separate two, so the CR LF after b adds no keyword, while the
// empty line between a and b does. CR LF is one break, and so is a lone CR or LF. Blanks and
// duplicates come through as typed.
void TestSettings::keywordText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("keywords");
    QTest::newRow("a, empty, b") << "a\r\n\r\nb\r\n" << QStringList {"a", "", "b"};
    QTest::newRow("last line without a break") << "a\r\nb" << QStringList {"a", "b"};
    QTest::newRow("empty field adds nothing") << "" << QStringList {};
    QTest::newRow("line of blanks") << "  \r\n" << QStringList {"  "};
    QTest::newRow("lone LF and lone CR") << "a\nb\rc" << QStringList {"a", "b", "c"};
    QTest::newRow("duplicates stay") << "x\r\nx" << QStringList {"x", "x"};
}

void TestSettings::keywordText()
{
    QFETCH(QString, text);
    QFETCH(QStringList, keywords);
    QCOMPARE(splitKeywordText(text), keywords);
}

// Runs on a QCoreApplication, so no display is needed. The moc output is included after the class
// because Q_OBJECT is used in a source file and not in a header.
QTEST_GUILESS_MAIN(TestSettings)
#include "tst_settings.moc"
