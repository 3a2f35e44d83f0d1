#include "ui/BackgroundTask.h"

namespace zelvaro::ui {

BackgroundTask::BackgroundTask(QObject *parent)
    : QObject(parent)
{
    // One task at a time, and no idle thread kept waiting for the next.
    m_pool.setMaxThreadCount(1);
    m_pool.setExpiryTimeout(0);
}

BackgroundTask::~BackgroundTask()
{
    m_stop = true;
    m_pool.waitForDone();
}

void BackgroundTask::reportProgress(int done, int total, std::function<void()> show)
{
    if (m_throttle.admit(done, total, m_clock.elapsed())) {
        m_held = nullptr;
        post(std::move(show));
        return;
    }
    m_held = std::move(show);
}

void BackgroundTask::showHeldProgress()
{
    if (m_held)
        post(std::exchange(m_held, nullptr));
}

void BackgroundTask::post(std::function<void()> call)
{
    QMetaObject::invokeMethod(this, std::move(call), Qt::QueuedConnection);
}

} // namespace zelvaro::ui
