#pragma once

#include "publish/FolderPublisher.h"

#include <QHash>
#include <QString>
#include <QStringList>
#include <QTest>

namespace zelvaro::test {

// The servers scripts/test-servers.sh started, as its servers.env describes them.
class TestServers
{
public:
    enum class Login { SftpKey, SftpPassword, Ftps, Ftp };

    // Reads $ZELVARO_TEST_SERVERS, or the file the script writes by default. Empty when the
    // servers are not running; then reason() says why.
    static TestServers find();
    bool isRunning() const { return !m_values.isEmpty(); }
    const QString &reason() const { return m_reason; }
    QString value(const char *key) const;

    // Options that reach a new, empty folder on the server as login says, trusting the server's
    // host key through a known_hosts file in scratch; *serverFolder is where the files land.
    PublishOptions options(Login login, const QString &scratch, QString *serverFolder) const;
    // The known_hosts line of the SFTP server's key.
    QByteArray knownHostsLine() const;
    // Removes the server folders options() handed out.
    void removeServerFolders() const;
    // Kills every session the server of login serves now (not the listener), and every process
    // of login's user; answers how many processes were hit.
    int killSessions(Login login) const;

private:
    QHash<QString, QString> m_values;
    QString m_reason;
    mutable QStringList m_serverFolders;
};

// The files of folder, by name, with their bytes.
QHash<QString, QByteArray> filesIn(const QString &folder);
// The names in folder, sorted; empty when it does not exist.
QStringList sortedNames(const QString &folder);

} // namespace zelvaro::test

// For init(): skips the case when the servers are not running, or fails it under the test
// command (ZELVARO_REQUIRE_SERVERS=1), where a skip would hide a broken setup.
#define ZELVARO_REQUIRE_TEST_SERVERS(servers)                                                      \
    do {                                                                                           \
        if (!(servers).isRunning()) {                                                              \
            if (qEnvironmentVariable("ZELVARO_REQUIRE_SERVERS") == u"1")                           \
                QFAIL(qPrintable((servers).reason()));                                             \
            QSKIP(qPrintable((servers).reason()));                                                 \
        }                                                                                          \
    } while (false)
