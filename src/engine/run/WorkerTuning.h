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

    // What the run has measured so far, each a running total.
    struct Measures
    {
        int placed = 0; // pages put in place
        qint64 workerCpu = 0; // nanoseconds of CPU the workers have used
        qint64 workerWaiting = 0; // nanoseconds they were ready to run but waited for a CPU
        // Nanoseconds the CPUs the run may use were idle, -1 when not known.
        qint64 idleCpu = -1;
    };

    // Called about every few milliseconds with the measures so far and how many workers there
    // may be at most; true when wanted grew.
    bool tick(const Measures &measures, int most, int &wanted)
    {
        return tick(Clock::now(), measures, most, wanted);
    }

    using Clock = std::chrono::steady_clock;
    // The same at a given time.
    bool tick(Clock::time_point now, const Measures &measures, int most, int &wanted);

    // How long a window of the pages per second is.
    static constexpr auto Window = std::chrono::milliseconds(50);

private:
    // Tries a worker more or less, measured against the rate just seen.
    void probe(int &wanted, int most, double busy, double waiting, double idle);

    struct Sample
    {
        Clock::time_point at;
        Measures measures;
    };
    static constexpr int MeasuredTicks = 2;
    static constexpr int ProbeNow = 0;
    static constexpr int ProbeLater = 12; // measurements of MeasuredTicks each: 1.2 s
    // Beyond this share of their time waiting for a CPU, workers are not added.
    static constexpr double MostWaiting = 0.2;
    // Nor with fewer CPUs idle than this: another worker would take turns with other programs.
    static constexpr double LeastIdle = 0.5;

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
