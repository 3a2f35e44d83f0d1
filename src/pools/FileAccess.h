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

} // namespace zelvaro::FileAccess
