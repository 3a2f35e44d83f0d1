#pragma once

#include "publish/PublishObserver.h"

#include <QByteArray>
#include <QMetaType>
#include <QString>

namespace zelvaro::test {

// What a user who may write the site folder does to it while root publishes it, each aimed at
// getting a file from outside the folder uploaded.
enum class SiteSwap {
    // A page renamed over by a symbolic link to a file outside the folder.
    LinkOutside,
    // ...by a hard link to that file: a regular file, but another one.
    HardLinkOutside,
    // ...by a copy of its own bytes: the same content in another file.
    OtherFile,
    // ...by a FIFO, which would hold a reader that waits on it.
    Fifo,
    // The page removed.
    Removed,
    // The site folder itself moved away and a link to another folder, holding the same names
    // with the outside bytes, put at its path.
    FolderForLink,
};

// The bytes of the files outside the site folder, which no upload may ever read.
QByteArray outsideBytes();

// Does swap to the page name in site; the outside files live next to site. Answers what went
// wrong, or the empty text. A page is swapped by a rename over it, so that its name is never
// missing.
QString swapInSite(SiteSwap swap, const QString &site, const QString &name);

// Does a swap once the folder is listed and hashed, before any file is sent.
class SwappingObserver : public PublishObserver
{
public:
    SwappingObserver(SiteSwap swap, const QString &site, const QString &name)
        : m_swap(swap)
        , m_site(site)
        , m_name(name)
    {
    }
    void publishStarted(int, qint64) override { error = swapInSite(m_swap, m_site, m_name); }
    // What went wrong with the swap, or the empty text once it is done.
    QString error = QStringLiteral("the upload never started");

private:
    SiteSwap m_swap;
    QString m_site;
    QString m_name;
};

} // namespace zelvaro::test

Q_DECLARE_METATYPE(zelvaro::test::SiteSwap)
