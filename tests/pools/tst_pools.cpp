#include "common/TestFiles.h"
#include "pools/ContentPools.h"
#include "pools/FileAccess.h"
#include "pools/RandomSource.h"

#include <QSet>
#include <QTemporaryDir>
#include <QTest>

using namespace zelvaro;
using namespace zelvaro::test;

class TestPools : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void randomIntStaysInRange_data();
    void randomIntStaysInRange();
    void clockMixedDrawsSpreadWithinOneTick();
    void seededSourcesRepeat();
    void poolExtensionRules_data();
    void poolExtensionRules();
    void poolsListFullPathsAndSkipHiddenAndSubfolders();
    void unreadableFolderCountsZeroButListingThrows();
    void splitLines_data();
    void splitLines();
    void readTheLinesAndEmptyPool();
    void pickedFileKeepsEveryByte();
    void sourcesAreReadOnce_data();
    void sourcesAreReadOnce();
    void unreadableSourceFailsTheFill_data();
    void unreadableSourceFailsTheFill();
    void randomKeywordFallsBack_data();
    void randomKeywordFallsBack();
    void randomKeywordPrefersOthers();
};

void TestPools::initTestCase()
{
    useUntranslatedSystemMessages();
}

void TestPools::randomIntStaysInRange_data()
{
    QTest::addColumn<int>("upper");
    QTest::addColumn<int>("lower");
    QTest::newRow("links 1..15") << 15 << 1;
    QTest::newRow("single entry") << 0 << 0;
    QTest::newRow("empty pool gives 0") << -1 << 0;
    QTest::newRow("300 keywords") << 299 << 0;
    QTest::newRow("full keyword list") << 32766 << 0;
    QTest::newRow("beyond 16 bits") << 99999 << 0;
}

void TestPools::randomIntStaysInRange()
{
    QFETCH(int, upper);
    QFETCH(int, lower);
    RandomSource random;
    int lowest = INT_MAX, highest = INT_MIN;
    for (int i = 0; i < 20000; ++i) {
        const int v = random.randomInt(lower, upper);
        lowest = qMin(lowest, v);
        highest = qMax(highest, v);
    }
    if (upper < lower) {
        QCOMPARE(lowest, lower);
        QCOMPARE(highest, lower);
    } else {
        QVERIFY(lowest >= lower);
        QVERIFY(highest <= upper);
        if (upper - lower < 100) { // both ends reachable
            QCOMPARE(lowest, lower);
            QCOMPARE(highest, upper);
        }
    }
}

void TestPools::clockMixedDrawsSpreadWithinOneTick()
{
    // Hundreds of draws land in the same clock tick; they must still cover the range.
    RandomSource random;
    QSet<int> seen;
    for (int i = 0; i < 600; ++i)
        seen.insert(random.randomInt(1, 15));
    QCOMPARE(seen.size(), 15);
}

void TestPools::seededSourcesRepeat()
{
    RandomSource a(42), b(42), c(43);
    QList<int> sa, sb, sc;
    for (int i = 0; i < 50; ++i) {
        sa.append(a.randomInt(0, 1000));
        sb.append(b.randomInt(0, 1000));
        sc.append(c.randomInt(0, 1000));
    }
    QCOMPARE(sa, sb);
    QVERIFY(sa != sc);
}

void TestPools::poolExtensionRules_data()
{
    QTest::addColumn<QString>("pool");
    QTest::addColumn<QStringList>("files");
    QTest::addColumn<QStringList>("expected");
    const QStringList mixed = {"a.txt", "b.HTM", "c.html", "d.php", "notes.txt.bak",
        "archive.old.txt", "noext", ".hidden.txt", "x.TXT", "y.Html"};
    QTest::newRow("templates take exact lower case")
        << "templates" << mixed << QStringList {"a.txt", "archive.old.txt", "c.html"};
    QTest::newRow("content blocks take exact lower case")
        << "blocks" << mixed << QStringList {"a.txt", "archive.old.txt", "c.html"};
    QTest::newRow("articles take any case")
        << "articles" << mixed
        << QStringList {"a.txt", "archive.old.txt", "b.HTM", "c.html", "x.TXT", "y.Html"};
    QTest::newRow("block folder with only z.TXT is empty")
        << "blocks" << QStringList {"z.TXT"} << QStringList {};
}

