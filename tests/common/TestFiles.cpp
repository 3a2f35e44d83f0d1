#include "common/TestFiles.h"

#include <QDir>
#include <QFile>
#include <QtGlobal>

#include <clocale>

namespace zelvaro::test {

QString writeFile(const QString &path, const QByteArray &bytes)
{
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

} // namespace zelvaro::test
