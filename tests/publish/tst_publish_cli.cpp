// zelvaro-cli's --publish against the servers scripts/test-servers.sh starts.
#include "TestServers.h"

#include "common/CliFixture.h"
#include "common/TestFiles.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <arpa/inet.h>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <functional>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

using namespace zelvaro;
using namespace zelvaro::test;

// Runs the command-line program as a separate process against real servers and checks its standard
// output, standard error and exit code, along with what arrives in the server's folder. Each case
// gets its own home and data folder, so accepted host keys and upload records last from run to run
// within a case but not beyond it. A password normally goes in through an environment variable,
// with the program cut off from any terminal; two tests give it a pseudo-terminal instead and
// answer or interrupt the prompt. Tests that must act while the program runs hold the process
// themselves instead of using run().
Q_DECLARE_METATYPE(TestServers::Login)

namespace {

// The complete message with its line end, so it can be compared with all of standard error or cut
// off its front by length.
const QByteArray PlainFtpWarning = QByteArrayLiteral(
    "zelvaro-cli: "
    "Warning: ftp:// sends the password and the pages unencrypted; use ftps:// or sftp:// where "
    "the host offers it.\n");

// What the terminal shows until it shows `until` or timeoutMs pass.
QByteArray readTerminal(int master, const QByteArray &until, int timeoutMs)
{
    QByteArray shown;
    QDeadlineTimer deadline(timeoutMs);
    while (!shown.contains(until) && !deadline.hasExpired()) {
        pollfd ready {master, POLLIN, 0};
        // Waits in slices of 50 ms so that the deadline is looked at again between them. A slice
        // without input and an interrupted poll are both simply tried again.
        if (::poll(&ready, 1, 50) <= 0)
            continue;
        char buffer[256];
        const ssize_t read = ::read(master, buffer, sizeof buffer);
        // Nothing more can come once the program's side of the terminal is closed, which Linux
        // reports as a read error.
        if (read <= 0)
            break;
        shown.append(buffer, read);
    }
    return shown;
}

} // namespace

// QObject has to be the first base, as moc requires with multiple inheritance.
class TestPublishCli : public QObject, public CliFixture
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup() { m_servers.removeServerFolders(); }

    void publishOnlySendsWhatChanged();
    void runThenPublishOverSftpAsksToAcceptTheHostKey();
    void publishDeleteRemovesWhatTheRunNoLongerMakes();
    void reportTellsHowThePublishingWent_data();
    void reportTellsHowThePublishingWent();
    void wrongPasswordEndsWithTheServersReason();
    void interruptCancelsTheUpload_data();
    void interruptCancelsTheUpload();
    void publishOnlyWritesTheReport_data();
    void publishOnlyWritesTheReport();
    void passwordIsNotLeftInTheEnvironment();
    void missingKeyFileIsRefusedAsEveryMissingInput();
    void passwordIsAskedOnTheTerminalWithoutEcho();
    void interruptAtThePasswordPromptGivesEchoBack();

private:
    // Starts the program without a terminal, the password (if any) in ZELVARO_PUBLISH_PASSWORD.
    void start(QProcess &process, const QStringList &args, const QString &password);
    CliResult run(const QStringList &args, const QString &password = {});
    // Starts the program on a terminal of the test's own; answers its master side, or -1.
    int startOnTerminal(QProcess &process, const QStringList &args);
    // The tests hand the program plain "site", which means this folder only because the program
    // works in tmp().
    QString site() const { return tmp() + QStringLiteral("/site"); }

    TestServers m_servers;
};

void TestPublishCli::initTestCase()
{
    m_servers = TestServers::find();
}

void TestPublishCli::init()
{
    // Checked before each case and ahead of any setup, as every test here publishes to these
    // servers or shares this fixture.
    ZELVARO_REQUIRE_TEST_SERVERS(m_servers);
    QVERIFY(renewFolders());
    // Its own home (and so known_hosts) and data folder for each case; no agent, no password.
    setCliEnvironment("HOME", tmp() + "/home");
    setCliEnvironment("XDG_DATA_HOME", tmp() + "/data");
    unsetCliEnvironment("SSH_AUTH_SOCK");
    unsetCliEnvironment("ZELVARO_PUBLISH_PASSWORD");
    makeDir(site());
    makeDir(tmp() + "/home");
    // Only the runs without --publish-only use this template, making one page for each keyword.
    writeFile(tmp() + "/templates/page.htm", "<p>%%key word%%</p>\n");
}

