#pragma once

#include <QString>

#include <optional>

namespace zelvaro {

// Where a folder is published: sftp://user@host[:port]/path, ftps://... (explicit TLS on the FTP
// port) or ftp://... An address never carries a password, so it can be stored and shown freely.
class PublishTarget
{
public:
    enum class Protocol { Sftp, Ftps, Ftp };

    // Reads an address. Answers nothing and sets *error to the sentence to show when the address
    // cannot be used, a password in it included: it would end up in the settings and the logs.
    static std::optional<PublishTarget> parse(const QString &address, QString *error);

    Protocol protocol() const { return m_protocol; }
    const QString &user() const { return m_user; }
    const QString &host() const { return m_host; }
    // The port given, or the protocol's own (22, 21).
    int port() const { return m_port; }
    // The folder as written in the address, decoded, always ending in '/'. For SFTP "/~/" is the
    // user's home; for FTP the path is taken from the folder the server logs in to, as curl does.
    const QString &folder() const { return m_folder; }

    // The address to show and to store: scheme, user, host, port when given, folder.
    QString address() const;
    // The address curl is given for a file of the folder.
    QByteArray fileUrl(const QString &fileName) const;
    // The folder's own address for curl (ends in '/').
    QByteArray folderUrl() const;
    // How a file of the folder is named in an SFTP command (rename, rm).
    QString sftpCommandPath(const QString &fileName) const;
    bool isSftp() const { return m_protocol == Protocol::Sftp; }
    // Plain FTP sends the password unencrypted: the sentence that says so, each time.
    QString plainTextWarning() const;

private:
    Protocol m_protocol = Protocol::Sftp;
    QString m_scheme;
    QString m_user;
    QString m_host;
    int m_port = 0;
    bool m_portGiven = false;
    QString m_folder;
};

} // namespace zelvaro
