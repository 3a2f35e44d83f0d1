#include "common/TestFiles.h"
#include "pools/ContentPools.h"
#include "pools/FileAccess.h"
#include "pools/FolderWriter.h"
#include "pools/RandomSource.h"
#include "pools/SystemCalls.h"

#include <QDateTime>
#include <QFileInfo>
#include <QScopeGuard>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <cstring>
#include <fcntl.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace zelvaro;
using namespace zelvaro::test;

namespace {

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
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong() * 1024;
    }
    return -1;
}

} // namespace

class TestPools : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void onlyRegularFilesArePoolFiles_data();
    void onlyRegularFilesArePoolFiles();
    void readingNeverWaitsOnASpecialFile_data();
    void readingNeverWaitsOnASpecialFile();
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
    void takenNamesSeeEveryKindOfFile();
    void takenNamesOutliveTheFolderRead();
    void blockingReasonsFromOneListing_data();
    void blockingReasonsFromOneListing();
    void unnamedFileIsLinkedOnceAndNeverOverAName();
    void holdsSameOnlyForAPlainFileWithTheSameBytes_data();
    void holdsSameOnlyForAPlainFileWithTheSameBytes();
    void knownTakenNameIsReplacedEitherWay_data();
    void knownTakenNameIsReplacedEitherWay();
    void idleTimeOfTheCpusThisProcessMayUse();
    void onlyTheWritersLeftoversAreRemoved_data();
    void onlyTheWritersLeftoversAreRemoved();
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
    QCOMPARE(heldLines(pools), (QList<QByteArray> {"one", "", "three"}));

    pools.readLines(writeFile(dir.filePath("e.txt"), ""));
    QCOMPARE(pools.lineCount(), 0);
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
    pool.fill(listTemplates(dir.filePath("t")), room);
    writeFile(file, changedTo);
    RandomSource random(1);
    if (!seenAfterChange.isEmpty()) {
        QCOMPARE(pool.pick(random), seenAfterChange);
        return;
    }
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

void TestPools::idleTimeOfTheCpusThisProcessMayUse()
{
    // Idle and disk-waiting ticks of every CPU this process may use are summed, the machine's
    // total line and the lines after the CPUs are not.
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QByteArray stat = "cpu  900 0 0 99999 99999 0 0 0 0 0\n";
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    QCOMPARE(sched_getaffinity(0, sizeof allowed, &allowed), 0);
    int counted = 0;
    for (int cpu = 0; cpu < 64; ++cpu) {
        stat += "cpu" + QByteArray::number(cpu) + " 5 6 7 1000 10 1 2 3 0 0\n";
        counted += CPU_ISSET(cpu, &allowed) ? 1 : 0;
    }
    stat += "intr 123 4 5\nctxt 77\n";
    const QString path = dir.filePath("stat");
    writeFile(path, stat);
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY);
    QVERIFY(fd >= 0);
    const auto closing = qScopeGuard([fd] { ::close(fd); });
    const qint64 tick = 1000000000 / ::sysconf(_SC_CLK_TCK);
    QCOMPARE(SystemCalls::idleCpuTime(fd), counted * 1010 * tick);

    QCOMPARE(SystemCalls::idleCpuTime(-1), -1);
    const int real = ::open("/proc/stat", O_RDONLY);
    if (real >= 0) {
        const qint64 before = SystemCalls::idleCpuTime(real);
        const qint64 after = SystemCalls::idleCpuTime(real);
        ::close(real);
        QVERIFY(before >= 0);
        QVERIFY(after >= before);
    }
}

QTEST_GUILESS_MAIN(TestPools)
void TestPools::onlyRegularFilesArePoolFiles_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("FIFO") << "fifo";
    QTest::newRow("link to a FIFO") << "link to fifo";
    QTest::newRow("link to a device") << "link to device";
    QTest::newRow("socket") << "socket";
    QTest::newRow("link to a socket") << "link to socket";
}

