/*
 * Runs the content pools on files written into temporary folders, and the idle CPU time reader on
 * a made statistics file. The pool tests follow one path: write sources, list them or read the
 * lines file, fill, then draw with a RandomSource and compare with the bytes written. Seeded
 * sources give draws that repeat, while unseeded ones are checked by range and spread over many
 * draws. Data rows feed the table-driven tests through QFETCH, so column names and types must
 * agree on both sides. The memory test measures in a forked child and gets its figures back
 * through a pipe.
 */
#include "common/TestFiles.h"
#include "platform/FileAccess.h"
#include "platform/SystemCalls.h"
#include "pools/ContentPools.h"
#include "pools/RandomSource.h"

#include <QScopeGuard>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

#include <fcntl.h>
#include <sched.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace zelvaro;
using namespace zelvaro::test;

namespace {

// Copies the lines out one by one through lineCount and line, so that a test can compare the whole
// pool with a plain list such as splitLines returns.
QList<QByteArray> heldLines(const ContentPools &pools)
{
    QList<QByteArray> lines;
    for (qsizetype i = 0; i < pools.lineCount(); ++i)
        lines.append(pools.line(i));
    return lines;
}

// Peak resident memory of the process, in bytes.
qint64 peakResidentBytes()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        // For "VmHWM:   2048 kB", mid(6) drops the label, trimming leaves "2048 kB", and the first
        // field times 1024 gives 2097152 bytes.
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong() * 1024;
    }
    return -1;
}

} // namespace

// The content pools: which files are sources, each read once, the lines file held whole, and
// the draws from them; and the idle CPU time read from the system.
class TestPools : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    // Qt Test pairs a test with its rows by name: x_data runs first and x then runs once for each
    // row. Renaming one without the other leaves the QFETCH calls with no data.
    void heldLinesMatchTheSplitText_data();
    void heldLinesMatchTheSplitText();
    void linesFileMemoryStaysNearItsSize();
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
    void idleTimeOfTheCpusThisProcessMayUse();
};

// Runs once before the tests. Several of them compare error reasons with English texts such as
// "Input/output error", which a translated system message would not match.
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
    // An upper end below the lower one is what count - 1 gives for an empty pool: 0 - 1 = -1. The
    // draw must then answer the lower end.
    QTest::newRow("empty pool gives 0") << -1 << 0;
    QTest::newRow("300 keywords") << 299 << 0;
    QTest::newRow("full keyword list") << 32766 << 0;
    // 99999 is above 65535, so a source limited to 16 bits could not cover this range.
    QTest::newRow("beyond 16 bits") << 99999 << 0;
}

void TestPools::randomIntStaysInRange()
{
    QFETCH(int, upper);
    QFETCH(int, lower);
    RandomSource random;
    // Starting from the opposite extremes makes the first draw replace both values.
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
        // Only narrow ranges are held to this. With at most 100 even chances, 20000 draws
        // practically never miss an end, while with the 32767 values of 0..32766 they often would.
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
    // With even chances, one given value is missed by all 600 draws with probability (14/15)^600,
    // about 1 in 10^18, so a missing value means poor mixing and not bad luck.
    QCOMPARE(seen.size(), 15);
}

void TestPools::seededSourcesRepeat()
{
    // Equal seeds must give equal sequences, and the neighbouring seed 43 a different one. As the
    // seeds are fixed, the outcome does not vary between runs.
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
    // One set of names serves all three pools. Only the last extension decides: archive.old.txt is
    // a source and notes.txt.bak is not. The hidden file is left out although it ends in .txt.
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
    // A pool name other than the first two selects the articles, so a new kind of pool needs its
    // own branch both here and in the count below.
    const QStringList paths = pool == u"templates" ? listTemplates(folder)
        : pool == u"blocks"                        ? listContentBlocks(folder)
                                                   : listArticles(folder);
    const int count = pool == u"templates" ? countTemplates(folder)
        : pool == u"blocks"                ? countContentBlocks(folder)
                                           : countArticles(folder);
    QStringList names;
    for (const QString &p : paths)
        names.append(p.mid(p.lastIndexOf(u'/') + 1));
    // The order of the listing is not under test. The sort is case-sensitive, and the expected
    // lists must be written in that order.
    names.sort();
    QCOMPARE(names, expected);
    // Counting and listing are separate calls and must apply the same rules to the same folder.
    QCOMPARE(count, expected.size());
}

