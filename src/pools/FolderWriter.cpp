#include "pools/FolderWriter.h"

#include "pools/FileAccess.h"
#include "pools/FileSystemError.h"
#include "pools/SystemCalls.h"

#include <QCoreApplication>
#include <QFile>

#include <fcntl.h>

namespace zelvaro {

using SystemCalls::reasonFor;

FolderWriter::FolderWriter(const QString &folder)
    : m_folder(folder)
{
    m_fd = SystemCalls::openPath(QFile::encodeName(folder), O_RDONLY | O_DIRECTORY);
    if (m_fd < 0)
        throw FileSystemError(folder, reasonFor(errno));
}

FolderWriter::~FolderWriter()
{
    if (m_fd >= 0)
        SystemCalls::closeFd(m_fd);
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
    putInPlace(writeTemporary(name, content), name);
}

QByteArray FolderWriter::writeTemporary(QByteArrayView name, QByteArrayView content)
{
    if (!FileAccess::isPlainFileName(name))
        throw FileSystemError(pathOf(name),
            QCoreApplication::translate(
                "FolderWriter", "The name holds a path separator or is not a file name"));

    // The process and a counter tell apart the temporaries of several writers and runs.
    QByteArray temporary;
    int fd = -1;
    for (int attempt = 0; fd < 0; ++attempt) {
        temporary = TemporaryPrefix.toByteArray() + QByteArray::number(SystemCalls::processId())
            + '-' + QByteArray::number(m_nextTemporary.fetch_add(1)) + ".tmp";
        fd = SystemCalls::openIn(
            m_fd, temporary.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, 0666);
        if (fd < 0 && (errno != EEXIST || attempt == 100))
            throw FileSystemError(pathOf(name), reasonFor(errno));
    }

    int error = 0;
    SystemCalls::writeAll(fd, content.data(), content.size(), error);
    if (SystemCalls::closeFd(fd) != 0 && error == 0)
        error = errno;
    if (error != 0) {
        discard(temporary);
        throw FileSystemError(pathOf(name), reasonFor(error));
    }
    return temporary;
}

void FolderWriter::putInPlace(const QByteArray &temporary, QByteArrayView name)
{
    const QByteArray target = name.toByteArray(); // NUL-terminated for the system call
    if (SystemCalls::renameIn(m_fd, temporary.constData(), target.constData()) != 0) {
        const int error = errno;
        discard(temporary);
        throw FileSystemError(pathOf(name), reasonFor(error));
    }
}

void FolderWriter::discard(const QByteArray &temporary)
{
    SystemCalls::removeIn(m_fd, temporary.constData());
}

} // namespace zelvaro
