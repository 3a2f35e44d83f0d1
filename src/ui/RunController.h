#pragma once

#include "engine/check/PagePreview.h"
#include "engine/check/RunCheck.h"
#include "engine/run/GenerationRun.h"
#include "settings/ProjectSettings.h"

#include <QObject>

#include <list>
#include <memory>
#include <optional>

class QWidget;

namespace zelvaro::ui {

class BackgroundTask;
class PageRun;

// Runs "&Make pages", "C&heck" and "&Preview" off the interface thread as background tasks, one
// at a time, and hands their outcomes back as queued signals. The only place the window calls
// into the engine. A run stops after the page being written when cancelled. A cancelled check
// or preview frees the window at once: the engine is told to stop, its threads end soon after
// and its outcome is dropped.
class RunController : public QObject
{
    Q_OBJECT
public:
    enum class Task { None, Run, Check, Preview };
    Q_ENUM(Task)

    explicit RunController(QObject *parent = nullptr);
    // Stops a run still going and waits for every thread, cancelled ones too.
    ~RunController() override;

    Task task() const { return m_task; }
    bool isBusy() const { return m_task != Task::None; }
    // From startRun until the run's thread has ended.
    bool isRunning() const;
    // A run was asked to stop and has not ended yet.
    bool isStopping() const;
    // Checks and previews still working, cancelled ones included.
    int workingThreads() const;
    // The seed of the last run started.
    quint64 seed() const;

    // Each is ignored while a task is going.
    void startRun(const ProjectSettings &settings);
    void startCheck(const ProjectSettings &settings);
    void startPreview(const ProjectSettings &settings, const QString &keyword);
    void cancel();

    // Whether the window may close now. During a run it asks over owner (No the default);
    // on Yes the run is stopped and closeWhenStopped() follows once its thread has ended.
    bool mayClose(QWidget *owner);

signals:
    void taskStarted(zelvaro::ui::RunController::Task task);
    // The run's sources are read and total pages are about to be written.
    void runStarted(int total);
    void progressed(int written, int total);
    // No further page will be written, or the check or preview is over or cancelled.
    void workEnded();
    // The task is over and the window is free again; emitted before its outcome.
    void taskFinished(zelvaro::ui::RunController::Task task);
    // A run's outcome, to be shown unless show is false (the user chose to quit meanwhile).
    void runOutcome(const zelvaro::RunOutcome &outcome, bool show);
    void checkOutcome(const zelvaro::CheckOutcome &outcome);
    void previewOutcome(const zelvaro::PreviewOutcome &outcome, const QString &keyword);
    // A cancelled check or preview was let go.
    void taskCancelled(zelvaro::ui::RunController::Task task);
    // The user chose to quit during a run, and the run is over.
    void closeWhenStopped();

private:
    void finishRun(const RunOutcome &outcome);
    // A new background task for a check or preview, started as the one going.
    BackgroundTask &launch(Task task);
    // Lets go of a check or preview that has ended; true when it was the one going (not
    // cancelled), which then ends.
    bool finishTask(BackgroundTask &task);
    void endTask();

    std::unique_ptr<PageRun> m_run;
    Task m_task = Task::None;
    // Checks and previews still working, those cancelled included; children of this object.
    std::list<BackgroundTask *> m_tasks;
    // The check or preview going, not cancelled.
    BackgroundTask *m_current = nullptr;
    bool m_askingToQuit = false;
    bool m_quitAfterRun = false;
    // The outcome of a run that ended while the user was being asked.
    std::optional<RunOutcome> m_heldOutcome;
};

} // namespace zelvaro::ui