void TestPools::poolsListFullPathsAndSkipHiddenAndSubfolders()
{
    QTemporaryDir dir;
    writeFile(dir.filePath("t/a.txt"), "a");
    writeFile(dir.filePath("t/sub/e.txt"), "e");
    // A folder whose name ends in .txt passes the extension rule, so only a check of the entry's
    // type keeps it out of the list.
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
    // A count of 0 therefore does not tell a missing folder from an empty one. A caller that needs
    // the difference has to list, which throws.
    QCOMPARE(countTemplates(missing), 0);
    QVERIFY_THROWS_EXCEPTION(FileSystemError, listTemplates(missing));
}

void TestPools::splitLines_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QList<QByteArray>>("lines");
    using L = QList<QByteArray>;
    // CR LF counts as one break, the empty line between two breaks is kept, and the break at the
    // end of the text adds no further line.
    QTest::newRow("one, empty, three with CR LF")
        << QByteArray("one\r\n\r\nthree\r\n") << L {"one", "", "three"};
    QTest::newRow("empty file has no lines") << QByteArray() << L {};
    QTest::newRow("last line without a break") << QByteArray("a\r\nb") << L {"a", "b"};
    QTest::newRow("lone LF ends lines") << QByteArray("a\nb\n") << L {"a", "b"};
    QTest::newRow("lone CR ends lines") << QByteArray("a\rb\r") << L {"a", "b"};
    // LF ends "a", CR ends an empty line, and the rest is "b": three lines. Only CR followed by LF
    // is joined into one break.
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
    QCOMPARE(heldLines(pools), (QList<QByteArray> {"one", "", "three"}));

    // The same object reads a second file: the empty one must replace the three lines held before,
    // not add to them.
    pools.readLines(writeFile(dir.filePath("e.txt"), ""));
    QCOMPARE(pools.lineCount(), 0);
    RandomSource random(1);
    for (int i = 0; i < 5; ++i)
        QCOMPARE(pools.randomLine(random), QByteArray());
}

void TestPools::pickedFileKeepsEveryByte()
{
    QTemporaryDir dir;
    // Each part is something a text conversion could alter: a byte order mark, blanks before a
    // break, a tab, an empty last line, and a lone E9 byte, which is not valid UTF-8 and would be
    // lost in decoding.
    static const char raw[] = "\xEF\xBB\xBFline one  \r\nline\ttwo \xE9\r\n\r\n";
    // The size leaves out the terminating zero that the compiler adds to the literal.
    const QByteArray bytes(raw, sizeof raw - 1);
    writeFile(dir.filePath("a/one.txt"), bytes);
    ContentPools pools;
    SourceBudget budget;
    pools.articles.fill(listArticles(dir.filePath("a")), budget);
    // With a single article in the pool the seed does not matter: the draw can only give that
    // file.
    RandomSource random(7);
    QCOMPARE(pools.randomArticle(random), bytes);
}

void TestPools::sourcesAreReadOnce_data()
{
    // The file holds "first", five bytes: a budget of 1000 has room for it and one of 3 has not.
    QTest::addColumn<qint64>("budget");
    QTest::addColumn<QByteArray>("changedTo");
    QTest::addColumn<QByteArray>("seenAfterChange"); // empty: the pick fails
    // Held files keep the content they had when the run started.
    QTest::newRow("within the budget: held")
        << qint64(1000) << QByteArray("second") << QByteArray("first");
    // Past the budget a file is read at each use, as large article sets need; it must still
    // be what it was.
    QTest::newRow("past the budget, unchanged: read again")
        << qint64(3) << QByteArray("first") << QByteArray("first");
    QTest::newRow("past the budget, changed: the pick fails naming the file")
        << qint64(3) << QByteArray("second") << QByteArray();
    // "fir5t" is also five bytes long, so comparing sizes alone would let this change through.
    QTest::newRow("past the budget, changed but of the same size: the pick fails")
        << qint64(3) << QByteArray("fir5t") << QByteArray();
}

