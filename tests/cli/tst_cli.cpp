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

// What the program writes on standard error for a message of lines (a last line end or not):
// each line after its name. Nothing for no message.
QString errorLines(const QString &lines)
{
    if (lines.isEmpty())
        return {};
    QString text;
    for (const QString &line : (lines.endsWith(u'\n') ? lines.chopped(1) : lines).split(u'\n'))
        text += "zelvaro-cli: " + line + u'\n';
    return text;
}

QString usageError(const QString &lines)
{
    return errorLines(lines) + "Try 'zelvaro-cli --help' for more information.\n";
}

// The refusal of given keywords from a file, more than a run takes.
QString limitMessage(int given)
{
    const int over = given - 32767;
    return QStringLiteral("The keyword list holds at most 32767 keywords; %1 were given.\n"
                          "--keywords: leave out %2, or make the pages in more than one run.\n")
        .arg(given)
        .arg(over == 1 ? QStringLiteral("1 keyword") : QStringLiteral("%1 keywords").arg(over));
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
        "Spin=0",
        "SimilarityLimit=85",
        "KeepUnchanged=0",
        "PublishTarget=",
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
    void dataFillsEveryRowsPage_data();
    void dataFillsEveryRowsPage();
    void checkOfData_data();
    void checkOfData();
    void keywordLimit_data();
    void keywordLimit();

    void refusals_data();
    void refusals();
    void rawBytesAreRefusedAndShownEscaped_data();
    void rawBytesAreRefusedAndShownEscaped();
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
    void checkFindsBracesThatSpinOddly_data();
    void checkFindsBracesThatSpinOddly();
    void checkOfACleanRun();
    void checkRefusesAsARunDoes();
    void checkAndPreviewWithoutASaveFolder_data();
    void checkAndPreviewWithoutASaveFolder();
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
    void publishWithoutPasswordStopsBeforeTheRun();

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

    QTest::newRow("an unknown option near no known one gets no suggestion")
        << QStringList {"--frobnicate"} << "Unknown option 'frobnicate'.";
    QTest::newRow("two letters swapped: the option meant") << QStringList {
        "--tempaltes", "t"} << "Unknown option 'tempaltes'.\ndid you mean --templates?";
    QTest::newRow("a letter missing, with a value after an equals sign") << QStringList {
        "--save-foler=out"} << "Unknown option 'save-foler'.\ndid you mean --save-folder?";
    QTest::newRow("capital letters: the option in small letters")
        << QStringList {"--QUIET"} << "Unknown option 'QUIET'.\ndid you mean --quiet?";
    QTest::newRow("as near to two options: both, in the order of the help") << QStringList {
        "--keywordz"} << "Unknown option 'keywordz'.\ndid you mean --keyword or --keywords?";
    QTest::newRow("two swaps in a name of nine letters are still near")
        << QStringList {"--temlpaets"} << "Unknown option 'temlpaets'.\ndid you mean --templates?";
    QTest::newRow("one swap in a name of five letters is near")
        << QStringList {"--likns"} << "Unknown option 'likns'.\ndid you mean --links?";
    QTest::newRow("two edits in a name of five letters are too far")
        << QStringList {"--laiks"} << "Unknown option 'laiks'.";
    QTest::newRow("the first of two unknown options is the one helped") << QStringList {
        "--chek", "--frobnicate"} << "Unknown options: chek, frobnicate.\ndid you mean --check?";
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
    QTest::newRow("similarity limit over 100")
        << QStringList {"--similarity-limit", "101"}
        << "Invalid similarity limit '101': use a whole number from 1 to 100, or 0 to measure "
           "nothing.";
    QTest::newRow("negative similarity limit")
        << QStringList {"--similarity-limit", "-1"}
        << "Invalid similarity limit '-1': use a whole number from 1 to 100, or 0 to measure "
           "nothing.";
    QTest::newRow("similarity limit as a percentage")
        << QStringList {"--similarity-limit", "85%"}
        << "Invalid similarity limit '85%': use a whole number from 1 to 100, or 0 to measure "
           "nothing.";
    QTest::newRow("empty similarity limit")
        << QStringList {"--similarity-limit", ""}
        << "Invalid similarity limit '': use a whole number from 1 to 100, or 0 to measure "
           "nothing.";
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
    QTest::newRow("publish-only without an address")
        << QStringList {"--publish-only"} << "--publish-only needs --publish URL.";
    QTest::newRow("a key file without an address")
        << QStringList {"--publish-key", "id"} << "--publish-key needs --publish URL.";
    QTest::newRow("sending every file without an address")
        << QStringList {"--publish-full"} << "--publish-full needs --publish URL.";
    QTest::newRow("a password in the publish address")
        << QStringList {"--publish", "sftp://ann:secret@example.org/www"}
        << "Take the password out of the publish address: an address is stored and shown, a "
           "password never is.";
    QTest::newRow("a publish address of another kind")
        << QStringList {"--publish", "http://ann@example.org/"}
        << "Cannot publish to \"http://ann@example.org/\": use sftp://, ftps:// or ftp://.";
    QTest::newRow("a fingerprint cut short")
        << QStringList {"--publish", "sftp://ann@example.org/", "--accept-host-key", "SHA256:abc"}
        << "Invalid host key fingerprint 'SHA256:abc': copy it as shown, SHA256: and 43 "
           "characters.";
    QTest::newRow("publishing a check") << QStringList {"--publish", "sftp://ann@example.org/",
        "--check"} << "--publish cannot be used with --check or --preview.";
    QTest::newRow("publish-only with keywords")
        << QStringList {"--publish", "sftp://ann@example.org/", "--publish-only", "--keyword", "a"}
        << "--publish-only makes no pages: leave out --keyword and --keywords.";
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
             "--link-all", "--keep-unchanged", "--report <FILE>", "--data <FILE>",
             "--publish <URL>", "--publish-only", "--publish-delete",
             "--accept-host-key <SHA256:...>", "--publish-key <FILE>", "--publish-ca <FILE>"}) {
        QVERIFY2(r.out.contains(option), option);
    }
}

