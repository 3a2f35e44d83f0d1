// Host keys, full disks and awkward names, against the real servers scripts/test-servers.sh
// starts.
#include "TestServers.h"

#include "common/TestFiles.h"
#include "publish/FolderPublisher.h"
#include "publish/PublishManifest.h"
#include "publish/PublishObserver.h"

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <sys/mount.h>

using namespace zelvaro;
using namespace zelvaro::test;

Q_DECLARE_METATYPE(TestServers::Login)

namespace {

using Login = TestServers::Login;

// The server's host key as known_hosts and SHA256 name it.
struct ServerKey
{
    QByteArray typeAndBlob; // "ssh-ed25519 AAAA..."
    QString fingerprint;
};

ServerKey serverKey(const TestServers &servers)
{
    const QList<QByteArray> fields
        = readFile(servers.value("ZELVARO_TEST_SSH_HOST_KEY")).trimmed().split(' ');
    QProcess keygen;
    keygen.start(
        "ssh-keygen", {"-l", "-E", "sha256", "-f", servers.value("ZELVARO_TEST_SSH_HOST_KEY")});
    keygen.waitForFinished();
    return {fields.value(0) + ' ' + fields.value(1),
        QString::fromLatin1(keygen.readAllStandardOutput().split(' ').value(1))};
}

QStringList temporariesIn(const QString &folder)
{
    return QDir(folder).entryList(
        {QStringLiteral(".zelvaro-upload-*")}, QDir::Files | QDir::Hidden | QDir::System);
}

} // namespace

class TestPublishEdges : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { m_servers = TestServers::find(); }
    void init();
    void cleanup();

    void revokedHostKeyIsRefused_data();
    void revokedHostKeyIsRefused();
    void fullDiskIsNamedAndLeavesNoTemporary_data();
    void fullDiskIsNamedAndLeavesNoTemporary();
    void awkwardNamesArriveAsNamed_data();
    void awkwardNamesArriveAsNamed();

private:
    PublishOutcome publish(const PublishOptions &options);

    TestServers m_servers;
    std::unique_ptr<QTemporaryDir> m_scratch;
    QString m_site;
    QString m_mounted;
};

void TestPublishEdges::init()
{
    ZELVARO_REQUIRE_TEST_SERVERS(m_servers);
    m_scratch = std::make_unique<QTemporaryDir>();
    QVERIFY(m_scratch->isValid());
    m_site = makeDir(m_scratch->filePath(QStringLiteral("site")));
}

void TestPublishEdges::cleanup()
{
    if (!m_mounted.isEmpty())
        ::umount2(QFile::encodeName(m_mounted).constData(), MNT_DETACH);
    m_mounted.clear();
    m_servers.removeServerFolders();
}

PublishOutcome TestPublishEdges::publish(const PublishOptions &options)
{
    PublishManifest manifest(
        m_scratch->filePath(QStringLiteral("records")), options.target.address());
    manifest.load();
    PublishObserver quiet;
    return publishFolder(m_site, options, manifest, quiet);
}

void TestPublishEdges::revokedHostKeyIsRefused_data()
{
    QTest::addColumn<QByteArray>("knownHosts");
    QTest::addColumn<bool>("acceptIt");
    QTest::newRow("revoked for every host") << QByteArray("@revoked * %key%\n") << false;
    QTest::newRow("revoked, and listed as the host's key after that")
        << QByteArray("[127.0.0.1]:%port% %key%\n@revoked * %key%\n") << false;
    QTest::newRow("revoked, its fingerprint accepted")
        << QByteArray("@revoked [127.0.0.1]:%port% %key% old key\n") << true;
}

