/*
 * Turns the events of a run into short strings in the order they arrive, such as "busy 2", "page
 * 1/2", "page 2/2", "idle", so that a test can compare a whole run with one list.
 */
#pragma once

#include "engine/run/RunObserver.h"

#include <QStringList>

namespace zelvaro::test {

// Records the run as its events arrive.
class RecordingObserver : public RunObserver
{
public:
    void runStarted(int total) override { events.append(QStringLiteral("busy %1").arg(total)); }
    void pageWritten(int written, int total) override
    {
        events.append(QStringLiteral("page %1/%2").arg(written).arg(total));
    }
    void runEnded() override { events.append(QStringLiteral("idle")); }
    void runFailed(const RunFailure &runFailure) override
    {
        events.append(QStringLiteral("failed"));
        failure = runFailure;
    }
    void runCancelled(int pagesWritten) override
    {
        events.append(QStringLiteral("cancelled %1").arg(pagesWritten));
    }
    QStringList events;
    // Holds the latest failure; default-constructed while no run has failed.
    RunFailure failure;
};

} // namespace zelvaro::test
