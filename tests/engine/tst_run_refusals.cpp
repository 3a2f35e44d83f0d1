/*
 * Makes real runs in a project folder and compares the status, the message, the observer's events
 * and the files left behind. Two bad endings are kept apart: a refused run writes no page, while a
 * failed one has met an error on a path and reports it with the reason and the number of pages
 * written. Where a test also calls checkPages(), the check must report the same obstacle.
 * Functions ending in _data hold the rows for the test of the same name. File-size limits and
 * permission bits are changed around a run and put back before the outcome is compared.
 */
#include "common/RunProject.h"
#include "common/TestFiles.h"
#include "engine/check/RunCheck.h"
#include "settings/DataFileParser.h"

#include <QDir>
#include <QFileInfo>
#include <QTest>

#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace zelvaro;
using namespace zelvaro::test;

// What a run refuses before its first page, and what stops it part of the way: each with what
// the check finds beforehand.
class TestRunRefusals : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void refusedRunTouchesNothing();
    void failureStopsTheRun_data();
    void failureStopsTheRun();
    void pageTooLargeStopsTheRunAndIsFoundByTheCheck();
    void checkFindsBrokenBracesInCells();
    void unreadableIndexTemplateFailsBeforeTheFirstPage();
    void failedWriteKeepsTheOldPage();
    void outputOverASourceIsRefused_data();
    void outputOverASourceIsRefused();
    void saveFolderPermissions_data();
    void saveFolderPermissions();
    void blockedOutputsAreRefusedBeforeWriting_data();
    void blockedOutputsAreRefusedBeforeWriting();
    void unreadableSourceFailsBeforeTheFirstPage_data();
    void unreadableSourceFailsBeforeTheFirstPage();
    void dataForOtherKeywordsIsRefused_data();
    void dataForOtherKeywordsIsRefused();
};

void TestRunRefusals::initTestCase()
{
    // Reasons such as "File too large" and "Permission denied" are compared as English text, so
    // this has to come before the tests, whatever language the machine is set to.
    useUntranslatedSystemMessages();
}

void TestRunRefusals::dataForOtherKeywordsIsRefused_data()
{
    QTest::addColumn<QStringList>("keywords");
    QTest::addColumn<QStringList>("written");
    QTest::newRow("the list's own keywords run")
        << QStringList {"a", "b"} << QStringList {"a.php", "b.php"};
    QTest::newRow("a keyword more than the rows is refused")
        << QStringList {"a", "b", "c"} << QStringList();
    QTest::newRow("a row less than the keywords is refused") << QStringList {"a"} << QStringList();
    QTest::newRow("the keywords in another order are refused")
        << QStringList {"b", "a"} << QStringList();
}

// The table and the keyword list are set separately, so they can disagree. They must match in
// number and in order: {"b", "a"} has the right keywords and is still refused.
void TestRunRefusals::dataForOtherKeywordsIsRefused()
{
    QFETCH(QStringList, keywords);
    QFETCH(QStringList, written);

    RunProject p("%%city%%");
    DataFileParser parser(QStringLiteral("The data file"), false);
    parser.feed("keyword,city\na,A\nb,B\n");
    QVERIFY(parser.finish());
    p.settings.data = parser.takeTable();
    p.settings.keywords = keywords;
    const RunOutcome outcome = p.run();
    QCOMPARE(outcome.message,
        written.isEmpty() ? QStringLiteral("The rows of data do not match the keyword list.")
                          : QStringLiteral("Pages created!"));
    QCOMPARE(p.written(), written);
    if (!written.isEmpty())
        QCOMPARE(readFile(p.out("b.php")), QByteArray("B"));
}