void TestPools::onlyRegularFilesArePoolFiles()
{
    QFETCH(QString, kind);
    QTemporaryDir dir;
    const QString folder = makeDir(dir.filePath("t"));
    const QString page = writeFile(folder + "/page.htm", "page");
    writeFile(folder + "/link target.txt", "linked");
    QCOMPARE(::symlink("link target.txt", QFile::encodeName(folder + "/linked.txt")), 0);
    const QByteArray special = QFile::encodeName(folder + "/special.htm");
    const QByteArray aside = QFile::encodeName(dir.filePath("aside"));
    int sock = -1;
    const auto bindSocket = [&](const QByteArray &at) {
        sock = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address {};
        address.sun_family = AF_UNIX;
        QVERIFY(size_t(at.size()) < sizeof address.sun_path);
        std::memcpy(address.sun_path, at.constData(), size_t(at.size()));
        QCOMPARE(::bind(sock, reinterpret_cast<sockaddr *>(&address), sizeof address), 0);
    };
    if (kind == "fifo") {
        QCOMPARE(::mkfifo(special.constData(), 0666), 0);
    } else if (kind == "link to fifo") {
        QCOMPARE(::mkfifo(aside.constData(), 0666), 0);
        QCOMPARE(::symlink(aside.constData(), special.constData()), 0);
    } else if (kind == "link to device") {
        QCOMPARE(::symlink("/dev/zero", special.constData()), 0);
    } else if (kind == "socket") {
        bindSocket(special);
    } else {
        bindSocket(aside);
        QCOMPARE(::symlink(aside.constData(), special.constData()), 0);
    }

    // Listing, counting (which validation uses) and filling agree: the special file is no
    // template, and a link to a regular file still is one.
    const QStringList listed = listTemplates(folder);
    QCOMPARE(QSet<QString>(listed.begin(), listed.end()),
        (QSet<QString> {page, folder + "/link target.txt", folder + "/linked.txt"}));
    QCOMPARE(countTemplates(folder), 3);
    SourcePool pool;
    SourceBudget budget;
    pool.fill(listed, budget);
    QCOMPARE(pool.count(), 3);
    if (sock >= 0)
        ::close(sock);
}

void TestPools::readingNeverWaitsOnASpecialFile_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("reason");
    QTest::newRow("FIFO with no writer") << "fifo"
                                         << "Not a regular file";
    QTest::newRow("link to a FIFO") << "link to fifo"
                                    << "Not a regular file";
    QTest::newRow("device that never ends") << "/dev/zero"
                                            << "Not a regular file";
    QTest::newRow("folder") << "folder"
                            << "Is a directory";
}

void TestPools::readingNeverWaitsOnASpecialFile()
{
    // Before, opening a FIFO waited for a writer for ever and /dev/zero was read until memory
    // ran out; a child process keeps a regression from hanging the test.
    QFETCH(QString, kind);
    QFETCH(QString, reason);
    QTemporaryDir dir;
    QString path = dir.filePath("special");
    if (kind == "fifo") {
        QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0666), 0);
    } else if (kind == "link to fifo") {
        QCOMPARE(::mkfifo(QFile::encodeName(dir.filePath("fifo")).constData(), 0666), 0);
        QCOMPARE(::symlink("fifo", QFile::encodeName(path).constData()), 0);
    } else if (kind == "folder") {
        path = makeDir(path);
    } else {
        path = kind;
    }
    int channel[2];
    QCOMPARE(::pipe(channel), 0);
    const pid_t child = ::fork();
    QVERIFY(child >= 0);
    if (child == 0) {
        ::close(channel[0]);
        ::alarm(20);
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
        // A bounded address space turns an endless read into a quick bad_alloc (sanitizers
        // reserve far more than this).
        const rlimit space {rlim_t(2) << 30, rlim_t(2) << 30};
        ::setrlimit(RLIMIT_AS, &space);
#endif
        QByteArray answer;
        try {
            FileAccess::readAll(path);
            answer = "read";
        } catch (const FileSystemError &error) {
            answer = error.reason().toUtf8() + "|" + QFile::encodeName(error.path());
        } catch (...) {
            answer = "other exception";
        }
        try {
            readThrough(path);
            answer += "|read through";
        } catch (const FileSystemError &error) {
            answer += "|" + error.reason().toUtf8();
        } catch (...) {
            answer += "|other exception";
        }
        (void)!::write(channel[1], answer.constData(), size_t(answer.size()));
        ::_exit(0);
    }
    ::close(channel[1]);
    QByteArray answer;
    char buffer[256];
    ssize_t got;
    while ((got = ::read(channel[0], buffer, sizeof buffer)) > 0)
        answer.append(buffer, got);
    ::close(channel[0]);
    int status = 0;
    QCOMPARE(::waitpid(child, &status, 0), child);
    QVERIFY2(WIFEXITED(status), "the reading child was killed: it waited or aborted");
    QCOMPARE(QString::fromUtf8(answer), reason + "|" + QFile::encodeName(path) + "|" + reason);
}

