/*
 * Puts a refused input into words, in two forms. message picks its sentence by the rule that
 * refused, while problem goes by the field and looks at a path again to say what is wrong with it.
 * Neither decides whether an input is acceptable: the checks in InputValidation fill in the rule,
 * field, value and numbers, and these functions read them. Since problem asks the disk afresh, its
 * answer can differ from what the check saw.
 */
#include "settings/InputRefusal.h"

#include "settings/InputValidation.h"
#include "settings/KeywordNames.h"

#include <QCoreApplication>
#include <QFileInfo>

namespace zelvaro {

namespace {

QString tr(const char *text)
{
    // The context name has to match the one in the translation files; where no translation is
    // found, Qt gives back the source text.
    return QCoreApplication::translate("InputRefusal", text);
}

// Why path is no usable folder (or file), in words; the empty text when nothing is wrong with
// it as such.
QString pathProblem(const QString &path, bool folder)
{
    const QFileInfo info(path);
    const QString shown = shownText(path);
    // This test stands first because isDir and isFile are both false for a missing path. exists
    // follows links, so a link whose target is gone also ends here, and isSymLink tells it apart.
    if (!info.exists())
        return info.isSymLink() ? tr("%1 is a link to nothing").arg(shown)
                                : tr("%1 does not exist").arg(shown);
    if (folder && !info.isDir())
        return tr("%1 is a file, not a folder").arg(shown);
    if (!folder && info.isDir())
        return tr("%1 is a folder, not a file").arg(shown);
    // What is neither a folder nor a regular file after links, such as a FIFO or a device, is
    // caught here.
    if (!folder && !info.isFile())
        return tr("%1 is not a regular file").arg(shown);
    if (isHiddenName(path))
        return tr("%1 is hidden (its name starts with a dot); choose a visible one").arg(shown);
    // A folder needs the execute permission besides the read permission, as without it the entries
    // listed cannot be reached.
    if (!info.isReadable() || (folder && !info.isExecutable()))
        return tr("%1 cannot be opened: permission denied").arg(shown);
    return {};
}

// The path problem of a folder, or what else keeps it from use.
QString folderProblem(const QString &path, const char *whenUsable)
{
    // When the path itself shows no problem, the caller's text says what else is wrong: a template
    // folder that passes is said to hold no template files. A folder therefore gets a text in
    // either case. whenUsable needs a %1 for the path.
    const QString problem = pathProblem(path, true);
    return problem.isEmpty() ? tr(whenUsable).arg(shownText(path)) : problem;
}

} // namespace

QString InputRefusal::message() const
{
    // Without a default case, a compiler can warn when a new rule has no sentence here. None
    // leaves the switch and gets the empty text.
    switch (rule) {
    case InputRule::None:
        break;
    case InputRule::NoTemplateFolder:
        return tr("You have to enter the folder where you stored the templates.");
    case InputRule::UnusableTemplateFolder:
        return tr("You have entered an invalid template directory.");
    case InputRule::NoTemplates:
        return tr("You didn't provide any templates.Templates can be only .html,.htm and .txt "
                  "files.");
    case InputRule::NoKeywords:
        return tr("You have to enter at least 1 keyword.");
    case InputRule::TooManyKeywords:
        return tr("The keyword list holds at most %1 keywords; %2 were given.")
            .arg(limit)
            .arg(count);
    case InputRule::LinkCountNotANumber:
        return tr("You have to enter a numeric value as the number of links.");
    case InputRule::LinkCountOutOfRange:
        // Zero lies within this range because a later rule, NoLinks, refuses it with its own
        // sentence.
        return tr("The number of links has to be between 0 and %1.").arg(limit);
    case InputRule::UnusableContentBlockFolder:
        return tr("Your folder with Random Content Blocks doesn't exist!");
    case InputRule::NoContentBlocks:
        return tr("Your folder with random text files is empty!");
    case InputRule::UnusableLinesFile:
        return tr("Your file with Random lines of text doesn't exist!");
    case InputRule::NoSaveFolder:
        return tr("You have to specify a folder where you want the pages to be saved.");
    case InputRule::UnusableSaveFolder:
        return tr("The Save Folder you specified doesn't exist!");
    case InputRule::UnusableArticleFolder:
        return tr("Your folder with Articles you specified doesn't exist!");
    case InputRule::NoArticles:
        return tr("You didn't provide any random content files.");
    case InputRule::NoLinks:
        return tr("The number of links must be greater than 0.");
    case InputRule::UnusableIndexTemplate:
        return tr("Your Index Template file doesn't exist!");
    case InputRule::UnusableSiteAddress:
        return tr("The site address \"%1\" is not an http:// or https:// address with a host.")
            .arg(shownText(value));
    case InputRule::UnusablePageName:
        // Told as the keyword list tells it when a keyword is added.
        return keywordNameRefusal(value, pageKind);
    case InputRule::BlockedReportFile:
        // Both texts go in through one arg call: with chained calls, a "%2" inside the path would
        // be taken for the place of the reason.
        return tr("The report cannot be written to \"%1\": %2.").arg(shownText(value), reason);
    }
    return {};
}

QString InputRefusal::problem() const
{
    // The link count and the site address are answered before the empty test, since a count left
    // empty is a problem to tell too. The range starts at 1 here because this one text also serves
    // a count of 0.
    if (field == SettingsField::LinkCount)
        return tr("\"%1\" is no count from 1 to %2").arg(shownText(value), QString::number(limit));
    if (field == SettingsField::SiteAddress)
        return tr("\"%1\" is not an http:// or https:// address with a host").arg(shownText(value));
    if (value.isEmpty())
        return {};
    // The field alone chooses the text, so UnusableTemplateFolder and NoTemplates take the same
    // way, and the state of the disk decides which wording comes out.
    switch (field) {
    case SettingsField::TemplateFolder:
    case SettingsField::ContentBlockFolder:
    case SettingsField::ArticleFolder:
        return folderProblem(value, "%1 holds no .html, .htm or .txt file");
    case SettingsField::SaveFolder:
        return folderProblem(value, "%1 cannot be entered");
    case SettingsField::LinesFile:
    case SettingsField::IndexTemplate:
        return pathProblem(value, false);
    // Keyword refusals are told by message alone. The link count and the site address have already
    // returned above and stand here to keep the switch complete.
    case SettingsField::Keywords:
    case SettingsField::LinkCount:
    case SettingsField::SiteAddress:
    case SettingsField::None:
        break;
    }
    return {};
}

} // namespace zelvaro
