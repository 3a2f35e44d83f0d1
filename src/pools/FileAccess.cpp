/*
 * Lists folders, reads whole files, splits text into lines and writes pages through FolderWriter,
 * using system calls directly for file contents. Opens, reads and writes that a signal interrupts
 * are repeated; other failures of theirs are thrown as FileSystemError with the path and the
 * system's reason. FolderWriter opens its folder once and creates each page relative to that
 * descriptor, after isPlainFileName() has ruled out names that lead elsewhere.
 */
#include "pools/FileAccess.h"

#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zelvaro::FileAccess {

namespace {

QString systemReason(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

int openRetrying(const char *path, int flags)
{
    int fd;
    do {
        fd = ::open(path, flags);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

} // namespace

QStringList folderFiles(const QString &folder)
{
    const QFileInfo info(folder);
    // QDirIterator reports no errors, so a folder that cannot be listed would look empty; it is
    // refused here instead.
    if (!info.isDir() || !info.isReadable())
        throw FileSystemError(folder, info.exists() ? QStringLiteral("The folder cannot be listed")
                                                    : systemReason(ENOENT));
    QStringList paths;
    // No sorting and no hidden entries: the file system's own order of visible files.
    QDirIterator it(folder, QDir::Files | QDir::NoDotAndDotDot);
    while (it.hasNext())
        paths.append(it.next());
    return paths;
}

QString extensionOf(const QString &name)
{
    const qsizetype slash = std::max(name.lastIndexOf(u'/'), name.lastIndexOf(u'\\'));
    const qsizetype dot = name.lastIndexOf(u'.');
    // A dot before the last separator belongs to a folder: in "a.b/c" the dot is at 1 and the
    // slash at 3, so the answer is empty. A name with neither has both at -1, which only the first
    // test catches.
    if (dot < 0 || dot < slash)
        return {};
    return name.mid(dot + 1);
}

QByteArray readAll(const QString &path)
{
    return readAll(QFile::encodeName(path));
}

QByteArray readAll(const QByteArray &encodedPath)
{
    const int fd = openRetrying(encodedPath.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        throw FileSystemError(QFile::decodeName(encodedPath), systemReason(errno));

    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        const int error = errno;
        ::close(fd);
        throw FileSystemError(QFile::decodeName(encodedPath), systemReason(error));
    }
    // Opening a folder read-only succeeds, so it has to be caught here, before the first read.
    if (S_ISDIR(st.st_mode)) {
        ::close(fd);
        throw FileSystemError(QFile::decodeName(encodedPath), systemReason(EISDIR));
    }

    // A regular file is read to the size fstat gives, in one call as a rule; files that report
    // no size are read until the end.
    const bool sized = S_ISREG(st.st_mode) && st.st_size > 0;
    QByteArray content;
    content.resize(sized ? qsizetype(st.st_size) : qsizetype(4096));
    qsizetype used = 0;
    while (!sized || used < content.size()) {
        // Only files without a known size get here: the room grows from 4096 to 8192, 16384 and so
        // on. An empty regular file counts as one of them and ends at its first read.
        if (used == content.size())
            content.resize(content.size() * 2);
        const ssize_t got = ::read(fd, content.data() + used, size_t(content.size() - used));
        if (got < 0) {
            if (errno == EINTR)
                continue;
            const int error = errno;
            ::close(fd);
            throw FileSystemError(QFile::decodeName(encodedPath), systemReason(error));
        }
        if (got == 0)
            break;
        used += got;
    }
    ::close(fd);
    // Cuts off the room not filled, also when a file shrank after fstat.
    content.truncate(used);
    return content;
}

// The text "a", CR LF, LF, "b", CR gives "a", "" and "b": the pair is stepped over as one break,
// the lone LF ends an empty line, and the last CR brings p to the end, so no fourth line follows.
QList<QByteArray> splitLines(QByteArrayView text)
{
    QList<QByteArray> lines;
    const char *p = text.data();
    const char *end = p + text.size();
    while (p < end) {
        const char *q = p;
        while (q < end && *q != '\r' && *q != '\n')
            ++q;
        lines.append(QByteArray(p, q - p));
        if (q < end && *q == '\r' && q + 1 < end && q[1] == '\n')
            q += 2;
        else if (q < end)
            ++q;
        p = q;
    }
    return lines;
}

bool isPlainFileName(QByteArrayView name)
{
    if (name.isEmpty() || name == ".." || name == ".")
        return false;
    for (const char c : name) {
        // A NUL would cut the name short in the system calls: "a", NUL, "b" would open the file
        // "a".
        if (c == '/' || c == '\\' || c == '\0')
            return false;
    }
    return true;
}

FolderWriter::FolderWriter(const QString &folder)
    : m_folder(folder)
{
    m_fd = openRetrying(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (m_fd < 0)
        throw FileSystemError(folder, systemReason(errno));
}

FolderWriter::~FolderWriter()
{
    if (m_fd >= 0)
        ::close(m_fd);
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
    if (!isPlainFileName(name))
        throw FileSystemError(pathOf(name),
                              QStringLiteral("The name holds a path separator or is not a file name"));
    const QByteArray cname = name.toByteArray(); // NUL-terminated for the system calls

    // O_NOFOLLOW refuses a symbolic link at the name; it is removed and the page takes its place,
    // so the link's target is never written.
    const int flags = O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC;
    int fd;
    do {
        fd = ::openat(m_fd, cname.constData(), flags, 0666);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0 && errno == ELOOP) {
        if (::unlinkat(m_fd, cname.constData(), 0) != 0)
            throw FileSystemError(pathOf(name), systemReason(errno));
        // O_EXCL makes this open fail if something has taken the name since the removal, rather
        // than open what is there.
        do {
            fd = ::openat(m_fd, cname.constData(), flags | O_EXCL, 0666);
        } while (fd < 0 && errno == EINTR);
    }
    if (fd < 0)
        throw FileSystemError(pathOf(name), systemReason(errno));

    const char *p = content.data();
    qsizetype left = content.size();
    int error = 0;
    while (left > 0) {
        const ssize_t put = ::write(fd, p, size_t(left));
        if (put < 0) {
            if (errno == EINTR)
                continue;
            error = errno;
            break;
        }
        // One write may take only a part: if 4096 of 10000 bytes are taken, 5904 are left for the
        // next pass.
        p += put;
        left -= put;
    }
    // Closing can report a write that failed late, so its result counts unless an earlier error is
    // already kept. After EINTR Linux has closed the descriptor all the same, so that is no
    // failure.
    if (::close(fd) != 0 && error == 0 && errno != EINTR)
        error = errno;
    if (error != 0) {
        // Never leave half a page behind.
        ::unlinkat(m_fd, cname.constData(), 0);
        throw FileSystemError(pathOf(name), systemReason(error));
    }
}

} // namespace zelvaro::FileAccess
