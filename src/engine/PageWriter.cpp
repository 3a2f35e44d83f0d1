#include "engine/PageWriter.h"

#include "engine/PageSimilarity.h"
#include "pools/SystemCalls.h"

#include <algorithm>
#include <chrono>
#include <climits>
#include <condition_variable>
#include <ctime>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

namespace zelvaro {

// Each worker thread claims the next chunk of pages, composes them with a scratch of its own and
// writes each to a temporary file; finished chunks are put in place strictly in list order, by
// whichever worker finishes the chunk that was missing. So a failure or a stop leaves exactly
// the pages before it, as writing one page at a time would, and when two keywords share a file
// name the later one wins. Threads meet once per chunk, not once per page.
//
// How many workers help depends on the machine and on what else runs on it: putting files in
// place takes turns on the folder, and a busy or small machine has no CPU to spare. So the run
// starts with one worker and the calling thread, which also reports progress, adds a worker
// while the pages per second grow, takes one back when they fall, and probes again now and then.
class PageWriter::Workers
{
public:
    Workers(PageWriter &writer, int most, Threads use)
        : m_writer(writer)
        , m_composer(writer.m_composer)
        , m_folder(writer.folder())
        , m_pages(int(writer.m_composer.keywords().size()))
        , m_most(most)
        // A chunk's unnamed temporaries stay open until put in place: the chunks on their way,
        // at most m_window, keep at most OpenFiles descriptors open.
        , m_chunkSize(std::clamp(OpenFiles / 2 / most, 8, 32))
        , m_window(OpenFiles / m_chunkSize)
        , m_chunks((m_pages + m_chunkSize - 1) / m_chunkSize)
        , m_slots(size_t(m_window))
        , m_wanted(use == Threads::All ? most : 1)
        , m_measure(use == Threads::AsManyAsHelp && most > 1)
    {
    }

    // Writes every page, or up to a stop or the first failure, which is rethrown. False, having
    // written nothing, when not even one thread could be started.
    bool run()
    {
        std::unique_lock lock(m_mutex);
        addThreads(lock);
        if (m_threads.empty())
            return false;
        Tuning tuning(*this);
        for (;;) {
            // A stop may come from a signal handler, which cannot notify: look now and then.
            const int placedChunks = m_placedChunks;
            m_events.wait_for(lock, Tick,
                [&] { return m_running == 0 || (placedChunks == 0 && m_placedChunks > 0); });
            const bool ended = m_running == 0;
            lock.unlock();
            reportPlaced();
            lock.lock();
            if (ended)
                break;
            if (m_writer.stopRequested() && !m_stopping) {
                m_writer.m_stopped = true;
                stopAll();
            }
            if (m_measure && !m_stopping && tuning.tick(m_wanted))
                addThreads(lock);
        }
        lock.unlock();
        for (std::thread &thread : m_threads)
            thread.join();
        // Chunks written after a stop or a failure.
        for (Chunk &chunk : m_slots)
            discardAll(chunk.temporaries, 0);
        reportPlaced();
        if (m_error)
            std::rethrow_exception(m_error);
        return true;
    }

private:
    static constexpr int OpenFiles = 256;
    // How often the calling thread reports progress and looks for a stop, and how long a window
    // of the pages per second is.
    static constexpr auto Tick = std::chrono::milliseconds(20);
    static constexpr auto Window = std::chrono::milliseconds(50);

    // A chunk's pages written to temporaries, waiting for their turn: the first pages of the
    // chunk, up to the one that failed, if any.
    struct Chunk
    {
        std::vector<FolderWriter::Temporary> temporaries;
        // Pages whose file already held their bytes when composed (only with keepUnchanged):
        // no temporary, the bytes kept, in case an earlier page of the run takes the name first.
        std::vector<QByteArray> sameBytes;
        std::vector<char> same;
        std::exception_ptr failure;
        bool ready = false;
    };

    // The calling thread's choice of how many workers run, made from the pages put in place per
    // window of time and the CPU time the workers got.
    class Tuning
    {
    public:
        explicit Tuning(Workers &workers)
            : m_workers(workers)
            , m_last {Clock::now(), 0, 0}
        {
        }

        // Called about every Tick with the lock held; true when wanted grew.
        bool tick(int &wanted)
        {
            const Sample now {Clock::now(), m_workers.m_placed.load(std::memory_order_relaxed),
                m_workers.m_workerCpu.load(std::memory_order_relaxed)};
            if (now.at - m_last.at < Window)
                return false;
            const double seconds = std::chrono::duration<double>(now.at - m_last.at).count();
            const double rate = (now.placed - m_last.placed) / seconds;
            const double busy = (now.cpu - m_last.cpu) / 1e9 / seconds / wanted;
            m_last = now;
            if (m_settle > 0) { // the change just made has not shown yet
                --m_settle;
                return false;
            }
            m_rate = m_seen == 0 ? rate : (m_rate + rate) / 2;
            if (++m_seen < MeasuredTicks)
                return false;
            m_seen = 0;
            const int before = wanted;
            if (m_step > 0) {
                // A worker more is kept while it pays off clearly, and then another is tried.
                const bool better = m_rate >= m_rateBefore * 1.08;
                if (!better)
                    --wanted;
                m_nextStep = better ? 1 : -1;
                m_nextProbe = better ? ProbeNow : ProbeLater;
                m_step = 0;
                if (better) // this measurement is the next probe's starting point
                    probe(wanted, busy);
            } else if (m_step < 0) {
                // One fewer that is about as fast is kept: it leaves the CPU to the rest.
                if (m_rate < m_rateBefore * 0.97)
                    ++wanted;
                m_nextStep = 1;
                m_nextProbe = ProbeLater;
                m_step = 0;
            } else if (--m_nextProbe <= 0) {
                probe(wanted, busy);
            }
            if (wanted != before)
                m_settle = 1;
            return wanted > before;
        }

