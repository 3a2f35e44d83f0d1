#include "UploadPlan.h"

#include "PublishManifest.h"

#include <QSet>
#include <QStringList>

namespace zelvaro {

UploadPlan planUpload(
    const std::vector<LocalFile> &files, const PublishManifest &manifest, bool deleteRemoved)
{
    UploadPlan plan;
    QSet<QString> present;
    for (const LocalFile &file : files) {
        present.insert(file.name);
        if (file.skipped)
            continue;
        const bool known = manifest.contains(file.name)
            && manifest.entry(file.name) == PublishManifest::Entry {file.size, file.sha256};
        if (known) {
            ++plan.unchanged;
        } else {
            plan.jobs.push_back({UploadJob::Upload, file.name, file.size, file.identity});
            plan.bytesToSend += file.size;
        }
    }
    if (deleteRemoved) {
        QStringList gone;
        for (auto entry = manifest.entries().begin(); entry != manifest.entries().end(); ++entry) {
            if (!present.contains(entry.key()))
                gone.append(entry.key());
        }
        gone.sort();
        for (const QString &name : gone)
            plan.jobs.push_back({UploadJob::Delete, name, 0, {}});
    }
    return plan;
}

} // namespace zelvaro