void TestRunRefusals::refusedRunTouchesNothing()
{
    RunProject p;
    p.settings.keywords = {"a"};
    p.settings.indexTemplate = p.dir.filePath("missing.htm");
    const RunOutcome outcome = p.run();
    QCOMPARE(outcome.status, RunStatus::Refused);
    QCOMPARE(outcome.message, QString("Your Index Template file doesn't exist!"));
    // Not even the opening "busy" event is sent, so a refusal comes before the observer hears of a
    // run.
    QVERIFY(p.observer.events.isEmpty());
    QVERIFY(p.written().isEmpty());
}

void TestRunRefusals::failureStopsTheRun_data()
{
    QTest::addColumn<QString>("bad"); // the second of three keywords
    QTest::addColumn<QString>("reason");
    // The page of a long keyword is past the file-size limit.
    QTest::newRow("a page over the file-size limit") << QString(200, u'b') << "File too large";
}

// The middle keyword of three breaks the run, so both sides can be seen: the page before it stays
// and the one after it is never made. With 200 letters its page passes the limit of 100 bytes,
// while its file name has 204 characters and is within the 255 a Linux file name may have.
void TestRunRefusals::failureStopsTheRun()
{
    QFETCH(QString, bad);
    QFETCH(QString, reason);
    RunProject p;
    p.settings.keywords = {"a", bad, "c"};
    p.settings.indexTemplate = writeFile(p.dir.filePath("i.htm"), "I");
    makeDir(p.dir.filePath("out/x"));

    // The limit object lives only as long as the lambda, so it covers the run and not the
    // comparisons and file reads that follow.
    const RunOutcome outcome = [&] {
        const FileSizeLimit limit(100);
        return p.run();
    }();
    QCOMPARE(outcome.status, RunStatus::Failed);
    QCOMPARE(outcome.failure.path, p.out(bad + ".php"));
    QCOMPARE(outcome.failure.reason, reason);
    QCOMPARE(outcome.failure.pagesWritten, 1);
    QCOMPARE(outcome.message,
        "The run stopped at the file \"" + p.out(bad + ".php") + "\": " + reason
            + ". 1 page file was written.");
    // The total of 4 is three pages and the index page. The failing page sends no "page 2/4";
    // "idle" comes before "failed".
    QCOMPARE(p.observer.events, (QStringList {"busy 4", "page 1/4", "idle", "failed"}));
    QCOMPARE(p.written(), QStringList {"a.php"});
    QVERIFY(QDir(p.dir.filePath("out/x")).isEmpty());
}

// Worked size: each place takes 1,048,576 letters and two brackets, so 300 places give 314,573,400
// bytes, over the limit of 268,435,456. The check has to find this from the same settings the run
// uses, and the run then stops at that page.
void TestRunRefusals::pageTooLargeStopsTheRunAndIsFoundByTheCheck()
{
    // 300 places for a 1 MB cell make a 300 MB page; its neighbours are a few bytes.
    RunProject p(QByteArray("[%%body%%]").repeated(300));
    DataFileParser parser(QStringLiteral("The data file"), false);
    parser.feed("keyword,body\na,x\nb," + QByteArray(1 << 20, 'y') + "\nc,z\n");
    QVERIFY(parser.finish());
    p.settings.data = parser.takeTable();
    p.settings.keywords = p.settings.data.keywords();

    RandomSource random(1);
    const CheckOutcome check = checkPages(p.settings, random);
    QCOMPARE(check.status, RunStatus::Completed);
    QCOMPARE(check.report(),
        (QStringList {
            "too big: the page of \"b\" would be larger than 256 MB", "1 problem found."}));
    QVERIFY(p.written().isEmpty());

    const RunOutcome outcome = p.run();
    QCOMPARE(outcome.status, RunStatus::Failed);
    QCOMPARE(outcome.failure.path, p.out("b.php"));
    QCOMPARE(outcome.message,
        "The run stopped at the file \"" + p.out("b.php")
            + "\": the page of \"b\" would be larger than 256 MB. 1 page file was written.");
    QCOMPARE(p.written(), QStringList {"a.php"});
}

