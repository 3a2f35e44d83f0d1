#include "SiteSwap.h"

#include "common/TestFiles.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace zelvaro::test {

namespace {

// Reads errno, so it must be called straight after the call that failed, before anything else can
// change it.
QString failed(const char *call, const QString &path)
{
    return QStringLiteral("%1 %2: %3")
        .arg(QLatin1String(call), path, QString::fromLocal8Bit(std::strerror(errno)));
}

} // namespace

QByteArray outsideBytes()
{
    return QByteArrayLiteral(
        "root:$6$outside-the-site-folder$never-to-be-read:19000:0:99999:7:::\n");
}

QString swapInSite(SiteSwap swap, const QString &site, const QString &name)
{
    // For a site at /a/site this is /a/site-outside/shadow. As a sibling it is normally on the
    // same file system, which a hard link needs.
    const QString outsideFile = writeFile(site + QStringLiteral("-outside/shadow"), outsideBytes());
    const QString page = QDir(site).filePath(name);
    const QByteArray pagePath = QFile::encodeName(page);
    // Made beside the page, then renamed over it.
    const QString replacement = QDir(site).filePath(QStringLiteral("swap-in"));
    const QByteArray replacementPath = QFile::encodeName(replacement);
    switch (swap) {
    case SiteSwap::LinkOutside:
        if (::symlink(QFile::encodeName(outsideFile).constData(), replacementPath.constData()) != 0)
            return failed("symlink", replacement);
        break;
    case SiteSwap::HardLinkOutside:
        if (::link(QFile::encodeName(outsideFile).constData(), replacementPath.constData()) != 0)
            return failed("link", replacement);
        break;
    case SiteSwap::OtherFile:
        // The page is read while it is still in place, so the new file has equal bytes but another
        // inode.
        writeFile(replacement, readFile(page));
        break;
    case SiteSwap::Fifo:
        if (::mkfifo(replacementPath.constData(), 0644) != 0)
            return failed("mkfifo", replacement);
        break;
    case SiteSwap::Removed:
        return ::unlink(pagePath.constData()) == 0 ? QString() : failed("unlink", page);
    case SiteSwap::FolderForLink: {
        const QString other = makeDir(site + QStringLiteral("-other"));
        // The names are taken before the site is moved, so that each file gets a counterpart with
        // the outside bytes.
        const QStringList names = QDir(site).entryList(QDir::Files | QDir::Hidden);
        for (const QString &each : names)
            writeFile(QDir(other).filePath(each), outsideBytes());
        const QString moved = site + QStringLiteral("-moved");
        if (::rename(QFile::encodeName(site).constData(), QFile::encodeName(moved).constData())
            != 0)
            return failed("rename", site);
        if (::symlink(QFile::encodeName(other).constData(), QFile::encodeName(site).constData())
            != 0)
            return failed("symlink", site);
        return {};
    }
    }
    // Rename acts on the name itself and does not follow a link, so the page is exchanged in one
    // step.
    if (::rename(replacementPath.constData(), pagePath.constData()) != 0)
        return failed("rename", replacement);
    return {};
}

} // namespace zelvaro::test