void TestPools::poolExtensionRules()
{
    QFETCH(QString, pool);
    QFETCH(QStringList, files);
    QFETCH(QStringList, expected);
    QTemporaryDir dir;
    for (const QString &name : files)
        writeFile(dir.filePath(name), "x");
    const QString folder = dir.path();
    const QStringList paths = pool == u"templates" ? listTemplates(folder)
        : pool == u"blocks"                        ? listContentBlocks(folder)
                                                   : listArticles(folder);
    const int count = pool == u"templates" ? countTemplates(folder)
        : pool == u"blocks"                ? countContentBlocks(folder)
                                           : countArticles(folder);
    QStringList names;
    for (const QString &p : paths)
        names.append(p.mid(p.lastIndexOf(u'/') + 1));
    names.sort();
    QCOMPARE(names, expected);
    QCOMPARE(count, expected.size());
}

void TestPools::poolsListFullPathsAndSkipHiddenAndSubfolders()
{
    QTemporaryDir dir;
    writeFile(dir.filePath("t/a.txt"), "a");
    writeFile(dir.filePath("t/sub/e.txt"), "e");
    makeDir(dir.filePath("t/folder.txt"));
    const QStringList expected {dir.filePath("t/a.txt")};
    QCOMPARE(listTemplates(dir.filePath("t")), expected);
    // A trailing separator names the same folder.
    QCOMPARE(listTemplates(dir.filePath("t") + u'/'), expected);
}

void TestPools::unreadableFolderCountsZeroButListingThrows()
{
    QTemporaryDir dir;
    const QString missing = dir.filePath("missing");
    QCOMPARE(countTemplates(missing), 0);
    QVERIFY_THROWS_EXCEPTION(FileSystemError, listTemplates(missing));
}

void TestPools::splitLines_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QList<QByteArray>>("lines");
    using L = QList<QByteArray>;
    QTest::newRow("one, empty, three with CR LF")
        << QByteArray("one\r\n\r\nthree\r\n") << L {"one", "", "three"};
    QTest::newRow("empty file has no lines") << QByteArray() << L {};
    QTest::newRow("last line without a break") << QByteArray("a\r\nb") << L {"a", "b"};
    QTest::newRow("lone LF ends lines") << QByteArray("a\nb\n") << L {"a", "b"};
    QTest::newRow("lone CR ends lines") << QByteArray("a\rb\r") << L {"a", "b"};
    QTest::newRow("LF CR is two breaks") << QByteArray("a\n\rb") << L {"a", "", "b"};
    QTest::newRow("a single break is one empty line") << QByteArray("\r\n") << L {""};
    QTest::newRow("blanks are kept") << QByteArray(" x \r\n") << L {" x "};
}

void TestPools::splitLines()
{
    QFETCH(QByteArray, text);
    QFETCH(QList<QByteArray>, lines);
    QCOMPARE(FileAccess::splitLines(text), lines);
}

void TestPools::readTheLinesAndEmptyPool()
{
    QTemporaryDir dir;
    ContentPools pools;
    pools.readLines(writeFile(dir.filePath("l.txt"), "one\r\n\r\nthree\r\n"));
    QCOMPARE(pools.lines, (QList<QByteArray> {"one", "", "three"}));

    pools.readLines(writeFile(dir.filePath("e.txt"), ""));
    QCOMPARE(pools.lines.size(), 0);
    RandomSource random(1);
    for (int i = 0; i < 5; ++i)
        QCOMPARE(pools.randomLine(random), QByteArray());
}