    private:
        // Tries a worker more or less, measured against the rate just seen.
        void probe(int &wanted, double busy)
        {
            // Growing helps only while the workers get CPU enough; waiting on the folder or the
            // disk, more of them only queue up.
            const bool canGrow = wanted < m_workers.m_most && busy >= 0.5;
            m_rateBefore = m_rate;
            if (canGrow && (m_nextStep > 0 || wanted == 1))
                m_step = 1;
            else if (wanted > 1)
                m_step = -1;
            wanted += m_step;
            m_nextStep = -m_nextStep;
            m_nextProbe = ProbeLater;
        }

        using Clock = std::chrono::steady_clock;
        struct Sample
        {
            Clock::time_point at;
            int placed;
            qint64 cpu;
        };
        static constexpr int MeasuredTicks = 2;
        static constexpr int ProbeNow = 0;
        static constexpr int ProbeLater = 12; // measurements of MeasuredTicks each: 1.2 s

        Workers &m_workers;
        Sample m_last;
        int m_settle = 1; // the first worker is starting
        int m_seen = 0;
        double m_rate = 0;
        double m_rateBefore = 0;
        int m_step = 0; // the change being tried: +1, -1 or none
        int m_nextStep = 1; // the change the next probe tries first
        int m_nextProbe = ProbeNow; // measurements until then
    };

    // With the lock held, which the new threads wait for.
    void addThreads(std::unique_lock<std::mutex> &)
    {
        while (int(m_threads.size()) < m_wanted) {
            const int index = int(m_threads.size());
            try {
                m_threads.emplace_back([this, index] { work(index); });
            } catch (const std::system_error &) {
                // The system has no thread to spare: go on with those there are.
                m_wanted = m_most = int(m_threads.size());
                break;
            }
            ++m_running;
        }
        m_wake.notify_all();
    }

    // Worker index's thread: chunks until none is left, a stop or a failure. Workers beyond
    // the wanted count wait between chunks.
    void work(int index)
    {
        PageComposer::Scratch scratch;
        const qint64 cpuAtStart = threadCpu();
        qint64 cpuReported = 0;
        std::unique_lock lock(m_mutex);
        for (;;) {
            m_wake.wait(lock, [&] {
                return m_stopping || m_next >= m_chunks || m_next > m_failedChunk
                    || canClaim(index);
            });
            if (m_stopping || m_next >= m_chunks || m_next > m_failedChunk)
                break;
            const int chunk = m_next++;
            if (m_next == m_chunks)
                m_wake.notify_all(); // the waiting workers can end
            lock.unlock();
            Chunk written = writeChunk(chunk, scratch);
            const qint64 cpu = threadCpu() - cpuAtStart;
            m_workerCpu.fetch_add(cpu - cpuReported, std::memory_order_relaxed);
            cpuReported = cpu;
            lock.lock();
            if (written.failure && chunk < m_failedChunk) {
                // No chunk after this one will be put in place.
                m_failedChunk = chunk;
                m_wake.notify_all();
            }
            deposit(chunk, std::move(written), lock);
        }
        if (--m_running == 0)
            m_events.notify_one();
    }

    bool canClaim(int index) const
    {
        return index < m_wanted && m_next < m_placedChunks + m_window;
    }

    Chunk writeChunk(int chunk, PageComposer::Scratch &scratch)
    {
        Chunk written;
        const int first = chunk * m_chunkSize;
        const int end = std::min(first + m_chunkSize, m_pages);
        written.temporaries.reserve(size_t(end - first));
        written.sameBytes.reserve(size_t(end - first));
        written.same.reserve(size_t(end - first));
        const QSet<QByteArray> *taken = m_writer.m_takenNames;
        for (int position = first; position < end; ++position) {
            try {
                QByteArray page = m_composer.composePage(position, scratch);
                const QByteArrayView name = m_composer.pageFileName(position);
                const bool same = m_writer.holdsSame(name, page);
                const bool nameTaken
                    = taken && taken->contains(QByteArray::fromRawData(name.data(), name.size()));
                written.temporaries.push_back(same
                        ? FolderWriter::Temporary()
                        : m_folder.writeTemporary(name, page, nameTaken));
                m_writer.measure(position, page);
                written.same.push_back(same);
                written.sameBytes.push_back(same ? std::move(page) : QByteArray());
            } catch (...) {
                written.failure = std::current_exception();
                break;
            }
            if (m_writer.stopRequested())
                break;
        }
        written.ready = true;
        return written;
    }