// The variable is set or cleared at each start, because the fixture's environment outlives a
// single run. An empty password means none at all, so this cannot hand over an empty one. The new
// session has no controlling terminal, which makes a program that wants to prompt fail at once
// instead of hanging the test.
void TestPublishCli::start(QProcess &process, const QStringList &args, const QString &password)
{
    if (password.isEmpty())
        unsetCliEnvironment("ZELVARO_PUBLISH_PASSWORD");
    else
        setCliEnvironment("ZELVARO_PUBLISH_PASSWORD", password);
    // Without a terminal, so that nothing can ask for a password.
    startCli(process, args, cliPath(), [] { ::setsid(); });
}

CliResult TestPublishCli::run(const QStringList &args, const QString &password)
{
    QProcess process;
    start(process, args, password);
    return finish(process);
}

// Four runs over the same folder, each a new process, so what was sent earlier is known only from
// the record in the data folder. In order they expect 2 uploaded; 1 after a local edit; 1 after a
// loss on the server, with a sentence saying so; and 2 again with --publish-full, without that
// sentence.
void TestPublishCli::publishOnlySendsWhatChanged()
{
    QString server;
    const PublishOptions options = m_servers.options(TestServers::Login::Ftp, tmp(), &server);
    writeFile(site() + "/a.html", "a\n");
    writeFile(site() + "/b.html", "b\n");
    const QStringList args
        = {"--save-folder", "site", "--publish-only", "--publish", options.target.address()};
    const QString password = m_servers.value("ZELVARO_TEST_PASSWORD");

    CliResult r = run(args, password);
    QCOMPARE(r.err, PlainFtpWarning);
    QCOMPARE(r.out,
        "Published to " + options.target.address() + ": 2 uploaded, 0 unchanged, 0 deleted.\n");
    QCOMPARE(r.code, 0);
    QCOMPARE(filesIn(server), filesIn(site()));

    // The new text differs in length as well, so this local change does not hang on the file's
    // time.
    writeFile(site() + "/b.html", "b, changed\n");
    r = run(args, password);
    // The warning comes each time.
    QCOMPARE(r.err, PlainFtpWarning);
    QCOMPARE(r.out,
        "Published to " + options.target.address() + ": 1 uploaded, 1 unchanged, 0 deleted.\n");
    QCOMPARE(r.code, 0);
    QCOMPARE(filesIn(server), filesIn(site()));

    // What the server lost is sent again and said so; --publish-full sends everything.
    QVERIFY(QFile::remove(server + "/a.html"));
    r = run(args, password);
    QCOMPARE(r.out,
        "Published to " + options.target.address()
            + ": 1 uploaded, 1 unchanged, 0 deleted. 1 changed on the server, sent again.\n");
    QCOMPARE(filesIn(server), filesIn(site()));
    r = run(args + QStringList {"--publish-full"}, password);
    QCOMPARE(r.out,
        "Published to " + options.target.address() + ": 2 uploaded, 0 unchanged, 0 deleted.\n");
    QCOMPARE(r.code, 0);
}

