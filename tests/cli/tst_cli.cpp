#include "ProgressBar.h"
#include "common/CliFixture.h"
#include "common/TestFiles.h"

#include <QDateTime>
#include <QDeadlineTimer>
#include <QDirIterator>
#include <QProcess>
#include <QRegularExpression>
#include <QSettings>
#include <QStandardPaths>
#include <QTest>
#include <QThread>

#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace zelvaro;
using namespace zelvaro::test;

namespace {

QString usageError(const QString &line)
{
    return "zelvaro-cli: " + line + "\nTry 'zelvaro-cli --help' for more information.\n";
}

QString limitMessage(int given)
{
    return QStringLiteral("The keyword list holds at most 32767 keywords; %1 were given.\n")
        .arg(given);
}

// What --show-settings prints for a program in folder bin that starts from its presets, with
// some lines ("Key=value") replaced.
QByteArray shown(const QString &bin, const QStringList &overrides = {})
{
    QStringList lines = {
        "TemplateFolder=" + bin + "/Presets/Default template",
        "TextFiles=" + bin + "/Presets/Sample content blocks",
        "IndexTemplate=" + bin + "/Presets/Index template/indextemplate.htm",
        "RandomFolder=",
        "RandomText=" + bin + "/Presets/sample lines of text.txt",
        "GoogleCode=",
        "Header=",
        "SaveFolder=",
        "PageType=1",
        "LinkType=1",
        "LinkCount=0",
        "SiteAddress=",
        "LinkAll=0",
        "KeepUnchanged=0",
        "Keywords=0",
    };
    for (const QString &o : overrides) {
        const QString key = o.section(u'=', 0, 0) + u'=';
        for (QString &line : lines) {
            if (line.startsWith(key))
                line = o;
        }
    }
    return (lines.join(u'\n') + u'\n').toUtf8();
}

// Keeps a child within a few gigabytes of address space, so that a regression that reads without
// end fails quickly instead of taking the machine's memory. Sanitizers need far more space.
void boundAddressSpace(rlim_t bytes)
{
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
    const rlimit space {bytes, bytes};
    ::setrlimit(RLIMIT_AS, &space);
#else
    Q_UNUSED(bytes);
#endif
}

QStringList numberLines(int count)
{
    QStringList keys;
    for (int i = 1; i <= count; ++i)
        keys.append(QString::number(i));
    return keys;
}

} // namespace

class TestCli : public QObject, private CliFixture
{
    Q_OBJECT

private slots:
    void init();

    void usageErrors_data();
    void usageErrors();
    void helpListsEveryOption();
    void version();

    void showSettings_data();
    void showSettings();

    void keywordsInCommandLineOrder_data();
    void keywordsInCommandLineOrder();
    void relativePathsFromTheWorkingFolder();
    void unreadableKeywordFile_data();
    void unreadableKeywordFile();
    void dataFileProblems_data();
    void dataFileProblems();
    void dataIsNotSaved();
    void citySampleGivesAPagePerRow();
    void dataRunMatchesTheKeywordRun();
    void keywordLimit_data();
    void keywordLimit();

    void refusals_data();
    void refusals();
    void fileSystemFailure_data();
    void fileSystemFailure();

    void saveOutput_data();
    void saveOutput();
    void settingsRoundTrip_data();
    void settingsRoundTrip();
    void handEditedStore_data();
    void handEditedStore();

    void presetsBesideACopiedProgram_data();
    void presetsBesideACopiedProgram();
    void copiedProgramMakesPagesFromItsPresets();

    void seedGivesByteIdenticalPages();
    void samePagesOnOneCpuAndOnAll();
    void unusableNamesAreRefusedBeforeWriting_data();
    void unusableNamesAreRefusedBeforeWriting();
    void checkReportsEveryKindOfFinding();
    void checkOfACleanRun();
    void checkRefusesAsARunDoes();
    void samplesGiveCleanPages_data();
    void samplesGiveCleanPages();
    void previewIsTheSeededRunsPage();
    void previewRefusesAKeywordNotInTheList();

    void stopSignalEndsTheRunBetweenPages_data();
    void stopSignalEndsTheRunBetweenPages();
    void pageOverTheFileSizeLimit();

    void boundedKeywordInput_data();
    void boundedKeywordInput();
    void specialFilesAsSources_data();
    void specialFilesAsSources();
    void storeThatCannotBeUsed_data();
    void storeThatCannotBeUsed();
    void runOutOfMemoryEndsWithAMessage();

    void progressLine_data();
    void progressLine();

private:
    QStringList expand(QStringList items) const;
    // A templates folder whose page is the keyword alone, a folder of pictures only, an index
    // template and an empty save folder.
    void makeSite() const;
    // A valid run on that site, with {tmp} still to expand.
    static QStringList baseArgs();
    QStringList filesIn(const QString &folder) const;
    // Templates using every placeholder, articles, blocks, lines, an index template and the
    // keyword file keys.txt in folder site; answers the options of a run on it, with the save
    // folder and seed still to give.
    QStringList makeRichSite(const QByteArray &keywords) const;
    // Every entry under folder with its size and time of change, to show nothing was written.
    static QStringList treeOf(const QString &folder);
    // Every name in folder that starts with a dot: a temporary file left behind.
    static QStringList hiddenNames(const QString &folder);

    // The program reports its folder with links resolved.
    QString m_bin = QFileInfo(cliPath()).canonicalPath();
};

void TestCli::init()
{
    // A fresh store for every test: settings never leak from one case into the next.
    QVERIFY(renewFolders());
}

QStringList TestCli::expand(QStringList items) const
{
    for (QString &item : items)
        item.replace("{tmp}", tmp()).replace("{bin}", m_bin);
    return items;
}

void TestCli::makeSite() const
{
    writeFile(tmp() + "/templates/page.htm", "%%key word%%");
    writeFile(tmp() + "/pictures/photo.jpg", "not a template");
    writeFile(tmp() + "/index.htm", "index");
    makeDir(tmp() + "/out");
}

QStringList TestCli::baseArgs()
{
    return {"--templates", "{tmp}/templates", "--content-blocks", "", "--lines", "",
        "--index-template", "", "--save-folder", "{tmp}/out"};
}

QStringList TestCli::filesIn(const QString &folder) const
{
    QStringList names = QDir(folder).entryList(QDir::Files | QDir::Hidden);
    names.sort();
    return names;
}

QStringList TestCli::hiddenNames(const QString &folder)
{
    return QDir(folder)
        .entryList(
            QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name)
        .filter(QRegularExpression("^\\."));
}

void TestCli::usageErrors_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("error");

    QTest::newRow("unknown option")
        << QStringList {"--frobnicate"} << "Unknown option 'frobnicate'.";
    QTest::newRow("missing value")
        << QStringList {"--save-settings", "--keyword"} << "Missing value after '--keyword'.";
    QTest::newRow("page type not one of the three") << QStringList {"--save-settings",
        "--page-type", "asp"} << "Unknown page type 'asp': use php, html or htm.";
    QTest::newRow("empty page type")
        << QStringList {"--page-type", ""} << "Unknown page type '': use php, html or htm.";
    QTest::newRow("negative seed") << QStringList {
        "--seed", "-1"} << "Invalid seed '-1': use a whole number from 0 to 18446744073709551615.";
    QTest::newRow("seed past 64 bits")
        << QStringList {"--seed", "18446744073709551616"}
        << "Invalid seed '18446744073709551616': use a whole number from 0 to "
           "18446744073709551615.";
    QTest::newRow("seed with letters") << QStringList {"--seed",
        "12x"} << "Invalid seed '12x': use a whole number from 0 to 18446744073709551615.";
    QTest::newRow("seed with a blank") << QStringList {
        "--seed", " 5"} << "Invalid seed ' 5': use a whole number from 0 to 18446744073709551615.";
    QTest::newRow("stray argument")
        << QStringList {"keywords.txt"} << "Unexpected argument 'keywords.txt'.";
    QTest::newRow("--data with --keywords") << QStringList {"--data", "data.csv", "--keywords",
        "keys.txt"} << "--data cannot be used together with --keyword or --keywords.";
    QTest::newRow("--keyword before --data") << QStringList {"--save-settings", "--keyword", "k",
        "--data", "data.csv"} << "--data cannot be used together with --keyword or --keywords.";
    QTest::newRow("an empty --keyword with --data") << QStringList {"--data", "-", "--keyword",
        ""} << "--data cannot be used together with --keyword or --keywords.";
    QTest::newRow("--data without a name")
        << QStringList {"--data", ""} << "--data needs a file name.";
}

