#include "engine/GenerationRun.h"

#include "engine/PageQueue.h"
#include "pools/FileAccess.h"
#include "pools/SystemCalls.h"
#include "settings/InputValidation.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QHash>

#include <optional>
#include <thread>

#include <sys/stat.h>

namespace zelvaro {

namespace {

QString tr(const char *text)
{
    return QCoreApplication::translate("GenerationRun", text);
}

QString pagesWrittenText(int pagesWritten)
{
    return pagesWritten == 1 ? tr("1 page file was written.")
                             : tr("%1 page files were written.").arg(pagesWritten);
}

} // namespace

QString RunFailure::describe() const
{
    return tr("The run stopped at the file \"%1\": %2. %3")
        .arg(path, reason, pagesWrittenText(pagesWritten));
}

QString describeCancellation(int pagesWritten)
{
    return tr("The run was stopped. %1").arg(pagesWrittenText(pagesWritten));
}

SourceLists listSources(const ProjectSettings &s)
{
    // The order the folders have always been listed in: articles, templates, content blocks.
    SourceLists lists;
    if (!s.articleFolder.isEmpty())
        lists.articles = listArticles(s.articleFolder);
    lists.templates = listTemplates(s.templateFolder);
    if (!s.contentBlockFolder.isEmpty())
        lists.contentBlocks = listContentBlocks(s.contentBlockFolder);
    return lists;
}

namespace {

struct FileIdentity
{
    dev_t device;
    ino_t inode;
    bool operator==(const FileIdentity &other) const
    {
        return device == other.device && inode == other.inode;
    }
};

std::optional<FileIdentity> identityOf(const QString &path)
{
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return std::nullopt;
    return FileIdentity {st.st_dev, st.st_ino};
}

} // namespace

QString sourceClashRefusal(const ProjectSettings &s, const SourceLists &sources,
                           const QList<QByteArray> &outputNames)
{
    const std::optional<FileIdentity> saveFolder = identityOf(s.saveFolder);
    if (!saveFolder)
        return {};
    // The sources that lie in the save folder itself, by their file names there. Folders are
    // compared by identity, so another spelling of the same folder is seen too.
    QHash<QByteArray, QString> inSaveFolder;
    QHash<QString, bool> folderIsSaveFolder;
    const auto consider = [&](const QString &path) {
        if (path.isEmpty())
            return;
        const QFileInfo info(path);
        const QString folder = info.absolutePath();
        auto known = folderIsSaveFolder.find(folder);
        if (known == folderIsSaveFolder.end())
            known = folderIsSaveFolder.insert(folder, identityOf(folder) == saveFolder);
        if (*known)
            inSaveFolder.insert(QFile::encodeName(info.fileName()), path);
    };
    for (const QStringList *list : {&sources.templates, &sources.articles, &sources.contentBlocks}) {
        for (const QString &path : *list)
            consider(path);
    }
    consider(s.linesFile);
    consider(s.indexTemplate);
    if (inSaveFolder.isEmpty())
        return {};
    for (const QByteArray &name : outputNames) {
        const auto source = inSaveFolder.constFind(name);
        if (source != inSaveFolder.constEnd()) {
            return tr("The file \"%1\" is one of the sources of this run and a page would replace "
                      "it. Choose another save folder.")
                .arg(*source);
        }
    }
    return {};
}

void readSources(const ProjectSettings &s, const SourceLists &sources, ContentPools &pools,
                 SourceBudget &budget)
{
    if (!s.articleFolder.isEmpty())
        pools.articles.fill(sources.articles, budget);
    pools.templates.fill(sources.templates, budget);
    if (!s.contentBlockFolder.isEmpty())
        pools.contentBlocks.fill(sources.contentBlocks, budget);
    if (!s.linesFile.isEmpty())
        pools.readLines(s.linesFile);
}

void fillPools(const ProjectSettings &settings, ContentPools &pools)
{
    SourceBudget budget;
    readSources(settings, listSources(settings), pools, budget);
}

GenerationRun::GenerationRun(const ProjectSettings &settings, PageComposer &composer)
    : m_settings(settings), m_composer(composer)
{
}

GenerationRun::~GenerationRun() = default;

int GenerationRun::totalPages() const
{
    return int(m_composer.keywords().size()) + (m_settings.indexTemplate.isEmpty() ? 0 : 1);
}

bool GenerationRun::composeAheadByDefault()
{
    // With one CPU the two threads would only take turns.
    return SystemCalls::availableCpus() > 1;
}

void GenerationRun::writePages()
{
    const int n = int(m_composer.keywords().size());
    if (!m_composeAhead) {
        for (int i = 0; i < n; ++i) {
            if (stopRequested()) {
                m_stopped = true;
                return;
            }
            savePage(m_composer.pageFileName(i), m_composer.composePage(i));
        }
        return;
    }
    // Composing costs CPU and writing costs the kernel: a second thread composes the next pages
    // while this one writes, in list order, so the output and the order of the random draws are
    // those of a plain loop. Only the composer touches the pools and the random source, and only
    // this thread writes and reports.
    PageQueue queue(16);
    std::thread composer([this, n, &queue] {
        try {
            for (int i = 0; i < n; ++i) {
                QByteArray content = m_composer.composePage(i);
                if (!queue.push({m_composer.pageFileName(i), std::move(content)}))
                    break;
            }
            queue.finish();
        } catch (...) {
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

void GenerationRun::writeIndex(const QByteArray &indexTemplate)
{
    savePage(m_composer.indexFileName(), m_composer.composeIndex(indexTemplate));
}

void GenerationRun::savePage(QByteArrayView fileName, QByteArrayView content)
{
    if (!m_writer)
        m_writer = std::make_unique<FolderWriter>(m_settings.saveFolder);
    m_writer->write(fileName, content);
    ++m_written;
    if (m_observer)
        m_observer->pageWritten(m_written, totalPages());
}

namespace {

RunOutcome refused(const QString &refusal, UserPrompts &prompts)
{
    prompts.inform(refusal);
    RunOutcome outcome;
    outcome.status = RunStatus::Refused;
    outcome.message = refusal;
    return outcome;
}

} // namespace

RunOutcome makePages(const ProjectSettings &settings, RandomSource &random, UserPrompts &prompts,
                     RunObserver &observer, const std::atomic<bool> *stopRequested)
{
    const QString refusal = firstRefusal(settings);
    if (!refusal.isEmpty())
        return refused(refusal, prompts);

    RunOutcome outcome;
    bool busy = false;
    std::unique_ptr<GenerationRun> run;
    try {
        const SourceLists sources = listSources(settings);
        ContentPools pools;
        PageComposer composer(settings, pools, random);

        QList<QByteArray> outputNames;
        outputNames.reserve(composer.keywords().size() + 1);
        for (int i = 0; i < composer.keywords().size(); ++i)
            outputNames.append(composer.pageFileName(i));
        if (!settings.indexTemplate.isEmpty())
            outputNames.append(composer.indexFileName());
        const QString clash = sourceClashRefusal(settings, sources, outputNames);
        if (!clash.isEmpty())
            return refused(clash, prompts);

        // Every source is read before the first page, so one that cannot be read fails the run
        // with nothing written.
        SourceBudget budget;
        readSources(settings, sources, pools, budget);
        const QByteArray indexTemplate = settings.indexTemplate.isEmpty()
                                             ? QByteArray()
                                             : FileAccess::readAll(settings.indexTemplate);

        run = std::make_unique<GenerationRun>(settings, composer);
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
            run->writeIndex(indexTemplate);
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
    outcome.status = RunStatus::Completed;
    outcome.message = tr("Pages created!");
    prompts.inform(outcome.message);
    outcome.pagesWritten = run->pagesWritten();
    return outcome;
}

} // namespace zelvaro
