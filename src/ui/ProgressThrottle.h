#pragma once

#include <QtGlobal>

namespace zelvaro::ui {

// Picks the page counts of a run that reach the window: at most one per interval, and always
// the last page, so the bar looks alive while a fast run is never held up by painting.
class ProgressThrottle
{
public:
    // About twenty counts a second.
    static constexpr qint64 DefaultIntervalMs = 50;

    explicit ProgressThrottle(qint64 intervalMs = DefaultIntervalMs);

    // The run shows its empty bar at nowMs.
    void start(qint64 nowMs);
    // Whether written of total pages, reached at nowMs, is a count to show.
    bool admit(int written, int total, qint64 nowMs);
    // Whether the latest count was held back; a run that ends early shows it then.
    bool holdsBack() const { return m_written != m_shown; }
    int written() const { return m_written; }
    int total() const { return m_total; }

private:
    qint64 m_intervalMs;
    qint64 m_shownAt = 0;
    int m_written = 0;
    int m_total = 0;
    int m_shown = 0;
};

} // namespace zelvaro::ui
