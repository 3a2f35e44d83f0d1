#pragma once

#include "engine/run/GenerationRun.h"
#include "engine/run/RunObserver.h"
#include "pools/RandomSource.h"
#include "settings/ProjectSettings.h"
#include "ui/ProgressThrottle.h"

#include <QElapsedTimer>
#include <QObject>

#include <atomic>
#include <memory>
#include <mutex>

class QThread;

namespace zelvaro::ui {

// One run of makePages on a thread of its own, for a window that must stay responsive. What
// the run reports comes back as signals, queued to the thread that started it: the start,
// about twenty page counts a second plus the last, the end, and the outcome. Nothing is shown
// from the run's thread: the refusal, failure or "Pages created!" is the outcome's message,
// for the window to show.
class PageRun : public QObject, private RunObserver
{
    Q_OBJECT
public:
    explicit PageRun(QObject *parent = nullptr);
    // Stops a run still going and waits for its thread.
    ~PageRun() override;

    // From start() until finished() has been emitted.
    bool isRunning() const { return m_thread != nullptr; }
    // Starts a run of settings; ignored while one is going.
    void start(const ProjectSettings &settings);
    // Ends the run after the page being written; the index page is then not written.
    void requestStop();
    bool isStopRequested() const { return m_stop.load(); }
    // The seed of the last run started: zelvaro-cli --seed with it makes the same pages.
    quint64 seed() const { return m_seed; }

signals:
    // The sources are read and total pages are about to be written (the index page counts).
    void started(int total);
    void progressed(int written, int total);
    // No further page will be written.
    void ended();
    // The run's thread is over; the outcome carries the message to show.
    void finished(const zelvaro::RunOutcome &outcome);

private:
    // RunObserver, called on the run's thread.
    void runStarted(int total) override;
    void pageWritten(int written, int total) override;
    void runEnded() override;

    void collect();

    ProjectSettings m_settings;
    RandomSource m_random;
    quint64 m_seed = 0;
    RandomSource m_seeded;
    std::atomic<bool> m_stop = false;
    std::unique_ptr<QThread> m_thread;
    // The run's thread stores its outcome under this lock and collect() takes it under the
    // same lock: a lock of the standard library, whose ordering ThreadSanitizer sees (Qt's own
    // wait is not instrumented).
    std::mutex m_outcomeMutex;
    RunOutcome m_outcome;
    ProgressThrottle m_throttle;
    QElapsedTimer m_clock;
};

} // namespace zelvaro::ui
