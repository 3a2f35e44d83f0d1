/*
 * Publishes one folder in a fixed order: read and hash the local files, list the server, plan the
 * jobs from both and the manifest, run them over the connection pool, then list again for the
 * server's times. The jobs, counts and first failure gather in one UploadState, which the
 * connections work on and which is turned into the outcome at the end. The manifest is changed
 * along the way and saved on success, failure and cancellation alike, except when the local folder
 * is refused at the start.
 */
#include "FolderPublisher.h"

#include "ConnectionPool.h"
#include "LocalFolder.h"
#include "PublishManifest.h"
#include "PublishObserver.h"
#include "PublishText.h"
#include "ServerListing.h"
#include "UploadConnection.h"
#include "UploadPlan.h"
#include "UploadState.h"

#include <QCryptographicHash>

#include <curl/curl.h>

#include <mutex>

namespace zelvaro {

namespace {

constexpr QStringView UploadPrefix = u".zelvaro-upload-";

// Global curl setup has to come before other curl use and is wanted once per process, even if
// several uploads start together.
std::once_flag curlStarted;

// The counts and the failure of an upload that ran, and the record saved.
void finishOutcome(PublishOutcome &outcome, const UploadState &shared, const LocalFolder &local,
    PublishManifest &manifest)
{
    const int total = int(shared.jobs.size());
    outcome.uploaded = shared.uploaded;
    // Added, not assigned: the outcome already counts the files that planning found gone from the
    // server.
    outcome.deleted += shared.deleted;
    outcome.failed = shared.failed;
    // With 10 jobs, 6 done and 1 failed, 3 were not tried.
    outcome.notTried = total - shared.filesDone - shared.failed;
    outcome.hostKeyProblem = shared.hostKeyProblem;
    outcome.hostKeyFingerprint = shared.hostKeyFingerprint;
    // Skips come from two places: those noted during the upload, and those found while hashing,
    // before any job existed.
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
    // A failure outranks a cancellation, and a cancellation that arrives after the last file is
    // done leaves the status Completed.
    if (shared.failedFirst) {
        outcome.status = PublishStatus::Failed;
        outcome.failedFile = shared.failedFile;
        outcome.message = shared.failureMessage;
    } else if (shared.cancelRequested() && shared.filesDone < total) {
        outcome.status = PublishStatus::Cancelled;
        outcome.message = publishText("Publishing was cancelled after %1 of %2 files.")
                              .arg(QString::number(shared.filesDone), QString::number(total));
    }
}

// Gives each file sent the time the server shows for it now, if it still has the size sent.
void recordServerTimes(
    UploadConnection &lister, const UploadState &shared, PublishManifest &manifest)
{
    ServerFolder after;
    QString failure;
    // Without it a later check goes by the size alone.
    if (!lister.listFolder(&after, &failure) || after.state != ServerFolder::State::Listed)
        return;
    // A file whose size differs from the one recorded was replaced since it was sent; taking its
    // time would make the foreign file look like ours.
    for (const QString &name : shared.uploadedNames) {
        const auto found = after.files.constFind(name);
        if (found != after.files.cend() && manifest.contains(name)
            && found->size == manifest.entry(name).size)
            manifest.setServerTime(name, found->time);
    }
}

} // namespace

QString temporaryUploadName(const QString &fileName)
{
    const QByteArray digest
        = QCryptographicHash::hash(fileName.toUtf8(), QCryptographicHash::Sha256).toHex();
    // 24 hex digits of the hash give a name of 45 characters (16 + 24 + 5), however long the file
    // name is and whatever characters it holds.
    return UploadPrefix + QString::fromLatin1(digest.left(24)) + QStringLiteral(".part");
}

PublishOutcome publishFolder(const QString &folder, const PublishOptions &options,
    PublishManifest &manifest, PublishObserver &observer, const std::atomic<bool> *stopRequested)
{
    std::call_once(curlStarted, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
    PublishOutcome outcome;

    const LocalFolder local = readLocalFolder(folder);
    // A refused folder ends here, before the server is contacted or the manifest touched;
    // publishEnded is still called.
    if (!local.refusal.isEmpty()) {
        outcome.status = PublishStatus::Failed;
        outcome.message = local.refusal;
        observer.publishEnded();
        return outcome;
    }

    // The state borrows the options, the manifest and the stop flag by pointer, so these must
    // outlive the pool's threads, which are joined before this function returns.
    UploadState shared;
    shared.options = &options;
    shared.folder = local.folder;
    shared.manifest = &manifest;
    shared.stopRequested = stopRequested;

    // The server's folder as it is now, one listing for the whole upload.
    UploadConnection lister(shared);
    ServerFolder server;
    QString listingFailure;
    const bool listed = lister.listFolder(&server, &listingFailure);
    if (!listed) {
        // Nothing goes, and the record stands in for the server to tell what would have.
        server.state = ServerFolder::State::Unread;
        if (!listingFailure.isEmpty())
            shared.fail({}, listingFailure);
    }
    UploadPlan plan
        = planUpload(local.files, manifest, server, options.deleteRemoved, options.sendAll);
    outcome.unchanged = plan.unchanged;
    outcome.changedOnServer = plan.changedOnServer;
    // These need no job: the server no longer holds them, so dropping them from the record
    // completes the deletion.
    outcome.deleted = int(plan.goneFromServer.size());
    for (const QString &name : std::as_const(plan.goneFromServer))
        manifest.remove(name);
    for (const QString &name : std::as_const(plan.keptOnServer)) {
        // The file now on the server is not the one sent, so the record gives it up.
        manifest.remove(name);
        outcome.warnings.append(
            publishText("Kept \"%1\" on the server: it changed since it was uploaded.").arg(name));
    }
    shared.jobs = std::move(plan.jobs);
    if (listed && server.state == ServerFolder::State::Unread)
        outcome.warnings.append(
            publishText("The server listed %1 in a form this program does not read: what was "
                        "uploaded before is taken to be there as it was sent.")
                .arg(options.target.address()));

    if (listed) {
        // Called only after a successful listing, while publishEnded comes on every path; an
        // observer must cope with an end that had no start.
        observer.publishStarted(int(shared.jobs.size()), plan.bytesToSend);
        if (!shared.jobs.empty())
            runConnectionPool(shared, observer, plan.bytesToSend);
        if (!shared.uploadedNames.isEmpty() && !shared.shouldStop())
            recordServerTimes(lister, shared, manifest);
    } else if (!shared.cancelRequested()) {
        // No job ran, so all count as failed: 5 jobs give 5 failed and 0 not tried. After a
        // cancellation they stay at 0 failed and 5 not tried.
        shared.failed = int(shared.jobs.size());
    }

    // The workers have been joined by now, so the shared counts are read without the lock.
    finishOutcome(outcome, shared, local, manifest);
    observer.publishEnded();
    return outcome;
}

} // namespace zelvaro