void TestRunRefusals::checkFindsBrokenBracesInCells()
{
    // Cells spin with the page, so their braces are looked at as a source's; the second row's
    // cell spans lines 3 and 4 of the file.
    RunProject p("{%%intro%%|%%key word%%}");
    p.settings.spin = true;
    DataFileParser parser(QStringLiteral("The data file"), false);
    parser.feed("keyword,intro\na,{fine|good}\nb,\"one\n{two|\"\nc,x|y}\n");
    QVERIFY(parser.finish());
    p.settings.data = parser.takeTable();
    p.settings.keywords = p.settings.data.keywords();
    RandomSource random(1);
    const CheckOutcome check = checkPages(p.settings, random);
    QCOMPARE(check.report(),
        (QStringList {"spin: \"{\" without its \"}\" (from column \"intro\" of the data, line 4)",
            "spin: \"}\" without its \"{\" (from column \"intro\" of the data, line 5)",
            "2 problems found."}));
}

void TestRunRefusals::unreadableIndexTemplateFailsBeforeTheFirstPage()
{
    // /proc/self/mem passes every file test, and its first read fails.
    RunProject p;
    p.settings.keywords = {"a", "b"};
    p.settings.indexTemplate = QStringLiteral("/proc/self/mem");
    // A missing index template is refused, but this one exists, so the run begins and fails when
    // it reads the file. Address 0 of the process is not mapped, which gives the input/output
    // error.
    const RunOutcome outcome = p.run();
    QCOMPARE(outcome.status, RunStatus::Failed);
    QCOMPARE(outcome.failure.path, QStringLiteral("/proc/self/mem"));
    QCOMPARE(outcome.failure.reason, QStringLiteral("Input/output error"));
    // Both keywords are good, so zero pages means that the index template is read before page one,
    // not when the index page is due.
    QCOMPARE(outcome.pagesWritten, 0);
    QVERIFY(p.written().isEmpty());
}

void TestRunRefusals::failedWriteKeepsTheOldPage()
{
    // A file size limit makes the write fail part of the way through.
    RunProject p(QByteArray(64 * 1024, 'x'));
    p.settings.keywords = {"big", "next"};
    // The page to be replaced already exists. The new page is 65,536 bytes and the limit 4,096, so
    // at most a sixteenth of it can be written.
    writeFile(p.out("big.php"), "the page of an earlier run");
    // By default SIGXFSZ ends the process. Once it is ignored, the write returns an error instead,
    // and the run can report it.
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit old {};
    getrlimit(RLIMIT_FSIZE, &old);
    rlimit small = old;
    small.rlim_cur = 4096;
    setrlimit(RLIMIT_FSIZE, &small);
    const RunOutcome outcome = p.run();
    // The limit holds for the whole process, so it is lifted before a comparison can leave the
    // function.
    setrlimit(RLIMIT_FSIZE, &old);

    QCOMPARE(outcome.status, RunStatus::Failed);
    QCOMPARE(outcome.failure.path, p.out("big.php"));
    QCOMPARE(outcome.failure.pagesWritten, 0);
    QCOMPARE(outcome.failure.reason, QString("File too large"));
    // No temporary file is left, and the old page is whole.
    QCOMPARE(p.written(), QStringList {"big.php"});
    QCOMPARE(readFile(p.out("big.php")), QByteArray("the page of an earlier run"));
}

void TestRunRefusals::outputOverASourceIsRefused_data()
{
    QTest::addColumn<QString>("keyword");
    QTest::addColumn<QString>("source"); // relative to the save folder, which holds the templates
    QTest::addColumn<bool>("refused");
    QTest::newRow("no page name clashes: the templates stay") << "blue"
                                                              << "" << false;
    QTest::newRow("a page named like a template") << "page"
                                                  << "page.htm" << true;
    QTest::newRow("the index page over the index template") << "blue"
                                                            << "index.htm" << true;
    QTest::newRow("a page over the lines file") << "lines"
                                                << "lines.htm" << true;
}

