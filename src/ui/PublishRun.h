#pragma once

#include "publish/FolderPublisher.h"
#include "publish/PublishObserver.h"
#include "ui/BackgroundTask.h"

#include <QObject>

namespace zelvaro::ui {

// One upload of a folder as a background task, reported back as signals queued to the thread
// that started it: the totals, about twenty progress counts a second plus the last, and the
// outcome.
class PublishRun : public QObject, private PublishObserver
{
    Q_OBJECT
public:
    explicit PublishRun(QObject *parent = nullptr);

    bool isRunning() const { return m_task.isRunning(); }
    // Uploads folder as options say, with the record of the target kept in manifestFolder;
    // ignored while an upload is going.
    void start(const QString &folder, const PublishOptions &options, const QString &manifestFolder);
    // Stops the files on their way; their temporaries are removed.
    void requestStop() { m_task.requestStop(); }
    bool isStopRequested() const { return m_task.isStopRequested(); }

signals:
    void started(int files, qint64 bytes);
    void progressed(int filesDone, int files, qint64 bytesDone, qint64 bytes);
    // The upload is over.
    void finished(const zelvaro::PublishOutcome &outcome);

private:
    // PublishObserver, called on the upload's thread.
    void publishStarted(int files, qint64 bytes) override;
    void publishProgress(int filesDone, int files, qint64 bytesDone, qint64 bytes) override;
    void publishEnded() override;

    // Last, so that an upload still going stops and ends before the rest goes.
    BackgroundTask m_task;
};

} // namespace zelvaro::ui