void TestCli::usageErrors()
{
    QFETCH(QStringList, args);
    QFETCH(QString, error);

    const CliResult r = runCli(args);
    QCOMPARE(r.code, 64);
    QCOMPARE(r.out, QByteArray());
    QCOMPARE(QString::fromUtf8(r.err), usageError(error));
    // Nothing is done on a usage error, not even --save-settings.
    QVERIFY(!QFile::exists(storeFile()));
}

void TestCli::helpListsEveryOption()
{
    const CliResult r = runCli({"--help"});
    QCOMPARE(r.code, 0);
    QCOMPARE(r.err, QByteArray());
    QVERIFY(r.out.startsWith("Usage: "));
    for (const char *option : {"--templates <DIR>", "--content-blocks <DIR>", "--articles <DIR>",
             "--lines <FILE>", "--index-template <FILE>", "--save-folder <DIR>", "--header <TEXT>",
             "--publisher-id <TEXT>", "--page-type <php|html|htm>", "--links <random|COUNT>",
             "--keyword <TEXT>", "--keywords <FILE>", "--load-settings", "--save-settings",
             "--show-settings", "--seed <N>", "--quiet", "--help", "--version", "--site-url <URL>",
             "--link-all", "--keep-unchanged", "--report <FILE>", "--data <FILE>"}) {
        QVERIFY2(r.out.contains(option), option);
    }
}

void TestCli::version()
{
    const CliResult r = runCli({"--version"});
    QCOMPARE(r.code, 0);
    QCOMPARE(r.out, QByteArray("zelvaro-cli " ZELVARO_VERSION "\n"));
    QCOMPARE(r.err, QByteArray());
}

void TestCli::showSettings_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QStringList>("changed");

    QTest::newRow("start values: presets, PHP, random links, count 0")
        << QStringList {} << QStringList {};
    QTest::newRow("every field option")
        << QStringList {"--templates", "/t", "--content-blocks", "/c", "--articles", "/a",
               "--lines", "/l.txt", "--index-template", "/i.htm", "--save-folder", "/s", "--header",
               "top.jpg", "--publisher-id", "pub-1", "--page-type", "htm", "--links", "25"}
        << QStringList {"TemplateFolder=/t", "TextFiles=/c", "RandomFolder=/a", "RandomText=/l.txt",
               "IndexTemplate=/i.htm", "SaveFolder=/s", "Header=top.jpg", "GoogleCode=pub-1",
               "PageType=3", "LinkType=2", "LinkCount=25"};
    QTest::newRow("page type in any letter case")
        << QStringList {"--page-type", "HtMl"} << QStringList {"PageType=2"};
    QTest::newRow("last page type wins")
        << QStringList {"--page-type", "htm", "--page-type", "PHP"} << QStringList {};
    QTest::newRow("last header wins")
        << QStringList {"--header", "a.jpg", "--header", "b.jpg"} << QStringList {"Header=b.jpg"};
    QTest::newRow("links random after a count leaves the count alone")
        << QStringList {"--links", "7", "--links", "random"} << QStringList {};
    QTest::newRow("link count kept as typed")
        << QStringList {"--links", " 2.5 "} << QStringList {"LinkType=2", "LinkCount= 2.5 "};
    QTest::newRow("only lower-case random means random")
        << QStringList {"--links", "Random"} << QStringList {"LinkType=2", "LinkCount=Random"};
    QTest::newRow("an empty text empties a preset field") << QStringList {"--templates", "",
        "--content-blocks", "", "--lines", "", "--index-template",
        ""} << QStringList {"TemplateFolder=", "TextFiles=", "RandomText=", "IndexTemplate="};
    QTest::newRow("relative paths from the working folder")
        << QStringList {"--save-folder", "out", "--articles", "a b/", "--lines", "../l.txt"}
        << QStringList {
               "SaveFolder={tmp}/out", "RandomFolder={tmp}/a b/", "RandomText={tmp}/../l.txt"};
    QTest::newRow("an empty keyword is ignored, a blank one counts")
        << QStringList {"--keyword", "", "--keyword", " "} << QStringList {"Keywords=1"};
    QTest::newRow("largest seed") << QStringList {"--seed", "18446744073709551615"}
                                  << QStringList {};
}

void TestCli::showSettings()
{
    QFETCH(QStringList, args);
    QFETCH(QStringList, changed);

    const CliResult r = runCli(args + QStringList {"--show-settings"});
    QCOMPARE(r.code, 0);
    QCOMPARE(r.out, shown(m_bin, expand(changed)));
    QCOMPARE(r.err, QByteArray());
}

void TestCli::keywordsInCommandLineOrder_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QByteArray>("keyFile");
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<QStringList>("pages");

    // The page of a keyword is the keyword alone, so a page shared by two keywords shows which
    // came later.
    QTest::newRow("--keyword then --keywords: the file's entry is later")
        << QStringList {"--keyword", "blue widgets", "--keywords", "{tmp}/keys.txt"}
        << QByteArray("blue-widgets\n") << QByteArray()
        << QStringList {"blue-widgets.php=blue-widgets"};
    QTest::newRow("--keywords then --keyword: the typed entry is later")
        << QStringList {"--keywords", "{tmp}/keys.txt", "--keyword", "blue widgets"}
        << QByteArray("blue-widgets\n") << QByteArray()
        << QStringList {"blue-widgets.php=blue widgets"};
    QTest::newRow("bulk splitting keeps blank-only lines")
        << QStringList {"--keywords", "{tmp}/keys.txt"} << QByteArray("a\r\n \r\n b\rc")
        << QByteArray() << QStringList {"-.php= ", "-b.php= b", "a.php=a", "c.php=c"};
    QTest::newRow("- reads standard input")
        << QStringList {"--keywords", "-", "--keyword", "z"} << QByteArray()
        << QByteArray("alpha\nbeta gamma\r\n")
        << QStringList {"alpha.php=alpha", "beta-gamma.php=beta gamma", "z.php=z"};
    QTest::newRow("an empty --keyword adds nothing") << QStringList {"--keyword", "", "--keyword",
        "x"} << QByteArray() << QByteArray() << QStringList {"x.php=x"};
    QTest::newRow("--data: a page per row, the keyword column found by its name")
        << QStringList {"--data", "{tmp}/keys.txt"}
        << QByteArray("city,Keyword\r\nBoston,plumber boston\r\n\"Denver, CO\",\"plumber denver\"")
        << QByteArray()
        << QStringList {"plumber-boston.php=plumber boston", "plumber-denver.php=plumber denver"};
    QTest::newRow("--data - reads standard input")
        << QStringList {"--data", "-"} << QByteArray() << QByteArray("keyword;city\nk1;x\nk 2;y\n")
        << QStringList {"k-2.php=k 2", "k1.php=k1"};
}

void TestCli::keywordsInCommandLineOrder()
{
    QFETCH(QStringList, args);
    QFETCH(QByteArray, keyFile);
    QFETCH(QByteArray, input);
    QFETCH(QStringList, pages);

    makeSite();
    writeFile(tmp() + "/keys.txt", keyFile);
    const CliResult r = runCli(expand(baseArgs() + args), input);
    QCOMPARE(r.err, QByteArray());
    QCOMPARE(r.out, QByteArray("Pages created!\n"));
    QCOMPARE(r.code, 0);

    QStringList found;
    for (const QString &name : filesIn(tmp() + "/out"))
        found.append(name + u'=' + QString::fromUtf8(readFile(tmp() + "/out/" + name)));
    pages.sort();
    QCOMPARE(found, pages);
}

void TestCli::relativePathsFromTheWorkingFolder()
{
    makeSite();
    writeFile(tmp() + "/keys.txt", "x y\n");
    const CliResult r = runCli({"--templates", "templates", "--content-blocks", "", "--lines", "",
        "--index-template", "index.htm", "--save-folder", "out", "--keywords", "keys.txt"});
    QCOMPARE(r.err, QByteArray());
    QCOMPARE(r.out, QByteArray("Pages created!\n"));
    QCOMPARE(r.code, 0);
    QCOMPARE(filesIn(tmp() + "/out"), (QStringList {"index.php", "x-y.php"}));
}