void TestCli::publishWithoutPasswordStopsBeforeTheRun()
{
    makeSite();
    QStringList args = expand(baseArgs());
    args << "--keyword"
         << "a"
         << "--publish"
         << "ftp://bob@127.0.0.1:1/site";
    // No terminal to ask on: setsid leaves the controlling one behind.
    const CliResult r = runCli(args, {}, cliPath(), [] { ::setsid(); });
    QCOMPARE(r.code, 2);
    QCOMPARE(r.out, QByteArray());
    QCOMPARE(QString::fromUtf8(r.err),
        "zelvaro-cli: Warning: ftp:// sends the password and the pages unencrypted; use ftps:// or "
        "sftp:// where the host offers it.\n"
        "zelvaro-cli: Publishing to ftp://bob@127.0.0.1:1/site/ needs a password: set "
        "ZELVARO_PUBLISH_PASSWORD or run on a terminal.\n");
    QCOMPARE(filesIn(tmp() + "/out"), QStringList());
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
    QTest::newRow("spin and a similarity limit") << QStringList {
        "--spin", "--similarity-limit", "70"} << QStringList {"Spin=1", "SimilarityLimit=70"};
    QTest::newRow("a similarity limit of 0 turns the measure off")
        << QStringList {"--similarity-limit", "0"} << QStringList {"SimilarityLimit=0"};
    QTest::newRow("last similarity limit wins") << QStringList {"--similarity-limit", "100",
        "--similarity-limit", "1"} << QStringList {"SimilarityLimit=1"};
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
    QTest::newRow("the publish address as it is stored, without password")
        << QStringList {"--publish", "sftp://ana@example.org:2222/~/www"}
        << QStringList {"PublishTarget=sftp://ana@example.org:2222/~/www/"};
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
    // Refused as a missing templates folder is.
    QCOMPARE(r.code, 2);
    QCOMPARE(r.out, QByteArray());
    QCOMPARE(QString::fromUtf8(r.err), errorLines(expand({message}).constFirst()));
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
        << QStringList {"--data", "none.csv"} << QByteArray() << 2
        << "Cannot read the data file \"none.csv\": No such file or directory.";
    QTest::newRow("a folder") << QStringList {"--data", "templates"} << QByteArray() << 2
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
    QCOMPARE(QString::fromUtf8(r.err), errorLines(expand({message}).constFirst()));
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

void TestCli::dataFillsEveryRowsPage_data()
{
    QTest::addColumn<QString>("preview");
    QTest::addColumn<QByteArray>("page");
    // "a b" and "a-b" make one file, which the later row's page ends up holding.
    QTest::newRow("the preview of a keyword shows its own row")
        << "c" << QByteArray("c|C|\"y\", z|c.php");
    QTest::newRow("the preview of a keyword whose file a later row takes shows that row")
        << "a b" << QByteArray("a-b|AB|about a-b|a-b.php");
}

void TestCli::dataFillsEveryRowsPage()
{
    QFETCH(QString, preview);
    QFETCH(QByteArray, page);

    writeFile(tmp() + "/templates/page.htm", "%%key word%%|%%city%%|%%intro%%|%%file%%");
    makeDir(tmp() + "/out");
    writeFile(tmp() + "/data.csv",
        "keyword,city,intro,file\r\n"
        "a b,A,about %%key word%%,%%key-word%%.php\r\n"
        "c,C,\"\"\"y\"\", z\",%%key-word%%.php\r\n"
        "a-b,AB,about %%key+word%%,%%key-word%%.php\r\n");
    const QStringList args
        = expand(baseArgs() + QStringList {"--data", "{tmp}/data.csv", "--seed", "5"});
    const CliResult shown = runCli(args + QStringList {"--preview", preview});
    QCOMPARE(shown.err, QByteArray());
    QCOMPARE(shown.out, page);
    QCOMPARE(shown.code, 0);

    const CliResult r = runCli(args);
    QCOMPARE(r.err, QByteArray());
    QCOMPARE(r.code, 0);
    QCOMPARE(filesIn(tmp() + "/out"), (QStringList {"a-b.php", "c.php"}));
    QCOMPARE(readFile(tmp() + "/out/a-b.php"), QByteArray("a-b|AB|about a-b|a-b.php"));
    QCOMPARE(readFile(tmp() + "/out/c.php"), QByteArray("c|C|\"y\", z|c.php"));
}

void TestCli::checkOfData_data()
{
    QTest::addColumn<QByteArray>("pageTemplate");
    QTest::addColumn<QByteArray>("indexTemplate");
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<QString>("report");
    QTest::addColumn<int>("code");

    QTest::newRow("every column used gives no finding")
        << QByteArray("%%key word%% %%city%%") << QByteArray("index")
        << QByteArray("keyword,city\na,A\nb,B\n") << "No problems found.\n"
        << 0;
    QTest::newRow("a column no template uses is named")
        << QByteArray("%%key word%% %%city%%") << QByteArray("index")
        << QByteArray("keyword,city,zip code\na,A,1\nb,B,2\n")
        << "column: \"zip code\" is used by no template, content block, article or line\n"
           "1 problem found.\n"
        << 3;
    QTest::newRow("a column only another column's cell names is unfilled and unused")
        << QByteArray("%%intro%%") << QByteArray("index")
        << QByteArray("keyword,intro,city\na,in %%city%%,A\n")
        << "placeholder: %%city%% stays unfilled in 1 page\n"
           "column: \"city\" is used by no template, content block, article or line\n"
           "2 problems found.\n"
        << 3;
    QTest::newRow("a column only the index page uses stays there unfilled")
        << QByteArray("%%key word%%") << QByteArray("<%%price (\xE2\x82\xAC) in full%%>")
        << QByteArray("keyword,price (\xE2\x82\xAC) in full\na,1\n")
        << "placeholder: %%price (\u20AC) in full%% stays unfilled in 1 page (from "
           "{tmp}/index.htm)\n"
           "column: \"price (\u20AC) in full\" is used by no template, content block, article or "
           "line\n"
           "2 problems found.\n"
        << 3;
    QTest::newRow("a placeholder no column fills is named with where it comes from")
        << QByteArray("%%key word%% %%city%% %%state%%") << QByteArray("index")
        << QByteArray("keyword,city,intro\na,A,%%nowhere%%\nb,B,\n")
        << "placeholder: %%state%% stays unfilled in 2 pages (from {tmp}/templates/page.htm)\n"
           "column: \"intro\" is used by no template, content block, article or line\n"
           "2 problems found.\n"
        << 3;
    QTest::newRow("a placeholder a cell brings is named without a file")
        << QByteArray("%%intro%%") << QByteArray("index")
        << QByteArray("keyword,intro\na,%%nowhere%%\nb,\n")
        << "placeholder: %%nowhere%% stays unfilled in 1 page\n1 problem found.\n"
        << 3;
}

void TestCli::checkOfData()
{
    QFETCH(QByteArray, pageTemplate);
    QFETCH(QByteArray, indexTemplate);
    QFETCH(QByteArray, data);
    QFETCH(QString, report);
    QFETCH(int, code);

    writeFile(tmp() + "/templates/page.htm", pageTemplate);
    writeFile(tmp() + "/index.htm", indexTemplate);
    writeFile(tmp() + "/data.csv", data);
    makeDir(tmp() + "/out");
    const CliResult r = runCli(expand(baseArgs()
        + QStringList {
            "--index-template", "{tmp}/index.htm", "--data", "{tmp}/data.csv", "--check"}));
    QCOMPARE(r.err, QByteArray());
    QCOMPARE(QString::fromUtf8(r.out), expand({report}).constFirst());
    QCOMPARE(r.code, code);
    QCOMPARE(filesIn(tmp() + "/out"), QStringList());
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
    QTest::newRow("a full file and two more typed: how many to leave out")
        << 32768 << QStringList {"--keyword", "a", "--keyword", "b"} << 2 << QByteArray()
        << limitMessage(32770);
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
    QCOMPARE(QString::fromUtf8(r.err), errorLines(err));
    QCOMPARE(filesIn(tmp() + "/out"), QStringList());
}

void TestCli::refusals_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("line");

    // Each row goes on top of a valid site; the last value of an option wins. The message is
    // what the window says too; the line after it names the option and the path or value.
    const QStringList k = {"--keyword", "k"};
    const QString links
        = "is no count from 1 to 300; give a whole number from 1 to 300, or random.";
    const QString noTemplates = "holds no .html, .htm or .txt file.";
    QTest::newRow("no templates folder, no keywords either")
        << QStringList {"--templates", ""}
        << "You have to enter the folder where you stored the templates."
        << "--templates: no folder was given; name one with --templates DIR.";
    QTest::newRow("templates folder is a file")
        << k + QStringList {"--templates", "{tmp}/templates/page.htm"}
        << "You have entered an invalid template directory."
        << "--templates: {tmp}/templates/page.htm is a file, not a folder.";
    QTest::newRow("templates folder of pictures only")
        << k + QStringList {"--templates", "{tmp}/pictures"}
        << "You didn't provide any templates.Templates can be only .html,.htm and .txt files."
        << "--templates: {tmp}/pictures " + noTemplates;
    QTest::newRow("no keywords: every way to give them")
        << QStringList {} << "You have to enter at least 1 keyword."
        << "--keywords: the keyword list is empty; give keywords with --keyword TEXT, "
           "--keywords FILE or --data FILE.";
    QTest::newRow("only an empty keyword: --keyword")
        << QStringList {"--keyword", ""} << "You have to enter at least 1 keyword."
        << "--keyword: the keyword list is empty; give keywords with --keyword TEXT, "
           "--keywords FILE or --data FILE.";
    QTest::newRow("a typed keyword that is no page name: --keyword and its place")
        << QStringList {"--keyword", "ok", "--keyword", "a/b"}
        << "The keyword \"a/b\" cannot be used as a page name: a file name cannot hold \"/\", "
           "\"\\\" or NUL."
        << "--keyword: it is keyword 2 of the list; change it or leave it out.";
    QTest::newRow("a keyword of a file after a typed one: --keywords and its place in the list")
        << QStringList {"--keyword", "first", "--keywords", "{tmp}/keys.txt"}
        << "The keyword \"x/y\" cannot be used as a page name: a file name cannot hold \"/\", "
           "\"\\\" or NUL."
        << "--keywords: it is keyword 3 of the list; change it or leave it out.";
    QTest::newRow("a keyword of a data file: --data")
        << QStringList {"--data", "{tmp}/data.csv"}
        << "The keyword \"x/y\" cannot be used as a page name: a file name cannot hold \"/\", "
           "\"\\\" or NUL."
        << "--data: it is keyword 2 of the list; change it or leave it out.";
    QTest::newRow("link count not a number")
        << k + QStringList {"--links", "many"}
        << "You have to enter a numeric value as the number of links."
        << "--links: \"many\" " + links;
    QTest::newRow("link count over 300")
        << k + QStringList {"--links", "301"} << "The number of links has to be between 0 and 300."
        << "--links: \"301\" " + links;
    QTest::newRow("content blocks folder missing")
        << k + QStringList {"--content-blocks", "{tmp}/none"}
        << "Your folder with Random Content Blocks doesn't exist!"
        << "--content-blocks: {tmp}/none does not exist.";
    QTest::newRow("content blocks folder without blocks")
        << k + QStringList {"--content-blocks", "{tmp}/pictures"}
        << "Your folder with random text files is empty!"
        << "--content-blocks: {tmp}/pictures " + noTemplates;
    QTest::newRow("lines file missing") << k + QStringList {"--lines", "{tmp}/none.txt"}
                                        << "Your file with Random lines of text doesn't exist!"
                                        << "--lines: {tmp}/none.txt does not exist.";
    QTest::newRow("lines file that is a folder")
        << k + QStringList {"--lines", "{tmp}/pictures"}
        << "Your file with Random lines of text doesn't exist!"
        << "--lines: {tmp}/pictures is a folder, not a file.";
    QTest::newRow("no save folder")
        << k + QStringList {"--save-folder", ""}
        << "You have to specify a folder where you want the pages to be saved."
        << "--save-folder: no folder was given; name one with --save-folder DIR.";
    QTest::newRow("link count 0 and no save folder: the save folder is told first")
        << k + QStringList {"--links", "0", "--save-folder", ""}
        << "You have to specify a folder where you want the pages to be saved."
        << "--save-folder: no folder was given; name one with --save-folder DIR.";
    QTest::newRow("save folder missing, named relative: the path it names")
        << k + QStringList {"--save-folder", "none"}
        << "The Save Folder you specified doesn't exist!"
        << "--save-folder: {tmp}/none does not exist.";
    QTest::newRow("save folder that is a file")
        << k + QStringList {"--save-folder", "{tmp}/index.htm"}
        << "The Save Folder you specified doesn't exist!"
        << "--save-folder: {tmp}/index.htm is a file, not a folder.";
    QTest::newRow("save folder that is a link to nothing")
        << k + QStringList {"--save-folder", "{tmp}/gone"}
        << "The Save Folder you specified doesn't exist!"
        << "--save-folder: {tmp}/gone is a link to nothing.";
    QTest::newRow("save folder that is hidden")
        << k + QStringList {"--save-folder", "{tmp}/.out"}
        << "The Save Folder you specified doesn't exist!"
        << "--save-folder: {tmp}/.out is hidden (its name starts with a dot); choose a visible "
           "one.";
    QTest::newRow("articles folder missing")
        << k + QStringList {"--articles", "{tmp}/none"}
        << "Your folder with Articles you specified doesn't exist!"
        << "--articles: {tmp}/none does not exist.";
    QTest::newRow("articles folder without articles")
        << k + QStringList {"--articles", "{tmp}/pictures"}
        << "You didn't provide any random content files."
        << "--articles: {tmp}/pictures " + noTemplates;
    QTest::newRow("link count 0") << k + QStringList {"--links", "0"}
                                  << "The number of links must be greater than 0."
                                  << "--links: \"0\" " + links;
    QTest::newRow("index template missing")
        << k + QStringList {"--index-template", "{tmp}/none.htm"}
        << "Your Index Template file doesn't exist!"
        << "--index-template: {tmp}/none.htm does not exist.";
    QTest::newRow("site address without a scheme")
        << k + QStringList {"--site-url", "www.example.com"}
        << "The site address \"www.example.com\" is not an http:// or https:// address with a "
           "host."
        << "--site-url: give an address such as https://example.com/, or an empty URL for no "
           "sitemap.";
}

