#include "LocalFolder.h"

#include "PublishText.h"

#include "platform/FolderWriter.h"
#include "platform/ParallelItems.h"
#include "platform/SystemCalls.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>

#include <algorithm>
#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <optional>
#include <sys/stat.h>
#include <vector>

namespace zelvaro {

namespace {

// A regular file as the listing found it, by its name's bytes.
struct ListedName
{
    QByteArray name;
    FileIdentity identity;
};

// The regular files lying directly in the open folder, as the system lists them; links are
// looked at, not followed. Nothing when the folder cannot be read.
std::optional<std::vector<ListedName>> listRegularFiles(const FileDescriptor &folder)
{
    // The stream owns a descriptor of its own: the folder's outlives it.
    const int streamFd = SystemCalls::openIn(folder.get(), ".", O_RDONLY | O_DIRECTORY);
    DIR *dir = streamFd < 0 ? nullptr : ::fdopendir(streamFd);
    if (!dir) {
        if (streamFd >= 0)
            SystemCalls::closeFd(streamFd);
        return std::nullopt;
    }
    std::vector<ListedName> files;
    bool failed = false;
    for (;;) {
        errno = 0;
        const dirent *entry = ::readdir(dir);
        if (!entry) {
            failed = errno != 0;
            break;
        }
        struct stat status
        {
        };
        if (SystemCalls::statusIn(folder.get(), entry->d_name, status) != 0) {
            if (errno == ENOENT)
                continue; // removed since the folder was read
            failed = true;
            break;
        }
        if (S_ISREG(status.st_mode))
            files.push_back(
                {QByteArray(entry->d_name), {quint64(status.st_dev), quint64(status.st_ino)}});
    }
    ::closedir(dir);
    if (failed)
        return std::nullopt;
    return files;
}

bool isListedFile(const struct stat &status, const FileIdentity &listed)
{
    return S_ISREG(status.st_mode)
        && FileIdentity {quint64(status.st_dev), quint64(status.st_ino)} == listed;
}

OpenedFile notOpened(OpenedFile::State state, int error = 0)
{
    OpenedFile opened;
    opened.state = state;
    opened.error = error;
    return opened;
}

// A name no FTP or SFTP command can carry safely: a line break would end the command early.
bool hasControlCharacter(const QString &name)
{
    for (const QChar c : name) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7f)
            return true;
    }
    return false;
}

void hashFile(
    const FileDescriptor &folder, LocalFile &file, QCryptographicHash &hash, QByteArray &buffer)
{
    const OpenedFile opened = openListedFile(folder, file.name, file.identity);
    if (opened.state == OpenedFile::State::Changed) {
        file.skipped = true;
        return;
    }
    if (opened.state == OpenedFile::State::Unreadable) {
        file.readable = false;
        file.readError = SystemCalls::reasonFor(opened.error);
        return;
    }
    hash.reset();
    qsizetype read = 0;
    while ((read = SystemCalls::readSome(opened.file.get(), buffer.data(), buffer.size())) > 0) {
        hash.addData(QByteArrayView(buffer.constData(), read));
        file.size += read;
    }
    if (read < 0) {
        file.readable = false;
        file.readError = SystemCalls::reasonFor(errno);
        return;
    }
    file.sha256 = hash.result();
}

} // namespace

OpenedFile openListedFile(
    const FileDescriptor &folder, const QString &name, const FileIdentity &listed)
{
    const QByteArray encoded = QFile::encodeName(name);
    // Looked at first, so that a name that already leads elsewhere (to a device, a FIFO) is not
    // even opened.
    struct stat status
    {
    };
    if (SystemCalls::statusIn(folder.get(), encoded.constData(), status) != 0)
        return errno == ENOENT ? notOpened(OpenedFile::State::Changed)
                               : notOpened(OpenedFile::State::Unreadable, errno);
    if (!isListedFile(status, listed))
        return notOpened(OpenedFile::State::Changed);
    FileDescriptor fd(
        SystemCalls::openIn(folder.get(), encoded.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK));
    if (!fd.isOpen()) {
        // A regular file gives none of these: the name was swapped since it was looked at.
        const int error = errno;
        const bool swapped = error == ENOENT || error == ELOOP || error == ENXIO;
        return swapped ? notOpened(OpenedFile::State::Changed)
                       : notOpened(OpenedFile::State::Unreadable, error);
    }
    // What is open is what counts: the name may have been swapped again in between.
    if (SystemCalls::statusOf(fd.get(), status) != 0)
        return notOpened(OpenedFile::State::Unreadable, errno);
    if (!isListedFile(status, listed))
        return notOpened(OpenedFile::State::Changed);
    OpenedFile opened;
    opened.state = OpenedFile::State::Open;
    opened.file = std::move(fd);
    opened.size = qint64(status.st_size);
    return opened;
}

