/*
 * Ties a descriptor's lifetime to one object: moving hands the descriptor over, and destruction or
 * reset closes it. A value of -1 means nothing is owned.
 */
#pragma once

#include "platform/SystemCalls.h"

#include <utility>

namespace zelvaro {

// Owns one open descriptor and closes it once.
class FileDescriptor
{
public:
    FileDescriptor() = default;
    explicit FileDescriptor(int fd)
        : m_fd(fd)
    {
    }
    FileDescriptor(FileDescriptor &&other) noexcept
        : m_fd(std::exchange(other.m_fd, -1))
    {
    }
    FileDescriptor &operator=(FileDescriptor &&other) noexcept
    {
        if (this != &other) {
            // Closes the descriptor held so far, which would otherwise leak; the self-check above
            // keeps a self-move from closing its own.
            reset();
            m_fd = std::exchange(other.m_fd, -1);
        }
        return *this;
    }
    FileDescriptor(const FileDescriptor &) = delete;
    FileDescriptor &operator=(const FileDescriptor &) = delete;
    ~FileDescriptor() { reset(); }

    int get() const { return m_fd; }
    bool isOpen() const { return m_fd >= 0; }
    void reset()
    {
        // The member becomes -1 before the close, so a second reset does nothing.
        if (m_fd >= 0)
            SystemCalls::closeFd(std::exchange(m_fd, -1));
    }

private:
    int m_fd = -1;
};

} // namespace zelvaro
