#pragma once

#include <QtGlobal>

#include <chrono>

namespace zelvaro {

// The choice of how many page-writing workers run, made from the pages put in place per window
// of time and the CPU time the workers got. Starts measuring when constructed.
class WorkerTuning
{
public:
    WorkerTuning();

    // Called about every few milliseconds with the pages put in place so far, the nanoseconds of
    // CPU the workers have used, the nanoseconds they were ready to run but waited for a CPU
    // (0 when not known) and how many workers there may be at most; true when wanted grew.
    bool tick(int placed, qint64 workerCpu, qint64 workerWaiting, int most, int &wanted)
    {
        return tick(Clock::now(), placed, workerCpu, workerWaiting, most, wanted);
    }

    using Clock = std::chrono::steady_clock;
    // The same at a given time.
    bool tick(Clock::time_point now, int placed, qint64 workerCpu, qint64 workerWaiting, int most,
        int &wanted);

    // How long a window of the pages per second is.
    static constexpr auto Window = std::chrono::milliseconds(50);

private:
    // Tries a worker more or less, measured against the rate just seen.
    void probe(int &wanted, int most, double busy, double waiting);

    struct Sample
    {
        Clock::time_point at;
        int placed;
        qint64 cpu;
        qint64 waiting;
    };
    static constexpr int MeasuredTicks = 2;
    static constexpr int ProbeNow = 0;
    static constexpr int ProbeLater = 12; // measurements of MeasuredTicks each: 1.2 s
    // Beyond this share of their time waiting for a CPU, workers are not added.
    static constexpr double MostWaiting = 0.2;

    Sample m_last;
    int m_settle = 1; // the first worker is starting
    int m_seen = 0;
    double m_rate = 0;
    double m_rateBefore = 0;
    int m_step = 0; // the change being tried: +1, -1 or none
    int m_nextStep = 1; // the change the next probe tries first
    int m_nextProbe = ProbeNow; // measurements until then
};

} // namespace zelvaro
