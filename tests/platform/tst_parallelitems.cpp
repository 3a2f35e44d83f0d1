#include "platform/ParallelItems.h"

#include <QTest>

#include <atomic>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

using zelvaro::ParallelItems;

// Work shared out over threads: every item once, a turn on one thread, and the ways it ends
// early: a failing item and the stop flag.
class TestParallelItems : public QObject
{
    Q_OBJECT

private slots:
    void everyItemOnceAndEachTurnOnOneThread_data();
    void everyItemOnceAndEachTurnOnOneThread();
    void failingItemStopsTheOthersAndReachesTheCaller_data() { threadCounts_data(); }
    void failingItemStopsTheOthersAndReachesTheCaller();
    void stopFlagEndsTheWork_data();
    void stopFlagEndsTheWork();

private:
    static void threadCounts_data();
};

namespace {

// Long enough that the threads overlap, short enough that a run that does not stop still ends.
void busyWork()
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::microseconds(50);
    while (std::chrono::steady_clock::now() < until) { }
}

} // namespace

void TestParallelItems::threadCounts_data()
{
    QTest::addColumn<int>("threads");
    QTest::newRow("on the calling thread alone") << 1;
    QTest::newRow("on two threads") << 2;
    QTest::newRow("on eight threads") << 8;
}

void TestParallelItems::everyItemOnceAndEachTurnOnOneThread_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("threads");
    QTest::addColumn<int>("perTurn");
    QTest::addColumn<int>("threadsUsed");

    QTest::newRow("no items start no thread") << 0 << 8 << 32 << 1;
    QTest::newRow("one item is one turn for one thread") << 1 << 8 << 32 << 1;
    QTest::newRow("three turns keep five of eight threads away") << 70 << 8 << 32 << 3;
    QTest::newRow("many items on the calling thread alone") << 1000 << 1 << 32 << 1;
    QTest::newRow("many items, a short last turn, on eight threads") << 1000 << 8 << 7 << 8;
    QTest::newRow("no thread count asked for works on the calling thread") << 100 << 0 << 10 << 1;
}

void TestParallelItems::everyItemOnceAndEachTurnOnOneThread()
{
    QFETCH(int, count);
    QFETCH(int, threads);
    QFETCH(int, perTurn);
    QFETCH(int, threadsUsed);

    ParallelItems items(count, threads, perTurn);
    QCOMPARE(items.threads(), threadsUsed);
    std::vector<int> times(size_t(count), 0);
    std::vector<int> byThread(size_t(count), -1);
    std::mutex order;
    std::vector<int> seen; // the items in the order they were done
    const std::thread::id caller = std::this_thread::get_id();
    bool callerIsZero = true;
    QVERIFY(items.run([&](int item, int thread) {
        busyWork();
        const std::lock_guard lock(order);
        ++times[size_t(item)];
        byThread[size_t(item)] = thread;
        seen.push_back(item);
        if ((thread == 0) != (std::this_thread::get_id() == caller))
            callerIsZero = false;
    }));
    QVERIFY(callerIsZero);
    for (int item = 0; item < count; ++item) {
        QCOMPARE(times[size_t(item)], 1);
        QVERIFY(byThread[size_t(item)] >= 0 && byThread[size_t(item)] < threadsUsed);
        // A turn is one thread's, and it goes through it in order.
        const int first = items.turnOf(item) * perTurn;
        QCOMPARE(byThread[size_t(item)], byThread[size_t(first)]);
    }
    std::vector<int> position(static_cast<size_t>(count));
    for (size_t i = 0; i < seen.size(); ++i)
        position[size_t(seen[i])] = int(i);
    for (int item = 1; item < count; ++item) {
        if (items.turnOf(item) == items.turnOf(item - 1))
            QVERIFY(position[size_t(item)] > position[size_t(item - 1)]);
    }
}

void TestParallelItems::failingItemStopsTheOthersAndReachesTheCaller()
{
    QFETCH(int, threads);
    constexpr int Count = 10'000;
    constexpr int Failing = 100;
    ParallelItems items(Count, threads);
    std::atomic<int> done = 0;
    std::atomic<int> failures = 0;
    try {
        items.run([&](int item, int) {
            busyWork();
            // From the failing item on, every item of its turn fails: only the first one
            // thrown reaches the caller.
            if (item >= Failing && items.turnOf(item) == items.turnOf(Failing)) {
                ++failures;
                throw std::runtime_error("item " + std::to_string(item));
            }
            ++done;
        });
        QFAIL("the failure did not reach the caller");
    } catch (const std::runtime_error &error) {
        QCOMPARE(QByteArray(error.what()), QByteArrayLiteral("item 100"));
    }
    // The turn's thread stopped at its first failure; the others stopped after the item they
    // were doing, long before the last.
    QCOMPARE(failures.load(), 1);
    if (threads == 1)
        QCOMPARE(done.load(), Failing);
    else
        QVERIFY2(done < Count / 2, qPrintable(QString::number(done)));
}

void TestParallelItems::stopFlagEndsTheWork_data()
{
    QTest::addColumn<int>("threads");
    QTest::addColumn<int>("stopAt"); // the item that sets the flag; -1: set before the first
    QTest::addColumn<bool>("finished");

    for (const int threads : {1, 2, 8}) {
        const QByteArray on = threads == 1 ? " on the calling thread alone"
                                           : " on " + QByteArray::number(threads) + " threads";
        QTest::newRow("set part-way" + on) << threads << 500 << false;
        QTest::newRow("set before the first item" + on) << threads << -1 << false;
    }
    // On more threads another may still be on an earlier item, which the flag then stops.
    QTest::newRow("set by the last item on one thread, with nothing left to stop")
        << 1 << 9'999 << true;
}

void TestParallelItems::stopFlagEndsTheWork()
{
    QFETCH(int, threads);
    QFETCH(int, stopAt);
    QFETCH(bool, finished);
    constexpr int Count = 10'000;
    std::atomic<bool> stop = stopAt < 0;
    ParallelItems items(Count, threads);
    items.setStopFlag(&stop);
    std::atomic<int> done = 0;
    std::atomic<int> afterStop = 0; // items started once the flag was set
    const bool ended = items.run([&](int item, int) {
        if (stop)
            ++afterStop;
        busyWork();
        ++done;
        if (item == stopAt)
            stop = true;
    });
    QCOMPARE(ended, finished);
    if (finished) {
        QCOMPARE(done.load(), Count);
        return;
    }
    if (stopAt < 0) {
        QCOMPARE(done.load(), 0);
        return;
    }
    // Each thread finishes the item it is doing and takes no other.
    QVERIFY2(afterStop < threads, qPrintable(QString::number(afterStop)));
    if (threads == 1)
        QCOMPARE(done.load(), stopAt + 1);
    else
        QVERIFY2(done < Count / 2, qPrintable(QString::number(done)));
}

QTEST_GUILESS_MAIN(TestParallelItems)
#include "tst_parallelitems.moc"
