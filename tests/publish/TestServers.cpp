/*
 * Connects the tests to SSH and FTP servers started beforehand by a script. find reads the
 * settings the script left and checks that a server process is alive; value then serves the other
 * methods from them. options builds a login with a fresh server folder and remembers that folder
 * until removeServerFolders deletes it. killSessions breaks running connections by finding their
 * processes through /proc. The two folder readers at the end let a test compare what arrived.
 */
#include "TestServers.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>

#include <csignal>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zelvaro::test {

namespace {

// Parent process of pid, from /proc.
int parentOf(int pid)
{
    // A process can end between being listed and being looked up, and -1 then stands for its
    // parent.
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return -1;
    // For "812 (my prog) S 1 ..." the text after ") " is "S 1 ...", so field 0 is the state and
    // field 1 the parent, here 1.
    const QByteArray text = stat.readAll();
    // "pid (name) state ppid ...": the name may hold blanks, so read after the last ')'.
    const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
    return fields.size() > 1 ? fields.at(1).toInt() : -1;
}

// The processes running now, from /proc.
QList<int> processIds()
{
    QList<int> pids;
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs);
    for (const QString &entry : entries) {
        // Processes are the folders with a number for a name; others, such as "sys", fail the
        // conversion and are left out.
        bool ok = false;
        const int pid = entry.toInt(&ok);
        if (ok)
            pids.append(pid);
    }
    return pids;
}

// Searches outward from root over a table of parents read once. With 11 started by 10, and 12 by
// 11, a root of 10 gives 11 and 12. The root itself is not in the result.
QList<int> descendantsOf(int root)
{
    QHash<int, int> parents;
    for (const int pid : processIds())
        parents.insert(pid, parentOf(pid));
    QList<int> found;
    QList<int> frontier {root};
    while (!frontier.isEmpty()) {
        const int parent = frontier.takeFirst();
        for (auto it = parents.begin(); it != parents.end(); ++it) {
            if (it.value() == parent) {
                found.append(it.key());
                frontier.append(it.key());
            }
        }
    }
    return found;
}

// The processes uid owns.
QList<int> processesOf(uid_t uid)
{
    QList<int> found;
    for (const int pid : processIds()) {
        struct stat status = {};
        // The owner of the folder under /proc shows whom the process runs as. A process that has
        // ended meanwhile fails the call and is passed over.
        if (::stat(qPrintable(QStringLiteral("/proc/%1").arg(pid)), &status) == 0
            && status.st_uid == uid)
            found.append(pid);
    }
    return found;
}

} // namespace

// Answers an object with either the settings or the reason why there are none: m_values is set
// only after both checks have passed.
TestServers TestServers::find()
{
    TestServers servers;
    const QString fileName = qEnvironmentVariable("ZELVARO_TEST_SERVERS",
        QStringLiteral(ZELVARO_SOURCE_DIR "/build/test-servers/servers.env"));
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly)) {
        servers.m_reason = QStringLiteral("the test servers are not running (no %1): start them "
                                          "with scripts/test-servers.sh start")
                               .arg(fileName);
        return servers;
    }
    QHash<QString, QString> values;
    for (const QByteArray &line : file.readAll().split('\n')) {
        // Only the first equals sign splits, so "A=b=c" gives the key A and the value "b=c". Lines
        // without one, or with nothing before it, are skipped.
        const qsizetype equals = line.indexOf('=');
        if (equals > 0)
            values.insert(
                QString::fromUtf8(line.left(equals)), QString::fromUtf8(line.mid(equals + 1)));
    }
    // The settings file can outlast the servers, so its presence is not enough. Signal 0 sends
    // nothing and only tells whether the process can be signalled; the SSH server is the one
    // asked.
    QFile pidFile(values.value(QStringLiteral("ZELVARO_TEST_SSH_PID_FILE")));
    if (!pidFile.open(QIODevice::ReadOnly) || ::kill(pidFile.readAll().trimmed().toInt(), 0) != 0) {
        servers.m_reason = QStringLiteral("the test servers of %1 are not running: start them "
                                          "with scripts/test-servers.sh start")
                               .arg(fileName);
        return servers;
    }
    servers.m_values = values;
    return servers;
}

QString TestServers::value(const char *key) const
{
    return m_values.value(QString::fromLatin1(key));
}

QByteArray TestServers::knownHostsLine() const
{
    QFile key(value("ZELVARO_TEST_SSH_HOST_KEY"));
    key.open(QIODevice::ReadOnly);
    // The key file holds type, key and perhaps a comment. Only the first two go into the line,
    // after the host in brackets with its port, the form known_hosts uses for ports other than 22.
    const QList<QByteArray> fields = key.readAll().trimmed().split(' ');
    return "[127.0.0.1]:" + value("ZELVARO_TEST_SSH_PORT").toLatin1() + ' ' + fields.value(0) + ' '
        + fields.value(1) + '\n';
}