void TestPools::pickedFileKeepsEveryByte()
{
    QTemporaryDir dir;
    static const char raw[] = "\xEF\xBB\xBFline one  \r\nline\ttwo \xE9\r\n\r\n";
    const QByteArray bytes(raw, sizeof raw - 1);
    writeFile(dir.filePath("a/one.txt"), bytes);
    ContentPools pools;
    SourceBudget budget;
    pools.articles.fill(listArticles(dir.filePath("a")), budget);
    RandomSource random(7);
    QCOMPARE(pools.randomArticle(random), bytes);
}

void TestPools::sourcesAreReadOnce_data()
{
    QTest::addColumn<qint64>("budget");
    QTest::addColumn<QByteArray>("seenAfterChange");
    // Held files keep the content they had when the run started.
    QTest::newRow("within the budget: held") << qint64(1000) << QByteArray("first");
    // Past the budget a file is read at each use, as large article sets need.
    QTest::newRow("past the budget: read at each use") << qint64(3) << QByteArray("second");
}

void TestPools::sourcesAreReadOnce()
{
    QFETCH(qint64, budget);
    QFETCH(QByteArray, seenAfterChange);
    QTemporaryDir dir;
    const QString file = writeFile(dir.filePath("t/page.htm"), "first");
    SourcePool pool;
    SourceBudget room(budget);
    pool.fill(listTemplates(dir.filePath("t")), room);
    writeFile(file, "second");
    RandomSource random(1);
    QCOMPARE(pool.pick(random), seenAfterChange);
}

void TestPools::unreadableSourceFailsTheFill_data()
{
    QTest::addColumn<qint64>("budget");
    QTest::newRow("held") << SourceBudget::DefaultBytes;
    QTest::newRow("past the budget") << qint64(0);
}

void TestPools::unreadableSourceFailsTheFill()
{
    // Passes every file test, and its first read fails.
    QFETCH(qint64, budget);
    SourcePool pool;
    SourceBudget room(budget);
    try {
        pool.fill({QStringLiteral("/proc/self/mem")}, room);
        QFAIL("reading /proc/self/mem should fail");
    } catch (const FileSystemError &error) {
        QCOMPARE(error.path(), QStringLiteral("/proc/self/mem"));
        QCOMPARE(error.reason(), QStringLiteral("Input/output error"));
    }
}

void TestPools::randomKeywordFallsBack_data()
{
    QTest::addColumn<QList<QByteArray>>("keywords");
    QTest::addColumn<QByteArray>("current");
    QTest::addColumn<QByteArray>("expected");
    using L = QList<QByteArray>;
    QTest::newRow("single keyword gives itself")
        << L {"shoes"} << QByteArray("shoes") << QByteArray("shoes");
    QTest::newRow("an empty keyword drawn falls back to the first")
        << L {"x", ""} << QByteArray("x") << QByteArray("x");
    QTest::newRow("case differs: Apple is not apple")
        << L {"Apple"} << QByteArray("apple") << QByteArray("Apple");
}

void TestPools::randomKeywordFallsBack()
{
    QFETCH(QList<QByteArray>, keywords);
    QFETCH(QByteArray, current);
    QFETCH(QByteArray, expected);
    RandomSource random;
    for (int i = 0; i < 50; ++i)
        QCOMPARE(randomKeyword(keywords, current, random), expected);
}

void TestPools::randomKeywordPrefersOthers()
{
    // With a and b, a page of a shows b unless all ten draws hit a (about once in a thousand).
    const QList<QByteArray> keywords {"a", "b"};
    RandomSource random(3);
    int others = 0;
    for (int i = 0; i < 2000; ++i)
        others += randomKeyword(keywords, "a", random) == "b";
    QVERIFY2(others >= 1990, qPrintable(QString::number(others)));
}

QTEST_GUILESS_MAIN(TestPools)
#include "tst_pools.moc"
