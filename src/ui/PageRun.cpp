#include "ui/PageRun.h"

#include "engine/compose/PageComposer.h"

namespace zelvaro::ui {

PageRun::PageRun(QObject *parent)
    : QObject(parent)
{
}

void PageRun::start(const ProjectSettings &settings)
{
    if (m_task.isRunning())
        return;
    // Drawn here rather than inside the run, so that the command line can be given it.
    m_seed = PageComposer::drawRunSeed(m_random);
    m_task.start<RunOutcome>(
        [this, settings, seed = m_seed](const std::atomic<bool> *stopRequested) {
            RandomSource seeded(seed);
            return zelvaro::makePages(settings, seeded, *this, stopRequested);
        },
        [this](const RunOutcome &outcome) { emit finished(outcome); });
}

void PageRun::runStarted(int total)
{
    // Emitted on the run's thread, so queued to the window's, in order with the counts.
    emit started(total);
}

void PageRun::pageWritten(int written, int total)
{
    m_task.reportProgress(
        written, total, [this, written, total] { emit progressed(written, total); });
}

void PageRun::runEnded()
{
    m_task.showHeldProgress();
    emit ended();
}

} // namespace zelvaro::ui