    // Hands over a written chunk; when it was the one missing, puts it and every ready chunk
    // after it in place.
    void deposit(int chunk, Chunk &&written, std::unique_lock<std::mutex> &lock)
    {
        if (m_stopping) {
            lock.unlock();
            discardAll(written.temporaries, 0);
            lock.lock();
            return;
        }
        m_slots[size_t(chunk % m_window)] = std::move(written);
        if (m_placing || chunk != m_placedChunks)
            return;
        m_placing = true;
        for (;;) {
            Chunk &slot = m_slots[size_t(m_placedChunks % m_window)];
            if (m_stopping || !slot.ready)
                break;
            Chunk placing = std::move(slot);
            slot = Chunk();
            const int first = m_placedChunks * m_chunkSize;
            lock.unlock();
            std::exception_ptr failure = placing.failure;
            const size_t placed = putInPlace(placing, first, failure);
            discardAll(placing.temporaries, placed);
            const bool whole = int(placed) == std::min(m_chunkSize, m_pages - first);
            lock.lock();
            if (failure) {
                m_error = failure;
                stopAll();
            } else if (!whole) { // a stop came
                stopAll();
            } else {
                // The first pages are reported at once, later ones every Tick.
                if (m_placedChunks++ == 0)
                    m_events.notify_one();
                m_wake.notify_all(); // the window moved on
            }
        }
        m_placing = false;
    }

    // Puts temporaries in place as the pages from first on; how many were. Sets failure when
    // one could not be.
    // Only one thread puts chunks in place at a time.
    size_t putInPlace(Chunk &chunk, int first, std::exception_ptr &failure)
    {
        std::vector<FolderWriter::Temporary> &temporaries = chunk.temporaries;
        for (size_t i = 0; i < temporaries.size(); ++i) {
            if (m_writer.stopRequested())
                return i;
            const int position = first + int(i);
            const QByteArrayView name = m_composer.pageFileName(position);
            const size_t file = size_t(m_composer.fileOf(position));
            // Left alone only if no earlier page of this run has written the name since.
            const bool unchanged = chunk.same[i] && !m_rewritten[file];
            try {
                if (chunk.same[i] && !unchanged)
                    temporaries[i] = m_folder.writeTemporary(name, chunk.sameBytes[i]);
                if (!unchanged)
                    m_folder.putInPlace(temporaries[i], name);
            } catch (...) {
                failure = std::current_exception();
                return i;
            }
            if (!unchanged)
                m_rewritten[file] = 1;
            m_writer.noteFile(name, unchanged);
            m_placed.fetch_add(1, std::memory_order_release);
        }
        return temporaries.size();
    }

    void discardAll(std::vector<FolderWriter::Temporary> &temporaries, size_t from)
    {
        for (size_t i = from; i < temporaries.size(); ++i)
            m_folder.discard(temporaries[i]);
        temporaries.clear();
    }

    // With the lock held.
    void stopAll()
    {
        m_stopping = true;
        m_wake.notify_all();
    }

    void reportPlaced()
    {
        const int placed = m_placed.load(std::memory_order_acquire);
        while (m_writer.m_written < placed)
            m_writer.reportPage();
    }

    static qint64 threadCpu()
    {
        timespec now {};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
        return qint64(now.tv_sec) * 1000000000 + now.tv_nsec;
    }

    PageWriter &m_writer;
    const PageComposer &m_composer;
    FolderWriter &m_folder;
    const int m_pages;
    int m_most;
    const int m_chunkSize;
    const int m_window;
    const int m_chunks;
    std::atomic<int> m_placed {0}; // pages put in place
    std::atomic<qint64> m_workerCpu {0}; // nanoseconds of CPU the workers have used
    // Files some page of this run has written, by file number; kept by the placing thread.
    std::vector<char> m_rewritten = std::vector<char>(size_t(m_composer.fileCount()));

    std::mutex m_mutex; // guards everything below
    std::vector<Chunk> m_slots; // chunk c waits in slot c % m_window
    std::vector<std::thread> m_threads;
    std::condition_variable m_wake; // the workers wait here for a chunk to claim
    std::condition_variable m_events; // the calling thread waits here for the workers' end
    int m_wanted; // how many workers may claim chunks
    const bool m_measure;
    int m_running = 0;
    int m_next = 0; // the next chunk to claim
    int m_placedChunks = 0; // chunks put in place; the next one's turn
    int m_failedChunk = INT_MAX; // the first chunk that holds a failure
    bool m_placing = false; // a worker is putting chunks in place
    bool m_stopping = false;
    std::exception_ptr m_error;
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
    // As many as the CPUs this process may use (taskset counts); the run itself finds how many
    // of them help. Beyond 16, more only queue up for the folder.
    return std::clamp(SystemCalls::availableCpus(), 1, 16);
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
    if (!Workers(*this, std::min(m_writerThreads, 16), m_threadUse).run()) {
        writeOneAtATime();
        return;
    }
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