void TestCli::refusals()
{
    QFETCH(QStringList, args);
    QFETCH(QString, message);
    QFETCH(QString, line);

    makeSite();
    makeDir(tmp() + "/.out");
    QVERIFY(QFile::link(tmp() + "/nowhere", tmp() + "/gone"));
    writeFile(tmp() + "/keys.txt", "ok\nx/y\n");
    writeFile(tmp() + "/data.csv", "keyword,city\nok,A\nx/y,B\n");
    const CliResult r = runCli(expand(baseArgs() + args));
    QCOMPARE(QString::fromUtf8(r.err), errorLines(expand({message + u'\n' + line}).constFirst()));
    QCOMPARE(r.out, QByteArray());
    QCOMPARE(r.code, 2);
    QCOMPARE(filesIn(tmp() + "/out"), QStringList());
}

void TestCli::rawBytesAreRefusedAndShownEscaped_data()
{
    // Arguments with backslash escapes, which the shell's printf turns into the raw bytes.
    QTest::addColumn<QStringList>("printfArgs");
    QTest::addColumn<QString>("message");
    QTest::newRow("two keywords whose bytes are not UTF-8, which would make one page")
        << QStringList {"--keyword", "bad\\xff", "--keyword", "bad\\xfe"}
        << "The keyword \"bad\\ufffd\" cannot be used as a page name: its text is not valid "
           "UTF-8 (\\ufffd marks where).";
    QTest::newRow("a tab in a keyword")
        << QStringList {"--keyword", "a\\tb"}
        << "The keyword \"a\\x09b\" cannot be used as a page name: a page name cannot hold "
           "control characters.";
    QTest::newRow("line breaks and an escape in the site address")
        << QStringList {"--keyword", "k", "--site-url", "http://x\\r\\n\\x1b[2J"}
        << "The site address \"http://x\\x0d\\x0a\\x1b[2J\" is not an http:// or https:// "
           "address with a host.";
}