void TestRunRefusals::outputOverASourceIsRefused()
{
    QFETCH(QString, keyword);
    QFETCH(QString, source);
    QFETCH(bool, refused);
    RunProject p;
    // The save folder is the templates folder, reached by another spelling.
    p.settings.saveFolder = p.settings.templateFolder + "/.";
    // Pages must end in .htm here, or the keyword "page" could not make page.htm and meet the
    // template.
    p.settings.pageKind = PageKind::Htm;
    writeFile(p.dir.filePath("t/page.htm"), "%%key word%% %%randomtext%%");
    // The index template and the lines file lie in the save folder only where a row says so.
    const QString elsewhere
        = p.dir.filePath(source == "index.htm" || source == "lines.htm" ? "t/" : "");
    p.settings.indexTemplate = writeFile(elsewhere + "index.htm", "INDEX");
    p.settings.linesFile = writeFile(elsewhere + "lines.htm", "a line");
    // A harmless keyword comes first: a run that noticed the clash only on reaching it would
    // already have left first.htm behind.
    p.settings.keywords = {"first", keyword};
    const QByteArray before = readFile(p.dir.filePath("t/page.htm"));

    const RunOutcome outcome = p.run();
    if (!refused) {
        QCOMPARE(outcome.status, RunStatus::Completed);
        QCOMPARE(readFile(p.dir.filePath("t/page.htm")), before);
        return;
    }
    QCOMPARE(outcome.status, RunStatus::Refused);
    const QString file = source == "lines.htm" ? p.settings.linesFile
        : source == "index.htm"                ? p.settings.indexTemplate
                                               : p.dir.filePath("t/" + source);
    QCOMPARE(outcome.message,
        "The file \"" + file
            + "\" is one of the sources of this run and a page would "
              "replace it. Choose another save folder.");
    QVERIFY(!QFile::exists(p.dir.filePath("t/first.htm")));
    QCOMPARE(readFile(p.dir.filePath("t/page.htm")), before);
}

void TestRunRefusals::saveFolderPermissions_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<bool>("writable");
    // Files can be made in a folder of mode 0300 although its names cannot be listed, so neither
    // the check nor the run may depend on a listing.
    QTest::newRow("read and enter only: refused before the run") << 0500 << false;
    QTest::newRow("write and enter without listing: the pages are written") << 0300 << true;
}

void TestRunRefusals::saveFolderPermissions()
{
    if (geteuid() == 0)
        QSKIP("permission bits do not stop the superuser");
    QFETCH(int, mode);
    QFETCH(bool, writable);
    RunProject p;
    p.settings.keywords = {"a", "b"};
    QCOMPARE(::chmod(QFile::encodeName(p.settings.saveFolder).constData(), mode_t(mode)), 0);
    RandomSource random(1);
    // Both calls are made while the mode is in force and compared only afterwards: a failed
    // comparison returns at once and would leave the folder locked, and p.written() has to list
    // the folder.
    const CheckOutcome check = checkPages(p.settings, random);
    const RunOutcome outcome = p.run();
    ::chmod(QFile::encodeName(p.settings.saveFolder).constData(), 0700);
    const QStringList findings = writable
        ? QStringList {"No problems found."}
        : QStringList {"blocked: the folder \"" + p.settings.saveFolder
                + "\" cannot be written to: Permission denied",
            "1 problem found."};
    QCOMPARE(check.report(), findings);
    if (writable) {
        QCOMPARE(outcome.message, QString("Pages created!"));
        QCOMPARE(p.written(), (QStringList {"a.php", "b.php"}));
        return;
    }
    QCOMPARE(outcome.status, RunStatus::Refused);
    QCOMPARE(outcome.message,
        "The folder \"" + p.settings.saveFolder + "\" cannot be written to: Permission denied.");
    QVERIFY(p.observer.events.isEmpty());
    QCOMPARE(p.written(), QStringList());
}

