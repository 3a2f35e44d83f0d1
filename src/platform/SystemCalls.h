#pragma once

#include <QByteArray>
#include <QString>

#include <cerrno>
#include <sys/stat.h>
#include <sys/types.h>

// The operating system calls the program makes, in one place.
namespace zelvaro::SystemCalls {

// Repeats a call that a signal interrupted before it did anything.
template <typename Call> auto retryOnInterrupt(Call call)
{
    decltype(call()) result;
    do {
        result = call();
    } while (result < 0 && errno == EINTR);
    return result;
}

// The system's text for an errno value.
QString reasonFor(int error);

// open(2) of a path, close-on-exec; -1 with errno set on failure.
int openPath(const QByteArray &path, int flags);
// openat(2) of a name inside an open folder, close-on-exec; -1 with errno set on failure.
int openIn(int folderFd, const char *name, int flags, mode_t mode = 0);

// Writes every byte; false with error set when the system refuses.
bool writeAll(int fd, const char *data, qsizetype size, int &error);

// Reads up to size bytes, waiting out interruptions; the count, 0 at the end, -1 with errno.
qsizetype readSome(int fd, char *data, qsizetype size);
// The same from offset, leaving the descriptor's position alone (pread(2)).
qsizetype readSomeAt(int fd, char *data, qsizetype size, qint64 offset);

// close(2); an interrupted close has still closed the descriptor on Linux.
int closeFd(int fd);

// renameat(2) and unlinkat(2) within one open folder; -1 with errno set on failure.
int renameIn(int folderFd, const char *from, const char *to);
int removeIn(int folderFd, const char *name);

// Links the file open as fd under name in the open folder (by the descriptor where the system
// lets this process, else through /proc/self/fd, which needs no privilege); -1 with errno set on
// failure, EEXIST when the name is taken.
int linkOpenFile(int fd, int folderFd, const char *name);

// fstat(2) and stat(2); -1 with errno set on failure.
int statusOf(int fd, struct stat &status);
int statusOf(const QByteArray &path, struct stat &status);
// fstatat(2) of a name inside an open folder, not following a symbolic link there.
int statusIn(int folderFd, const char *name, struct stat &status);

// This process's ID.
qint64 processId();
// Whether a process with this ID runs (one of another user counts).
bool processRuns(qint64 pid);

// How many CPUs this process may run on.
int availableCpus();

// Nanoseconds the CPUs this process may run on have been idle (or waiting for the disk) since
// the machine started, as read from statFd, an open /proc/stat; -1 when it cannot be read.
qint64 idleCpuTime(int statFd);

} // namespace zelvaro::SystemCalls
