#include "platform/FolderWriter.h"

#include "platform/FileAccess.h"
#include "platform/FileSystemError.h"
#include "platform/SystemCalls.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <optional>
#include <sys/stat.h>

namespace zelvaro {

using SystemCalls::reasonFor;

FolderWriter::FolderWriter(const QString &folder)
    : m_folder(folder)
    , m_temporaryStem(
          TemporaryPrefix.toByteArray() + QByteArray::number(SystemCalls::processId()) + '-')
{
    // O_PATH needs no read permission: a folder that can only be entered and written (0300)
    // takes pages as well as any.
    m_fd = SystemCalls::openPath(QFile::encodeName(folder), O_PATH | O_DIRECTORY);
    if (m_fd < 0)
        throw FileSystemError(folder, reasonFor(errno));
}

FolderWriter::~FolderWriter()
{
    if (m_fd >= 0)
        SystemCalls::closeFd(m_fd);
}

namespace {

// What one read of a folder tells of the wanted names: those it lists (sharing the names'
// bytes), and the other entries it lists, in lower case, for a folder that ignores case and
// answers to a name it lists in another case. Only entries whose type counts are looked at;
// nothing when the folder cannot be read.
struct FolderListing
{
    QSet<QByteArray> found;
    QSet<QByteArray> otherCase;
};

template <typename TypeCounts>
std::optional<FolderListing> listNames(
    const QByteArray &folder, const QSet<QByteArray> &wanted, TypeCounts counts)
{
    DIR *dir = ::opendir(folder.constData());
    if (!dir)
        return std::nullopt;
    FolderListing listing;
    while (const dirent *entry = ::readdir(dir)) {
        if (!counts(entry->d_type))
            continue;
        const QByteArray name
            = QByteArray::fromRawData(entry->d_name, qsizetype(strlen(entry->d_name)));
        if (const auto it = wanted.constFind(name); it != wanted.cend())
            listing.found.insert(*it);
        else if (name != "." && name != "..")
            // A copy: toLower() hands back the bytes it was given when they hold no capital,
            // and these are the directory stream's, gone at closedir.
            listing.otherCase.insert(QByteArray(name.constData(), name.size()).toLower());
    }
    ::closedir(dir);
    return listing;
}

// Whether name is one this program makes for a temporary: the prefix, a process ID, a counter
// and ".tmp". *pid is then the process's. Anything else is the user's, whatever it starts with.
bool isTemporaryName(QByteArrayView name, qint64 *pid)
{
    if (!name.startsWith(FolderWriter::TemporaryPrefix) || !name.endsWith(".tmp"))
        return false;
    const QList<QByteArray> parts
        = name.sliced(FolderWriter::TemporaryPrefix.size()).chopped(4).toByteArray().split('-');
    bool pidOk = false;
    bool counterOk = false;
    *pid = parts.value(0).toLongLong(&pidOk);
    parts.value(1).toULongLong(&counterOk);
    return parts.size() == 2 && pidOk && counterOk;
}

} // namespace

QSet<QByteArray> FolderWriter::takenNames(const QString &folder, const QList<QByteArray> &names)
{
    if (names.isEmpty())
        return {};
    const QSet<QByteArray> wanted(names.cbegin(), names.cend());
    // One read of the folder costs far less than asking for every name, most of which are
    // missing on a first run. A folder that cannot be read holds nothing we could replace.
    const std::optional<FolderListing> listing
        = listNames(QFile::encodeName(folder), wanted, [](unsigned char) { return true; });
    if (!listing)
        return {};
    QSet<QByteArray> taken = listing->found;
    if (taken.size() == wanted.size() || listing->otherCase.isEmpty())
        return taken;
    QByteArray prefix = QFile::encodeName(folder);
    if (!prefix.endsWith('/'))
        prefix += '/';
    for (const QByteArray &name : wanted) {
        if (taken.contains(name) || !listing->otherCase.contains(name.toLower()))
            continue;
        struct stat st
        {
        };
        if (::lstat(QByteArray(prefix + name).constData(), &st) == 0)
            taken.insert(name);
    }
    return taken;
}

void FolderWriter::probe()
{
    // An unnamed file proves the folder writable without adding or removing a name, so a run
    // that then writes nothing leaves the folder's own time as it was.
    const int unnamed = SystemCalls::openIn(m_fd, ".", O_TMPFILE | O_WRONLY, 0600);
    if (unnamed >= 0) {
        SystemCalls::closeFd(unnamed);
        return;
    }
    if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL)
        throw FileSystemError(m_folder, reasonFor(errno));
    Temporary temporary;
    for (int attempt = 0; temporary.fd < 0; ++attempt) {
        temporary.name = newTemporaryName();
        temporary.fd = SystemCalls::openIn(
            m_fd, temporary.name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, 0600);
        if (temporary.fd < 0 && (errno != EEXIST || attempt == 100))
            throw FileSystemError(m_folder, reasonFor(errno));
    }
    discard(temporary);
}

