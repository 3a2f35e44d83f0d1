#pragma once

#include <QByteArray>
#include <QString>

// Fixtures on disk, shared by every test area.
namespace zelvaro::test {

// Writes bytes to path, creating the folders on the way; a fixture that cannot be written ends
// the test run.
QString writeFile(const QString &path, const QByteArray &bytes);

// The whole file, or "<missing>" when it cannot be read.
QByteArray readFile(const QString &path);

// Creates the folder and its parents; answers the path.
QString makeDir(const QString &path);

// Makes system error texts (strerror) the untranslated English ones whatever the caller's
// locale, for tests that compare them. Call after the application object exists: it reads the
// locale from the environment when it starts.
void useUntranslatedSystemMessages();

// Lowers this process's file-size limit to bytes, SIGXFSZ ignored, so that a write past it fails
// with "File too large" as under `ulimit -f`; the old limit and handler come back with the object.
class FileSizeLimit
{
public:
    explicit FileSizeLimit(quint64 bytes);
    ~FileSizeLimit();
    FileSizeLimit(const FileSizeLimit &) = delete;
    FileSizeLimit &operator=(const FileSizeLimit &) = delete;

private:
    quint64 m_oldSoft = 0;
    void (*m_oldHandler)(int) = nullptr;
};

} // namespace zelvaro::test
