#pragma once

#include <QtGlobal>

namespace zelvaro {

// Follows an upload. Every call comes from the thread that called publishFolder, one at a time,
// so the window can turn them into queued signals as it does for a run.
class PublishObserver
{
public:
    virtual ~PublishObserver() = default;
    // The folder is compared with the record: files and bytes are what is about to be sent,
    // deletions count as files of no bytes.
    virtual void publishStarted(int files, qint64 bytes)
    {
        Q_UNUSED(files);
        Q_UNUSED(bytes);
    }
    // Progress: files finished (sent, deleted, or skipped for having changed since they were
    // listed) and bytes sent so far, of the totals above.
    virtual void publishProgress(int filesDone, int files, qint64 bytesDone, qint64 bytes)
    {
        Q_UNUSED(filesDone);
        Q_UNUSED(files);
        Q_UNUSED(bytesDone);
        Q_UNUSED(bytes);
    }
    // The upload is over, whatever its outcome.
    virtual void publishEnded() { }
};

} // namespace zelvaro
