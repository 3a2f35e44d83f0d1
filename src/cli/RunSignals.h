#pragma once

#include <atomic>
#include <csignal>

namespace zelvaro {

// While one exists, SIGINT and SIGTERM ask the run to stop after the page being written instead
// of ending the program mid-write. Only one may exist at a time.
class RunSignals
{
public:
    RunSignals();
    ~RunSignals();
    RunSignals(const RunSignals &) = delete;
    RunSignals &operator=(const RunSignals &) = delete;

    // The flag to hand to makePages as stopRequested.
    const std::atomic<bool> *stopRequested() const;
    // The signal that asked for the stop, or 0.
    int signalNumber() const;

    // A file grown past the file-size limit then fails its write with EFBIG, reported like any
    // other write failure, instead of the default SIGXFSZ ending the program.
    static void ignoreFileSizeLimit();

private:
    struct sigaction m_oldInterrupt
    {
    };
    struct sigaction m_oldTerminate
    {
    };
};

} // namespace zelvaro
