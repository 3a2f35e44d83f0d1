#pragma once

#include "ServerListing.h"

#include <QByteArray>
#include <QHash>
#include <QString>

namespace zelvaro {

// What was last uploaded completely to one target: file name -> size and SHA-256, and the time
// the server's listing showed for it after the upload. Kept per target in the user's data folder;
// what it lacks is sent again, so a lost or damaged manifest costs a full upload and nothing else.
class PublishManifest
{
public:
    struct Entry
    {
        qint64 size = 0;
        QByteArray sha256;
        // Unknown until a listing after the upload shows it.
        ServerTime serverTime;
        // The same bytes, whatever the server's time.
        bool sameFile(qint64 otherSize, const QByteArray &otherSha256) const
        {
            return size == otherSize && sha256 == otherSha256;
        }
        bool operator==(const Entry &) const = default;
    };

    // The manifest of the target at address (without password), in folder; nothing is read yet.
    PublishManifest(const QString &folder, const QString &address);

    // The folder manifests live in: the application's data folder (XDG_DATA_HOME on Linux).
    static QString defaultFolder();

    // Reads the file; a missing one is an empty manifest. False, with *error set, when the file
    // exists but cannot be read or is not a manifest of this target (then it is empty too).
    bool load(QString *error = nullptr);
    // Writes the file atomically. False, with *error set, when it cannot.
    bool save(QString *error = nullptr) const;

    const QString &fileName() const { return m_fileName; }
    const QString &address() const { return m_address; }
    const QHash<QString, Entry> &entries() const { return m_entries; }
    bool contains(const QString &name) const { return m_entries.contains(name); }
    Entry entry(const QString &name) const { return m_entries.value(name); }
    void set(const QString &name, const Entry &entry) { m_entries.insert(name, entry); }
    void setServerTime(const QString &name, const ServerTime &time)
    {
        const auto entry = m_entries.find(name);
        if (entry != m_entries.end())
            entry->serverTime = time;
    }
    void remove(const QString &name) { m_entries.remove(name); }

private:
    QString m_fileName;
    QString m_address;
    QHash<QString, Entry> m_entries;
};

} // namespace zelvaro
