// Uploads against the real servers scripts/test-servers.sh starts on localhost.
#include "TestServers.h"

#include "common/TestFiles.h"
#include "publish/FolderPublisher.h"
#include "publish/KnownHosts.h"
#include "publish/PublishManifest.h"
#include "publish/PublishObserver.h"

#include <QCryptographicHash>
#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <arpa/inet.h>
#include <chrono>
#include <functional>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace zelvaro;
using namespace zelvaro::test;

// Lets Login serve as a test data column, which addColumn and QFETCH look up by its meta type. The
// macro has to stand at global scope, as it specializes a Qt template there.
Q_DECLARE_METATYPE(TestServers::Login)

namespace {

using Login = TestServers::Login;

// Keeps the start and the end as events in order, but only the latest progress line, since how
// often progress is reported depends on the transfer. Comparing the whole events list therefore
// also proves that a run started once and ended once.
class RecordingPublishObserver : public PublishObserver
{
public:
    void publishStarted(int files, qint64 bytes) override
    {
        events.append(QStringLiteral("started %1 files %2 bytes").arg(files).arg(bytes));
    }
    void publishProgress(int filesDone, int files, qint64 bytesDone, qint64 bytes) override
    {
        last = QStringLiteral("%1/%2 files %3/%4 bytes")
                   .arg(filesDone)
                   .arg(files)
                   .arg(bytesDone)
                   .arg(bytes);
        // Most cases set no hook, and calling an empty std::function throws. The hook runs inside
        // the publisher's own call, so whatever it does, such as killing sessions, happens while
        // the upload is still under way.
        if (onProgress)
            onProgress(filesDone);
    }
    void publishEnded() override { events.append(QStringLiteral("ended")); }
    QStringList events;
    QString last;
    std::function<void(int)> onProgress;
};

// A page of about 14 kB whose bytes tell it from the others.
QByteArray pageBytes(int number, int version = 1)
{
    // The bytes depend on number and version alone, so a test can compute a page again instead of
    // keeping it. Versions 1 and 2 of a page have the same length and differ only in the heading.
    QByteArray page = "<html><body><h1>Page " + QByteArray::number(number) + " version "
        + QByteArray::number(version) + "</h1>\n";
    // Page 0 starts with a 38 byte heading and gains 49 bytes a line: 285 lines bring it to 14003,
    // and the closing tags to 14018. Pages 0 to 9 all have that size.
    while (page.size() < 14000)
        page += "<p>Lorem ipsum of page " + QByteArray::number(number)
            + ", a line to fill it.</p>\n";
    return page + "</body></html>\n";
}

// Pads to three digits, so 7 gives page-007.html and name order equals number order up to 999. The
// case that stops at the third page counts on this.
QString pageName(int number)
{
    return QStringLiteral("page-%1.html").arg(number, 3, 10, QLatin1Char('0'));
}

void makePages(const QString &folder, int count)
{
    for (int i = 0; i < count; ++i)
        writeFile(folder + u'/' + pageName(i), pageBytes(i));
}

// Puts an outcome on one line, so that a single QCOMPARE checks status, counts and message
// together and a mismatch shows them all. With an empty message the text would end in a space,
// which trimmed() drops. The message goes in last, so a percent sign in it is not taken for a
// place to fill.
QString describe(const PublishOutcome &outcome)
{
    const char *status = outcome.status == PublishStatus::Completed ? "completed"
        : outcome.status == PublishStatus::Failed                   ? "failed"
                                                                    : "cancelled";
    return QStringLiteral("%1 uploaded %2 unchanged %3 deleted %4 failed %5 %6")
        .arg(QLatin1String(status))
        .arg(outcome.uploaded)
        .arg(outcome.unchanged)
        .arg(outcome.deleted)
        .arg(outcome.failed)
        .arg(outcome.message)
        .trimmed();
}

// Names the files whose bytes differ, with both sizes, for a failure's message.
QString differingFiles(
    const QHash<QString, QByteArray> &onServer, const QHash<QString, QByteArray> &local)
{
    // Only the local names are walked: a file that is missing on the server is listed with 0 bytes
    // there, while one that exists only on the server is not listed. Compare sortedKeys() as well
    // where extra names matter.
    QStringList differing;
    for (auto it = local.cbegin(); it != local.cend(); ++it) {
        if (onServer.value(it.key()) != it.value())
            differing.append(QStringLiteral("%1 (%2 bytes on the server, %3 here)")
                                 .arg(it.key())
                                 .arg(onServer.value(it.key()).size())
                                 .arg(it.value().size()));
    }
    return differing.join(QStringLiteral(", "));
}

// QHash keeps no order of its own, so names have to be sorted before two lists can be compared.
QStringList sortedKeys(const QHash<QString, QByteArray> &files)
{
    QStringList keys = files.keys();
    keys.sort();
    return keys;
}

} // namespace

