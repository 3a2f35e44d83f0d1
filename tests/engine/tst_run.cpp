#include "common/Recorders.h"
#include "common/TestFiles.h"
#include "engine/GenerationRun.h"
#include "engine/LinkBlocks.h"
#include "engine/PageComposer.h"
#include "engine/PageWriter.h"
#include "engine/RunRecord.h"
#include "engine/RunSources.h"
#include "pools/FileSystemError.h"
#include "pools/FolderWriter.h"

#include <QDirIterator>
#include <QFileInfo>

#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>
#include <atomic>

#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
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
    void readOnlyFolderFails();
    void unreadableSourceFailsBeforeTheFirstPage_data();
    void unreadableSourceFailsBeforeTheFirstPage();
    void seededRunsAreByteIdentical();
    void everyLinkReachesItsPage();
    void outcomeTellsWhatWasReplaced();
    void stoppedRunDescribesThePagesWritten();
    void linkAllNeedsLinksAndTwoPages_data();
    void linkAllNeedsLinksAndTwoPages();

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
    QCOMPARE(outcome.replaced, (QStringList {"b.php", "index.php", "sitemap.xml"}));
    QCOMPARE(readFile(p.dir.filePath("elsewhere.xml")), QByteArray("kept"));
    QVERIFY(!QFileInfo(p.out("sitemap.xml")).isSymLink());
    QVERIFY(readFile(p.out("sitemap.xml")).contains("<loc>https://example.com/index.php</loc>"));
    // No links in these pages: every page is an orphan.
    QCOMPARE(outcome.orphans, (QStringList {"a.php", "b.php", "c.php"}));
    QCOMPARE(outcome.inbound.max, 0);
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
    QCOMPARE(outcome.replaced, QStringList());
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

void TestRun::everyLinkReachesItsPage()
{
    Project p("%%randomlinksverticle%%");
    p.settings.keywords = {"mom's pie", "what?", "a#b", "100%", "say \"<hi>\"", "plain one"};
    p.settings.linkMode = LinkMode::Specific;
    p.settings.linkCount = "60";
    p.settings.indexTemplate = writeFile(p.dir.filePath("i.htm"), "%%randomlinkshorizontal%%");
    QCOMPARE(p.run().status, RunStatus::Completed);
    const QStringList files = p.written();
    QCOMPARE(files,
        (QStringList {"100%.php", "a#b.php", "index.php", "mom's-pie.php", "plain-one.php",
            "say-\"<hi>\".php", "what?.php"}));

    // Each address, read back as a browser reads it, names a page written by the run; with 60
    // links a page, every keyword is linked somewhere.
    const QRegularExpression href("href='([^']*)'>([^<]*(?:<hi>[^<]*)?)</a>");
    QSet<QString> linked;
    for (const QString &file : files) {
        const QByteArray page = readFile(p.out(file));
        int links = 0;
        for (const QRegularExpressionMatch &m : href.globalMatch(QString::fromUtf8(page))) {
            const QString address = m.captured(1);
            QVERIFY2(!address.contains(QRegularExpression("[\"'<>#? ]")), qPrintable(address));
            const QString target = QUrl::fromPercentEncoding(address.toUtf8());
            QVERIFY2(files.contains(target), qPrintable(address));
            // The link text is the keyword as typed.
            QCOMPARE(minusSpelling(m.captured(2).toUtf8()) + ".php", target.toUtf8());
            linked.insert(target);
            ++links;
        }
        QCOMPARE(links, 60);
    }
    QCOMPARE(linked.size(), 6);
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
    QTest::addColumn<bool>("directoryInTheWay"); // a folder stands at its page's name
    QTest::addColumn<QString>("reason");
    QTest::newRow("a folder at the page's name") << "b" << true << "Is a directory";
}

void TestRun::failureStopsTheRun()
{
    QFETCH(QString, bad);
    QFETCH(bool, directoryInTheWay);
    QFETCH(QString, reason);
    Project p;
    p.settings.keywords = {"a", bad, "c"};
    p.settings.indexTemplate = writeFile(p.dir.filePath("i.htm"), "I");
    makeDir(p.dir.filePath("out/x"));
    if (directoryInTheWay)
        makeDir(p.out(bad + ".php"));

    const RunOutcome outcome = p.run();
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
        runs.append(w);
        QDir(p.settings.saveFolder).removeRecursively();
        makeDir(p.settings.saveFolder);
    }
    const Written &alone = runs.first();
    QCOMPARE(alone.pages.size(), 299);
    QCOMPARE(alone.outcome.replaced, (QStringList {"kw-3.php", "kw-299.php"}));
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

void TestRun::readOnlyFolderFails()
{
    if (geteuid() == 0)
        QSKIP("permission bits do not stop the superuser");
    Project p;
    p.settings.keywords = {"a"};
    QFile::setPermissions(p.settings.saveFolder, QFile::ReadOwner | QFile::ExeOwner);
    const RunOutcome outcome = p.run();
    QFile::setPermissions(
        p.settings.saveFolder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QCOMPARE(outcome.status, RunStatus::Failed);
    QCOMPARE(outcome.failure.path, p.out("a.php"));
    QCOMPARE(outcome.failure.reason, QString("Permission denied"));
    QCOMPARE(outcome.message,
        "The run stopped at the file \"" + p.out("a.php")
            + "\": Permission denied. 0 page files were written.");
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

QTEST_GUILESS_MAIN(TestRun)
#include "tst_run.moc"
