#pragma once

#include "settings/DataTable.h"
#include "settings/ProjectSettings.h"

#include <QString>

namespace zelvaro {

// A data file holds at most one row per keyword the list takes, in at most 64 MB.
inline constexpr qsizetype MaxDataRows = MaxKeywords;
inline constexpr qint64 MaxDataBytes = qint64(64) << 20;

// A data file as read: its table, or why it is refused.
struct DataReading
{
    DataTable table;
    QString refusal;
};

// How messages name a data file ("The data file "cities.csv"") and standard input.
QString dataFileSubject(const QString &path);
QString standardInputSubject();

// Whether the file's name says its cells are separated by tabs: a .tsv or .tab file, in any
// letter case.
bool isTabSeparatedName(const QString &path);

// Reads the data file at path, which may be a pipe; its messages name it as given. Throws
// FileSystemError when it cannot be read and std::bad_alloc when memory runs out.
DataReading readDataFile(const QString &path);

// Reads a descriptor to its end, or to the first refusal. Read failures name name.
DataReading readDataStream(int fd, const QString &name, const QString &subject, bool tabSeparated);

} // namespace zelvaro
