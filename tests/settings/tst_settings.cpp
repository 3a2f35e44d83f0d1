#include "common/TestFiles.h"
#include "settings/Defaults.h"
#include "settings/KeywordText.h"
#include "settings/SettingsStore.h"

#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

using namespace zelvaro;
using namespace zelvaro::test;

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
    void saveWritesCodes_data();
    void saveWritesCodes();
    void linkCountSurvivesARandomSave();
    void loadFromAnEmptyStore();
    void foreignValuesLoadAsDefaults_data();
    void foreignValuesLoadAsDefaults();
    void applicationName_data();
    void applicationName();
    void addressesAreSettings();
    void keywordText_data();
    void keywordText();

private:
    QSettings Raw() const { return QSettings(m_app, m_app); }
    QTemporaryDir m_config;
    QString m_app = QStringLiteral("zelvaro-test");
};

void TestSettings::initTestCase()
{
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_config.path()));
}

void TestSettings::init()
{
    QSettings store = Raw();
    store.clear();
}

void TestSettings::defaultSnippets_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("size");
    QTest::addColumn<QString>("format");
    QTest::addColumn<int>("lines");
    QTest::newRow("link unit, no type line") << "GoogleLinks" << "468 15" << "468x15_0ads_al" << 15;
    QTest::newRow("banner") << "Banner" << "468 60" << "468x60_as" << 16;
    QTest::newRow("leaderboard") << "LeaderBoard" << "728 90" << "728x90_as" << 16;
    QTest::newRow("large rectangle") << "LargerRectangle" << "336 280" << "336x280_as" << 16;
    QTest::newRow("skyscraper") << "Skyscraper" << "120 600" << "120x600_as" << 16;
}

void TestSettings::defaultSnippets()
{
    QFETCH(QString, field);
    QFETCH(QString, size);
    QFETCH(QString, format);
    QFETCH(int, lines);
    const AdSnippets all = DefaultSnippets("http://ads.example/pagead/show_ads.js");
    const QString text = field == "GoogleLinks"       ? all.GoogleLinks
                         : field == "Banner"          ? all.Banner
                         : field == "LeaderBoard"     ? all.LeaderBoard
                         : field == "LargerRectangle" ? all.LargerRectangle
                                                      : all.Skyscraper;
    const QStringList sz = size.split(' ');
    QStringList expected{"<script type=\"text/javascript\"><!--",
                         "google_ad_client = \"google_id\";",
                         "google_ad_width = " + sz[0] + ";",
                         "google_ad_height = " + sz[1] + ";",
                         "google_ad_format = \"" + format + "\";"};
    if (lines == 16)
        expected << "google_ad_type = \"text\";";
    expected << "google_ad_channel =\"\";"
             << "google_color_border = \"FFFFFF\";"
             << "google_color_bg = \"FFFFFF\";"
             << "google_color_link = \"0000FF\";"
             << "google_color_url = \"000000\";"
             << "google_color_text = \"000000\";"
             << "//--></script>"
             << "<script type=\"text/javascript\""
             << "  src=\"http://ads.example/pagead/show_ads.js\">"
             << "</script>";
    QCOMPARE(text, expected.join("\r\n") + "\r\n");
}

void TestSettings::loadDefaults_data()
{
    QTest::addColumn<QStringList>("present"); // what the Presets folder holds
    QTest::addColumn<QStringList>("filled");  // which fields get a path
    const QStringList all{"IndexTemplate", "TextFiles", "RandomText", "TemplateFolder"};
    QTest::newRow("all four presets") << QStringList{"index", "blocks", "lines", "templates"} << all;
    QTest::newRow("no index template")
        << QStringList{"blocks", "lines", "templates"}
        << QStringList{"TextFiles", "RandomText", "TemplateFolder"};
    QTest::newRow("a file where the template folder should be")
        << QStringList{"index", "blocks", "lines", "templates-as-file"}
        << QStringList{"IndexTemplate", "TextFiles", "RandomText"};
    QTest::newRow("no Presets folder") << QStringList{} << QStringList{};
}