void TestPools::heldLinesMatchTheSplitText_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::newRow("mixed breaks") << QByteArray("a\r\nb\nc\rd");
    QTest::newRow("empty lines of each kind") << QByteArray("\r\n\n\r\r\n\n");
    QTest::newRow("LF then CR is two breaks") << QByteArray("x\n\ry\n\r");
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
        const QByteArray chunk = QByteArray("x\n").repeated(1 << 16);
        for (qint64 written = 0; written < lineCount; written += 1 << 16)
            QCOMPARE(file.write(chunk), chunk.size());
    }
    const qint64 size = 2 * lineCount;
    int channel[2];
    QCOMPARE(::pipe(channel), 0);
    const pid_t child = ::fork();
    QVERIFY(child >= 0);
    if (child == 0) {
        ::close(channel[0]);
        const qint64 before = peakResidentBytes();
        ContentPools pools;
        pools.readLines(path);
        qint64 answer[3] = {before, peakResidentBytes(), qint64(pools.lineCount())};
        (void)!::write(channel[1], answer, sizeof answer);
        ::_exit(0);
    }
    ::close(channel[1]);
    qint64 answer[3] = {};
    QCOMPARE(::read(channel[0], answer, sizeof answer), ssize_t(sizeof answer));
    ::close(channel[0]);
    ::waitpid(child, nullptr, 0);
    QCOMPARE(answer[2], lineCount);
    QVERIFY(answer[0] > 0);
    const qint64 grown = answer[1] - answer[0];
    QVERIFY2(grown <= size + 8 * lineCount + (qint64(30) << 20),
        qPrintable(QString("peak grew by %1 bytes").arg(grown)));
}

void TestPools::takenNamesSeeEveryKindOfFile()
{
    QTemporaryDir dir;
    writeFile(dir.filePath("page.php"), "old");
    makeDir(dir.filePath("folder.php"));
    QVERIFY(QFile::link(dir.filePath("nowhere"), dir.filePath("dangling.php")));
    QCOMPARE(::mkfifo(QFile::encodeName(dir.filePath("fifo.php")).constData(), 0600), 0);
    writeFile(dir.filePath("Case.php"), "other case");

    const QList<QByteArray> names {"page.php", "new.php", "folder.php", "dangling.php", "fifo.php",
        "case.php", "page.php", "mom's pie.php"};
    const QSet<QByteArray> expected {"page.php", "folder.php", "dangling.php", "fifo.php"};
    QCOMPARE(FolderWriter::takenNames(dir.path(), names), expected);
    // A trailing separator names the same folder.
    QCOMPARE(FolderWriter::takenNames(dir.path() + u'/', names), expected);
    QCOMPARE(FolderWriter::takenNames(dir.filePath("missing"), names), QSet<QByteArray>());
}

