#pragma once

#include "engine/run/RunOutcome.h"

namespace zelvaro {

// Follows a run: the window turns this into its caption, progress and message boxes, the
// command line into a progress bar and an exit code.
class RunObserver
{
public:
    virtual ~RunObserver() = default;
    // The pools are filled and pages are about to be written; total counts the index page too.
    virtual void runStarted(int total) { Q_UNUSED(total); }
    // One more page file is on disk.
    virtual void pageWritten(int written, int total)
    {
        Q_UNUSED(written);
        Q_UNUSED(total);
    }
    // The run is over, whatever its outcome, and the caption may return to idle.
    virtual void runEnded() { }
    // The run stopped on the file system.
    virtual void runFailed(const RunFailure &failure) { Q_UNUSED(failure); }
    // The run stopped because it was asked to, after pagesWritten page files.
    virtual void runCancelled(int pagesWritten) { Q_UNUSED(pagesWritten); }
};

} // namespace zelvaro
