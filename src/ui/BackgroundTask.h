#pragma once

#include "ui/ProgressThrottle.h"

#include <QElapsedTimer>
#include <QFutureWatcher>
#include <QObject>
#include <QPromise>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <atomic>
#include <functional>

namespace zelvaro::ui {

// One piece of work off the interface thread, on a thread of the task's own, that the window
// can ask to stop: the work is handed the stop flag the engine looks at, tells its progress
// through the task, and its result comes back to done on the thread that started it. Progress
// reaches that thread about twenty times a second at most, the last count always, and every
// count before the result. The thread ends with the work.
class BackgroundTask : public QObject
{
    Q_OBJECT
public:
    explicit BackgroundTask(QObject *parent = nullptr);
    // Asks work still going to stop and waits for it; its result is dropped.
    ~BackgroundTask() override;

    // From start() until done has been called.
    bool isRunning() const { return m_running; }
    // Runs work(stopRequested) on the task's thread, then done(result) on this object's thread.
    // Ignored while the task is going.
    template <typename Result>
    void start(std::function<Result(const std::atomic<bool> *stopRequested)> work,
        std::function<void(Result)> done);
    // Sets the flag the work was handed: it ends as soon as it looks.
    void requestStop() { m_stop = true; }
    bool isStopRequested() const { return m_stop.load(); }

    // From the work's thread: done of total is reached, and show, called on this object's
    // thread, shows it. A count that comes too soon after the last one shown is held back; the
    // latest held back is shown by showHeldProgress(), or once the work returns.
    void reportProgress(int done, int total, std::function<void()> show);
    void showHeldProgress();

private:
    // Runs call on this object's thread, after everything posted before it.
    void post(std::function<void()> call);

    QThreadPool m_pool;
    std::atomic<bool> m_stop = false;
    bool m_running = false;
    // Only the work's thread touches these while it runs.
    ProgressThrottle m_throttle;
    QElapsedTimer m_clock;
    std::function<void()> m_held;
};

template <typename Result>
void BackgroundTask::start(std::function<Result(const std::atomic<bool> *stopRequested)> work,
    std::function<void(Result)> done)
{
    if (m_running)
        return;
    m_running = true;
    m_stop = false;
    m_held = nullptr;
    m_clock.start();
    m_throttle.start(0);
    auto *watcher = new QFutureWatcher<Result>(this);
    // Delivered after every count the work posted: the work's end is reported after it returns.
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, done = std::move(done)] {
        Result result = watcher->future().takeResult();
        watcher->deleteLater();
        m_running = false;
        done(std::move(result));
    });
    watcher->setFuture(
        QtConcurrent::run(&m_pool, [this, work = std::move(work)](QPromise<Result> &promise) {
            promise.addResult(work(&m_stop));
            showHeldProgress();
        }));
}

} // namespace zelvaro::ui
