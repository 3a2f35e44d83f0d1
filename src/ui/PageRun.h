#pragma once

#include "engine/run/GenerationRun.h"
#include "engine/run/RunObserver.h"
#include "pools/RandomSource.h"
#include "settings/ProjectSettings.h"
#include "ui/BackgroundTask.h"

#include <QObject>

namespace zelvaro::ui {

// One run of makePages as a background task, for a window that must stay responsive. What the
// run reports comes back as signals, queued to the thread that started it: the start, about
// twenty page counts a second plus the last, the end, and the outcome. Nothing is shown from the
// run's thread: the refusal, failure or "Pages created!" is the outcome's message, for the window
// to show.
class PageRun : public QObject, private RunObserver
{
    Q_OBJECT
public:
    explicit PageRun(QObject *parent = nullptr);

    // From start() until finished() has been emitted.
    bool isRunning() const { return m_task.isRunning(); }
    // Starts a run of settings; ignored while one is going.
    void start(const ProjectSettings &settings);
    // Ends the run after the page being written; the index page is then not written.
    void requestStop() { m_task.requestStop(); }
    bool isStopRequested() const { return m_task.isStopRequested(); }
    // The seed of the last run started: zelvaro-cli --seed with it makes the same pages.
    quint64 seed() const { return m_seed; }

signals:
    // The sources are read and total pages are about to be written (the index page counts).
    void started(int total);
    void progressed(int written, int total);
    // No further page will be written.
    void ended();
    // The run is over; the outcome carries the message to show.
    void finished(const zelvaro::RunOutcome &outcome);

private:
    // RunObserver, called on the run's thread.
    void runStarted(int total) override;
    void pageWritten(int written, int total) override;
    void runEnded() override;

    RandomSource m_random;
    quint64 m_seed = 0;
    // Last, so that a run still going stops and ends before the rest goes.
    BackgroundTask m_task;
};

} // namespace zelvaro::ui
