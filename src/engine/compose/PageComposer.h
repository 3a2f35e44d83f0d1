#pragma once

#include "engine/compose/AdCodes.h"
#include "engine/compose/KeywordSpellings.h"
#include "engine/compose/LinkBlocks.h"
#include "engine/compose/PageText.h"
#include "pools/ContentPools.h"
#include "pools/RandomSource.h"
#include "settings/ProjectSettings.h"

#include <QByteArray>
#include <QList>
#include <QStringList>

#include <memory>
#include <optional>
#include <span>
#include <vector>

namespace zelvaro {

// Composes the pages of one run: a random template with its placeholders filled, in their fixed
// order, from the keyword's row of data, the pools, the keywords, the link blocks and the ad
// blocks. Writes nothing.
class PageComposer
{
public:
    // settings and pools must outlive the composer; pools must not change meanwhile. The run's
    // seed is drawn from random once; every page then draws from a stream of its own, made from
    // that seed and the page's position, so a page is the same whatever was composed before it.
    // linksPerBlock is the link count as firstRefusal accepted it (RandomLinkCount for the random
    // mode); without it, it is taken from settings.
    PageComposer(const ProjectSettings &settings, const ContentPools &pools, RandomSource &random);
    PageComposer(const ProjectSettings &settings, const ContentPools &pools, quint64 runSeed);
    PageComposer(const ProjectSettings &settings, const ContentPools &pools, quint64 runSeed,
        int linksPerBlock);

    // A seed for a run, drawn from random: the same for the same seeded source.
    static quint64 drawRunSeed(RandomSource &random);
    // The stream of the page at position; the index page's is at position keywordCount().
    static RandomSource pageStream(quint64 runSeed, int position);
    quint64 runSeed() const { return m_runSeed; }

    // How many keywords the run has, and the one at position in the local 8-bit encoding,
    // viewed in the composer's buffers: valid as long as the composer.
    int keywordCount() const { return m_spellings.count(); }
    QByteArray keyword(int position) const { return m_spellings.plain(position); }
    // The file name of the page of the keyword at position (pageFileNameFor's), viewed in the
    // composer's buffers: valid as long as the composer.
    QByteArrayView pageFileName(int position) const { return m_spellings.fileName(position); }
    // "index" and the extension.
    QByteArray indexFileName() const { return "index" + m_extension; }

    // What composing keeps from page to page so that its room is reused: one per thread.
    class Scratch
    {
    public:
        Scratch() = default;
        Scratch(const Scratch &) = delete;
        Scratch &operator=(const Scratch &) = delete;

    private:
        friend class PageComposer;
        PageTextCache textCache;
        PageTextCache valueCache; // for the sources a page takes in, while the page is composed
        std::vector<int> linkPositions;
        QByteArray horizontal;
        QByteArray vertical;
        std::vector<int> seenBy; // by file: the last position that linked to it, plus one
    };

    // The page of the keyword at position. A page that would be larger than
    // PageText::LargestPage throws PageTooLarge with its position.
    QByteArray composePage(int position) { return composePage(position, m_scratch); }
    // The same page, composed with scratch. Several threads may compose at once, each with a
    // scratch of its own and other positions, as long as none uses the overload above or
    // composeIndex meanwhile.
    // With slices, sets them to the page's long stretches that are views of the sources
    // (PageSlice::WorthListing bytes or more), in page order.
    QByteArray composePage(
        int position, Scratch &scratch, std::vector<PageSlice> *slices = nullptr) const;

    // The buffers pages are made of that stay as they are while the composer lives: the
    // sources held in memory, the ad blocks and the header image tag.
    std::vector<QByteArrayView> heldTexts() const;
    const KeywordSpellings &spellings() const { return m_spellings; }

    // The distinct page files of the run, numbered in the order their names first appear, and
    // the file the keyword at position writes.
    int fileCount() const { return int(m_lastPositionOfFile.size()); }
    int fileOf(int position) const { return m_fileOf[size_t(position)]; }
    // The page file the index page replaces (a keyword named like it), or -1: a run with an
    // index page writes it last, over that keyword's page.
    int indexFile() const { return m_indexFile; }
    // The page files' names by file number, decoded as file names are.
    QStringList fileNames() const;
    QString fileName(int file) const;
    // Whether the page at position is the one its file ends up holding: the last keyword that
    // makes that file name.
    bool isLastOfFile(int position) const
    {
        return m_lastPositionOfFile[size_t(fileOf(position))] == position;
    }
    // The other page files the page last composed at position links to, each once; empty when
    // that page held no link block. Read it once composing has ended.
    std::span<const quint16> linkedFiles(int position) const
    {
        return {m_linkedFiles.get() + size_t(position) * size_t(m_linkRoom),
            m_linkedCounts[size_t(position)]};
    }
    // The index page: indexTemplate with every placeholder but the page keyword's filled.
    QByteArray composeIndex(const QByteArray &indexTemplate);

private:
    // A keyword in its plain, plus and minus spellings.
    struct Spelled
    {
        QByteArray plain, plus, minus;
    };
    Spelled spellingsOf(int position) const;
    static void replaceSpellings(PageText &page, int tokens, const Spelled &keyword);
    void fillColumns(PageText &page, int position) const;
    QByteArray withColumns(QByteArray value, int position, Scratch &scratch) const;
    // The first steps of compose: the row's cells, a content block and the random lines, then
    // spin over all of it. Returns the stream spin drew from, which the article's spin goes on
    // with; none when spin is off.
    std::optional<RandomSource> fillSourceText(
        PageText &page, RandomSource &random, int position, Scratch &scratch) const;
    QByteArray compose(QByteArray pageTemplate, const Spelled *keyword, const QByteArray &avoid,
        RandomSource &random, int position, Scratch &scratch,
        std::vector<PageSlice> *slices = nullptr) const;
    void numberFiles();
    void chooseGuaranteedLinks();
    void recordLinks(int position, Scratch &scratch) const;

    const ProjectSettings &m_settings;
    const ContentPools &m_pools;
    quint64 m_runSeed;
    int m_linksPerBlock;
    QByteArray m_extension;
    QByteArray m_headerTag;
    KeywordSpellings m_spellings;
    LinkBlocks m_links;
    AdCodes m_ads;
    // "%%NAME%%" of every column that fills placeholders, and the column it is.
    struct ColumnToken
    {
        QByteArray token;
        qsizetype column;
    };
    std::vector<ColumnToken> m_columnTokens;
    int m_indexFile = -1;
    // Read-only once made: shared by every thread that composes.
    std::vector<int> m_fileOf; // by position
    std::vector<int> m_lastPositionOfFile; // the keyword whose page a file ends up holding
    std::vector<int> m_guaranteedLink; // by position: the keyword its first link goes to, or -1
    // By position, m_linkRoom files each, of which m_linkedCounts tell how many are used; each
    // page's entry is written only by the thread composing it. Left unwritten, the room costs
    // no memory: a run whose templates hold no link block never touches it.
    int m_linkRoom = 0;
    // Two bytes a file: a run has at most MaxKeywords keyword files and the index page.
    std::unique_ptr<quint16[]> m_linkedFiles;
    mutable std::vector<quint16> m_linkedCounts;
    Scratch m_scratch; // the calling thread's
};

} // namespace zelvaro