void TestCli::rawBytesAreRefusedAndShownEscaped()
{
    QFETCH(QStringList, printfArgs);
    QFETCH(QString, message);
    makeSite();
    // Each argument goes through printf, so that the program gets the raw bytes.
    QString script = QStringLiteral("exec \"$0\"");
    for (const QString &arg : expand(baseArgs()))
        script += QStringLiteral(" '") + arg + QStringLiteral("'");
    for (const QString &arg : printfArgs)
        script += QStringLiteral(" \"$(printf '%b' '") + arg + QStringLiteral("')\"");
    const CliResult r
        = runCli({QStringLiteral("-c"), script, cliPath()}, {}, QStringLiteral("/bin/bash"));
    QCOMPARE(r.code, 2);
    // The check's message comes first; a second line may name the option.
    QCOMPARE(
        QString::fromUtf8(r.err).section(u'\n', 0, 0), QStringLiteral("zelvaro-cli: ") + message);
    QVERIFY(!r.err.contains('\x1b') && !r.err.contains('\r') && !r.err.contains('\xff'));
    QCOMPARE(filesIn(tmp() + "/out"), QStringList());
}

void TestCli::fileSystemFailure_data()
{
    // A keyword whose page is past the file-size limit of 100 bytes the run gets.
    const QString big(200, u'x');
    QTest::addColumn<QStringList>("keywords");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QStringList>("written");

    QTest::newRow("a page over the limit in the middle")
        << QStringList {"first", big, "third"}
        << "The run stopped at the file \"{tmp}/out/" + big
            + ".php\": File too large. 1 page file was written."
        << QStringList {"first.php"};
    QTest::newRow("failure at the first page") << QStringList {big, "z"}
                                               << "The run stopped at the file \"{tmp}/out/" + big
            + ".php\": File too large. 0 page files were written."
                                               << QStringList {};
    QTest::newRow("two pages written before") << QStringList {"a", "b", big}
                                              << "The run stopped at the file \"{tmp}/out/" + big
            + ".php\": File too large. 2 page files were written."
                                              << QStringList {"a.php", "b.php"};
}