void TestPools::sourcesAreReadOnce()
{
    QFETCH(qint64, budget);
    QFETCH(QByteArray, changedTo);
    QFETCH(QByteArray, seenAfterChange);
    QTemporaryDir dir;
    const QString file = writeFile(dir.filePath("t/page.htm"), "first");
    SourcePool pool;
    SourceBudget room(budget);
    // The fill has to come before the file is rewritten, since it settles what the file counts as
    // having held. The rewrite happens in every row, and with equal bytes it must not count as a
    // change.
    pool.fill(listTemplates(dir.filePath("t")), room);
    writeFile(file, changedTo);
    RandomSource random(1);
    if (!seenAfterChange.isEmpty()) {
        QCOMPARE(pool.pick(random), seenAfterChange);
        return;
    }
    // Caught by hand and not with QVERIFY_THROWS_EXCEPTION, because the path and the reason
    // carried by the error are checked as well.
    try {
        pool.pick(random);
        QFAIL("a changed file was used");
    } catch (const FileSystemError &error) {
        QCOMPARE(error.path(), file);
        QCOMPARE(error.reason(), QString("The file changed during the run"));
    }
}

void TestPools::unreadableSourceFailsTheFill_data()
{
    QTest::addColumn<qint64>("budget");
    QTest::newRow("held") << SourceBudget::DefaultBytes;
    // With no room at all the file would not be held, yet the fill itself must still fail, so that
    // an unreadable source shows up before anything is drawn from it.
    QTest::newRow("past the budget") << qint64(0);
}

void TestPools::unreadableSourceFailsTheFill()
{
    // Passes every file test, and its first read fails.
    QFETCH(qint64, budget);
    SourcePool pool;
    SourceBudget room(budget);
    try {
        // Reading this file at offset 0 asks for address 0 of the process, which is not mapped, so
        // the kernel answers EIO.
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
    // Each draw gives either the current keyword or the empty one, and neither is wanted, so the
    // answer has to be the first entry, "x".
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
    // The source is unseeded, so 50 rounds let different draws come up, and each of them must lead
    // to the same answer.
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
    // Ten draws all hit a with probability 1/1024, so about 2 of the 2000 rounds show a. The limit
    // leaves room for 10, and the fixed seed keeps the result the same in each run.
    QVERIFY2(others >= 1990, qPrintable(QString::number(others)));
}

void TestPools::idleTimeOfTheCpusThisProcessMayUse()
{
    // Idle and disk-waiting ticks of every CPU this process may use are summed, the machine's
    // total line and the lines after the CPUs are not.
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // The idle figures of the total line are far larger than those of the CPU lines, so adding
    // them by mistake could not go unnoticed.
    QByteArray stat = "cpu  900 0 0 99999 99999 0 0 0 0 0\n";
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    QCOMPARE(sched_getaffinity(0, sizeof allowed, &allowed), 0);
    int counted = 0;
    for (int cpu = 0; cpu < 64; ++cpu) {
        // The fourth and fifth numbers are the idle and disk-waiting ticks: 1000 + 10 = 1010 for
        // each CPU. The other columns differ from these, so reading a wrong one changes the sum.
        stat += "cpu" + QByteArray::number(cpu) + " 5 6 7 1000 10 1 2 3 0 0\n";
        // The made file has lines for CPUs 0 to 63 only, so just the allowed CPUs among these are
        // expected in the sum.
        counted += CPU_ISSET(cpu, &allowed) ? 1 : 0;
    }
    stat += "intr 123 4 5\nctxt 77\n";
    const QString path = dir.filePath("stat");
    writeFile(path, stat);
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY);
    QVERIFY(fd >= 0);
    // A failing QCOMPARE returns from the test at once, and the guard closes the descriptor then
    // too.
    const auto closing = qScopeGuard([fd] { ::close(fd); });
    // Nanoseconds in one clock tick. At 100 ticks a second this is 10000000, so one allowed CPU
    // gives 1010 * 10000000 ns, or 10.1 seconds.
    const qint64 tick = 1000000000 / ::sysconf(_SC_CLK_TCK);
    QCOMPARE(SystemCalls::idleCpuTime(fd), counted * 1010 * tick);

    QCOMPARE(SystemCalls::idleCpuTime(-1), -1);
    const int real = ::open("/proc/stat", O_RDONLY);
    if (real >= 0) {
        const qint64 before = SystemCalls::idleCpuTime(real);
        // The same descriptor is read again with no seek in between, so the call must itself start
        // from the beginning of the file each time.
        const qint64 after = SystemCalls::idleCpuTime(real);
        ::close(real);
        QVERIFY(before >= 0);
        QVERIFY(after >= before);
    }
}