void FolderWriter::writeFileAt(const QString &path, QByteArrayView content)
{
    const QFileInfo info(path);
    FolderWriter(info.absolutePath()).write(QFile::encodeName(info.fileName()), content);
}

QString FolderWriter::blockingReason(const QString &path, Blocking what)
{
    struct stat st
    {
    };
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
        return {};
    if (S_ISDIR(st.st_mode))
        return QCoreApplication::translate("FolderWriter", "a folder stands there");
    if (what == Blocking::AnythingButFiles && !S_ISREG(st.st_mode) && !S_ISLNK(st.st_mode))
        return QCoreApplication::translate("FolderWriter", "a device, FIFO or socket stands there");
    return {};
}

QList<std::pair<QByteArray, QString>> FolderWriter::blockingReasons(
    const QString &folder, const QList<QByteArray> &names, Blocking what)
{
    QList<std::pair<QByteArray, QString>> reasons;
    QByteArray prefix = QFile::encodeName(folder);
    if (!prefix.endsWith('/'))
        prefix += '/';
    QSet<QByteArray> asked;
    const auto ask = [&](const QByteArray &name) {
        if (asked.contains(name))
            return;
        asked.insert(name);
        QString reason = blockingReason(QFile::decodeName(prefix + name), what);
        if (!reason.isEmpty())
            reasons.append({name, std::move(reason)});
    };
    // On a first run nothing stands at the names: one read of the folder spares asking each.
    const std::optional<FolderListing> listing = listNames(
        prefix, QSet<QByteArray>(names.cbegin(), names.cend()), [what](unsigned char type) {
            return type == DT_UNKNOWN || type == DT_DIR
                || (what == Blocking::AnythingButFiles && type != DT_REG && type != DT_LNK);
        });
    for (const QByteArray &name : names) {
        if (!listing || listing->found.contains(name)
            || (!listing->otherCase.isEmpty() && listing->otherCase.contains(name.toLower())))
            ask(name);
    }
    return reasons;
}

QList<QByteArray> FolderWriter::leftTemporaries(const QString &folder, qint64 before)
{
    QList<QByteArray> left;
    const QByteArray prefix = QFile::encodeName(folder) + '/';
    const QStringList names
        = QDir(folder).entryList({QString::fromLatin1(TemporaryPrefix.toByteArray() + '*')},
            QDir::Files | QDir::Hidden | QDir::System);
    for (const QString &shown : names) {
        const QByteArray name = QFile::encodeName(shown);
        qint64 pid = 0;
        if (!isTemporaryName(name, &pid))
            continue;
        struct stat st
        {
        };
        const QByteArray path = prefix + name;
        if (::lstat(path.constData(), &st) != 0 || !S_ISREG(st.st_mode))
            continue;
        if (qint64(st.st_mtime) >= before || SystemCalls::processRuns(pid))
            continue;
        left.append(name);
    }
    return left;
}

void FolderWriter::removeTemporaries(const QList<QByteArray> &names)
{
    for (const QByteArray &name : names) {
        qint64 pid = 0;
        if (isTemporaryName(name, &pid) && FileAccess::isPlainFileName(name))
            SystemCalls::removeIn(m_fd, name.constData());
    }
}

QString FolderWriter::pathOf(QByteArrayView name) const
{
    QString path = m_folder;
    if (!path.endsWith(u'/'))
        path += u'/';
    return path + QFile::decodeName(name.toByteArray());
}

void FolderWriter::write(QByteArrayView name, QByteArrayView content)
{
    Temporary temporary = writeTemporary(name, content);
    putInPlace(temporary, name);
}

QByteArray FolderWriter::newTemporaryName()
{
    // The process and a counter tell apart the temporaries of several writers and runs.
    return m_temporaryStem + QByteArray::number(m_nextTemporary.fetch_add(1)) + ".tmp";
}

bool FolderWriter::canLinkUnnamedFiles()
{
    const int fd = SystemCalls::openIn(m_fd, ".", O_TMPFILE | O_WRONLY, 0666);
    if (fd < 0)
        return false;
    const QByteArray probe = newTemporaryName();
    const bool linked = SystemCalls::linkOpenFile(fd, m_fd, probe.constData()) == 0;
    if (linked)
        SystemCalls::removeIn(m_fd, probe.constData());
    SystemCalls::closeFd(fd);
    return linked;
}