void TestCli::fileSystemFailure()
{
    QFETCH(QStringList, keywords);
    QFETCH(QString, message);
    QFETCH(QStringList, written);

    makeSite();
    QStringList args = expand(baseArgs() + QStringList {"--index-template", "{tmp}/index.htm"});
    for (const QString &keyword : keywords)
        args << "--keyword" << keyword;

    const CliResult r = runCli(args, {}, cliPath(), [] {
        const rlimit fileSize {100, 100};
        ::setrlimit(RLIMIT_FSIZE, &fileSize);
    });
    QCOMPARE(r.code, 1);
    QCOMPARE(r.out, QByteArray());
    QCOMPARE(QString::fromUtf8(r.err), errorLines(expand({message}).constFirst()));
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
    QTest::newRow("spin and the similarity limit are kept")
        << QList<QStringList> {{"--spin", "--similarity-limit", "60"}} << QStringList {}
        << QStringList {"Spin=1", "SimilarityLimit=60"} << "(none)";
    QTest::newRow("a limit on top of the load replaces the stored one, spin stays")
        << QList<QStringList> {{"--spin", "--similarity-limit", "60"}}
        << QStringList {"--similarity-limit", "0"} << QStringList {"Spin=1", "SimilarityLimit=0"}
        << "(none)";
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
    QTest::addColumn<int>("position");
    const QString start = "The keyword \"";
    QTest::newRow("blank line") << QByteArray("first\n\nlast")
                                << start
            + "\" cannot be used as a page name: an empty keyword gives a page without a name."
                                << 2;
    QTest::newRow("dot") << QByteArray("first\n.\nlast")
                         << start
            + ".\" cannot be used as a page name: a name starting with a dot makes a hidden page."
                         << 2;
    QTest::newRow("hidden") << QByteArray("first\n.hidden kw")
                            << start
            + ".hidden kw\" cannot be used as a page name: a name starting with a dot makes a "
              "hidden page." << 2;
    QTest::newRow("slash") << QByteArray("first\na/b\nlast")
                           << start
            + "a/b\" cannot be used as a page name: a file name cannot hold \"/\", \"\\\" or NUL."
                           << 2;
    QTest::newRow("backslash") << QByteArray("first\nsecond\na\\b")
                               << start
            + "a\\b\" cannot be used as a page name: a file name cannot hold \"/\", \"\\\" or "
              "NUL." << 3;
    QTest::newRow("NUL shown escaped") << QByteArray("first\na\0b\x01", 10)
                                       << start
            + "a\\x00b\\x01\" cannot be used as a page name: a file name cannot hold \"/\", "
              "\"\\\" or NUL." << 2;
    QTest::newRow("256-byte file name") << "first\n" + QByteArray(252, 'x')
                                        << start + QString(252, u'x')
            + "\" cannot be used as a page name: its file name would be 256 bytes long, more than "
              "255." << 2;
    QTest::newRow("first of two unusable names") << QByteArray("ok\n..\nx/y")
                                                 << start
            + "..\" cannot be used as a page name: a name starting with a dot makes a hidden page."
                                                 << 2;
}

