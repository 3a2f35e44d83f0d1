#include "platform/SystemCalls.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <stdio.h>
#include <unistd.h>

namespace zelvaro::SystemCalls {

QString reasonFor(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

int openPath(const QByteArray &path, int flags)
{
    return retryOnInterrupt([&] { return ::open(path.constData(), flags | O_CLOEXEC); });
}

int openIn(int folderFd, const char *name, int flags, mode_t mode)
{
    return retryOnInterrupt([&] { return ::openat(folderFd, name, flags | O_CLOEXEC, mode); });
}

bool writeAll(int fd, const char *data, qsizetype size, int &error)
{
    while (size > 0) {
        const ssize_t put = retryOnInterrupt([&] { return ::write(fd, data, size_t(size)); });
        if (put < 0) {
            error = errno;
            return false;
        }
        data += put;
        size -= put;
    }
    return true;
}

qsizetype readSome(int fd, char *data, qsizetype size)
{
    return retryOnInterrupt([&] { return ::read(fd, data, size_t(size)); });
}

qsizetype readSomeAt(int fd, char *data, qsizetype size, qint64 offset)
{
    return retryOnInterrupt([&] { return ::pread(fd, data, size_t(size), off_t(offset)); });
}

int closeFd(int fd)
{
    const int result = ::close(fd);
    return result < 0 && errno == EINTR ? 0 : result;
}

int renameIn(int folderFd, const char *from, const char *to)
{
    return ::renameat(folderFd, from, folderFd, to);
}

int removeIn(int folderFd, const char *name)
{
    return ::unlinkat(folderFd, name, 0);
}

namespace {

// Whether linkat(2) takes the descriptor itself: 1 it did, 0 not tried yet, -1 it refused.
std::atomic<int> linkByDescriptor {0};

} // namespace

int linkOpenFile(int fd, int folderFd, const char *name)
{
    // The descriptor itself spares the kernel resolving a path through /proc for every file,
    // but only a privileged process (or a kernel that trusts the file's opener) may link it;
    // the others are told ENOENT, and go through /proc from then on.
    if (linkByDescriptor.load(std::memory_order_relaxed) >= 0) {
        if (::linkat(fd, "", folderFd, name, AT_EMPTY_PATH) == 0) {
            linkByDescriptor.store(1, std::memory_order_relaxed);
            return 0;
        }
        const int error = errno;
        if ((error != ENOENT && error != EPERM && error != EINVAL)
            || linkByDescriptor.load(std::memory_order_relaxed) > 0)
            return -1; // a real answer: the name is taken, the folder is gone, ...
        linkByDescriptor.store(-1, std::memory_order_relaxed);
    }
    const QByteArray path = "/proc/self/fd/" + QByteArray::number(fd);
    return ::linkat(AT_FDCWD, path.constData(), folderFd, name, AT_SYMLINK_FOLLOW);
}

int statusOf(int fd, struct stat &status)
{
    return ::fstat(fd, &status);
}

int statusOf(const QByteArray &path, struct stat &status)
{
    return ::stat(path.constData(), &status);
}

int statusIn(int folderFd, const char *name, struct stat &status)
{
    return ::fstatat(folderFd, name, &status, AT_SYMLINK_NOFOLLOW);
}

qint64 processId()
{
    return ::getpid();
}

bool processRuns(qint64 pid)
{
    return pid > 0 && (::kill(pid_t(pid), 0) == 0 || errno == EPERM);
}

int availableCpus()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) != 0)
        return 2; // unknown: assume a second CPU, as nearly every machine has
    return CPU_COUNT(&set);
}

qint64 idleCpuTime(int statFd)
{
    cpu_set_t set;
    CPU_ZERO(&set);
    if (statFd < 0 || sched_getaffinity(0, sizeof set, &set) != 0)
        return -1;
    // The "cpuN user nice system idle iowait ..." lines come first, in clock ticks; what
    // follows them is not needed.
    char text[16384];
    const ssize_t got = ::pread(statFd, text, sizeof text - 1, 0);
    if (got <= 0)
        return -1;
    text[got] = '\0';
    qint64 ticks = 0;
    bool any = false;
    for (const char *line = text; std::strncmp(line, "cpu", 3) == 0;) {
        char *p = nullptr;
        const long cpu = std::strtol(line + 3, &p, 10);
        if (p != line + 3 && cpu >= 0 && cpu < CPU_SETSIZE && CPU_ISSET(cpu, &set)) {
            qint64 fields[5] = {};
            for (qint64 &field : fields)
                field = std::strtoll(p, &p, 10);
            ticks += fields[3] + fields[4];
            any = true;
        }
        const char *next = std::strchr(line, '\n');
        if (!next)
            break;
        line = next + 1;
    }
    const long perSecond = ::sysconf(_SC_CLK_TCK);
    if (!any || perSecond <= 0)
        return -1;
    return ticks * (1000000000 / perSecond);
}

} // namespace zelvaro::SystemCalls
