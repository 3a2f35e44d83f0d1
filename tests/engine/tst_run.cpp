#include "common/Recorders.h"
#include "common/TestFiles.h"
#include "engine/check/RunCheck.h"
#include "engine/compose/LinkBlocks.h"
#include "engine/compose/PageComposer.h"
#include "engine/run/GenerationRun.h"
#include "engine/run/PageWriter.h"
#include "engine/run/RunRecord.h"
#include "engine/run/RunSources.h"
#include "engine/similarity/PageSimilarity.h"
#include "pools/FileSystemError.h"
#include "pools/FolderWriter.h"
#include "settings/DataFileParser.h"

#include <QDateTime>
#include <QDirIterator>
#include <QFileInfo>

#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>
#include <atomic>

#include <csignal>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace zelvaro;
using namespace zelvaro::test;

class TestRun : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void fileNames_data();
    void fileNames();
    void runWritesEveryPageThenTheIndex();
    void withoutIndexTemplateAnOldIndexStays();
    void laterPageWinsASharedName();
    void refusedRunTouchesNothing();
    void failureStopsTheRun_data();
    void failureStopsTheRun();
    void pageTooLargeStopsTheRunAndIsFoundByTheCheck();
    void checkFindsBrokenBracesInCells();
    void sourcesAreReadBeforeTheFirstPage_data() { writerThreads_data(); }
    void sourcesAreReadBeforeTheFirstPage();
    void unreadableIndexTemplateFailsBeforeTheFirstPage();
    void stopFlagEndsTheRunAfterThePageBeingWritten_data() { writerThreads_data(); }
    void stopFlagEndsTheRunAfterThePageBeingWritten();
    void failureLeavesExactlyThePagesBeforeIt_data() { writerThreads_data(); }
    void failureLeavesExactlyThePagesBeforeIt();
    void workersWriteTheSamePagesAndFigures();
    void symlinkAtAPageIsReplacedNotFollowed();
    void failedWriteKeepsTheOldPage();
    void specialFilesAtAPageNameKeepTheirContent_data();
    void specialFilesAtAPageNameKeepTheirContent();
    void outputOverASourceIsRefused_data();
    void outputOverASourceIsRefused();
    void saveFolderPermissions_data();
    void saveFolderPermissions();
    void blockedOutputsAreRefusedBeforeWriting_data();
    void blockedOutputsAreRefusedBeforeWriting();
    void unreadableSourceFailsBeforeTheFirstPage_data();
    void unreadableSourceFailsBeforeTheFirstPage();
    void seededRunsAreByteIdentical();
    void everyLinkReachesItsPage_data();
    void everyLinkReachesItsPage();
    void outcomeTellsWhatWasReplaced();
    void stoppedRunDescribesThePagesWritten();
    void linkAllNeedsLinksAndTwoPages_data();
    void linkAllNeedsLinksAndTwoPages();
    void dataForOtherKeywordsIsRefused_data();
    void dataForOtherKeywordsIsRefused();
    void leftTemporariesAreRemovedAndReported();
    void stopAfterTheIndexPageLeavesTheSitemapUnwritten();
    void checkCountsADanglingLinkAsReplaced();
    void seededIndexPageIsKnown();
    void inboundFiguresAreThoseOfThePages();
    void checkIsTheSameOnAnyNumberOfThreads();
    void writersMeasureThePagesAsWritten_data() { writerThreads_data(); }
    void writersMeasureThePagesAsWritten();
    void unchangedFilesAreLeftAlone_data();
    void unchangedFilesAreLeftAlone();
    void unchangedCheckSeesEarlierPagesOfTheSameName_data() { writerThreads_data(); }
    void unchangedCheckSeesEarlierPagesOfTheSameName();

private:
    static void writerThreads_data();
    static PageWriter::Threads threadUse();

    struct Project
    {
        QTemporaryDir dir;
        ProjectSettings settings;
        RecordingObserver observer;

        explicit Project(const QByteArray &pageTemplate = "%%key word%%")
        {
            settings.templateFolder = makeDir(dir.filePath("t"));
            writeFile(dir.filePath("t/page.txt"), pageTemplate);
            settings.saveFolder = makeDir(dir.filePath("out"));
        }
        RunOutcome run(quint64 seed = 1)
        {
            RandomSource random(seed);
            return makePages(settings, random, observer);
        }
        QString out(const QString &name) const { return dir.filePath("out/" + name); }
        QStringList written() const
        {
            QStringList names = QDir(dir.filePath("out")).entryList(QDir::Files | QDir::Hidden);
            names.sort();
            return names;
        }
    };
};

void TestRun::initTestCase()
{
    useUntranslatedSystemMessages();
}

void TestRun::outcomeTellsWhatWasReplaced()
{
    Project p("%%key word%%");
    p.settings.keywords = {"a", "b", "c"};
    p.settings.indexTemplate = p.dir.filePath("index.txt");
    writeFile(p.settings.indexTemplate, "index");
    p.settings.siteAddress = "https://example.com/";
    writeFile(p.out("b.php"), "old b");
    writeFile(p.out("index.php"), "old index");
    // A link at the sitemap's name is replaced, its target left alone.
    writeFile(p.dir.filePath("elsewhere.xml"), "kept");
    QVERIFY(QFile::link(p.dir.filePath("elsewhere.xml"), p.out("sitemap.xml")));

    const RunOutcome outcome = p.run();
    QCOMPARE(outcome.status, RunStatus::Completed);
    QVERIFY(outcome.indexWritten);
    QVERIFY(outcome.sitemapWritten);
    QCOMPARE(outcome.replacedNames(), (QStringList {"b.php", "index.php", "sitemap.xml"}));
    QCOMPARE(readFile(p.dir.filePath("elsewhere.xml")), QByteArray("kept"));
    QVERIFY(!QFileInfo(p.out("sitemap.xml")).isSymLink());
    QVERIFY(readFile(p.out("sitemap.xml")).contains("<loc>https://example.com/index.php</loc>"));
    // No links in these pages: every page is an orphan.
    QCOMPARE(outcome.orphans, (QStringList {"a.php", "b.php", "c.php"}));
    QCOMPARE(outcome.inbound.max, 0);
}

void TestRun::dataForOtherKeywordsIsRefused_data()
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