void TestCli::unusableNamesAreRefusedBeforeWriting()
{
    QFETCH(QByteArray, keywords);
    QFETCH(QString, message);
    QFETCH(int, position);
    makeSite();
    writeFile(tmp() + "/keys.txt", keywords);
    const QStringList args = expand(baseArgs()
        + QStringList {"--index-template", "{tmp}/index.htm", "--keywords", "{tmp}/keys.txt"});
    for (const QStringList &mode :
        {QStringList(), QStringList {"--check"}, QStringList {"--preview", "first"}}) {
        const CliResult r = runCli(args + mode);
        QCOMPARE(QString::fromUtf8(r.err),
            errorLines(message + "\n--keywords: it is keyword " + QString::number(position)
                + " of the list; change it or leave it out."));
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
                "similar: 2 pages are at least 85% alike to another page (most alike: "
                "\"Blue.php\" and \"blue.php\", 100%)\n"
                "8 problems found.\n"})
            .constFirst());
    QCOMPARE(r.code, 3);
    QCOMPARE(treeOf(t), before);
}

void TestCli::checkFindsBracesThatSpinOddly_data()
{
    QTest::addColumn<QByteArray>("pageTemplate");
    QTest::addColumn<QByteArray>("lines"); // the lines file's
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<QString>("output"); // {tmp} stands for the folder of the sources

    QTest::newRow("a group left open in a template")
        << QByteArray("<p>%%key word%%</p>\n<p>{Fine|Good %%randomtext%%</p>\n")
        << QByteArray("plain\n") << QStringList {"--spin"}
        << "spin: \"{\" without its \"}\" (from {tmp}/templates/page.htm, line 2)\n"
           "1 problem found.\n";
    // Each line goes into pages alone: a group over two lines is no group.
    QTest::newRow("groups broken over the lines of the lines file")
        << QByteArray("%%key word%% %%randomtext%%") << QByteArray("one\r\n{a|\r\nb}\r\nc|d}\r\n")
        << QStringList {"--spin"}
        << "spin: \"{\" without its \"}\" (from {tmp}/lines.txt, line 2)\n"
           "spin: \"}\" without its \"{\" (from {tmp}/lines.txt, line 4)\n"
           "2 problems found.\n";
    QTest::newRow("styles and scripts without a bar are no groups") << QByteArray(
        "<style>p {color:red}</style>%%key word%%<script>if (a || b) { f(); }"
        "</script>") << QByteArray("x\n") << QStringList {"--spin"} << "No problems found.\n";
    QTest::newRow("with spin off braces are only text")
        << QByteArray("{a|b %%key word%%") << QByteArray("x\n") << QStringList()
        << "No problems found.\n";
    QTest::newRow("five braces a source, then how many more")
        << QByteArray("%%key word%%\na|b}\nb|c}\nc|d}\nd|e}\ne|f}\nf|g}\ng|h}\n")
        << QByteArray("x\n") << QStringList {"--spin"}
        << "spin: \"}\" without its \"{\" (from {tmp}/templates/page.htm, line 2)\n"
           "spin: \"}\" without its \"{\" (from {tmp}/templates/page.htm, line 3)\n"
           "spin: \"}\" without its \"{\" (from {tmp}/templates/page.htm, line 4)\n"
           "spin: \"}\" without its \"{\" (from {tmp}/templates/page.htm, line 5)\n"
           "spin: \"}\" without its \"{\" (from {tmp}/templates/page.htm, line 6)\n"
           "spin: 2 more unmatched braces (from {tmp}/templates/page.htm)\n"
           "6 problems found.\n";
}

