// zelvaro-cli's --publish against the servers scripts/test-servers.sh starts.
#include "TestServers.h"

#include "common/TestFiles.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <functional>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

using namespace zelvaro;
using namespace zelvaro::test;

namespace {

struct CliResult
{
    int code = -1;
    QString out;
    QString err;
};

const QString PlainFtpWarning = QStringLiteral(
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
        if (::poll(&ready, 1, 50) <= 0)
            continue;
        char buffer[256];
        const ssize_t read = ::read(master, buffer, sizeof buffer);
        if (read <= 0)
            break;
        shown.append(buffer, read);
    }
    return shown;
}

} // namespace

class TestPublishCli : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup() { m_servers.removeServerFolders(); }

    void publishOnlySendsWhatChanged();
    void runThenPublishOverSftpAsksToAcceptTheHostKey();
    void publishDeleteRemovesWhatTheRunNoLongerMakes();
    void wrongPasswordEndsWithTheServersReason();
    void interruptCancelsTheUpload();
    void passwordIsAskedOnTheTerminalWithoutEcho();
    void interruptAtThePasswordPromptGivesEchoBack();

private:
    // inChild runs in the child before the program; the default leaves it without a terminal.
    void start(
        QProcess &process, const QStringList &args, const QString &password,
        const std::function<void()> &inChild = [] { ::setsid(); }) const;
    CliResult run(const QStringList &args, const QString &password = {}) const;
    // Starts the program on a terminal of the test's own; answers its master side, or -1.
    int startOnTerminal(QProcess &process, const QStringList &args) const;
    static CliResult finish(QProcess &process);
    QString site() const { return m_scratch->filePath(QStringLiteral("site")); }

    TestServers m_servers;
    std::unique_ptr<QTemporaryDir> m_scratch;
};

void TestPublishCli::initTestCase()
{
    m_servers = TestServers::find();
}

void TestPublishCli::init()
{
    if (!m_servers.isRunning()) {
        if (qEnvironmentVariable("ZELVARO_REQUIRE_SERVERS") == u"1")
            QFAIL(qPrintable(m_servers.reason()));
        QSKIP(qPrintable(m_servers.reason()));
    }
    m_scratch = std::make_unique<QTemporaryDir>();
    QVERIFY(m_scratch->isValid());
    makeDir(site());
    makeDir(m_scratch->filePath(QStringLiteral("home")));
    writeFile(m_scratch->filePath(QStringLiteral("templates/page.htm")), "<p>%%key word%%</p>\n");
}

void TestPublishCli::start(QProcess &process, const QStringList &args, const QString &password,
    const std::function<void()> &inChild) const
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Its own home (and so known_hosts), store and data folder for each case.
    env.insert("HOME", m_scratch->filePath("home"));
    env.insert("XDG_CONFIG_HOME", m_scratch->filePath("config"));
    env.insert("XDG_DATA_HOME", m_scratch->filePath("data"));
    env.remove("SSH_AUTH_SOCK");
    env.remove("ZELVARO_PUBLISH_PASSWORD");
    if (!password.isEmpty())
        env.insert("ZELVARO_PUBLISH_PASSWORD", password);
    process.setProcessEnvironment(env);
    process.setWorkingDirectory(m_scratch->path());
    process.setChildProcessModifier(inChild);
    process.start(QStringLiteral(ZELVARO_CLI_PATH), args);
    if (!process.waitForStarted(-1))
        qFatal("cannot start zelvaro-cli");
}

CliResult TestPublishCli::finish(QProcess &process)
{
    if (!process.waitForFinished(300000)) {
        process.kill();
        process.waitForFinished(-1);
    }
    CliResult result;
    result.code = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    result.out = QString::fromUtf8(process.readAllStandardOutput());
    result.err = QString::fromUtf8(process.readAllStandardError());
    return result;
}

CliResult TestPublishCli::run(const QStringList &args, const QString &password) const
{
    QProcess process;
    start(process, args, password);
    return finish(process);
}

void TestPublishCli::publishOnlySendsWhatChanged()
{
    QString server;
    const PublishOptions options
        = m_servers.options(TestServers::Login::Ftp, m_scratch->path(), &server);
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

    writeFile(site() + "/b.html", "b, changed\n");
    r = run(args, password);
    // The warning comes each time.
    QCOMPARE(r.err, PlainFtpWarning);
    QCOMPARE(r.out,
        "Published to " + options.target.address() + ": 1 uploaded, 1 unchanged, 0 deleted.\n");
    QCOMPARE(r.code, 0);
    QCOMPARE(filesIn(server), filesIn(site()));
}

