/*
 * Composes pages on several threads while still putting them in place in list order. Workers claim
 * chunks of consecutive pages, write them as temporaries without holding the mutex, and deposit
 * them in a ring of slots; whichever worker brings the chunk that is due places it and the ready
 * ones after it. The thread that called run reports progress, watches the stop flag and may add
 * workers as the measurements suggest. The mutex guards the claiming, the slots and the stop
 * state, while progress and timing totals are atomics.
 */
#include "engine/run/PageWriterWorkers.h"

#include "engine/run/WorkerTuning.h"
#include "platform/SystemCalls.h"

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <system_error>
#include <unistd.h>

namespace zelvaro {

// Calling folder() here creates the writer's FolderWriter before a worker exists, so the workers
// cannot race to create it. Chunk size, window, chunk count and slots build on one another, so the
// class must declare them in this order. The chunk count rounds up: 70 pages in chunks of 32 make
// 3.
PageWriter::Workers::Workers(PageWriter &writer, int most, Threads use)
    : m_writer(writer)
    , m_composer(writer.m_composer)
    , m_folder(writer.folder())
    , m_pages(writer.m_composer.keywordCount())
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

bool PageWriter::Workers::run()
{
    std::unique_lock lock(m_mutex);
    addThreads(lock);
    if (m_threads.empty())
        return false;
    WorkerTuning tuning;
    const int statFd = m_measure ? SystemCalls::openPath("/proc/stat", O_RDONLY) : -1;
    for (;;) {
        // A stop may come from a signal handler, which cannot notify: look now and then.
        const int placedChunks = m_placedChunks;
        // Only the first placed chunk cuts the wait short; later progress waits for the timeout,
        // and the last worker to leave ends it at once.
        m_events.wait_for(lock, Tick,
            [&] { return m_running == 0 || (placedChunks == 0 && m_placedChunks > 0); });
        const bool ended = m_running == 0;
        // The mutex is let go while the observer is called and the idle time is read, so that
        // neither holds up the workers.
        lock.unlock();
        reportPlaced();
        const qint64 idle = m_measure ? SystemCalls::idleCpuTime(statFd) : -1;
        lock.lock();
        if (ended)
            break;
        if (m_writer.stopRequested() && !m_stopping) {
            m_writer.m_stopped = true;
            stopAll();
        }
        if (m_measure && !m_stopping) {
            const WorkerTuning::Measures measures {m_placed.load(std::memory_order_relaxed),
                m_workerCpu.load(std::memory_order_relaxed),
                m_workerWaiting.load(std::memory_order_relaxed), idle};
            if (tuning.tick(measures, m_most, m_wanted))
                addThreads(lock);
        }
    }
    if (statFd >= 0)
        SystemCalls::closeFd(statFd);
    // A worker that has counted itself out may still have to release the mutex, so joining must
    // not hold it. Once all are joined, the slots can be read without it.
    lock.unlock();
    for (std::thread &thread : m_threads)
        thread.join();
    // Chunks written after a stop or a failure.
    for (Chunk &chunk : m_slots)
        discardAll(chunk.temporaries, 0);
    // Reported before the error is thrown on, so the page count that goes with a failure includes
    // the pages already in place.
    reportPlaced();
    if (m_error)
        std::rethrow_exception(m_error);
    return true;
}

// The caller holds the mutex, so a new worker cannot reach the decrement of m_running before it
// has been counted. If a thread cannot be started, m_most drops too, which keeps the tuning from
// asking for more.
void PageWriter::Workers::addThreads(std::unique_lock<std::mutex> &)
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

void PageWriter::Workers::work(int index)
{
    PageComposer::Scratch scratch;
    std::vector<PageSlice> slices;
    const qint64 cpuAtStart = threadCpu();
    qint64 cpuReported = 0;
    // Only a run that chooses its worker count asks how long workers wait for a CPU.
    const int schedulerFd
        = m_measure ? SystemCalls::openPath("/proc/thread-self/schedstat", O_RDONLY) : -1;
    const qint64 waitingAtStart = threadWaiting(schedulerFd);
    qint64 waitingReported = 0;
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_wake.wait(lock, [&] {
            return m_stopping || m_next >= m_chunks || m_next > m_failedChunk || canClaim(index);
        });
        if (m_stopping || m_next >= m_chunks || m_next > m_failedChunk)
            break;
        const int chunk = m_next++;
        if (m_next == m_chunks)
            m_wake.notify_all(); // the waiting workers can end
        lock.unlock();
        Chunk written = writeChunk(chunk, scratch, slices);
        const qint64 cpu = threadCpu() - cpuAtStart;
        // Adds what was used since the last report, not the running total: readings of 5 and then
        // 12 add 5 and 7.
        m_workerCpu.fetch_add(cpu - cpuReported, std::memory_order_relaxed);
        cpuReported = cpu;
        if (schedulerFd >= 0) {
            const qint64 waiting = threadWaiting(schedulerFd) - waitingAtStart;
            m_workerWaiting.fetch_add(waiting - waitingReported, std::memory_order_relaxed);
            waitingReported = waiting;
        }
        lock.lock();
        // Keeps the lowest failed chunk. Chunks are claimed in order, so those before it are
        // already with a worker and still get placed, and the error thrown is that of the earliest
        // failed chunk to come due.
        if (written.failure && chunk < m_failedChunk) {
            // No chunk after this one will be put in place.
            m_failedChunk = chunk;
            m_wake.notify_all();
        }
        deposit(chunk, std::move(written), lock);
    }
    if (--m_running == 0)
        m_events.notify_one();
    if (schedulerFd >= 0)
        SystemCalls::closeFd(schedulerFd);
}

