/*
 * Builds a link graph from the pages in a folder by collecting their single-quoted href values.
 */
#include "common/LinkGraph.h"

#include "common/TestFiles.h"

#include <QDir>
#include <QRegularExpression>
#include <QUrl>

namespace zelvaro::test {

LinkGraph readLinks(const QString &folder, const QStringList &skip)
{
    static const QRegularExpression href(QStringLiteral("href='([^']*)'"));
    LinkGraph graph;
    const QStringList names = QDir(folder).entryList(QDir::Files | QDir::Hidden);
    for (const QString &name : names) {
        if (skip.contains(name))
            continue;
        // Indexing makes an entry even for a page without links, so inbound() starts it at zero
        // and orphans() can name it.
        QSet<QString> &links = graph.linksOf[name];
        const QString text = QString::fromUtf8(readFile(folder + u'/' + name));
        // Decoded to match names on disk: "a%20b.php" becomes "a b.php".
        for (auto m = href.globalMatch(text); m.hasNext();)
            links.insert(QUrl::fromPercentEncoding(m.next().captured(1).toUtf8()));
    }
    return graph;
}

} // namespace zelvaro::test
