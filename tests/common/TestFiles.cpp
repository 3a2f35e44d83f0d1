/*
 * Puts test files on disk, reads them back, and changes the message locale and the file-size
 * limit, which both hold for the whole process.
 */
#include "common/TestFiles.h"

#include <QDir>
#include <QFile>
#include <QtGlobal>

#include <clocale>
#include <csignal>
#include <sys/resource.h>

namespace zelvaro::test {

QString writeFile(const QString &path, const QByteArray &bytes)
{
    // Dropping the last section leaves the folder: "/x/t/page.htm" gives "/x/t".
    QDir().mkpath(path.section(u'/', 0, -2));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        qFatal("cannot write fixture %s", qPrintable(path));
    file.write(bytes);
    return path;
}

QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

QString makeDir(const QString &path)
{
    QDir().mkpath(path);
    return path;
}

void useUntranslatedSystemMessages()
{
    std::setlocale(LC_MESSAGES, "C");
}

FileSizeLimit::FileSizeLimit(quint64 bytes)
{
    rlimit limit {};
    ::getrlimit(RLIMIT_FSIZE, &limit);
    m_oldSoft = limit.rlim_cur;
    // Only the soft limit moves. The hard limit stays, so the destructor can raise the soft one
    // again without privileges.
    limit.rlim_cur = rlim_t(bytes);
    // By default SIGXFSZ ends the process, so it is ignored before the lower limit takes hold.
    m_oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    if (::setrlimit(RLIMIT_FSIZE, &limit) != 0)
        qFatal("cannot lower the file-size limit");
}

FileSizeLimit::~FileSizeLimit()
{
    rlimit limit {};
    ::getrlimit(RLIMIT_FSIZE, &limit);
    limit.rlim_cur = rlim_t(m_oldSoft);
    ::setrlimit(RLIMIT_FSIZE, &limit);
    std::signal(SIGXFSZ, m_oldHandler);
}

} // namespace zelvaro::test
