/*
 * Decides by elapsed time whether a page count is shown or held back: with a 50 ms interval
 * started at 0, page 3 of 10 at 49 ms is held, at 50 ms shown.
 */
#include "ui/ProgressThrottle.h"

namespace zelvaro::ui {

ProgressThrottle::ProgressThrottle(qint64 intervalMs)
    : m_intervalMs(intervalMs)
{
}

void ProgressThrottle::start(qint64 nowMs)
{
    m_shownAt = nowMs;
    m_written = 0;
    m_total = 0;
    m_shown = 0;
}

bool ProgressThrottle::admit(int written, int total, qint64 nowMs)
{
    m_written = written;
    m_total = total;
    if (written < total && nowMs - m_shownAt < m_intervalMs)
        return false;
    m_shownAt = nowMs;
    m_shown = written;
    return true;
}

} // namespace zelvaro::ui
