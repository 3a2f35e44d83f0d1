/*
 * Puts pages into a folder so that a name shows either its old content or the whole new one.
 * writeTemporary() fills a file that has no name or a temporary one; putInPlace() then links it
 * under a free name or renames it over a taken one. A Temporary owns an open descriptor, a
 * temporary name or, briefly, both, and has to end in putInPlace() or discard(). These steps work
 * relative to the folder descriptor the constructor opens.
 */
#include "pools/FolderWriter.h"

#include "pools/FileAccess.h"
#include "pools/FileSystemError.h"
#include "pools/SystemCalls.h"

#include <QCoreApplication>
#include <QFile>

#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

namespace zelvaro {

using SystemCalls::reasonFor;

FolderWriter::FolderWriter(const QString &folder)
    : m_folder(folder)
    , m_temporaryStem(
          TemporaryPrefix.toByteArray() + QByteArray::number(SystemCalls::processId()) + '-')
{
    m_fd = SystemCalls::openPath(QFile::encodeName(folder), O_RDONLY | O_DIRECTORY);
    if (m_fd < 0)
        throw FileSystemError(folder, reasonFor(errno));
    // The probe needs both the open folder and the temporary stem, so it comes last; its answer
    // decides which route writeTemporary() may take.
    m_unnamed = canLinkUnnamedFiles();
}

FolderWriter::~FolderWriter()
{
    if (m_fd >= 0)
        SystemCalls::closeFd(m_fd);
}

QSet<QByteArray> FolderWriter::takenNames(const QString &folder, const QList<QByteArray> &names)
{
    QSet<QByteArray> taken;
    if (names.isEmpty())
        return taken;
    // As a set, repeated names count once, so equal sizes further down mean that each wanted name
    // was found.
    const QSet<QByteArray> wanted(names.cbegin(), names.cend());
    // One read of the folder costs far less than asking for every name, most of which are
    // missing on a first run. A folder that cannot be read holds nothing we could replace.
    DIR *dir = ::opendir(QFile::encodeName(folder).constData());
    if (!dir)
        return taken;
    // A folder that ignores case answers to a name it lists in another case: such names are
    // asked after all.
    QSet<QByteArray> otherCase;
    while (const dirent *entry = ::readdir(dir)) {
        const QByteArray name
            = QByteArray::fromRawData(entry->d_name, qsizetype(strlen(entry->d_name)));
        if (const auto it = wanted.constFind(name); it != wanted.cend())
            taken.insert(*it); // shares the name's bytes
        else if (name != "." && name != "..")
            otherCase.insert(name.toLower());
    }
    ::closedir(dir);
    if (taken.size() == wanted.size() || otherCase.isEmpty())
        return taken;
    QByteArray prefix = QFile::encodeName(folder);
    if (!prefix.endsWith('/'))
        prefix += '/';
    for (const QByteArray &name : wanted) {
        if (taken.contains(name) || !otherCase.contains(name.toLower()))
            continue;
        struct stat st
        {
        };
        // The file system itself decides whether two spellings are one file: where case matters,
        // lstat fails and the name stays free. A symbolic link is not followed, so one without a
        // target counts as taken too.
        if (::lstat(QByteArray(prefix + name).constData(), &st) == 0)
            taken.insert(name);
    }
    return taken;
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
    // Being able to open an unnamed file does not prove that it can be given a name, so an empty
    // one is really linked, then removed.
    const bool linked = SystemCalls::linkOpenFile(fd, m_fd, probe.constData()) == 0;
    if (linked)
        SystemCalls::removeIn(m_fd, probe.constData());
    SystemCalls::closeFd(fd);
    return linked;
}

// nameTaken only picks the route and need not be exact: putInPlace() copes with a name that turns
// out to be taken, and a rename works on a free name too.
FolderWriter::Temporary FolderWriter::writeTemporary(
    QByteArrayView name, QByteArrayView content, bool nameTaken)
{
    if (!FileAccess::isPlainFileName(name))
        throw FileSystemError(pathOf(name),
            QCoreApplication::translate(
                "FolderWriter", "The name holds a path separator or is not a file name"));

    Temporary temporary;
    if (m_unnamed && !nameTaken)
        temporary.fd = SystemCalls::openIn(m_fd, ".", O_TMPFILE | O_WRONLY, 0666);
    for (int attempt = 0; temporary.fd < 0; ++attempt) {
        temporary.name = newTemporaryName();
        temporary.fd = SystemCalls::openIn(
            m_fd, temporary.name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, 0666);
        // EEXIST means that another file has this temporary name, so the next counter value is
        // tried; attempts 0 to 100 make 101 tries.
        if (temporary.fd < 0 && (errno != EEXIST || attempt == 100))
            throw FileSystemError(pathOf(name), reasonFor(errno));
    }

    int error = 0;
    SystemCalls::writeAll(temporary.fd, content.data(), content.size(), error);
    if (error == 0 && temporary.name.isEmpty())
        return temporary; // kept open: it is linked by its descriptor
    if (SystemCalls::closeFd(temporary.fd) != 0 && error == 0)
        error = errno;
    // Keeps discard() from closing the same number again, and sends putInPlace() straight to the
    // rename.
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
            // The temporary name is still empty here, so this only closes the descriptor and the
            // linked page stays.
            discard(temporary);
            return;
        }
        error = errno;
        // Linking never replaces a file, so a taken target needs a temporary name to rename from.
        // Only EEXIST is worth another try; a different error ends the loop and is thrown.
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
            // After 100 taken names the last one tried belongs to another file, and discard()
            // would remove it if it stayed set.
            temporary.name.clear();
            discard(temporary);
            throw FileSystemError(pathOf(name), reasonFor(error));
        }
        SystemCalls::closeFd(temporary.fd);
        temporary.fd = -1;
    }
    if (SystemCalls::renameIn(m_fd, temporary.name.constData(), target.constData()) != 0) {
        // Saved before discard(), whose system calls may change errno.
        error = errno;
        discard(temporary);
        throw FileSystemError(pathOf(name), reasonFor(error));
    }
    temporary.name.clear();
}

// Each part is reset once released, so a second call does nothing. An unnamed file that was never
// linked disappears with the close alone.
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