// The same command runs twice: first with an unknown host key, which must stop the upload, then
// with its fingerprint accepted, which must complete it and remember the key. Without
// --publish-only the pages are made first, so "Pages created!" appears in both runs.
void TestPublishCli::runThenPublishOverSftpAsksToAcceptTheHostKey()
{
    QString server;
    const PublishOptions options = m_servers.options(TestServers::Login::SftpKey, tmp(), &server);
    const QStringList args = {"--templates", "templates", "--content-blocks", "", "--lines", "",
        "--index-template", "", "--save-folder", "site", "--page-type", "html", "--keyword",
        "blue widgets", "--keyword", "red shoes", "--publish", options.target.address(),
        "--publish-key", options.privateKeyFile};
    QProcess keygen;
    keygen.start(
        "ssh-keygen", {"-l", "-E", "sha256", "-f", m_servers.value("ZELVARO_TEST_SSH_HOST_KEY")});
    QVERIFY(keygen.waitForFinished());
    // ssh-keygen prints the key's length, then the fingerprint, then the comment, so the second
    // word is wanted. value() gives an empty text rather than stopping the test program if there
    // is no such word.
    const QString fingerprint
        = QString::fromLatin1(keygen.readAllStandardOutput().split(' ').value(1));
    const QString knownHosts = tmp() + "/home/.ssh/known_hosts";

    CliResult r = run(args);
    QCOMPARE(r.err,
        QStringLiteral("zelvaro-cli: The host key of 127.0.0.1:%1 is not in \"%2\"; its "
                       "fingerprint is %3. Accept "
                       "it only if the host's administrator confirms that fingerprint.\n"
                       "zelvaro-cli: To accept it, publish again with --accept-host-key %3.\n")
            .arg(m_servers.value("ZELVARO_TEST_SSH_PORT"), knownHosts, fingerprint));
    QCOMPARE(r.out, "Pages created!\n");
    // The pages were made but not published, which has an exit code of its own, apart from the 2
    // for unusable input.
    QCOMPARE(r.code, 4);
    // The key is judged before anything is done on the server: not even the folder was made.
    QVERIFY(!QFileInfo::exists(server));

    r = run(args + QStringList {"--accept-host-key", fingerprint});
    QCOMPARE(r.err, QByteArray());
    QCOMPARE(r.out,
        "Pages created!\nPublished to " + options.target.address()
            + ": 2 uploaded, 0 unchanged, 0 deleted.\n");
    QCOMPARE(r.code, 0);
    QCOMPARE(sortedNames(server), QStringList({"blue-widgets.html", "red-shoes.html"}));
    QCOMPARE(filesIn(server), filesIn(site()));
    // Exactly this one line, so the refused first run left nothing behind in the file.
    QCOMPARE(readFile(knownHosts), m_servers.knownHostsLine());
}

// A file is deleted only if it is both in the record and gone from the site. That holds for
// a.html; theirs.html was put on the server directly, was never recorded, and so must stay.
void TestPublishCli::publishDeleteRemovesWhatTheRunNoLongerMakes()
{
    QString server;
    const PublishOptions options = m_servers.options(TestServers::Login::Ftps, tmp(), &server);
    writeFile(site() + "/a.html", "a\n");
    writeFile(site() + "/b.html", "b\n");
    const QStringList args = {"--save-folder", "site", "--publish-only", "--publish",
        options.target.address(), "--publish-ca", options.caFile};
    const QString password = m_servers.value("ZELVARO_TEST_PASSWORD");
    // This run writes the record that the deletion below depends on.
    QCOMPARE(run(args, password).code, 0);
    writeFile(server + "/theirs.html", "kept\n");
    QVERIFY(QFile::remove(site() + "/a.html"));

    const CliResult r = run(args + QStringList {"--publish-delete"}, password);
    QCOMPARE(r.err, QByteArray());
    QCOMPARE(r.out,
        "Published to " + options.target.address() + ": 0 uploaded, 1 unchanged, 1 deleted.\n");
    QCOMPARE(r.code, 0);
    QCOMPARE(sortedNames(server), QStringList({"b.html", "theirs.html"}));
}

void TestPublishCli::reportTellsHowThePublishingWent_data()
{
    QTest::addColumn<QString>("report");
    QTest::addColumn<bool>("rightPassword");
    QTest::addColumn<int>("code");
    // The target is known only once the server options are made, so the test adds it before
    // comparing.
    QTest::addColumn<QJsonObject>("published"); // the block, its target left out
    QTest::newRow("a completed upload, the report in a file")
        << "report.json" << true << 0
        << QJsonObject {{"status", "completed"}, {"uploaded", 2}, {"changed_on_server", 0},
               {"unchanged", 0}, {"deleted", 0}, {"failed", 0}};
    // A login refused before any page is sent counts both pages as failed.
    QTest::newRow("a refused login fails the upload, the report in a file")
        << "report.json" << false << 4
        << QJsonObject {{"status", "failed"}, {"uploaded", 0}, {"changed_on_server", 0},
               {"unchanged", 0}, {"deleted", 0}, {"failed", 2}};
    QTest::newRow("the report on standard output, the summary beside the other messages")
        << "-" << true << 0
        << QJsonObject {{"status", "completed"}, {"uploaded", 2}, {"changed_on_server", 0},
               {"unchanged", 0}, {"deleted", 0}, {"failed", 0}};
}