void TestCli::unreadableKeywordFile_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("message");

    QTest::newRow("missing file") << "{tmp}/none.txt"
                                  << "Cannot read the keyword file \"{tmp}/none.txt\": No such "
                                     "file or directory.";
    QTest::newRow("relative name shown as typed")
        << "none.txt"
        << "Cannot read the keyword file \"none.txt\": No such file or directory.";
    QTest::newRow("a folder") << "templates"
                              << "Cannot read the keyword file \"templates\": Is a directory.";
}

void TestCli::unreadableKeywordFile()
{
    QFETCH(QString, file);
    QFETCH(QString, message);

    makeSite();
    const CliResult r
        = runCli(expand(baseArgs() + QStringList {"--keyword", "ok", "--keywords", file}));
    QCOMPARE(r.code, 1);
    QCOMPARE(r.out, QByteArray());
    QCOMPARE(QString::fromUtf8(r.err), expand({message}).constFirst() + u'\n');
    QCOMPARE(filesIn(tmp() + "/out"), QStringList());
}

void TestCli::dataFileProblems_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("message");

    QTest::newRow("a refused file")
        << QStringList {"--data", "{tmp}/data.csv"} << QByteArray() << 2
        << "The data file \"{tmp}/data.csv\" has 1 cell on line 3 where its header has 2.";
    QTest::newRow("a relative name shown as typed")
        << QStringList {"--data", "data.csv"} << QByteArray() << 2
        << "The data file \"data.csv\" has 1 cell on line 3 where its header has 2.";
    QTest::newRow("refused on standard input")
        << QStringList {"--data", "-"} << QByteArray("keyword,city\r\nb,\"B\"\r\n\"c") << 2
        << "The data on standard input has a quote in column 1 (\"keyword\") on line 3 that is "
           "never closed.";
    QTest::newRow("a missing file")
        << QStringList {"--data", "none.csv"} << QByteArray() << 1
        << "Cannot read the data file \"none.csv\": No such file or directory.";
    QTest::newRow("a folder") << QStringList {"--data", "templates"} << QByteArray() << 1
                              << "Cannot read the data file \"templates\": Is a directory.";
    QTest::newRow("refused also for --show-settings")
        << QStringList {"--show-settings", "--data", "data.csv"} << QByteArray() << 2
        << "The data file \"data.csv\" has 1 cell on line 3 where its header has 2.";
}

void TestCli::dataFileProblems()
{
    QFETCH(QStringList, args);
    QFETCH(QByteArray, input);
    QFETCH(int, code);
    QFETCH(QString, message);

    makeSite();
    writeFile(tmp() + "/data.csv", "keyword,city\nb,B\nc\n");
    const CliResult r = runCli(expand(baseArgs() + args), input);
    QCOMPARE(r.code, code);
    QCOMPARE(r.out, QByteArray());
    QCOMPARE(QString::fromUtf8(r.err), expand({message}).constFirst() + u'\n');
    QCOMPARE(filesIn(tmp() + "/out"), QStringList());
}

void TestCli::dataRunMatchesTheKeywordRun()
{
    const QString t = tmp();
    QStringList site = makeRichSite("alpha\nbeta gamma\ndelta\nepsilon zeta eta\ntheta\n");
    writeFile(t + "/site/data.csv",
        "city,keyword,intro\r\nA,alpha,\"x, y\"\r\nB,beta gamma,\"two\r\nlines\"\r\nC,delta,\r\n"
        "D,epsilon zeta eta,\"\"\"q\"\"\"\r\nE,theta,z");
    const QStringList typed = site + QStringList {"--save-folder", "typed", "--seed", "42"};
    site.replace(site.indexOf("--keywords"), "--data");
    site.replace(site.indexOf("site/keys.txt"), "site/data.csv");
    const QStringList data = site + QStringList {"--save-folder", "data", "--seed", "42"};
    for (const QStringList &args : {typed, data}) {
        makeDir(t + "/" + args.at(args.size() - 3));
        const CliResult r = runCli(args);
        QCOMPARE(r.err, QByteArray());
        QCOMPARE(r.code, 0);
    }
    // Columns that no template uses change nothing.
    const QStringList names = filesIn(t + "/typed");
    QCOMPARE(names.size(), 6);
    QCOMPARE(filesIn(t + "/data"), names);
    for (const QString &name : names)
        QCOMPARE(readFile(t + "/data/" + name), readFile(t + "/typed/" + name));
}

void TestCli::citySampleGivesAPagePerRow()
{
    makeDir(tmp() + "/out");
    const QString sample = "{bin}/Presets/City pages";
    const CliResult r = runCli(expand({"--templates", sample + "/Templates", "--index-template",
        sample + "/Index template/city index.htm", "--content-blocks", "", "--lines", "",
        "--save-folder", "{tmp}/out", "--data", sample + "/cities.csv", "--quiet"}));
    QCOMPARE(r.err, QByteArray());
    QCOMPARE(r.code, 0);
    QStringList pages;
    for (const char *city : {"albany", "austin", "boise", "boston", "columbus", "denver",
             "des-moines", "fresno", "lexington", "madison", "nashville", "omaha", "portland",
             "providence", "raleigh", "reno", "savannah", "spokane", "tucson", "tulsa"})
        pages.append(QString("plumber-") + city + ".php");
    pages.append("index.php");
    pages.sort();
    QCOMPARE(filesIn(tmp() + "/out"), pages);
    // The index page has no row, so its template uses no column.
    QVERIFY(!readFile(tmp() + "/out/index.php").contains("%%"));
}

void TestCli::dataIsNotSaved()
{
    makeSite();
    writeFile(tmp() + "/data.csv", "keyword,city\nplumber boston,Boston\n");
    const CliResult r
        = runCli(expand(baseArgs() + QStringList {"--save-settings", "--data", "{tmp}/data.csv"}));
    QCOMPARE(r.err, QByteArray());
    QCOMPARE(r.out, QByteArray("Pages created!\n"));
    QCOMPARE(r.code, 0);
    QCOMPARE(filesIn(tmp() + "/out"), QStringList {"plumber-boston.php"});
    const QByteArray store = readFile(storeFile());
    QVERIFY(store.contains("[Settings]"));
    QVERIFY(!store.contains("data.csv"));
    QVERIFY(!store.contains("oston"));
}

void TestCli::keywordLimit_data()
{
    QTest::addColumn<int>("fileLines");
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("code");
    QTest::addColumn<QByteArray>("out");
    QTest::addColumn<QString>("err");

    QTest::newRow("32767 keywords are accepted") << 32767 << QStringList {"--show-settings"} << 0
                                                 << QByteArray("Keywords=32767\n") << QString();
    QTest::newRow("32768 from a file are refused, also for --show-settings")
        << 32768 << QStringList {"--show-settings"} << 2 << QByteArray() << limitMessage(32768);
    QTest::newRow("one --keyword past a full file is refused and writes nothing")
        << 32767 << QStringList {"--keyword", "one more"} << 2 << QByteArray()
        << limitMessage(32768);
}

void TestCli::keywordLimit()
{
    QFETCH(int, fileLines);
    QFETCH(QStringList, args);
    QFETCH(int, code);
    QFETCH(QByteArray, out);
    QFETCH(QString, err);

    makeSite();
    writeFile(tmp() + "/keys.txt", numberLines(fileLines).join(u'\n').toUtf8());
    const CliResult r
        = runCli(expand(baseArgs() + QStringList {"--keywords", "{tmp}/keys.txt"} + args));
    QCOMPARE(r.code, code);
    QVERIFY2(r.out.endsWith(out), r.out.right(40).constData());
    QCOMPARE(r.out.isEmpty(), out.isEmpty());
    QCOMPARE(QString::fromUtf8(r.err), err);
    QCOMPARE(filesIn(tmp() + "/out"), QStringList());
}

