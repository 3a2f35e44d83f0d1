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
    // CPU the workers have used and how many workers there may be at most; true when wanted grew.
    bool tick(int placed, qint64 workerCpu, int most, int &wanted);

private:
    // Tries a worker more or less, measured against the rate just seen.
    void probe(int &wanted, int most, double busy);

    using Clock = std::chrono::steady_clock;
    struct Sample
    {
        Clock::time_point at;
        int placed;
        qint64 cpu;
    };
    // How long a window of the pages per second is.
    static constexpr auto Window = std::chrono::milliseconds(50);
    static constexpr int MeasuredTicks = 2;
    static constexpr int ProbeNow = 0;
    static constexpr int ProbeLater = 12; // measurements of MeasuredTicks each: 1.2 s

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