// Makes two pages, publishes them and compares both the messages and the JSON. Where the messages
// go depends on the report: beside a report file, the summary is on standard output; with "-", it
// moves to standard error under the program's prefix, so that standard output stays valid JSON.
void TestPublishCli::reportTellsHowThePublishingWent()
{
    QFETCH(QString, report);
    QFETCH(bool, rightPassword);
    QFETCH(int, code);
    QFETCH(QJsonObject, published);
    QString server;
    const PublishOptions options = m_servers.options(TestServers::Login::Ftps, tmp(), &server);
    const QString address = options.target.address();
    const CliResult r
        = run({"--templates", "templates", "--content-blocks", "", "--lines", "",
                  "--index-template", "", "--save-folder", "site", "--page-type", "html",
                  "--keyword", "blue widgets", "--keyword", "red shoes", "--report", report,
                  "--publish", address, "--publish-ca", options.caFile},
            rightPassword ? m_servers.value("ZELVARO_TEST_PASSWORD") : "wrong password");
    QCOMPARE(r.code, code);
    const QByteArray summary = rightPassword ? "Pages created!\nPublished to " + address.toUtf8()
            + ": 2 uploaded, 0 unchanged, 0 "
              "deleted.\n"
                                             : "Pages created!\n";
    const QByteArray refusal = "zelvaro-cli: The server at " + address.toUtf8()
        + " refused the login of \"zvtest-pass\": Access denied: 530 (the server said \"530 "
          "Login incorrect.\").\n";
    QByteArray json;
    if (report == "-") {
        // Standard output holds the report alone.
        QCOMPARE(r.err,
            "zelvaro-cli: Pages created!\nzelvaro-cli: Published to " + address.toUtf8()
                + ": 2 uploaded, 0 unchanged, 0 deleted.\n");
        json = r.out;
    } else {
        QCOMPARE(r.out, summary);
        QCOMPARE(r.err, rightPassword ? QByteArray() : refusal);
        json = readFile(tmp() + "/report.json");
    }
    QJsonParseError error;
    const QJsonObject written = QJsonDocument::fromJson(json, &error).object();
    QCOMPARE(error.error, QJsonParseError::NoError);
    // The outer status tells how the making of the pages went. It stays "completed" in the row
    // with the refused login too, where the failure shows in the published block and the exit
    // code.
    QCOMPARE(written.value("status").toString(), QString("completed"));
    QCOMPARE(written.value("pages_written").toInt(), 2);
    published.insert("target", address);
    QCOMPARE(written.value("published").toObject(), published);
    // The address in the report is the one without password, and no password is anywhere in it.
    QVERIFY(!json.contains(m_servers.value("ZELVARO_TEST_PASSWORD").toUtf8()));
}

void TestPublishCli::wrongPasswordEndsWithTheServersReason()
{
    QString server;
    const PublishOptions options = m_servers.options(TestServers::Login::Ftps, tmp(), &server);
    writeFile(site() + "/a.html", "a\n");
    const CliResult r = run({"--save-folder", "site", "--publish-only", "--publish",
                                options.target.address(), "--publish-ca", options.caFile},
        "wrong password");
    QCOMPARE(r.err,
        "zelvaro-cli: The server at " + options.target.address()
            + " refused the login of \"zvtest-pass\": Access denied: 530 (the server said \"530 "
              "Login incorrect.\").\n");
    QCOMPARE(r.out, QByteArray());
    QCOMPARE(r.code, 4);
}

