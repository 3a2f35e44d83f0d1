/*
 * Fills the ad placeholders of a page with blocks made once, when the object is built. The
 * constructors put the publisher ID into each snippet through Block, and both forms of
 * InsertGoogleCodes then only swap placeholders for the stored blocks.
 */
#include "engine/AdCodes.h"

#include "settings/ProjectSettings.h"

namespace zelvaro {

namespace {

// Entry i here is replaced by m_blocks[i], so this order and that of the constructor's m_blocks
// list must change together.
constexpr QByteArrayView Placeholders[5] = {"%%skyscraper%%", "%%largerectangle%%",
                                            "%%leaderboard%%", "%%banner%%", "%%googlelinks%%"};

QByteArray Block(QByteArrayView snippet, QByteArrayView code)
{
    QByteArray block = snippet.toByteArray();
    // The snippet is searched for the marker, never the publisher ID put in.
    block.replace(QByteArrayView("google_id"), code);
    return block;
}

} // namespace

AdCodes::AdCodes(QByteArrayView GoogleCode, QByteArrayView Skyscraper,
                 QByteArrayView LargerRectangle, QByteArrayView LeaderBoard, QByteArrayView Banner,
                 QByteArrayView GoogleLinks)
    : m_blocks{Block(Skyscraper, GoogleCode), Block(LargerRectangle, GoogleCode),
               Block(LeaderBoard, GoogleCode), Block(Banner, GoogleCode),
               Block(GoogleLinks, GoogleCode)}
{
}

// The temporary byte arrays live until the constructor called here returns, and Block has copied
// what it needs by then.
AdCodes::AdCodes(const ProjectSettings &s)
    : AdCodes(s.publisherId.toLocal8Bit(), s.adSnippets.skyscraper.toLocal8Bit(),
              s.adSnippets.largeRectangle.toLocal8Bit(), s.adSnippets.leaderboard.toLocal8Bit(),
              s.adSnippets.banner.toLocal8Bit(), s.adSnippets.linkUnit.toLocal8Bit())
{
}

void AdCodes::InsertGoogleCodes(PageText &page) const
{
    for (int i = 0; i < 5; ++i)
        page.Replace(Placeholders[i], m_blocks[i]);
}

QByteArray AdCodes::InsertGoogleCodes(QByteArrayView content) const
{
    PageText page(content.toByteArray());
    InsertGoogleCodes(page);
    return page.Text();
}

} // namespace zelvaro