void TestCli::refusals_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("message");

    // Each row goes on top of a valid site; the last value of an option wins.
    const QStringList k = {"--keyword", "k"};
    QTest::newRow("no templates folder, no keywords either") << QStringList {
        "--templates", ""} << "You have to enter the folder where you stored the templates.";
    QTest::newRow("templates folder is a file")
        << k + QStringList {"--templates", "{tmp}/templates/page.htm"}
        << "You have entered an invalid template directory.";
    QTest::newRow("templates folder of pictures only")
        << k + QStringList {"--templates", "{tmp}/pictures"}
        << "You didn't provide any templates.Templates can be only .html,.htm and .txt files.";
    QTest::newRow("no keywords") << QStringList {} << "You have to enter at least 1 keyword.";
    QTest::newRow("only an empty keyword")
        << QStringList {"--keyword", ""} << "You have to enter at least 1 keyword.";
    QTest::newRow("link count not a number")
        << k + QStringList {"--links", "many"}
        << "You have to enter a numeric value as the number of links.";
    QTest::newRow("link count over 300")
        << k + QStringList {"--links", "301"} << "The number of links has to be between 0 and 300.";
    QTest::newRow("content blocks folder missing")
        << k + QStringList {"--content-blocks", "{tmp}/none"}
        << "Your folder with Random Content Blocks doesn't exist!";
    QTest::newRow("content blocks folder without blocks")
        << k + QStringList {"--content-blocks", "{tmp}/pictures"}
        << "Your folder with random text files is empty!";
    QTest::newRow("lines file missing") << k + QStringList {"--lines", "{tmp}/none.txt"}
                                        << "Your file with Random lines of text doesn't exist!";
    QTest::newRow("no save folder")
        << k + QStringList {"--save-folder", ""}
        << "You have to specify a folder where you want the pages to be saved.";
    QTest::newRow("link count 0 and no save folder: the save folder is told first")
        << k + QStringList {"--links", "0", "--save-folder", ""}
        << "You have to specify a folder where you want the pages to be saved.";
    QTest::newRow("save folder missing") << k + QStringList {"--save-folder", "{tmp}/none"}
                                         << "The Save Folder you specified doesn't exist!";
    QTest::newRow("articles folder missing")
        << k + QStringList {"--articles", "{tmp}/none"}
        << "Your folder with Articles you specified doesn't exist!";
    QTest::newRow("articles folder without articles")
        << k + QStringList {"--articles", "{tmp}/pictures"}
        << "You didn't provide any random content files.";
    QTest::newRow("link count 0") << k + QStringList {"--links", "0"}
                                  << "The number of links must be greater than 0.";
    QTest::newRow("index template missing")
        << k + QStringList {"--index-template", "{tmp}/none.htm"}
        << "Your Index Template file doesn't exist!";
}

void TestCli::refusals()
{
    QFETCH(QStringList, args);
    QFETCH(QString, message);

    makeSite();
    const CliResult r = runCli(expand(baseArgs() + args));
    QCOMPARE(r.code, 2);
    QCOMPARE(r.out, QByteArray());
    QCOMPARE(QString::fromUtf8(r.err), message + u'\n');
    QCOMPARE(filesIn(tmp() + "/out"), QStringList());
}

void TestCli::fileSystemFailure_data()
{
    QTest::addColumn<QStringList>("keywords");
    QTest::addColumn<QString>("folderAtName");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QStringList>("written");

    QTest::newRow("a folder standing at a page's name")
        << QStringList {"first", "second", "third"} << "second.php"
        << "The run stopped at the file \"{tmp}/out/second.php\": Is a directory. 1 page file "
           "was written."
        << QStringList {"first.php"};
    QTest::newRow("failure at the first page")
        << QStringList {"x", "z"} << "x.php"
        << "The run stopped at the file \"{tmp}/out/x.php\": Is a directory. 0 page files were "
           "written."
        << QStringList {};
    QTest::newRow("two pages written before")
        << QStringList {"a", "b", "c"} << "c.php"
        << "The run stopped at the file \"{tmp}/out/c.php\": Is a directory. 2 page files were "
           "written."
        << QStringList {"a.php", "b.php"};
}

void TestCli::fileSystemFailure()
{
    QFETCH(QStringList, keywords);
    QFETCH(QString, folderAtName);
    QFETCH(QString, message);
    QFETCH(QStringList, written);

    makeSite();
    if (!folderAtName.isEmpty())
        makeDir(tmp() + "/out/" + folderAtName);
    QStringList args = expand(baseArgs() + QStringList {"--index-template", "{tmp}/index.htm"});
    for (const QString &keyword : keywords)
        args << "--keyword" << keyword;

    const CliResult r = runCli(args);
    QCOMPARE(r.code, 1);
    QCOMPARE(r.out, QByteArray());
    QCOMPARE(QString::fromUtf8(r.err), expand({message}).constFirst() + u'\n');
    // The pages before the failure stay; no later page and no index page.
    QCOMPARE(filesIn(tmp() + "/out"), written);
}

void TestCli::saveOutput_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QByteArray>("out");

    QTest::newRow("saving alone says so")
        << QStringList {"--save-settings"} << QByteArray("Current settings saved!\n");
    QTest::newRow("with --show-settings only the settings are shown")
        << QStringList {"--save-settings", "--show-settings"} << shown(m_bin);
    QTest::newRow("with keywords the pages are made")
        << baseArgs() + QStringList {"--save-settings", "--keyword", "x"}
        << QByteArray("Pages created!\n");
}

void TestCli::saveOutput()
{
    QFETCH(QStringList, args);
    QFETCH(QByteArray, out);

    makeSite();
    const CliResult r = runCli(expand(args));
    QCOMPARE(r.code, 0);
    QCOMPARE(r.out, out);
    QCOMPARE(r.err, QByteArray());
    QCOMPARE(QSettings(storeFile(), QSettings::IniFormat).value("Settings/PageType").toString(),
        QString("1"));
}

void TestCli::settingsRoundTrip_data()
{
    QTest::addColumn<QList<QStringList>>("saves");
    QTest::addColumn<QStringList>("loadArgs");
    QTest::addColumn<QStringList>("changed");
    QTest::addColumn<QString>("storedLinkCount");

    QTest::newRow("HTM with a specific count")
        << QList<QStringList> {{"--page-type", "htm", "--links", "25", "--header", "top.jpg",
               "--save-folder", "/srv/site", "--templates", ""}}
        << QStringList {}
        << QStringList {"TemplateFolder=", "PageType=3", "LinkType=2", "LinkCount=25",
               "Header=top.jpg", "SaveFolder=/srv/site"}
        << "25";
    QTest::newRow("HTML with random links writes no count")
        << QList<QStringList> {{"--page-type", "html"}} << QStringList {}
        << QStringList {"PageType=2"} << "(none)";
    QTest::newRow("a random save keeps the count an earlier save wrote")
        << QList<QStringList> {{"--links", "25"}, {"--links", "random"}} << QStringList {}
        << QStringList {} << "25";
    QTest::newRow("options apply on top of the load")
        << QList<QStringList> {{"--header", "a.jpg", "--links", "12"}}
        << QStringList {"--header", "b.jpg"}
        << QStringList {"Header=b.jpg", "LinkType=2", "LinkCount=12"} << "12";
    QTest::newRow("links random on top of a loaded count keeps the count")
        << QList<QStringList> {{"--links", "12"}} << QStringList {"--links", "random"}
        << QStringList {"LinkCount=12"} << "12";
    QTest::newRow("nothing saved: empty fields, TextFiles keeps its value")
        << QList<QStringList> {} << QStringList {}
        << QStringList {"TemplateFolder=", "IndexTemplate=", "RandomText="} << "(none)";
}

void TestCli::settingsRoundTrip()
{
    QFETCH(QList<QStringList>, saves);
    QFETCH(QStringList, loadArgs);
    QFETCH(QStringList, changed);
    QFETCH(QString, storedLinkCount);

    for (const QStringList &save : saves) {
        const CliResult r = runCli(QStringList {"--save-settings"} + save);
        QCOMPARE(r.code, 0);
        QCOMPARE(r.out, QByteArray("Current settings saved!\n"));
    }
    const CliResult r = runCli(QStringList {"--load-settings", "--show-settings"} + loadArgs);
    QCOMPARE(r.code, 0);
    QCOMPARE(r.out, shown(m_bin, changed));
    QCOMPARE(r.err, QByteArray());
    QCOMPARE(QSettings(storeFile(), QSettings::IniFormat)
                 .value("Settings/LinkCount", "(none)")
                 .toString(),
        storedLinkCount);
}

