#pragma once

#include "platform/FileSystemError.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>
#include <QStringList>

#include <sys/stat.h>

namespace zelvaro::FileAccess {

// Full paths of the visible regular files (after links) lying directly in folder, in the order the
// file system lists them. Hidden files (a name starting with a dot) and subfolders are left out.
QStringList folderFiles(const QString &folder);

// The text after the last dot of a file name, without the dot; empty when there is no dot.
QString extensionOf(const QString &name);

// Opens a file for reading, never waiting on it, and answers its descriptor only when it is a
// regular file after links; st receives its status. Throws FileSystemError, whose reason for a
// FIFO, socket or device is notRegularReason().
int openRegularFile(const QByteArray &encodedPath, struct stat &st);
QString notRegularReason();

// The whole content of a regular file, byte for byte. Throws FileSystemError.
QByteArray readAll(const QString &path);
QByteArray readAll(const QByteArray &encodedPath);

// Splits text into lines: a line ends at CR LF, a lone LF or a lone CR; a break at the very end
// gives no empty last line.
QList<QByteArray> splitLines(QByteArrayView text);

// Whether a file name, as given, would name a file directly inside a folder: no separator of
// any platform, no NUL, not "." or "..".
bool isPlainFileName(QByteArrayView name);

} // namespace zelvaro::FileAccess