void TestPools::takenNamesOutliveTheFolderRead()
{
    // Many entries the run does not name, in lower case and as long as the names it asks for:
    // asking about the names compares them with the listed entries after the folder is read.
    QTemporaryDir dir;
    QList<QByteArray> names;
    QSet<QByteArray> expected;
    for (int i = 0; i < 300; ++i) {
        const QByteArray number = QByteArray::number(i).rightJustified(3, '0');
        writeFile(dir.filePath(QString::fromLatin1("other-" + number + ".php")), "x");
        names.append("asked-" + number + ".php");
        if (i % 10 == 0) {
            writeFile(dir.filePath(QString::fromLatin1(names.last())), "old");
            expected.insert(names.last());
        }
    }
    QCOMPARE(FolderWriter::takenNames(dir.path(), names), expected);
}

void TestPools::blockingReasonsFromOneListing_data()
{
    QTest::addColumn<int>("what");
    QTest::addColumn<QStringList>("blocked"); // the names given a reason, in the names' order
    const auto folders = int(FolderWriter::Blocking::FoldersOnly);
    const auto anything = int(FolderWriter::Blocking::AnythingButFiles);
    QTest::newRow("only folders block when only folders count")
        << folders << QStringList {"folder.php"};
    QTest::newRow("a FIFO blocks as well when anything but files counts")
        << anything << QStringList {"folder.php", "fifo.php"};
}

void TestPools::blockingReasonsFromOneListing()
{
    QFETCH(int, what);
    QFETCH(QStringList, blocked);
    const auto blocking = FolderWriter::Blocking(what);
    QTemporaryDir dir;
    writeFile(dir.filePath("page.php"), "old");
    makeDir(dir.filePath("folder.php"));
    makeDir(dir.filePath("unasked.php"));
    makeDir(dir.filePath("target"));
    QVERIFY(QFile::link(dir.filePath("target"), dir.filePath("link-to-folder.php")));
    QVERIFY(QFile::link(dir.filePath("nowhere"), dir.filePath("dangling.php")));
    QCOMPARE(::mkfifo(QFile::encodeName(dir.filePath("fifo.php")).constData(), 0600), 0);

    // The folder is listed first; a name twice is answered once.
    const QList<QByteArray> names {"fifo.php", "page.php", "new.php", "link-to-folder.php",
        "folder.php", "dangling.php", "folder.php"};
    QList<std::pair<QByteArray, QString>> expected;
    for (const QString &name : blocked) {
        expected.append(
            {name.toUtf8(), FolderWriter::blockingReason(dir.filePath(name), blocking)});
        QVERIFY(!expected.back().second.isEmpty());
    }
    // The order of the names, not of the listing.
    std::ranges::sort(expected, [&](const auto &a, const auto &b) {
        return names.indexOf(a.first) < names.indexOf(b.first);
    });
    QCOMPARE(FolderWriter::blockingReasons(dir.path(), names, blocking), expected);
    QCOMPARE(FolderWriter::blockingReasons(dir.path() + u'/', names, blocking), expected);
    // A folder that cannot be listed is asked name by name: nothing stands in a missing one.
    QCOMPARE(FolderWriter::blockingReasons(dir.filePath("missing"), names, blocking),
        (QList<std::pair<QByteArray, QString>>()));
    if (geteuid() != 0) {
        QCOMPARE(::chmod(QFile::encodeName(dir.path()).constData(), 0300), 0);
        const auto unlisted = FolderWriter::blockingReasons(dir.path(), names, blocking);
        QCOMPARE(::chmod(QFile::encodeName(dir.path()).constData(), 0700), 0);
        QCOMPARE(unlisted, expected);
    }
}

