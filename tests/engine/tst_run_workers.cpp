/*
 * Writes and measures the same pages with no writer thread, one, or several, and compares files,
 * counts and failures with what one page at a time gives. The usual path is: fillPools() loads the
 * sources named by the settings, a PageComposer takes settings, pools and a seeded random source,
 * and a PageWriter built on it is configured through its setters before writePages(). Other calls,
 * to checkPages(), makePages() or p.run(), start from the settings directly. Where rounds are
 * compared with each other, they start from the same seed, so that only the number of threads
 * differs.
 */
#include "common/RunProject.h"
#include "common/TestFiles.h"
#include "engine/check/RunCheck.h"
#include "engine/compose/PageComposer.h"
#include "engine/run/GenerationRun.h"
#include "engine/run/PageWriter.h"
#include "engine/run/RunRecord.h"
#include "engine/run/RunSources.h"
#include "engine/similarity/PageSimilarity.h"
#include "platform/FileSystemError.h"
#include "platform/FolderWriter.h"

#include <QMap>
#include <QSet>
#include <QTest>

#include <atomic>

using namespace zelvaro;
using namespace zelvaro::test;

// Pages written and measured by writer threads, and the check on several threads: the same
// pages, figures and failures as one page at a time.
class TestRunWorkers : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    // Qt Test looks for rows under the test's own name plus _data, so each test that wants the
    // shared rows has a one-line forwarder.
    void sourcesAreReadBeforeTheFirstPage_data() { writerThreads_data(); }
    void sourcesAreReadBeforeTheFirstPage();
    void stopFlagEndsTheRunAfterThePageBeingWritten_data() { writerThreads_data(); }
    void stopFlagEndsTheRunAfterThePageBeingWritten();
    void failureLeavesExactlyThePagesBeforeIt_data() { writerThreads_data(); }
    void failureLeavesExactlyThePagesBeforeIt();
    void workersWriteTheSamePagesAndFigures();
    void checkIsTheSameOnAnyNumberOfThreads();
    void writersMeasureThePagesAsWritten_data() { writerThreads_data(); }
    void writersMeasureThePagesAsWritten();
    void unchangedCheckSeesEarlierPagesOfTheSameName_data() { writerThreads_data(); }
    void unchangedCheckSeesEarlierPagesOfTheSameName();

private:
    static void writerThreads_data();
    static PageWriter::Threads threadUse();
};

void TestRunWorkers::initTestCase()
{
    useUntranslatedSystemMessages();
}

// A count of 0 means no extra thread. The second column matters in the last row only: there eight
// is an upper bound and the writer may use fewer.
void TestRunWorkers::writerThreads_data()
{
    QTest::addColumn<int>("writerThreads");
    QTest::addColumn<bool>("allFromTheStart");
    QTest::newRow("one page at a time on the calling thread") << 0 << true;
    QTest::newRow("one worker") << 1 << true;
    QTest::newRow("three workers") << 3 << true;
    QTest::newRow("eight workers") << 8 << true;
    QTest::newRow("as many of eight workers as help") << 8 << false;
}

// QFETCH reads the row of the test now running, so this helper works only in tests that use
// writerThreads_data().
PageWriter::Threads TestRunWorkers::threadUse()
{
    QFETCH(bool, allFromTheStart);
    return allFromTheStart ? PageWriter::Threads::All : PageWriter::Threads::AsManyAsHelp;
}

void TestRunWorkers::sourcesAreReadBeforeTheFirstPage()
{
    // A template that vanishes or changes after the first page changes no page.
    QFETCH(int, writerThreads);
    // After page one the template is deleted, and after page two it comes back with other words. A
    // writer that opened it again would fail or produce a page beginning with "changed".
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
    RunProject p("page %%key word%%");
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

void TestRunWorkers::stopFlagEndsTheRunAfterThePageBeingWritten()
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
    RunProject p("page %%key word%%");
    // The list is long so that pages are still left to skip when the flag is set at the third.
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
    // The flag is up before the run begins, so no page is made. The three or more files from the
    // first part still lie in the folder, yet the outcome counts only this run's pages: 0. The
    // total of 2001 is 2000 pages and the index page.
    const RunOutcome outcome = makePages(p.settings, again, p.observer, &stopAtOnce);
    QCOMPARE(outcome.status, RunStatus::Cancelled);
    QCOMPARE(outcome.pagesWritten, 0);
    QCOMPARE(outcome.message, QString("The run was stopped. 0 page files were written."));
    QCOMPARE(p.observer.events, (QStringList {"busy 2001", "idle", "cancelled 0"}));
    QVERIFY(!QFile::exists(p.out("index.php")));
}