void TestPublishCli::runThenPublishOverSftpAsksToAcceptTheHostKey()
{
    QString server;
    const PublishOptions options
        = m_servers.options(TestServers::Login::SftpKey, m_scratch->path(), &server);
    const QStringList args = {"--templates", "templates", "--content-blocks", "", "--lines", "",
        "--index-template", "", "--save-folder", "site", "--page-type", "html", "--keyword",
        "blue widgets", "--keyword", "red shoes", "--publish", options.target.address(),
        "--publish-key", options.privateKeyFile};
    QProcess keygen;
    keygen.start(
        "ssh-keygen", {"-l", "-E", "sha256", "-f", m_servers.value("ZELVARO_TEST_SSH_HOST_KEY")});
    QVERIFY(keygen.waitForFinished());
    const QString fingerprint
        = QString::fromLatin1(keygen.readAllStandardOutput().split(' ').value(1));
    const QString knownHosts = m_scratch->filePath("home/.ssh/known_hosts");

    CliResult r = run(args);
    QCOMPARE(r.err,
        QStringLiteral("zelvaro-cli: The host key of 127.0.0.1:%1 is not in \"%2\"; its "
                       "fingerprint is %3. Accept "
                       "it only if the host's administrator confirms that fingerprint.\n"
                       "zelvaro-cli: To accept it, publish again with --accept-host-key %3.\n")
            .arg(m_servers.value("ZELVARO_TEST_SSH_PORT"), knownHosts, fingerprint));
    QCOMPARE(r.out, "Pages created!\n");
    QCOMPARE(r.code, 4);
    QVERIFY(!QFileInfo::exists(server));

    r = run(args + QStringList {"--accept-host-key", fingerprint});
    QCOMPARE(r.err, QString());
    QCOMPARE(r.out,
        "Pages created!\nPublished to " + options.target.address()
            + ": 2 uploaded, 0 unchanged, 0 deleted.\n");
    QCOMPARE(r.code, 0);
    QCOMPARE(sortedNames(server), QStringList({"blue-widgets.html", "red-shoes.html"}));
    QCOMPARE(filesIn(server), filesIn(site()));
    QCOMPARE(readFile(knownHosts), m_servers.knownHostsLine());
}

void TestPublishCli::publishDeleteRemovesWhatTheRunNoLongerMakes()
{
    QString server;
    const PublishOptions options
        = m_servers.options(TestServers::Login::Ftps, m_scratch->path(), &server);
    writeFile(site() + "/a.html", "a\n");
    writeFile(site() + "/b.html", "b\n");
    const QStringList args = {"--save-folder", "site", "--publish-only", "--publish",
        options.target.address(), "--publish-ca", options.caFile};
    const QString password = m_servers.value("ZELVARO_TEST_PASSWORD");
    QCOMPARE(run(args, password).code, 0);
    writeFile(server + "/theirs.html", "kept\n");
    QVERIFY(QFile::remove(site() + "/a.html"));

    const CliResult r = run(args + QStringList {"--publish-delete"}, password);
    QCOMPARE(r.err, QString());
    QCOMPARE(r.out,
        "Published to " + options.target.address() + ": 0 uploaded, 1 unchanged, 1 deleted.\n");
    QCOMPARE(r.code, 0);
    QCOMPARE(sortedNames(server), QStringList({"b.html", "theirs.html"}));
}

void TestPublishCli::wrongPasswordEndsWithTheServersReason()
{
    QString server;
    const PublishOptions options
        = m_servers.options(TestServers::Login::Ftps, m_scratch->path(), &server);
    writeFile(site() + "/a.html", "a\n");
    const CliResult r = run({"--save-folder", "site", "--publish-only", "--publish",
                                options.target.address(), "--publish-ca", options.caFile},
        "wrong password");
    QCOMPARE(r.err,
        "zelvaro-cli: The server at " + options.target.address()
            + " refused the login of \"zvtest-pass\": Access denied: 530 (the server said \"530 "
              "Login incorrect.\").\n");
    QCOMPARE(r.out, QString());
    QCOMPARE(r.code, 4);
}