void TestPools::unnamedFileIsLinkedOnceAndNeverOverAName()
{
    // The first link finds out how this process may link an open file; later ones go the
    // same way, and a taken name is refused every time, whichever way that is.
    QTemporaryDir dir;
    writeFile(dir.filePath("taken.php"), "kept");
    FolderWriter folder(dir.path());
    const int folderFd = ::open(QFile::encodeName(dir.path()).constData(), O_PATH | O_CLOEXEC);
    QVERIFY(folderFd >= 0);
    const auto closeFolder = qScopeGuard([&] { ::close(folderFd); });
    for (const QByteArray name : {"first.php", "second.php"}) {
        FolderWriter::Temporary taken = folder.writeTemporary("taken.php", "lost");
        FolderWriter::Temporary fresh = folder.writeTemporary(name, "page " + name);
        folder.putInPlace(fresh, name);
        QCOMPARE(readFile(dir.filePath(QString::fromUtf8(name))), "page " + name);
        if (taken.fd >= 0) { // the folder takes unnamed files
            QCOMPARE(SystemCalls::linkOpenFile(taken.fd, folderFd, "taken.php"), -1);
            QCOMPARE(errno, EEXIST);
            QCOMPARE(readFile(dir.filePath("taken.php")), QByteArray("kept"));
        }
        folder.putInPlace(taken, "taken.php");
        QCOMPARE(readFile(dir.filePath("taken.php")), QByteArray("lost"));
        writeFile(dir.filePath("taken.php"), "kept");
    }
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden),
        (QStringList {"first.php", "second.php", "taken.php"}));
}

void TestPools::holdsSameOnlyForAPlainFileWithTheSameBytes_data()
{
    QTest::addColumn<QString>("standing"); // what stands at "page.php"
    QTest::addColumn<QByteArray>("content"); // asked about
    QTest::addColumn<bool>("same");
    // Larger than one read, so the comparison goes on past the first block.
    const QByteArray big = QByteArray(200 * 1024, 'p') + "end";
    QTest::newRow("a file with the same bytes") << "file" << QByteArray("<p>page</p>") << true;
    QTest::newRow("a large file with the same bytes") << "big file" << big << true;
    QTest::newRow("a large file differing in its last byte")
        << "big file" << QByteArray(big).replace(big.size() - 1, 1, "x") << false;
    QTest::newRow("a file differing in one byte of the same size")
        << "file" << QByteArray("<p>pagE</p>") << false;
    QTest::newRow("a file that is longer") << "file" << QByteArray("<p>page</p") << false;
    QTest::newRow("a file that is shorter") << "file" << QByteArray("<p>page</p>\n") << false;
    QTest::newRow("an empty file asked about no bytes") << "empty file" << QByteArray() << true;
    QTest::newRow("nothing at the name") << "nothing" << QByteArray() << false;
    QTest::newRow("a symbolic link to a file with the same bytes")
        << "symlink" << QByteArray("<p>page</p>") << false;
    QTest::newRow("a file with a second hard link and the same bytes")
        << "hard link" << QByteArray("<p>page</p>") << false;
    QTest::newRow("a FIFO asked about no bytes") << "fifo" << QByteArray() << false;
    QTest::newRow("a folder") << "folder" << QByteArray() << false;
    QTest::newRow("a file that cannot be read")
        << "unreadable" << QByteArray("<p>page</p>") << false;
}

