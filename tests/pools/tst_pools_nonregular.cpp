/*
 * Puts special files where sources are expected and checks that they are neither listed nor read.
 * The first test places one among regular files and requires listing, counting and filling to
 * agree on the three that remain. The second hands such a path straight to FileAccess::readAll and
 * readThrough in a forked child, which sends the outcome back as text through a pipe. The child
 * has a time limit, and in builds without sanitizers a memory limit, so a read that waits or never
 * ends fails the test and does not block it.
 */
#include "common/TestFiles.h"
#include "platform/FileAccess.h"
#include "pools/ContentPools.h"

#include <QSet>
#include <QTemporaryDir>
#include <QTest>

#include <cstring>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace zelvaro;
using namespace zelvaro::test;

// FIFOs, devices, sockets and folders where a source is looked for: never a pool file, and
// never waited on or read without end.
class TestPoolsNonRegularFiles : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void onlyRegularFilesArePoolFiles_data();
    void onlyRegularFilesArePoolFiles();
    void readingNeverWaitsOnASpecialFile_data();
    void readingNeverWaitsOnASpecialFile();
};

// The second test compares reasons with English system texts such as "Is a directory".
void TestPoolsNonRegularFiles::initTestCase()
{
    useUntranslatedSystemMessages();
}

void TestPoolsNonRegularFiles::onlyRegularFilesArePoolFiles_data()
{
    // The texts are matched by the if chain in the test, whose last branch takes whatever is left
    // as the link to a socket. A new kind needs a branch of its own before that one.
    QTest::addColumn<QString>("kind");
    QTest::newRow("FIFO") << "fifo";
    QTest::newRow("link to a FIFO") << "link to fifo";
    QTest::newRow("link to a device") << "link to device";
    QTest::newRow("socket") << "socket";
    QTest::newRow("link to a socket") << "link to socket";
}

void TestPoolsNonRegularFiles::onlyRegularFilesArePoolFiles()
{
    QFETCH(QString, kind);
    QTemporaryDir dir;
    const QString folder = makeDir(dir.filePath("t"));
    const QString page = writeFile(folder + "/page.htm", "page");
    writeFile(folder + "/link target.txt", "linked");
    // The link's target is relative, so it is looked up in the folder of the link itself and not
    // in the current directory of the test.
    QCOMPARE(::symlink("link target.txt", QFile::encodeName(folder + "/linked.txt")), 0);
    // The name ends in .htm like the regular page, so only the type of the file can keep it out of
    // the pool.
    const QByteArray special = QFile::encodeName(folder + "/special.htm");
    // Link targets are made outside the listed folder, so that the link is the only special entry
    // in it.
    const QByteArray aside = QFile::encodeName(dir.filePath("aside"));
    int sock = -1;
    const auto bindSocket = [&](const QByteArray &at) {
        sock = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address {};
        address.sun_family = AF_UNIX;
        // Strictly smaller, so that at least one zero byte of the cleared address is left to end
        // the path.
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
        // Linking to an existing device needs no privileges, while making a device node would.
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
    // Compared as sets, since the order of the listing is not under test here. Links appear under
    // their own path, not that of their target.
    QCOMPARE(QSet<QString>(listed.begin(), listed.end()),
        (QSet<QString> {page, folder + "/link target.txt", folder + "/linked.txt"}));
    QCOMPARE(countTemplates(folder), 3);
    SourcePool pool;
    SourceBudget budget;
    // The fill gets the listed paths only, so its count shows that none of the three regular files
    // is turned away at this later step.
    pool.fill(listed, budget);
    QCOMPARE(pool.count(), 3);
    if (sock >= 0)
        ::close(sock);
}

void TestPoolsNonRegularFiles::readingNeverWaitsOnASpecialFile_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("reason");
    QTest::newRow("FIFO with no writer") << "fifo"
                                         << "Not a regular file";
    QTest::newRow("link to a FIFO") << "link to fifo"
                                    << "Not a regular file";
    // The kind is itself the path here: the last branch of the test uses it unchanged.
    QTest::newRow("device that never ends") << "/dev/zero"
                                            << "Not a regular file";
    QTest::newRow("folder") << "folder"
                            << "Is a directory";
}

void TestPoolsNonRegularFiles::readingNeverWaitsOnASpecialFile()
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
        // The relative target "fifo" is found beside the link, in the temporary folder.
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
    // The alarm's default action kills the child after 20 seconds, which the parent then sees as a
    // child that did not exit by itself. Leaving through _exit keeps the child from removing the
    // temporary folder and from running further tests.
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
            // Both ways of reading are tried in turn, and the outcome of each is added to one
            // answer. For a FIFO it should become "Not a regular file|", the path, and "|Not a
            // regular file".
            FileAccess::readAll(path);
            answer = "read";
        } catch (const FileSystemError &error) {
            answer = error.reason().toUtf8() + "|" + QFile::encodeName(error.path());
        } catch (...) {
            // Takes in the bad_alloc of an endless read: the text matches no expected answer, so
            // the comparison fails and shows what happened.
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
    // The read returns 0 only when no writing end is left open. The parent therefore closes its
    // own copy first, or this loop would wait for ever.
    while ((got = ::read(channel[0], buffer, sizeof buffer)) > 0)
        answer.append(buffer, got);
    ::close(channel[0]);
    int status = 0;
    QCOMPARE(::waitpid(child, &status, 0), child);
    // Checked before the answer, so that a killed child is reported as such and not as a puzzling
    // difference in text.
    QVERIFY2(WIFEXITED(status), "the reading child was killed: it waited or aborted");
    // The path in the error must be the one that was asked for: for a link this is the link, not
    // its target.
    QCOMPARE(QString::fromUtf8(answer), reason + "|" + QFile::encodeName(path) + "|" + reason);
}

QTEST_GUILESS_MAIN(TestPoolsNonRegularFiles)
#include "tst_pools_nonregular.moc"
