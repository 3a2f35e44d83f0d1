#pragma once

#include "LocalFolder.h"

#include <QString>
#include <QStringList>

#include <vector>

namespace zelvaro {

class PublishManifest;
struct ServerFolder;

// One file to send to the server, or to delete from it.
struct UploadJob
{
    enum Kind { Upload, Delete } kind;
    QString name;
    qint64 size = 0;
    // Upload: the file the name led to when it was listed, the only one sent under it.
    FileIdentity identity;
};

// What an upload has to do: the folder compared with the record of the last one and with what
// the server holds.
struct UploadPlan
{
    // The files to send, by name, then those to delete, by name.
    std::vector<UploadJob> jobs;
    // Files the record holds with the same size and hash, and the server as it was sent.
    int unchanged = 0;
    // Files the record holds as they are here that the server lost or holds otherwise: sent again.
    int changedOnServer = 0;
    // Files to delete that the server no longer holds: the record lets go of them.
    QStringList goneFromServer;
    // Files to delete that changed on the server since they were uploaded: someone else's now,
    // so they stay there and the record lets go of them.
    QStringList keptOnServer;
    qint64 bytesToSend = 0;
};

// What to do about each file: send what manifest does not hold as it is in files, or server
// does not hold as it was sent (everything with sendAll); with deleteRemoved, delete what
// manifest holds and files no longer do, if server still holds it as it was sent. A file
// skipped while hashing is left alone: neither sent nor deleted.
UploadPlan planUpload(const std::vector<LocalFile> &files, const PublishManifest &manifest,
    const ServerFolder &server, bool deleteRemoved, bool sendAll);

} // namespace zelvaro