// Each case makes pages in m_site, gets options for a new server folder, publishes, and then reads
// that folder straight from the local disk to compare it with the site and the saved record. Qt
// pairs a slot with its _data slot by name and runs init() and cleanup() around every data row, so
// rows share only m_servers.
class TestPublish : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    // Runs after a row whose checks failed too, so a broken case does not leave its server folder
    // behind.
    void cleanup() { m_servers.removeServerFolders(); }

    void onlyWhatChangedIsSent_data();
    void onlyWhatChangedIsSent();
    void killedSessionIsRetried_data() { protocolTable(); }
    void killedSessionIsRetried();
    void strayDataConnectionIsNotTakenForTheFile_data();
    void strayDataConnectionIsNotTakenForTheFile();
    void killedSessionsFailTheUploadThenRerunCompletes_data() { protocolTable(); }
    void killedSessionsFailTheUploadThenRerunCompletes();
    void failedUploadRecordsOnlyTheFilesItFinished_data();
    void failedUploadRecordsOnlyTheFilesItFinished();
    void hostKeyIsChecked_data();
    void hostKeyIsChecked();
    void acceptedHostKeyIsAddedAndUsed();
    void ftpsRefusesACertificateNobodyVouchesFor();
    void wrongPasswordIsRefusedWithTheServersReason_data();
    void wrongPasswordIsRefusedWithTheServersReason();
    void cancelKeepsWhatIsWholeOnTheServer_data();
    void cancelKeepsWhatIsWholeOnTheServer();
    void deleteRemovesOnlyPagesTheRecordKnows_data();
    void deleteRemovesOnlyPagesTheRecordKnows();

private:
    void protocolTable(bool withSftpPassword = false);
    // Publishes site with options and a fresh record kept in m_scratch.
    PublishOutcome publish(const PublishOptions &options, RecordingPublishObserver &observer,
        const std::atomic<bool> *stop = nullptr);
    // Reads the record back from disk, so a check on it sees what a run really saved and not what
    // it held in memory.
    PublishManifest manifestOf(const PublishOptions &options) const;

    TestServers m_servers;
    // Replaced by init() for every row. It holds the site, the records and the known_hosts file,
    // and deletes them when it goes.
    std::unique_ptr<QTemporaryDir> m_scratch;
    QString m_site;
};

void TestPublish::initTestCase()
{
    // The servers are looked up once for the whole run. When they are not running, init() skips or
    // fails each row with the reason.
    m_servers = TestServers::find();
}

void TestPublish::init()
{
    // The macro returns from init() when it skips or fails, so it comes before anything is made
    // for the row.
    ZELVARO_REQUIRE_TEST_SERVERS(m_servers);
    // Assigning the new folder destroys the previous row's one with its records, so every row
    // begins as a first upload.
    m_scratch = std::make_unique<QTemporaryDir>();
    QVERIFY(m_scratch->isValid());
    m_site = makeDir(m_scratch->filePath(QStringLiteral("site")));
}

// Fills the login column for the cases that behave alike over every protocol. A password login
// over SFTP differs from a key only in how it signs in, so it is an extra row that a case has to
// ask for.
void TestPublish::protocolTable(bool withSftpPassword)
{
    QTest::addColumn<Login>("login");
    QTest::newRow("sftp with a key file") << Login::SftpKey;
    if (withSftpPassword)
        QTest::newRow("sftp with a password") << Login::SftpPassword;
    QTest::newRow("ftps with a self-signed certificate") << Login::Ftps;
    QTest::newRow("plain ftp") << Login::Ftp;
}

PublishManifest TestPublish::manifestOf(const PublishOptions &options) const
{
    // The record is made from the folder and the target's address, so publish() and later checks
    // must pass the same address to find the same record.
    PublishManifest manifest(
        m_scratch->filePath(QStringLiteral("records")), options.target.address());
    manifest.load();
    return manifest;
}

PublishOutcome TestPublish::publish(const PublishOptions &options,
    RecordingPublishObserver &observer, const std::atomic<bool> *stop)
{
    // The record is loaded anew for every run, so two runs in one case share only what is on disk,
    // as two separate starts of the program would.
    PublishManifest manifest = manifestOf(options);
    return publishFolder(m_site, options, manifest, observer, stop);
}

void TestPublish::onlyWhatChangedIsSent_data()
{
    protocolTable(true);
}

