#pragma once

#include <QByteArrayView>
#include <QString>

#include <atomic>

namespace zelvaro {

// Writes whole files directly into one folder, never into an existing file. Each file is written
// to a hidden temporary file in the folder and then renamed over its name, so a hard link, a
// device or a FIFO standing at the name keeps its content, a symbolic link is replaced (its
// target untouched), and a failed write leaves the old file as it was and no temporary behind.
// The folder is opened once, so every file lands in it even if the path is renamed meanwhile.
// Nothing is synced to disk.
class FolderWriter
{
public:
    // Throws FileSystemError when the folder cannot be opened.
    explicit FolderWriter(const QString &folder);
    ~FolderWriter();
    FolderWriter(const FolderWriter &) = delete;
    FolderWriter &operator=(const FolderWriter &) = delete;

    // Creates or replaces the file `name` (bytes, no folder part) holding exactly content.
    // Throws FileSystemError naming the full path. Safe to call from several threads at once.
    void write(QByteArrayView name, QByteArrayView content);

    // The two halves of write, for writers that must put files in place in a given order.
    // writeTemporary answers the temporary file's name; it throws naming `name`.
    QByteArray writeTemporary(QByteArrayView name, QByteArrayView content);
    // Renames the temporary over name; on failure removes it and throws naming `name`.
    void putInPlace(const QByteArray &temporary, QByteArrayView name);
    // Removes a temporary that will not be put in place.
    void discard(const QByteArray &temporary);

    // The full path a name is written to, for messages.
    QString pathOf(QByteArrayView name) const;

    // Temporary files start with this; nothing else the program writes does.
    static constexpr QByteArrayView TemporaryPrefix = ".zelvaro-";

private:
    QString m_folder;
    int m_fd = -1;
    std::atomic<unsigned> m_nextTemporary {0};
};

} // namespace zelvaro