void TestRun::dataForOtherKeywordsIsRefused()
{
    QFETCH(QStringList, keywords);
    QFETCH(QStringList, written);

    Project p("%%city%%");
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

void TestRun::stoppedRunDescribesThePagesWritten()
{
    // Stopped before the first page: nothing written, nothing replaced, no orphans counted.
    Project p("%%randomlinksverticle%%");
    p.settings.keywords = {"a", "b"};
    writeFile(p.out("a.php"), "old");
    RandomSource random(3);
    const std::atomic<bool> stop = true;
    const RunOutcome outcome = makePages(p.settings, random, p.observer, &stop);
    QCOMPARE(outcome.status, RunStatus::Cancelled);
    QCOMPARE(outcome.pagesWritten, 0);
    QCOMPARE(outcome.replacedNames(), QStringList());
    QCOMPARE(outcome.orphans, QStringList());
    QCOMPARE(readFile(p.out("a.php")), QByteArray("old"));
}

void TestRun::linkAllNeedsLinksAndTwoPages_data()
{
    QTest::addColumn<QStringList>("keywords");
    QTest::addColumn<QStringList>("orphans");
    // One file for both keywords: no other page can link to it.
    QTest::newRow("one distinct page") << QStringList {"a b", "a-b"} << QStringList {"a-b.php"};
    QTest::newRow("two pages") << QStringList {"a", "b"} << QStringList();
    QTest::newRow("clash among many") << QStringList {"a", "b", "c d", "c-d", "e"} << QStringList();
}

void TestRun::linkAllNeedsLinksAndTwoPages()
{
    QFETCH(QStringList, keywords);
    QFETCH(QStringList, orphans);
    for (const quint64 seed : {1, 2, 3, 4}) {
        Project p("%%randomlinkshorizontal%%");
        p.settings.keywords = keywords;
        p.settings.linkMode = LinkMode::Specific;
        p.settings.linkCount = "1";
        p.settings.linkAll = true;
        const RunOutcome outcome = p.run(seed);
        QCOMPARE(outcome.status, RunStatus::Completed);
        QCOMPARE(outcome.orphans, orphans);
        // Each page still holds exactly one link.
        for (const QString &name : p.written())
            QCOMPARE(readFile(p.out(name)).count("<a href="), 1);
    }
}

void TestRun::everyLinkReachesItsPage_data()
{
    QTest::addColumn<QStringList>("keywords");
    QTest::newRow("quotes, angle brackets, hash, question mark and percent")
        << QStringList {"mom's pie", "what?", "a#b", "100%", "say \"<hi>\"", "plain one"};
    QTest::newRow("names that read as a scheme")
        << QStringList {"javascript:alert(1)", "mailto:x", "c:drive", "http:evil", "plain one"};
    QTest::newRow("names that read as HTML entities")
        << QStringList {"&sol;y", "a&lt;b", "a&copy.x", "R&D", "&#47;z", "plain one"};
    QTest::newRow("bytes a path segment cannot hold") << QStringList {
        "[a]{b}", "a`b^c|d", QString::fromUtf8("caf\xc3\xa9 \xc3\xbcn"), "x y~z", "plain one"};
    QTest::newRow("sub-delimiters, which a path segment holds as they are")
        << QStringList {"semi;colon=eq", "@home", "a+b,c", "(x)*!$", "plain one"};
}

void TestRun::everyLinkReachesItsPage()
{
    QFETCH(QStringList, keywords);
    Project p("%%randomlinksverticle%%");
    p.settings.keywords = keywords;
    p.settings.linkMode = LinkMode::Specific;
    p.settings.linkCount = "60";
    p.settings.indexTemplate = writeFile(p.dir.filePath("i.htm"), "%%randomlinkshorizontal%%");
    QCOMPARE(p.run().status, RunStatus::Completed);
    const QStringList files = p.written();
    QStringList expected {"index.php"};
    for (const QString &keyword : keywords)
        expected.append(QString(keyword).replace(u' ', u'-') + ".php");
    expected.sort();
    QCOMPARE(files, expected);

    // Each address, read back as a browser reads it, is a relative path to a page the run
    // wrote: no scheme, no entity, no folder; with 60 links a page, every keyword is linked.
    const QRegularExpression href("href='([^']*)'>(.*?)</a>");
    const QRegularExpression pathSegment("^[A-Za-z0-9._~!$()*+,;=@%-]+$");
    QSet<QString> linked;
    for (const QString &file : files) {
        const QByteArray page = readFile(p.out(file));
        int links = 0;
        for (const QRegularExpressionMatch &m : href.globalMatch(QString::fromUtf8(page))) {
            const QString address = m.captured(1);
            QVERIFY2(pathSegment.match(address).hasMatch(), qPrintable(address));
            QVERIFY2(QUrl(address).isRelative(), qPrintable(address));
            const QString target = QUrl::fromPercentEncoding(address.toUtf8());
            QVERIFY2(files.contains(target), qPrintable(address));
            // The link text is the keyword as typed.
            QCOMPARE(minusSpelling(m.captured(2).toUtf8()) + ".php", target.toUtf8());
            linked.insert(target);
            ++links;
        }
        QCOMPARE(links, 60);
    }
    QCOMPARE(linked.size(), keywords.size());
}

void TestRun::fileNames_data()
{
    QTest::addColumn<QString>("keyword");
    QTest::addColumn<int>("pageType");
    QTest::addColumn<QString>("file");
    QTest::newRow("blue widgets, PHP")
        << "blue widgets" << int(PageKind::Php) << "blue-widgets.php";
    QTest::newRow("blue widgets, HTM")
        << "blue widgets" << int(PageKind::Htm) << "blue-widgets.htm";
    QTest::newRow("capitals kept, HTML")
        << "Cheap Flights" << int(PageKind::Html) << "Cheap-Flights.html";
    QTest::newRow("two spaces, two dashes") << "a  b" << int(PageKind::Php) << "a--b.php";
    QTest::newRow("leading and trailing space") << " x " << int(PageKind::Php) << "-x-.php";
    QTest::newRow("punctuation and accents kept")
        << "caf\u00e9 & co." << int(PageKind::Php) << "caf\u00e9-&-co..php";
}

void TestRun::fileNames()
{
    QFETCH(QString, keyword);
    QFETCH(int, pageType);
    QFETCH(QString, file);
    Project p;
    p.settings.keywords = {keyword};
    p.settings.pageKind = PageKind(pageType);
    p.settings.saveFolder += u'/'; // a trailing separator changes nothing
    QCOMPARE(p.run().status, RunStatus::Completed);
    QCOMPARE(p.written(), QStringList {file});
    QCOMPARE(readFile(p.out(file)), keyword.toUtf8());
}

void TestRun::runWritesEveryPageThenTheIndex()
{
    Project p("<%%key word%%>");
    p.settings.keywords = {"one", "index", "three"};
    p.settings.indexTemplate = writeFile(p.dir.filePath("i.htm"), "INDEX %%key word%%");
    writeFile(p.out("three.php"), "an older, longer page that is replaced");
    const RunOutcome outcome = p.run();
    QCOMPARE(outcome.status, RunStatus::Completed);
    QCOMPARE(outcome.message, QString("Pages created!"));
    QCOMPARE(p.observer.events,
        (QStringList {"busy 4", "page 1/4", "page 2/4", "page 3/4", "page 4/4", "idle"}));
    QCOMPARE(p.written(), (QStringList {"index.php", "one.php", "three.php"}));
    QCOMPARE(readFile(p.out("one.php")), QByteArray("<one>"));
    QCOMPARE(readFile(p.out("three.php")), QByteArray("<three>"));
    // The keyword index got its page first; the index page replaced it.
    QCOMPARE(readFile(p.out("index.php")), QByteArray("INDEX %%key word%%"));
}

void TestRun::withoutIndexTemplateAnOldIndexStays()
{
    Project p;
    p.settings.keywords = {"a"};
    p.settings.pageKind = PageKind::Html;
    writeFile(p.out("index.html"), "old index");
    QCOMPARE(p.run().status, RunStatus::Completed);
    QCOMPARE(readFile(p.out("index.html")), QByteArray("old index"));
    QCOMPARE(p.observer.events.first(), QString("busy 1"));
}

void TestRun::laterPageWinsASharedName()
{
    Project p;
    p.settings.keywords = {"blue widgets", "blue-widgets"};
    QCOMPARE(p.run().status, RunStatus::Completed);
    QCOMPARE(p.written(), QStringList {"blue-widgets.php"});
    QCOMPARE(readFile(p.out("blue-widgets.php")), QByteArray("blue-widgets"));
}

void TestRun::refusedRunTouchesNothing()
{
    Project p;
    p.settings.keywords = {"a"};
    p.settings.indexTemplate = p.dir.filePath("missing.htm");
    const RunOutcome outcome = p.run();
    QCOMPARE(outcome.status, RunStatus::Refused);
    QCOMPARE(outcome.message, QString("Your Index Template file doesn't exist!"));
    QVERIFY(p.observer.events.isEmpty());
    QVERIFY(p.written().isEmpty());
}

void TestRun::failureStopsTheRun_data()
{
    QTest::addColumn<QString>("bad"); // the second of three keywords
    QTest::addColumn<QString>("reason");
    // The page of a long keyword is past the file-size limit.
    QTest::newRow("a page over the file-size limit") << QString(200, u'b') << "File too large";
}

void TestRun::failureStopsTheRun()
{
    QFETCH(QString, bad);
    QFETCH(QString, reason);
    Project p;
    p.settings.keywords = {"a", bad, "c"};
    p.settings.indexTemplate = writeFile(p.dir.filePath("i.htm"), "I");
    makeDir(p.dir.filePath("out/x"));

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
    QCOMPARE(p.observer.events, (QStringList {"busy 4", "page 1/4", "idle", "failed"}));
    QCOMPARE(p.written(), QStringList {"a.php"});
    QVERIFY(QDir(p.dir.filePath("out/x")).isEmpty());
}

void TestRun::pageTooLargeStopsTheRunAndIsFoundByTheCheck()
{
    // 300 places for a 1 MB cell make a 300 MB page; its neighbours are a few bytes.
    Project p(QByteArray("[%%body%%]").repeated(300));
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

void TestRun::checkFindsBrokenBracesInCells()
{
    // Cells spin with the page, so their braces are looked at as a source's; the second row's
    // cell spans lines 3 and 4 of the file.
    Project p("{%%intro%%|%%key word%%}");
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

void TestRun::writerThreads_data()
{
    QTest::addColumn<int>("writerThreads");
    QTest::addColumn<bool>("allFromTheStart");
    QTest::newRow("one page at a time on the calling thread") << 0 << true;
    QTest::newRow("one worker") << 1 << true;
    QTest::newRow("three workers") << 3 << true;
    QTest::newRow("eight workers") << 8 << true;
    QTest::newRow("as many of eight workers as help") << 8 << false;
}

PageWriter::Threads TestRun::threadUse()
{
    QFETCH(bool, allFromTheStart);
    return allFromTheStart ? PageWriter::Threads::All : PageWriter::Threads::AsManyAsHelp;
}

void TestRun::sourcesAreReadBeforeTheFirstPage()
{
    // A template that vanishes or changes after the first page changes no page.
    QFETCH(int, writerThreads);
    struct ChangingObserver : RecordingObserver
    {
        QString victim;
        void pageWritten(int written, int total) override
        {
            RecordingObserver::pageWritten(written, total);
            if (written == 1)
                QFile::remove(victim);
            if (written == 2)
                writeFile(victim, "changed %%key word%%");
        }
    };
    Project p("page %%key word%%");
    for (int i = 0; i < 200; ++i)
        p.settings.keywords.append(QString("k%1").arg(i, 3, 10, QChar('0')));
    ChangingObserver observer;
    observer.victim = p.dir.filePath("t/page.txt");
    ContentPools pools;
    fillPools(p.settings, pools);
    RandomSource random(5);
    PageComposer composer(p.settings, pools, random);
    PageWriter run(p.settings, composer);
    run.setObserver(&observer);
    run.setWriterThreads(writerThreads, threadUse());
    run.writePages();
    QCOMPARE(run.pagesWritten(), 200);
    for (const QString &name : p.written())
        QCOMPARE(readFile(p.out(name)), ("page " + name.chopped(4)).toUtf8());
}

void TestRun::unreadableIndexTemplateFailsBeforeTheFirstPage()
{
    // /proc/self/mem passes every file test, and its first read fails.
    Project p;
    p.settings.keywords = {"a", "b"};
    p.settings.indexTemplate = QStringLiteral("/proc/self/mem");
    const RunOutcome outcome = p.run();
    QCOMPARE(outcome.status, RunStatus::Failed);
    QCOMPARE(outcome.failure.path, QStringLiteral("/proc/self/mem"));
    QCOMPARE(outcome.failure.reason, QStringLiteral("Input/output error"));
    QCOMPARE(outcome.pagesWritten, 0);
    QVERIFY(p.written().isEmpty());
}

void TestRun::stopFlagEndsTheRunAfterThePageBeingWritten()
{
    QFETCH(int, writerThreads);
    std::atomic<bool> stop {false};
    struct StoppingObserver : RecordingObserver
    {
        std::atomic<bool> *stop = nullptr;
        void pageWritten(int written, int total) override
        {
            RecordingObserver::pageWritten(written, total);
            if (written == 3)
                *stop = true;
        }
    };
    Project p("page %%key word%%");
    for (int i = 0; i < 2000; ++i)
        p.settings.keywords.append(QString("k%1").arg(i, 4, 10, QChar('0')));
    p.settings.indexTemplate = writeFile(p.dir.filePath("i.htm"), "INDEX");
    StoppingObserver observer;
    observer.stop = &stop;
    ContentPools pools;
    fillPools(p.settings, pools);
    RandomSource random(1);
    PageComposer composer(p.settings, pools, random);
    PageWriter run(p.settings, composer);
    run.setObserver(&observer);
    run.setStopFlag(&stop);
    run.setWriterThreads(writerThreads, threadUse());
    run.writePages();
    QVERIFY(run.stopped());
    // One page at a time stops right after the third page; writer threads finish the pages
    // they hold, and never leave a page half written.
    const QStringList written = p.written();
    if (writerThreads == 0)
        QCOMPARE(written, (QStringList {"k0000.php", "k0001.php", "k0002.php"}));
    QCOMPARE(written.size(), run.pagesWritten());
    QVERIFY(written.size() >= 3 && written.size() < 2000);
    for (const QString &name : written)
        QCOMPARE(readFile(p.out(name)), ("page " + name.chopped(4)).toUtf8());

    // The whole run: no index page, and the outcome says how many pages were written.
    std::atomic<bool> stopAtOnce {true};
    RandomSource again(1);
    const RunOutcome outcome = makePages(p.settings, again, p.observer, &stopAtOnce);
    QCOMPARE(outcome.status, RunStatus::Cancelled);
    QCOMPARE(outcome.pagesWritten, 0);
    QCOMPARE(outcome.message, QString("The run was stopped. 0 page files were written."));
    QCOMPARE(p.observer.events, (QStringList {"busy 2001", "idle", "cancelled 0"}));
    QVERIFY(!QFile::exists(p.out("index.php")));
}

void TestRun::failureLeavesExactlyThePagesBeforeIt()
{
    // Writer threads work side by side, yet a failure leaves the pages before it in list order
    // and none after it, as one page at a time would.
    QFETCH(int, writerThreads);
    Project p("page %%key word%%");
    QStringList expected;
    for (int i = 0; i < 300; ++i) {
        const QString keyword = QString("k%1").arg(i, 3, 10, QChar('0'));
        p.settings.keywords.append(i == 150 ? "bad/" + keyword : keyword);
        if (i < 150)
            expected.append(keyword + ".php");
    }
    ContentPools pools;
    fillPools(p.settings, pools);
    RandomSource random(3);
    PageComposer composer(p.settings, pools, random);
    PageWriter run(p.settings, composer);
    run.setWriterThreads(writerThreads, threadUse());
    try {
        run.writePages();
        QFAIL("the run should have failed");
    } catch (const FileSystemError &error) {
        QCOMPARE(error.path(), p.out("bad/k150.php"));
    }
    QCOMPARE(run.pagesWritten(), 150);
    QCOMPARE(p.written(), expected);
}

void TestRun::workersWriteTheSamePagesAndFigures()
{
    // Workers compose side by side with scratches of their own: the pages and the report's
    // figures must not depend on how many there are. Over 300 pages every worker gets chunks;
    // two keywords share a file name and two pages stand in the folder already.
    Project p("%%random keyword%% %%randomlinkshorizontal%% %%randomtext%% %%key-word%%");
    writeFile(p.dir.filePath("t/second.htm"), "second %%random keyword1%% %%randomlinksverticle%%");
    p.settings.linesFile = writeFile(p.dir.filePath("l.txt"), "l1\r\nl2\r\nl3\r\n");
    p.settings.linkAll = true;
    for (int i = 0; i < 300; ++i)
        p.settings.keywords.append(QString("kw %1").arg(i));
    p.settings.keywords[250] = "kw-7";
    const QList<QByteArray> names {"kw-3.php", "kw-299.php"};
    struct Written
    {
        QMap<QString, QByteArray> pages;
        RunOutcome outcome;
    };
    QList<Written> runs;
    for (const int writers : {0, 1, 2, 3, 8}) {
        for (const QByteArray &name : names)
            writeFile(p.out(QString::fromLatin1(name)), "old");
        ContentPools pools;
        fillPools(p.settings, pools);
        RandomSource random(11);
        PageComposer composer(p.settings, pools, random);
        PageWriter run(p.settings, composer);
        const QSet<QByteArray> existing = FolderWriter::takenNames(p.settings.saveFolder, names);
        QCOMPARE(existing, QSet<QByteArray>(names.cbegin(), names.cend()));
        run.setTakenNames(&existing);
        run.setWriterThreads(writers, PageWriter::Threads::All);
        run.writePages();
        QCOMPARE(run.pagesWritten(), 300);
        Written w;
        for (const QString &name : p.written())
            w.pages[name] = readFile(p.out(name));
        recordWrites(w.outcome, composer, run.pagesWritten(), existing);
        // A run that fails after recording records again, and must not list anything twice.
        RunOutcome again = w.outcome;
        recordWrites(again, composer, run.pagesWritten(), existing);
        QCOMPARE(again.replaced, w.outcome.replaced);
        QCOMPARE(again.clashes, w.outcome.clashes);
        QCOMPARE(again.inbound.max, w.outcome.inbound.max);
        runs.append(w);
        QDir(p.settings.saveFolder).removeRecursively();
        makeDir(p.settings.saveFolder);
    }
    const Written &alone = runs.first();
    QCOMPARE(alone.pages.size(), 299);
    QCOMPARE(alone.outcome.replacedNames(), (QStringList {"kw-3.php", "kw-299.php"}));
    QCOMPARE(alone.outcome.clashes, (QList<QStringList> {{"kw 7", "kw-7"}}));
    QCOMPARE(alone.outcome.orphans, QStringList());
    QVERIFY(alone.outcome.inbound.min >= 1);
    for (qsizetype i = 1; i < runs.size(); ++i) {
        QCOMPARE(runs[i].pages, alone.pages);
        QCOMPARE(runs[i].outcome.replaced, alone.outcome.replaced);
        QCOMPARE(runs[i].outcome.clashes, alone.outcome.clashes);
        QCOMPARE(runs[i].outcome.orphans, alone.outcome.orphans);
        QCOMPARE(runs[i].outcome.inbound.min, alone.outcome.inbound.min);
        QCOMPARE(runs[i].outcome.inbound.max, alone.outcome.inbound.max);
        QCOMPARE(runs[i].outcome.inbound.mean, alone.outcome.inbound.mean);
    }
}

void TestRun::symlinkAtAPageIsReplacedNotFollowed()
{
    Project p("page of %%key word%%");
    p.settings.keywords = {"s"};
    const QString target = writeFile(p.dir.filePath("target.txt"), "keep me");
    QVERIFY(QFile::link(target, p.out("s.php")));
    QCOMPARE(p.run().status, RunStatus::Completed);
    QVERIFY(!QFileInfo(p.out("s.php")).isSymLink());
    QCOMPARE(readFile(p.out("s.php")), QByteArray("page of s"));
    QCOMPARE(readFile(target), QByteArray("keep me"));
}

void TestRun::failedWriteKeepsTheOldPage()
{
    // A file size limit makes the write fail part of the way through.
    Project p(QByteArray(64 * 1024, 'x'));
    p.settings.keywords = {"big", "next"};
    writeFile(p.out("big.php"), "the page of an earlier run");
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit old {};
    getrlimit(RLIMIT_FSIZE, &old);
    rlimit small = old;
    small.rlim_cur = 4096;
    setrlimit(RLIMIT_FSIZE, &small);
    const RunOutcome outcome = p.run();
    setrlimit(RLIMIT_FSIZE, &old);

    QCOMPARE(outcome.status, RunStatus::Failed);
    QCOMPARE(outcome.failure.path, p.out("big.php"));
    QCOMPARE(outcome.failure.pagesWritten, 0);
    QCOMPARE(outcome.failure.reason, QString("File too large"));
    // No temporary file is left, and the old page is whole.
    QCOMPARE(p.written(), QStringList {"big.php"});
    QCOMPARE(readFile(p.out("big.php")), QByteArray("the page of an earlier run"));
}

void TestRun::specialFilesAtAPageNameKeepTheirContent_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("a hard link to a file outside the save folder") << "hard link";
    QTest::newRow("a FIFO at a page's name") << "fifo";
    QTest::newRow("a FIFO at the index page's name") << "fifo at index";
    QTest::newRow("a character device at a page's name") << "device";
}

void TestRun::specialFilesAtAPageNameKeepTheirContent()
{
    // The run never opens what stands at a page's name: it renames the new page over it.
    QFETCH(QString, kind);
    Project p("page of %%key word%%");
    p.settings.keywords = {"blue widgets", "other"};
    p.settings.indexTemplate = writeFile(p.dir.filePath("i.htm"), "INDEX");
    const QString precious = writeFile(p.dir.filePath("outside/precious.txt"), "precious");
    const QString name = kind == "fifo at index" ? "index.php" : "blue-widgets.php";
    const QByteArray at = QFile::encodeName(p.out(name));
    if (kind == "hard link") {
        QCOMPARE(::link(QFile::encodeName(precious).constData(), at.constData()), 0);
    } else if (kind == "device") {
        if (geteuid() != 0)
            QSKIP("only the superuser may make a device node");
        // The same device as /dev/null.
        QCOMPARE(::mknod(at.constData(), S_IFCHR | 0666, makedev(1, 3)), 0);
    } else {
        QCOMPARE(::mkfifo(at.constData(), 0666), 0);
    }

    const RunOutcome outcome = p.run();
    QCOMPARE(outcome.status, RunStatus::Completed);
    QCOMPARE(outcome.pagesWritten, 3);
    QVERIFY(QFileInfo(p.out(name)).isFile());
    QCOMPARE(readFile(p.out("blue-widgets.php")), QByteArray("page of blue widgets"));
    QCOMPARE(readFile(p.out("index.php")), QByteArray("INDEX"));
    QCOMPARE(readFile(precious), QByteArray("precious"));
    QCOMPARE(p.written(), (QStringList {"blue-widgets.php", "index.php", "other.php"}));
}

void TestRun::outputOverASourceIsRefused_data()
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

void TestRun::outputOverASourceIsRefused()
{
    QFETCH(QString, keyword);
    QFETCH(QString, source);
    QFETCH(bool, refused);
    Project p;
    // The save folder is the templates folder, reached by another spelling.
    p.settings.saveFolder = p.settings.templateFolder + "/.";
    p.settings.pageKind = PageKind::Htm;
    writeFile(p.dir.filePath("t/page.htm"), "%%key word%% %%randomtext%%");
    // The index template and the lines file lie in the save folder only where a row says so.
    const QString elsewhere
        = p.dir.filePath(source == "index.htm" || source == "lines.htm" ? "t/" : "");
    p.settings.indexTemplate = writeFile(elsewhere + "index.htm", "INDEX");
    p.settings.linesFile = writeFile(elsewhere + "lines.htm", "a line");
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

void TestRun::saveFolderPermissions_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<bool>("writable");
    QTest::newRow("read and enter only: refused before the run") << 0500 << false;
    QTest::newRow("write and enter without listing: the pages are written") << 0300 << true;
}

void TestRun::saveFolderPermissions()
{
    if (geteuid() == 0)
        QSKIP("permission bits do not stop the superuser");
    QFETCH(int, mode);
    QFETCH(bool, writable);
    Project p;
    p.settings.keywords = {"a", "b"};
    QCOMPARE(::chmod(QFile::encodeName(p.settings.saveFolder).constData(), mode_t(mode)), 0);
    RandomSource random(1);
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

void TestRun::blockedOutputsAreRefusedBeforeWriting_data()
{
    QTest::addColumn<QString>("folderAt"); // in the save folder
    QTest::addColumn<QString>("siteAddress");
    QTest::addColumn<QStringList>("otherFindings"); // of the check
    const QStringList taken {"replace: 1 file in the save folder would be replaced"};
    QTest::newRow("a folder at a page's name") << "b.php" << QString() << taken;
    QTest::newRow("a folder at the index page's name") << "index.php" << QString() << taken;
    QTest::newRow("a folder at the sitemap's name") << "sitemap.xml"
                                                    << "https://example.com" << QStringList();
}

void TestRun::blockedOutputsAreRefusedBeforeWriting()
{
    QFETCH(QString, folderAt);
    QFETCH(QString, siteAddress);
    QFETCH(QStringList, otherFindings);
    Project p;
    p.settings.keywords = {"a", "b", "c"};
    p.settings.indexTemplate = writeFile(p.dir.filePath("i.htm"), "I");
    p.settings.siteAddress = siteAddress;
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

void TestRun::unreadableSourceFailsBeforeTheFirstPage_data()
{
    QTest::addColumn<QString>("source");
    QTest::newRow("a template") << "t/page.txt";
    QTest::newRow("an article") << "a/article.txt";
    QTest::newRow("the lines file") << "lines.txt";
    QTest::newRow("the index template") << "index.htm";
}

void TestRun::unreadableSourceFailsBeforeTheFirstPage()
{
    if (geteuid() == 0)
        QSKIP("permission bits do not stop the superuser");
    QFETCH(QString, source);
    Project p("%%key word%% %%randomtext%%");
    p.settings.keywords = {"a", "b"};
    p.settings.articleFolder = QFileInfo(writeFile(p.dir.filePath("a/article.txt"), "x")).path();
    p.settings.linesFile = writeFile(p.dir.filePath("lines.txt"), "a line");
    p.settings.indexTemplate = writeFile(p.dir.filePath("index.htm"), "INDEX");
    const QString path = p.dir.filePath(source);
    QVERIFY(QFile::setPermissions(path, QFile::WriteOwner));
    const RunOutcome outcome = p.run();
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
    QCOMPARE(outcome.status, RunStatus::Failed);
    QCOMPARE(outcome.failure.path, path);
    QCOMPARE(outcome.failure.reason, QString("Permission denied"));
    QCOMPARE(outcome.pagesWritten, 0);
    QVERIFY(p.written().isEmpty());
}

void TestRun::seededRunsAreByteIdentical()
{
    Project p("%%random keyword%% %%randomlinkshorizontal%% %%randomtext%% %%article%%");
    writeFile(p.dir.filePath("t/second.htm"), "second %%random keyword1%% %%contentblock%%");
    p.settings.articleFolder = p.dir.filePath("a");
    for (int i = 0; i < 5; ++i)
        writeFile(p.dir.filePath(QString("a/%1.txt").arg(i)), QByteArray::number(i * 7));
    p.settings.contentBlockFolder = p.dir.filePath("a");
    p.settings.linesFile = writeFile(p.dir.filePath("l.txt"), "l1\r\nl2\r\nl3\r\n");
    for (int i = 0; i < 40; ++i)
        p.settings.keywords.append(QString("kw %1").arg(i));

    QCOMPARE(p.run(99).status, RunStatus::Completed);
    QMap<QString, QByteArray> first;
    for (const QString &name : p.written())
        first[name] = readFile(p.out(name));
    QCOMPARE(p.run(99).status, RunStatus::Completed);
    QMap<QString, QByteArray> second;
    for (const QString &name : p.written())
        second[name] = readFile(p.out(name));
    QCOMPARE(first.size(), 40);
    QCOMPARE(first, second);
    QCOMPARE(p.run(100).status, RunStatus::Completed);
    bool changed = false;
    for (const QString &name : p.written())
        changed = changed || readFile(p.out(name)) != first[name];
    QVERIFY(changed);
}

void TestRun::leftTemporariesAreRemovedAndReported()
{
    Project p;
    p.settings.keywords = {"a"};
    // A process that has ended, for a pid no process owns.
    const pid_t ended = ::fork();
    if (ended == 0)
        ::_exit(0);
    QVERIFY(ended > 0);
    QCOMPARE(::waitpid(ended, nullptr, 0), ended);
    const auto temporary = [&](qint64 pid, int counter, qint64 age) {
        const QString name = QString(".zelvaro-%1-%2.tmp").arg(pid).arg(counter);
        writeFile(p.out(name), "half a page");
        const qint64 when = QDateTime::currentSecsSinceEpoch() - age;
        const timeval times[2] = {{time_t(when), 0}, {time_t(when), 0}};
        ::utimes(QFile::encodeName(p.out(name)).constData(), times);
        return name;
    };
    const QString left = temporary(ended, 0, 3600);
    const QString running = temporary(::getpid(), 7, 3600); // this process still runs
    const QString newer = temporary(ended, 1, -3600); // not older than the run
    writeFile(p.out(".zelvaro-notes.tmp"), "not a name the program makes");

    RandomSource random(1);
    const CheckOutcome check = checkPages(p.settings, random);
    QCOMPARE(check.report(),
        (QStringList {"leftover: 1 temporary file left by a run that was killed (" + left
                + "); the next run removes it",
            "1 problem found."}));
    QVERIFY(QFile::exists(p.out(left)));

    QCOMPARE(p.run().status, RunStatus::Completed);
    QStringList kept {".zelvaro-notes.tmp", running, newer, "a.php"};
    kept.sort();
    QCOMPARE(p.written(), kept);
}

void TestRun::stopAfterTheIndexPageLeavesTheSitemapUnwritten()
{
    // Asks for the stop as the last file, the index page, is written.
    class StopAtTheEnd : public RecordingObserver
    {
    public:
        std::atomic<bool> stop = false;
        void pageWritten(int written, int total) override
        {
            RecordingObserver::pageWritten(written, total);
            if (written == total)
                stop = true;
        }
    };
    Project p;
    p.settings.keywords = {"a", "b"};
    p.settings.indexTemplate = writeFile(p.dir.filePath("i.htm"), "I");
    p.settings.siteAddress = "https://example.com";
    writeFile(p.out("sitemap.xml"), "older sitemap");
    StopAtTheEnd observer;
    RandomSource random(1);
    const RunOutcome outcome = makePages(p.settings, random, observer, &observer.stop);
    QCOMPARE(outcome.status, RunStatus::Cancelled);
    QCOMPARE(outcome.message, QString("The run was stopped. 3 page files were written."));
    QCOMPARE(outcome.sitemapWritten, false);
    QCOMPARE(readFile(p.out("sitemap.xml")), QByteArray("older sitemap"));
    QCOMPARE(p.written(), (QStringList {"a.php", "b.php", "index.php", "sitemap.xml"}));
}

void TestRun::checkCountsADanglingLinkAsReplaced()
{
    Project p;
    p.settings.keywords = {"a", "b"};
    QVERIFY(QFile::link(p.dir.filePath("nowhere"), p.out("b.php")));
    RandomSource random(1);
    const CheckOutcome check = checkPages(p.settings, random);
    QCOMPARE(check.report(),
        (QStringList {"replace: 1 file in the save folder would be replaced", "1 problem found."}));
}

void TestRun::seededIndexPageIsKnown()
{
    // The index page draws from a stream of its own: the same seed gives this very page,
    // whatever the pages before it drew.
    Project p("%%random keyword%% %%randomlinkshorizontal%%");
    p.settings.keywords = {"red", "green", "blue", "cyan", "magenta", "yellow", "black"};
    p.settings.linkMode = LinkMode::Specific;
    p.settings.linkCount = "3";
    p.settings.indexTemplate
        = writeFile(p.dir.filePath("i.htm"), "%%random keyword%%|%%randomlinksverticle%%");
    QCOMPARE(p.run(42).status, RunStatus::Completed);
    QCOMPARE(readFile(p.out("index.php")),
        QByteArray("cyan|<a href='magenta.php'>magenta</a><br><a href='yellow.php'>yellow</a><br>"
                   "<a href='black.php'>black</a><br>"));
}

void TestRun::inboundFiguresAreThoseOfThePages()
{
    Project p("%%randomlinksverticle%%");
    p.settings.keywords = {"a", "b", "c", "d", "e", "f", "g", "h"};
    p.settings.linkMode = LinkMode::Specific;
    p.settings.linkCount = "2";
    const RunOutcome outcome = p.run(5);
    QCOMPARE(outcome.status, RunStatus::Completed);
    // Other pages linking to each page, read back from the files.
    QMap<QString, QSet<QString>> linkedFrom;
    for (const QString &file : p.written())
        linkedFrom[file];
    const QRegularExpression href("href='([^']*)'");
    for (const QString &file : p.written()) {
        const QString page = QString::fromUtf8(readFile(p.out(file)));
        for (const QRegularExpressionMatch &m : href.globalMatch(page)) {
            if (m.captured(1) != file)
                linkedFrom[m.captured(1)].insert(file);
        }
    }
    int min = INT_MAX, max = 0;
    for (const QSet<QString> &from : std::as_const(linkedFrom)) {
        min = qMin(min, int(from.size()));
        max = qMax(max, int(from.size()));
    }
    QVERIFY2(min < max, "the seed must give pages different counts");
    QCOMPARE(outcome.inbound.min, min);
    QCOMPARE(outcome.inbound.max, max);
}

void TestRun::checkIsTheSameOnAnyNumberOfThreads()
{
    // Pages of three templates, spun, with articles and lines: some alike, some not; a keyword
    // listed twice, and a placeholder left in some pages only.
    Project p("<p>{Fresh|New|Good} %%key word%% {for {you|everyone}|today}.</p>%%article%% "
              "%%randomtext%%");
    writeFile(p.dir.filePath("t/second.htm"),
        "<h1>%%key word%%</h1>{Fine|Fair} words about %%random keyword%% %%article%% %%missing%%");
    writeFile(p.dir.filePath("t/third.htm"), "%%key word%% %%unknown%% %%randomtext1%%");
    p.settings.articleFolder = p.dir.filePath("a");
    for (int i = 0; i < 4; ++i) {
        writeFile(p.dir.filePath(QString("a/%1.txt").arg(i)),
            "Article " + QByteArray::number(i)
                + " tells {a long|a short} story of {many|some|few} things seen on the way to "
                  "the market and back again.");
    }
    p.settings.linesFile = writeFile(p.dir.filePath("l.txt"), "one line\r\n{b|c} line\r\n");
    p.settings.spin = true;
    p.settings.similarityLimit = 60;
    for (int i = 0; i < 300; ++i)
        p.settings.keywords.append(QString("kw %1").arg(i));
    p.settings.keywords.append("kw 7");

    RandomSource once(5);
    const CheckOutcome single = checkPages(p.settings, once, {}, SaveFolderNeed::Required, 1);
    QCOMPARE(single.status, RunStatus::Completed);
    QVERIFY(single.similarity);
    QCOMPARE(
        single.report().constFirst(), QString("clash: \"kw 7\" (listed 2 times) makes kw-7.php"));
    QVERIFY(single.report().join(u'\n').contains("similar: "));
    for (const int threads : {2, 3, 8}) {
        RandomSource random(5);
        const CheckOutcome outcome
            = checkPages(p.settings, random, {}, SaveFolderNeed::Required, threads);
        QCOMPARE(outcome.report(), single.report());
        QCOMPARE(outcome.similarity, single.similarity);
    }

    // A run with the same seed measures the same pages as it writes them.
    const RunOutcome run = p.run(5);
    QCOMPARE(run.status, RunStatus::Completed);
    QVERIFY(run.similarity);
    QCOMPARE(*run.similarity, *single.similarity);
    QCOMPARE(run.similarityFiles.size(), 300);
    QCOMPARE(run.similarityFiles.at(7), QString("kw-7.php"));
    // Without a limit neither measures.
    p.settings.similarityLimit = 0;
    RandomSource unmeasured(5);
    QVERIFY(!checkPages(p.settings, unmeasured).similarity);
    QVERIFY(!p.run(5).similarity);
}

void TestRun::writersMeasureThePagesAsWritten()
{
    // Long stretches of the templates and articles are read once and kept for every page that
    // holds them; what the run measures must still be the pages it wrote.
    QFETCH(int, writerThreads);
    const QByteArray prose = "Walkers who cross the old stone bridge at dawn see the river "
                             "mist lift from the reeds, hear herons call along the far bank, "
                             "and smell bread from the bakery that has opened its doors on the "
                             "square since long before the market hall was built. Later the carts "
                             "come in with apples, cheese and cut flowers, and the stalls fill "
                             "the lanes until noon. ";
    // Its blocks of links, some with a reference or a byte above ASCII, are read with the page.
    Project p("<html><body><h1>%%key word%%</h1><p>" + prose + "</p>\n%%article%%\n<p>" + prose
        + "</p><p>%%random keyword%% and %%key word%%</p><div>%%randomlinkshorizontal%%</div>"
          "<ul>%%randomlinksverticle%%</ul></body></html>");
    writeFile(p.dir.filePath("t/second.htm"),
        "<div class=\"lead\">%%key word%%: " + prose + "</div>%%article%%");
    p.settings.articleFolder = makeDir(p.dir.filePath("a"));
    for (int i = 0; i < 3; ++i) {
        writeFile(p.dir.filePath(QString("a/%1.txt").arg(i)),
            "<p>Article " + QByteArray::number(i) + ". " + prose.repeated(i + 1) + "</p>");
    }
    p.settings.similarityLimit = 50;
    p.settings.linkMode = LinkMode::Specific;
    p.settings.linkCount = "12";
    for (int i = 0; i < 120; ++i) {
        p.settings.keywords.append(i % 40 == 7 ? QString("fish &amp; chips %1").arg(i)
                : i % 40 == 21                 ? QString("caf\u00e9 %1").arg(i)
                                               : QString("word %1").arg(i));
    }

    ContentPools pools;
    fillPools(p.settings, pools);
    RandomSource random(5);
    PageComposer composer(p.settings, pools, random);
    PageSimilarity measured(composer.fileCount(), p.settings.similarityLimit);
    measured.setSources(composer.heldTexts());
    PageWriter run(p.settings, composer);
    run.setSimilarity(&measured);
    run.setWriterThreads(writerThreads, threadUse());
    run.writePages();
    QCOMPARE(run.pagesWritten(), 120);
    QVERIFY2(measured.stretchesTaken() > 120, QByteArray::number(measured.stretchesTaken()));

    // Page by page, the sketch is that of the page read whole.
    PageSimilarity withSlices(120, p.settings.similarityLimit);
    SimilarityReference readWhole(120, p.settings.similarityLimit);
    withSlices.setSources(composer.heldTexts());
    PageComposer::Scratch scratch;
    std::vector<PageSlice> slices;
    for (int position = 0; position < 120; ++position) {
        const QByteArray page = composer.composePage(position, scratch, &slices);
        withSlices.add(position, page, slices);
        readWhole.add(position, page);
        QVERIFY2(std::equal(withSlices.sketches().sketchOf(position),
                     withSlices.sketches().sketchOf(position) + PageSimilarity::SketchSize,
                     readWhole.sketches().sketchOf(position)),
            qPrintable(QString::number(position)));
    }

    PageSimilarity whole(composer.fileCount(), p.settings.similarityLimit);
    const QStringList names = composer.fileNames();
    for (int i = 0; i < names.size(); ++i)
        whole.add(i, readFile(p.out(names.at(i))));
    const SimilaritySummary expected = whole.finish(1);
    QVERIFY(expected.pagesAtLimit > 0);
    QVERIFY(expected.nearestMin < expected.nearestMax);
    QCOMPARE(measured.finish(1), expected);
}

QTEST_GUILESS_MAIN(TestRun)
#include "tst_run.moc"

void TestRun::unchangedFilesAreLeftAlone_data()
{
    QTest::addColumn<bool>("keep");
    QTest::addColumn<QString>("change"); // what happens to the first run's files before the second
    QTest::addColumn<QStringList>("rewritten"); // the rest must keep their inode and time
    QTest::addColumn<int>("unchanged");
    const QStringList all {"a.php", "b.php", "index.php", "sitemap.xml"};
    QTest::newRow("nothing changed: every page, the index page and the sitemap stay")
        << true << "" << QStringList() << 4;
    QTest::newRow("a page edited to the same size is rewritten, the rest stay")
        << true << "edit b.php" << QStringList {"b.php"} << 3;
    QTest::newRow("an index page with bytes added is rewritten, the rest stay")
        << true << "grow index.php" << QStringList {"index.php"} << 3;
    QTest::newRow("a sitemap cut short is rewritten, the rest stay")
        << true << "shrink sitemap.xml" << QStringList {"sitemap.xml"} << 3;
    QTest::newRow("with the option off every file is rewritten") << false << "" << all << 0;
    QTest::newRow("a symbolic link to the same bytes is replaced by a page of its own")
        << true << "symlink a.php" << QStringList {"a.php"} << 3;
    QTest::newRow("a page with a second name is rewritten: the other name keeps the old file")
        << true << "hard link a.php" << QStringList {"a.php"} << 3;
}

void TestRun::unchangedFilesAreLeftAlone()
{
    QFETCH(bool, keep);
    QFETCH(QString, change);
    QFETCH(QStringList, rewritten);
    QFETCH(int, unchanged);
    Project p("page of %%key word%%");
    p.settings.keywords = {"a", "b"};
    p.settings.indexTemplate = writeFile(p.dir.filePath("i.htm"), "INDEX");
    p.settings.siteAddress = "https://example.com/";
    p.settings.keepUnchanged = true; // the first run writes into an empty folder all the same
    const RunOutcome first = p.run();
    QCOMPARE(first.status, RunStatus::Completed);
    QCOMPARE(first.unchanged, 0);
    const QStringList names {"a.php", "b.php", "index.php", "sitemap.xml"};
    QCOMPARE(p.written(), names);
    QHash<QString, QByteArray> bytes;
    for (const QString &name : names)
        bytes[name] = readFile(p.out(name));

    const QString other = p.dir.filePath("other");
    if (change == "edit b.php") {
        writeFile(p.out("b.php"), "page of c");
    } else if (change == "grow index.php") {
        writeFile(p.out("index.php"), bytes["index.php"] + "\n");
    } else if (change == "shrink sitemap.xml") {
        writeFile(p.out("sitemap.xml"), bytes["sitemap.xml"].chopped(1));
    } else if (change == "symlink a.php") {
        QVERIFY(QFile::rename(p.out("a.php"), other));
        QVERIFY(QFile::link(other, p.out("a.php")));
    } else if (change == "hard link a.php") {
        QCOMPARE(::link(QFile::encodeName(p.out("a.php")).constData(),
                     QFile::encodeName(other).constData()),
            0);
    }
    // An old time on every name, so that a rewrite cannot keep it by chance.
    struct Stamp
    {
        ino_t inode;
        qint64 seconds;
        bool operator==(const Stamp &) const = default;
    };
    const auto stamp = [&](const QString &name) {
        struct stat st
        {
        };
        if (::lstat(QFile::encodeName(p.out(name)).constData(), &st) != 0)
            return Stamp {0, -1};
        return Stamp {st.st_ino, qint64(st.st_mtim.tv_sec)};
    };
    QHash<QString, Stamp> before;
    for (const QString &name : names) {
        const timespec old[2] = {{1000000000, 0}, {1000000000, 0}};
        QCOMPARE(::utimensat(AT_FDCWD, QFile::encodeName(p.out(name)).constData(), old,
                     AT_SYMLINK_NOFOLLOW),
            0);
        before[name] = stamp(name);
    }
    const timespec old[2] = {{1000000000, 0}, {1000000000, 0}};
    QCOMPARE(::utimensat(AT_FDCWD, QFile::encodeName(p.out(".")).constData(), old, 0), 0);

    p.settings.keepUnchanged = keep;
    p.observer.events.clear();
    const RunOutcome second = p.run();
    QCOMPARE(second.status, RunStatus::Completed);
    QCOMPARE(second.unchanged, unchanged);
    QCOMPARE(second.replacedNames(), rewritten);
    // A page left alone still counts as done.
    QCOMPARE(second.pagesWritten, 3);
    QCOMPARE(
        p.observer.events, (QStringList {"busy 3", "page 1/3", "page 2/3", "page 3/3", "idle"}));
    QCOMPARE(p.written(), names);
    // A run that writes nothing leaves the folder itself untouched too.
    QCOMPARE(stamp(".").seconds == 1000000000, rewritten.isEmpty());
    for (const QString &name : names) {
        QVERIFY2(QFileInfo(p.out(name)).isFile() && !QFileInfo(p.out(name)).isSymLink(),
            qPrintable(name));
        QCOMPARE(readFile(p.out(name)), bytes[name]);
        QVERIFY2((stamp(name) == before[name]) != rewritten.contains(name), qPrintable(name));
    }
    if (change == "symlink a.php" || change == "hard link a.php") {
        // The other name keeps its file, with the same bytes, apart from the page's.
        QCOMPARE(readFile(other), bytes["a.php"]);
        QVERIFY(!QFileInfo(other).isSymLink());
        struct stat st
        {
        };
        QCOMPARE(::stat(QFile::encodeName(other).constData(), &st), 0);
        QVERIFY(st.st_ino != stamp("a.php").inode);
        QCOMPARE(st.st_nlink, nlink_t(1));
    }
}

void TestRun::unchangedCheckSeesEarlierPagesOfTheSameName()
{
    // Each pair of keywords makes one file; it already holds the later keyword's page. The
    // earlier page replaces it, so the later one must be written again, not left alone.
    QFETCH(int, writerThreads);
    Project p("%%key word%%");
    p.settings.keepUnchanged = true;
    QStringList later;
    for (int i = 0; i < 300; ++i) {
        const QString name = QString("k%1-x").arg(i, 3, 10, QChar('0'));
        p.settings.keywords << QString(name).replace('-', ' ') << name;
        writeFile(p.out(name + ".php"), name.toUtf8());
        later << name + ".php";
    }
    ContentPools pools;
    fillPools(p.settings, pools);
    RandomSource random(7);
    PageComposer composer(p.settings, pools, random);
    PageWriter run(p.settings, composer);
    run.setWriterThreads(writerThreads);
    run.writePages();
    QCOMPARE(run.pagesWritten(), 600);
    QCOMPARE(run.filesUnchanged(), 0);
    QCOMPARE(run.keptNames(), QSet<QByteArray>());
    QCOMPARE(p.written(), later);
    for (const QString &name : later)
        QCOMPARE(readFile(p.out(name)), name.chopped(4).toUtf8());
}
