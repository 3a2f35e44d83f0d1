#include "FolderPublisher.h"

#include "ConnectionPool.h"
#include "LocalFolder.h"
#include "PublishManifest.h"
#include "PublishObserver.h"
#include "PublishText.h"
#include "UploadPlan.h"
#include "UploadState.h"

#include <QCryptographicHash>

#include <curl/curl.h>

#include <mutex>

namespace zelvaro {

namespace {

constexpr QStringView UploadPrefix = u".zelvaro-upload-";

std::once_flag curlStarted;

// The counts and the failure of an upload that ran, and the record saved.
void finishOutcome(PublishOutcome &outcome, const UploadState &shared, const LocalFolder &local,
    PublishManifest &manifest)
{
    const int total = int(shared.jobs.size());
    outcome.uploaded = shared.uploaded;
    outcome.deleted = shared.deleted;
    outcome.failed = shared.failed;
    outcome.notTried = total - shared.filesDone - shared.failed;
    outcome.hostKeyProblem = shared.hostKeyProblem;
    outcome.hostKeyFingerprint = shared.hostKeyFingerprint;
    QStringList skipped = shared.skipped;
    for (const LocalFile &file : local.files) {
        if (file.skipped)
            skipped.append(file.name);
    }
    skipped.sort();
    for (const QString &name : std::as_const(skipped))
        outcome.warnings.append(
            publishText("Skipped \"%1\": it changed between listing and upload.").arg(name));
    QString saveError;
    if (!manifest.save(&saveError))
        outcome.warnings.append(saveError);
    if (shared.failedFirst) {
        outcome.status = PublishStatus::Failed;
        outcome.failedFile = shared.failedFile;
        outcome.message = shared.failureMessage;
    } else if (shared.cancelRequested() && shared.filesDone < total) {
        outcome.status = PublishStatus::Cancelled;
        outcome.message = publishText("Publishing was cancelled after %1 of %2 files.")
                              .arg(shared.filesDone)
                              .arg(total);
    }
}

} // namespace

QString temporaryUploadName(const QString &fileName)
{
    const QByteArray digest
        = QCryptographicHash::hash(fileName.toUtf8(), QCryptographicHash::Sha256).toHex();
    return UploadPrefix + QString::fromLatin1(digest.left(24)) + QStringLiteral(".part");
}

PublishOutcome publishFolder(const QString &folder, const PublishOptions &options,
    PublishManifest &manifest, PublishObserver &observer, const std::atomic<bool> *stopRequested)
{
    std::call_once(curlStarted, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
    PublishOutcome outcome;

    const LocalFolder local = readLocalFolder(folder);
    if (!local.refusal.isEmpty()) {
        outcome.status = PublishStatus::Failed;
        outcome.message = local.refusal;
        observer.publishEnded();
        return outcome;
    }

    UploadPlan plan = planUpload(local.files, manifest, options.deleteRemoved);
    outcome.unchanged = plan.unchanged;
    UploadState shared;
    shared.options = &options;
    shared.folder = local.folder;
    shared.manifest = &manifest;
    shared.stopRequested = stopRequested;
    shared.jobs = std::move(plan.jobs);

    observer.publishStarted(int(shared.jobs.size()), plan.bytesToSend);
    if (!shared.jobs.empty())
        runConnectionPool(shared, observer, plan.bytesToSend);

    finishOutcome(outcome, shared, local, manifest);
    observer.publishEnded();
    return outcome;
}

} // namespace zelvaro