void TestSettings::loadDefaults()
{
    QFETCH(QStringList, present);
    QFETCH(QStringList, filled);
    QTemporaryDir program;
    const QString p = program.path() + "/Presets";
    if (present.contains("index"))
        WriteFile(p + "/Index template/indextemplate.htm", "i");
    if (present.contains("blocks"))
        WriteFile(p + "/Sample content blocks/b.htm", "b");
    if (present.contains("lines"))
        WriteFile(p + "/sample lines of text.txt", "l");
    if (present.contains("templates"))
        WriteFile(p + "/Default template/t.htm", "t");
    if (present.contains("templates-as-file"))
        WriteFile(p + "/Default template", "not a folder");

    ProjectSettings s;
    s.IndexTemplate = s.TextFiles = s.RandomText = s.TemplateFolder = "old";
    s.SaveFolder = "/keep";
    s.PageType = PageKind::Htm;
    s.Keywords = {"kept"};
    LoadDefaults(s, program.path());

    const auto expect = [&](const QString &field, const QString &path) {
        return filled.contains(field) ? p + path : QString();
    };
    QCOMPARE(s.IndexTemplate, expect("IndexTemplate", "/Index template/indextemplate.htm"));
    QCOMPARE(s.TextFiles, expect("TextFiles", "/Sample content blocks"));
    QCOMPARE(s.RandomText, expect("RandomText", "/sample lines of text.txt"));
    QCOMPARE(s.TemplateFolder, expect("TemplateFolder", "/Default template"));
    QCOMPARE(s.SaveFolder, QString("/keep"));
    QCOMPARE(s.PageType, PageKind::Htm);
    QCOMPARE(s.Keywords, QStringList{"kept"});
}

void TestSettings::startValues()
{
    QTemporaryDir program;
    const ProjectSettings s = StartValues(program.path(), "http://a.example/pagead/show_ads.js");
    QCOMPARE(s.PageType, PageKind::Php);
    QCOMPARE(s.LinkType, LinkMode::Random);
    QCOMPARE(s.LinkCount, QString("0"));
    QVERIFY(s.Keywords.isEmpty());
    QVERIFY(s.SaveFolder.isEmpty() && s.GoogleCode.isEmpty() && s.Header.isEmpty());
    QCOMPARE(s.Banner, DefaultSnippets("http://a.example/pagead/show_ads.js").Banner);
}

void TestSettings::saveWritesCodes_data()
{
    QTest::addColumn<int>("pageType");
    QTest::addColumn<bool>("specific");
    QTest::addColumn<QString>("pageCode");
    QTest::addColumn<QString>("linkCode");
    QTest::addColumn<QString>("linkCount"); // "-" when not written
    QTest::newRow("HTML and random") << int(PageKind::Html) << false << "2" << "1" << "-";
    QTest::newRow("HTM and 25 links") << int(PageKind::Htm) << true << "3" << "2" << "25";
    QTest::newRow("PHP and random") << int(PageKind::Php) << false << "1" << "1" << "-";
}

void TestSettings::saveWritesCodes()
{
    QFETCH(int, pageType);
    QFETCH(bool, specific);
    QFETCH(QString, pageCode);
    QFETCH(QString, linkCode);
    QFETCH(QString, linkCount);
    ProjectSettings s;
    s.TemplateFolder = "/t";
    s.TextFiles = "/b";
    s.SaveFolder = "C:\\out\\ with = and ; and \"quotes\"";
    s.GoogleCode = "pub-1";
    s.PageType = PageKind(pageType);
    s.LinkType = specific ? LinkMode::Specific : LinkMode::Random;
    s.LinkCount = "25";
    SettingsStore(m_app).Save(s);

    QSettings raw = Raw();
    raw.beginGroup("Settings");
    QCOMPARE(raw.value("PageType").toString(), pageCode);
    QCOMPARE(raw.value("LinkType").toString(), linkCode);
    QCOMPARE(raw.contains("LinkCount") ? raw.value("LinkCount").toString() : QString("-"), linkCount);
    QCOMPARE(raw.value("SaveFolder").toString(), s.SaveFolder);

    ProjectSettings loaded;
    SettingsStore(m_app).Load(loaded);
    QCOMPARE(loaded.TemplateFolder, s.TemplateFolder);
    QCOMPARE(loaded.TextFiles, s.TextFiles);
    QCOMPARE(loaded.SaveFolder, s.SaveFolder);
    QCOMPARE(loaded.GoogleCode, s.GoogleCode);
    QCOMPARE(loaded.PageType, s.PageType);
    QCOMPARE(loaded.LinkType, s.LinkType);
}

void TestSettings::linkCountSurvivesARandomSave()
{
    ProjectSettings s;
    s.LinkType = LinkMode::Specific;
    s.LinkCount = "25";
    SettingsStore(m_app).Save(s);
    s.LinkType = LinkMode::Random;
    s.LinkCount = "7";
    SettingsStore(m_app).Save(s);
    QCOMPARE(Raw().value("Settings/LinkCount").toString(), QString("25"));

    ProjectSettings loaded;
    loaded.LinkCount = "typed";
    SettingsStore(m_app).Load(loaded);
    QCOMPARE(loaded.LinkType, LinkMode::Random);
    QCOMPARE(loaded.LinkCount, QString("typed"));
}

