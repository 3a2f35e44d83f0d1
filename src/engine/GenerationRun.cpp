#include "engine/GenerationRun.h"

#include "engine/PageQueue.h"
#include "engine/RunPreparation.h"
#include "pools/FileAccess.h"
#include "pools/SystemCalls.h"
#include "settings/InputValidation.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSet>
#include <QUrl>
#include <QXmlStreamWriter>

#include <chrono>
#include <climits>
#include <condition_variable>
#include <mutex>
#include <new>
#include <optional>
#include <thread>
#include <vector>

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
    if (path.isEmpty())
        return tr("The run stopped: %1. %2").arg(reason, pagesWrittenText(pagesWritten));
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
    struct stat st
    {
    };
    if (SystemCalls::statusOf(QFile::encodeName(path), st) != 0)
        return std::nullopt;
    return FileIdentity {st.st_dev, st.st_ino};
}

} // namespace

QString sourceClashRefusal(
    const ProjectSettings &s, const SourceLists &sources, const QList<QByteArray> &outputNames)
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
    for (const QStringList *list :
        {&sources.templates, &sources.articles, &sources.contentBlocks}) {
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

void readSources(
    const ProjectSettings &s, const SourceLists &sources, ContentPools &pools, SourceBudget &budget)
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
    : m_settings(settings)
    , m_composer(composer)
{
}

GenerationRun::~GenerationRun() = default;

int GenerationRun::totalPages() const
{
    return int(m_composer.keywords().size()) + (m_settings.indexTemplate.isEmpty() ? 0 : 1);
}

int GenerationRun::defaultWriterThreads()
{
    // With one CPU the threads would only take turns. Writing is mostly the kernel's work, which
    // a few threads overlap well given the CPUs for it; more only contend for the folder.
    const int cpus = SystemCalls::availableCpus();
    if (cpus <= 1)
        return 0;
    return cpus < 4 ? 1 : 3;
}

FolderWriter &GenerationRun::writer()
{
    if (!m_writer)
        m_writer = std::make_unique<FolderWriter>(m_settings.saveFolder);
    return *m_writer;
}

void GenerationRun::writePages()
{
    if (m_writerThreads <= 0)
        writeOneAtATime();
    else
        composeAheadAndWrite();
}

void GenerationRun::writeOneAtATime()
{
    const int n = int(m_composer.keywords().size());
    for (int i = 0; i < n; ++i) {
        if (stopRequested()) {
            m_stopped = true;
            return;
        }
        savePage(m_composer.pageFileName(i), m_composer.composePage(i));
    }
}

void GenerationRun::composeAheadAndWrite()
{
    // Composing costs CPU and writing costs the kernel. One thread composes the pages in list
    // order (each page draws from its own stream, so the order changes nothing); a few threads
    // write them to temporary files side by side and put them in place strictly in list order. So a
    // failure or a stop leaves exactly the pages before it, as writing one page at a time would,
    // and when two keywords share a file name the later one wins. Only this thread reports.
    const int n = int(m_composer.keywords().size());
    const int writers = m_writerThreads;
    FolderWriter &folder = writer();
    std::vector<std::unique_ptr<PageQueue>> queues;
    for (int w = 0; w < writers; ++w)
        queues.push_back(std::make_unique<PageQueue>(8));

    struct Progress
    {
        explicit Progress(int writers)
            : turns(size_t(writers))
        {
        }

        std::mutex mutex;
        // Writer w waits on turns[w] for its page's turn: pages go round the writers in list
        // order, so the next page's writer is known and only it is woken.
        std::vector<std::condition_variable> turns;
        std::condition_variable events; // this thread waits here for failures and ends
        int placed = 0; // pages put in place; the next one's turn
        int failedAt = INT_MAX; // the first page that failed, in list order
        std::exception_ptr error; // its failure
        bool stopping = false;
        int writersLeft = 0;

        void fail(int position, std::exception_ptr failure)
        {
            std::lock_guard lock(mutex);
            if (position < failedAt) {
                failedAt = position;
                error = failure;
            }
            wakeAllWriters();
            events.notify_one();
        }

        void wakeAllWriters()
        {
            for (std::condition_variable &turn : turns)
                turn.notify_all();
        }
    } progress(writers);
    progress.writersLeft = writers;

    std::thread composer([&] {
        int position = 0;
        try {
            for (; position < n; ++position) {
                PageQueue::Page page {
                    m_composer.pageFileName(position), m_composer.composePage(position), position};
                if (!queues[size_t(position % writers)]->push(std::move(page)))
                    break;
            }
        } catch (...) {
            progress.fail(position, std::current_exception());
        }
        for (auto &queue : queues)
            queue->finish();
    });

    const auto writePage = [&](PageQueue::Page &page) {
        FolderWriter::Temporary temporary;
        try {
            temporary = folder.writeTemporary(page.name, page.content);
        } catch (...) {
            progress.fail(page.position, std::current_exception());
            return false;
        }
        std::unique_lock lock(progress.mutex);
        progress.turns[size_t(page.position % writers)].wait(lock, [&] {
            return progress.placed == page.position || progress.failedAt < page.position
                || progress.stopping;
        });
        if (progress.placed != page.position || progress.stopping) {
            lock.unlock();
            folder.discard(temporary);
            return false;
        }
        lock.unlock();
        try {
            folder.putInPlace(temporary, page.name);
        } catch (...) {
            progress.fail(page.position, std::current_exception());
            return false;
        }
        lock.lock();
        ++progress.placed;
        // Progress itself wakes only the next page's writer: this thread looks at it now and
        // then, which costs far less than a wake-up per page.
        if (writers > 1)
            progress.turns[size_t(progress.placed % writers)].notify_one();
        return true;
    };
    std::vector<std::thread> writing;
    for (int w = 0; w < writers; ++w) {
        writing.emplace_back([&, w] {
            while (std::optional<PageQueue::Page> page = queues[size_t(w)]->pop()) {
                if (stopRequested() || !writePage(*page))
                    break;
            }
            std::lock_guard lock(progress.mutex);
            --progress.writersLeft;
            progress.events.notify_one();
        });
    }

    {
        std::unique_lock lock(progress.mutex);
        for (;;) {
            // A stop may come from a signal handler, which cannot notify: look now and then.
            // After a failure, the pages before it are still put in place.
            const auto failureReached
                = [&] { return progress.error && progress.placed >= progress.failedAt; };
            progress.events.wait_for(lock, std::chrono::milliseconds(20),
                [&] { return failureReached() || progress.writersLeft == 0; });
            while (m_written < progress.placed) {
                lock.unlock();
                reportPage();
                lock.lock();
            }
            if (failureReached() || progress.writersLeft == 0)
                break;
            if (stopRequested()) {
                m_stopped = true;
                break;
            }
        }
        progress.stopping = true;
        progress.wakeAllWriters();
    }
    for (auto &queue : queues)
        queue->stop();
    composer.join();
    for (std::thread &thread : writing)
        thread.join();
    // Pages put in place while the others stopped.
    while (m_written < progress.placed)
        reportPage();
    if (progress.error)
        std::rethrow_exception(progress.error);
    m_stopped = m_stopped || stopRequested();
}

void GenerationRun::writeIndex(const QByteArray &indexTemplate)
{
    savePage(m_composer.indexFileName(), m_composer.composeIndex(indexTemplate));
}

QByteArray sitemapXml(const QString &siteAddress, const QList<QByteArray> &fileNames, QDate date)
{
    const QString base = siteAddress.endsWith(u'/') ? siteAddress : siteAddress + u'/';
    const QString lastModified = date.toString(Qt::ISODate);
    QByteArray xml;
    QXmlStreamWriter writer(&xml);
    writer.setAutoFormatting(true);
    writer.writeStartDocument();
    writer.writeStartElement(QStringLiteral("urlset"));
    writer.writeDefaultNamespace(QStringLiteral("http://www.sitemaps.org/schemas/sitemap/0.9"));
    for (const QByteArray &name : fileNames) {
        // Only the unreserved characters stay as they are, the rest as upper-case %XX of UTF-8.
        const QByteArray encoded = QUrl::toPercentEncoding(QFile::decodeName(name));
        writer.writeStartElement(QStringLiteral("url"));
        writer.writeTextElement(QStringLiteral("loc"), base + QString::fromLatin1(encoded));
        writer.writeTextElement(QStringLiteral("lastmod"), lastModified);
        writer.writeEndElement();
    }
    writer.writeEndElement();
    writer.writeEndDocument();
    return xml;
}

void GenerationRun::writeSitemap(const QString &siteAddress, bool withIndex)
{
    const int written = qMin(m_written, int(m_composer.keywords().size()));
    QList<QByteArray> names;
    std::vector<bool> listed(size_t(m_composer.fileCount()), false);
    for (int i = 0; i < written; ++i) {
        const int file = m_composer.fileOf(i);
        if (!listed[size_t(file)]) {
            listed[size_t(file)] = true;
            names.append(m_composer.pageFileName(i));
        }
    }
    if (withIndex)
        names.append(m_composer.indexFileName());
    writer().write(SitemapFileName, sitemapXml(siteAddress, names, QDate::currentDate()));
}

bool GenerationRun::exists(QByteArrayView name)
{
    struct stat st
    {
    };
    return ::lstat(QFile::encodeName(writer().pathOf(name)).constData(), &st) == 0;
}

void GenerationRun::savePage(QByteArrayView fileName, QByteArrayView content)
{
    writer().write(fileName, content);
    reportPage();
}

void GenerationRun::reportPage()
{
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

// The names among the run's output names that already stand in the save folder, each asked once
// before anything is written.
QSet<QByteArray> existingNames(GenerationRun &run, const QList<QByteArray> &outputNames)
{
    QSet<QByteArray> existing;
    QSet<QByteArray> asked;
    for (const QByteArray &name : outputNames) {
        if (!asked.contains(name)) {
            asked.insert(name);
            if (run.exists(name))
                existing.insert(name);
        }
    }
    return existing;
}

// Fills in what the run wrote: replaced files, clashes and the links between the pages written.
void describeWrites(RunOutcome &outcome, const GenerationRun &run, const PageComposer &composer,
    const QSet<QByteArray> &existing)
{
    const int written = qMin(run.pagesWritten(), int(composer.keywords().size()));
    const int files = composer.fileCount();
    // The page each file written holds: the last keyword written to it.
    std::vector<int> holder(size_t(files), -1);
    QList<int> order; // files in the order first written
    for (int i = 0; i < written; ++i) {
        int &h = holder[size_t(composer.fileOf(i))];
        if (h < 0)
            order.append(composer.fileOf(i));
        h = i;
    }
    for (const int file : order) {
        const QByteArray name = composer.pageFileName(holder[size_t(file)]);
        if (existing.contains(name))
            outcome.replaced.append(QFile::decodeName(name));
    }
    for (const auto &[name, wasWritten] :
        {std::pair {composer.indexFileName(), outcome.indexWritten},
            std::pair {SitemapFileName.toByteArray(), outcome.sitemapWritten}}) {
        // A keyword page named like the index page is listed once.
        const QString decoded = QFile::decodeName(name);
        if (wasWritten && existing.contains(name) && !outcome.replaced.contains(decoded))
            outcome.replaced.append(decoded);
    }

    // Keywords sharing a file name, files in the order first made: only a file made more than
    // once gets a list, so a large run without clashes builds none.
    const int keywords = int(composer.keywords().size());
    std::vector<int> makers(size_t(files), 0);
    for (int i = 0; i < keywords; ++i)
        ++makers[size_t(composer.fileOf(i))];
    QHash<int, qsizetype> clashOf;
    for (int i = 0; i < keywords; ++i) {
        const int file = composer.fileOf(i);
        if (makers[size_t(file)] < 2)
            continue;
        auto it = clashOf.find(file);
        if (it == clashOf.end()) {
            it = clashOf.insert(file, outcome.clashes.size());
            outcome.clashes.append(QStringList());
        }
        outcome.clashes[*it].append(QString::fromLocal8Bit(composer.keywords()[i]));
    }

    std::vector<int> inbound(size_t(files), 0);
    for (const int file : order) {
        for (const int target : composer.linkedFiles(holder[size_t(file)])) {
            if (holder[size_t(target)] >= 0)
                ++inbound[size_t(target)];
        }
    }
    if (order.isEmpty())
        return;
    qint64 total = 0;
    outcome.inbound.min = INT_MAX;
    for (const int file : order) {
        const int count = inbound[size_t(file)];
        outcome.inbound.min = qMin(outcome.inbound.min, count);
        outcome.inbound.max = qMax(outcome.inbound.max, count);
        total += count;
        if (count == 0)
            outcome.orphans.append(QFile::decodeName(composer.pageFileName(holder[size_t(file)])));
    }
    outcome.inbound.mean = double(total) / double(order.size());
}

} // namespace

RunOutcome makePages(const ProjectSettings &settings, RandomSource &random, UserPrompts &prompts,
    RunObserver &observer, const std::atomic<bool> *stopRequested)
{
    RunOutcome outcome;
    outcome.saveFolder = settings.saveFolder;
    bool busy = false;
    // Outlives the try block: a failure still describes what was written.
    std::unique_ptr<RunPreparation> preparation;
    std::unique_ptr<GenerationRun> run;
    PageComposer *composer = nullptr;
    QSet<QByteArray> existing;
    const auto failed = [&](const QString &path, const QString &reason) {
        if (run && composer)
            describeWrites(outcome, *run, *composer, existing);
        outcome.status = RunStatus::Failed;
        outcome.failure = {path, reason, run ? run->pagesWritten() : 0};
        outcome.message = outcome.failure.describe();
        outcome.pagesWritten = outcome.failure.pagesWritten;
        if (busy)
            observer.runEnded();
        observer.runFailed(outcome.failure);
        return outcome;
    };
    try {
        preparation = std::make_unique<RunPreparation>(settings, random);
        const QString refusal = preparation->prepare();
        if (!refusal.isEmpty())
            return refused(refusal, prompts);
        composer = &preparation->composer();
        outcome.runSeed = composer->runSeed();
        const QByteArray &indexTemplate = preparation->indexTemplate();

        run = std::make_unique<GenerationRun>(settings, *composer);
        QList<QByteArray> outputNames = preparation->outputNames();
        if (!settings.siteAddress.isEmpty())
            outputNames.append(SitemapFileName.toByteArray());
        run->setObserver(&observer);
        run->setStopFlag(stopRequested);
        observer.runStarted(run->totalPages());
        busy = true;
        existing = existingNames(*run, outputNames);
        run->writePages();
        if (run->stopped()) {
            describeWrites(outcome, *run, *composer, existing);
            outcome.status = RunStatus::Cancelled;
            outcome.pagesWritten = run->pagesWritten();
            outcome.message = describeCancellation(outcome.pagesWritten);
            observer.runEnded();
            observer.runCancelled(outcome.pagesWritten);
            return outcome;
        }
        if (!settings.indexTemplate.isEmpty()) {
            run->writeIndex(indexTemplate);
            outcome.indexWritten = true;
        }
        if (!settings.siteAddress.isEmpty()) {
            run->writeSitemap(settings.siteAddress, outcome.indexWritten);
            outcome.sitemapWritten = true;
        }
        describeWrites(outcome, *run, *composer, existing);
    } catch (const FileSystemError &error) {
        return failed(error.path(), error.reason());
    } catch (const std::bad_alloc &) {
        // Memory ran out somewhere in the run (the composer and the writers hand their
        // exceptions to this thread): the run ends with a message, not an abort.
        return failed(QString(), tr("There is not enough memory"));
    }
    observer.runEnded();
    outcome.status = RunStatus::Completed;
    outcome.message = tr("Pages created!");
    prompts.inform(outcome.message);
    outcome.pagesWritten = run->pagesWritten();
    return outcome;
}

} // namespace zelvaro
