#pragma once

#include "LocalFolder.h"

#include <QString>

#include <vector>

namespace zelvaro {

class PublishManifest;

// One file to send to the server, or to delete from it.
struct UploadJob
{
    enum Kind { Upload, Delete } kind;
    QString name;
    qint64 size = 0;
    // Upload: the file the name led to when it was listed, the only one sent under it.
    FileIdentity identity;
};

// What an upload has to do: the folder compared with the record of the last one.
struct UploadPlan
{
    // The files to send, by name, then those to delete, by name.
    std::vector<UploadJob> jobs;
    // Files the record holds with the same size and hash.
    int unchanged = 0;
    qint64 bytesToSend = 0;
};

// Sends what manifest does not hold as it is in files; with deleteRemoved, deletes what manifest
// holds and files no longer do. A file skipped while hashing is left alone: neither sent nor
// deleted.
UploadPlan planUpload(
    const std::vector<LocalFile> &files, const PublishManifest &manifest, bool deleteRemoved);

} // namespace zelvaro
