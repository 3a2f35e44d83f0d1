#include "engine/run/RunSources.h"

#include "engine/run/RunRecord.h"
#include "platform/SystemCalls.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSet>

#include <optional>

#include <sys/stat.h>

namespace zelvaro {

namespace {

QString tr(const char *text)
{
    return QCoreApplication::translate("GenerationRun", text);
}

} // namespace

SourceLists listSources(const ProjectSettings &s)
{
    // The order the folders have always been listed in: articles, templates, content blocks.
    SourceLists lists;
    if (!s.articleFolder.isEmpty())
        lists.articles = listArticles(s.articleFolder);
    lists.templates = listTemplates(s.templateFolder);
    if (!s.contentBlockFolder.isEmpty())
        lists.contentBlocks = listContentBlocks(s.contentBlockFolder);
    return lists;
}

namespace {

struct FileIdentity
{
    dev_t device;
    ino_t inode;
    bool operator==(const FileIdentity &other) const
    {
        return device == other.device && inode == other.inode;
    }
};

std::optional<FileIdentity> identityOf(const QString &path)
{
    struct stat st
    {
    };
    if (SystemCalls::statusOf(QFile::encodeName(path), st) != 0)
        return std::nullopt;
    return FileIdentity {st.st_dev, st.st_ino};
}

// Folders' keys by path: "<device>:<inode>/", or empty for a folder that cannot be looked at.
using FolderKeys = QHash<QString, QByteArray>;

QByteArray folderKeyOf(FolderKeys &keys, const QString &folder)
{
    auto known = keys.find(folder);
    if (known == keys.end()) {
        const std::optional<FileIdentity> id = identityOf(folder);
        known = keys.insert(folder,
            id ? QByteArray::number(quint64(id->device)) + ':'
                    + QByteArray::number(quint64(id->inode)) + '/'
               : QByteArray());
    }
    return *known;
}

// A file's key: its folder's and its name in it; empty where the folder's is.
QByteArray fileKeyOf(FolderKeys &keys, const QString &path)
{
    const QFileInfo info(path);
    const QByteArray folder = folderKeyOf(keys, info.absolutePath());
    if (folder.isEmpty())
        return {};
    return folder + QFile::encodeName(info.fileName());
}

// Every source of the run that can be looked at, by its key.
QHash<QByteArray, QString> sourcesByKey(
    const ProjectSettings &s, const RunFiles &files, const SourceLists &sources, FolderKeys &keys)
{
    QHash<QByteArray, QString> sourceAt;
    const auto addSource = [&](const QString &path) {
        if (path.isEmpty())
            return;
        const QByteArray key = fileKeyOf(keys, path);
        if (!key.isEmpty())
            sourceAt.insert(key, path);
    };
    for (const QStringList *list :
        {&sources.templates, &sources.articles, &sources.contentBlocks, &files.keywordFiles}) {
        for (const QString &path : *list)
            addSource(path);
    }
    addSource(s.linesFile);
    addSource(s.indexTemplate);
    return sourceAt;
}

} // namespace

QString sourceClashRefusal(const ProjectSettings &s, const RunFiles &files,
    const SourceLists &sources, const QList<QByteArray> &outputNames)
{
    // Files are told apart by their folder's identity and their name in it, so another spelling
    // of the same folder is seen too; a name, not the file behind it, is what a write replaces.
    FolderKeys folderKeys;
    const QHash<QByteArray, QString> sourceAt = sourcesByKey(s, files, sources, folderKeys);

    QList<QByteArray> names = outputNames;
    if (!s.siteAddress.isEmpty())
        names.append(SitemapFileName.toByteArray());
    // Every page is a name in the save folder: its identity is asked once, and only the sources
    // and the report in that folder are compared with the pages' names, one by one, so that no
    // key is kept per page.
    const QByteArray saveFolderKey
        = folderKeyOf(folderKeys, QFileInfo(s.saveFolder).absoluteFilePath());
    if (saveFolderKey.isEmpty() && !names.isEmpty())
        return {};
    const auto nameInSaveFolder = [&saveFolderKey](const QByteArray &key) -> QByteArray {
        return !saveFolderKey.isEmpty() && key.startsWith(saveFolderKey)
            ? key.mid(saveFolderKey.size())
            : QByteArray();
    };
    QHash<QByteArray, QString> sourceNamed;
    for (auto it = sourceAt.cbegin(); it != sourceAt.cend(); ++it) {
        if (const QByteArray name = nameInSaveFolder(it.key()); !name.isEmpty())
            sourceNamed.insert(name, it.value());
    }
    const QByteArray report
        = files.reportsToFile() ? fileKeyOf(folderKeys, files.reportFile) : QByteArray();
    const QByteArray reportName = nameInSaveFolder(report);
    bool reportOverPage = false;
    for (const QByteArray &name : std::as_const(names)) {
        const QByteArray asStored = QFile::encodeName(QFile::decodeName(name));
        const auto source = sourceNamed.constFind(asStored);
        if (source != sourceNamed.constEnd()) {
            return tr("The file \"%1\" is one of the sources of this run and a page would replace "
                      "it. Choose another save folder.")
                .arg(*source);
        }
        reportOverPage = reportOverPage || (!reportName.isEmpty() && asStored == reportName);
    }
    if (const auto source = sourceAt.constFind(report); source != sourceAt.constEnd()) {
        return tr("The file \"%1\" is one of the sources of this run and the report would "
                  "replace it. Choose another report file.")
            .arg(*source);
    }
    if (reportOverPage) {
        return tr("The report \"%1\" would replace a file this run writes. Choose another "
                  "report file.")
            .arg(files.reportFile);
    }
    return {};
}

void readSources(
    const ProjectSettings &s, const SourceLists &sources, ContentPools &pools, SourceBudget &budget)
{
    if (!s.articleFolder.isEmpty())
        pools.articles.fill(sources.articles, budget);
    pools.templates.fill(sources.templates, budget);
    if (!s.contentBlockFolder.isEmpty())
        pools.contentBlocks.fill(sources.contentBlocks, budget);
    if (!s.linesFile.isEmpty())
        pools.readLines(s.linesFile);
}

void fillPools(const ProjectSettings &settings, ContentPools &pools)
{
    SourceBudget budget;
    readSources(settings, listSources(settings), pools, budget);
}

} // namespace zelvaro