bool FolderWriter::holdsSame(QByteArrayView name, QByteArrayView content) const
{
    // A hard-linked file counts as changed, like a symbolic link: rewriting gives the page a
    // file of its own, so nothing later done through the other name reaches the page.
    const QByteArray target = name.toByteArray(); // NUL-terminated for the system calls
    struct stat named
    {
    };
    if (!FileAccess::isPlainFileName(name)
        || SystemCalls::statusIn(m_fd, target.constData(), named) != 0 || !S_ISREG(named.st_mode)
        || named.st_nlink != 1 || named.st_size != content.size())
        return false;
    // Non-blocking, so a FIFO swapped in since cannot hold the run up; checked to be the file
    // just looked at.
    const int fd
        = SystemCalls::openIn(m_fd, target.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0)
        return false;
    struct stat opened
    {
    };
    bool same = SystemCalls::statusOf(fd, opened) == 0 && opened.st_dev == named.st_dev
        && opened.st_ino == named.st_ino;
    char buffer[64 * 1024];
    qsizetype compared = 0;
    while (same) {
        const qsizetype got = SystemCalls::readSome(fd, buffer, sizeof buffer);
        if (got <= 0) {
            same = got == 0 && compared == content.size();
            break;
        }
        same = got <= content.size() - compared
            && std::memcmp(buffer, content.data() + compared, size_t(got)) == 0;
        compared += got;
    }
    SystemCalls::closeFd(fd);
    return same;
}

FolderWriter::Temporary FolderWriter::writeTemporary(
    QByteArrayView name, QByteArrayView content, bool nameTaken)
{
    if (!FileAccess::isPlainFileName(name))
        throw FileSystemError(pathOf(name),
            QCoreApplication::translate(
                "FolderWriter", "The name holds a path separator or is not a file name"));

    // Probed at the first file written, not before: a run that writes nothing leaves the folder
    // untouched, its modification time included.
    std::call_once(m_probed, [this] { m_unnamed = canLinkUnnamedFiles(); });
    Temporary temporary;
    if (m_unnamed && !nameTaken)
        temporary.fd = SystemCalls::openIn(m_fd, ".", O_TMPFILE | O_WRONLY, 0666);
    for (int attempt = 0; temporary.fd < 0; ++attempt) {
        temporary.name = newTemporaryName();
        temporary.fd = SystemCalls::openIn(
            m_fd, temporary.name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, 0666);
        if (temporary.fd < 0 && (errno != EEXIST || attempt == 100))
            throw FileSystemError(pathOf(name), reasonFor(errno));
    }

    int error = 0;
    SystemCalls::writeAll(temporary.fd, content.data(), content.size(), error);
    if (error == 0 && temporary.name.isEmpty())
        return temporary; // kept open: it is linked by its descriptor
    if (SystemCalls::closeFd(temporary.fd) != 0 && error == 0)
        error = errno;
    temporary.fd = -1;
    if (error != 0) {
        discard(temporary);
        throw FileSystemError(pathOf(name), reasonFor(error));
    }
    return temporary;
}

void FolderWriter::putInPlace(Temporary &temporary, QByteArrayView name)
{
    const QByteArray target = name.toByteArray(); // NUL-terminated for the system calls
    int error = 0;
    if (temporary.fd >= 0) {
        // A new name is linked at once; an existing one is replaced through a temporary name.
        if (SystemCalls::linkOpenFile(temporary.fd, m_fd, target.constData()) == 0) {
            discard(temporary);
            return;
        }
        error = errno;
        for (int attempt = 0; error == EEXIST && attempt < 100; ++attempt) {
            temporary.name = newTemporaryName();
            error = SystemCalls::linkOpenFile(temporary.fd, m_fd, temporary.name.constData()) == 0
                ? 0
                : errno;
            if (error == 0)
                break;
            if (error != EEXIST)
                temporary.name.clear();
        }
        if (error != 0) {
            temporary.name.clear();
            discard(temporary);
            throw FileSystemError(pathOf(name), reasonFor(error));
        }
        SystemCalls::closeFd(temporary.fd);
        temporary.fd = -1;
    }
    if (SystemCalls::renameIn(m_fd, temporary.name.constData(), target.constData()) != 0) {
        error = errno;
        discard(temporary);
        throw FileSystemError(pathOf(name), reasonFor(error));
    }
    temporary.name.clear();
}

void FolderWriter::discard(Temporary &temporary)
{
    if (temporary.fd >= 0) {
        SystemCalls::closeFd(temporary.fd);
        temporary.fd = -1;
    }
    if (!temporary.name.isEmpty()) {
        SystemCalls::removeIn(m_fd, temporary.name.constData());
        temporary.name.clear();
    }
}

} // namespace zelvaro
