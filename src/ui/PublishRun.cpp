#include "ui/PublishRun.h"

#include "publish/PublishManifest.h"
#include "ui/ProgressThrottle.h"

#include <QThread>

namespace zelvaro::ui {

PublishRun::PublishRun(QObject *parent)
    : QObject(parent)
{
}

PublishRun::~PublishRun()
{
    if (m_thread) {
        m_stop = true;
        m_thread->wait();
    }
}

void PublishRun::start(
    const QString &folder, const PublishOptions &options, const QString &manifestFolder)
{
    if (m_thread)
        return;
    m_stop = false;
    m_thread.reset(QThread::create([this, folder, options, manifestFolder] {
        PublishManifest manifest(manifestFolder, options.target.address());
        QString unreadable;
        const bool loaded = manifest.load(&unreadable);
        PublishOutcome outcome = publishFolder(folder, options, manifest, *this, &m_stop);
        // A damaged record only costs a full upload, but the user should know why.
        if (!loaded)
            outcome.warnings.prepend(unreadable);
        const std::lock_guard lock(m_outcomeMutex);
        m_outcome = std::move(outcome);
    }));
    m_thread->setObjectName(QStringLiteral("PublishRun"));
    // Emitted on the upload's thread, so queued here, behind every report.
    connect(m_thread.get(), &QThread::finished, this, &PublishRun::collect);
    m_thread->start();
}

void PublishRun::requestStop()
{
    if (m_thread)
        m_stop = true;
}

void PublishRun::collect()
{
    m_thread->wait();
    m_thread.reset();
    PublishOutcome outcome;
    {
        const std::lock_guard lock(m_outcomeMutex);
        outcome = std::exchange(m_outcome, {});
    }
    emit finished(outcome);
}

void PublishRun::publishStarted(int files, qint64 bytes)
{
    m_sinceShown.start();
    m_heldBack = false;
    m_filesDone = 0;
    m_files = files;
    m_bytesDone = 0;
    m_bytes = bytes;
    emit started(files, bytes);
}

void PublishRun::publishProgress(int filesDone, int files, qint64 bytesDone, qint64 bytes)
{
    m_filesDone = filesDone;
    m_files = files;
    m_bytesDone = bytesDone;
    m_bytes = bytes;
    // Bytes come in small steps: only some of them are worth painting.
    if (filesDone == files || m_sinceShown.elapsed() >= ProgressThrottle::DefaultIntervalMs) {
        m_sinceShown.restart();
        m_heldBack = false;
        emit progressed(filesDone, files, bytesDone, bytes);
        return;
    }
    m_heldBack = true;
}

void PublishRun::publishEnded()
{
    if (m_heldBack)
        emit progressed(m_filesDone, m_files, m_bytesDone, m_bytes);
}

} // namespace zelvaro::ui
