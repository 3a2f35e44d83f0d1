#include "ui/PublishRun.h"

#include "publish/PublishManifest.h"

namespace zelvaro::ui {

PublishRun::PublishRun(QObject *parent)
    : QObject(parent)
{
}

void PublishRun::start(
    const QString &folder, const PublishOptions &options, const QString &manifestFolder)
{
    m_task.start<PublishOutcome>(
        [this, folder, options, manifestFolder](const std::atomic<bool> *stopRequested) {
            PublishManifest manifest(manifestFolder, options.target.address());
            QString unreadable;
            const bool loaded = manifest.load(&unreadable);
            PublishOutcome outcome = publishFolder(folder, options, manifest, *this, stopRequested);
            // A damaged record only costs a full upload, but the user should know why.
            if (!loaded)
                outcome.warnings.prepend(unreadable);
            return outcome;
        },
        [this](const PublishOutcome &outcome) { emit finished(outcome); });
}

void PublishRun::publishStarted(int files, qint64 bytes)
{
    // Emitted on the upload's thread, so queued to the dialog's, in order with the counts.
    emit started(files, bytes);
}

void PublishRun::publishProgress(int filesDone, int files, qint64 bytesDone, qint64 bytes)
{
    // Bytes come in small steps: only some of them are worth painting.
    m_task.reportProgress(filesDone, files, [this, filesDone, files, bytesDone, bytes] {
        emit progressed(filesDone, files, bytesDone, bytes);
    });
}

void PublishRun::publishEnded()
{
    m_task.showHeldProgress();
}

} // namespace zelvaro::ui
