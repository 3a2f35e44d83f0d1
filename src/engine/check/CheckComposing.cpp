#include "engine/check/CheckComposing.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace zelvaro {

namespace {

// Pages a thread takes at a time: few enough that the threads end together, enough that
// taking them costs nothing.
constexpr int PagesPerTurn = 32;

} // namespace

UnfilledPlaceholders composeEveryPage(PageComposer &composer, int threads,
    PageSimilarity *similarity, const QList<QByteArray> &columnNames)
{
    const int pages = composer.keywordCount();
    const int turns = (pages + PagesPerTurn - 1) / PagesPerTurn;
    threads = std::clamp(threads, 1, qMax(1, turns));

    // What each turn's pages left unfilled, joined in list order at the end: the same whatever
    // thread composed which turn.
    std::vector<UnfilledPlaceholders> foundByTurn(static_cast<size_t>(turns));
    std::atomic<int> nextTurn = 0;
    std::atomic<bool> failed = false;
    std::mutex failureMutex;
    std::exception_ptr failure;
    const auto work = [&](PageComposer::Scratch &scratch) {
        std::vector<PageSlice> slices;
        try {
            for (int turn = nextTurn++; turn < turns && !failed; turn = nextTurn++) {
                UnfilledPlaceholders &found = foundByTurn[size_t(turn)];
                found.columnNames = columnNames;
                const int last = qMin(pages, (turn + 1) * PagesPerTurn);
                for (int position = turn * PagesPerTurn; position < last; ++position) {
                    const bool measured = similarity && composer.isLastOfFile(position);
                    QByteArray page;
                    try {
                        page
                            = composer.composePage(position, scratch, measured ? &slices : nullptr);
                    } catch (const PageTooLarge &) {
                        found.tooLarge.append(position);
                        continue;
                    }
                    found.lookAt(page);
                    if (measured)
                        similarity->add(composer.fileOf(position), page, slices);
                }
            }
        } catch (...) {
            std::lock_guard lock(failureMutex);
            if (!failure)
                failure = std::current_exception();
            failed = true;
        }
    };
    {
        std::vector<std::thread> helpers;
        std::vector<std::unique_ptr<PageComposer::Scratch>> scratches;
        for (int t = 1; t < threads; ++t) {
            scratches.push_back(std::make_unique<PageComposer::Scratch>());
            helpers.emplace_back(work, std::ref(*scratches.back()));
        }
        PageComposer::Scratch scratch;
        work(scratch);
        for (std::thread &helper : helpers)
            helper.join();
    }
    if (failure)
        std::rethrow_exception(failure);

    UnfilledPlaceholders found;
    found.columnNames = columnNames;
    for (const UnfilledPlaceholders &turn : foundByTurn)
        found.append(turn);
    return found;
}

} // namespace zelvaro