// Publishes three times to the same folder: everything at first, then nothing, then the one page
// that changed.
void TestPublish::onlyWhatChangedIsSent()
{
    QFETCH(Login, login);
    QString server;
    const PublishOptions options = m_servers.options(login, m_scratch->path(), &server);
    makePages(m_site, 5);
    writeFile(m_site + QStringLiteral("/sitemap.xml"), "<urlset/>\n");

    RecordingPublishObserver first;
    QCOMPARE(
        describe(publish(options, first)), "completed uploaded 6 unchanged 0 deleted 0 failed 0");
    // Five pages of one size and the 10 bytes of sitemap.xml: 5 * 14018 + 10 = 70100. Multiplying
    // page 0 works only while all the page numbers have one digit.
    const qint64 bytes = 5 * pageBytes(0).size() + 10;
    QCOMPARE(first.events,
        QStringList({QStringLiteral("started 6 files %1 bytes").arg(bytes), "ended"}));
    // A single arg() fills both %1 places, so the bytes done must equal the total when the run
    // ends.
    QCOMPARE(first.last, QStringLiteral("6/6 files %1/%1 bytes").arg(bytes));
    QCOMPARE(filesIn(server), filesIn(m_site));

    RecordingPublishObserver second;
    QCOMPARE(
        describe(publish(options, second)), "completed uploaded 0 unchanged 6 deleted 0 failed 0");
    // A run with nothing to send still reports its start and its end.
    QCOMPARE(second.events, QStringList({"started 0 files 0 bytes", "ended"}));

    // The new version has exactly the old size, so the page is sent only if the publisher looks at
    // more than the size.
    writeFile(m_site + u'/' + pageName(3), pageBytes(3, 2));
    RecordingPublishObserver third;
    QCOMPARE(
        describe(publish(options, third)), "completed uploaded 1 unchanged 5 deleted 0 failed 0");
    QCOMPARE(third.events,
        QStringList(
            {QStringLiteral("started 1 files %1 bytes").arg(pageBytes(3, 2).size()), "ended"}));
    QCOMPARE(filesIn(server), filesIn(m_site));

    // The record names exactly what the server holds.
    const PublishManifest manifest = manifestOf(options);
    QCOMPARE(manifest.entries().size(), 6);
    // Checks that the third run replaced the page's old size and hash in the record. A stale hash
    // would make the next run send the page again.
    QVERIFY(manifest.entry(pageName(3))
                .sameFile(pageBytes(3, 2).size(),
                    QCryptographicHash::hash(pageBytes(3, 2), QCryptographicHash::Sha256)));
    // With the time the server's listing showed after the upload.
    QVERIFY(manifest.entry(pageName(3)).serverTime.isKnown());
}

void TestPublish::killedSessionIsRetried()
{
    QFETCH(Login, login);
    QString server;
    const PublishOptions options = m_servers.options(login, m_scratch->path(), &server);
    // With 300 pages, plenty of work is left when the sessions are killed after 20.
    makePages(m_site, 300);

    RecordingPublishObserver observer;
    int killed = 0;
    observer.onProgress = [&](int filesDone) {
        // Tries again at the next progress report if no process was hit, and stops after the first
        // hit, so the upload has to recover from just one interruption.
        if (filesDone >= 20 && killed == 0)
            killed = m_servers.killSessions(login);
    };
    const PublishOutcome outcome = publish(options, observer);
    // Without this check the case would pass without testing a retry whenever the kill came too
    // late.
    QVERIFY2(killed > 0, "no session of the server was killed mid-upload");
    QCOMPARE(describe(outcome), "completed uploaded 300 unchanged 0 deleted 0 failed 0");
    // Every page whole, and no temporary left by the broken transfers.
    const QHash<QString, QByteArray> onServer = filesIn(server);
    const QHash<QString, QByteArray> local = filesIn(m_site);
    // Names are compared first, because a temporary left on the server would show up only as an
    // extra name and not in differingFiles().
    QCOMPARE(sortedKeys(onServer), sortedKeys(local));
    QVERIFY2(onServer == local, qPrintable(differingFiles(onServer, local)));
}

// SFTP has no row, as it carries files inside its one SSH connection and opens no separate data
// port.
void TestPublish::strayDataConnectionIsNotTakenForTheFile_data()
{
    QTest::addColumn<Login>("login");
    QTest::newRow("ftps with a self-signed certificate") << Login::Ftps;
    QTest::newRow("plain ftp") << Login::Ftp;
}

