#include "engine/PageWriter.h"

#include "engine/PageQueue.h"
#include "pools/SystemCalls.h"

#include <chrono>
#include <climits>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace zelvaro {

// Composing costs CPU and writing costs the kernel. One thread composes the pages in list order
// (each page draws from its own stream, so the order changes nothing); a few threads write them
// to temporary files side by side and put them in place strictly in list order. So a failure or
// a stop leaves exactly the pages before it, as writing one page at a time would, and when two
// keywords share a file name the later one wins. Only the calling thread reports.
class PageWriter::Pipeline
{
public:
    Pipeline(PageWriter &writer, int writers)
        : m_writer(writer)
        , m_folder(writer.folder())
        , m_writers(writers)
        , m_turns(size_t(writers))
        , m_writersLeft(writers)
    {
        for (int w = 0; w < writers; ++w)
            m_queues.push_back(std::make_unique<PageQueue>(8));
    }

    // Writes every page, or up to a stop or the first failure, which is rethrown.
    void run()
    {
        std::thread composer([this] { compose(); });
        std::vector<std::thread> writing;
        for (int w = 0; w < m_writers; ++w)
            writing.emplace_back([this, w] { writeFrom(w); });
        follow();
        for (auto &queue : m_queues)
            queue->stop();
        composer.join();
        for (std::thread &thread : writing)
            thread.join();
        // Pages put in place while the others stopped.
        while (m_writer.m_written < m_placed)
            m_writer.reportPage();
        if (m_error)
            std::rethrow_exception(m_error);
    }

private:
    // The composing thread: every page in list order, round the writers' queues.
    void compose()
    {
        PageComposer &composer = m_writer.m_composer;
        const int pages = int(composer.keywords().size());
        int position = 0;
        try {
            for (; position < pages; ++position) {
                PageQueue::Page page {
                    composer.pageFileName(position), composer.composePage(position), position};
                if (!m_queues[size_t(position % m_writers)]->push(std::move(page)))
                    break;
            }
        } catch (...) {
            fail(position, std::current_exception());
        }
        for (auto &queue : m_queues)
            queue->finish();
    }

    // Writer w's thread: the pages of its queue, until they end, a stop or a failure.
    void writeFrom(int w)
    {
        while (std::optional<PageQueue::Page> page = m_queues[size_t(w)]->pop()) {
            if (m_writer.stopRequested() || !writePage(*page))
                break;
        }
        std::lock_guard lock(m_mutex);
        --m_writersLeft;
        m_events.notify_one();
    }

    // Writes page to a temporary file, waits for its turn and puts it in place. False when it
    // was not put in place.
    bool writePage(const PageQueue::Page &page)
    {
        FolderWriter::Temporary temporary;
        const bool sameBefore = m_writer.holdsSame(page.name, page.content);
        try {
            if (!sameBefore)
                temporary = m_folder.writeTemporary(page.name, page.content);
            // While the pages before it are put in place.
            m_writer.measure(page.position, page.content);
        } catch (...) {
            fail(page.position, std::current_exception());
            return false;
        }
        std::unique_lock lock(m_mutex);
        m_turns[size_t(page.position % m_writers)].wait(lock,
            [&] { return m_placed == page.position || m_failedAt < page.position || m_stopping; });
        if (m_placed != page.position || m_stopping) {
            lock.unlock();
            m_folder.discard(temporary);
            return false;
        }
        // The comparison came before its turn: an earlier page of the same name may have been
        // put in place since.
        const int file = m_writer.m_composer.fileOf(page.position);
        const bool unchanged = sameBefore && !m_rewritten[size_t(file)];
        lock.unlock();
        try {
            if (sameBefore && !unchanged)
                temporary = m_folder.writeTemporary(page.name, page.content);
            if (!unchanged)
                m_folder.putInPlace(temporary, page.name);
        } catch (...) {
            fail(page.position, std::current_exception());
            return false;
        }
        lock.lock();
        if (!unchanged)
            m_rewritten[size_t(file)] = 1;
        m_writer.noteFile(page.name, unchanged);
        ++m_placed;
        // Progress itself wakes only the next page's writer: the calling thread looks at it now
        // and then, which costs far less than a wake-up per page.
        if (m_writers > 1)
            m_turns[size_t(m_placed % m_writers)].notify_one();
        return true;
    }

    // The calling thread: reports the pages put in place until the writers end, a failure is
    // reached or a stop is asked for, then lets the writers go.
    void follow()
    {
        std::unique_lock lock(m_mutex);
        // After a failure, the pages before it are still put in place.
        const auto failureReached = [&] { return m_error && m_placed >= m_failedAt; };
        for (;;) {
            // A stop may come from a signal handler, which cannot notify: look now and then.
            m_events.wait_for(lock, std::chrono::milliseconds(20),
                [&] { return failureReached() || m_writersLeft == 0; });
            while (m_writer.m_written < m_placed) {
                lock.unlock();
                m_writer.reportPage();
                lock.lock();
            }
            if (failureReached() || m_writersLeft == 0)
                break;
            if (m_writer.stopRequested()) {
                m_writer.m_stopped = true;
                break;
            }
        }
        m_stopping = true;
        wakeAllWriters();
    }

