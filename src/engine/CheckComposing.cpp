/*
 * Composes every page of a run in keyword order without writing it, noting unfilled placeholders
 * and, when asked, feeding pages to the similarity measure. Composing stays on the calling thread,
 * while sketching may be spread over workers, each fed by its own bounded queue. Failures on
 * either side are held until every worker has been joined, then rethrown to the caller.
 */
#include "engine/CheckComposing.h"

#include "engine/PageQueue.h"

#include <exception>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace zelvaro {

UnfilledPlaceholders composeEveryPage(PageComposer &composer, int threads,
    PageSimilarity *similarity, const QList<QByteArray> &columnNames)
{
    UnfilledPlaceholders found;
    found.columnNames = columnNames;
    // With 8 threads and 3 pages this gives 3 workers; without pages it gives 0, so the queue
    // choice below never divides by zero.
    const int pages = int(composer.keywords().size());
    // As many sketching threads as CPUs: the composing one mostly waits for room in their queues.
    const int sketchers = similarity && threads > 1 ? qMin(threads, pages) : 0;
    if (sketchers <= 0) {
        for (int position = 0; position < pages; ++position) {
            const QByteArray page = composer.composePage(position);
            found.lookAt(page);
            if (similarity && composer.isLastOfFile(position))
                similarity->add(composer.fileOf(position), page);
        }
        return found;
    }

    std::vector<std::unique_ptr<PageQueue>> queues;
    for (int w = 0; w < sketchers; ++w)
        queues.push_back(std::make_unique<PageQueue>(16));
    // Several workers may fail at once; only the first failure is kept.
    std::mutex failureMutex;
    std::exception_ptr sketchFailure;
    std::vector<std::thread> workers;
    for (int w = 0; w < sketchers; ++w) {
        // w is captured by value because the loop changes it while the worker runs.
        workers.emplace_back([&, w] {
            try {
                while (std::optional<PageQueue::Page> page = queues[size_t(w)]->pop())
                    similarity->add(composer.fileOf(page->position), page->content);
            } catch (...) {
                std::lock_guard lock(failureMutex);
                if (!sketchFailure)
                    sketchFailure = std::current_exception();
            }
            // Composing stops at its next page for this queue once it has failed.
            queues[size_t(w)]->stop();
        });
    }
    std::exception_ptr composeFailure;
    // An exception must not leave while workers are joinable, since destroying a joinable
    // std::thread ends the program.
    try {
        size_t next = 0;
        for (int position = 0; position < pages; ++position) {
            QByteArray page = composer.composePage(position);
            found.lookAt(page);
            if (!composer.isLastOfFile(position))
                continue;
            // Pages go round the queues in turn: with 3 queues, the fourth page sent goes to the
            // first again. The name stays empty because the workers use only the position.
            if (!queues[next++ % queues.size()]->push({{}, std::move(page), position}))
                break;
        }
    } catch (...) {
        composeFailure = std::current_exception();
    }
    // Without this, a worker with an empty queue would wait for ever and the join below would
    // hang. Pages already queued are still sketched.
    for (auto &queue : queues)
        queue->finish();
    for (std::thread &worker : workers)
        worker.join();
    if (composeFailure)
        std::rethrow_exception(composeFailure);
    if (sketchFailure)
        std::rethrow_exception(sketchFailure);
    return found;
}

} // namespace zelvaro
