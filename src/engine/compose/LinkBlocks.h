#pragma once

#include "engine/compose/KeywordSpellings.h"
#include "pools/RandomSource.h"
#include "settings/LinkCount.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QList>

#include <vector>

namespace zelvaro {

// The minus spelling of a keyword: every space replaced by "-".
QByteArray minusSpelling(QByteArrayView keyword);
// The plus spelling of a keyword: every space replaced by "+".
QByteArray plusSpelling(QByteArrayView keyword);

// Chooses the links of one page. In the random mode every call draws its own number of links,
// 1 to 15; in the specific mode the number is fixed. Each link is an independent draw.
class LinkBlocks
{
public:
    // linkCount is RandomLinkCount for the random mode, else at most MaxLinkCount. The links go
    // to the pages of spellings' keywords, which must outlive this object.
    LinkBlocks(const KeywordSpellings &spellings, int linkCount);

    // Returns the link targets and sets count and anchorTexts (anchor texts), both holding
    // `count` entries in link order.
    QList<QByteArray> createLinks(
        int &count, QList<QByteArray> &anchorTexts, RandomSource &random) const;

    // The most links one page's draw can hold.
    int mostLinks() const
    {
        return m_linkCount < 0 ? MostRandomLinks : qMin(m_linkCount, MaxLinkCount);
    }

    // The same draws as createLinks, as positions in the keyword list, in link order.
    void drawLinks(std::vector<int> &positions, RandomSource &random) const;

    // Both blocks for links given as positions: the horizontal one "  <a href='t'>k</a>  -"
    // between links and "</a>  " after the last, the vertical one "<a href='t'>k</a><br>" per
    // link; empty for no links. Written into the two buffers, whose room is kept from page to
    // page. The measure of how alike pages are relies on this markup holding no word and every
    // tag of it closing within the block: a block's visible words are then its keywords' words.
    static void buildBlocks(const std::vector<int> &positions, const KeywordSpellings &spellings,
        QByteArray &horizontal, QByteArray &vertical);

private:
    static constexpr int MostRandomLinks = 15;

    const KeywordSpellings &m_spellings;
    int m_linkCount;
};

} // namespace zelvaro
