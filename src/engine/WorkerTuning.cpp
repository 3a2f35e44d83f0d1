#include "engine/WorkerTuning.h"

namespace zelvaro {

WorkerTuning::WorkerTuning()
    : m_last {Clock::now(), 0, 0, 0}
{
}

bool WorkerTuning::tick(
    Clock::time_point at, int placed, qint64 workerCpu, qint64 workerWaiting, int most, int &wanted)
{
    const Sample now {at, placed, workerCpu, workerWaiting};
    if (now.at - m_last.at < Window)
        return false;
    const double seconds = std::chrono::duration<double>(now.at - m_last.at).count();
    const double rate = (now.placed - m_last.placed) / seconds;
    const double busy = (now.cpu - m_last.cpu) / 1e9 / seconds / wanted;
    const qint64 ran = now.cpu - m_last.cpu;
    const qint64 waited = now.waiting - m_last.waiting;
    // The share of the time the workers could have run that they waited for a CPU.
    const double waiting = ran + waited > 0 ? double(waited) / double(ran + waited) : 0;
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
            probe(wanted, most, busy, waiting);
    } else if (m_step < 0) {
        // One fewer that is about as fast is kept: it leaves the CPU to the rest.
        if (m_rate < m_rateBefore * 0.97)
            ++wanted;
        m_nextStep = 1;
        m_nextProbe = ProbeLater;
        m_step = 0;
    } else if (--m_nextProbe <= 0) {
        probe(wanted, most, busy, waiting);
    }
    if (wanted != before)
        m_settle = 1;
    return wanted > before;
}

void WorkerTuning::probe(int &wanted, int most, double busy, double waiting)
{
    // Growing helps only while the workers get CPU enough; waiting on the folder or the disk,
    // more of them only queue up. Nor when they already queue for a CPU that other programs
    // use: another worker then takes turns with them, and a worker waiting for its turn holds
    // up every page after its own.
    const bool canGrow = wanted < most && busy >= 0.5 && waiting < MostWaiting;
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
