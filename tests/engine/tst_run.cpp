/*
 * Drives whole page-making runs and judges them by the files they leave and by the outcome they
 * return. A test fills in the settings of a fresh RunProject, starts the run, then reads the save
 * folder back through written() and readFile(). Where the stop flag matters, makePages is called
 * directly with a RandomSource, an observer and the flag's address; elsewhere p.run() does it,
 * with or without a seed. Functions ending in _data supply the rows that the test of the same name
 * fetches, column by column, with QFETCH.
 */
#include "common/RunProject.h"
#include "common/TestFiles.h"
#include "engine/compose/LinkBlocks.h"
#include "engine/run/GenerationRun.h"

#include <QMap>
#include <QRegularExpression>
#include <QSet>
#include <QTest>
#include <QUrl>

#include <atomic>

using namespace zelvaro;
using namespace zelvaro::test;

// A run that writes its pages: their names, the index page, links, seeds and the figures of
// the outcome.
class TestRun : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void fileNames_data();
    void fileNames();
    void runWritesEveryPageThenTheIndex();
    void laterPageWinsASharedName();
    void seededRunsAreByteIdentical();
    void everyLinkReachesItsPage_data();
    void everyLinkReachesItsPage();
    void stoppedRunDescribesThePagesWritten();
    void linkAllNeedsLinksAndTwoPages_data();
    void linkAllNeedsLinksAndTwoPages();
    void stopAfterTheIndexPageLeavesTheSitemapUnwritten();
    void seededIndexPageIsKnown();
    void inboundFiguresAreThoseOfThePages();
};

void TestRun::initTestCase()
{
    // Qt Test calls this once before the first test, so the setting is in place for all of them.
    useUntranslatedSystemMessages();
}

void TestRun::stoppedRunDescribesThePagesWritten()
{
    // Stopped before the first page: nothing written, nothing replaced, no orphans counted.
    RunProject p("%%randomlinksverticle%%");
    p.settings.keywords = {"a", "b"};
    // The old file stands at the very name the first keyword would get, so a run that wrote even
    // one page would change it.
    writeFile(p.out("a.php"), "old");
    RandomSource random(3);
    // The flag is already up when makePages starts, so the run has to look at it before its first
    // page and not just between pages.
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
    // With one link a page, both pages are reached only if a links to b and b links to a; a link
    // from a page to itself would leave the other an orphan.
    QTest::newRow("two pages") << QStringList {"a", "b"} << QStringList();
    // "c d" and "c-d" both become c-d.php, so five keywords leave four pages with four links. No
    // orphan is possible only if each link goes to a different page and none to its own; a link on
    // the overwritten page is lost and must not be counted.
    QTest::newRow("clash among many") << QStringList {"a", "b", "c d", "c-d", "e"} << QStringList();
}

