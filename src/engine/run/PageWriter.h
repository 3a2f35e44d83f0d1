#pragma once

#include "engine/compose/PageComposer.h"
#include "engine/run/RunObserver.h"
#include "engine/similarity/PageSimilarity.h"
#include "platform/FolderWriter.h"
#include "settings/ProjectSettings.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QSet>

#include <atomic>
#include <memory>
#include <span>
#include <vector>

namespace zelvaro {

// Writes the pages of one run from validated settings, composed by composer, into the save
// folder in list order. File-system failures pass through as FileSystemError.
class PageWriter
{
public:
    PageWriter(const ProjectSettings &settings, PageComposer &composer);
    ~PageWriter();
    PageWriter(const PageWriter &) = delete;
    PageWriter &operator=(const PageWriter &) = delete;

    // Told of every page file written.
    void setObserver(RunObserver *observer) { m_observer = observer; }
    // Given, it gets every page that ends up in its file as it is written (by file index), on
    // the writing threads.
    void setSimilarity(PageSimilarity *similarity) { m_similarity = similarity; }
    // Once *flag is true, writePages writes no further page.
    void setStopFlag(const std::atomic<bool> *flag) { m_stopFlag = flag; }

    // How the threads that compose and write pages are counted.
    enum class Threads {
        AsManyAsHelp, // start with one, add one while the pages per second grow
        All, // every one from the start
    };
    // At most count threads compose and write pages; 0 composes and writes one page at a time
    // on the calling thread. The pages are the same either way.
    void setWriterThreads(int count, Threads use = Threads::AsManyAsHelp)
    {
        m_writerThreads = count;
        m_threadUse = use;
    }
    static int defaultWriterThreads();
    // The names known to stand in the save folder already (viewed, not copied): replacing them
    // skips a step that would fail.
    void setTakenNames(const QSet<QByteArray> *names) { m_takenNames = names; }

    // The page of every keyword, in list order.
    void writePages();
    // Composes the index page from indexTemplate and writes it.
    void writeIndex(const QByteArray &indexTemplate);
    // A file of the run that is not a page (the sitemap): not counted as a page, not reported.
    void writeFile(QByteArrayView name, QByteArrayView content);

    // With keepUnchanged set, a file whose name already holds exactly its bytes is not written
    // but still counts as written; this counts those, the index page and sitemap included.
    int filesUnchanged() const { return m_unchanged; }
    // The names of those files that no later file of the run replaced.
    const QSet<QByteArray> &keptNames() const { return m_keptNames; }

    // Whether writePages ended early because the stop flag was set.
    bool stopped() const { return m_stopped; }
    int pagesWritten() const { return m_written; }
    int totalPages() const;

private:
    class Workers;

    void savePage(QByteArrayView fileName, QByteArrayView content);
    // Whether the page at position is measured: the last page of each file is.
    bool measures(int position) const { return m_similarity && m_composer.isLastOfFile(position); }
    // slices: the page's stretches that view the sources, as composing listed them.
    void measure(int position, QByteArrayView content, std::span<const PageSlice> slices);
    void reportPage();
    // Whether keepUnchanged is set and name holds content already.
    bool holdsSame(QByteArrayView name, QByteArrayView content);
    // holdsSame, noted.
    bool keptUnchanged(QByteArrayView name, QByteArrayView content);
    // Counts a file left alone and keeps its name; a file written takes its name off again.
    void noteFile(QByteArrayView name, bool unchanged);
    FolderWriter &folder();
    void writeOneAtATime();
    bool stopRequested() const { return m_stopFlag && m_stopFlag->load(std::memory_order_relaxed); }

    const ProjectSettings &m_settings;
    PageComposer &m_composer;
    int m_writerThreads = defaultWriterThreads();
    Threads m_threadUse = Threads::AsManyAsHelp;
    const QSet<QByteArray> *m_takenNames = nullptr;
    std::unique_ptr<FolderWriter> m_folder;
    RunObserver *m_observer = nullptr;
    PageSimilarity *m_similarity = nullptr;
    const std::atomic<bool> *m_stopFlag = nullptr;
    bool m_stopped = false;
    int m_written = 0;
    int m_unchanged = 0;
    QSet<QByteArray> m_keptNames;
};

} // namespace zelvaro
