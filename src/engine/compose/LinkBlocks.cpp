/*
 * Draws keyword positions at random and turns them into the horizontal and vertical HTML link
 * blocks of a page. drawLinks makes the positions and buildBlocks makes the markup from them
 * without drawing anything, so a caller can swap a position in between. createLinks takes the same
 * draws but hands out anchor texts and link targets as lists.
 */
#include "engine/compose/LinkBlocks.h"

#include "settings/LinkCount.h"

#include <cstring>

namespace zelvaro {

namespace {

QByteArray spelled(QByteArrayView keyword, char joiner)
{
    // The copy leaves the caller's bytes alone. Spaces are swapped one for one, so "a  b" gives
    // "a--b" for '-'.
    QByteArray out = keyword.toByteArray();
    out.replace(' ', joiner);
    return out;
}

} // namespace

QByteArray minusSpelling(QByteArrayView keyword)
{
    return spelled(keyword, '-');
}

QByteArray plusSpelling(QByteArrayView keyword)
{
    return spelled(keyword, '+');
}

LinkBlocks::LinkBlocks(const KeywordSpellings &spellings, int linkCount)
    : m_spellings(spellings)
    , m_linkCount(linkCount)
{
}

void LinkBlocks::drawLinks(std::vector<int> &positions, RandomSource &random) const
{
    positions.clear();
    // In the random mode this draw comes before the check for no keywords, so the stream moves on
    // by one even when no link follows.
    const int count = m_linkCount < 0 ? random.randomInt(1, MostRandomLinks) : mostLinks();
    const int n = m_spellings.count();
    if (n == 0)
        return;
    for (int i = 0; i < count; ++i)
        positions.push_back(random.randomInt(0, n - 1));
}

QList<QByteArray> LinkBlocks::createLinks(
    int &count, QList<QByteArray> &anchorTexts, RandomSource &random) const
{
    std::vector<int> positions;
    drawLinks(positions, random);
    count = int(positions.size());
    QList<QByteArray> targets;
    anchorTexts.clear();
    targets.reserve(count);
    anchorTexts.reserve(count);
    for (const int i : positions) {
        // Copies: the spellings' views last only as long as the run.
        const QByteArray anchor = m_spellings.plain(i);
        const QByteArray target = m_spellings.linkTarget(i);
        anchorTexts.append(QByteArray(anchor.constData(), anchor.size()));
        targets.append(QByteArray(target.constData(), target.size()));
    }
    return targets;
}

namespace {

// Appends by copying into room made once; a page's blocks are rebuilt for every page.
class BlockWriter
{
public:
    BlockWriter(QByteArray &out, qsizetype size)
        : m_out(out)
    {
        // Sized before the pointer is taken, since resizing may move the buffer. operator<< checks
        // no bounds: the pieces written must add up to exactly this size.
        m_out.resize(size);
        m_at = m_out.data();
    }
    BlockWriter &operator<<(QByteArrayView bytes)
    {
        std::memcpy(m_at, bytes.data(), size_t(bytes.size()));
        m_at += bytes.size();
        return *this;
    }

private:
    QByteArray &m_out;
    char *m_at;
};

} // namespace

void LinkBlocks::buildBlocks(const std::vector<int> &positions, const KeywordSpellings &spellings,
    QByteArray &horizontal, QByteArray &vertical)
{
    constexpr QByteArrayView hOpen("  <a href='"), hLink("</a>  -"), hLast("</a>  ");
    constexpr QByteArrayView vOpen("<a href='"), vClose("</a><br>"), mid("'>");
    qsizetype links = 0;
    for (const int i : positions) {
        const QByteArray target = spellings.linkTarget(i);
        const QByteArray keyword = spellings.plain(i);
        // The keywords are drawn at random from the whole list: asking for all their bytes
        // now lets the waits for memory overlap instead of coming one link after another.
        __builtin_prefetch(keyword.constData());
        __builtin_prefetch(target.constData() + target.size() - 1);
        links += target.size() + mid.size() + keyword.size();
    }
    const qsizetype count = qsizetype(positions.size());
    // The last link's ending is one byte shorter than the others', hence the -1, which no links at
    // all must not get. Two links of keyword "a b" to "a-b.html" give links = 2 * (8 + 2 + 3) =
    // 26, so hSize = 26 + 2 * (11 + 7) - 1 = 61.
    const qsizetype hSize = count == 0 ? 0 : links + count * (hOpen.size() + hLink.size()) - 1;
    const qsizetype vSize = links + count * (vOpen.size() + vClose.size());

    BlockWriter h(horizontal, hSize);
    BlockWriter v(vertical, vSize);
    // Must write the very pieces the first loop and the two sizes counted.
    for (qsizetype k = 0; k < count; ++k) {
        const int i = positions[size_t(k)];
        const QByteArray target = spellings.linkTarget(i);
        const QByteArray keyword = spellings.plain(i);
        h << hOpen << target << mid << keyword << (k + 1 < count ? hLink : hLast);
        v << vOpen << target << mid << keyword << vClose;
    }
}

} // namespace zelvaro
