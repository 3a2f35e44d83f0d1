#pragma once

#include "FolderPublisher.h"
#include "UploadPlan.h"

#include <QString>
#include <QStringList>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <vector>

namespace zelvaro {

class PublishManifest;

// What the connections share: the queue, the record, the counts and the first failure.
struct UploadState
{
    const PublishOptions *options = nullptr;
    // The folder as it was listed: every file is opened through it.
    std::shared_ptr<const FileDescriptor> folder;
    PublishManifest *manifest = nullptr;
    const std::atomic<bool> *stopRequested = nullptr;

    std::vector<UploadJob> jobs;
    std::atomic<size_t> nextJob {0};
    std::atomic<bool> stopping {false};
    std::atomic<qint64> bytesDone {0};

    std::mutex mutex;
    std::condition_variable changed;
    int filesDone = 0;
    int uploaded = 0;
    int deleted = 0;
    int failed = 0;
    // Files not sent because their name no longer led to the file listed; counted as done.
    QStringList skipped;
    // Files sent whole, whose time on the server the listing after the upload records.
    QStringList uploadedNames;
    int connectionsRunning = 0;
    // Once one connection logged in, a refused login is a connection dropped mid-login (sshd
    // and vsftpd killed then say so): the user name and password have not changed.
    std::atomic<bool> loggedIn {false};
    bool failedFirst = false;
    QString failedFile;
    QString failureMessage;
    HostKeyProblem hostKeyProblem = HostKeyProblem::None;
    QString hostKeyFingerprint;
    bool hostKeyAdded = false;
    QString hostKeyAddError;

    bool cancelRequested() const
    {
        return stopRequested && stopRequested->load(std::memory_order_relaxed);
    }
    bool shouldStop() const { return stopping.load() || cancelRequested(); }

    // Keeps the first failure; later ones are mostly its echoes on the other connections.
    void fail(const QString &file, const QString &message)
    {
        if (!failedFirst) {
            failedFirst = true;
            failedFile = file;
            failureMessage = message;
        }
        stopping = true;
    }
};

} // namespace zelvaro
