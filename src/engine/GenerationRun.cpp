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

int LinkCountFor(const ProjectSettings &s)
{
    if (s.linkMode == LinkMode::Random)
        return -1;
    const std::optional<qint64> value = linkCountValue(s.linkCount);
    return value ? int(qBound<qint64>(0, *value, qint64(LinkBlocks::Capacity))) : 0;
}

QList<QByteArray> LocalKeywords(const QStringList &keywords)
{
    QList<QByteArray> local;
    local.reserve(keywords.size());
    for (const QString &k : keywords)
        local.append(k.toLocal8Bit());
    return local;
}

} // namespace

QString RunFailure::Describe() const
{
    const QString written = PagesWritten == 1
                                ? QStringLiteral("1 page file was written.")
                                : QStringLiteral("%1 page files were written.").arg(PagesWritten);
    return QStringLiteral("The run stopped at the file \"%1\": %2. %3").arg(Path, Reason, written);
}

QByteArray GetIndexTemplate(const QString &IndexTemplate)
{
    if (!isUsableFile(IndexTemplate))
        return {};
    return FileAccess::readAll(IndexTemplate);
}

void FillPools(const ProjectSettings &s, ContentPools &pools)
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
      m_keywords(LocalKeywords(settings.keywords)),
      m_extension(pageExtension(settings.pageKind).toLatin1()),
      m_headerTag("<img src='" + settings.headerImage.toLocal8Bit() + "'>"),
      m_spellings(m_keywords, m_extension),
      m_links(m_keywords, LinkCountFor(settings), m_extension),
      m_ads(settings)
{
}

GenerationRun::~GenerationRun() = default;

int GenerationRun::TotalPages() const
{
    return int(m_keywords.size()) + (m_settings.indexTemplate.isEmpty() ? 0 : 1);
}

void GenerationRun::ReplaceSpellings(PageText &page, int tokens, const Spelled &keyword)
{
    const SpellingTokens &t = Spellings[tokens];
    page.Replace(t.plain, keyword.plain);
    page.Replace(t.plus, keyword.plus);
    page.Replace(t.minus, keyword.minus);
}

GenerationRun::Spelled GenerationRun::SpellingsOf(int position) const
{
    return {m_keywords.at(position), m_spellings.Plus(position), m_spellings.Minus(position)};
}

QByteArray GenerationRun::Compose(QByteArray pageTemplate, const Spelled *keyword,
                                  const QByteArray &avoid)
{
    const ProjectSettings &s = m_settings;
    PageText page(std::move(pageTemplate));

    if (!s.contentBlockFolder.isEmpty())
        page.Replace("%%contentblock%%", m_pools.randomContentBlock(m_random));
    if (!s.linesFile.isEmpty()) {
        for (const QByteArrayView token : RandomTextTokens)
            page.Replace(token, m_pools.randomLine(m_random));
    }
    if (!s.headerImage.isEmpty())
        page.Replace("%%header%%", m_headerTag);
    if (keyword)
        ReplaceSpellings(page, PageKeyword, *keyword);

    ReplaceSpellings(page, RandomKeyword,
                     SpellingsOf(randomKeywordIndex(m_keywords, avoid, m_random)));

    m_links.DrawLinks(m_linkPositions, m_random);
    LinkBlocks::BuildBlocks(m_linkPositions, m_keywords, m_spellings, m_horizontal, m_vertical);
    page.Replace("%%randomlinkshorizontal%%", m_horizontal);
    page.Replace("%%randomlinksverticle%%", m_vertical);

    if (!s.publisherId.isEmpty())
        m_ads.InsertGoogleCodes(page);
    if (!s.articleFolder.isEmpty())
        page.Replace("%%article%%", m_pools.randomArticle(m_random));
    if (keyword)
        ReplaceSpellings(page, PageKeyword, *keyword);

    for (int n = RandomKeyword + 1; n < 7; ++n) {
        ReplaceSpellings(page, n,
                         SpellingsOf(randomKeywordIndex(m_keywords, avoid, m_random)));
    }
    return page.Text();
}