void TestPublishEdges::revokedHostKeyIsRefused()
{
    QFETCH(QByteArray, knownHosts);
    QFETCH(bool, acceptIt);
    QString server;
    PublishOptions options = m_servers.options(Login::SftpKey, m_scratch->path(), &server);
    const ServerKey key = serverKey(m_servers);
    QVERIFY(key.fingerprint.startsWith("SHA256:"));
    knownHosts.replace("%key%", key.typeAndBlob)
        .replace("%port%", m_servers.value("ZELVARO_TEST_SSH_PORT").toLatin1());
    writeFile(options.knownHostsFile, knownHosts);
    if (acceptIt)
        options.acceptedHostKey = key.fingerprint;
    writeFile(m_site + QStringLiteral("/a.html"), "<p>a</p>\n");

    const PublishOutcome outcome = publish(options);
    QCOMPARE(outcome.status, PublishStatus::Failed);
    QCOMPARE(outcome.message,
        QStringLiteral("The host key of 127.0.0.1:%1, %2, is marked revoked in \"%3\": it is "
                       "never trusted, whatever fingerprint is accepted. Ask the host's "
                       "administrator which key the server should offer.")
            .arg(
                m_servers.value("ZELVARO_TEST_SSH_PORT"), key.fingerprint, options.knownHostsFile));
    QCOMPARE(outcome.hostKeyProblem, HostKeyProblem::Revoked);
    QCOMPARE(outcome.uploaded, 0);
    // Nothing added: the key stays revoked.
    QCOMPARE(readFile(options.knownHostsFile), knownHosts);
    QVERIFY(!QFileInfo::exists(server + QStringLiteral("/a.html")));
}

void TestPublishEdges::fullDiskIsNamedAndLeavesNoTemporary_data()
{
    QTest::addColumn<Login>("login");
    QTest::newRow("sftp") << Login::SftpKey;
    QTest::newRow("ftps") << Login::Ftps;
    QTest::newRow("ftp") << Login::Ftp;
}

// The server's folder is a filesystem of 64 kB: a page of 300 kB fills it partway.
void TestPublishEdges::fullDiskIsNamedAndLeavesNoTemporary()
{
    QFETCH(Login, login);
    QString server;
    PublishOptions options = m_servers.options(login, m_scratch->path(), &server);
    options.connections = 1;
    options.attempts = 1;
    makeDir(server);
    if (::mount("tmpfs", QFile::encodeName(server).constData(), "tmpfs", 0, "size=64k") != 0)
        QSKIP("this system does not let the test mount a small filesystem");
    m_mounted = server;
    const QString user = m_servers.value(
        login == Login::SftpKey ? "ZELVARO_TEST_KEY_USER" : "ZELVARO_TEST_PASSWORD_USER");
    QCOMPARE(QProcess::execute("chown", {user, server}), 0);
    writeFile(m_site + QStringLiteral("/big.html"), QByteArray(300 * 1024, 'x'));

    const PublishOutcome outcome = publish(options);
    QCOMPARE(outcome.status, PublishStatus::Failed);
    QCOMPARE(outcome.failedFile, "big.html");
    QVERIFY2(outcome.message.contains(": its disk may be full."), qPrintable(outcome.message));
    QVERIFY2(outcome.message.contains("the server stopped taking data after "),
        qPrintable(outcome.message));
    QCOMPARE(temporariesIn(server), QStringList());
    QCOMPARE(sortedNames(server), QStringList());
}

void TestPublishEdges::awkwardNamesArriveAsNamed_data()
{
    QTest::addColumn<Login>("login");
    QTest::newRow("sftp") << Login::SftpKey;
    QTest::newRow("ftps") << Login::Ftps;
    QTest::newRow("ftp") << Login::Ftp;
}

// SFTP commands quote their paths, with '\\' and '"' escaped: a name holding them must reach
// the server whole, renamed and later deleted under that name, not another.
void TestPublishEdges::awkwardNamesArriveAsNamed()
{
    QFETCH(Login, login);
    QString server;
    PublishOptions options = m_servers.options(login, m_scratch->path(), &server);
    options.deleteRemoved = true;
    const QStringList names {QStringLiteral("a\\b.php"), QStringLiteral("say \"hi\".html"),
        QStringLiteral("ends in \\"), QStringLiteral("\\\"both.html")};
    for (const QString &name : names)
        writeFile(m_site + u'/' + name, name.toUtf8() + '\n');

    QCOMPARE(publish(options).uploaded, 4);
    QCOMPARE(filesIn(server), filesIn(m_site));
    // The listing finds them under their names.
    const PublishOutcome again = publish(options);
    QCOMPARE(again.unchanged, 4);
    QCOMPARE(again.uploaded, 0);

    QVERIFY(QFile::remove(m_site + u'/' + names[0]));
    QVERIFY(QFile::remove(m_site + u'/' + names[3]));
    const PublishOutcome deleted = publish(options);
    QCOMPARE(deleted.message, QString());
    QCOMPARE(deleted.deleted, 2);
    QCOMPARE(filesIn(server), filesIn(m_site));
}

QTEST_GUILESS_MAIN(TestPublishEdges)
#include "tst_publish_edges.moc"