void TestPools::holdsSameOnlyForAPlainFileWithTheSameBytes()
{
    QFETCH(QString, standing);
    QFETCH(QByteArray, content);
    QFETCH(bool, same);
    QTemporaryDir dir;
    const QString page = dir.filePath("page.php");
    const QByteArray at = QFile::encodeName(page);
    const QString outside = writeFile(dir.filePath("outside/copy.php"), "<p>page</p>");
    if (standing == "file" || standing == "unreadable") {
        writeFile(page, "<p>page</p>");
    } else if (standing == "big file") {
        writeFile(page, QByteArray(200 * 1024, 'p') + "end");
    } else if (standing == "empty file") {
        writeFile(page, QByteArray());
    } else if (standing == "symlink") {
        QVERIFY(QFile::link(outside, page));
    } else if (standing == "hard link") {
        QCOMPARE(::link(QFile::encodeName(outside).constData(), at.constData()), 0);
    } else if (standing == "fifo") {
        QCOMPARE(::mkfifo(at.constData(), 0600), 0);
    } else if (standing == "folder") {
        makeDir(page);
    }
    if (standing == "unreadable") {
        if (geteuid() == 0)
            QSKIP("the superuser reads any file");
        QCOMPARE(::chmod(at.constData(), 0200), 0);
    }
    struct stat before
    {
    };
    const bool existed = ::lstat(at.constData(), &before) == 0;

    FolderWriter writer(dir.path());
    QCOMPARE(writer.holdsSame("page.php", content), same);
    // Asking changes nothing.
    struct stat after
    {
    };
    QCOMPARE(::lstat(at.constData(), &after) == 0, existed);
    if (existed) {
        QCOMPARE(after.st_ino, before.st_ino);
        QCOMPARE(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
        QCOMPARE(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
    }
    QCOMPARE(readFile(outside), QByteArray("<p>page</p>"));
    // A name with a folder part is never the same file.
    QCOMPARE(writer.holdsSame("outside/copy.php", QByteArray("<p>page</p>")), false);
}

void TestPools::knownTakenNameIsReplacedEitherWay_data()
{
    QTest::addColumn<bool>("fileThere");
    QTest::addColumn<bool>("nameTaken");
    QTest::newRow("a file there, said to be taken") << true << true;
    QTest::newRow("a file there, not said") << true << false;
    QTest::newRow("nothing there, said to be taken") << false << true;
    QTest::newRow("nothing there, not said") << false << false;
}

void TestPools::knownTakenNameIsReplacedEitherWay()
{
    // Being told a name is taken only skips a step: a wrong word changes nothing written.
    QFETCH(bool, fileThere);
    QFETCH(bool, nameTaken);
    QTemporaryDir dir;
    if (fileThere)
        writeFile(dir.filePath("page.php"), "an older, longer page");
    FolderWriter folder(dir.path());
    FolderWriter::Temporary temporary = folder.writeTemporary("page.php", "new", nameTaken);
    folder.putInPlace(temporary, "page.php");
    QCOMPARE(readFile(dir.filePath("page.php")), QByteArray("new"));
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList {"page.php"});
    QCOMPARE(temporary.fd, -1);
    QVERIFY(temporary.name.isEmpty());
}

void TestPools::onlyTheWritersLeftoversAreRemoved_data()
{
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<bool>("removed");
    // 99999999 is above any process ID Linux hands out: its process has ended.
    QTest::newRow("a run's temporary") << QByteArray(".zelvaro-99999999-1.tmp") << true;
    QTest::newRow("the user's file of that shape without .tmp")
        << QByteArray(".zelvaro-99999999-1") << false;
    QTest::newRow("the user's file with more after .tmp")
        << QByteArray(".zelvaro-99999999-1.tmp.bak") << false;
    QTest::newRow("no counter") << QByteArray(".zelvaro-99999999.tmp") << false;
    QTest::newRow("three numbers") << QByteArray(".zelvaro-99999999-1-2.tmp") << false;
    QTest::newRow("words, not numbers") << QByteArray(".zelvaro-notes-1.tmp") << false;
}

// The cleanup after a killed run removes what a run left, and never a file of the user's that
// only looks like it; not even when that name is handed to it.
void TestPools::onlyTheWritersLeftoversAreRemoved()
{
    QFETCH(QByteArray, name);
    QFETCH(bool, removed);
    QTemporaryDir dir;
    const QString path = writeFile(dir.filePath(QString::fromLatin1(name)), "kept?");
    const timeval old[2] = {{1577934000, 0}, {1577934000, 0}};
    QCOMPARE(::utimes(QFile::encodeName(path).constData(), old), 0);
    const QList<QByteArray> left
        = FolderWriter::leftTemporaries(dir.path(), QDateTime::currentSecsSinceEpoch());
    QCOMPARE(left, removed ? QList<QByteArray> {name} : QList<QByteArray> {});
    FolderWriter folder(dir.path());
    folder.removeTemporaries({name});
    QCOMPARE(!QFileInfo::exists(path), removed);
}

#include "tst_pools.moc"