// A data connection the server waits for can be taken by another one from the same address: a
// late one from a dropped session of the same client, say. The server then stores what that one
// sent, here nothing, and says the transfer is complete. Stray connections knock at every
// passive port while the pages go up; over TLS they fail their handshake, over plain FTP only
// the size the server holds tells them apart.
void TestPublish::strayDataConnectionIsNotTakenForTheFile()
{
    QFETCH(Login, login);
    // Enough to spoil some files, few enough that the retries mend them soon.
    constexpr int Strays = 8;
    QString server;
    PublishOptions options = m_servers.options(login, m_scratch->path(), &server);
    // A file a stray connection spoilt is sent again, and a stray may spoil a try more than once.
    options.attempts = 10;
    makePages(m_site, 200);
    // The value is a port range such as 30000-30009, with both ends included. The size check keeps
    // the two index accesses below in bounds.
    const QStringList range = m_servers.value("ZELVARO_TEST_FTP_PASSIVE_PORTS").split(u'-');
    QCOMPARE(range.size(), 2);
    const int first = range[0].toInt();
    const int last = range[1].toInt();

    std::atomic<bool> done {false};
    std::atomic<int> answered {0};
    std::thread knocker([&] {
        // One knock at a time, and none again soon at a port that answered: the server keeps a
        // queue of one connection, and a full one would hold off the uploader's own for the
        // length of its connect timeout.
        std::vector<std::chrono::steady_clock::time_point> quietUntil(size_t(last - first + 1));
        // The limit is looked at only between passes over the range, so a single pass may take the
        // count past 8. The done flag is checked at every port, so that the thread ends soon after
        // the upload.
        while (!done && answered < Strays) {
            for (int port = first; port <= last && !done; ++port) {
                // Each port has its own quiet time. It starts at the clock's epoch, so no port is
                // held back on the first pass.
                auto &quiet = quietUntil[size_t(port - first)];
                if (std::chrono::steady_clock::now() < quiet)
                    continue;
                const int socket = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
                sockaddr_in address {};
                address.sin_family = AF_INET;
                address.sin_port = htons(quint16(port));
                address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
                // Not blocking: a port that stops listening mid-handshake would hold a
                // blocking connect for the kernel's retries.
                ::connect(socket, reinterpret_cast<sockaddr *>(&address), sizeof address);
                // A connect under way makes the socket writable once it is settled, either way.
                // Waiting at most 20 ms keeps a silent port from stalling the pass.
                pollfd wait {socket, POLLOUT, 0};
                int error = 0;
                socklen_t size = sizeof error;
                // poll() also answers 1 for a refused connection, so SO_ERROR decides: only 0
                // means that the port accepted the knock.
                if (::poll(&wait, 1, 20) == 1
                    && ::getsockopt(socket, SOL_SOCKET, SO_ERROR, &error, &size) == 0
                    && error == 0) {
                    ++answered;
                    quiet = std::chrono::steady_clock::now() + std::chrono::milliseconds(500);
                }
                ::close(socket);
            }
        }
    });
    RecordingPublishObserver observer;
    const PublishOutcome outcome = publish(options, observer);
    // Set before the join, as the thread would otherwise go on knocking until 8 ports had
    // answered, which may not happen once the upload is over.
    done = true;
    // Joined before any check, because a failed check returns from the function, and destroying a
    // thread that is still joinable ends the whole program.
    knocker.join();
    QVERIFY2(answered > 0, "no stray connection reached a passive port");
    QCOMPARE(describe(outcome), "completed uploaded 200 unchanged 0 deleted 0 failed 0");
    const QHash<QString, QByteArray> onServer = filesIn(server);
    const QHash<QString, QByteArray> local = filesIn(m_site);
    QVERIFY2(onServer == local, qPrintable(differingFiles(onServer, local)));
}

