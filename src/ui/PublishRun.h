#pragma once

#include "publish/FolderPublisher.h"
#include "publish/PublishObserver.h"

#include <QElapsedTimer>
#include <QObject>

#include <atomic>
#include <memory>
#include <mutex>

class QThread;

namespace zelvaro::ui {

// One upload of a folder on a thread of its own, reported back as signals queued to the thread
// that started it: the totals, about twenty progress counts a second plus the last, and the
// outcome.
class PublishRun : public QObject, private PublishObserver
{
    Q_OBJECT
public:
    explicit PublishRun(QObject *parent = nullptr);
    // Stops an upload still going and waits for its thread.
    ~PublishRun() override;

    bool isRunning() const { return m_thread != nullptr; }
    // Uploads folder as options say, with the record of the target kept in manifestFolder;
    // ignored while an upload is going.
    void start(const QString &folder, const PublishOptions &options, const QString &manifestFolder);
    // Stops the files on their way; their temporaries are removed.
    void requestStop();
    bool isStopRequested() const { return m_stop.load(); }

signals:
    void started(int files, qint64 bytes);
    void progressed(int filesDone, int files, qint64 bytesDone, qint64 bytes);
    // The thread is over.
    void finished(const zelvaro::PublishOutcome &outcome);

private:
    void publishStarted(int files, qint64 bytes) override;
    void publishProgress(int filesDone, int files, qint64 bytesDone, qint64 bytes) override;
    void publishEnded() override;
    void collect();

    std::atomic<bool> m_stop = false;
    std::unique_ptr<QThread> m_thread;
    std::mutex m_outcomeMutex;
    PublishOutcome m_outcome;
    // Only the upload's thread touches these.
    QElapsedTimer m_sinceShown;
    bool m_heldBack = false;
    int m_filesDone = 0;
    int m_files = 0;
    qint64 m_bytesDone = 0;
    qint64 m_bytes = 0;
};

} // namespace zelvaro::ui