void TestCli::handEditedStore_data()
{
    QTest::addColumn<QByteArray>("store");
    QTest::addColumn<QStringList>("changed");

    QTest::newRow("codes out of range load as the defaults")
        << QByteArray("[Settings]\nPageType=7\nLinkType=0\nLinkCount=9\n") << QStringList {};
    QTest::newRow("codes that are not numbers load as the defaults")
        << QByteArray("[Settings]\nPageType=html\nLinkType=two\nLinkCount=9\n") << QStringList {};
    QTest::newRow("written codes load")
        << QByteArray("[Settings]\nPageType=3\nLinkType=2\nLinkCount=25\n")
        << QStringList {"PageType=3", "LinkType=2", "LinkCount=25"};
    QTest::newRow("a list where a text belongs")
        << QByteArray("[Settings]\nHeader=a, b\n") << QStringList {"Header=a, b"};
}

void TestCli::handEditedStore()
{
    QFETCH(QByteArray, store);
    QFETCH(QStringList, changed);

    writeFile(storeFile(), store);
    const CliResult r = runCli({"--load-settings", "--show-settings"});
    QCOMPARE(r.code, 0);
    QCOMPARE(r.out,
        shown(m_bin, QStringList {"TemplateFolder=", "IndexTemplate=", "RandomText="} + changed));
    QCOMPARE(r.err, QByteArray());
}

void TestCli::presetsBesideACopiedProgram_data()
{
    QTest::addColumn<QStringList>("files");
    QTest::addColumn<QStringList>("changed");

    const QStringList all = {"Default template/page.htm", "Index template/indextemplate.htm",
        "Sample content blocks/block.htm", "sample lines of text.txt"};
    QTest::newRow("no Presets folder")
        << QStringList {}
        << QStringList {"TemplateFolder=", "TextFiles=", "IndexTemplate=", "RandomText="};
    QTest::newRow("every preset") << all << QStringList {};
    QTest::newRow("index template missing")
        << QStringList {all[0], all[2], all[3]} << QStringList {"IndexTemplate="};
    QTest::newRow("a file named Default template") << QStringList {
        "Default template", all[1], all[2], all[3]} << QStringList {"TemplateFolder="};
}

void TestCli::presetsBesideACopiedProgram()
{
    QFETCH(QStringList, files);
    QFETCH(QStringList, changed);

    const QString prog = tmp() + "/prog";
    makeDir(prog);
    QVERIFY(QFile::copy(cliPath(), prog + "/zelvaro-cli"));
    for (const QString &file : files)
        writeFile(prog + "/Presets/" + file, "sample");

    const CliResult r = runCli({"--show-settings"}, {}, prog + "/zelvaro-cli");
    QCOMPARE(r.code, 0);
    QCOMPARE(r.out, shown(prog, changed));
    QCOMPARE(r.err, QByteArray());
}

void TestCli::copiedProgramMakesPagesFromItsPresets()
{
    const QString prog = tmp() + "/prog";
    makeDir(prog);
    QVERIFY(QFile::copy(cliPath(), prog + "/zelvaro-cli"));
    writeFile(prog + "/Presets/Default template/page.htm",
        "%%key word%% %%contentblock%% %%randomtext%%");
    writeFile(prog + "/Presets/Index template/indextemplate.htm", "Index of %%random keyword%%");
    writeFile(prog + "/Presets/Sample content blocks/block.htm", "block");
    writeFile(prog + "/Presets/sample lines of text.txt", "line\r\n");
    makeDir(tmp() + "/out");

    const CliResult r
        = runCli({"--keyword", "x", "--save-folder", "out"}, {}, prog + "/zelvaro-cli");
    QCOMPARE(r.err, QByteArray());
    QCOMPARE(r.out, QByteArray("Pages created!\n"));
    QCOMPARE(r.code, 0);
    QCOMPARE(filesIn(tmp() + "/out"), (QStringList {"index.php", "x.php"}));
    QCOMPARE(readFile(tmp() + "/out/x.php"), QByteArray("x block line"));
    QCOMPARE(readFile(tmp() + "/out/index.php"), QByteArray("Index of x"));
}

QStringList TestCli::makeRichSite(const QByteArray &keywords) const
{
    const QString t = tmp();
    // The index page has no keyword of its own, so its template leaves that placeholder out.
    const QByteArray shared
        = "%%header%% %%random keyword%% %%random-keyword2%%\n"
          "%%article%%\n%%contentblock%%\n%%randomtext%% %%randomtext3%%\n"
          "%%randomlinkshorizontal%%\n%%randomlinksverticle%%\n%%banner%% %%skyscraper%%\n";
    const QByteArray tokens = "<h1>%%key word%%</h1>" + shared;
    writeFile(t + "/site/templates/one.htm", "one " + tokens);
    writeFile(t + "/site/templates/two.txt", "two " + tokens);
    for (int i = 1; i <= 3; ++i) {
        writeFile(t + QStringLiteral("/site/articles/a%1.txt").arg(i),
            "article " + QByteArray::number(i));
        writeFile(
            t + QStringLiteral("/site/blocks/b%1.htm").arg(i), "block " + QByteArray::number(i));
    }
    writeFile(t + "/site/lines.txt", "l1\nl2\nl3\nl4\nl5\nl6\n");
    writeFile(t + "/site/index.htm", "index " + shared);
    writeFile(t + "/site/keys.txt", keywords);
    return {"--templates", "site/templates", "--articles", "site/articles", "--content-blocks",
        "site/blocks", "--lines", "site/lines.txt", "--index-template", "site/index.htm",
        "--header", "top.jpg", "--publisher-id", "pub-1", "--links", "random", "--keywords",
        "site/keys.txt"};
}

QStringList TestCli::treeOf(const QString &folder)
{
    QStringList entries;
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
        QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        entries.append(it.filePath() + u' ' + QString::number(it.fileInfo().size()) + u' '
            + it.fileInfo().lastModified().toString(Qt::ISODateWithMs));
    }
    entries.sort();
    return entries;
}

void TestCli::seedGivesByteIdenticalPages()
{
    const QString t = tmp();
    const QStringList site = makeRichSite(numberLines(20).join(u'\n').toUtf8());
    const auto run = [&](const QString &seed, const QString &out) {
        makeDir(t + "/" + out);
        return runCli(site + QStringList {"--save-folder", out, "--seed", seed});
    };
    for (const auto &[seed, out] : {std::pair {"42", "first"}, {"42", "second"}, {"43", "third"}}) {
        const CliResult r = run(seed, out);
        QCOMPARE(r.err, QByteArray());
        QCOMPARE(r.out, QByteArray("Pages created!\n"));
        QCOMPARE(r.code, 0);
    }

    const QStringList names = filesIn(t + "/first");
    QCOMPARE(names.size(), 21);
    QCOMPARE(filesIn(t + "/second"), names);
    bool otherSeedDiffers = false;
    for (const QString &name : names) {
        const QByteArray page = readFile(t + "/first/" + name);
        QCOMPARE(readFile(t + "/second/" + name), page);
        otherSeedDiffers |= readFile(t + "/third/" + name) != page;
    }
    QVERIFY(otherSeedDiffers);
}

void TestCli::samePagesOnOneCpuAndOnAll()
{
    if (QStandardPaths::findExecutable("taskset").isEmpty())
        QSKIP("taskset is not installed");
    const QString t = tmp();
    const QStringList site = makeRichSite(numberLines(300).join(u'\n').toUtf8());
    makeDir(t + "/one");
    makeDir(t + "/all");
    const CliResult one = runCli(QStringList {"-c", "0", cliPath()} + site
            + QStringList {"--save-folder", "one", "--seed", "9"},
        {}, "taskset");
    QCOMPARE(one.err, QByteArray());
    QCOMPARE(one.code, 0);
    const CliResult all = runCli(site + QStringList {"--save-folder", "all", "--seed", "9"});
    QCOMPARE(all.code, 0);
    const QStringList names = filesIn(t + "/one");
    QCOMPARE(names.size(), 301);
    QCOMPARE(filesIn(t + "/all"), names);
    for (const QString &name : names)
        QCOMPARE(readFile(t + "/all/" + name), readFile(t + "/one/" + name));
}

