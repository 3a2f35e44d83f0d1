#pragma once

#include <QByteArray>
#include <QString>

#include <vector>

namespace zelvaro {

// A file of the folder to publish, as it is now.
struct LocalFile
{
    QString name;
    qint64 size = 0;
    QByteArray sha256;
    bool readable = true;
    QString readError;
};

// What there is to publish in a folder, or why it cannot be published.
struct LocalFolder
{
    // Sorted by name.
    std::vector<LocalFile> files;
    // The sentence refusing the folder, or the empty text.
    QString refusal;
};

// Lists the regular files of folder (not its subfolders, links or the page writer's temporaries)
// and hashes them.
LocalFolder readLocalFolder(const QString &folder);

} // namespace zelvaro
