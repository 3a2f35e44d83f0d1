/*
 * Draws the random links of a page and renders them as horizontal or vertical HTML. CreateLinks
 * yields two parallel lists, targets and anchor texts, which either block function then walks by
 * the same index. The spelling helpers turn a keyword into the form used in file names or queries
 * by replacing its spaces.
 */
#include "engine/LinkBlocks.h"

namespace zelvaro {

namespace {

QByteArray Spelled(QByteArrayView keyword, char joiner)
{
    QByteArray out = keyword.toByteArray();
    out.replace(' ', joiner);
    return out;
}

} // namespace

QByteArray MinusSpelling(QByteArrayView keyword)
{
    return Spelled(keyword, '-');
}

QByteArray PlusSpelling(QByteArrayView keyword)
{
    return Spelled(keyword, '+');
}

// m_keywords is a reference, so the caller's list must outlive this object.
LinkBlocks::LinkBlocks(const QList<QByteArray> &keywords, int linkCount, QByteArray extension)
    : m_keywords(keywords), m_linkCount(linkCount), m_extension(std::move(extension))
{
}

QList<QByteArray> LinkBlocks::CreateLinks(int &count, QList<QByteArray> &KeywordArray,
                                          RandomSource &random) const
{
    // A fixed number is capped, so 500 becomes 300. RandomInt takes the upper bound first.
    count = m_linkCount < 0 ? random.RandomInt(15, 1) : qMin(m_linkCount, Capacity);
    const int n = int(m_keywords.size());
    QList<QByteArray> targets;
    KeywordArray.clear();
    // Without keywords there is no valid index to draw, so count is set back to 0 to match the
    // empty lists.
    if (n == 0) {
        count = 0;
        return targets;
    }
    targets.reserve(count);
    KeywordArray.reserve(count);
    for (int i = 0; i < count; ++i) {
        // The same keyword may be drawn more than once. For "red shoes" and ".html" the target is
        // "red-shoes.html".
        const QByteArray &kw = m_keywords.at(random.RandomInt(n - 1, 0));
        KeywordArray.append(kw);
        targets.append(MinusSpelling(kw) + m_extension);
    }
    return targets;
}

// keywords must hold at least as many entries as targets, whose size sets the number of links.
QByteArray LinkBlocks::HorizontalBlock(const QList<QByteArray> &targets,
                                       const QList<QByteArray> &keywords)
{
    QByteArray block;
    const qsizetype count = targets.size();
    block.reserve(count * 64);
    for (qsizetype i = 0; i < count; ++i) {
        block += "  <a href='";
        block += targets.at(i);
        block += "'>";
        block += keywords.at(i);
        block += i + 1 < count ? "</a>  -" : "</a>  ";
    }
    return block;
}

QByteArray LinkBlocks::VerticalBlock(const QList<QByteArray> &targets,
                                     const QList<QByteArray> &keywords)
{
    QByteArray block;
    const qsizetype count = targets.size();
    block.reserve(count * 64);
    for (qsizetype i = 0; i < count; ++i) {
        block += "<a href='";
        block += targets.at(i);
        block += "'>";
        block += keywords.at(i);
        block += "</a><br>";
    }
    return block;
}

} // namespace zelvaro