void TestSettings::loadFromAnEmptyStore()
{
    ProjectSettings s;
    s.TemplateFolder = s.IndexTemplate = s.RandomFolder = s.RandomText = "x";
    s.GoogleCode = s.Header = s.SaveFolder = "x";
    s.TextFiles = "blocks stay";
    s.PageType = PageKind::Htm;
    s.LinkType = LinkMode::Specific;
    s.LinkCount = "9";
    s.Keywords = {"a"};
    SettingsStore(m_app).Load(s);
    for (const QString *field : {&s.TemplateFolder, &s.IndexTemplate, &s.RandomFolder, &s.RandomText,
                                 &s.GoogleCode, &s.Header, &s.SaveFolder})
        QCOMPARE(*field, QString());
    QCOMPARE(s.TextFiles, QString("blocks stay"));
    QCOMPARE(s.PageType, PageKind::Php);
    QCOMPARE(s.LinkType, LinkMode::Random);
    QCOMPARE(s.LinkCount, QString("9"));
    QCOMPARE(s.Keywords, QStringList{"a"});
}

void TestSettings::foreignValuesLoadAsDefaults_data()
{
    QTest::addColumn<QString>("pageType");
    QTest::addColumn<QString>("linkType");
    QTest::addColumn<int>("expectedPage");
    QTest::addColumn<bool>("expectedSpecific");
    QTest::newRow("out of range") << "7" << "0" << int(PageKind::Php) << false;
    QTest::newRow("words") << "html" << "yes" << int(PageKind::Php) << false;
    QTest::newRow("blanks around a code") << " 2 " << " 2" << int(PageKind::Html) << true;
    QTest::newRow("negative") << "-1" << "-2" << int(PageKind::Php) << false;
}

void TestSettings::foreignValuesLoadAsDefaults()
{
    QFETCH(QString, pageType);
    QFETCH(QString, linkType);
    QFETCH(int, expectedPage);
    QFETCH(bool, expectedSpecific);
    {
        QSettings raw = Raw();
        raw.setValue("Settings/PageType", pageType);
        raw.setValue("Settings/LinkType", linkType);
        raw.setValue("Settings/LinkCount", QStringList{"a", "b"}); // a list where text belongs
    }
    ProjectSettings s;
    SettingsStore(m_app).Load(s);
    QCOMPARE(int(s.PageType), expectedPage);
    QCOMPARE(s.LinkType == LinkMode::Specific, expectedSpecific);
    QCOMPARE(s.LinkCount, expectedSpecific ? QString("a, b") : QString("0"));
}

void TestSettings::applicationName_data()
{
    QTest::addColumn<QString>("exe");
    QTest::addColumn<QString>("name");
    QTest::newRow("window program") << "/usr/lib/zelvaro/zelvaro" << "zelvaro";
    QTest::newRow("command line drops -cli") << "/opt/bin/zelvaro-cli" << "zelvaro";
    QTest::newRow("renamed program") << "/x/pages" << "pages";
    QTest::newRow("extension dropped") << "C:/x/zelvaro.exe" << "zelvaro";
}

void TestSettings::applicationName()
{
    QFETCH(QString, exe);
    QFETCH(QString, name);
    QCOMPARE(SettingsStore::ApplicationNameFor(exe), name);
}

void TestSettings::addressesAreSettings()
{
    const SettingsStore store(m_app);
    QCOMPARE(store.Address("HelpPage", DefaultHelpPageAddress()), DefaultHelpPageAddress());
    Raw().setValue("Addresses/HelpPage", "https://help.example/");
    QCOMPARE(store.Address("HelpPage", DefaultHelpPageAddress()), QString("https://help.example/"));
    QVERIFY(store.FileName().startsWith(m_config.path()));
}

void TestSettings::keywordText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("keywords");
    QTest::newRow("a, empty, b") << "a\r\n\r\nb\r\n" << QStringList{"a", "", "b"};
    QTest::newRow("last line without a break") << "a\r\nb" << QStringList{"a", "b"};
    QTest::newRow("empty field adds nothing") << "" << QStringList{};
    QTest::newRow("line of blanks") << "  \r\n" << QStringList{"  "};
    QTest::newRow("lone LF and lone CR") << "a\nb\rc" << QStringList{"a", "b", "c"};
    QTest::newRow("duplicates stay") << "x\r\nx" << QStringList{"x", "x"};
}

void TestSettings::keywordText()
{
    QFETCH(QString, text);
    QFETCH(QStringList, keywords);
    QCOMPARE(SplitKeywordText(text), keywords);
}

QTEST_GUILESS_MAIN(TestSettings)
#include "tst_settings.moc"
