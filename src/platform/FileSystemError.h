#pragma once

#include <QString>

#include <exception>

namespace zelvaro {

// A failure of the file system: which file, and the system's reason. Thrown by the file access
// layer and caught once, at the top of a run.
class FileSystemError : public std::exception
{
public:
    FileSystemError(QString path, QString reason)
        : m_path(std::move(path))
        , m_reason(std::move(reason))
    {
    }

    const QString &path() const { return m_path; }
    const QString &reason() const { return m_reason; }
    const char *what() const noexcept override { return "file system error"; }

private:
    QString m_path;
    QString m_reason;
};

} // namespace zelvaro
