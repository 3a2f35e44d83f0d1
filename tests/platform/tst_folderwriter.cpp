#include "common/TestFiles.h"
#include "platform/FolderWriter.h"
#include "platform/SystemCalls.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QScopeGuard>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

using namespace zelvaro;
using namespace zelvaro::test;

// The folder writer: the names taken in the save folder and what blocks a write, pages put in
// place, files asked whether they hold a page's bytes, and the leftovers of a killed run.
class TestFolderWriter : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void takenNamesSeeEveryKindOfFile();
    void takenNamesOutliveTheFolderRead();
    void blockingReasonsFromOneListing_data();
    void blockingReasonsFromOneListing();
    void unnamedFileIsLinkedOnceAndNeverOverAName();
    void holdsSameOnlyForAPlainFileWithTheSameBytes_data();
    void holdsSameOnlyForAPlainFileWithTheSameBytes();
    void knownTakenNameIsReplacedEitherWay_data();
    void knownTakenNameIsReplacedEitherWay();
    void onlyTheWritersLeftoversAreRemoved_data();
    void onlyTheWritersLeftoversAreRemoved();
};

void TestFolderWriter::initTestCase()
{
    useUntranslatedSystemMessages();
}

void TestFolderWriter::takenNamesSeeEveryKindOfFile()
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

void TestFolderWriter::takenNamesOutliveTheFolderRead()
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

void TestFolderWriter::blockingReasonsFromOneListing_data()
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

void TestFolderWriter::blockingReasonsFromOneListing()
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

void TestFolderWriter::unnamedFileIsLinkedOnceAndNeverOverAName()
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

void TestFolderWriter::holdsSameOnlyForAPlainFileWithTheSameBytes_data()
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

void TestFolderWriter::holdsSameOnlyForAPlainFileWithTheSameBytes()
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

void TestFolderWriter::knownTakenNameIsReplacedEitherWay_data()
{
    QTest::addColumn<bool>("fileThere");
    QTest::addColumn<bool>("nameTaken");
    QTest::newRow("a file there, said to be taken") << true << true;
    QTest::newRow("a file there, not said") << true << false;
    QTest::newRow("nothing there, said to be taken") << false << true;
    QTest::newRow("nothing there, not said") << false << false;
}

void TestFolderWriter::knownTakenNameIsReplacedEitherWay()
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

void TestFolderWriter::onlyTheWritersLeftoversAreRemoved_data()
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
void TestFolderWriter::onlyTheWritersLeftoversAreRemoved()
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

QTEST_GUILESS_MAIN(TestFolderWriter)
#include "tst_folderwriter.moc"