void TestRun::linkAllNeedsLinksAndTwoPages()
{
    QFETCH(QStringList, keywords);
    QFETCH(QStringList, orphans);
    // Several seeds are tried because a lucky draw could link every page by itself. The project is
    // built inside the loop, so each seed starts without the files of the one before.
    for (const quint64 seed : {1, 2, 3, 4}) {
        RunProject p("%%randomlinkshorizontal%%");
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
    RunProject p("%%randomlinksverticle%%");
    p.settings.keywords = keywords;
    p.settings.linkMode = LinkMode::Specific;
    p.settings.linkCount = "60";
    p.settings.indexTemplate = writeFile(p.dir.filePath("i.htm"), "%%randomlinkshorizontal%%");
    QCOMPARE(p.run().status, RunStatus::Completed);
    const QStringList files = p.written();
    // The index page is expected besides the keyword pages. For those only spaces change, each to
    // a dash: "mom's pie" gives mom's-pie.php, quote included.
    QStringList expected {"index.php"};
    for (const QString &keyword : keywords)
        expected.append(QString(keyword).replace(u' ', u'-') + ".php");
    // Lists of strings compare position by position, so the expected names are put in order before
    // they meet those of written().
    expected.sort();
    QCOMPARE(files, expected);

    // Each address, read back as a browser reads it, is a relative path to a page the run
    // wrote: no scheme, no entity, no folder; with 60 links a page, every keyword is linked.
    const QRegularExpression href("href='([^']*)'>(.*?)</a>");
    // The single quote is absent because it would end the attribute, and the ampersand because it
    // could begin an entity. Slash, colon, question mark and hash are absent too: they would make
    // a folder, a scheme, a query or a fragment of part of the name.
    const QRegularExpression pathSegment("^[A-Za-z0-9._~!$()*+,;=@%-]+$");
    QSet<QString> linked;
    for (const QString &file : files) {
        const QByteArray page = readFile(p.out(file));
        int links = 0;
        for (const QRegularExpressionMatch &m : href.globalMatch(QString::fromUtf8(page))) {
            const QString address = m.captured(1);
            // The raw address is tested before it is decoded, since a browser splits off scheme,
            // query and fragment first and only then reads the percent escapes.
            QVERIFY2(pathSegment.match(address).hasMatch(), qPrintable(address));
            QVERIFY2(QUrl(address).isRelative(), qPrintable(address));
            // Decoding must give back the exact file name. The page what?.php needs its question
            // mark written as %3F to pass the pattern above, and decodes to what?.php again.
            const QString target = QUrl::fromPercentEncoding(address.toUtf8());
            QVERIFY2(files.contains(target), qPrintable(address));
            // The link text is the keyword as typed.
            QCOMPARE(minusSpelling(m.captured(2).toUtf8()) + ".php", target.toUtf8());
            linked.insert(target);
            ++links;
        }
        // The count catches links the expression could not read, such as one cut short by a quote,
        // and keeps a page without links from passing an empty loop.
        QCOMPARE(links, 60);
    }
    // The set gathers targets over all the files, so this holds only while the keywords of a row
    // have distinct file names; two that clash would make the set too small.
    QCOMPARE(linked.size(), keywords.size());
}

void TestRun::fileNames_data()
{
    QTest::addColumn<QString>("keyword");
    // The page kind travels as a plain int, and the test casts it back to PageKind.
    QTest::addColumn<int>("pageType");
    QTest::addColumn<QString>("file");
    QTest::newRow("blue widgets, PHP")
        << "blue widgets" << int(PageKind::Php) << "blue-widgets.php";
    QTest::newRow("blue widgets, HTM")
        << "blue widgets" << int(PageKind::Htm) << "blue-widgets.htm";
    QTest::newRow("capitals kept, HTML")
        << "Cheap Flights" << int(PageKind::Html) << "Cheap-Flights.html";
    // Each space becomes a dash of its own; runs of spaces are not folded into one.
    QTest::newRow("two spaces, two dashes") << "a  b" << int(PageKind::Php) << "a--b.php";
    QTest::newRow("leading and trailing space") << " x " << int(PageKind::Php) << "-x-.php";
    // The extension is appended without regard to a dot already there, so "co." ends in two dots
    // before php.
    QTest::newRow("punctuation and accents kept")
        << "caf\u00e9 & co." << int(PageKind::Php) << "caf\u00e9-&-co..php";
}

void TestRun::fileNames()
{
    QFETCH(QString, keyword);
    QFETCH(int, pageType);
    QFETCH(QString, file);
    RunProject p;
    p.settings.keywords = {keyword};
    p.settings.pageKind = PageKind(pageType);
    p.settings.saveFolder += u'/'; // a trailing separator changes nothing
    QCOMPARE(p.run().status, RunStatus::Completed);
    QCOMPARE(p.written(), QStringList {file});
    // The project's default template yields the bare keyword, which shows that the dashes belong
    // to the file name alone: blue-widgets.php still holds "blue widgets".
    QCOMPARE(readFile(p.out(file)), keyword.toUtf8());
}

void TestRun::runWritesEveryPageThenTheIndex()
{
    RunProject p("<%%key word%%>");
    // The middle keyword is chosen to collide with the index page: both want index.php.
    p.settings.keywords = {"one", "index", "three"};
    // The index page belongs to no keyword, so the placeholder in its template is expected to come
    // out as it stands.
    p.settings.indexTemplate = writeFile(p.dir.filePath("i.htm"), "INDEX %%key word%%");
    // The old text is longer than the seven bytes of "<three>", so writing over it without cutting
    // it off would leave a visible tail.
    writeFile(p.out("three.php"), "an older, longer page that is replaced");
    const RunOutcome outcome = p.run();
    QCOMPARE(outcome.status, RunStatus::Completed);
    QCOMPARE(outcome.message, QString("Pages created!"));
    // Progress counts the files written, not the names left at the end: three keywords and the
    // index page make four steps, though only three files remain.
    QCOMPARE(p.observer.events,
        (QStringList {"busy 4", "page 1/4", "page 2/4", "page 3/4", "page 4/4", "idle"}));
    QCOMPARE(p.written(), (QStringList {"index.php", "one.php", "three.php"}));
    QCOMPARE(readFile(p.out("one.php")), QByteArray("<one>"));
    QCOMPARE(readFile(p.out("three.php")), QByteArray("<three>"));
    // The keyword index got its page first; the index page replaced it.
    QCOMPARE(readFile(p.out("index.php")), QByteArray("INDEX %%key word%%"));
}

void TestRun::laterPageWinsASharedName()
{
    RunProject p;
    // Both keywords map to blue-widgets.php, and the page text tells them apart: the dash in it
    // shows that the second one was written last.
    p.settings.keywords = {"blue widgets", "blue-widgets"};
    QCOMPARE(p.run().status, RunStatus::Completed);
    QCOMPARE(p.written(), QStringList {"blue-widgets.php"});
    QCOMPARE(readFile(p.out("blue-widgets.php")), QByteArray("blue-widgets"));
}

void TestRun::seededRunsAreByteIdentical()
{
    // The template mixes the sources of random choice, keywords, links, text, articles and content
    // blocks, so that a draw not governed by the seed would show up as a difference.
    RunProject p("%%random keyword%% %%randomlinkshorizontal%% %%randomtext%% %%article%%");
    writeFile(p.dir.filePath("t/second.htm"), "second %%random keyword1%% %%contentblock%%");
    p.settings.articleFolder = p.dir.filePath("a");
    for (int i = 0; i < 5; ++i)
        writeFile(p.dir.filePath(QString("a/%1.txt").arg(i)), QByteArray::number(i * 7));
    p.settings.contentBlockFolder = p.dir.filePath("a");
    p.settings.linesFile = writeFile(p.dir.filePath("l.txt"), "l1\r\nl2\r\nl3\r\n");
    for (int i = 0; i < 40; ++i)
        p.settings.keywords.append(QString("kw %1").arg(i));

    QCOMPARE(p.run(99).status, RunStatus::Completed);
    // The pages are copied into memory at once, because the next run writes to the same names in
    // the same folder.
    QMap<QString, QByteArray> first;
    for (const QString &name : p.written())
        first[name] = readFile(p.out(name));
    QCOMPARE(p.run(99).status, RunStatus::Completed);
    QMap<QString, QByteArray> second;
    for (const QString &name : p.written())
        second[name] = readFile(p.out(name));
    // Two empty maps would compare equal as well, so the number of pages is pinned first.
    QCOMPARE(first.size(), 40);
    QCOMPARE(first, second);
    // Another seed must alter at least one page; otherwise a run that ignored its seed would pass
    // the comparison above.
    QCOMPARE(p.run(100).status, RunStatus::Completed);
    bool changed = false;
    for (const QString &name : p.written())
        changed = changed || readFile(p.out(name)) != first[name];
    QVERIFY(changed);
}

void TestRun::stopAfterTheIndexPageLeavesTheSitemapUnwritten()
{
    // Asks for the stop as the last file, the index page, is written.
    class StopAtTheEnd : public RecordingObserver
    {
    public:
        // The flag lives in the observer, and makePages is given its address, so the callback can
        // raise the stop from inside the run that is watching it.
        std::atomic<bool> stop = false;
        void pageWritten(int written, int total) override
        {
            // The recording of the base class is kept, and the flag goes up only after the last
            // file is reported, here at 3 of 3.
            RecordingObserver::pageWritten(written, total);
            if (written == total)
                stop = true;
        }
    };
    RunProject p;
    p.settings.keywords = {"a", "b"};
    p.settings.indexTemplate = writeFile(p.dir.filePath("i.htm"), "I");
    // A site address makes the run owe a sitemap. That is the work still open when the stop
    // arrives, and why the outcome is Cancelled although every page is written.
    p.settings.siteAddress = "https://example.com";
    writeFile(p.out("sitemap.xml"), "older sitemap");
    StopAtTheEnd observer;
    RandomSource random(1);
    const RunOutcome outcome = makePages(p.settings, random, observer, &observer.stop);
    QCOMPARE(outcome.status, RunStatus::Cancelled);
    QCOMPARE(outcome.message, QString("The run was stopped. 3 page files were written."));
    QCOMPARE(outcome.sitemapWritten, false);
    QCOMPARE(readFile(p.out("sitemap.xml")), QByteArray("older sitemap"));
    // The sitemap.xml in this list is the older file put there before the run, as its content
    // above proves.
    QCOMPARE(p.written(), (QStringList {"a.php", "b.php", "index.php", "sitemap.xml"}));
}

void TestRun::seededIndexPageIsKnown()
{
    // The index page draws from a stream of its own: the same seed gives this very page,
    // whatever the pages before it drew.
    RunProject p("%%random keyword%% %%randomlinkshorizontal%%");
    p.settings.keywords = {"red", "green", "blue", "cyan", "magenta", "yellow", "black"};
    p.settings.linkMode = LinkMode::Specific;
    p.settings.linkCount = "3";
    p.settings.indexTemplate
        = writeFile(p.dir.filePath("i.htm"), "%%random keyword%%|%%randomlinksverticle%%");
    QCOMPARE(p.run(42).status, RunStatus::Completed);
    // The expected text is fixed for seed 42: one keyword, then three links. A change in the
    // number or order of the index page's draws, or in how links are spelled, breaks it.
    QCOMPARE(readFile(p.out("index.php")),
        QByteArray("cyan|<a href='magenta.php'>magenta</a><br><a href='yellow.php'>yellow</a><br>"
                   "<a href='black.php'>black</a><br>"));
}

void TestRun::inboundFiguresAreThoseOfThePages()
{
    RunProject p("%%randomlinksverticle%%");
    p.settings.keywords = {"a", "b", "c", "d", "e", "f", "g", "h"};
    p.settings.linkMode = LinkMode::Specific;
    p.settings.linkCount = "2";
    const RunOutcome outcome = p.run(5);
    QCOMPARE(outcome.status, RunStatus::Completed);
    // Other pages linking to each page, read back from the files.
    QMap<QString, QSet<QString>> linkedFrom;
    // Naming the key is enough to insert an empty set. Without it a page that nobody links to
    // would be missing from the map, and the minimum could not come out as 0.
    for (const QString &file : p.written())
        linkedFrom[file];
    const QRegularExpression href("href='([^']*)'");
    for (const QString &file : p.written()) {
        const QString page = QString::fromUtf8(readFile(p.out(file)));
        for (const QRegularExpressionMatch &m : href.globalMatch(page)) {
            // A page's link to itself does not count, and the set keeps a page that links twice to
            // the same target as one source.
            if (m.captured(1) != file)
                linkedFrom[m.captured(1)].insert(file);
        }
    }
    int min = INT_MAX, max = 0;
    // The const view keeps the loop from detaching the shared map, which would copy it for
    // nothing.
    for (const QSet<QString> &from : std::as_const(linkedFrom)) {
        min = qMin(min, int(from.size()));
        max = qMax(max, int(from.size()));
    }
    // With equal counts everywhere, an outcome that mixed up minimum and maximum would still pass.
    QVERIFY2(min < max, "the seed must give pages different counts");
    QCOMPARE(outcome.inbound.min, min);
    QCOMPARE(outcome.inbound.max, max);
}

// This main sets up a QCoreApplication, so no display is needed. The moc file is included after it
// because the Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(TestRun)
#include "tst_run.moc"
