#include "engine/GenerationRun.h"

#include "settings/InputValidation.h"
#include "settings/LinkCount.h"
#include "engine/PageQueue.h"

#include <optional>
#include <thread>

#include <sched.h>

namespace zelvaro {

namespace {

constexpr QByteArrayView RandomTextTokens[6] = {"%%randomtext%%",  "%%randomtext1%%",
                                                "%%randomtext2%%", "%%randomtext3%%",
                                                "%%randomtext4%%", "%%randomtext5%%"};

struct SpellingTokens
{
    QByteArrayView plain, plus, minus;
};

// The keyword, the random keyword, then random keywords 1 to 5.
constexpr SpellingTokens Spellings[7] = {
    {"%%key word%%", "%%key+word%%", "%%key-word%%"},
    {"%%random keyword%%", "%%random+keyword%%", "%%random-keyword%%"},
    {"%%random keyword1%%", "%%random+keyword1%%", "%%random-keyword1%%"},
    {"%%random keyword2%%", "%%random+keyword2%%", "%%random-keyword2%%"},
    {"%%random keyword3%%", "%%random+keyword3%%", "%%random-keyword3%%"},
    {"%%random keyword4%%", "%%random+keyword4%%", "%%random-keyword4%%"},
    {"%%random keyword5%%", "%%random+keyword5%%", "%%random-keyword5%%"}};
constexpr int PageKeyword = 0;
constexpr int RandomKeyword = 1;

int linkCountFor(const ProjectSettings &s)
{
    if (s.linkMode == LinkMode::Random)
        return -1;
    const std::optional<qint64> value = linkCountValue(s.linkCount);
    return value ? int(qBound<qint64>(0, *value, qint64(LinkBlocks::Capacity))) : 0;
}

QList<QByteArray> localKeywords(const QStringList &keywords)
{
    QList<QByteArray> local;
    local.reserve(keywords.size());
    for (const QString &k : keywords)
        local.append(k.toLocal8Bit());
    return local;
}

} // namespace

QString RunFailure::describe() const
{
    const QString written = pagesWritten == 1
                                ? QStringLiteral("1 page file was written.")
                                : QStringLiteral("%1 page files were written.").arg(pagesWritten);
    return QStringLiteral("The run stopped at the file \"%1\": %2. %3").arg(path, reason, written);
}

QString describeCancellation(int pagesWritten)
{
    const QString written = pagesWritten == 1
                                ? QStringLiteral("1 page file was written.")
                                : QStringLiteral("%1 page files were written.").arg(pagesWritten);
    return QStringLiteral("The run was stopped. %1").arg(written);
}

QByteArray readIndexTemplate(const QString &IndexTemplate)
{
    if (!isUsableFile(IndexTemplate))
        return {};
    return FileAccess::readAll(IndexTemplate);
}

void fillPools(const ProjectSettings &s, ContentPools &pools)
{
    if (!s.articleFolder.isEmpty())
        pools.articlePaths = listArticles(s.articleFolder);
    pools.templatePaths = listTemplates(s.templateFolder);
    if (!s.contentBlockFolder.isEmpty())
        pools.contentBlockPaths = listContentBlocks(s.contentBlockFolder);
    // The counts come from the lists just made: one listing per folder, and the pickers' index
    // can never run past the list even if a folder changes meanwhile.
    pools.templateCount = int(pools.templatePaths.size());
    if (!s.linesFile.isEmpty()) {
        pools.lineCount = 0;
        pools.readLines(s.linesFile, pools.lineCount);
    }
    if (!s.articleFolder.isEmpty())
        pools.articleCount = int(pools.articlePaths.size());
    if (!s.contentBlockFolder.isEmpty())
        pools.contentBlockCount = int(pools.contentBlockPaths.size());
}

GenerationRun::GenerationRun(const ProjectSettings &settings, ContentPools &pools,
                             RandomSource &random)
    : m_settings(settings),
      m_pools(pools),
      m_random(random),
      m_keywords(localKeywords(settings.keywords)),
      m_extension(pageExtension(settings.pageKind).toLatin1()),
      m_headerTag("<img src='" + settings.headerImage.toLocal8Bit() + "'>"),
      m_spellings(m_keywords, m_extension),
      m_links(m_keywords, linkCountFor(settings), m_extension),
      m_ads(settings)
{
}

GenerationRun::~GenerationRun() = default;

int GenerationRun::totalPages() const
{
    return int(m_keywords.size()) + (m_settings.indexTemplate.isEmpty() ? 0 : 1);
}

void GenerationRun::replaceSpellings(PageText &page, int tokens, const Spelled &keyword)
{
    const SpellingTokens &t = Spellings[tokens];
    page.replace(t.plain, keyword.plain);
    page.replace(t.plus, keyword.plus);
    page.replace(t.minus, keyword.minus);
}

GenerationRun::Spelled GenerationRun::spellingsOf(int position) const
{
    return {m_keywords.at(position), m_spellings.plus(position), m_spellings.minus(position)};
}

QByteArray GenerationRun::compose(QByteArray pageTemplate, const Spelled *keyword,
                                  const QByteArray &avoid)
{
    const ProjectSettings &s = m_settings;
    PageText page(std::move(pageTemplate));

    if (!s.contentBlockFolder.isEmpty())
        page.replace("%%contentblock%%", m_pools.randomContentBlock(m_random));
    if (!s.linesFile.isEmpty()) {
        for (const QByteArrayView token : RandomTextTokens)
            page.replace(token, m_pools.randomLine(m_random));
    }
    if (!s.headerImage.isEmpty())
        page.replace("%%header%%", m_headerTag);
    if (keyword)
        replaceSpellings(page, PageKeyword, *keyword);

    replaceSpellings(page, RandomKeyword,
                     spellingsOf(randomKeywordIndex(m_keywords, avoid, m_random)));

    m_links.drawLinks(m_linkPositions, m_random);
    LinkBlocks::buildBlocks(m_linkPositions, m_keywords, m_spellings, m_horizontal, m_vertical);
    page.replace("%%randomlinkshorizontal%%", m_horizontal);
    page.replace("%%randomlinksverticle%%", m_vertical);

    if (!s.publisherId.isEmpty())
        m_ads.insertInto(page);
    if (!s.articleFolder.isEmpty())
        page.replace("%%article%%", m_pools.randomArticle(m_random));
    if (keyword)
        replaceSpellings(page, PageKeyword, *keyword);

    for (int n = RandomKeyword + 1; n < 7; ++n) {
        replaceSpellings(page, n,
                         spellingsOf(randomKeywordIndex(m_keywords, avoid, m_random)));
    }
    return page.text();
}

bool GenerationRun::onCurrent(const QByteArray &keyword) const
{
    return m_current >= 0 && m_current < m_keywords.size() && m_keywords.at(m_current) == keyword;
}

QByteArray GenerationRun::composePage(const QByteArray &keyword)
{
    // The loop knows its position; any other keyword is spelled on the spot.
    const Spelled spelled = onCurrent(keyword) ? spellingsOf(m_current)
                                   : Spelled{keyword, plusSpelling(keyword), minusSpelling(keyword)};
    return compose(m_pools.randomTemplate(m_random), &spelled, keyword);
}

QByteArray GenerationRun::composeIndex()
{
    static const QByteArray test("test");
    return compose(readIndexTemplate(m_settings.indexTemplate), nullptr, test);
}

void GenerationRun::writePage(const QByteArray &keyword)
{
    const QByteArray page = composePage(keyword);
    savePage(onCurrent(keyword) ? m_spellings.minus(m_current) : minusSpelling(keyword), page);
}

void GenerationRun::writeIndex()
{
    savePage("index", composeIndex());
}

bool GenerationRun::composeAheadByDefault()
{
    // With one CPU the two threads would only take turns.
    cpu_set_t set;
    CPU_ZERO(&set);
    return sched_getaffinity(0, sizeof set, &set) != 0 || CPU_COUNT(&set) > 1;
}

void GenerationRun::writePages()
{
    if (!m_composeAhead) {
        for (qsizetype i = 0; i < m_keywords.size(); ++i) {
            if (stopRequested()) {
                m_stopped = true;
                break;
            }
            m_current = int(i);
            writePage(m_keywords.at(i));
        }
        m_current = -1;
        return;
    }
    // Composing costs CPU and writing costs the kernel: a second thread composes the next pages
    // while this one writes, in list order, so the output and the order of the random draws are
    // those of a plain loop. Only the composer touches the pools and the random source, and only
    // this thread writes and reports.
    const qsizetype n = m_keywords.size();
    PageQueue queue(16);
    std::thread composer([this, n, &queue] {
        try {
            for (qsizetype i = 0; i < n; ++i) {
                m_current = int(i);
                QByteArray content = composePage(m_keywords.at(i));
                if (!queue.push({m_spellings.minus(int(i)), std::move(content)}))
                    break;
            }
            m_current = -1;
            queue.finish();
        } catch (...) {
            m_current = -1;
            queue.finish(std::current_exception());
        }
    });
    try {
        while (std::optional<PageQueue::Page> page = queue.pop()) {
            if (stopRequested()) {
                m_stopped = true;
                break;
            }
            savePage(page->name, page->content);
        }
        queue.stop();
    } catch (...) {
        queue.stop();
        composer.join();
        throw;
    }
    composer.join();
}

void GenerationRun::savePage(QByteArrayView Keyword3, QByteArrayView content)
{
    if (!m_writer)
        m_writer = std::make_unique<FileAccess::FolderWriter>(m_settings.saveFolder);
    QByteArray name;
    name.reserve(Keyword3.size() + m_extension.size());
    name.append(Keyword3).append(m_extension);
    m_writer->write(name, content);
    ++m_written;
    if (m_observer)
        m_observer->pageWritten(m_written, totalPages());
}

RunOutcome makePages(const ProjectSettings &settings, RandomSource &random, UserPrompts &prompts,
                     RunObserver &observer, const std::atomic<bool> *stopRequested)
{
    ContentPools pools;
    RunOutcome outcome;
    const QString refusal = firstRefusal(settings);
    if (!refusal.isEmpty()) {
        prompts.inform(refusal);
        outcome.status = RunStatus::Refused;
        outcome.message = refusal;
        return outcome;
    }

    bool busy = false;
    std::unique_ptr<GenerationRun> run;
    try {
        fillPools(settings, pools);
        run = std::make_unique<GenerationRun>(settings, pools, random);
        run->setObserver(&observer);
        run->setStopFlag(stopRequested);
        observer.runStarted(run->totalPages());
        busy = true;
        run->writePages();
        if (run->stopped()) {
            outcome.status = RunStatus::Cancelled;
            outcome.pagesWritten = run->pagesWritten();
            outcome.message = describeCancellation(outcome.pagesWritten);
            observer.runEnded();
            observer.runCancelled(outcome.pagesWritten);
            return outcome;
        }
        if (!settings.indexTemplate.isEmpty())
            run->writeIndex();
    } catch (const FileSystemError &error) {
        outcome.status = RunStatus::Failed;
        outcome.failure = {error.path(), error.reason(), run ? run->pagesWritten() : 0};
        outcome.message = outcome.failure.describe();
        outcome.pagesWritten = outcome.failure.pagesWritten;
        if (busy)
            observer.runEnded();
        observer.runFailed(outcome.failure);
        return outcome;
    }
    observer.runEnded();
    prompts.inform(PagesCreatedMessage);
    outcome.status = RunStatus::Completed;
    outcome.message = PagesCreatedMessage;
    outcome.pagesWritten = run->pagesWritten();
    return outcome;
}

} // namespace zelvaro
