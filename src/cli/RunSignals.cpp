#include "RunSignals.h"

namespace zelvaro {

namespace {

// A signal handler may only touch lock-free atomics.
static_assert(std::atomic<bool>::is_always_lock_free);
static_assert(std::atomic<int>::is_always_lock_free);

std::atomic<bool> stopFlag {false};
std::atomic<int> stoppingSignal {0};

void requestStop(int signalNumber)
{
    stoppingSignal.store(signalNumber, std::memory_order_relaxed);
    stopFlag.store(true, std::memory_order_release);
}

void install(int signalNumber, struct sigaction *old)
{
    struct sigaction action
    {
    };
    action.sa_handler = requestStop;
    sigemptyset(&action.sa_mask);
    // Both stop signals are held off while either is handled, so the number and the flag agree.
    sigaddset(&action.sa_mask, SIGINT);
    sigaddset(&action.sa_mask, SIGTERM);
    // Interrupted system calls resume rather than fail with EINTR.
    action.sa_flags = SA_RESTART;
    sigaction(signalNumber, &action, old);
}

} // namespace

RunSignals::RunSignals()
{
    stoppingSignal.store(0, std::memory_order_relaxed);
    stopFlag.store(false, std::memory_order_relaxed);
    install(SIGINT, &m_oldInterrupt);
    install(SIGTERM, &m_oldTerminate);
}

RunSignals::~RunSignals()
{
    sigaction(SIGINT, &m_oldInterrupt, nullptr);
    sigaction(SIGTERM, &m_oldTerminate, nullptr);
}

const std::atomic<bool> *RunSignals::stopRequested() const
{
    return &stopFlag;
}

int RunSignals::signalNumber() const
{
    return stopFlag.load(std::memory_order_acquire) ? stoppingSignal.load(std::memory_order_relaxed)
                                                    : 0;
}

void RunSignals::ignoreFileSizeLimit()
{
    struct sigaction action
    {
    };
    action.sa_handler = SIG_IGN;
    sigemptyset(&action.sa_mask);
    sigaction(SIGXFSZ, &action, nullptr);
}

} // namespace zelvaro
