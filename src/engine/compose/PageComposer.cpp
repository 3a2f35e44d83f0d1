#include "engine/compose/PageComposer.h"

#include "engine/compose/SpunText.h"
#include "settings/LinkCount.h"

#include <QFile>
#include <QHash>

#include <algorithm>
#include <limits>
#include <optional>

namespace zelvaro {

namespace {

constexpr QByteArrayView RandomTextTokens[6] = {"%%randomtext%%", "%%randomtext1%%",
    "%%randomtext2%%", "%%randomtext3%%", "%%randomtext4%%", "%%randomtext5%%"};

struct SpellingTokens
{
    QByteArrayView plain, plus, minus;
};

// The keyword, the random keyword, then random keywords 1 to 5.
constexpr SpellingTokens Spellings[7] = {{"%%key word%%", "%%key+word%%", "%%key-word%%"},
    {"%%random keyword%%", "%%random+keyword%%", "%%random-keyword%%"},
    {"%%random keyword1%%", "%%random+keyword1%%", "%%random-keyword1%%"},
    {"%%random keyword2%%", "%%random+keyword2%%", "%%random-keyword2%%"},
    {"%%random keyword3%%", "%%random+keyword3%%", "%%random-keyword3%%"},
    {"%%random keyword4%%", "%%random+keyword4%%", "%%random-keyword4%%"},
    {"%%random keyword5%%", "%%random+keyword5%%", "%%random-keyword5%%"}};
constexpr int PageKeyword = 0;
constexpr int RandomKeyword = 1;

QList<QByteArray> localKeywords(const QStringList &keywords)
{
    QList<QByteArray> local;
    local.reserve(keywords.size());
    for (const QString &k : keywords)
        local.append(k.toLocal8Bit());
    return local;
}

} // namespace

PageComposer::PageComposer(
    const ProjectSettings &settings, const ContentPools &pools, RandomSource &random)
    : PageComposer(settings, pools, drawRunSeed(random))
{
}

PageComposer::PageComposer(
    const ProjectSettings &settings, const ContentPools &pools, quint64 runSeed)
    : PageComposer(settings, pools, runSeed, linksPerBlock(settings))
{
}

PageComposer::PageComposer(
    const ProjectSettings &settings, const ContentPools &pools, quint64 runSeed, int linksPerBlock)
    : m_settings(settings)
    , m_pools(pools)
    , m_runSeed(runSeed)
    , m_linksPerBlock(linksPerBlock)
    , m_extension(pageExtension(settings.pageKind).toLatin1())
    , m_headerTag("<img src='" + settings.headerImage.toLocal8Bit() + "'>")
    // The keywords' own copies in the local 8-bit encoding are needed only to make the
    // spellings, which hold them from then on.
    , m_spellings(localKeywords(settings.keywords), m_extension)
    , m_links(m_spellings, linksPerBlock)
    , m_ads(settings)
{
    numberFiles();
    chooseGuaranteedLinks();
    const DataTable &data = settings.data;
    if (data.rowCount() == m_spellings.count()) {
        for (qsizetype column = 0; column < data.columnCount(); ++column) {
            if (column != data.keywordColumn())
                m_columnTokens.push_back({"%%" + data.columnNames().at(column) + "%%", column});
        }
    }
}

void PageComposer::numberFiles()
{
    const int n = int(m_spellings.count());
    QHash<QByteArray, int> fileByName;
    fileByName.reserve(n);
    m_fileOf.resize(size_t(n));
    for (int i = 0; i < n; ++i) {
        // A view of the spellings' buffer, which outlives the table.
        const QByteArrayView view = pageFileName(i);
        const QByteArray name = QByteArray::fromRawData(view.data(), view.size());
        auto it = fileByName.find(name);
        if (it == fileByName.end()) {
            it = fileByName.insert(name, int(fileByName.size()));
            m_lastPositionOfFile.push_back(i);
        } else {
            m_lastPositionOfFile[size_t(*it)] = i;
        }
        m_fileOf[size_t(i)] = *it;
    }
    if (!m_settings.indexTemplate.isEmpty())
        m_indexFile = fileByName.value(indexFileName(), -1);
    // A page links to each other file once at most.
    m_linkRoom = std::max(0, std::min(m_links.mostLinks(), fileCount() - 1));
    static_assert(MaxKeywords < std::numeric_limits<quint16>::max());
    m_linkedFiles = std::make_unique_for_overwrite<quint16[]>(size_t(n) * size_t(m_linkRoom));
    m_linkedCounts.assign(size_t(n), 0);
}

QStringList PageComposer::fileNames() const
{
    QStringList names;
    names.reserve(fileCount());
    for (int file = 0; file < fileCount(); ++file)
        names.append(fileName(file));
    return names;
}

QString PageComposer::fileName(int file) const
{
    return QFile::decodeName(pageFileName(m_lastPositionOfFile[size_t(file)]).toByteArray());
}

void PageComposer::chooseGuaranteedLinks()
{
    // Every page file is linked from another one by a single cycle through the files, in an
    // order shuffled by a stream of the run seed of its own (the position after the index
    // page's): the page a file ends up holding gets, as its first link, the next file in the
    // cycle instead of its first draw. Every other draw, and so every block's size, stays as
    // it was, and the same seed makes the same cycle. A page the index page replaces is left out
    // of the cycle: its links would be gone.
    m_guaranteedLink.assign(m_spellings.count(), -1);
    std::vector<int> cycle = m_lastPositionOfFile;
    if (m_indexFile >= 0)
        cycle.erase(cycle.begin() + m_indexFile);
    const int files = int(cycle.size());
    if (!m_settings.linkAll || files < 2 || m_linksPerBlock == 0)
        return;
    RandomSource order = pageStream(m_runSeed, int(m_spellings.count()) + 1);
    for (int k = files - 1; k > 0; --k)
        std::swap(cycle[size_t(k)], cycle[size_t(order.randomInt(0, k))]);
    for (int k = 0; k < files; ++k)
        m_guaranteedLink[size_t(cycle[size_t(k)])] = cycle[size_t((k + 1) % files)];
}

void PageComposer::recordLinks(int position, Scratch &scratch) const
{
    quint16 *const linked = m_linkedFiles.get() + size_t(position) * size_t(m_linkRoom);
    int count = 0;
    std::vector<int> &seenBy = scratch.seenBy;
    if (seenBy.size() != m_lastPositionOfFile.size())
        seenBy.assign(m_lastPositionOfFile.size(), 0);
    const int own = m_fileOf[size_t(position)];
    for (const int target : scratch.linkPositions) {
        const int file = m_fileOf[size_t(target)];
        if (file != own && seenBy[size_t(file)] != position + 1) {
            Q_ASSERT(count < m_linkRoom);
            seenBy[size_t(file)] = position + 1;
            linked[count++] = quint16(file);
        }
    }
    m_linkedCounts[size_t(position)] = quint16(count);
    // A page composed again (a preview) must count its links afresh.
    for (int k = 0; k < count; ++k)
        seenBy[size_t(linked[k])] = 0;
}

quint64 PageComposer::drawRunSeed(RandomSource &random)
{
    // Three draws of 21 bits: a clock-mixed source gives a fresh seed, a seeded one its own.
    quint64 seed = 0;
    for (int i = 0; i < 3; ++i)
        seed = (seed << 21) | quint64(random.randomInt(0, (1 << 21) - 1));
    return seed;
}

RandomSource PageComposer::pageStream(quint64 runSeed, int position)
{
    // SplitMix64's finaliser over the seed and the position, so neighbouring positions get
    // unrelated streams.
    quint64 z = runSeed ^ (quint64(position) + 1) * 0x9e3779b97f4a7c15ULL;
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
    return RandomSource(z ^ (z >> 31));
}

void PageComposer::replaceSpellings(PageText &page, int tokens, const Spelled &keyword)
{
    const SpellingTokens &t = Spellings[tokens];
    // Keywords go in as typed: nothing in them is a placeholder.
    page.replace(t.plain, keyword.plain, PageText::Insertion::Literal);
    page.replace(t.plus, keyword.plus, PageText::Insertion::Literal);
    page.replace(t.minus, keyword.minus, PageText::Insertion::Literal);
}

void PageComposer::fillColumns(PageText &page, int position) const
{
    // The cells stay in the settings' table, which outlives every page of the run. A cell goes
    // in once: the columns it names are not filled, or cells naming each other would double the
    // page with every column.
    for (const ColumnToken &column : m_columnTokens) {
        const QByteArrayView cell = m_settings.data.cell(position, column.column);
        page.replace(column.token, QByteArray::fromRawData(cell.data(), cell.size()),
            PageText::Insertion::Cell);
    }
}

QByteArray PageComposer::withColumns(QByteArray value, int position, Scratch &scratch) const
{
    // A content block, line or article gets its row's cells before it goes into the page, so
    // that no step after it searches cells for columns.
    if (position < 0 || m_columnTokens.empty() || !value.contains("%%"))
        return value;
    PageText text(std::move(value), scratch.valueCache);
    fillColumns(text, position);
    return text.text();
}

PageComposer::Spelled PageComposer::spellingsOf(int position) const
{
    // Views into the spellings' buffer: no reference counted, since keywords are drawn at random
    // by every thread.
    return {m_spellings.plain(position), m_spellings.plus(position), m_spellings.minus(position)};
}

std::optional<RandomSource> PageComposer::fillSourceText(
    PageText &page, RandomSource &random, int position, Scratch &scratch) const
{
    const ProjectSettings &s = m_settings;
    // First, so that a cell may hold placeholders of every later step. The index page has no
    // row.
    if (position >= 0)
        fillColumns(page, position);
    if (!s.contentBlockFolder.isEmpty()) {
        page.replace(
            "%%contentblock%%", withColumns(m_pools.randomContentBlock(random), position, scratch));
    }
    if (!s.linesFile.isEmpty()) {
        for (const QByteArrayView token : RandomTextTokens)
            page.replace(token, withColumns(m_pools.randomLine(random), position, scratch));
    }
    // Spun text is read in what the user wrote, before any markup of ours goes in; its choices
    // come from a stream of their own, so every other draw stays what it is without them.
    std::optional<RandomSource> choices;
    if (s.spin) {
        choices = SpunText::choiceStream(
            m_runSeed, position >= 0 ? position : int(m_spellings.count()));
        page.reset(SpunText::spin(page.text(), *choices));
    }
    return choices;
}

QByteArray PageComposer::compose(QByteArray pageTemplate, const Spelled *keyword,
    const QByteArray &avoid, RandomSource &random, int position, Scratch &scratch,
    std::vector<PageSlice> *slices) const
{
    const ProjectSettings &s = m_settings;
    PageText page(std::move(pageTemplate), scratch.textCache);
    std::optional<RandomSource> choices = fillSourceText(page, random, position, scratch);
    if (!s.headerImage.isEmpty())
        page.replace("%%header%%", m_headerTag);
    if (keyword)
        replaceSpellings(page, PageKeyword, *keyword);

    replaceSpellings(page, RandomKeyword, spellingsOf(m_spellings.randomOther(avoid, random)));

    std::vector<int> &links = scratch.linkPositions;
    m_links.drawLinks(links, random);
    if (position >= 0 && !links.empty() && m_guaranteedLink[size_t(position)] >= 0)
        links.front() = m_guaranteedLink[size_t(position)];
    if (position >= 0) { // for recordLinks, which looks them up in a random order
        for (const int target : links)
            __builtin_prefetch(&m_fileOf[size_t(target)]);
    }
    LinkBlocks::buildBlocks(links, m_spellings, scratch.horizontal, scratch.vertical);
    const bool horizontal = page.replace(
        "%%randomlinkshorizontal%%", scratch.horizontal, PageText::Insertion::Literal);
    const bool vertical
        = page.replace("%%randomlinksverticle%%", scratch.vertical, PageText::Insertion::Literal);
    if (position >= 0) {
        if (horizontal || vertical)
            recordLinks(position, scratch);
        else
            m_linkedCounts[size_t(position)] = 0;
    }

    if (!s.publisherId.isEmpty())
        m_ads.insertInto(page);
    if (!s.articleFolder.isEmpty()) {
        // Its cells spin with it, as a template's, a content block's and a line's do.
        QByteArray article = withColumns(m_pools.randomArticle(random), position, scratch);
        page.replace("%%article%%", choices ? SpunText::spin(article, *choices) : article);
    }
    // Articles, and cells they brought in, may hold the page keyword's placeholders.
    if (keyword)
        replaceSpellings(page, PageKeyword, *keyword);

    for (int n = RandomKeyword + 1; n < 7; ++n) {
        replaceSpellings(page, n, spellingsOf(m_spellings.randomOther(avoid, random)));
    }
    if (slices) {
        slices->clear();
        page.text(*slices, PageSlice::WorthListing);
    }
    return page.text();
}

QByteArray PageComposer::composePage(
    int position, Scratch &scratch, std::vector<PageSlice> *slices) const
{
    const Spelled spelled = spellingsOf(position);
    RandomSource random = pageStream(m_runSeed, position);
    QByteArray pageTemplate = m_pools.randomTemplate(random);
    try {
        return compose(
            std::move(pageTemplate), &spelled, spelled.plain, random, position, scratch, slices);
    } catch (PageTooLarge &tooLarge) {
        tooLarge.position = position;
        throw;
    }
}

std::vector<QByteArrayView> PageComposer::heldTexts() const
{
    std::vector<QByteArrayView> texts = m_pools.heldTexts();
    m_ads.appendBlocks(texts);
    texts.push_back(m_headerTag);
    return texts;
}

QByteArray PageComposer::composeIndex(const QByteArray &indexTemplate)
{
    // The index page has no keyword of its own; random keywords avoid this word instead.
    static const QByteArray avoid("test");
    RandomSource random = pageStream(m_runSeed, int(m_spellings.count()));
    try {
        return compose(indexTemplate, nullptr, avoid, random, -1, m_scratch);
    } catch (PageTooLarge &tooLarge) {
        tooLarge.position = keywordCount();
        throw;
    }
}

} // namespace zelvaro
