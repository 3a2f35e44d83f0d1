#include "ui/RunController.h"

#include "ui/Dialogs.h"
#include "ui/PageRun.h"

#include <QThread>

#include <mutex>

namespace zelvaro::ui {

namespace {

// A result handed from a worker thread to the interface thread, under a lock on both sides.
template <typename T> class Handover
{
public:
    void put(T value)
    {
        const std::lock_guard lock(m_mutex);
        m_value = std::move(value);
    }
    T take()
    {
        const std::lock_guard lock(m_mutex);
        return std::exchange(m_value, T());
    }

private:
    std::mutex m_mutex;
    T m_value;
};

} // namespace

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
    for (const std::unique_ptr<QThread> &thread : m_threads)
        thread->wait();
}

bool RunController::isRunning() const
{
    return m_run->isRunning();
}

bool RunController::isStopping() const
{
    return m_run->isRunning() && m_run->isStopRequested();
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
    auto result = std::make_shared<Handover<CheckOutcome>>();
    launch(
        Task::Check,
        [settings, result] {
            RandomSource random;
            result->put(zelvaro::checkPages(settings, random));
        },
        [this, result] { emit checkOutcome(result->take()); });
}

void RunController::startPreview(const ProjectSettings &settings, const QString &keyword)
{
    if (isBusy())
        return;
    auto result = std::make_shared<Handover<PreviewOutcome>>();
    launch(
        Task::Preview,
        [settings, keyword, result] {
            RandomSource random;
            result->put(zelvaro::previewPage(settings, random, keyword));
        },
        [this, result, keyword] { emit previewOutcome(result->take(), keyword); });
}

void RunController::launch(Task task, std::function<void()> work, std::function<void()> done)
{
    const quint64 generation = ++m_generation;
    m_task = task;
    emit taskStarted(task);
    QThread *thread = m_threads.emplace_back(QThread::create(std::move(work))).get();
    thread->setObjectName(
        task == Task::Check ? QStringLiteral("Check") : QStringLiteral("Preview"));
    // Emitted on the worker thread, so queued here.
    connect(thread, &QThread::finished, this, [this, thread, generation, done = std::move(done)] {
        thread->wait();
        std::erase_if(m_threads, [thread](const auto &owned) { return owned.get() == thread; });
        if (generation != m_generation)
            return; // cancelled
        endTask();
        done();
    });
    thread->start();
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
        ++m_generation;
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
        // A check or preview has nothing to keep; its thread is waited for on the way out.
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