void TestCli::unusableNamesAreRefusedBeforeWriting_data()
{
    QTest::addColumn<QByteArray>("keywords");
    QTest::addColumn<QString>("message");
    const QString start = "The keyword \"";
    QTest::newRow("blank line") << QByteArray("first\n\nlast")
                                << start
            + "\" cannot be used as a page name: an empty keyword gives a page without a name.";
    QTest::newRow("dot") << QByteArray("first\n.\nlast")
                         << start
            + ".\" cannot be used as a page name: a name starting with a dot makes a hidden page.";
    QTest::newRow("hidden") << QByteArray("first\n.hidden kw")
                            << start
            + ".hidden kw\" cannot be used as a page name: a name starting with a dot makes a "
              "hidden page.";
    QTest::newRow("slash") << QByteArray("first\na/b\nlast")
                           << start
            + "a/b\" cannot be used as a page name: a file name cannot hold \"/\", \"\\\" or NUL.";
    QTest::newRow("backslash") << QByteArray("first\na\\b")
                               << start
            + "a\\b\" cannot be used as a page name: a file name cannot hold \"/\", \"\\\" or "
              "NUL.";
    QTest::newRow("NUL shown escaped") << QByteArray("first\na\0b\x01", 10)
                                       << start
            + "a\\x00b\\x01\" cannot be used as a page name: a file name cannot hold \"/\", "
              "\"\\\" or NUL.";
    QTest::newRow("256-byte file name") << "first\n" + QByteArray(252, 'x')
                                        << start + QString(252, u'x')
            + "\" cannot be used as a page name: its file name would be 256 bytes long, more than "
              "255.";
    QTest::newRow("first of two unusable names") << QByteArray("ok\n..\nx/y")
                                                 << start
            + "..\" cannot be used as a page name: a name starting with a dot makes a hidden page.";
}

void TestCli::unusableNamesAreRefusedBeforeWriting()
{
    QFETCH(QByteArray, keywords);
    QFETCH(QString, message);
    makeSite();
    writeFile(tmp() + "/keys.txt", keywords);
    const QStringList args = expand(baseArgs()
        + QStringList {"--index-template", "{tmp}/index.htm", "--keywords", "{tmp}/keys.txt"});
    for (const QStringList &mode :
        {QStringList(), QStringList {"--check"}, QStringList {"--preview", "first"}}) {
        const CliResult r = runCli(args + mode);
        QCOMPARE(QString::fromUtf8(r.err), message + u'\n');
        QCOMPARE(r.out, QByteArray());
        QCOMPARE(r.code, 2);
        QCOMPARE(filesIn(tmp() + "/out"), QStringList());
    }
}

void TestCli::checkReportsEveryKindOfFinding()
{
    const QString t = tmp();
    makeSite();
    writeFile(t + "/templates/page.htm", "%%key word%% %%keyword%% %%article%% 100%% off");
    writeFile(t + "/out/blue.php", "an older page");
    writeFile(t + "/keys.txt", "a b\na-b\nindex\nBlue\nblue\nc\nc\n");
    const QStringList before = treeOf(t);
    const CliResult r = runCli(expand(baseArgs()
        + QStringList {
            "--index-template", "{tmp}/index.htm", "--keywords", "{tmp}/keys.txt", "--check"}));
    QCOMPARE(r.err, QByteArray());
    QCOMPARE(QString::fromUtf8(r.out),
        expand({"clash: \"a b\" and \"a-b\" make a-b.php\n"
                "clash: \"index\" and the index page make index.php\n"
                "clash: \"c\" (listed 2 times) makes c.php\n"
                "case: Blue.php, blue.php\n"
                "replace: 1 file in the save folder would be replaced\n"
                "placeholder: %%keyword%% stays unfilled in 7 pages (from "
                "{tmp}/templates/page.htm)\n"
                "placeholder: %%article%% stays unfilled in 7 pages (from "
                "{tmp}/templates/page.htm)\n"
                "7 problems found.\n"})
            .constFirst());
    QCOMPARE(r.code, 3);
    QCOMPARE(treeOf(t), before);
}

void TestCli::checkOfACleanRun()
{
    const QString t = tmp();
    const QStringList site = makeRichSite("alpha\nbeta gamma\nmom's pie\nwhat?\n");
    makeDir(t + "/out");
    const QStringList before = treeOf(t);
    const CliResult r = runCli(site + QStringList {"--save-folder", "out", "--check"});
    QCOMPARE(r.err, QByteArray());
    QCOMPARE(r.out, QByteArray("No problems found.\n"));
    QCOMPARE(r.code, 0);
    QCOMPARE(treeOf(t), before);
}

void TestCli::checkRefusesAsARunDoes()
{
    makeSite();
    const CliResult r = runCli(expand(baseArgs()
        + QStringList {"--index-template", "{tmp}/missing.htm", "--keyword", "a", "--check"}));
    QCOMPARE(r.err, QByteArray("Your Index Template file doesn't exist!\n"));
    QCOMPARE(r.out, QByteArray());
    QCOMPARE(r.code, 2);
    QCOMPARE(filesIn(tmp() + "/out"), QStringList());
}

void TestCli::samplesGiveCleanPages_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::newRow("start values") << QStringList();
    QTest::newRow("the fuller sample, with articles and ad blocks") << QStringList {"--templates",
        "{bin}/Presets/Full sample/Templates", "--articles", "{bin}/Presets/Full sample/Articles",
        "--index-template", "{bin}/Presets/Full sample/Index template/full index.htm",
        "--publisher-id", "pub-0000000000000000", "--header", "header.png"};
}

void TestCli::samplesGiveCleanPages()
{
    QFETCH(QStringList, args);
    makeDir(tmp() + "/out");
    const QStringList run = expand(args
        + QStringList {"--save-folder", "{tmp}/out", "--keyword", "blue widgets", "--keyword",
            "red shoes", "--keyword", "garden tools"});
    const CliResult check = runCli(run + QStringList {"--check"});
    QCOMPARE(check.err, QByteArray());
    QCOMPARE(check.out, QByteArray("No problems found.\n"));
    QCOMPARE(check.code, 0);
    const CliResult preview = runCli(run + QStringList {"--preview", "red shoes"});
    QCOMPARE(preview.code, 0);
    QVERIFY(preview.out.contains("<h1>red shoes</h1>"));
    if (!args.isEmpty()) {
        QVERIFY(preview.out.contains("<img src='header.png'>"));
        QVERIFY(preview.out.contains("pub-0000000000000000"));
        // One of the sample articles, with the page's keyword filled in.
        QVERIFY(preview.out.contains("looking into red shoes")
            || preview.out.contains("mistake with red shoes")
            || preview.out.contains("started with red shoes"));
    }
    QCOMPARE(filesIn(tmp() + "/out"), QStringList());
}

void TestCli::previewIsTheSeededRunsPage()
{
    const QString t = tmp();
    // "5" twice, and "a b" then "a-b" on one file: the run keeps the later page of each.
    const QStringList site = makeRichSite("1\n5\n2\na b\n3\n5\n4\na-b\nmom's pie\n6\n7\n8\n");
    makeDir(t + "/out");
    const CliResult run = runCli(site + QStringList {"--save-folder", "out", "--seed", "77"});
    QCOMPARE(run.code, 0);
    makeDir(t + "/empty");
    const QStringList before = treeOf(t);
    const QList<std::pair<QString, QString>> cases {{"1", "1.php"}, {"5", "5.php"},
        {"a b", "a-b.php"}, {"a-b", "a-b.php"}, {"mom's pie", "mom's-pie.php"}, {"8", "8.php"}};
    for (const auto &[keyword, file] : cases) {
        const CliResult r = runCli(
            site + QStringList {"--save-folder", "empty", "--seed", "77", "--preview", keyword});
        QCOMPARE(r.err, QByteArray());
        QCOMPARE(r.code, 0);
        QCOMPARE(r.out, readFile(t + "/out/" + file));
    }
    // Another seed, another page.
    const CliResult other
        = runCli(site + QStringList {"--save-folder", "empty", "--seed", "78", "--preview", "1"});
    QVERIFY(other.out != readFile(t + "/out/1.php"));
    QCOMPARE(treeOf(t), before);
}

void TestCli::previewRefusesAKeywordNotInTheList()
{
    makeSite();
    const CliResult r = runCli(
        expand(baseArgs() + QStringList {"--keyword", "a", "--keyword", "b", "--preview", "c\td"}));
    QCOMPARE(r.err, QByteArray("The keyword \"c\\x09d\" is not in the keyword list.\n"));
    QCOMPARE(r.out, QByteArray());
    QCOMPARE(r.code, 2);
    QCOMPARE(filesIn(tmp() + "/out"), QStringList());
    const CliResult both
        = runCli(expand(baseArgs() + QStringList {"--keyword", "a", "--check", "--preview", "a"}));
    QCOMPARE(both.code, 64);
}

