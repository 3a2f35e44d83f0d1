#pragma once

#include "KnownHosts.h"
#include "PublishTarget.h"

#include <QString>
#include <QStringList>

#include <atomic>

namespace zelvaro {

class PublishManifest;
class PublishObserver;

// How to reach the target. The password lives here only for the upload: nothing stores it.
struct PublishOptions
{
    PublishTarget target;
    // SFTP: the login password, or the key file's passphrase; FTP and FTPS: the login password.
    QString password;
    // SFTP: a private key file; empty tries the SSH agent, then the password.
    QString privateKeyFile;
    // FTPS: certificates to trust instead of the system's, for a self-signed server.
    QString caFile;
    // SFTP: the trusted host keys.
    QString knownHostsFile = KnownHosts::defaultFileName();
    // SFTP: "SHA256:..." of an unknown host key the user checked; it is added to knownHostsFile.
    QString acceptedHostKey;
    // Delete from the server the files the record knows and the folder no longer holds, if the
    // server still holds them as they were sent.
    bool deleteRemoved = false;
    // Send every file, whatever the record and the server's listing say.
    bool sendAll = false;
    int connections = 4;
    // Tries per file when the connection drops.
    int attempts = 4;
};

enum class PublishStatus { Completed, Failed, Cancelled };

// Why SFTP refused the server, when it did.
enum class HostKeyProblem { None, Unknown, Changed, Revoked };

struct PublishOutcome
{
    PublishStatus status = PublishStatus::Completed;
    int uploaded = 0;
    // Of those uploaded: files the record held as they are here that the server lost or holds
    // otherwise.
    int changedOnServer = 0;
    int unchanged = 0;
    int deleted = 0;
    // Files that were tried and could not be sent or deleted; all those to send when the server's
    // folder could not be listed.
    int failed = 0;
    // Files not tried because the upload stopped first.
    int notTried = 0;
    // The file the upload failed on, when one did.
    QString failedFile;
    // The sentence to show when the upload did not complete.
    QString message;
    // Sentences to show even when it completed: a file skipped because it changed between
    // listing and upload (a link or another file put in its place), a file kept on the server
    // because it changed there, the record not written...
    QStringList warnings;
    HostKeyProblem hostKeyProblem = HostKeyProblem::None;
    // The server's host key when it was refused.
    QString hostKeyFingerprint;
};

// Uploads the files of folder (its regular files, not its subfolders or links) that differ from
// what manifest says was last uploaded, or that the server's folder, listed first, no longer holds
// as they were sent (its size, and its time where the listing shows one), each to a temporary name
// in the target folder renamed over its name, over up to options.connections connections;
// deletes what options.deleteRemoved asks. A listing after the upload records the server's time
// of each file sent.
// The folder is opened once and each file read only if its name still leads to the file listed;
// one that changed is skipped with a warning.
// The manifest is loaded by the caller, updated with every file finished and saved here, also
// when the upload fails or is cancelled (*stopRequested becoming true).
PublishOutcome publishFolder(const QString &folder, const PublishOptions &options,
    PublishManifest &manifest, PublishObserver &observer,
    const std::atomic<bool> *stopRequested = nullptr);

// The name a file travels under before it is renamed over its own: hidden, and the same for the
// same name, so that a rerun overwrites what a broken one left.
QString temporaryUploadName(const QString &fileName);

} // namespace zelvaro
