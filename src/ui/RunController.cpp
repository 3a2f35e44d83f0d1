#include "ui/RunController.h"

#include "ui/BackgroundTask.h"
#include "ui/Dialogs.h"
#include "ui/PageRun.h"

namespace zelvaro::ui {

RunController::RunController(QObject *parent)
    : QObject(parent)
    , m_run(std::make_unique<PageRun>())
{
    // Queued from the run's thread.
    connect(m_run.get(), &PageRun::started, this, &RunController::runStarted);
    connect(m_run.get(), &PageRun::progressed, this, &RunController::progressed);
    connect(m_run.get(), &PageRun::ended, this, &RunController::workEnded);
    connect(m_run.get(), &PageRun::finished, this, &RunController::finishRun);
}

RunController::~RunController()
{
    m_run.reset();
    // Each asks its work to stop and waits for it.
    for (BackgroundTask *task : std::exchange(m_tasks, {}))
        delete task;
}

bool RunController::isRunning() const
{
    return m_run->isRunning();
}

bool RunController::isStopping() const
{
    return m_run->isRunning() && m_run->isStopRequested();
}

int RunController::workingThreads() const
{
    return int(m_tasks.size());
}

quint64 RunController::seed() const
{
    return m_run->seed();
}

void RunController::startRun(const ProjectSettings &settings)
{
    if (isBusy())
        return;
    m_heldOutcome.reset();
    m_task = Task::Run;
    emit taskStarted(m_task);
    m_run->start(settings);
}

void RunController::startCheck(const ProjectSettings &settings)
{
    if (isBusy())
        return;
    BackgroundTask &task = launch(Task::Check);
    task.start<CheckOutcome>(
        [settings](const std::atomic<bool> *stopRequested) {
            RandomSource random;
            return zelvaro::checkPages(
                settings, random, {}, SaveFolderNeed::Required, 0, stopRequested);
        },
        [this, &task](const CheckOutcome &outcome) {
            if (finishTask(task))
                emit checkOutcome(outcome);
        });
}

void RunController::startPreview(const ProjectSettings &settings, const QString &keyword)
{
    if (isBusy())
        return;
    BackgroundTask &task = launch(Task::Preview);
    task.start<PreviewOutcome>(
        [settings, keyword](const std::atomic<bool> *stopRequested) {
            RandomSource random;
            return zelvaro::previewPage(
                settings, random, keyword, SaveFolderNeed::Required, stopRequested);
        },
        [this, &task, keyword](const PreviewOutcome &outcome) {
            if (finishTask(task))
                emit previewOutcome(outcome, keyword);
        });
}

BackgroundTask &RunController::launch(Task task)
{
    m_current = m_tasks.emplace_back(new BackgroundTask(this));
    m_task = task;
    emit taskStarted(task);
    return *m_current;
}

bool RunController::finishTask(BackgroundTask &task)
{
    m_tasks.remove(&task);
    // Not now: its own signal is still being handled.
    task.deleteLater();
    if (&task != m_current)
        return false; // cancelled
    m_current = nullptr;
    endTask();
    return true;
}

void RunController::endTask()
{
    const Task task = std::exchange(m_task, Task::None);
    emit workEnded();
    emit taskFinished(task);
}

void RunController::cancel()
{
    switch (m_task) {
    case Task::None:
        return;
    case Task::Run:
        m_run->requestStop();
        return;
    case Task::Check:
    case Task::Preview: {
        // The engine stops soon; what it hands back then is let go.
        std::exchange(m_current, nullptr)->requestStop();
        const Task task = m_task;
        endTask();
        emit taskCancelled(task);
        return;
    }
    }
}

void RunController::finishRun(const RunOutcome &outcome)
{
    endTask();
    if (m_askingToQuit) {
        // Shown, or not, once the user has answered.
        m_heldOutcome = outcome;
        return;
    }
    if (m_quitAfterRun) {
        m_quitAfterRun = false;
        emit runOutcome(outcome, false);
        emit closeWhenStopped();
        return;
    }
    emit runOutcome(outcome, true);
}

bool RunController::mayClose(QWidget *owner)
{
    if (!m_run->isRunning()) {
        // A check or preview has nothing to keep; it is stopped, and waited for on the way out.
        cancel();
        return true;
    }
    // The window stays until the run's thread has ended, whatever the answer.
    if (m_quitAfterRun || m_askingToQuit)
        return false;
    m_askingToQuit = true;
    // Keeping on is the default: a stray Enter must not throw away a long run.
    const bool quit
        = Dialogs::confirm(owner, tr("Pages are being made. Stop the run and quit?"), true);
    m_askingToQuit = false;

    if (!m_heldOutcome) {
        if (quit) {
            m_quitAfterRun = true;
            m_run->requestStop();
        }
        return false;
    }
    // The run ended while the question was open.
    const RunOutcome outcome = *std::exchange(m_heldOutcome, std::nullopt);
    emit runOutcome(outcome, !quit);
    return quit;
}

} // namespace zelvaro::ui