void TestPublishCli::interruptCancelsTheUpload()
{
    QString server;
    const PublishOptions options
        = m_servers.options(TestServers::Login::SftpPassword, m_scratch->path(), &server);
    const QByteArray filler(14000, 'x');
    for (int i = 0; i < 3000; ++i)
        writeFile(site() + QStringLiteral("/p%1.html").arg(i), QByteArray::number(i) + filler);
    writeFile(m_scratch->filePath("home/.ssh/known_hosts"), m_servers.knownHostsLine());

    QProcess process;
    start(process,
        {"--save-folder", "site", "--publish-only", "--publish", options.target.address()},
        m_servers.value("ZELVARO_TEST_PASSWORD"));
    // Under way once pages reach the server.
    QDeadlineTimer deadline(120000);
    while (sortedNames(server).size() < 20 && !deadline.hasExpired()
        && process.state() == QProcess::Running)
        QThread::msleep(20);
    QVERIFY2(process.state() == QProcess::Running, "the upload ended before the interrupt");
    ::kill(pid_t(process.processId()), SIGINT);
    const CliResult r = finish(process);
    QCOMPARE(r.code, 128 + SIGINT);
    QVERIFY2(r.err.startsWith("zelvaro-cli: Publishing was cancelled after "), qPrintable(r.err));
    QVERIFY2(r.err.endsWith(" of 3000 files.\n"), qPrintable(r.err));
    // Whatever reached the server is whole.
    const QHash<QString, QByteArray> onServer = filesIn(server);
    QVERIFY(onServer.size() < 3000);
    for (auto it = onServer.begin(); it != onServer.end(); ++it)
        QCOMPARE(it.value(), readFile(site() + u'/' + it.key()));
}

int TestPublishCli::startOnTerminal(QProcess &process, const QStringList &args) const
{
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0)
        return -1;
    static char terminalName[128] {};
    if (::ptsname_r(master, terminalName, sizeof terminalName) != 0)
        return -1;
    start(process, args, {}, [] {
        // A new session takes the first terminal it opens as its own.
        ::setsid();
        ::open(terminalName, O_RDWR);
    });
    return master;
}

void TestPublishCli::interruptAtThePasswordPromptGivesEchoBack()
{
    QString server;
    const PublishOptions options
        = m_servers.options(TestServers::Login::Ftp, m_scratch->path(), &server);
    QProcess process;
    const int master = startOnTerminal(process,
        {"--save-folder", "site", "--publish-only", "--publish", options.target.address()});
    QVERIFY(master >= 0);
    QCOMPARE(readTerminal(master, ": ", 30000), "Password for zvtest-pass@127.0.0.1: ");
    termios settings {};
    QVERIFY(::tcgetattr(master, &settings) == 0);
    QVERIFY2(!(settings.c_lflag & ECHO), "the terminal echoes at the password prompt");
    ::kill(pid_t(process.processId()), SIGINT);
    process.waitForFinished(30000);
    QCOMPARE(process.exitStatus(), QProcess::CrashExit);
    QVERIFY(::tcgetattr(master, &settings) == 0);
    ::close(master);
    QVERIFY2(settings.c_lflag & ECHO, "the terminal was left without echo");
}

void TestPublishCli::passwordIsAskedOnTheTerminalWithoutEcho()
{
    QString server;
    const PublishOptions options
        = m_servers.options(TestServers::Login::Ftps, m_scratch->path(), &server);
    writeFile(site() + "/a.html", "a\n");
    QProcess process;
    const int master = startOnTerminal(process,
        {"--save-folder", "site", "--publish-only", "--publish", options.target.address(),
            "--publish-ca", options.caFile});
    QVERIFY(master >= 0);
    const QByteArray prompt = "Password for zvtest-pass@127.0.0.1: ";
    QByteArray shown = readTerminal(master, prompt, 30000);
    QCOMPARE(shown, prompt);
    const QByteArray password = m_servers.value("ZELVARO_TEST_PASSWORD").toUtf8();
    QCOMPARE(
        ::write(master, password.constData(), size_t(password.size())), ssize_t(password.size()));
    QCOMPARE(::write(master, "\n", 1), ssize_t(1));
    const CliResult r = finish(process);
    shown += readTerminal(master, "\n", 2000);
    ::close(master);
    // Only the line end: the password was not echoed.
    QCOMPARE(shown, prompt + "\r\n");
    QCOMPARE(r.err, QString());
    QCOMPARE(r.out,
        "Published to " + options.target.address() + ": 1 uploaded, 0 unchanged, 0 deleted.\n");
    QCOMPARE(r.code, 0);
    QCOMPARE(filesIn(server), filesIn(site()));
}

QTEST_GUILESS_MAIN(TestPublishCli)
#include "tst_publish_cli.moc"