void TestCli::stopSignalEndsTheRunBetweenPages_data()
{
    QTest::addColumn<int>("signalNumber");
    QTest::addColumn<int>("code");

    QTest::newRow("SIGINT") << int(SIGINT) << 130;
    QTest::newRow("SIGTERM") << int(SIGTERM) << 143;
}

void TestCli::stopSignalEndsTheRunBetweenPages()
{
    QFETCH(int, signalNumber);
    QFETCH(int, code);

    // Enough pages that the run is still going when the signal comes, each ending in a marker
    // that a cut-short page would lack.
    const int total = 30000;
    const QByteArray filler(2000, 'x');
    const auto page = [&](const char *run, int i) {
        return QByteArray(run) + " k" + QByteArray::number(i) + ' ' + filler + " </page>";
    };
    const QString out = tmp() + "/out";
    makeSite();
    writeFile(tmp() + "/keys.txt",
        numberLines(total).replaceInStrings(QRegularExpression("^"), "k").join(u'\n').toUtf8());
    const QStringList args = expand(baseArgs()
        + QStringList {"--index-template", "{tmp}/index.htm", "--keywords", "{tmp}/keys.txt"});

    // The pages of an earlier run of the same keywords.
    writeFile(tmp() + "/templates/page.htm", "old %%key word%% " + filler + " </page>");
    writeFile(tmp() + "/index.htm", "old index </page>");
    const CliResult earlier = runCli(args);
    QCOMPARE(earlier.code, 0);
    QCOMPARE(readFile(out + "/k1.php"), page("old", 1));
    const QStringList names = filesIn(out);
    QCOMPARE(names.size(), total + 1);

    writeFile(tmp() + "/templates/page.htm", "new %%key word%% " + filler + " </page>");
    writeFile(tmp() + "/index.htm", "new index </page>");
    QProcess process;
    startCli(process, args);
    // The signal comes once the run is writing pages.
    const QDeadlineTimer deadline(30000);
    while (!readFile(out + "/k1.php").startsWith("new") && !deadline.hasExpired()
        && process.state() == QProcess::Running)
        QThread::msleep(1);
    QVERIFY2(process.state() == QProcess::Running, "the run ended before any signal");
    QCOMPARE(::kill(pid_t(process.processId()), signalNumber), 0);
    const CliResult r = finish(process);

    QCOMPARE(r.code, code);
    QCOMPARE(r.out, QByteArray());
    const QRegularExpressionMatch told
        = QRegularExpression("^The run was stopped\\. (\\d+) page files? (was|were) written\\.\\n$")
              .match(QString::fromUtf8(r.err));
    QVERIFY2(told.hasMatch(), r.err.constData());
    const int written = told.captured(1).toInt();
    QCOMPARE(told.captured(2), QString(written == 1 ? "was" : "were"));
    QVERIFY2(written >= 1 && written < total, r.err.constData());

    // The pages in list order up to the stop are new and whole, the rest keep their old text,
    // the index page is the earlier one, and nothing else is left in the folder.
    for (int i = 1; i <= total; ++i) {
        const QByteArray expected = page(i <= written ? "new" : "old", i);
        const QByteArray found = readFile(out + "/k" + QString::number(i) + ".php");
        if (found != expected)
            QFAIL(qPrintable(
                QString("k%1.php holds \"%2\"").arg(i).arg(QString::fromUtf8(found.left(40)))));
    }
    QCOMPARE(readFile(out + "/index.php"), QByteArray("old index </page>"));
    QCOMPARE(filesIn(out), names);
    QCOMPARE(hiddenNames(out), QStringList());
}

void TestCli::pageOverTheFileSizeLimit()
{
    const rlim_t limit = 64 * 1024;
    makeSite();
    writeFile(tmp() + "/templates/page.htm", "%%key word%% " + QByteArray(2 * limit, 'x'));
    const QByteArray oldPage = "an older copy of the page </page>";
    writeFile(tmp() + "/out/page.php", oldPage);

    // Only the child is limited; its pipes and the reading of the template are not affected.
    const CliResult r
        = runCli(expand(baseArgs() + QStringList {"--keyword", "page"}), {}, cliPath(), [limit] {
              const rlimit fileSize {limit, limit};
              ::setrlimit(RLIMIT_FSIZE, &fileSize);
          });
    QCOMPARE(r.code, 1);
    QCOMPARE(r.out, QByteArray());
    QCOMPARE(QString::fromUtf8(r.err),
        expand({"The run stopped at the file \"{tmp}/out/page.php\": File too large. 0 page files "
                "were written.\n"})
            .constFirst());
    QCOMPARE(readFile(tmp() + "/out/page.php"), oldPage);
    QCOMPARE(filesIn(tmp() + "/out"), QStringList {"page.php"});
    QCOMPARE(hiddenNames(tmp() + "/out"), QStringList());
}

void TestCli::progressLine_data()
{
    QTest::addColumn<int>("written");
    QTest::addColumn<int>("total");
    QTest::addColumn<qint64>("secondsLeft");
    QTest::addColumn<int>("columns");
    QTest::addColumn<QString>("line");

    QTest::newRow("half way, wide terminal: a 40-column bar")
        << 50 << 100 << qint64(5) << 80
        << "[" + QString(20, '#') + QString(20, '-') + "] 50/100  0:05 left";
    QTest::newRow("an hour and more left")
        << 1 << 3 << qint64(3725) << 80
        << "[" + QString(13, '#') + QString(27, '-') + "] 1/3  1:02:05 left";
    QTest::newRow("just under an hour")
        << 1 << 2 << qint64(3599) << 80
        << "[" + QString(20, '#') + QString(20, '-') + "] 1/2  59:59 left";
    QTest::newRow("all written") << 100 << 100 << qint64(0) << 80
                                 << "[" + QString(40, '#') + "] 100/100  0:00 left";
    QTest::newRow("narrow terminal shrinks the bar, last column free")
        << 50 << 100 << qint64(5) << 40
        << "[" + QString(9, '#') + QString(10, '-') + "] 50/100  0:05 left";
    QTest::newRow("too narrow for a bar") << 50 << 100 << qint64(5) << 25 << "50/100  0:05 left";
    QTest::newRow("tiny terminal cuts the counts") << 50 << 100 << qint64(5) << 10 << "50/100  0";
}

void TestCli::progressLine()
{
    QFETCH(int, written);
    QFETCH(int, total);
    QFETCH(qint64, secondsLeft);
    QFETCH(int, columns);
    QFETCH(QString, line);

    QCOMPARE(ProgressBar::line(written, total, secondsLeft, columns), line);
}

QTEST_GUILESS_MAIN(TestCli)
void TestCli::boundedKeywordInput_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<QByteArray>("keysFile"); // "sparse:N" makes a file of N zero bytes
    QTest::addColumn<int>("code");
    QTest::addColumn<QByteArray>("out");
    QTest::addColumn<QString>("err");

    const QString tooLong
        = "The keywords from %1 run past 32768 lines or 64 MB; no keyword was added.\n";
    const QByteArray lines32769 = numberLines(32769).join(u'\n').toUtf8();
    QTest::newRow("a device that never ends")
        << QStringList {"--keywords", "/dev/zero"} << QByteArray() << QByteArray() << 2
        << QByteArray() << tooLong.arg("\"/dev/zero\"");
    QTest::newRow("32769 lines on standard input")
        << QStringList {"--keywords", "-"} << lines32769 << QByteArray() << 2 << QByteArray()
        << tooLong.arg("standard input");
    QTest::newRow("32769 lines with CR LF breaks in a file")
        << QStringList {"--keywords", "{tmp}/keys.txt"} << QByteArray()
        << numberLines(32769).join("\r\n").toUtf8() << 2 << QByteArray()
        << tooLong.arg("\"{tmp}/keys.txt\"");
    QTest::newRow("32768 lines and a last break are read")
        << QStringList {"--keywords", "{tmp}/keys.txt", "--show-settings"} << QByteArray()
        << numberLines(32768).join(u'\n').toUtf8() + "\n"
        << 2 << QByteArray() << limitMessage(32768);
    QTest::newRow("one byte past 64 MB")
        << QStringList {"--keywords", "{tmp}/keys.txt"} << QByteArray()
        << QByteArray("sparse:67108865") << 2 << QByteArray() << tooLong.arg("\"{tmp}/keys.txt\"");
    QTest::newRow("64 MB exactly are read")
        << QStringList {"--keywords", "{tmp}/keys.txt", "--show-settings"} << QByteArray()
        << QByteArray("sparse:67108864") << 0 << QByteArray("Keywords=1\n") << QString();
    QTest::newRow("a pipe given as a file still works")
        << QStringList {"--keywords", "/dev/stdin", "--show-settings"} << QByteArray("a\nb\n")
        << QByteArray() << 0 << QByteArray("Keywords=2\n") << QString();
    QTest::newRow("two keywords that decode alike are refused by line")
        << QStringList {"--keywords", "{tmp}/keys.txt"} << QByteArray()
        << QByteArray("good\nbad\xff\xfeutf\nbad\xfe\xffutf\n") << 2 << QByteArray()
        << "Line 2 of the keywords from \"{tmp}/keys.txt\" is not valid UTF-8 text; no keyword "
           "was added.\n";
    QTest::newRow("an overlong form on standard input")
        << QStringList {"--keywords", "-"} << QByteArray("one\r\ntwo\r\n\xc0\xaf\r\n")
        << QByteArray() << 2 << QByteArray()
        << "Line 3 of the keywords from standard input is not valid UTF-8 text; no keyword was "
           "added.\n";
}