void TestPublishCli::interruptCancelsTheUpload_data()
{
    QTest::addColumn<TestServers::Login>("login");
    // Logs in by password rather than by key, so that both rows can start the program with the
    // same arguments.
    QTest::newRow("sftp") << TestServers::Login::SftpPassword;
    QTest::newRow("ftp") << TestServers::Login::Ftp;
}

void TestPublishCli::interruptCancelsTheUpload()
{
    QFETCH(TestServers::Login, login);
    QString server;
    const PublishOptions options = m_servers.options(login, tmp(), &server);
    // 3000 pages of about 14 kB make some 42 MB, enough for the upload to be still going when the
    // signal comes. Each page begins with its own number, so contents stored under a wrong name
    // would be noticed.
    const QByteArray filler(14000, 'x');
    for (int i = 0; i < 3000; ++i)
        writeFile(site() + QStringLiteral("/p%1.html").arg(i), QByteArray::number(i) + filler);
    // With the host key known beforehand the SFTP upload starts without asking for it to be
    // accepted.
    writeFile(tmp() + "/home/.ssh/known_hosts", m_servers.knownHostsLine());

    QProcess process;
    start(process,
        {"--save-folder", "site", "--publish-only", "--publish", options.target.address()},
        m_servers.value("ZELVARO_TEST_PASSWORD"));
    // Under way once pages reach the server.
    QDeadlineTimer deadline(120000);
    // The signal should land in the middle: after 20 names have appeared, but long before all 3000
    // are there.
    while (sortedNames(server).size() < 20 && !deadline.hasExpired()
        && process.state() == QProcess::Running)
        QThread::msleep(20);
    QVERIFY2(process.state() == QProcess::Running, "the upload ended before the interrupt");
    ::kill(pid_t(process.processId()), SIGINT);
    const CliResult r = finish(process);
    // 130, the shells' value for a program ended by SIGINT. Here it is an ordinary exit code, so
    // the program caught the signal and finished by itself.
    QCOMPARE(r.code, 128 + SIGINT);
    // The FTP row may have the warning in front. It is cut off so that the checks below see the
    // same single line for both protocols.
    const QByteArray err = login == TestServers::Login::Ftp && r.err.startsWith(PlainFtpWarning)
        ? r.err.mid(PlainFtpWarning.size())
        : r.err;
    QVERIFY2(err.startsWith("zelvaro-cli: Publishing was cancelled after "), r.err.constData());
    QVERIFY2(err.endsWith(" of 3000 files.\n"), r.err.constData());
    QVERIFY2(!err.contains('\n') || err.indexOf('\n') == err.size() - 1, r.err.constData());
    // Whatever reached the server is whole, under its own name.
    const QStringList temporaries
        = QDir(server).entryList({".zelvaro-upload-*"}, QDir::Files | QDir::Hidden);
    QVERIFY2(temporaries.isEmpty(), qPrintable(temporaries.join(u' ')));
    const QHash<QString, QByteArray> onServer = filesIn(server);
    QVERIFY(onServer.size() < 3000);
    // Pages may be missing after a cancelled upload, but none may be cut short, so each one
    // present is compared with its source.
    for (auto it = onServer.begin(); it != onServer.end(); ++it)
        QCOMPARE(it.value(), readFile(site() + u'/' + it.key()));
}

void TestPublishCli::publishOnlyWritesTheReport_data()
{
    QTest::addColumn<QString>("report");
    QTest::newRow("in a file") << "report.json";
    QTest::newRow("on standard output, the summary beside the other messages") << "-";
}

