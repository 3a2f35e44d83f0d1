#pragma once

#include <QMap>
#include <QSet>
#include <QString>
#include <QStringList>

namespace zelvaro::test {

// The links of the written keyword pages, read back from the files: for every page file, the
// other keyword page files it links to, each once.
struct LinkGraph
{
    QMap<QString, QSet<QString>> linksOf;

    QMap<QString, int> inbound() const
    {
        QMap<QString, int> counts;
        for (auto it = linksOf.cbegin(); it != linksOf.cend(); ++it)
            counts[it.key()];
        for (auto it = linksOf.cbegin(); it != linksOf.cend(); ++it) {
            for (const QString &target : it.value()) {
                if (target != it.key() && counts.contains(target))
                    ++counts[target];
            }
        }
        return counts;
    }
    QStringList orphans() const
    {
        const QMap<QString, int> counts = inbound();
        QStringList names;
        for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
            if (it.value() == 0)
                names.append(it.key());
        }
        return names;
    }
};

// The links of the files in folder but those named in skip.
LinkGraph readLinks(const QString &folder, const QStringList &skip);

} // namespace zelvaro::test
