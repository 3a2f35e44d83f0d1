#include "LocalFolder.h"

#include "PublishText.h"

#include "pools/FolderWriter.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <thread>

namespace zelvaro {

namespace {

// A name no FTP or SFTP command can carry safely: a line break would end the command early.
bool hasControlCharacter(const QString &name)
{
    for (const QChar c : name) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7f)
            return true;
    }
    return false;
}

// Hashing is most of the work of an upload with little to send: spread it over threads.
void hashFiles(const QDir &dir, std::vector<LocalFile> &files)
{
    std::atomic<size_t> next {0};
    std::vector<std::thread> hashers;
    const int threads = std::clamp(QThread::idealThreadCount(), 1, 8);
    for (int t = 0; t < threads; ++t) {
        hashers.emplace_back([&] {
            QCryptographicHash hash(QCryptographicHash::Sha256);
            QByteArray buffer(1 << 16, Qt::Uninitialized);
            for (size_t i = next++; i < files.size(); i = next++) {
                LocalFile &file = files[i];
                QFile input(dir.filePath(file.name));
                if (!input.open(QIODevice::ReadOnly)) {
                    file.readable = false;
                    file.readError = input.errorString();
                    continue;
                }
                hash.reset();
                qint64 read = 0;
                while ((read = input.read(buffer.data(), buffer.size())) > 0) {
                    hash.addData(QByteArrayView(buffer.constData(), read));
                    file.size += read;
                }
                if (read < 0) {
                    file.readable = false;
                    file.readError = input.errorString();
                    continue;
                }
                file.sha256 = hash.result();
            }
        });
    }
    for (std::thread &hasher : hashers)
        hasher.join();
}

} // namespace

LocalFolder readLocalFolder(const QString &folder)
{
    LocalFolder local;
    const auto refuse = [&](const QString &message) {
        local.files.clear();
        local.refusal = message;
        return local;
    };
    std::vector<LocalFile> &files = local.files;
    // An empty name would be the current folder, which nobody asked to publish.
    if (folder.isEmpty())
        return refuse(publishText("There is no folder to publish: the save folder is empty."));
    const QDir dir(folder);
    if (!dir.exists() || !dir.isReadable())
        return refuse(publishText("Cannot read the folder \"%1\".").arg(folder));
    // The page writer's temporaries are not pages yet.
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::NoSymLinks);
    while (it.hasNext()) {
        it.next();
        const QString name = it.fileName();
        if (name.startsWith(QLatin1String(FolderWriter::TemporaryPrefix)))
            continue;
        files.push_back({name, 0, {}, true, {}});
    }
    std::sort(files.begin(), files.end(),
        [](const LocalFile &a, const LocalFile &b) { return a.name < b.name; });
    for (const LocalFile &file : files) {
        if (hasControlCharacter(file.name))
            return refuse(publishText("Cannot publish \"%1\": its name holds a control "
                                      "character, which FTP and SFTP commands cannot carry.")
                              .arg(file.name));
    }

    hashFiles(dir, files);
    for (const LocalFile &file : files) {
        if (!file.readable)
            return refuse(publishText("Cannot read \"%1\": %2.")
                              .arg(dir.filePath(file.name), file.readError));
    }
    return local;
}

} // namespace zelvaro