// Breaks the upload beyond what the retries can mend, then checks that a second run sends just the
// rest.
void TestPublish::killedSessionsFailTheUploadThenRerunCompletes()
{
    QFETCH(Login, login);
    QString server;
    const PublishOptions options = m_servers.options(login, m_scratch->path(), &server);
    makePages(m_site, 300);

    // Once under way, every session is killed as soon as it appears, until the retries give up.
    std::atomic<bool> killing {false};
    std::atomic<bool> done {false};
    std::atomic<int> killed {0};
    // Killing runs on a thread of its own because it has to go on between progress reports: once
    // every session dies at once, no further file may finish to trigger the hook.
    std::thread killer([&] {
        while (!done) {
            if (killing)
                killed += m_servers.killSessions(login);
            // Short enough to catch a new session early, without keeping a processor busy while
            // killing is still off.
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    });
    RecordingPublishObserver observer;
    observer.onProgress = [&](int filesDone) {
        if (filesDone >= 20)
            killing = true;
    };
    const PublishOutcome broken = publish(options, observer);
    done = true;
    // Stops the killer before the checks, which may return early, and before the rerun, which
    // needs its sessions left alone.
    killer.join();
    QVERIFY(killed > 0);
    QCOMPARE(broken.status, PublishStatus::Failed);
    QVERIFY2(broken.message.startsWith("Cannot upload \"" + broken.failedFile + "\" to "
                 + options.target.address() + ": "),
        qPrintable(broken.message));
    // Killing starts only once 20 files are reported done, so at least that many count as
    // uploaded. Fewer than 300 shows that the upload really broke off.
    QVERIFY(broken.uploaded >= 20 && broken.uploaded < 300);
    // What the record holds is whole on the server.
    const PublishManifest manifest = manifestOf(options);
    // The record must survive a failed run and count each finished file. With one too few, the
    // rerun would send a page twice; with one too many, it would leave a page out.
    QCOMPARE(manifest.entries().size(), broken.uploaded);
    for (auto it = manifest.entries().begin(); it != manifest.entries().end(); ++it)
        QCOMPARE(readFile(server + u'/' + it.key()), readFile(m_site + u'/' + it.key()));

    RecordingPublishObserver rerun;
    const PublishOutcome outcome = publish(options, rerun);
    // If the broken run sent 37 pages, this one must send 263 and find 37 unchanged.
    QCOMPARE(describe(outcome),
        QStringLiteral("completed uploaded %1 unchanged %2 deleted 0 failed 0")
            .arg(300 - broken.uploaded)
            .arg(broken.uploaded));
    const QHash<QString, QByteArray> onServer = filesIn(server);
    QCOMPARE(sortedKeys(onServer), sortedKeys(filesIn(m_site)));
    QVERIFY(onServer == filesIn(m_site));
}

// The reasons are the words of the client library and the server, so each protocol brings its own
// text.
void TestPublish::failedUploadRecordsOnlyTheFilesItFinished_data()
{
    QTest::addColumn<Login>("login");
    QTest::addColumn<QString>("reason");
    QTest::newRow("sftp") << Login::SftpKey << "Creating the dir/file failed: Operation failed";
    QTest::newRow("ftps")
        << Login::Ftps << "Failed FTP upload: 553 (the server said \"553 Could not create file.\")";
    QTest::newRow("ftp")
        << Login::Ftp << "Failed FTP upload: 553 (the server said \"553 Could not create file.\")";
}

void TestPublish::failedUploadRecordsOnlyTheFilesItFinished()
{
    QFETCH(Login, login);
    QFETCH(QString, reason);
    QString server;
    PublishOptions options = m_servers.options(login, m_scratch->path(), &server);
    // One connection goes through the files in name order, so the third is where it stops.
    options.connections = 1;
    makePages(m_site, 5);
    // A folder where the third page's temporary would go: no retry gets past it.
    makeDir(server + u'/' + temporaryUploadName(pageName(2)));
    // The test made these folders itself, so they are handed to the user the server acts as for
    // this login. Otherwise that user could not write even the first two pages, and the failure
    // would come too early.
    const QString owner = login == Login::SftpKey ? m_servers.value("ZELVARO_TEST_KEY_USER")
                                                  : m_servers.value("ZELVARO_TEST_PASSWORD_USER");
    // execute() answers the exit code of chown, or a negative number when it could not be run, so
    // 0 covers both.
    QCOMPARE(QProcess::execute("chown",
                 {"-R", owner + ':' + owner,
                     QFileInfo(server).path() + '/' + QFileInfo(server).fileName()}),
        0);

    RecordingPublishObserver observer;
    const PublishOutcome outcome = publish(options, observer);
    QCOMPARE(describe(outcome),
        QStringLiteral(
            "failed uploaded 2 unchanged 0 deleted 0 failed 1 Cannot upload \"%1\" to %2: %3.")
            .arg(pageName(2), options.target.address(), reason));
    QCOMPARE(outcome.failedFile, pageName(2));
    // The five pages add up: two uploaded, one failed, and two after it that were not tried.
    QCOMPARE(outcome.notTried, 2);
    QStringList recorded = manifestOf(options).entries().keys();
    recorded.sort();
    // The failed page and those after it must stay out of the record, or the next run would take
    // them for unchanged.
    QCOMPARE(recorded, QStringList({pageName(0), pageName(1)}));
}

void TestPublish::hostKeyIsChecked_data()
{
    QTest::addColumn<QByteArray>("knownHosts");
    QTest::addColumn<QString>("accepted");
    QTest::addColumn<QString>("expected");
    // The places stand for the port, the known_hosts path and the fingerprint, which
    // hostKeyIsChecked() fills in when it runs.
    const QString unknown = QStringLiteral(
        "The host key of 127.0.0.1:%1 is not in \"%2\"; its fingerprint is %3. Accept it only if "
        "the host's administrator confirms that fingerprint.");
    QTest::newRow("no key known for the host") << QByteArray() << QString() << unknown;
    // A host on a port other than 22 is listed as [host]:port, so an entry for port 1 says nothing
    // about the test server's port.
    QTest::newRow("a key known for another port")
        << QByteArray("[127.0.0.1]:1 ssh-ed25519 "
                      "AAAAC3NzaC1lZDI1NTE5AAAAIB4Vg0KS/kx7ejhY/q3Es0mBjFyg0GiUy2cJcgXUb0W6\n")
        << QString() << unknown;
    QTest::newRow("another fingerprint accepted")
        << QByteArray() << "SHA256:zzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzz"
        << unknown
            + " The fingerprint accepted, SHA256:zzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzz, is "
              "not that one.";
    // The entry names the server's real port once %port% is filled in, but holds another key, so
    // it counts as a changed key and not an unknown one.
    QTest::newRow("another key known for the host")
        << QByteArray("[127.0.0.1]:%port% ssh-ed25519 "
                      "AAAAC3NzaC1lZDI1NTE5AAAAIB4Vg0KS/kx7ejhY/q3Es0mBjFyg0GiUy2cJcgXUb0W6\n")
        << QString()
        << QStringLiteral(
               "The host key of 127.0.0.1:%1 has changed: the server now offers %3, not the key "
               "\"%2\" holds for it. Someone may be intercepting the connection. Only if the "
               "host's "
               "administrator confirms the new key, remove the old one with ssh-keygen -R "
               "\"[127.0.0.1]:%1\" and accept the new one.");
}

void TestPublish::hostKeyIsChecked()
{
    QFETCH(QByteArray, knownHosts);
    QFETCH(QString, accepted);
    QFETCH(QString, expected);
    QString server;
    PublishOptions options = m_servers.options(Login::SftpKey, m_scratch->path(), &server);
    const QString port = m_servers.value("ZELVARO_TEST_SSH_PORT");
    // replace() changes knownHosts in place, so from here on it holds the bytes written to the
    // file, which the checks below compare with.
    writeFile(options.knownHostsFile, knownHosts.replace("%port%", port.toLatin1()));
    options.acceptedHostKey = accepted;
    makePages(m_site, 2);

    // ssh-keygen says what the fingerprint is.
    QProcess keygen;
    keygen.start(
        "ssh-keygen", {"-l", "-E", "sha256", "-f", m_servers.value("ZELVARO_TEST_SSH_HOST_KEY")});
    QVERIFY(keygen.waitForFinished());
    // The output reads like "256 SHA256:... comment (ED25519)", so the second field is the
    // fingerprint. value(1) gives an empty text when there is none, and the next check then fails
    // plainly.
    const QString fingerprint
        = QString::fromLatin1(keygen.readAllStandardOutput().split(' ').value(1));
    QVERIFY(fingerprint.startsWith("SHA256:"));

    RecordingPublishObserver observer;
    const PublishOutcome outcome = publish(options, observer);
    QCOMPARE(outcome.status, PublishStatus::Failed);
    // Filling all three places in one call keeps a percent sign in the path from being taken for
    // another place.
    QCOMPARE(outcome.message, expected.arg(port, options.knownHostsFile, fingerprint));
    QCOMPARE(outcome.hostKeyFingerprint, fingerprint);
    QCOMPARE(outcome.hostKeyProblem,
        knownHosts.contains(port.toLatin1()) ? HostKeyProblem::Changed : HostKeyProblem::Unknown);
    QCOMPARE(outcome.uploaded, 0);
    // A refused key must leave the file as it was, byte for byte.
    QCOMPARE(readFile(options.knownHostsFile), knownHosts);
    QVERIFY(!QFileInfo::exists(server + u'/' + pageName(0)));
}

void TestPublish::acceptedHostKeyIsAddedAndUsed()
{
    QString server;
    PublishOptions options = m_servers.options(Login::SftpKey, m_scratch->path(), &server);
    // A file without its last line end, in a folder yet to be made.
    options.knownHostsFile = m_scratch->filePath("ssh/known_hosts");
    makePages(m_site, 3);
    RecordingPublishObserver refusedObserver;
    // The first run accepts nothing and is refused. It supplies the fingerprint that the second
    // run accepts, as a user would after reading the message.
    const PublishOutcome refused = publish(options, refusedObserver);
    QCOMPARE(refused.hostKeyProblem, HostKeyProblem::Unknown);
    // Refusing a key must not create the file or its folder either.
    QVERIFY(!QFileInfo::exists(options.knownHostsFile));

    writeFile(options.knownHostsFile,
        "otherhost ssh-ed25519 "
        "AAAAC3NzaC1lZDI1NTE5AAAAIB4Vg0KS/kx7ejhY/q3Es0mBjFyg0GiUy2cJcgXUb0W6");
    options.acceptedHostKey = refused.hostKeyFingerprint;
    RecordingPublishObserver observer;
    QCOMPARE(describe(publish(options, observer)),
        "completed uploaded 3 unchanged 0 deleted 0 failed 0");
    // The missing line end has to be added before the new entry. Without it, the two would run
    // together into one line and both hosts would be lost.
    QCOMPARE(readFile(options.knownHostsFile),
        "otherhost ssh-ed25519 "
        "AAAAC3NzaC1lZDI1NTE5AAAAIB4Vg0KS/kx7ejhY/q3Es0mBjFyg0GiUy2cJcgXUb0W6\n"
            + m_servers.knownHostsLine());

    // Now known: no acceptance needed, and nothing added twice.
    options.acceptedHostKey.clear();
    // One page changes, so that this run has something to send over the connection whose key is
    // now known.
    writeFile(m_site + u'/' + pageName(0), pageBytes(0, 2));
    RecordingPublishObserver again;
    QCOMPARE(
        describe(publish(options, again)), "completed uploaded 1 unchanged 2 deleted 0 failed 0");
    QCOMPARE(readFile(options.knownHostsFile),
        "otherhost ssh-ed25519 "
        "AAAAC3NzaC1lZDI1NTE5AAAAIB4Vg0KS/kx7ejhY/q3Es0mBjFyg0GiUy2cJcgXUb0W6\n"
            + m_servers.knownHostsLine());
    QCOMPARE(filesIn(server), filesIn(m_site));
}

void TestPublish::ftpsRefusesACertificateNobodyVouchesFor()
{
    QString server;
    PublishOptions options = m_servers.options(Login::Ftps, m_scratch->path(), &server);
    // The server's certificate is self-signed: without its CA file the system's store decides.
    options.caFile.clear();
    options.connections = 1;
    makePages(m_site, 2);
    RecordingPublishObserver observer;
    const PublishOutcome outcome = publish(options, observer);
    // Refused at the listing, before any file: each of them could not be sent.
    QCOMPARE(describe(outcome),
        "failed uploaded 0 unchanged 0 deleted 0 failed 2 Cannot trust the server at "
            + options.target.address() + ": SSL certificate problem: self-signed certificate.");
    // The folder is new for this case and would be made by the upload, so its absence shows that
    // nothing was written before the refusal.
    QVERIFY(!QFileInfo::exists(server));
}

void TestPublish::wrongPasswordIsRefusedWithTheServersReason_data()
{
    QTest::addColumn<Login>("login");
    QTest::addColumn<QString>("reason");
    QTest::newRow("sftp") << Login::SftpPassword << "Authentication failure";
    QTest::newRow("ftps") << Login::Ftps
                          << "Access denied: 530 (the server said \"530 Login incorrect.\")";
    QTest::newRow("ftp") << Login::Ftp
                         << "Access denied: 530 (the server said \"530 Login incorrect.\")";
}

void TestPublish::wrongPasswordIsRefusedWithTheServersReason()
{
    QFETCH(Login, login);
    QFETCH(QString, reason);
    QString server;
    PublishOptions options = m_servers.options(login, m_scratch->path(), &server);
    // Replaces the right password that options() filled in and leaves all else valid, so the login
    // is the only thing that can fail.
    options.password = QStringLiteral("not the password");
    makePages(m_site, 3);
    RecordingPublishObserver observer;
    const PublishOutcome outcome = publish(options, observer);
    QCOMPARE(outcome.status, PublishStatus::Failed);
    QCOMPARE(outcome.message,
        QStringLiteral("The server at %1 refused the login of \"%2\": %3.")
            .arg(options.target.address(), options.target.user(), reason));
    QCOMPARE(outcome.uploaded, 0);
    QVERIFY(!QFileInfo::exists(server));
    // No file may be recorded after a refused login, or a later run with the right password would
    // skip it.
    QVERIFY(manifestOf(options).entries().isEmpty());
}

void TestPublish::cancelKeepsWhatIsWholeOnTheServer_data()
{
    protocolTable();
}

void TestPublish::cancelKeepsWhatIsWholeOnTheServer()
{
    QFETCH(Login, login);
    QString server;
    const PublishOptions options = m_servers.options(login, m_scratch->path(), &server);
    makePages(m_site, 300);
    // Atomic because the publisher reads it through the pointer while the hook sets it.
    std::atomic<bool> stop {false};
    RecordingPublishObserver observer;
    observer.onProgress = [&](int filesDone) {
        if (filesDone >= 10)
            stop = true;
    };
    const PublishOutcome outcome = publish(options, observer, &stop);
    QCOMPARE(outcome.status, PublishStatus::Cancelled);
    // Files already under way may still finish after the stop, so the exact number is open; it
    // must only stay below 300.
    QVERIFY2(outcome.uploaded < 300, qPrintable(describe(outcome)));
    QCOMPARE(outcome.message,
        QStringLiteral("Publishing was cancelled after %1 of 300 files.").arg(outcome.uploaded));

    // The record holds exactly the pages that are whole on the server; nothing else is there.
    const PublishManifest manifest = manifestOf(options);
    const QHash<QString, QByteArray> onServer = filesIn(server);
    QStringList recorded = manifest.entries().keys();
    recorded.sort();
    // Joined into one text, so a mismatch prints all the names. A temporary of a transfer that was
    // cut short would show up here as an extra name.
    QCOMPARE(sortedKeys(onServer).join(u' '), recorded.join(u' '));
    QCOMPARE(recorded.size(), outcome.uploaded);
    for (const QString &name : recorded)
        QCOMPARE(onServer.value(name), readFile(m_site + u'/' + name));
}

void TestPublish::deleteRemovesOnlyPagesTheRecordKnows_data()
{
    protocolTable();
}

// Goes through deletion step by step: switched off, switched on, a page already gone from the
// server, and a page the server refuses to remove.
void TestPublish::deleteRemovesOnlyPagesTheRecordKnows()
{
    QFETCH(Login, login);
    QString server;
    PublishOptions options = m_servers.options(login, m_scratch->path(), &server);
    makePages(m_site, 3);
    RecordingPublishObserver first;
    QCOMPARE(
        describe(publish(options, first)), "completed uploaded 3 unchanged 0 deleted 0 failed 0");
    // A file someone else put there, and a page this run no longer makes.
    writeFile(server + QStringLiteral("/keep.html"), "not ours\n");
    QVERIFY(QFile::remove(m_site + u'/' + pageName(1)));

    RecordingPublishObserver without;
    QCOMPARE(
        describe(publish(options, without)), "completed uploaded 0 unchanged 2 deleted 0 failed 0");
    // With deleteRemoved off, the removed page stays on the server, and it stays in the record
    // too, which is how the next run still knows it as its own.
    QCOMPARE(sortedKeys(filesIn(server)),
        QStringList({"keep.html", pageName(0), pageName(1), pageName(2)}));

    options.deleteRemoved = true;
    RecordingPublishObserver with;
    QCOMPARE(
        describe(publish(options, with)), "completed uploaded 0 unchanged 2 deleted 1 failed 0");
    // A deletion counts as a file in the totals but adds no bytes.
    QCOMPARE(with.events, QStringList({"started 1 files 0 bytes", "ended"}));
    QCOMPARE(sortedKeys(filesIn(server)), QStringList({"keep.html", pageName(0), pageName(2)}));
    QCOMPARE(readFile(server + QStringLiteral("/keep.html")), "not ours\n");
    // Once deleted, the page must leave the record, or each later run would try to delete it
    // again.
    QVERIFY(!manifestOf(options).contains(pageName(1)));

    // A page someone already took off the server is as good as deleted.
    QVERIFY(QFile::remove(server + u'/' + pageName(2)));
    QVERIFY(QFile::remove(m_site + u'/' + pageName(2)));
    RecordingPublishObserver gone;
    // Only page 0 is left unchanged. Page 2 counts as deleted although the server no longer had
    // it, so the record can let go of it.
    QCOMPARE(
        describe(publish(options, gone)), "completed uploaded 0 unchanged 1 deleted 1 failed 0");
    QVERIFY(!manifestOf(options).contains(pageName(2)));

    // One the server will not let go of stays in the record, and the upload says why.
    const QString locked = server + QStringLiteral("/locked");
    writeFile(m_site + QStringLiteral("/locked/page.html"), "x");
    PublishOptions lockedOptions = options;
    // The name is appended directly, so this relies on the address ending in a slash. The
    // dereference relies on the text being a valid target.
    lockedOptions.target = *PublishTarget::parse(options.target.address() + "locked/", nullptr);
    lockedOptions.deleteRemoved = true;
    // This record stays in memory across both runs below, unlike the one publish() loads each
    // time, so the second run knows page.html from the first.
    PublishManifest lockedManifest(
        m_scratch->filePath(QStringLiteral("records")), lockedOptions.target.address());
    RecordingPublishObserver firstLocked;
    QCOMPARE(describe(publishFolder(
                 m_site + QStringLiteral("/locked"), lockedOptions, lockedManifest, firstLocked)),
        "completed uploaded 1 unchanged 0 deleted 0 failed 0");
    QVERIFY(QFile::remove(m_site + QStringLiteral("/locked/page.html")));
    // Root's folder now: the server's user can no longer remove what is in it.
    QVERIFY(QFile::setPermissions(locked,
        QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner
            | QFileDevice::ReadOther | QFileDevice::ExeOther));
    // Giving a folder to root takes root's rights, so this case passes only when the tests run as
    // root.
    QCOMPARE(::chown(QFile::encodeName(locked).constData(), 0, 0), 0);
    RecordingPublishObserver refused;
    const PublishOutcome outcome
        = publishFolder(m_site + QStringLiteral("/locked"), lockedOptions, lockedManifest, refused);
    QCOMPARE(outcome.status, PublishStatus::Failed);
    QCOMPARE(outcome.failedFile, "page.html");
    const QString reason = login == Login::SftpKey
        ? "rm command failed: Permission denied"
        : "QUOT string not accepted: DELE page.html (the server said \"550 Delete operation "
          "failed.\")";
    QCOMPARE(outcome.message,
        "Cannot delete \"page.html\" from " + lockedOptions.target.address() + ": " + reason + ".");
    // The page stays in the record, so a later run can try the deletion again. Forgetting it would
    // leave it on the server for good.
    QVERIFY(lockedManifest.contains("page.html"));
    QVERIFY(QFileInfo::exists(locked + QStringLiteral("/page.html")));
}

// Runs without a GUI application, so no display is needed, but there is still a QCoreApplication
// for the code that needs one.
QTEST_GUILESS_MAIN(TestPublish)
#include "tst_publish.moc"
