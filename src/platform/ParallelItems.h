#pragma once

#include <atomic>
#include <functional>

namespace zelvaro {

// Work over the items 0..count-1 shared out among threads, the calling thread one of them: each
// thread takes the next turn of perTurn consecutive items and does them in order, so a turn is
// always done by one thread. Between two items a thread looks at the stop flag and at whether
// another thread failed; the first exception thrown stops the others and is rethrown on the
// calling thread once every thread has ended. What is done with the items, and in what order
// the turns end, is up to the threads; a caller that needs one order keeps results by turn.
class ParallelItems
{
public:
    // Few enough items that the threads end together, enough that taking them costs nothing.
    static constexpr int DefaultPerTurn = 32;

    // threads: how many may work at once (0 or less: one); more than there are turns start no
    // more than one each.
    ParallelItems(int count, int threads, int perTurn = DefaultPerTurn);

    // Once *stopRequested is true no further item is started (from any thread).
    void setStopFlag(const std::atomic<bool> *stopRequested) { m_stopRequested = stopRequested; }

    int count() const { return m_count; }
    int perTurn() const { return m_perTurn; }
    int turns() const { return (m_count + m_perTurn - 1) / m_perTurn; }
    int turnOf(int item) const { return item / m_perTurn; }
    // How many threads run() uses at most: thread indexes go from 0 (the calling thread) to
    // threads() - 1, so room of each thread's own can be made before.
    int threads() const { return m_threads; }

    // Calls work(item, thread) for every item until done, stopped or failed, and returns once
    // every thread it started has ended. True when every item was done, false when the stop
    // flag ended it first. A thread the system cannot start leaves its share to the others.
    bool run(const std::function<void(int item, int thread)> &work);

private:
    int m_count;
    int m_perTurn;
    int m_threads;
    const std::atomic<bool> *m_stopRequested = nullptr;
};

} // namespace zelvaro
