/*
 * Checks the inputs of a run before it starts and reports the first one that fails. firstRefusal
 * reads the typed link count and passes it to refusalOf, which goes through the rules in a fixed
 * order; the overload taking RunFiles then adds the report path. The path and address tests answer
 * just yes or no, and refusalOf ties each to a rule and a field. The order matters twice: it
 * decides which refusal the user sees, and later rules count on earlier ones having passed.
 */
#include "settings/InputValidation.h"

#include "platform/FolderWriter.h"
#include "pools/ContentPools.h"
#include "settings/KeywordNames.h"
#include "settings/LinkCount.h"

#include "platform/SystemCalls.h"

#include <QFile>
#include <QFileInfo>
#include <QUrl>

#include <sys/stat.h>
#include <unistd.h>

namespace zelvaro {

bool isHiddenName(const QString &path)
{
    // Works on the text alone, without the disk. Trailing slashes are cut first, as the name after
    // the last one would be empty: "/srv/.site/" becomes "/srv/.site" and counts as hidden. The
    // size test keeps "/" itself, whose name is empty and so not hidden.
    QString p = path;
    while (p.size() > 1 && p.endsWith(u'/'))
        p.chop(1);
    // Without a slash, lastIndexOf gives -1 and the name starts at 0, so the whole path is the
    // name.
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
    // The status call has to come first, because st describes the file only once the call has
    // answered 0.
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
    // For a folder, X_OK asks for the permission to enter it, not to run anything.
    return SystemCalls::statusOf(encoded, st) == 0 && S_ISDIR(st.st_mode)
        && ::access(encoded.constData(), X_OK) == 0 && !isHiddenName(path);
}

bool isUsableSiteAddress(const QString &address)
{
    // Strict mode makes malformed text invalid, where the tolerant mode would try to repair it. A
    // query or fragment is refused because a page name appended after "?" or "#" would become part
    // of it and not of the path.
    const QUrl url(address, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    return url.isValid() && (scheme == u"http" || scheme == u"https") && !url.host().isEmpty()
        && !url.hasQuery() && !url.hasFragment();
}

namespace {

InputRefusal refusalBy(InputRule rule, SettingsField field, const QString &value)
{
    // Sets what the refusals have in common. The other fields keep their defaults, such as -1 for
    // keywordRow, until the caller fills those its rule needs.
    InputRefusal refusal;
    refusal.rule = rule;
    refusal.field = field;
    refusal.value = value;
    return refusal;
}

} // namespace

InputRefusal keywordCountRefusal(qsizetype count)
{
    // A list of exactly MaxKeywords passes. For a longer one the value stays empty, since the
    // message tells the two numbers instead.
    if (count <= MaxKeywords)
        return {};
    InputRefusal refusal = refusalBy(InputRule::TooManyKeywords, SettingsField::Keywords, {});
    refusal.count = count;
    refusal.limit = MaxKeywords;
    return refusal;
}

namespace {

InputRefusal refusalOf(const ProjectSettings &s, std::optional<qint64> links, SaveFolderNeed need)
{
    using enum InputRule;
    // links is also empty in a mode other than Specific, where it says nothing about the typed
    // text, so each link rule tests specific first.
    const bool specific = s.linkMode == LinkMode::Specific;
    // The 0 lets a refusal carry a number even when none could be read. The rule
    // LinkCountNotANumber returns before that 0 could pass for a typed count.
    const qint64 value = links.value_or(0);
    const auto linkCountRefused = [&](InputRule rule) {
        InputRefusal refusal = refusalBy(rule, SettingsField::LinkCount, s.linkCount);
        refusal.count = value;
        refusal.limit = MaxLinkCount;
        return refusal;
    };

    if (s.templateFolder.isEmpty())
        return refusalBy(NoTemplateFolder, SettingsField::TemplateFolder, s.templateFolder);
    if (!isUsableFolder(s.templateFolder))
        return refusalBy(UnusableTemplateFolder, SettingsField::TemplateFolder, s.templateFolder);
    // Counting comes after the folder has proved usable, so a count of 0 here means a folder
    // without templates and not a missing one. The content blocks and articles are checked in the
    // same two steps.
    if (countTemplates(s.templateFolder) == 0)
        return refusalBy(NoTemplates, SettingsField::TemplateFolder, s.templateFolder);
    if (s.keywords.isEmpty())
        return refusalBy(NoKeywords, SettingsField::Keywords, {});
    if (InputRefusal tooMany = keywordCountRefusal(s.keywords.size()); !tooMany.accepted())
        return tooMany;
    if (specific && !links)
        return linkCountRefused(LinkCountNotANumber);
    // A count of 0 passes here and is refused near the end by NoLinks. With a count of 0 and a
    // required save folder left empty, the user is therefore told about the save folder first.
    if (specific && (value > MaxLinkCount || value < 0))
        return linkCountRefused(LinkCountOutOfRange);
    // An empty path means that the input is not used, so both content block rules are skipped. The
    // lines file, article folder, index template and site address are optional in the same way.
    if (!s.contentBlockFolder.isEmpty() && !isUsableFolder(s.contentBlockFolder))
        return refusalBy(
            UnusableContentBlockFolder, SettingsField::ContentBlockFolder, s.contentBlockFolder);
    if (!s.contentBlockFolder.isEmpty() && countContentBlocks(s.contentBlockFolder) == 0)
        return refusalBy(NoContentBlocks, SettingsField::ContentBlockFolder, s.contentBlockFolder);
    if (!s.linesFile.isEmpty() && !isUsableFile(s.linesFile))
        return refusalBy(UnusableLinesFile, SettingsField::LinesFile, s.linesFile);
    if (s.saveFolder.isEmpty() && need == SaveFolderNeed::Required)
        return refusalBy(NoSaveFolder, SettingsField::SaveFolder, s.saveFolder);
    if (!s.saveFolder.isEmpty() && !isUsableSaveFolder(s.saveFolder))
        return refusalBy(UnusableSaveFolder, SettingsField::SaveFolder, s.saveFolder);
    if (!s.articleFolder.isEmpty() && !isUsableFolder(s.articleFolder))
        return refusalBy(UnusableArticleFolder, SettingsField::ArticleFolder, s.articleFolder);
    if (!s.articleFolder.isEmpty() && countArticles(s.articleFolder) == 0)
        return refusalBy(NoArticles, SettingsField::ArticleFolder, s.articleFolder);
    if (specific && value < 1)
        return linkCountRefused(NoLinks);
    if (!s.indexTemplate.isEmpty() && !isUsableFile(s.indexTemplate))
        return refusalBy(UnusableIndexTemplate, SettingsField::IndexTemplate, s.indexTemplate);
    if (!s.siteAddress.isEmpty() && !isUsableSiteAddress(s.siteAddress))
        return refusalBy(UnusableSiteAddress, SettingsField::SiteAddress, s.siteAddress);
    // Last, so that every earlier message stays what it was; a page that cannot be written
    // would otherwise stop the run part-way.
    for (qsizetype row = 0; row < s.keywords.size(); ++row) {
        // The text is built here just to see whether it is empty. InputRefusal::message builds it
        // again from the value and the page kind, so both have to be stored in the refusal.
        if (!keywordNameRefusal(s.keywords[row], s.pageKind).isEmpty()) {
            InputRefusal refusal
                = refusalBy(UnusablePageName, SettingsField::Keywords, s.keywords[row]);
            refusal.keywordRow = int(row);
            refusal.pageKind = s.pageKind;
            return refusal;
        }
    }
    return {};
}

} // namespace

InputRefusal firstRefusal(const ProjectSettings &s, int *linksPerBlock, SaveFolderNeed need)
{
    const bool specific = s.linkMode == LinkMode::Specific;
    // In the other modes the typed text is not read at all, so whatever is left in that field
    // cannot stop a run.
    const std::optional<qint64> links = specific ? linkCountValue(s.linkCount) : std::nullopt;
    InputRefusal refusal = refusalOf(s, links, need);
    // In the Specific mode, acceptance means that links holds a number from 1 to MaxLinkCount,
    // which is what allows reading it here without a test. After a refusal the caller's number
    // stays as it was.
    if (refusal.accepted() && linksPerBlock)
        *linksPerBlock = specific ? int(*links) : RandomLinkCount;
    return refusal;
}

InputRefusal firstRefusal(
    const ProjectSettings &settings, const RunFiles &files, int *linksPerBlock, SaveFolderNeed need)
{
    // The report path is looked at only once the settings pass. The link count is stored during
    // this call, so it can be set even when the report path is refused afterwards; accepted() has
    // to be asked first.
    InputRefusal refusal = firstRefusal(settings, linksPerBlock, need);
    if (!refusal.accepted() || !files.reportsToFile())
        return refusal;
    const QString blocked
        = FolderWriter::blockingReason(files.reportFile, FolderWriter::Blocking::AnythingButFiles);
    if (blocked.isEmpty())
        return {};
    // The report path belongs to no field of the settings, hence None. problem() is empty for it,
    // and message() tells the reason stored below.
    refusal = refusalBy(InputRule::BlockedReportFile, SettingsField::None, files.reportFile);
    refusal.reason = blocked;
    return refusal;
}

} // namespace zelvaro
