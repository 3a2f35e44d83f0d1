#pragma once

#include "engine/run/PageWriter.h"

#include <QtGlobal>

#include <atomic>
#include <chrono>
#include <climits>
#include <condition_variable>
#include <exception>
#include <mutex>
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
    Workers(PageWriter &writer, int most, Threads use);

    // Writes every page, or up to a stop or the first failure, which is rethrown. False, having
    // written nothing, when not even one thread could be started.
    bool run();

private:
    static constexpr int OpenFiles = 256;
    // How often the calling thread reports progress and looks for a stop.
    static constexpr auto Tick = std::chrono::milliseconds(20);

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

    // With the lock held, which the new threads wait for.
    void addThreads(std::unique_lock<std::mutex> &);

    // Worker index's thread: chunks until none is left, a stop or a failure. Workers beyond
    // the wanted count wait between chunks.
    void work(int index);
    bool canClaim(int index) const;
    // slices: room for the listed stretches of the pages measured, kept from chunk to chunk.
    Chunk writeChunk(int chunk, PageComposer::Scratch &scratch, std::vector<PageSlice> &slices);
    // Hands over a written chunk; when it was the one missing, puts it and every ready chunk
    // after it in place.
    void deposit(int chunk, Chunk &&written, std::unique_lock<std::mutex> &lock);
    // Puts temporaries in place as the pages from first on; how many were. Sets failure when
    // one could not be.
    // Only one thread puts chunks in place at a time.
    size_t putInPlace(Chunk &chunk, int first, std::exception_ptr &failure);
    void discardAll(std::vector<FolderWriter::Temporary> &temporaries, size_t from);
    // With the lock held.
    void stopAll();
    void reportPlaced();
    static qint64 threadCpu();
    // The nanoseconds the calling thread has waited, ready to run, for a CPU, read from the
    // scheduler's figures kept open in fd; 0 when the system does not tell.
    static qint64 threadWaiting(int fd);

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
    std::atomic<qint64> m_workerWaiting {0}; // nanoseconds they waited for a CPU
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

} // namespace zelvaro
