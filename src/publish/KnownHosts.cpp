/*
 * Reads and extends a known_hosts file, one line per key. Revocation is looked up by comparing
 * decoded key blobs, and a newly accepted key is added at the end of the file, leaving the
 * existing lines alone. The functions keep no state between calls: each opens the file by name
 * again.
 */
#include "KnownHosts.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace zelvaro {

QString KnownHosts::defaultFileName()
{
    return QDir::home().filePath(QStringLiteral(".ssh/known_hosts"));
}

QString KnownHosts::fingerprint(const QByteArray &keyBlob)
{
    const QByteArray digest = QCryptographicHash::hash(keyBlob, QCryptographicHash::Sha256);
    return QStringLiteral("SHA256:")
        + QString::fromLatin1(digest.toBase64(QByteArray::OmitTrailingEquals));
}

QString KnownHosts::hostPattern(const QString &host, int port)
{
    if (port == 22)
        return host;
    // Port 2222 gives "[host]:2222"; the brackets keep the port apart from the colons of an IPv6
    // address.
    return u'[' + host + QStringLiteral("]:") + QString::number(port);
}

bool KnownHosts::isRevoked(const QString &fileName, const QByteArray &keyBlob)
{
    QFile file(fileName);
    // A file that is missing or cannot be opened revokes nothing.
    if (!file.open(QIODevice::ReadOnly))
        return false;
    while (!file.atEnd()) {
        // "@revoked patterns keyType base64 [comment]"
        const QList<QByteArray> fields = file.readLine().simplified().split(' ');
        // The size test comes first, as it guards the indexes; simplified() has already reduced
        // runs of spaces and tabs to one space, so the fields keep their places.
        if (fields.size() >= 4 && fields[0] == "@revoked"
            && QByteArray::fromBase64(fields[3]) == keyBlob)
            return true;
    }
    return false;
}

bool KnownHosts::append(const QString &fileName, const QString &host, int port,
    const QByteArray &keyType, const QByteArray &keyBlob, QString *error)
{
    const QFileInfo info(fileName);
    // ssh wants its folder private; a new one is made so.
    if (!info.absoluteDir().exists()) {
        QDir().mkpath(info.absolutePath());
        QFile::setPermissions(info.absolutePath(),
            QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }
    QFile file(fileName);
    // Asked before opening, because opening for writing creates the file.
    const bool existed = file.exists();
    // Reading is needed to look at the last byte; Append sends the write to the end wherever the
    // seek below leaves the position.
    if (!file.open(QIODevice::ReadWrite | QIODevice::Append)) {
        if (error)
            *error = QCoreApplication::translate(
                "KnownHosts", "Cannot add the host key to \"%1\": %2.")
                         .arg(fileName, file.errorString());
        return false;
    }
    // Only a file made here gets owner-only permissions; an existing one keeps those its user
    // chose.
    if (!existed)
        file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    QByteArray line;
    // A last line without its line end would run into ours.
    if (file.size() > 0) {
        file.seek(file.size() - 1);
        char last = '\n';
        file.getChar(&last);
        if (last != '\n')
            line += '\n';
    }
    line += hostPattern(host, port).toUtf8() + ' ' + keyType + ' ' + keyBlob.toBase64() + '\n';
    // The flush hands the buffered line to the system, so that an error such as a full disk is
    // reported here and not lost when the file closes.
    if (file.write(line) != line.size() || !file.flush()) {
        if (error)
            *error = QCoreApplication::translate(
                "KnownHosts", "Cannot add the host key to \"%1\": %2.")
                         .arg(fileName, file.errorString());
        return false;
    }
    return true;
}

} // namespace zelvaro
