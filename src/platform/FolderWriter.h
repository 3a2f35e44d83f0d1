#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QSet>
#include <QString>

#include <atomic>
#include <mutex>
#include <utility>

namespace zelvaro {

// Writes whole files directly into one folder, never into an existing file. Each file is written
// to a temporary file in the folder and only then given its name, so a hard link, a device or a
// FIFO standing at the name keeps its content, a symbolic link is replaced (its target
// untouched), and a failed write leaves the old file as it was and no temporary behind.
// Where the file system allows, the temporary has no name at all (O_TMPFILE) and a new name is
// simply linked to it, which saves the folder one change per file; a name that exists already,
// or a file system without unnamed files, goes through a hidden temporary name renamed over it.
// The folder is opened once, so every file lands in it even if the path is renamed meanwhile.
// Nothing is synced to disk.
class FolderWriter
{
public:
    // Throws FileSystemError when the folder cannot be opened. A folder that can be entered
    // but not listed is fine.
    explicit FolderWriter(const QString &folder);
    ~FolderWriter();
    FolderWriter(const FolderWriter &) = delete;
    FolderWriter &operator=(const FolderWriter &) = delete;

    // Creates or replaces the file `name` (bytes, no folder part) holding exactly content.
    // Throws FileSystemError naming the full path. Safe to call from several threads at once.
    void write(QByteArrayView name, QByteArrayView content);

    // A written file not yet in place: an open unnamed file, or a hidden temporary name.
    struct Temporary
    {
        int fd = -1;
        QByteArray name;
    };

    // Whether a plain file of one name stands at `name` holding exactly content: what a rerun
    // need not write again. A symbolic link, a file with other names, a device or a FIFO there
    // never does, nor anything that cannot be read. Reads nothing when the sizes differ.
    bool holdsSame(QByteArrayView name, QByteArrayView content) const;

    // The two halves of write, for writers that must put files in place in a given order.
    // writeTemporary throws naming `name`. With nameTaken (something is known to stand at the
    // name) the temporary gets a name at once, as replacing needs one: that saves linking an
    // unnamed file that could not take the name anyway. Either way the same file is written.
    Temporary writeTemporary(QByteArrayView name, QByteArrayView content, bool nameTaken = false);
    // Gives the temporary the name; on failure removes it and throws naming `name`.
    void putInPlace(Temporary &temporary, QByteArrayView name);
    // Removes a temporary that will not be put in place.
    void discard(Temporary &temporary);

    // Proves that files can be made in the folder by making a hidden temporary and removing it.
    // Throws FileSystemError naming the folder.
    void probe();

    // Creates or replaces the file at path as write does inside its folder.
    static void writeFileAt(const QString &path, QByteArrayView content);

    // Why nothing can be put at path by renaming over it: a folder stands there, or, unless
    // only folders count, a device, FIFO or socket; the empty text when it is free, a regular
    // file or a symbolic link.
    enum class Blocking { FoldersOnly, AnythingButFiles };
    static QString blockingReason(const QString &path, Blocking what);
    // blockingReason for each of names (no folder part) in folder, in the order of names, each
    // name once, only those with a reason. The folder is read once and only the names it lists
    // as a kind that can block are asked one by one; a folder that cannot be listed has every
    // name asked.
    static QList<std::pair<QByteArray, QString>> blockingReasons(
        const QString &folder, const QList<QByteArray> &names, Blocking what);

    // The hidden temporaries in folder that a run named, that are older than `before` (seconds
    // since the epoch) and whose process no longer runs, in the file system's order. A folder
    // that cannot be listed has none.
    static QList<QByteArray> leftTemporaries(const QString &folder, qint64 before);
    // Removes such names from the folder; one that cannot be removed is left, and one not named as
    // this program names its temporaries is never touched.
    void removeTemporaries(const QList<QByteArray> &names);

    // The full path a name is written to, for messages.
    QString pathOf(QByteArrayView name) const;

    // The names among names at which something (of any kind, a dangling symbolic link too)
    // already stands in folder: the folder is read once, not asked name by name.
    static QSet<QByteArray> takenNames(const QString &folder, const QList<QByteArray> &names);

    // Temporary files start with this; nothing else the program writes does.
    static constexpr QByteArrayView TemporaryPrefix = ".zelvaro-";

private:
    QByteArray newTemporaryName();
    // Whether unnamed files can be made here and linked into the folder.
    bool canLinkUnnamedFiles();

    QString m_folder;
    int m_fd = -1;
    std::once_flag m_probed;
    bool m_unnamed = false;
    QByteArray m_temporaryStem; // the prefix and this process's ID
    std::atomic<unsigned> m_nextTemporary {0};
};

} // namespace zelvaro