void TestCli::checkFindsBracesThatSpinOddly()
{
    QFETCH(QByteArray, pageTemplate);
    QFETCH(QByteArray, lines);
    QFETCH(QStringList, options);
    QFETCH(QString, output);
    makeSite();
    writeFile(tmp() + "/templates/page.htm", pageTemplate);
    writeFile(tmp() + "/lines.txt", lines);
    QStringList args = expand(baseArgs());
    args << "--lines" << tmp() + "/lines.txt"
         << "--similarity-limit"
         << "0"
         << "--keyword"
         << "blue"
         << "--check";
    const CliResult r = runCli(args + options);
    QCOMPARE(r.err, QByteArray());
    QCOMPARE(QString::fromUtf8(r.out), expand({output}).constFirst());
    QCOMPARE(r.code, output.startsWith("No problems") ? 0 : 3);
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
    QCOMPARE(QString::fromUtf8(r.err),
        errorLines(expand({"Your Index Template file doesn't exist!\n"
                           "--index-template: {tmp}/missing.htm does not exist."})
                       .constFirst()));
    QCOMPARE(r.out, QByteArray());
    QCOMPARE(r.code, 2);
    QCOMPARE(filesIn(tmp() + "/out"), QStringList());
}

void TestCli::checkAndPreviewWithoutASaveFolder_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("code");
    QTest::addColumn<QByteArray>("out");
    QTest::addColumn<QString>("err");

    // The save folder and the working folder both hold blue.php.
    QTest::newRow("a check without a save folder looks for no file to replace")
        << QStringList {"--save-folder", "", "--check"} << 0 << QByteArray("No problems found.\n")
        << QString();
    QTest::newRow("a check with a save folder finds the file a run would replace")
        << QStringList {"--check"} << 3
        << QByteArray("replace: 1 file in the save folder would be replaced\n1 problem found.\n")
        << QString();
    QTest::newRow("a check with a save folder that is not there is refused as a run is")
        << QStringList {"--save-folder", "{tmp}/none", "--check"} << 2 << QByteArray()
        << "The Save Folder you specified doesn't exist!\n--save-folder: {tmp}/none does not "
           "exist.";
    QTest::newRow("a preview without a save folder prints the page")
        << QStringList {"--save-folder", "", "--preview", "blue"} << 0 << QByteArray("blue")
        << QString();
    QTest::newRow("a preview is refused for what a run would refuse but the save folder")
        << QStringList {"--save-folder", "", "--links", "0", "--preview", "blue"} << 2
        << QByteArray()
        << "The number of links must be greater than 0.\n--links: \"0\" is no count from 1 to "
           "300; give a whole number from 1 to 300, or random.";
    QTest::newRow("a run without a save folder is still refused")
        << QStringList {"--save-folder", ""} << 2 << QByteArray()
        << "You have to specify a folder where you want the pages to be saved.\n--save-folder: no "
           "folder was given; name one with --save-folder DIR.";
}

