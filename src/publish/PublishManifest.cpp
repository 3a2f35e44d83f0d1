#include "PublishManifest.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <QStandardPaths>

namespace zelvaro {

namespace {

QString tr(const char *text)
{
    return QCoreApplication::translate("PublishManifest", text);
}

} // namespace

PublishManifest::PublishManifest(const QString &folder, const QString &address)
    : m_address(address)
{
    // The address may hold any character; its hash makes a safe, stable file name.
    const QByteArray key
        = QCryptographicHash::hash(address.toUtf8(), QCryptographicHash::Sha256).toHex().left(32);
    m_fileName = QDir(folder).filePath(QString::fromLatin1(key) + QStringLiteral(".json"));
}

QString PublishManifest::defaultFolder()
{
    return QDir(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation))
        .filePath(QStringLiteral("publish"));
}

bool PublishManifest::load(QString *error)
{
    m_entries.clear();
    QFile file(m_fileName);
    if (!file.exists())
        return true;
    const auto fail = [&](const QString &why) {
        m_entries.clear();
        if (error)
            *error = tr("Cannot read the publish record \"%1\": %2.").arg(m_fileName, why);
        return false;
    };
    if (!file.open(QIODevice::ReadOnly))
        return fail(file.errorString());
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &parseError);
    if (!document.isObject())
        return fail(parseError.errorString());
    const QJsonObject root = document.object();
    if (root.value(QStringLiteral("target")).toString() != m_address)
        return fail(tr("it belongs to another address"));
    const QJsonObject files = root.value(QStringLiteral("files")).toObject();
    for (auto it = files.begin(); it != files.end(); ++it) {
        const QJsonObject item = it.value().toObject();
        const QByteArray sha256
            = QByteArray::fromHex(item.value(QStringLiteral("sha256")).toString().toLatin1());
        const double size = item.value(QStringLiteral("size")).toDouble(-1);
        // An entry that cannot be right is left out: its file is sent again.
        if (sha256.size() != 32 || size < 0)
            continue;
        m_entries.insert(it.key(), Entry {qint64(size), sha256});
    }
    return true;
}

bool PublishManifest::save(QString *error) const
{
    QJsonObject files;
    for (auto it = m_entries.begin(); it != m_entries.end(); ++it) {
        files.insert(it.key(),
            QJsonObject {{QStringLiteral("size"), double(it->size)},
                {QStringLiteral("sha256"), QString::fromLatin1(it->sha256.toHex())}});
    }
    const QJsonObject root {
        {QStringLiteral("target"), m_address}, {QStringLiteral("files"), files}};
    QDir().mkpath(QFileInfo(m_fileName).absolutePath());
    QSaveFile file(m_fileName);
    if (!file.open(QIODevice::WriteOnly)
        || file.write(QJsonDocument(root).toJson(QJsonDocument::Compact)) < 0 || !file.commit()) {
        if (error)
            *error = tr("Cannot write the publish record \"%1\": %2.")
                         .arg(m_fileName, file.errorString());
        return false;
    }
    return true;
}

} // namespace zelvaro