// The window also keeps slots from colliding: with 10 chunks placed and a window of 4, chunks 10
// to 13 may be out, and they fall into slots 2, 3, 0 and 1.
bool PageWriter::Workers::canClaim(int index) const
{
    return index < m_wanted && m_next < m_placedChunks + m_window;
}

PageWriter::Workers::Chunk PageWriter::Workers::writeChunk(
    int chunk, PageComposer::Scratch &scratch, std::vector<PageSlice> &slices)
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
            const bool measured = m_writer.measures(position);
            QByteArray page
                = m_composer.composePage(position, scratch, measured ? &slices : nullptr);
            const QByteArrayView name = m_composer.pageFileName(position);
            const bool same = m_writer.holdsSame(name, page);
            const bool nameTaken
                = taken && taken->contains(QByteArray::fromRawData(name.data(), name.size()));
            // An unchanged page gets an empty temporary so that indexes still match positions. Its
            // bytes are kept below, because an earlier page of the run may yet overwrite the same
            // file.
            written.temporaries.push_back(
                same ? FolderWriter::Temporary() : m_folder.writeTemporary(name, page, nameTaken));
            if (measured)
                m_writer.measure(position, page, slices);
            written.same.push_back(char(same));
            written.sameBytes.push_back(same ? std::move(page) : QByteArray());
        } catch (...) {
            written.failure = std::current_exception();
            break;
        }
        // Leaves the chunk short, which deposit recognises as a stop.
        if (m_writer.stopRequested())
            break;
    }
    written.ready = true;
    return written;
}

void PageWriter::Workers::deposit(int chunk, Chunk &&written, std::unique_lock<std::mutex> &lock)
{
    if (m_stopping) {
        lock.unlock();
        discardAll(written.temporaries, 0);
        lock.lock();
        return;
    }
    m_slots[size_t(chunk % m_window)] = std::move(written);
    // One worker places at a time. If chunk 4 is due, chunks 5 and 6 are parked here and their
    // workers go on; the worker that brings 4 then places all three. The loop looks for the next
    // chunk and clears m_placing under the same lock, so a chunk parked meanwhile is not missed.
    if (m_placing || chunk != m_placedChunks)
        return;
    m_placing = true;
    for (;;) {
        Chunk &slot = m_slots[size_t(m_placedChunks % m_window)];
        if (m_stopping || !slot.ready)
            break;
        Chunk placing = std::move(slot);
        // Resets ready, or the old chunk would seem due again when the ring comes round to this
        // slot.
        slot = Chunk();
        const int first = m_placedChunks * m_chunkSize;
        lock.unlock();
        std::exception_ptr failure = placing.failure;
        // The pages composed before a failure are still placed; the failure is acted on
        // afterwards.
        const size_t placed = putInPlace(placing, first, failure);
        discardAll(placing.temporaries, placed);
        // The last chunk may be smaller: of 70 pages in chunks of 32, the third starts at 64 and
        // is whole with 6.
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

// Runs without the mutex, but m_placing admits one worker at a time, so m_rewritten and the
// writer's kept names need no lock of their own.
size_t PageWriter::Workers::putInPlace(Chunk &chunk, int first, std::exception_ptr &failure)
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
            // Say pages 3 and 9 share a file and page 9 equals the old bytes. Once page 3 has
            // replaced them, page 9 must be written after all, from the bytes kept for it.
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

void PageWriter::Workers::discardAll(std::vector<FolderWriter::Temporary> &temporaries, size_t from)
{
    for (size_t i = from; i < temporaries.size(); ++i)
        m_folder.discard(temporaries[i]);
    temporaries.clear();
}

// Callers hold the mutex, so a worker cannot miss the change between testing its condition and
// going to sleep.
void PageWriter::Workers::stopAll()
{
    m_stopping = true;
    m_wake.notify_all();
}

// Called only from run, so the observer hears of pages on that thread, one call a page: from 20
// written to 26 placed makes six calls.
void PageWriter::Workers::reportPlaced()
{
    const int placed = m_placed.load(std::memory_order_acquire);
    while (m_writer.m_written < placed)
        m_writer.reportPage();
}

qint64 PageWriter::Workers::threadWaiting(int fd)
{
    // "<ns on a CPU> <ns waiting for one> <time slices>"
    char text[96];
    const ssize_t got = fd >= 0 ? ::pread(fd, text, sizeof text - 1, 0) : -1;
    if (got <= 0)
        return 0;
    text[got] = '\0';
    char *end = nullptr;
    // Parsing the first number only moves end past it: "500 120 7" gives 120.
    std::strtoll(text, &end, 10);
    return std::strtoll(end, nullptr, 10);
}

// Measures the calling thread, so a worker has to call it for itself.
qint64 PageWriter::Workers::threadCpu()
{
    timespec now {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return qint64(now.tv_sec) * 1000000000 + now.tv_nsec;
}

} // namespace zelvaro