// Each call makes up a new folder name, so uploads of different tests do not meet. The address
// names the folder as the client sees it, and serverFolder receives the same folder as a path on
// this machine.
PublishOptions TestServers::options(
    Login login, const QString &scratch, QString *serverFolder) const
{
    // Sixteen hexadecimal digits padded with zeros: the number 42 would give
    // "site-000000000000002a".
    const QString folder = QStringLiteral("site-%1").arg(
        QRandomGenerator::global()->generate64(), 16, 16, QLatin1Char('0'));
    QString address;
    PublishOptions options;
    switch (login) {
    case Login::SftpKey:
        address = QStringLiteral("sftp://%1@127.0.0.1:%2/~/%3/")
                      .arg(value("ZELVARO_TEST_KEY_USER"), value("ZELVARO_TEST_SSH_PORT"), folder);
        options.privateKeyFile = value("ZELVARO_TEST_SSH_CLIENT_KEY");
        *serverFolder = value("ZELVARO_TEST_KEY_USER_HOME") + u'/' + folder;
        break;
    case Login::SftpPassword:
        address
            = QStringLiteral("sftp://%1@127.0.0.1:%2/~/%3/")
                  .arg(value("ZELVARO_TEST_PASSWORD_USER"), value("ZELVARO_TEST_SSH_PORT"), folder);
        options.password = value("ZELVARO_TEST_PASSWORD");
        *serverFolder = value("ZELVARO_TEST_PASSWORD_USER_HOME") + u'/' + folder;
        break;
    // Both logins use the same port, user and password, and differ only in the scheme of the
    // address.
    case Login::Ftps:
    case Login::Ftp:
        address
            = QStringLiteral("%1://%2@127.0.0.1:%3/%4/")
                  .arg(login == Login::Ftps ? QStringLiteral("ftps") : QStringLiteral("ftp"),
                      value("ZELVARO_TEST_PASSWORD_USER"), value("ZELVARO_TEST_FTP_PORT"), folder);
        options.password = value("ZELVARO_TEST_PASSWORD");
        options.caFile = value("ZELVARO_TEST_FTP_CA");
        *serverFolder = value("ZELVARO_TEST_PASSWORD_USER_HOME") + u'/' + folder;
        break;
    }
    // Kept for removeServerFolders, which can delete only the folders noted here.
    m_serverFolders.append(*serverFolder);
    QString error;
    options.target = *PublishTarget::parse(address, &error);
    options.knownHostsFile = scratch + QStringLiteral("/known_hosts");
    // The server's key is written down in advance so that the host is already known when a test
    // connects. The file is closed when knownHosts goes out of scope on return.
    QFile knownHosts(options.knownHostsFile);
    knownHosts.open(QIODevice::WriteOnly);
    knownHosts.write(knownHostsLine());
    // No agent: the tests decide how to log in.
    qunsetenv("SSH_AUTH_SOCK");
    return options;
}

void TestServers::removeServerFolders() const
{
    for (const QString &folder : std::as_const(m_serverFolders))
        QDir(folder).removeRecursively();
    m_serverFolders.clear();
}

// Kills the processes behind the login's sessions and answers how many signals were delivered. A
// process found both as a descendant and by its owner is in the list twice, so the number may
// exceed that of the processes.
int TestServers::killSessions(Login login) const
{
    const bool sftp = login == Login::SftpKey || login == Login::SftpPassword;
    QFile pidFile(value(sftp ? "ZELVARO_TEST_SSH_PID_FILE" : "ZELVARO_TEST_FTP_PID_FILE"));
    if (!pidFile.open(QIODevice::ReadOnly))
        return 0;
    // The search leaves out its root, so this step does not pick the listening server, which can
    // then take new connections.
    QList<int> sessions = descendantsOf(pidFile.readAll().trimmed().toInt());
    // A process forked after the list was read outlives its killed parent, and an orphaned
    // sshd session child goes on serving: it is found by its owner, the login's user.
    const passwd *user = ::getpwnam(qPrintable(
        value(login == Login::SftpKey ? "ZELVARO_TEST_KEY_USER" : "ZELVARO_TEST_PASSWORD_USER")));
    if (user)
        sessions += processesOf(user->pw_uid);
    int hit = 0;
    for (const int pid : sessions)
        hit += ::kill(pid, SIGKILL) == 0 ? 1 : 0;
    return hit;
}

// Maps each name directly in folder to its bytes. Subfolders and other entries that cannot be
// opened stay in the result with a marker text, so a comparison shows them and does not lose them.
QHash<QString, QByteArray> filesIn(const QString &folder)
{
    QHash<QString, QByteArray> files;
    const QStringList names = QDir(folder).entryList(
        QDir::Files | QDir::Hidden | QDir::System | QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &name : names) {
        QFile file(QDir(folder).filePath(name));
        files.insert(
            name, file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<not a file>"));
    }
    return files;
}

QStringList sortedNames(const QString &folder)
{
    // Uses the same filters as filesIn, so both report the same entries. System adds special files
    // and broken links, which would otherwise go unseen.
    QStringList names = QDir(folder).entryList(
        QDir::Files | QDir::Hidden | QDir::System | QDir::Dirs | QDir::NoDotAndDotDot);
    names.sort();
    return names;
}

} // namespace zelvaro::test
