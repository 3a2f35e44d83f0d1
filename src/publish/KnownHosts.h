#pragma once

#include <QByteArray>
#include <QString>

namespace zelvaro {

// The SSH host keys a user trusts, in OpenSSH's known_hosts format.
class KnownHosts
{
public:
    // ~/.ssh/known_hosts, the file ssh itself reads.
    static QString defaultFileName();

    // "SHA256:" and the unpadded base64 of the key blob's SHA-256, as ssh-keygen -l shows it.
    static QString fingerprint(const QByteArray &keyBlob);

    // How known_hosts names host at port: "host", or "[host]:port" off port 22.
    static QString hostPattern(const QString &host, int port);

    // Whether fileName marks keyBlob "@revoked", for any host: such a key is never trusted, and
    // no fingerprint accepted makes it so.
    static bool isRevoked(const QString &fileName, const QByteArray &keyBlob);

    // Appends "pattern keyType base64" to fileName (made, with its folder, when missing) without
    // rewriting what the file already holds. False, with *error set, when it cannot.
    static bool append(const QString &fileName, const QString &host, int port,
        const QByteArray &keyType, const QByteArray &keyBlob, QString *error);
};

} // namespace zelvaro