void TestCli::checkAndPreviewWithoutASaveFolder()
{
    QFETCH(QStringList, args);
    QFETCH(int, code);
    QFETCH(QByteArray, out);
    QFETCH(QString, err);

    makeSite();
    writeFile(tmp() + "/out/blue.php", "an older page");
    writeFile(tmp() + "/blue.php", "a page in the working folder");
    const QStringList before = treeOf(tmp());
    const CliResult r = runCli(expand(baseArgs() + QStringList {"--keyword", "blue"} + args));
    QCOMPARE(QString::fromUtf8(r.err), errorLines(expand({err}).constFirst()));
    QCOMPARE(r.out, out);
    QCOMPARE(r.code, code);
    QCOMPARE(treeOf(tmp()), before);
}

void TestCli::samplesGiveCleanPages_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::newRow("start values") << QStringList();
    QTest::newRow("the fuller sample, with articles and ad blocks") << QStringList {"--templates",
        "{bin}/Presets/Full sample/Templates", "--articles", "{bin}/Presets/Full sample/Articles",
        "--index-template", "{bin}/Presets/Full sample/Index template/full index.htm",
        "--publisher-id", "pub-0000000000000000", "--header", "header.png"};
    QTest::newRow("the fuller sample, spun") << QStringList {"--templates",
        "{bin}/Presets/Full sample/Templates", "--articles", "{bin}/Presets/Full sample/Articles",
        "--index-template", "{bin}/Presets/Full sample/Index template/full index.htm",
        "--publisher-id", "pub-0000000000000000", "--header", "header.png", "--spin"};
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
        // The template's spun text, as written or spun.
        QCOMPARE(preview.out.contains("<strong>{Quick tip|A small tip|Tip}:</strong>"),
            !args.contains("--spin"));
        QVERIFY(preview.out.contains("<strong>Quick tip:</strong>")
            || preview.out.contains("<strong>A small tip:</strong>")
            || preview.out.contains("<strong>Tip:</strong>") || !args.contains("--spin"));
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
    QCOMPARE(QString::fromUtf8(r.err),
        errorLines("The keyword \"c\\x09d\" is not in the keyword list."));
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
    const QRegularExpressionMatch told = QRegularExpression(
        "^zelvaro-cli: The run was stopped\\. (\\d+) page files? (was|were) written\\.\\n$")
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
        errorLines(expand({"The run stopped at the file \"{tmp}/out/page.php\": File too large. 0 "
                           "page files were written."})
                       .constFirst()));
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
    QCOMPARE(QString::fromUtf8(r.err), errorLines(expand({err}).constFirst()));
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
        << "Your file with Random lines of text doesn't exist!\n"
           "--lines: {tmp}/lines.txt is not a regular file.";
    QTest::newRow("a link to a device as the index template is refused")
        << "index link.htm"
        << "/dev/zero" << QStringList {"--index-template", "{tmp}/index link.htm"} << 2
        << "Your Index Template file doesn't exist!\n"
           "--index-template: {tmp}/index link.htm is not a regular file.";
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
    QCOMPARE(QString::fromUtf8(r.err), errorLines(expand({err}).constFirst()));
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
    QCOMPARE(QString::fromUtf8(r.err), errorLines(message.arg(file)));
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
        errorLines("The run stopped: There is not enough memory. 0 page files were written."));
    QCOMPARE(r.code, 1);
    QCOMPARE(r.out, QByteArray());
    // Nothing half-written: no page and no temporary file.
    QCOMPARE(hiddenNames(tmp() + "/out"), QStringList());
    QCOMPARE(filesIn(tmp() + "/out"), QStringList());
}

#include "tst_cli.moc"
