#include "engine/run/WorkerTuning.h"

namespace zelvaro {

WorkerTuning::WorkerTuning()
    : m_last {Clock::now(), {}}
{
}

bool WorkerTuning::tick(Clock::time_point at, const Measures &measures, int most, int &wanted)
{
    const Sample now {at, measures};
    if (now.at - m_last.at < Window)
        return false;
    const Measures &last = m_last.measures;
    const double seconds = std::chrono::duration<double>(now.at - m_last.at).count();
    const double rate = (measures.placed - last.placed) / seconds;
    const qint64 ran = measures.workerCpu - last.workerCpu;
    const double busy = double(ran) / 1e9 / seconds / wanted;
    const qint64 waited = measures.workerWaiting - last.workerWaiting;
    // The share of the time the workers could have run that they waited for a CPU.
    const double waiting = ran + waited > 0 ? double(waited) / double(ran + waited) : 0;
    // How many CPUs were idle on average; unknown counts as enough.
    const double idle = measures.idleCpu >= 0 && last.idleCpu >= 0
        ? double(measures.idleCpu - last.idleCpu) / 1e9 / seconds
        : LeastIdle;
    m_last = now;
    if (m_settle > 0) { // the change just made has not shown yet
        --m_settle;
        return false;
    }
    m_rate = m_seen == 0 ? rate : (m_rate + rate) / 2;
    if (++m_seen < MeasuredTicks)
        return false;
    m_seen = 0;
    const int before = wanted;
    if (m_step > 0) {
        // A worker more is kept while it pays off clearly, and then another is tried.
        const bool better = m_rate >= m_rateBefore * 1.08;
        if (!better)
            --wanted;
        m_nextStep = better ? 1 : -1;
        m_nextProbe = better ? ProbeNow : ProbeLater;
        m_step = 0;
        if (better) // this measurement is the next probe's starting point
            probe(wanted, most, busy, waiting, idle);
    } else if (m_step < 0) {
        // One fewer that is about as fast is kept: it leaves the CPU to the rest.
        if (m_rate < m_rateBefore * 0.97)
            ++wanted;
        m_nextStep = 1;
        m_nextProbe = ProbeLater;
        m_step = 0;
    } else if (--m_nextProbe <= 0) {
        probe(wanted, most, busy, waiting, idle);
    }
    if (wanted != before)
        m_settle = 1;
    return wanted > before;
}

void WorkerTuning::probe(int &wanted, int most, double busy, double waiting, double idle)
{
    // Growing helps only while the workers get CPU enough; waiting on the folder or the disk,
    // more of them only queue up. Nor when they already queue for a CPU that other programs
    // use, or no CPU is idle: another worker then takes turns with those programs, and a worker
    // waiting for its turn holds up every page after its own. Where the system shares CPU time
    // out by session or group rather than by thread, a worker alone may get a CPU to itself
    // and never wait, and a second one costs both their turns for a second or more after.
    const bool canGrow = wanted < most && busy >= 0.5 && waiting < MostWaiting && idle >= LeastIdle;
    m_rateBefore = m_rate;
    if (canGrow && (m_nextStep > 0 || wanted == 1))
        m_step = 1;
    else if (wanted > 1)
        m_step = -1;
    wanted += m_step;
    m_nextStep = -m_nextStep;
    m_nextProbe = ProbeLater;
}

} // namespace zelvaro