void TestRunRefusals::blockedOutputsAreRefusedBeforeWriting_data()
{
    QTest::addColumn<QString>("folderAt"); // in the save folder
    QTest::addColumn<QString>("siteAddress");
    QTest::addColumn<QStringList>("otherFindings"); // of the check
    // A folder at a page's name or the index page's name is counted here as a file that would be
    // replaced, besides being reported as blocked. The sitemap's name is not counted, so that row
    // expects one finding instead of two.
    const QStringList taken {"replace: 1 file in the save folder would be replaced"};
    QTest::newRow("a folder at a page's name") << "b.php" << QString() << taken;
    QTest::newRow("a folder at the index page's name") << "index.php" << QString() << taken;
    QTest::newRow("a folder at the sitemap's name") << "sitemap.xml"
                                                    << "https://example.com" << QStringList();
}

void TestRunRefusals::blockedOutputsAreRefusedBeforeWriting()
{
    QFETCH(QString, folderAt);
    QFETCH(QString, siteAddress);
    QFETCH(QStringList, otherFindings);
    RunProject p;
    p.settings.keywords = {"a", "b", "c"};
    p.settings.indexTemplate = writeFile(p.dir.filePath("i.htm"), "I");
    p.settings.siteAddress = siteAddress;
    // The folder stands where an output file should go. Even when only the second page, the index
    // page or the sitemap is affected, page a must not be written first.
    makeDir(p.out(folderAt));

    const RunOutcome outcome = p.run();
    QCOMPARE(outcome.status, RunStatus::Refused);
    QCOMPARE(outcome.message,
        "The file \"" + p.out(folderAt) + "\" cannot be written: a folder stands there.");
    QVERIFY(p.observer.events.isEmpty());
    QCOMPARE(p.written(), QStringList());

    RandomSource random(1);
    const CheckOutcome check = checkPages(p.settings, random);
    QCOMPARE(check.status, RunStatus::Completed);
    const QStringList expected = otherFindings
        + QStringList {"blocked: the file \"" + p.out(folderAt)
                + "\" cannot be written: a folder stands there",
            otherFindings.isEmpty() ? QString("1 problem found.") : QString("2 problems found.")};
    QCOMPARE(check.report(), expected);
}

void TestRunRefusals::unreadableSourceFailsBeforeTheFirstPage_data()
{
    QTest::addColumn<QString>("source");
    QTest::newRow("a template") << "t/page.txt";
    QTest::newRow("an article") << "a/article.txt";
    QTest::newRow("the lines file") << "lines.txt";
    QTest::newRow("the index template") << "index.htm";
}

void TestRunRefusals::unreadableSourceFailsBeforeTheFirstPage()
{
    if (geteuid() == 0)
        QSKIP("permission bits do not stop the superuser");
    QFETCH(QString, source);
    // The template asks for a random line and for no article, yet the article row must fail as
    // well: a source is read because it is set, not because a page uses it.
    RunProject p("%%key word%% %%randomtext%%");
    p.settings.keywords = {"a", "b"};
    p.settings.articleFolder = QFileInfo(writeFile(p.dir.filePath("a/article.txt"), "x")).path();
    p.settings.linesFile = writeFile(p.dir.filePath("lines.txt"), "a line");
    p.settings.indexTemplate = writeFile(p.dir.filePath("index.htm"), "INDEX");
    const QString path = p.dir.filePath(source);
    // With only the owner's write bit the file still exists, but opening it for reading is denied.
    // That makes the run fail, where a missing index template makes it refused.
    QVERIFY(QFile::setPermissions(path, QFile::WriteOwner));
    const RunOutcome outcome = p.run();
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
    QCOMPARE(outcome.status, RunStatus::Failed);
    QCOMPARE(outcome.failure.path, path);
    QCOMPARE(outcome.failure.reason, QString("Permission denied"));
    QCOMPARE(outcome.pagesWritten, 0);
    QVERIFY(p.written().isEmpty());
}

QTEST_GUILESS_MAIN(TestRunRefusals)
#include "tst_run_refusals.moc"