void TestCli::boundedKeywordInput()
{
    QFETCH(QStringList, args);
    QFETCH(QByteArray, input);
    QFETCH(QByteArray, keysFile);
    QFETCH(int, code);
    QFETCH(QByteArray, out);
    QFETCH(QString, err);

    makeSite();
    if (keysFile.startsWith("sparse:")) {
        QFile file(tmp() + "/keys.txt");
        QVERIFY(file.open(QIODevice::WriteOnly));
        QVERIFY(file.resize(keysFile.mid(7).toLongLong()));
    } else if (!keysFile.isEmpty()) {
        writeFile(tmp() + "/keys.txt", keysFile);
    }
    const CliResult r = runCli(
        expand(baseArgs() + args), input, cliPath(), [] { boundAddressSpace(rlim_t(4) << 30); });
    QCOMPARE(QString::fromUtf8(r.err), expand({err}).constFirst());
    QVERIFY2(r.out.endsWith(out), r.out.right(40).constData());
    QCOMPARE(r.code, code);
    QCOMPARE(filesIn(tmp() + "/out"), QStringList());
}

void TestCli::specialFilesAsSources_data()
{
    QTest::addColumn<QString>("link"); // made in the temporary folder, to target
    QTest::addColumn<QString>("target");
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("err");

    QTest::newRow("a link to a FIFO among the templates is no template")
        << "templates/waiting.htm"
        << "fifo" << QStringList {} << 0 << QString();
    QTest::newRow("a link to a device among the articles is no article")
        << "articles/endless.txt"
        << "/dev/zero" << QStringList {"--articles", "{tmp}/articles"} << 0 << QString();
    QTest::newRow("a link to a FIFO among the content blocks is no block")
        << "blocks/waiting.txt"
        << "fifo" << QStringList {"--content-blocks", "{tmp}/blocks"} << 0 << QString();
    QTest::newRow("a FIFO as the lines file is refused like a missing one")
        << "lines.txt"
        << "fifo" << QStringList {"--lines", "{tmp}/lines.txt"} << 2
        << "Your file with Random lines of text doesn't exist!\n";
    QTest::newRow("a link to a device as the index template is refused")
        << "index link.htm"
        << "/dev/zero" << QStringList {"--index-template", "{tmp}/index link.htm"} << 2
        << "Your Index Template file doesn't exist!\n";
}

void TestCli::specialFilesAsSources()
{
    QFETCH(QString, link);
    QFETCH(QString, target);
    QFETCH(QStringList, args);
    QFETCH(int, code);
    QFETCH(QString, err);

    makeSite();
    writeFile(tmp() + "/articles/article.txt", "an article");
    writeFile(tmp() + "/blocks/block.txt", "a block");
    QCOMPARE(::mkfifo(QFile::encodeName(tmp() + "/fifo").constData(), 0666), 0);
    const QString at = tmp() + u'/' + link;
    QVERIFY(QDir().mkpath(QFileInfo(at).path()));
    if (link == "lines.txt")
        QCOMPARE(::mkfifo(QFile::encodeName(at).constData(), 0666), 0);
    else
        QVERIFY(QFile::link(target.startsWith(u'/') ? target : tmp() + u'/' + target, at));
    const CliResult r = runCli(expand(baseArgs() + args + QStringList {"--keyword", "k w"}), {},
        cliPath(), [] { boundAddressSpace(rlim_t(4) << 30); });
    QCOMPARE(QString::fromUtf8(r.err), err);
    QCOMPARE(r.code, code);
    QCOMPARE(filesIn(tmp() + "/out"), code == 0 ? QStringList {"k-w.php"} : QStringList {});
}

void TestCli::storeThatCannotBeUsed_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("option");
    QTest::addColumn<QString>("message");

    QTest::newRow("load from a folder") << "folder"
                                        << "--load-settings"
                                        << "Cannot load the settings from \"%1\": Is a directory.";
    QTest::newRow("load from a FIFO") << "fifo"
                                      << "--load-settings"
                                      << "Cannot load the settings from \"%1\": Not a regular "
                                         "file.";
    QTest::newRow("load without read permission")
        << "unreadable"
        << "--load-settings"
        << "Cannot load the settings from \"%1\": Permission denied.";
    QTest::newRow("save over a folder") << "folder"
                                        << "--save-settings"
                                        << "Cannot save the settings to \"%1\": Is a directory.";
    QTest::newRow("save over a FIFO") << "fifo"
                                      << "--save-settings"
                                      << "Cannot save the settings to \"%1\": Not a regular "
                                         "file.";
    QTest::newRow("save into a folder without write permission")
        << "read-only folder"
        << "--save-settings"
        << "Cannot save the settings to \"%1\": Permission denied.";
}

void TestCli::storeThatCannotBeUsed()
{
    QFETCH(QString, kind);
    QFETCH(QString, option);
    QFETCH(QString, message);
    if ((kind == "unreadable" || kind == "read-only folder") && geteuid() == 0)
        QSKIP("permission bits do not stop the superuser");

    const QString file = storeFile();
    QVERIFY(QDir().mkpath(QFileInfo(file).path()));
    if (kind == "folder")
        QVERIFY(QDir().mkpath(file));
    else if (kind == "fifo")
        QCOMPARE(::mkfifo(QFile::encodeName(file).constData(), 0600), 0);
    if (kind == "unreadable") {
        writeFile(file, "[Settings]\nSaveFolder=/stored\n");
        QFile::setPermissions(file, QFile::WriteOwner);
    }
    if (kind == "read-only folder")
        QFile::setPermissions(QFileInfo(file).path(), QFile::ReadOwner | QFile::ExeOwner);

    const CliResult r = runCli({option, "--show-settings"});
    QFile::setPermissions(
        QFileInfo(file).path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    if (kind == "unreadable")
        QFile::setPermissions(file, QFile::ReadOwner | QFile::WriteOwner);
    QCOMPARE(QString::fromUtf8(r.err), message.arg(file) + u'\n');
    QCOMPARE(r.out, QByteArray());
    QCOMPARE(r.code, 1);
}

void TestCli::runOutOfMemoryEndsWithAMessage()
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    QSKIP("sanitizers reserve more address space than the limit allows");
#endif
    // A template past the memory budget is read again for each page; with the address space
    // bounded below its size, that read fails in the composing thread.
    makeSite();
    QFile big(tmp() + "/templates/page.htm");
    QVERIFY(big.open(QIODevice::WriteOnly));
    QVERIFY(big.resize(qint64(3) << 29)); // 1.5 GiB, sparse
    big.close();
    const CliResult r
        = runCli(expand(baseArgs() + QStringList {"--keyword", "first", "--keyword", "second"}), {},
            cliPath(), [] {
                const rlimit space {rlim_t(1) << 30, rlim_t(1) << 30};
                ::setrlimit(RLIMIT_AS, &space);
            });
    QCOMPARE(QString::fromUtf8(r.err),
        QString("The run stopped: There is not enough memory. 0 page files were written.\n"));
    QCOMPARE(r.code, 1);
    QCOMPARE(r.out, QByteArray());
    // Nothing half-written: no page and no temporary file.
    QCOMPARE(hiddenNames(tmp() + "/out"), QStringList());
    QCOMPARE(filesIn(tmp() + "/out"), QStringList());
}

#include "tst_cli.moc"
