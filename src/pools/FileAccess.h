#pragma once

#include "pools/FileSystemError.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>
#include <QStringList>

namespace zelvaro::FileAccess {

// Full paths of the visible files lying directly in folder, in the order the file system lists
// them. Hidden files (a name starting with a dot) and subfolders are left out.
QStringList folderFiles(const QString &folder);

// The text after the last dot of a file name, without the dot; empty when there is no dot.
QString extensionOf(const QString &name);

// The whole content of a file, byte for byte. Throws FileSystemError.
QByteArray readAll(const QString &path);
QByteArray readAll(const QByteArray &encodedPath);

// Splits text into lines: a line ends at CR LF, a lone LF or a lone CR; a break at the very end
// gives no empty last line.
QList<QByteArray> splitLines(QByteArrayView text);

// Whether a file name, as given, would name a file directly inside a folder: no separator of
// any platform, no NUL, not "." or "..".
bool isPlainFileName(QByteArrayView name);

// Writes whole files directly into one folder. The folder is opened once, so every file lands
// in it even if the path is renamed meanwhile; a symbolic link standing at a file's name is
// replaced, never followed, and a file that fails to be written whole is removed.
class FolderWriter
{
public:
    // Throws FileSystemError when the folder cannot be opened.
    explicit FolderWriter(const QString &folder);
    ~FolderWriter();
    FolderWriter(const FolderWriter &) = delete;
    FolderWriter &operator=(const FolderWriter &) = delete;

    // Creates or replaces the file `name` (bytes, no folder part) holding exactly content.
    // Throws FileSystemError naming the full path.
    void write(QByteArrayView name, QByteArrayView content);

    // The full path a name is written to, for messages.
    QString pathOf(QByteArrayView name) const;

private:
    QString m_folder;
    int m_fd = -1;
};

} // namespace zelvaro::FileAccess