// Publishes twice and asks for the report only the second time, after one page was lost on the
// server. No pages are made in these runs, so unlike the report of a full run only the published
// block is compared.
void TestPublishCli::publishOnlyWritesTheReport()
{
    QFETCH(QString, report);
    QString server;
    const PublishOptions options = m_servers.options(TestServers::Login::Ftps, tmp(), &server);
    const QString address = options.target.address();
    writeFile(site() + "/a.html", "a\n");
    writeFile(site() + "/b.html", "b\n");
    const QStringList args = {"--save-folder", "site", "--publish-only", "--publish", address,
        "--publish-ca", options.caFile};
    QCOMPARE(run(args, m_servers.value("ZELVARO_TEST_PASSWORD")).code, 0);
    // Lost on the server since: sent again, and the report counts it.
    QVERIFY(QFile::remove(server + "/a.html"));
    const CliResult r
        = run(args + QStringList {"--report", report}, m_servers.value("ZELVARO_TEST_PASSWORD"));
    QCOMPARE(r.code, 0);
    const QByteArray summary = "Published to " + address.toUtf8()
        + ": 1 uploaded, 1 unchanged, 0 deleted. 1 changed on the server, sent again.\n";
    QByteArray json;
    if (report == "-") {
        QCOMPARE(r.err, "zelvaro-cli: " + summary);
        json = r.out;
    } else {
        QCOMPARE(r.err, QByteArray());
        QCOMPARE(r.out, summary);
        json = readFile(tmp() + "/report.json");
    }
    QJsonParseError error;
    const QJsonObject written = QJsonDocument::fromJson(json, &error).object();
    QCOMPARE(error.error, QJsonParseError::NoError);
    // The page sent again is in both uploaded and changed_on_server, so 1 uploaded and 1 unchanged
    // already account for the two files. The outer parentheses keep the macro from taking the
    // commas between the braces as separators of its arguments.
    QCOMPARE(written.value("published").toObject(),
        (QJsonObject {{"target", address}, {"status", "completed"}, {"uploaded", 1},
            {"changed_on_server", 1}, {"unchanged", 1}, {"deleted", 0}, {"failed", 0}}));
}

// The password handed over in the environment is gone from what /proc shows of the process
// while it connects: here to a listener that never answers, so that it waits.
void TestPublishCli::passwordIsNotLeftInTheEnvironment()
{
    // The port is left at 0, so the system picks a free one at bind(); getsockname() then tells
    // which, for the address given to the program.
    const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    QVERIFY(::bind(listener, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0);
    QVERIFY(::listen(listener, 4) == 0);
    QVERIFY(::getsockname(listener, reinterpret_cast<sockaddr *>(&address), &size) == 0);
    const QString target
        = QStringLiteral("ftp://nobody@127.0.0.1:%1/site/").arg(ntohs(address.sin_port));
    const QByteArray password = "a password to find, 7f3e9c";
    QProcess process;
    start(process, {"--save-folder", "site", "--publish-only", "--publish", target},
        QString::fromLatin1(password));
    // Once it connects, it has read the password.
    pollfd incoming {listener, POLLIN, 0};
    // The listener becomes readable once a connection is waiting. It is never accepted, but the
    // system completes the connection all the same, and the program is left waiting for a
    // greeting.
    QVERIFY2(::poll(&incoming, 1, 30000) == 1, "the program never connected");
    // Has to be read while the program is still running, as the entry in /proc goes away with the
    // process.
    QFile environment(QStringLiteral("/proc/%1/environ").arg(process.processId()));
    QVERIFY(environment.open(QIODevice::ReadOnly));
    const QByteArray shown = environment.readAll();
    ::kill(pid_t(process.processId()), SIGKILL);
    process.waitForFinished(30000);
    ::close(listener);
    // A variable known to be set must show up. Otherwise an empty or unreadable environment would
    // pass the next check without proving anything. Both checks come after the process and the
    // listener are gone, so a failure leaves neither behind.
    QVERIFY(shown.contains("XDG_DATA_HOME="));
    QVERIFY2(!shown.contains(password), "the password is still in /proc/PID/environ");
}

// The key file is looked at before any connection: the message names the file by its full path,
// and the code is 2, for unusable input, not the 4 of a failed upload.
void TestPublishCli::missingKeyFileIsRefusedAsEveryMissingInput()
{
    const CliResult r = run({"--save-folder", "site", "--publish-only", "--publish",
                                "sftp://ann@127.0.0.1:1/www/", "--publish-key", "no-such-key"},
        {});
    QCOMPARE(r.err, "zelvaro-cli: Cannot read \"" + tmp().toUtf8() + "/no-such-key\".\n");
    QCOMPARE(r.code, 2);
}

// Makes a pseudo-terminal pair: the test keeps the master side, and the program gets the other as
// its controlling terminal. Only that is replaced. Its standard output and error still go to the
// process's pipes, so the prompt and the summary can be checked apart. The caller closes the
// master.
int TestPublishCli::startOnTerminal(QProcess &process, const QStringList &args)
{
    // O_NOCTTY keeps the new terminal from becoming the test program's own.
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0)
        return -1;
    // Static, so that the function run in the child can use it without capturing anything.
    static char terminalName[128] {};
    if (::ptsname_r(master, terminalName, sizeof terminalName) != 0)
        return -1;
    // A password in the environment would be taken from there, and no prompt would appear.
    unsetCliEnvironment("ZELVARO_PUBLISH_PASSWORD");
    startCli(process, args, cliPath(), [] {
        // A new session takes the first terminal it opens as its own.
        ::setsid();
        ::open(terminalName, O_RDWR);
    });
    return master;
}