void TestPools::heldLinesMatchTheSplitText_data()
{
    // Each text here must hold at least one line: the test indexes the split list with a drawn
    // number, and an empty list has no entry to index.
    QTest::addColumn<QByteArray>("text");
    QTest::newRow("mixed breaks") << QByteArray("a\r\nb\nc\rd");
    // The breaks are CR LF, LF, CR, CR LF and LF, which makes five empty lines.
    QTest::newRow("empty lines of each kind") << QByteArray("\r\n\n\r\r\n\n");
    QTest::newRow("LF then CR is two breaks") << QByteArray("x\n\ry\n\r");
    // The first CR ends "p", CR LF then ends an empty line, and "q" is left: three lines.
    QTest::newRow("CR CR LF") << QByteArray("p\r\r\nq");
    QTest::newRow("one line, no break") << QByteArray("only");
    QTest::newRow("a lone break") << QByteArray("\n");
}

void TestPools::heldLinesMatchTheSplitText()
{
    QFETCH(QByteArray, text);
    QTemporaryDir dir;
    ContentPools pools;
    pools.readLines(writeFile(dir.filePath("lines.txt"), text));
    QCOMPARE(heldLines(pools), FileAccess::splitLines(text));
    // Drawn as before: the same seed gives the same lines as indexing the split list.
    const QList<QByteArray> split = FileAccess::splitLines(text);
    // Two sources with one seed run in step, so randomLine must use up the sequence just as one
    // randomInt call over the line numbers does. An extra draw inside it would shift the lines
    // that follow.
    RandomSource a(7);
    RandomSource b(7);
    for (int i = 0; i < 20; ++i)
        QCOMPARE(pools.randomLine(a), split.at(b.randomInt(0, int(split.size()) - 1)));
}

void TestPools::linesFileMemoryStaysNearItsSize()
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    QSKIP("sanitizers change what memory an allocation takes");
#endif
    // 8 Mi one-byte lines in 16 MiB: a list of small arrays took over 500 MB here.
    constexpr qint64 lineCount = qint64(8) << 20;
    QTemporaryDir dir;
    const QString path = dir.filePath("lines.txt");
    {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // 65536 lines in 131072 bytes, so 128 writes make up the file without holding it whole in
        // this process.
        const QByteArray chunk = QByteArray("x\n").repeated(1 << 16);
        for (qint64 written = 0; written < lineCount; written += 1 << 16)
            QCOMPARE(file.write(chunk), chunk.size());
    }
    const qint64 size = 2 * lineCount;
    int channel[2];
    QCOMPARE(::pipe(channel), 0);
    // A process's peak never falls, so memory used by earlier tests could hide what readLines
    // takes. On Linux a forked child starts with its present size as its peak.
    const pid_t child = ::fork();
    QVERIFY(child >= 0);
    // The child leaves through _exit, which skips destructors: otherwise its copy of the
    // QTemporaryDir would delete the folder the parent still uses.
    if (child == 0) {
        ::close(channel[0]);
        // Taken before the pools exist, so that only the growth caused by reading the lines is
        // judged.
        const qint64 before = peakResidentBytes();
        ContentPools pools;
        pools.readLines(path);
        qint64 answer[3] = {before, peakResidentBytes(), qint64(pools.lineCount())};
        (void)!::write(channel[1], answer, sizeof answer);
        ::_exit(0);
    }
    ::close(channel[1]);
    qint64 answer[3] = {};
    // The three numbers are 24 bytes, few enough for a pipe to pass on in one piece. If the child
    // dies first, the read returns 0, because the parent has closed its own writing end.
    QCOMPARE(::read(channel[0], answer, sizeof answer), ssize_t(sizeof answer));
    ::close(channel[0]);
    ::waitpid(child, nullptr, 0);
    QCOMPARE(answer[2], lineCount);
    // peakResidentBytes answers -1 when it cannot tell. Two such answers would give a growth of 0
    // and pass, so the first must be a real figure.
    QVERIFY(answer[0] > 0);
    const qint64 grown = answer[1] - answer[0];
    // The limit is 16 MiB for the text, 64 MiB for eight bytes a line and 30 MiB of slack, 110 MiB
    // together. Eight bytes leave room for one 64-bit offset per line but not for an object of its
    // own.
    QVERIFY2(grown <= size + 8 * lineCount + (qint64(30) << 20),
        qPrintable(QString("peak grew by %1 bytes").arg(grown)));
}

QTEST_GUILESS_MAIN(TestPools)
#include "tst_pools.moc"
