#include "ui/PageRun.h"

#include "engine/compose/PageComposer.h"

#include <QThread>

namespace zelvaro::ui {

PageRun::PageRun(QObject *parent)
    : QObject(parent)
{
}

PageRun::~PageRun()
{
    if (m_thread) {
        m_stop = true;
        m_thread->wait();
    }
}

void PageRun::start(const ProjectSettings &settings)
{
    if (m_thread)
        return;
    m_settings = settings;
    m_stop = false;
    m_outcome = {};
    // Drawn here rather than inside the run, so that the command line can be given it.
    m_seed = PageComposer::drawRunSeed(m_random);
    m_seeded = RandomSource(m_seed);
    m_thread.reset(QThread::create([this] {
        RunOutcome outcome = zelvaro::makePages(m_settings, m_seeded, *this, &m_stop);
        const std::lock_guard lock(m_outcomeMutex);
        m_outcome = std::move(outcome);
    }));
    m_thread->setObjectName(QStringLiteral("PageRun"));
    // Emitted on the run's thread, so queued here, behind every report of the run.
    connect(m_thread.get(), &QThread::finished, this, &PageRun::collect);
    m_thread->start();
}

void PageRun::requestStop()
{
    if (m_thread)
        m_stop = true;
}

void PageRun::collect()
{
    m_thread->wait();
    m_thread.reset();
    RunOutcome outcome;
    {
        const std::lock_guard lock(m_outcomeMutex);
        outcome = std::exchange(m_outcome, {});
    }
    emit finished(outcome);
}

void PageRun::runStarted(int total)
{
    m_clock.start();
    m_throttle.start(0);
    emit started(total);
}

void PageRun::pageWritten(int written, int total)
{
    if (m_throttle.admit(written, total, m_clock.elapsed()))
        emit progressed(written, total);
}

void PageRun::runEnded()
{
    if (m_throttle.holdsBack())
        emit progressed(m_throttle.written(), m_throttle.total());
    emit ended();
}

} // namespace zelvaro::ui