    void fail(int position, std::exception_ptr failure)
    {
        std::lock_guard lock(m_mutex);
        if (position < m_failedAt) {
            m_failedAt = position;
            m_error = failure;
        }
        wakeAllWriters();
        m_events.notify_one();
    }

    void wakeAllWriters()
    {
        for (std::condition_variable &turn : m_turns)
            turn.notify_all();
    }

    PageWriter &m_writer;
    FolderWriter &m_folder;
    const int m_writers;
    std::vector<std::unique_ptr<PageQueue>> m_queues;

    std::mutex m_mutex; // guards everything below
    // Writer w waits on m_turns[w] for its page's turn: pages go round the writers in list
    // order, so the next page's writer is known and only it is woken.
    std::vector<std::condition_variable> m_turns;
    std::condition_variable m_events; // the calling thread waits here for failures and ends
    int m_placed = 0; // pages put in place; the next one's turn
    int m_failedAt = INT_MAX; // the first page that failed, in list order
    std::exception_ptr m_error; // its failure
    std::vector<char> m_rewritten = std::vector<char>(size_t(m_writer.m_composer.fileCount()));
    bool m_stopping = false;
    int m_writersLeft;
};

PageWriter::PageWriter(const ProjectSettings &settings, PageComposer &composer)
    : m_settings(settings)
    , m_composer(composer)
{
}

PageWriter::~PageWriter() = default;

int PageWriter::totalPages() const
{
    return int(m_composer.keywords().size()) + (m_settings.indexTemplate.isEmpty() ? 0 : 1);
}

int PageWriter::defaultWriterThreads()
{
    // With one CPU the threads would only take turns. Writing is mostly the kernel's work, which
    // a few threads overlap well given the CPUs for it; more only contend for the folder.
    const int cpus = SystemCalls::availableCpus();
    if (cpus <= 1)
        return 0;
    return cpus < 4 ? 1 : 3;
}

FolderWriter &PageWriter::folder()
{
    if (!m_folder)
        m_folder = std::make_unique<FolderWriter>(m_settings.saveFolder);
    return *m_folder;
}

void PageWriter::writePages()
{
    if (m_writerThreads <= 0) {
        writeOneAtATime();
        return;
    }
    Pipeline(*this, m_writerThreads).run();
    m_stopped = m_stopped || stopRequested();
}

void PageWriter::writeOneAtATime()
{
    const int n = int(m_composer.keywords().size());
    for (int i = 0; i < n; ++i) {
        if (stopRequested()) {
            m_stopped = true;
            return;
        }
        const QByteArray page = m_composer.composePage(i);
        savePage(m_composer.pageFileName(i), page);
        measure(i, page);
    }
}

void PageWriter::measure(int position, QByteArrayView content)
{
    if (m_similarity && m_composer.isLastOfFile(position))
        m_similarity->add(m_composer.fileOf(position), content);
}

void PageWriter::writeIndex(const QByteArray &indexTemplate)
{
    savePage(m_composer.indexFileName(), m_composer.composeIndex(indexTemplate));
}

void PageWriter::writeFile(QByteArrayView name, QByteArrayView content)
{
    if (!keptUnchanged(name, content))
        folder().write(name, content);
}

void PageWriter::savePage(QByteArrayView fileName, QByteArrayView content)
{
    if (!keptUnchanged(fileName, content))
        folder().write(fileName, content);
    reportPage();
}

bool PageWriter::holdsSame(QByteArrayView name, QByteArrayView content)
{
    return m_settings.keepUnchanged && folder().holdsSame(name, content);
}

bool PageWriter::keptUnchanged(QByteArrayView name, QByteArrayView content)
{
    const bool same = holdsSame(name, content);
    noteFile(name, same);
    return same;
}

void PageWriter::noteFile(QByteArrayView name, bool unchanged)
{
    if (!m_settings.keepUnchanged)
        return;
    // A name left alone and written later in the run (keywords sharing a file name) was
    // replaced after all.
    if (unchanged) {
        ++m_unchanged;
        m_keptNames.insert(name.toByteArray());
    } else if (!m_keptNames.isEmpty()) {
        m_keptNames.remove(name.toByteArray());
    }
}

void PageWriter::reportPage()
{
    ++m_written;
    if (m_observer)
        m_observer->pageWritten(m_written, totalPages());
}

} // namespace zelvaro
