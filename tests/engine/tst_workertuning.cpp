#include "engine/run/WorkerTuning.h"

#include <QTest>

#include <algorithm>

using namespace zelvaro;

class TestWorkerTuning : public QObject
{
    Q_OBJECT

private slots:
    void workersAreAddedOnlyWhileTheyPay_data();
    void workersAreAddedOnlyWhileTheyPay();
};

void TestWorkerTuning::workersAreAddedOnlyWhileTheyPay_data()
{
    QTest::addColumn<double>("onCpu"); // the share of its time each worker runs
    QTest::addColumn<double>("waiting"); // the share of its runnable time it waits for a CPU
    QTest::addColumn<int>("pagesPerWorker"); // pages per second each worker adds
    QTest::addColumn<int>("most");
    QTest::addColumn<double>("idle"); // CPUs idle on average, below 0 when not known
    QTest::addColumn<int>("highest"); // the most workers ever wanted
    QTest::newRow("workers with CPUs to spare are added up to the most")
        << 0.95 << 0.0 << 1000 << 4 << 3.0 << 4;
    QTest::newRow("without knowing how idle the CPUs are, workers are still added")
        << 0.95 << 0.0 << 1000 << 4 << -1.0 << 4;
    QTest::newRow("workers waiting on the folder more than half the time are not added")
        << 0.3 << 0.0 << 1000 << 4 << 3.0 << 1;
    QTest::newRow("workers waiting for a CPU other programs use are not added")
        << 0.5 << 0.5 << 1000 << 8 << 0.0 << 1;
    QTest::newRow("workers that sometimes wait for a CPU are still added")
        << 0.9 << 0.1 << 1000 << 3 << 2.0 << 3;
    // Where CPU time is shared out by session, a lone worker need not wait at all.
    QTest::newRow("workers that never wait are not added while no CPU is idle")
        << 0.95 << 0.0 << 1000 << 8 << 0.2 << 1;
    QTest::newRow("workers that add no pages are not kept") << 0.95 << 0.0 << 0 << 8 << 7.0 << 2;
}

void TestWorkerTuning::workersAreAddedOnlyWhileTheyPay()
{
    QFETCH(double, onCpu);
    QFETCH(double, waiting);
    QFETCH(int, pagesPerWorker);
    QFETCH(int, most);
    QFETCH(double, idle);
    QFETCH(int, highest);
    WorkerTuning tuning;
    using Clock = WorkerTuning::Clock;
    const auto step = WorkerTuning::Window + std::chrono::milliseconds(1);
    const double seconds = std::chrono::duration<double>(step).count();
    Clock::time_point at = Clock::now();
    int wanted = 1;
    int seen = wanted;
    int ticksAtOne = 0;
    double placed = 0;
    double cpu = 0;
    double waited = 0;
    double idled = 0;
    // Ten seconds of a run whose pages per second grow with the workers until the most.
    for (int tick = 0; tick < 200; ++tick) {
        at += step;
        // With no pages to gain, one worker places them all.
        placed += seconds * (pagesPerWorker > 0 ? pagesPerWorker * wanted : 1000);
        const double ran = seconds * 1e9 * onCpu * wanted;
        cpu += ran;
        waited += ran * waiting / (1 - waiting);
        idled += seconds * 1e9 * std::max(0.0, idle);
        const WorkerTuning::Measures measures {
            int(placed), qint64(cpu), qint64(waited), idle < 0 ? -1 : qint64(idled)};
        const int before = wanted;
        const bool grew = tuning.tick(at, measures, most, wanted);
        QCOMPARE(grew, wanted > before);
        QVERIFY2(wanted >= 1 && wanted <= most, qPrintable(QString::number(wanted)));
        seen = std::max(seen, wanted);
        ticksAtOne += wanted == 1;
    }
    QCOMPARE(seen, highest);
    // A worker that does not pay is taken back at once and tried again only now and then.
    if (pagesPerWorker == 0)
        QVERIFY2(ticksAtOne >= 160, qPrintable(QString::number(ticksAtOne)));
}

QTEST_GUILESS_MAIN(TestWorkerTuning)
#include "tst_workertuning.moc"
