#pragma once

#include "FileDescriptor.h"

#include <QByteArray>
#include <QString>

#include <memory>
#include <vector>

namespace zelvaro {

// The file a name led to when the folder was listed.
struct FileIdentity
{
    quint64 device = 0;
    quint64 inode = 0;
    bool operator==(const FileIdentity &) const = default;
};

// A file of the folder to publish, as it is now.
struct LocalFile
{
    QString name;
    // Nothing but this file is ever read under the name.
    FileIdentity identity;
    qint64 size = 0;
    QByteArray sha256;
    // The name led elsewhere (a link, another file, nothing) when the file was opened to be
    // hashed: nothing of it was read, and it is neither sent nor deleted.
    bool skipped = false;
    bool readable = true;
    QString readError;
};

// What there is to publish in a folder, or why it cannot be published.
struct LocalFolder
{
    // The folder, opened once when it is listed and kept open while a listing or an upload of it
    // lives: every file is opened through it, so a folder path swapped for a link meanwhile
    // leads nowhere else.
    std::shared_ptr<const FileDescriptor> folder;
    // The folder's path as given, for messages.
    QString path;
    // Sorted by name.
    std::vector<LocalFile> files;
    // The sentence refusing the folder, or the empty text.
    QString refusal;
};

// A listed file opened for reading, or why it was not.
struct OpenedFile
{
    enum class State { Open, Changed, Unreadable };
    State state = State::Unreadable;
    FileDescriptor file;
    // The size when it was opened.
    qint64 size = 0;
    // errno, when Unreadable.
    int error = 0;
};

// Lists the regular files of folder (not its subfolders, links, FIFOs or the page writer's
// temporaries) without reading them.
LocalFolder listLocalFolder(const QString &folder);
// Hashes the files listed, each only if its name still leads to the file listed (others are
// skipped); one that cannot be read refuses the folder.
void hashLocalFiles(LocalFolder &local);
// Both.
LocalFolder readLocalFolder(const QString &folder);

// Opens the file listed as name in the open folder, if name still leads to it: never through a
// link, never waiting on a FIFO, never another file put in its place. Changed when name now leads
// to anything else or nothing; Unreadable when the listed file itself cannot be read.
OpenedFile openListedFile(
    const FileDescriptor &folder, const QString &name, const FileIdentity &listed);

} // namespace zelvaro
