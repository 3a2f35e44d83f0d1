/*
 * Hands out numbered items to the calling thread and its helpers through one shared atomic turn
 * counter. The counter, the failure flag and the first exception are locals of run() that the
 * helpers use by reference, so every helper is joined before run() returns or rethrows.
 */
#include "platform/ParallelItems.h"

#include <algorithm>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

namespace zelvaro {

// turns() reads m_count and m_perTurn, so both must stay declared before m_threads. With 100
// items, 32 a turn and 8 threads asked for, there are 4 turns and so 4 threads.
ParallelItems::ParallelItems(int count, int threads, int perTurn)
    : m_count(std::max(count, 0))
    , m_perTurn(std::max(perTurn, 1))
    , m_threads(std::clamp(threads, 1, std::max(1, turns())))
{
}

bool ParallelItems::run(const std::function<void(int item, int thread)> &work)
{
    const int turns = this->turns();
    std::atomic<int> nextTurn = 0;
    std::atomic<int> itemsDone = 0;
    // Set by the first failure, so that the other threads stop after their current item.
    std::atomic<bool> failed = false;
    std::mutex failureMutex;
    std::exception_ptr failure;
    const auto stopNow = [&] {
        return failed.load(std::memory_order_relaxed)
            || (m_stopRequested && m_stopRequested->load(std::memory_order_relaxed));
    };
    const auto share = [&](int thread) {
        int done = 0;
        try {
            for (int turn = nextTurn++; turn < turns; turn = nextTurn++) {
                // The last turn may be short: with 100 items and 32 a turn, turn 3 ends at 100,
                // not at 128.
                const int last = std::min(m_count, (turn + 1) * m_perTurn);
                for (int item = turn * m_perTurn; item < last; ++item) {
                    if (stopNow()) {
                        itemsDone += done;
                        return;
                    }
                    work(item, thread);
                    ++done;
                }
            }
        } catch (...) {
            // An exception leaving a helper thread would end the program, so it is kept here for
            // the calling thread to rethrow after the joins.
            const std::lock_guard lock(failureMutex);
            if (!failure)
                failure = std::current_exception();
            failed = true;
        }
        itemsDone += done;
    };

    std::vector<std::thread> helpers;
    helpers.reserve(size_t(m_threads - 1));
    for (int thread = 1; thread < m_threads; ++thread) {
        try {
            helpers.emplace_back(share, thread);
        } catch (const std::system_error &) {
            break; // the system has no thread to spare: those there are do the rest
        }
    }
    share(0);
    for (std::thread &helper : helpers)
        helper.join();
    if (failure)
        std::rethrow_exception(failure);
    // Also true with no items (0 == 0), or when the stop request came after the last item was
    // done.
    return itemsDone == m_count;
}

} // namespace zelvaro
