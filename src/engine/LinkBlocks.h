#pragma once

#include "pools/RandomSource.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QList>

namespace zelvaro {

// The minus spelling of a keyword: every space replaced by "-".
QByteArray MinusSpelling(QByteArrayView keyword);
// The plus spelling of a keyword: every space replaced by "+".
QByteArray PlusSpelling(QByteArrayView keyword);

// Chooses the links of one page. In the random mode every call draws its own number of links,
// 1 to 15; in the specific mode the number is fixed. Each link is an independent draw.
class LinkBlocks
{
public:
    // linkCount < 0 selects the random mode. extension is ".php", ".html" or ".htm".
    LinkBlocks(const QList<QByteArray> &keywords, int linkCount, QByteArray extension);

    // Returns the link targets and sets count and KeywordArray (anchor texts), both holding
    // `count` entries in link order.
    QList<QByteArray> CreateLinks(int &count, QList<QByteArray> &KeywordArray,
                                  RandomSource &random) const;

    // "  <a href='t'>k</a>  -" between links, "</a>  " after the last; empty for no links.
    static QByteArray HorizontalBlock(const QList<QByteArray> &targets,
                                      const QList<QByteArray> &keywords);
    // "<a href='t'>k</a><br>" per link; empty for no links.
    static QByteArray VerticalBlock(const QList<QByteArray> &targets,
                                    const QList<QByteArray> &keywords);

    // The most links a block holds.
    static constexpr int Capacity = 300;

private:
    const QList<QByteArray> &m_keywords;
    int m_linkCount;
    QByteArray m_extension;
};

} // namespace zelvaro
