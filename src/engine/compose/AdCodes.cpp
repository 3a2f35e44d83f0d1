/*
 * Builds five ad blocks once, at construction, and then puts them into pages in place of their
 * placeholders. Both constructors end in the one that takes bytes, and the insertInto for plain
 * bytes wraps them in a PageText and hands that to the other.
 */
#include "engine/compose/AdCodes.h"

#include "settings/ProjectSettings.h"

namespace zelvaro {

namespace {

// Entry i is replaced by m_blocks[i], so this order and that of the constructor's initializers
// must change together.
constexpr QByteArrayView Placeholders[5]
    = {"%%skyscraper%%", "%%largerectangle%%", "%%leaderboard%%", "%%banner%%", "%%googlelinks%%"};

QByteArray adBlock(QByteArrayView snippet, QByteArrayView code)
{
    QByteArray block = snippet.toByteArray();
    // The snippet is searched for the marker, never the publisher ID put in.
    block.replace(QByteArrayView("google_id"), code);
    return block;
}

} // namespace

AdCodes::AdCodes(QByteArrayView publisherId, QByteArrayView skyscraper,
    QByteArrayView largeRectangle, QByteArrayView leaderboard, QByteArrayView banner,
    QByteArrayView linkUnit)
    : m_blocks {adBlock(skyscraper, publisherId), adBlock(largeRectangle, publisherId),
        adBlock(leaderboard, publisherId), adBlock(banner, publisherId),
        adBlock(linkUnit, publisherId)}
{
}

AdCodes::AdCodes(const ProjectSettings &s)
    : AdCodes(s.publisherId.toLocal8Bit(), s.adSnippets.skyscraper.toLocal8Bit(),
        s.adSnippets.largeRectangle.toLocal8Bit(), s.adSnippets.leaderboard.toLocal8Bit(),
        s.adSnippets.banner.toLocal8Bit(), s.adSnippets.linkUnit.toLocal8Bit())
{
}

void AdCodes::insertInto(PageText &page) const
{
    for (int i = 0; i < 5; ++i)
        page.replace(Placeholders[i], m_blocks[i]);
}

QByteArray AdCodes::insertInto(QByteArrayView content) const
{
    // Declared before the page that is given it, so it is destroyed after that page.
    PageTextCache cache;
    PageText page(content.toByteArray(), cache);
    insertInto(page);
    return page.text();
}

} // namespace zelvaro
