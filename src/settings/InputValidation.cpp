#include "settings/InputValidation.h"

#include "pools/ContentPools.h"
#include "pools/FolderWriter.h"
#include "settings/KeywordNames.h"
#include "settings/LinkCount.h"

#include "pools/SystemCalls.h"
#include <QCoreApplication>

#include <QFile>
#include <QFileInfo>
#include <QUrl>

#include <sys/stat.h>
#include <unistd.h>

namespace zelvaro {

bool isHiddenName(const QString &path)
{
    QString p = path;
    while (p.size() > 1 && p.endsWith(u'/'))
        p.chop(1);
    const QString name = p.mid(p.lastIndexOf(u'/') + 1);
    return name.startsWith(u'.') && name != QStringLiteral(".") && name != QStringLiteral("..");
}

bool isUsableFolder(const QString &path)
{
    if (path.isEmpty())
        return false;
    const QFileInfo info(path);
    return info.isDir() && info.isReadable() && !isHiddenName(path);
}

bool isUsableFile(const QString &path)
{
    if (path.isEmpty() || path.endsWith(u'/'))
        return false;
    // Regular files only, after links: a FIFO would hold the run, a device never end.
    struct stat st
    {
    };
    return SystemCalls::statusOf(QFile::encodeName(path), st) == 0 && S_ISREG(st.st_mode)
        && !isHiddenName(path);
}

bool isUsableSaveFolder(const QString &path)
{
    if (path.isEmpty())
        return false;
    // A run only enters the folder and writes into it; listing it is not needed, and a folder it
    // cannot write into fails the run with the system's reason.
    const QByteArray encoded = QFile::encodeName(path);
    struct stat st
    {
    };
    return SystemCalls::statusOf(encoded, st) == 0 && S_ISDIR(st.st_mode)
        && ::access(encoded.constData(), X_OK) == 0 && !isHiddenName(path);
}

bool isUsableSiteAddress(const QString &address)
{
    const QUrl url(address, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    return url.isValid() && (scheme == u"http" || scheme == u"https") && !url.host().isEmpty()
        && !url.hasQuery() && !url.hasFragment();
}

QString keywordCountRefusal(qsizetype count)
{
    if (count <= MaxKeywords)
        return {};
    return QCoreApplication::translate(
        "InputValidation", "The keyword list holds at most %1 keywords; %2 were given.")
        .arg(MaxKeywords)
        .arg(count);
}

namespace {

QString refusalOf(const ProjectSettings &s, std::optional<qint64> links, SaveFolderNeed need)
{
    const bool specific = s.linkMode == LinkMode::Specific;
    const qint64 value = links.value_or(0);

    if (s.templateFolder.isEmpty())
        return QCoreApplication::translate(
            "InputValidation", "You have to enter the folder where you stored the templates.");
    if (!isUsableFolder(s.templateFolder))
        return QCoreApplication::translate(
            "InputValidation", "You have entered an invalid template directory.");
    if (countTemplates(s.templateFolder) == 0)
        return QCoreApplication::translate("InputValidation",
            "You didn't provide any templates.Templates can be only .html,.htm and .txt files.");
    if (s.keywords.isEmpty())
        return QCoreApplication::translate(
            "InputValidation", "You have to enter at least 1 keyword.");
    if (QString tooMany = keywordCountRefusal(s.keywords.size()); !tooMany.isEmpty())
        return tooMany;
    if (specific && !links)
        return QCoreApplication::translate(
            "InputValidation", "You have to enter a numeric value as the number of links.");
    if (specific && (value > MaxLinkCount || value < 0))
        return QCoreApplication::translate(
            "InputValidation", "The number of links has to be between 0 and %1.")
            .arg(MaxLinkCount);
    if (!s.contentBlockFolder.isEmpty() && !isUsableFolder(s.contentBlockFolder))
        return QCoreApplication::translate(
            "InputValidation", "Your folder with Random Content Blocks doesn't exist!");
    if (!s.contentBlockFolder.isEmpty() && countContentBlocks(s.contentBlockFolder) == 0)
        return QCoreApplication::translate(
            "InputValidation", "Your folder with random text files is empty!");
    if (!s.linesFile.isEmpty() && !isUsableFile(s.linesFile))
        return QCoreApplication::translate(
            "InputValidation", "Your file with Random lines of text doesn't exist!");
    if (s.saveFolder.isEmpty() && need == SaveFolderNeed::Required)
        return QCoreApplication::translate("InputValidation",
            "You have to specify a folder where you want the pages to be saved.");
    if (!s.saveFolder.isEmpty() && !isUsableSaveFolder(s.saveFolder))
        return QCoreApplication::translate(
            "InputValidation", "The Save Folder you specified doesn't exist!");
    if (!s.articleFolder.isEmpty() && !isUsableFolder(s.articleFolder))
        return QCoreApplication::translate(
            "InputValidation", "Your folder with Articles you specified doesn't exist!");
    if (!s.articleFolder.isEmpty() && countArticles(s.articleFolder) == 0)
        return QCoreApplication::translate(
            "InputValidation", "You didn't provide any random content files.");
    if (specific && value < 1)
        return QCoreApplication::translate(
            "InputValidation", "The number of links must be greater than 0.");
    if (!s.indexTemplate.isEmpty() && !isUsableFile(s.indexTemplate))
        return QCoreApplication::translate(
            "InputValidation", "Your Index Template file doesn't exist!");
    if (!s.siteAddress.isEmpty() && !isUsableSiteAddress(s.siteAddress))
        return QCoreApplication::translate("InputValidation",
            "The site address \"%1\" is not an http:// or https:// address with a host.")
            .arg(shownText(s.siteAddress));
    // Last, so that every earlier message stays what it was; a page that cannot be written
    // would otherwise stop the run part-way.
    return firstKeywordNameRefusal(s);
}

} // namespace

QString firstRefusal(const ProjectSettings &s, int *linksPerBlock, SaveFolderNeed need)
{
    const bool specific = s.linkMode == LinkMode::Specific;
    const std::optional<qint64> links = specific ? linkCountValue(s.linkCount) : std::nullopt;
    QString refusal = refusalOf(s, links, need);
    if (refusal.isEmpty() && linksPerBlock)
        *linksPerBlock = specific ? int(*links) : RandomLinkCount;
    return refusal;
}

QString firstRefusal(
    const ProjectSettings &settings, const RunFiles &files, int *linksPerBlock, SaveFolderNeed need)
{
    QString refusal = firstRefusal(settings, linksPerBlock, need);
    if (!refusal.isEmpty() || !files.reportsToFile())
        return refusal;
    const QString blocked
        = FolderWriter::blockingReason(files.reportFile, FolderWriter::Blocking::AnythingButFiles);
    if (!blocked.isEmpty())
        return QCoreApplication::translate(
            "InputValidation", "The report cannot be written to \"%1\": %2.")
            .arg(shownText(files.reportFile), blocked);
    return {};
}

bool checkInput(const ProjectSettings &settings, UserPrompts &prompts)
{
    const QString refusal = firstRefusal(settings);
    if (refusal.isEmpty())
        return true;
    prompts.inform(refusal);
    return false;
}

} // namespace zelvaro