// Interrupts the program while it waits for the password and checks that the terminal is usable
// afterwards. The site folder stays empty, since the run never gets past the prompt.
void TestPublishCli::interruptAtThePasswordPromptGivesEchoBack()
{
    QString server;
    const PublishOptions options = m_servers.options(TestServers::Login::Ftp, tmp(), &server);
    QProcess process;
    const int master = startOnTerminal(process,
        {"--save-folder", "site", "--publish-only", "--publish", options.target.address()});
    QVERIFY(master >= 0);
    QCOMPARE(readTerminal(master, ": ", 30000), "Password for zvtest-pass@127.0.0.1: ");
    termios settings {};
    // Both sides of the pair share one set of settings, so the master shows what the program did
    // to its terminal.
    QVERIFY(::tcgetattr(master, &settings) == 0);
    QVERIFY2(!(settings.c_lflag & ECHO), "the terminal echoes at the password prompt");
    ::kill(pid_t(process.processId()), SIGINT);
    process.waitForFinished(30000);
    // CrashExit means that the signal itself ended the process, unlike an interrupt during the
    // upload, which ends with exit code 130.
    QCOMPARE(process.exitStatus(), QProcess::CrashExit);
    QVERIFY(::tcgetattr(master, &settings) == 0);
    ::close(master);
    QVERIFY2(settings.c_lflag & ECHO, "the terminal was left without echo");
}

void TestPublishCli::passwordIsAskedOnTheTerminalWithoutEcho()
{
    QString server;
    const PublishOptions options = m_servers.options(TestServers::Login::Ftps, tmp(), &server);
    writeFile(site() + "/a.html", "a\n");
    QProcess process;
    const int master = startOnTerminal(process,
        {"--save-folder", "site", "--publish-only", "--publish", options.target.address(),
            "--publish-ca", options.caFile});
    QVERIFY(master >= 0);
    const QByteArray prompt = "Password for zvtest-pass@127.0.0.1: ";
    // Typing has to wait for the prompt: anything entered while echo is still on would be shown
    // and spoil the comparison below.
    QByteArray shown = readTerminal(master, prompt, 30000);
    QCOMPARE(shown, prompt);
    const QByteArray password = m_servers.value("ZELVARO_TEST_PASSWORD").toUtf8();
    QCOMPARE(
        ::write(master, password.constData(), size_t(password.size())), ssize_t(password.size()));
    // The terminal hands input over by lines, so the program receives the password only with this
    // line end.
    QCOMPARE(::write(master, "\n", 1), ssize_t(1));
    const CliResult r = finish(process);
    // What was shown before the program ended is still held by the terminal and can be read now.
    shown += readTerminal(master, "\n", 2000);
    ::close(master);
    // Only the line end: the password was not echoed.
    QCOMPARE(shown, prompt + "\r\n");
    QCOMPARE(r.err, QByteArray());
    QCOMPARE(r.out,
        "Published to " + options.target.address() + ": 1 uploaded, 0 unchanged, 0 deleted.\n");
    QCOMPARE(r.code, 0);
    QCOMPARE(filesIn(server), filesIn(site()));
}

// Supplies a main() with a core application only, so the tests need no display.
QTEST_GUILESS_MAIN(TestPublishCli)
#include "tst_publish_cli.moc"
