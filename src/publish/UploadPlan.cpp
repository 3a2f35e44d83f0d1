/*
 * Compares the local files with the record of earlier uploads and with the server's listing, and
 * turns the differences into a list of jobs. Uploads are queued first, then deletions of recorded
 * names no longer found locally. The inputs are only read: the record changes later, as the jobs
 * run.
 */
#include "UploadPlan.h"

#include "PublishManifest.h"
#include "ServerListing.h"

#include <QSet>

namespace zelvaro {

namespace {

// Whether the server's file under name is still the one the record says was sent: the same
// size and, where both listings show one, the same time. A listing this program cannot read
// leaves the record trusted.
bool serverHoldsAsSent(
    const ServerFolder &server, const QString &name, const PublishManifest::Entry &sent)
{
    if (server.state == ServerFolder::State::Unread)
        return true;
    const auto found = server.files.constFind(name);
    return found != server.files.cend() && found->size == sent.size
        && found->time.agreesWith(sent.serverTime);
}

} // namespace

UploadPlan planUpload(const std::vector<LocalFile> &files, const PublishManifest &manifest,
    const ServerFolder &server, bool deleteRemoved, bool sendAll)
{
    UploadPlan plan;
    QSet<QString> present;
    for (const LocalFile &file : files) {
        // Noted before the skip test, so a skipped file still counts as present and its server
        // copy is not deleted as removed.
        present.insert(file.name);
        if (file.skipped)
            continue;
        const bool recorded = manifest.contains(file.name)
            && manifest.entry(file.name).sameFile(file.size, file.sha256);
        const bool onServer
            = recorded && serverHoldsAsSent(server, file.name, manifest.entry(file.name));
        if (recorded && onServer && !sendAll) {
            ++plan.unchanged;
            continue;
        }
        // A local edit fails the recorded test and is not counted here; a copy missing from the
        // server is.
        if (recorded && !onServer)
            ++plan.changedOnServer;
        plan.jobs.push_back({UploadJob::Upload, file.name, file.size, file.identity});
        plan.bytesToSend += file.size;
    }
    if (deleteRemoved) {
        QStringList gone;
        for (auto entry = manifest.entries().begin(); entry != manifest.entries().end(); ++entry) {
            if (!present.contains(entry.key()))
                gone.append(entry.key());
        }
        gone.sort();
        for (const QString &name : gone) {
            // Only a copy matching the record is deleted: recorded at 500 bytes but listed at 620,
            // it is kept. With an unread listing, every gone name is deleted.
            if (server.state != ServerFolder::State::Unread && !server.files.contains(name))
                plan.goneFromServer.append(name);
            else if (serverHoldsAsSent(server, name, manifest.entry(name)))
                plan.jobs.push_back({UploadJob::Delete, name, 0, {}});
            else
                plan.keptOnServer.append(name);
        }
    }
    return plan;
}

} // namespace zelvaro