LocalFolder listLocalFolder(const QString &folder)
{
    LocalFolder local;
    local.path = folder;
    const auto refuse = [&](const QString &message) {
        local.folder.reset();
        local.files.clear();
        local.refusal = message;
        return local;
    };
    // An empty name would be the current folder, which nobody asked to publish.
    if (folder.isEmpty())
        return refuse(publishText("There is no folder to publish: the save folder is empty."));
    // A link at the path itself is followed: that is the folder the user named.
    local.folder = std::make_shared<const FileDescriptor>(
        SystemCalls::openPath(QFile::encodeName(folder), O_RDONLY | O_DIRECTORY));
    const std::optional<std::vector<ListedName>> listed
        = local.folder->isOpen() ? listRegularFiles(*local.folder) : std::nullopt;
    if (!listed)
        return refuse(publishText("Cannot read the folder \"%1\".").arg(folder));
    std::vector<LocalFile> &files = local.files;
    for (const ListedName &entry : *listed) {
        // The page writer's temporaries are not pages yet.
        if (entry.name.startsWith(FolderWriter::TemporaryPrefix))
            continue;
        const QString name = QFile::decodeName(entry.name);
        // Files are opened again by the name decoded, which must lead back to the same bytes.
        if (QFile::encodeName(name) != entry.name)
            return refuse(publishText("Cannot publish \"%1\": its name is not UTF-8 text.")
                              .arg(QDir(folder).filePath(name)));
        files.push_back({name, entry.identity, 0, {}, false, true, {}});
    }
    std::sort(files.begin(), files.end(),
        [](const LocalFile &a, const LocalFile &b) { return a.name < b.name; });
    for (const LocalFile &file : files) {
        if (hasControlCharacter(file.name))
            return refuse(publishText("Cannot publish \"%1\": its name holds a control "
                                      "character, which FTP and SFTP commands cannot carry.")
                              .arg(file.name));
    }
    return local;
}

void hashLocalFiles(LocalFolder &local)
{
    if (!local.folder)
        return;
    std::vector<LocalFile> &files = local.files;
    const FileDescriptor &folder = *local.folder;
    // Hashing is most of the work of an upload with little to send: spread it over threads.
    ParallelItems hashing(int(files.size()), std::clamp(SystemCalls::availableCpus(), 1, 8), 8);
    struct Room
    {
        QCryptographicHash hash {QCryptographicHash::Sha256};
        QByteArray buffer {1 << 16, Qt::Uninitialized};
    };
    std::vector<std::unique_ptr<Room>> rooms;
    rooms.reserve(size_t(hashing.threads()));
    for (int t = 0; t < hashing.threads(); ++t)
        rooms.push_back(std::make_unique<Room>());
    hashing.run([&](int i, int thread) {
        Room &room = *rooms[size_t(thread)];
        hashFile(folder, files[size_t(i)], room.hash, room.buffer);
    });
    for (const LocalFile &file : files) {
        if (!file.readable) {
            local.refusal = publishText("Cannot read \"%1\": %2.")
                                .arg(QDir(local.path).filePath(file.name), file.readError);
            local.files.clear();
            local.folder.reset();
            return;
        }
    }
}

LocalFolder readLocalFolder(const QString &folder)
{
    LocalFolder local = listLocalFolder(folder);
    hashLocalFiles(local);
    return local;
}

} // namespace zelvaro