void TestRunWorkers::failureLeavesExactlyThePagesBeforeIt()
{
    // Writer threads work side by side, yet a failure leaves the pages before it in list order
    // and none after it, as one page at a time would.
    QFETCH(int, writerThreads);
    RunProject p("page %%key word%%");
    QStringList expected;
    for (int i = 0; i < 300; ++i) {
        const QString keyword = QString("k%1").arg(i, 3, 10, QChar('0'));
        // Keyword 150 gets a slash, so its path leads into a folder "bad" that does not exist and
        // the file cannot be made. Keywords 0 to 149 come before it, which gives 150 expected
        // files.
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
    // The error has to leave writePages() as an exception on the calling thread, also when a
    // worker met it; QFAIL is reached only if nothing was thrown.
    try {
        run.writePages();
        QFAIL("the run should have failed");
    } catch (const FileSystemError &error) {
        QCOMPARE(error.path(), p.out("bad/k150.php"));
    }
    QCOMPARE(run.pagesWritten(), 150);
    QCOMPARE(p.written(), expected);
}

void TestRunWorkers::workersWriteTheSamePagesAndFigures()
{
    // Workers compose side by side with scratches of their own: the pages and the report's
    // figures must not depend on how many there are. Over 300 pages every worker gets chunks;
    // two keywords share a file name and two pages stand in the folder already.
    RunProject p("%%random keyword%% %%randomlinkshorizontal%% %%randomtext%% %%key-word%%");
    writeFile(p.dir.filePath("t/second.htm"), "second %%random keyword1%% %%randomlinksverticle%%");
    p.settings.linesFile = writeFile(p.dir.filePath("l.txt"), "l1\r\nl2\r\nl3\r\n");
    p.settings.linkAll = true;
    for (int i = 0; i < 300; ++i)
        p.settings.keywords.append(QString("kw %1").arg(i));
    // "kw 7" and "kw-7" both make kw-7.php: 300 pages are written but 299 files remain, and the
    // pair has to be reported as a clash.
    p.settings.keywords[250] = "kw-7";
    const QList<QByteArray> names {"kw-3.php", "kw-299.php"};
    struct Written
    {
        QMap<QString, QByteArray> pages;
        RunOutcome outcome;
    };
    QList<Written> runs;
    // The first round, without workers, is the yardstick. Each round puts the two old files back
    // and takes the seed 11 again, so only the number of writers differs.
    for (const int writers : {0, 1, 2, 3, 8}) {
        for (const QByteArray &name : names)
            writeFile(p.out(QString::fromLatin1(name)), "old");
        ContentPools pools;
        fillPools(p.settings, pools);
        RandomSource random(11);
        PageComposer composer(p.settings, pools, random);
        PageWriter run(p.settings, composer);
        // The lookup comes before writing, since afterwards a name found in the folder says
        // nothing about an earlier run. The writer gets the set by address, so it has to live
        // until writePages() is done.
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
        // The folder is emptied between rounds, or a page missing from this round could be hidden
        // by one left over from the last.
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

void TestRunWorkers::checkIsTheSameOnAnyNumberOfThreads()
{
    // Pages of three templates, spun, with articles and lines: some alike, some not; a keyword
    // listed twice, and a placeholder left in some pages only.
    RunProject p("<p>{Fresh|New|Good} %%key word%% {for {you|everyone}|today}.</p>%%article%% "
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
    // The second "kw 7" is entry 301 and shares kw-7.php with the eighth, which is why 301
    // keywords give 300 file names further down.
    p.settings.keywords.append("kw 7");

    // The single-threaded check sets the standard; the last argument is the number of threads.
    // Every later check gets a fresh source with the seed 5, since drawing from a used one would
    // pick other words and links.
    RandomSource once(5);
    const CheckOutcome single = checkPages(p.settings, once, {}, SaveFolderNeed::Required, 1);
    QCOMPARE(single.status, RunStatus::Completed);
    QVERIFY(single.similarity);
    QCOMPARE(
        single.report().constFirst(), QString("clash: \"kw 7\" (listed 2 times) makes kw-7.php"));
    // This makes sure that the pages do contain similar ones; without them, equal reports on
    // several threads would prove little.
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
    // One set of figures comes from the check, the other from the run that writes the files; equal
    // values mean both saw the same pages.
    QCOMPARE(*run.similarity, *single.similarity);
    QCOMPARE(run.similarityFiles.size(), 300);
    QCOMPARE(run.similarityFiles.at(7), QString("kw-7.php"));
    // Without a limit neither measures.
    p.settings.similarityLimit = 0;
    RandomSource unmeasured(5);
    QVERIFY(!checkPages(p.settings, unmeasured).similarity);
    QVERIFY(!p.run(5).similarity);
}

void TestRunWorkers::writersMeasureThePagesAsWritten()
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
    RunProject p("<html><body><h1>%%key word%%</h1><p>" + prose + "</p>\n%%article%%\n<p>" + prose
        + "</p><p>%%random keyword%% and %%key word%%</p><div>%%randomlinkshorizontal%%</div>"
          "<ul>%%randomlinksverticle%%</ul></body></html>");
    writeFile(p.dir.filePath("t/second.htm"),
        "<div class=\"lead\">%%key word%%: " + prose + "</div>%%article%%");
    p.settings.articleFolder = makeDir(p.dir.filePath("a"));
    // Article i repeats the prose i + 1 times, so pages share one, two or three copies of it and
    // their likeness differs; the later test of nearestMin against nearestMax relies on such
    // differences.
    for (int i = 0; i < 3; ++i) {
        writeFile(p.dir.filePath(QString("a/%1.txt").arg(i)),
            "<p>Article " + QByteArray::number(i) + ". " + prose.repeated(i + 1) + "</p>");
    }
    p.settings.similarityLimit = 50;
    p.settings.linkMode = LinkMode::Specific;
    p.settings.linkCount = "12";
    // Of 120 keywords, 7, 47 and 87 carry a character reference and 21, 61 and 101 a letter that
    // takes two bytes in UTF-8; the rest are plain words.
    for (int i = 0; i < 120; ++i) {
        p.settings.keywords.append(i % 40 == 7 ? QString("fish &amp; chips %1").arg(i)
                : i % 40 == 21                 ? QString("caf\u00e9 %1").arg(i)
                                               : QString("word %1").arg(i));
    }

    ContentPools pools;
    fillPools(p.settings, pools);
    RandomSource random(5);
    PageComposer composer(p.settings, pools, random);
    // The measure is given the held texts before the first page arrives and is attached before
    // writePages(); the writer fills it while writing, and finish() gives the summary afterwards.
    PageSimilarity measured(composer.fileCount(), p.settings.similarityLimit);
    measured.setSources(composer.heldTexts());
    PageWriter run(p.settings, composer);
    run.setSimilarity(&measured);
    run.setWriterThreads(writerThreads, threadUse());
    run.writePages();
    QCOMPARE(run.pagesWritten(), 120);
    // More than 120 stretches taken over 120 pages shows that the shortcut really was used;
    // otherwise the equal figures below would say nothing about it.
    QVERIFY2(measured.stretchesTaken() > 120, QByteArray::number(measured.stretchesTaken()));

    // Page by page, the sketch is that of the page read whole.
    PageSimilarity withSlices(120, p.settings.similarityLimit);
    SimilarityReference readWhole(120, p.settings.similarityLimit);
    withSlices.setSources(composer.heldTexts());
    PageComposer::Scratch scratch;
    std::vector<PageSlice> slices;
    // Each page is composed once and handed to both measures: one gets the slices and may take
    // stretches from the held texts, the other reads the same bytes without them. Their sketches
    // are compared value by value, and the page's position is printed when one differs.
    for (int position = 0; position < 120; ++position) {
        const QByteArray page = composer.composePage(position, scratch, &slices);
        withSlices.add(position, page, slices);
        readWhole.add(position, page);
        QVERIFY2(std::equal(withSlices.sketches().sketchOf(position),
                     withSlices.sketches().sketchOf(position) + PageSimilarity::SketchSize,
                     readWhole.sketches().sketchOf(position)),
            qPrintable(QString::number(position)));
    }

    // A third measure reads the finished files from disk, which ties the workers' figures to the
    // bytes written. File i stands for position i because all 120 names are different.
    PageSimilarity whole(composer.fileCount(), p.settings.similarityLimit);
    const QStringList names = composer.fileNames();
    for (int i = 0; i < names.size(); ++i)
        whole.add(i, readFile(p.out(names.at(i))));
    const SimilaritySummary expected = whole.finish(1);
    // Guards against an empty comparison: some pages reach the limit, and the nearest values are
    // not all the same.
    QVERIFY(expected.pagesAtLimit > 0);
    QVERIFY(expected.nearestMin < expected.nearestMax);
    QCOMPARE(measured.finish(1), expected);
}

void TestRunWorkers::unchangedCheckSeesEarlierPagesOfTheSameName()
{
    // Each pair of keywords makes one file; it already holds the later keyword's page. The
    // earlier page replaces it, so the later one must be written again, not left alone.
    QFETCH(int, writerThreads);
    RunProject p("%%key word%%");
    p.settings.keepUnchanged = true;
    QStringList later;
    // For i = 0 the keywords are "k000 x" and then "k000-x", both making k000-x.php, which already
    // holds "k000-x". The first page turns it into "k000 x"; comparing the second with the old
    // text would leave the wrong page there.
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
    // Pages count, not files: 300 pairs make 600. None may be counted as unchanged, although the
    // final bytes equal those at the start.
    QCOMPARE(run.pagesWritten(), 600);
    QCOMPARE(run.filesUnchanged(), 0);
    QCOMPARE(run.keptNames(), QSet<QByteArray>());
    QCOMPARE(p.written(), later);
    for (const QString &name : later)
        QCOMPARE(readFile(p.out(name)), name.chopped(4).toUtf8());
}

QTEST_GUILESS_MAIN(TestRunWorkers)
#include "tst_run_workers.moc"