bool GenerationRun::OnCurrent(const QByteArray &keyword) const
{
    return m_current >= 0 && m_current < m_keywords.size() && m_keywords.at(m_current) == keyword;
}

QByteArray GenerationRun::ComposePage(const QByteArray &keyword)
{
    // The loop knows its position; any other keyword is spelled on the spot.
    const Spelled spelled = OnCurrent(keyword) ? SpellingsOf(m_current)
                                   : Spelled{keyword, PlusSpelling(keyword), MinusSpelling(keyword)};
    return Compose(m_pools.randomTemplate(m_random), &spelled, keyword);
}

QByteArray GenerationRun::ComposeIndex()
{
    static const QByteArray test("test");
    return Compose(GetIndexTemplate(m_settings.indexTemplate), nullptr, test);
}

void GenerationRun::CreatePage(const QByteArray &keyword)
{
    const QByteArray page = ComposePage(keyword);
    SaveFile(OnCurrent(keyword) ? m_spellings.Minus(m_current) : MinusSpelling(keyword), page);
}

void GenerationRun::CreateIndex()
{
    SaveFile("index", ComposeIndex());
}

bool GenerationRun::ComposeAheadByDefault()
{
    // With one CPU the two threads would only take turns.
    cpu_set_t set;
    CPU_ZERO(&set);
    return sched_getaffinity(0, sizeof set, &set) != 0 || CPU_COUNT(&set) > 1;
}

void GenerationRun::CreatePages()
{
    if (!m_composeAhead) {
        for (qsizetype i = 0; i < m_keywords.size(); ++i) {
            m_current = int(i);
            CreatePage(m_keywords.at(i));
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
                QByteArray content = ComposePage(m_keywords.at(i));
                if (!queue.Push({m_spellings.Minus(int(i)), std::move(content)}))
                    break;
            }
            m_current = -1;
            queue.Finish();
        } catch (...) {
            m_current = -1;
            queue.Finish(std::current_exception());
        }
    });
    try {
        while (std::optional<PageQueue::Page> page = queue.Pop())
            SaveFile(page->name, page->content);
    } catch (...) {
        queue.Stop();
        composer.join();
        throw;
    }
    composer.join();
}

void GenerationRun::SaveFile(QByteArrayView Keyword3, QByteArrayView content)
{
    if (!m_writer)
        m_writer = std::make_unique<FileAccess::FolderWriter>(m_settings.saveFolder);
    QByteArray name;
    name.reserve(Keyword3.size() + m_extension.size());
    name.append(Keyword3).append(m_extension);
    m_writer->write(name, content);
    ++m_written;
    if (m_observer)
        m_observer->PageWritten(m_written, TotalPages());
}

RunOutcome MakePages(const ProjectSettings &settings, ContentPools &pools, RandomSource &random,
                     UserPrompts &prompts, RunObserver &observer)
{
    RunOutcome outcome;
    const QString refusal = firstRefusal(settings);
    if (!refusal.isEmpty()) {
        prompts.inform(refusal);
        outcome.Status = RunStatus::Refused;
        outcome.Message = refusal;
        return outcome;
    }

    bool busy = false;
    std::unique_ptr<GenerationRun> run;
    try {
        FillPools(settings, pools);
        run = std::make_unique<GenerationRun>(settings, pools, random);
        run->SetObserver(&observer);
        observer.RunBusy(run->TotalPages());
        busy = true;
        run->CreatePages();
        if (!settings.indexTemplate.isEmpty())
            run->CreateIndex();
    } catch (const FileSystemError &error) {
        outcome.Status = RunStatus::Failed;
        outcome.Failure = {error.path(), error.reason(), run ? run->PagesWritten() : 0};
        outcome.Message = outcome.Failure.Describe();
        if (busy)
            observer.RunIdle();
        observer.RunFailed(outcome.Failure);
        return outcome;
    }
    observer.RunIdle();
    prompts.inform(PagesCreatedMessage);
    outcome.Status = RunStatus::Completed;
    outcome.Message = PagesCreatedMessage;
    return outcome;
}

} // namespace zelvaro
