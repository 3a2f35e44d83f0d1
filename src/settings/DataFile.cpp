/*
 * Feeds bytes from a path or an open descriptor to a DataFileParser, up to 64 KB at a time, and
 * returns its table or its refusal. Both entry points share one read loop; opening by path first
 * picks the delimiter rule from the suffix and weighs a regular file's size. Failed opens and
 * reads are thrown as FileSystemError, while faults in the data come back as text in DataReading.
 */
#include "settings/DataFile.h"

#include "platform/FileSystemError.h"
#include "platform/SystemCalls.h"
#include "settings/DataFileParser.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>

#include <fcntl.h>

namespace zelvaro {

namespace {

DataReading readWith(int fd, const QString &name, DataFileParser &parser)
{
    char buffer[65536];
    for (;;) {
        const qsizetype got = SystemCalls::readSome(fd, buffer, sizeof buffer);
        if (got < 0)
            throw FileSystemError(name, SystemCalls::reasonFor(errno));
        // Once feed() answers false the data is refused, so the rest of the input stays unread.
        if (got == 0 || !parser.feed(QByteArrayView(buffer, got)))
            break;
    }
    // Has to come before takeTable(): it completes a last row that has no line break and refuses
    // data without a header or rows.
    parser.finish();
    return {parser.takeTable(), parser.refusal()};
}

} // namespace

QString dataFileSubject(const QString &path)
{
    return QCoreApplication::translate("DataFile", "The data file \"%1\"").arg(path);
}

QString standardInputSubject()
{
    return QCoreApplication::translate("DataFile", "The data on standard input");
}

bool isTabSeparatedName(const QString &path)
{
    const QString suffix = QFileInfo(path).suffix();
    return suffix.compare(u"tsv", Qt::CaseInsensitive) == 0
        || suffix.compare(u"tab", Qt::CaseInsensitive) == 0;
}

DataReading readDataFile(const QString &path)
{
    // A blocking open: a FIFO such as the one behind <(sort data.csv) is a fair data file.
    const int fd = SystemCalls::openPath(QFile::encodeName(path), O_RDONLY);
    if (fd < 0)
        throw FileSystemError(path, SystemCalls::reasonFor(errno));
    try {
        DataFileParser parser(dataFileSubject(path), isTabSeparatedName(path));
        struct stat status
        {
        };
        // A pipe has no size to weigh beforehand; feed() applies the same limit to the bytes as
        // they arrive.
        if (SystemCalls::statusOf(fd, status) == 0 && S_ISREG(status.st_mode)) {
            // A file too large is refused unread; any other gets room for its cells at once.
            if (status.st_size > MaxDataBytes)
                parser.refuseAsTooLarge();
            else
                parser.reserve(qsizetype(status.st_size));
        }
        DataReading read = parser.refusal().isEmpty() ? readWith(fd, path, parser)
                                                      : DataReading {{}, parser.refusal()};
        SystemCalls::closeFd(fd);
        return read;
    } catch (...) {
        SystemCalls::closeFd(fd);
        throw;
    }
}

// The descriptor stays open: closing it is left to the caller.
DataReading readDataStream(int fd, const QString &name, const QString &subject, bool tabSeparated)
{
    DataFileParser parser(subject, tabSeparated);
    return readWith(fd, name, parser);
}

} // namespace zelvaro
