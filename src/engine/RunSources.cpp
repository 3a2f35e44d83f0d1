/*
 * Lists the source files of a run, checks that no output name would replace one of them, and reads
 * them into the pools. The lists from listSources feed both sourceClashRefusal and readSources, so
 * the check and the reading work on the same files; fillPools lists and reads in one go, without
 * the check.
 */
#include "engine/RunSources.h"

#include "pools/SystemCalls.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QHash>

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

// An inode number is unique only within its device, so both must match.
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

} // namespace

QString sourceClashRefusal(
    const ProjectSettings &s, const SourceLists &sources, const QList<QByteArray> &outputNames)
{
    // Without a status for the save folder there is nothing to compare the sources with, so the
    // answer is no refusal.
    const std::optional<FileIdentity> saveFolder = identityOf(s.saveFolder);
    if (!saveFolder)
        return {};
    // The sources that lie in the save folder itself, by their file names there. Folders are
    // compared by identity, so another spelling of the same folder is seen too.
    QHash<QByteArray, QString> inSaveFolder;
    // Remembers the answer per folder, so a thousand templates in one folder ask for its status
    // once.
    QHash<QString, bool> folderIsSaveFolder;
    const auto consider = [&](const QString &path) {
        if (path.isEmpty())
            return;
        const QFileInfo info(path);
        const QString folder = info.absolutePath();
        auto known = folderIsSaveFolder.find(folder);
        // saveFolder holds a value here, so a folder whose status cannot be had compares unequal
        // and its files are left out.
        if (known == folderIsSaveFolder.end())
            known = folderIsSaveFolder.insert(folder, identityOf(folder) == saveFolder);
        if (*known)
            inSaveFolder.insert(QFile::encodeName(info.fileName()), path);
    };
    for (const QStringList *list :
        {&sources.templates, &sources.articles, &sources.contentBlocks}) {
        for (const QString &path : *list)
            consider(path);
    }
    consider(s.linesFile);
    consider(s.indexTemplate);
    if (inSaveFolder.isEmpty())
        return {};
    // With /out as the save folder, the source /out/a.html is kept under a.html and refuses a run
    // that outputs a.html, while /in/a.html does not.
    for (const QByteArray &name : outputNames) {
        const auto source = inSaveFolder.constFind(name);
        if (source != inSaveFolder.constEnd()) {
            return tr("The file \"%1\" is one of the sources of this run and a page would replace "
                      "it. Choose another save folder.")
                .arg(*source);
        }
    }
    return {};
}

// The three fills share one budget, while the lines file is read without it.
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
