#include "platform/FileAccess.h"

#include "platform/LineBreaks.h"
#include "platform/SystemCalls.h"

#include <QCoreApplication>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zelvaro::FileAccess {

QStringList folderFiles(const QString &folder)
{
    const QFileInfo info(folder);
    if (!info.isDir() || !info.isReadable())
        throw FileSystemError(folder,
            info.exists() ? QCoreApplication::translate("FileAccess", "The folder cannot be listed")
                          : SystemCalls::reasonFor(ENOENT));
    QStringList paths;
    // No sorting and no hidden entries: the file system's own order of visible files.
    QDirIterator it(folder, QDir::Files | QDir::NoDotAndDotDot);
    while (it.hasNext()) {
        const QString path = it.next();
        // A link to a FIFO, socket or device passes QDir's filter but is no file to read.
        struct stat st
        {
        };
        if (SystemCalls::statusOf(QFile::encodeName(path), st) == 0 && S_ISREG(st.st_mode))
            paths.append(path);
    }
    return paths;
}

QString extensionOf(const QString &name)
{
    const qsizetype slash = std::max(name.lastIndexOf(u'/'), name.lastIndexOf(u'\\'));
    const qsizetype dot = name.lastIndexOf(u'.');
    if (dot < 0 || dot < slash)
        return {};
    return name.mid(dot + 1);
}

QByteArray readAll(const QString &path)
{
    return readAll(QFile::encodeName(path));
}

QString notRegularReason()
{
    return QCoreApplication::translate("FileAccess", "Not a regular file");
}

int openRegularFile(const QByteArray &encodedPath, struct stat &st)
{
    const auto fail = [&](const QString &reason) {
        return FileSystemError(QFile::decodeName(encodedPath), reason);
    };
    // Non-blocking, so that a FIFO with no writer cannot hold the open; a regular file reads
    // the same either way.
    const int fd = SystemCalls::openPath(encodedPath, O_RDONLY | O_NONBLOCK);
    if (fd < 0)
        throw fail(SystemCalls::reasonFor(errno));
    if (SystemCalls::statusOf(fd, st) != 0) {
        const int error = errno;
        SystemCalls::closeFd(fd);
        throw fail(SystemCalls::reasonFor(error));
    }
    if (!S_ISREG(st.st_mode)) {
        SystemCalls::closeFd(fd);
        throw fail(S_ISDIR(st.st_mode) ? SystemCalls::reasonFor(EISDIR) : notRegularReason());
    }
    return fd;
}

QByteArray readAll(const QByteArray &encodedPath)
{
    const auto fail = [&](int error) {
        return FileSystemError(QFile::decodeName(encodedPath), SystemCalls::reasonFor(error));
    };
    struct stat st
    {
    };
    const int fd = openRegularFile(encodedPath, st);

    // A file is read to the size fstat gives, in one call as a rule; files that report no size
    // (those of /proc) are read until the end.
    const bool sized = st.st_size > 0;
    QByteArray content;
    content.resize(sized ? qsizetype(st.st_size) : qsizetype(4096));
    qsizetype used = 0;
    while (!sized || used < content.size()) {
        if (used == content.size())
            content.resize(content.size() * 2);
        const qsizetype got
            = SystemCalls::readSome(fd, content.data() + used, content.size() - used);
        if (got < 0) {
            const int error = errno;
            SystemCalls::closeFd(fd);
            throw fail(error);
        }
        if (got == 0)
            break;
        used += got;
    }
    SystemCalls::closeFd(fd);
    content.truncate(used);
    return content;
}

QList<QByteArray> splitLines(QByteArrayView text)
{
    QList<QByteArray> lines;
    forEachLine(text.data(), text.size(), [&](qsizetype start, qsizetype length) {
        lines.append(text.sliced(start, length).toByteArray());
    });
    return lines;
}

bool isPlainFileName(QByteArrayView name)
{
    if (name.isEmpty() || name == ".." || name == ".")
        return false;
    for (const char c : name) {
        if (c == '/' || c == '\\' || c == '\0')
            return false;
    }
    return true;
}

} // namespace zelvaro::FileAccess
