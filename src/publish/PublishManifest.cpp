/*
 * Keeps what was uploaded to one address as a compact JSON file and as a hash table in memory. The
 * constructor only works out the file's name; load() replaces the table with what the file holds,
 * and save() writes the whole table back. Saving without loading first therefore replaces the
 * earlier record with just what was set since. Both report failure by returning false, with the
 * message in *error when the caller passes one.
 */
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
    // The name keeps 32 of the hash's 64 hex digits, and load() compares the full address stored
    // inside the file as well.
    m_fileName = QDir(folder).filePath(QString::fromLatin1(key) + QStringLiteral(".json"));
}

QString PublishManifest::defaultFolder()
{
    return QDir(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation))
        .filePath(QStringLiteral("publish"));
}

bool PublishManifest::load(QString *error)
{
    // Entries from an earlier load or set() never survive a load, so a missing file really gives
    // an empty table.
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
    // An array: a JSON object of tens of thousands of names is slow to build in Qt.
    const QJsonArray files = root.value(QStringLiteral("files")).toArray();
    for (const auto &value : files) {
        const QJsonObject item = value.toObject();
        const QString name = item.value(QStringLiteral("name")).toString();
        const QByteArray sha256
            = QByteArray::fromHex(item.value(QStringLiteral("sha256")).toString().toLatin1());
        // The default of -1 makes a missing or non-numeric size fail the check below instead of
        // passing as an empty file.
        const double size = item.value(QStringLiteral("size")).toDouble(-1);
        // An entry that cannot be right is left out: its file is sent again.
        if (name.isEmpty() || sha256.size() != 32 || size < 0)
            continue;
        // A time that cannot be right is left out: the listing's size still counts.
        const ServerTime serverTime {qint64(item.value(QStringLiteral("server_time")).toDouble(-1)),
            qint64(item.value(QStringLiteral("server_time_precision")).toDouble(0))};
        // A name listed twice keeps its last entry. Without time fields the defaults give -1 and
        // 0, which isKnown() refuses, so the entry is stored with an unknown time.
        m_entries.insert(
            name, Entry {qint64(size), sha256, serverTime.isKnown() ? serverTime : ServerTime {}});
    }
    return true;
}

bool PublishManifest::save(QString *error) const
{
    // The hash table has no fixed order; sorting makes equal contents give the same file.
    QStringList names = m_entries.keys();
    names.sort();
    QJsonArray files;
    for (const QString &name : names) {
        const Entry &entry = m_entries[name];
        QJsonObject item {{QStringLiteral("name"), name},
            {QStringLiteral("size"), double(entry.size)},
            {QStringLiteral("sha256"), QString::fromLatin1(entry.sha256.toHex())}};
        // An unknown time is left out altogether, and load() reads its absence as unknown again.
        if (entry.serverTime.isKnown()) {
            item.insert(QStringLiteral("server_time"), double(entry.serverTime.seconds));
            item.insert(
                QStringLiteral("server_time_precision"), double(entry.serverTime.precision));
        }
        files.append(item);
    }
    const QJsonObject root {
        {QStringLiteral("target"), m_address}, {QStringLiteral("files"), files}};
    // QSaveFile does not create folders. The result can be ignored because a folder that could not
    // be made shows up as a failed open() below.
    QDir().mkpath(QFileInfo(m_fileName).absolutePath());
    QSaveFile file(m_fileName);
    // The data goes to a temporary file that commit() renames over the old one, so a failure at
    // any of the three steps leaves the previous record in place.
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
