#pragma once

#include "engine/PageComposer.h"
#include "engine/RunObserver.h"
#include "pools/ContentPools.h"
#include "pools/FolderWriter.h"
#include "pools/RandomSource.h"
#include "settings/ProjectSettings.h"
#include "settings/UserPrompts.h"

#include <QByteArray>
#include <QDate>
#include <QString>
#include <QStringList>

#include <atomic>
#include <memory>

namespace zelvaro {

enum class RunStatus { Refused, Failed, Cancelled, Completed };

// How many other keyword pages link to each keyword page written.
struct InboundLinks
{
    int min = 0;
    int max = 0;
    double mean = 0;
};

struct RunOutcome
{
    RunStatus status = RunStatus::Refused;
    // The refusal, the failure's description, the cancellation's, or "Pages created!".
    QString message;
    RunFailure failure;
    int pagesWritten = 0;

    // What the run wrote, once it got past its checks.
    quint64 runSeed = 0; // the composer's, drawn from the RandomSource given
    QString saveFolder;
    bool indexWritten = false;
    bool sitemapWritten = false;
    QStringList replaced; // file names that existed before the run, in the order written
    QList<QStringList> clashes; // keywords that made the same file name, in list order
    InboundLinks inbound;
    QStringList orphans; // keyword pages written that no other keyword page links to
};

// A whole run, as "&Make pages" does it once the settings are filled: checkInput, the sources,
// the pages, the index page, "Pages created!". Nothing escapes it: refusals, failures and
// cancellations come back as the outcome, after being shown through prompts and observer.
// Setting *stopRequested (from any thread, or a signal handler) ends the run after the page
// being written; the index page is then not written.
RunOutcome makePages(const ProjectSettings &settings, RandomSource &random, UserPrompts &prompts,
    RunObserver &observer, const std::atomic<bool> *stopRequested = nullptr);

// The name of the sitemap a run with a site address writes after its index page.
inline constexpr QByteArrayView SitemapFileName = "sitemap.xml";

// A sitemaps.org 0.9 urlset with one loc per file name, in the order given: siteAddress, a "/"
// when it ends without one, then the name percent-encoded as UTF-8; lastmod is date.
QByteArray sitemapXml(const QString &siteAddress, const QList<QByteArray> &fileNames, QDate date);

// The files of the three source folders of a run, in the file system's order.
struct SourceLists
{
    QStringList templates;
    QStringList articles;
    QStringList contentBlocks;
};

// Lists the folders whose fields are set. Throws FileSystemError.
SourceLists listSources(const ProjectSettings &settings);

// Why a run must not go ahead because one of its output files would replace one of its own
// sources (a template, block, article, the lines file or the index template), naming that
// file; the empty text when none would.
QString sourceClashRefusal(const ProjectSettings &settings, const SourceLists &sources,
    const QList<QByteArray> &outputNames);

// Reads every source of the run into pools, holding up to budget bytes. Throws FileSystemError.
void readSources(const ProjectSettings &settings, const SourceLists &sources, ContentPools &pools,
    SourceBudget &budget);

// listSources and readSources with the default budget.
void fillPools(const ProjectSettings &settings, ContentPools &pools);

// Writes the pages of one run from validated settings, composed by composer, in list order.
// File-system failures pass through as FileSystemError.
class GenerationRun
{
public:
    GenerationRun(const ProjectSettings &settings, PageComposer &composer);
    ~GenerationRun();

    // Told of every page file written.
    void setObserver(RunObserver *observer) { m_observer = observer; }
    // Once *flag is true, writePages writes no further page.
    void setStopFlag(const std::atomic<bool> *flag) { m_stopFlag = flag; }

    // How many threads write pages while another composes them; 0 composes and writes one page
    // at a time on the calling thread. The pages are the same either way.
    void setWriterThreads(int count) { m_writerThreads = count; }
    static int defaultWriterThreads();

    // The page of every keyword, in list order.
    void writePages();
    // Composes the index page from indexTemplate and writes it.
    void writeIndex(const QByteArray &indexTemplate);
    // The sitemap of the page files written so far, then the index page when written.
    void writeSitemap(const QString &siteAddress, bool withIndex);
    // Whether a file (of any kind) stands at name in the save folder.
    bool exists(QByteArrayView name);

    // Whether writePages ended early because the stop flag was set.
    bool stopped() const { return m_stopped; }
    int pagesWritten() const { return m_written; }
    int totalPages() const;

private:
    void savePage(QByteArrayView fileName, QByteArrayView content);
    void reportPage();
    FolderWriter &writer();
    void writeOneAtATime();
    void composeAheadAndWrite();
    bool stopRequested() const { return m_stopFlag && m_stopFlag->load(std::memory_order_relaxed); }

    const ProjectSettings &m_settings;
    PageComposer &m_composer;
    int m_writerThreads = defaultWriterThreads();
    std::unique_ptr<FolderWriter> m_writer;
    RunObserver *m_observer = nullptr;
    const std::atomic<bool> *m_stopFlag = nullptr;
    bool m_stopped = false;
    int m_written = 0;
};

} // namespace zelvaro
