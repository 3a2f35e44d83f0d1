/*
 * Works back from the text of a refusal to the input it is about, so that a front end can point at
 * it. The text is compared with the fixed messages, then with the site address message, then with
 * what each keyword would be refused for. For a field found in the first two steps, valueOf
 * fetches its value and problemOf looks at the disk again to say what is wrong. The settings must
 * be those the refusal was given for, as the address and keyword messages are rebuilt from them.
 */
#include "settings/RefusedField.h"

#include "settings/InputValidation.h"
#include "settings/KeywordNames.h"

#include <QCoreApplication>
#include <QFileInfo>

#include <array>

namespace zelvaro {

namespace {

QString tr(const char *text)
{
    return QCoreApplication::translate("RefusedField", text);
}

// The refusals of the checks before a run, as they read, each with the field it is about.
struct KnownRefusal
{
    // The untranslated message, which is also the key for its translation in the "InputValidation"
    // context. It has to match that message to the letter, or the refusal ends up without a field.
    const char *text;
    SettingsField field;
};

constexpr std::array KnownRefusals = {
    KnownRefusal {"You have to enter the folder where you stored the templates.",
        SettingsField::TemplateFolder},
    KnownRefusal {"You have entered an invalid template directory.", SettingsField::TemplateFolder},
    KnownRefusal {
        "You didn't provide any templates.Templates can be only .html,.htm and .txt files.",
        SettingsField::TemplateFolder},
    KnownRefusal {"You have to enter at least 1 keyword.", SettingsField::Keywords},
    KnownRefusal {
        "You have to enter a numeric value as the number of links.", SettingsField::LinkCount},
    KnownRefusal {"The number of links has to be between 0 and 300.", SettingsField::LinkCount},
    KnownRefusal {"The number of links must be greater than 0.", SettingsField::LinkCount},
    KnownRefusal {
        "Your folder with Random Content Blocks doesn't exist!", SettingsField::ContentBlockFolder},
    KnownRefusal {
        "Your folder with random text files is empty!", SettingsField::ContentBlockFolder},
    KnownRefusal {"Your file with Random lines of text doesn't exist!", SettingsField::LinesFile},
    KnownRefusal {"You have to specify a folder where you want the pages to be saved.",
        SettingsField::SaveFolder},
    KnownRefusal {"The Save Folder you specified doesn't exist!", SettingsField::SaveFolder},
    KnownRefusal {
        "Your folder with Articles you specified doesn't exist!", SettingsField::ArticleFolder},
    KnownRefusal {"You didn't provide any random content files.", SettingsField::ArticleFolder},
    KnownRefusal {"Your Index Template file doesn't exist!", SettingsField::IndexTemplate},
};

// Why path is no usable folder (or file), in words; the empty text when nothing is wrong with
// it as such.
QString pathProblem(const QString &path, bool folder)
{
    // The order of the tests matters: each one relies on those above it, and the first that fails
    // gives the answer. The state is that of the disk now, which may have changed since the
    // refusal.
    const QFileInfo info(path);
    // exists() follows links, so a link whose target is gone counts as missing; isSymLink() looks
    // at the link itself and tells the two apart.
    if (!info.exists())
        return info.isSymLink() ? tr("%1 is a link to nothing").arg(path)
                                : tr("%1 does not exist").arg(path);
    if (folder && !info.isDir())
        return tr("%1 is a file, not a folder").arg(path);
    if (!folder && info.isDir())
        return tr("%1 is a folder, not a file").arg(path);
    if (!folder && !info.isFile())
        return tr("%1 is not a regular file").arg(path);
    if (isHiddenName(path))
        return tr("%1 is hidden (its name starts with a dot); choose a visible one").arg(path);
    // A folder needs the execute permission too, since without it the files inside cannot be
    // reached.
    if (!info.isReadable() || (folder && !info.isExecutable()))
        return tr("%1 cannot be opened: permission denied").arg(path);
    return {};
}

// The path problem of a folder, or what else keeps it from use.
QString folderProblem(const QString &path, const char *whenUsable)
{
    // whenUsable is a text with %1 for the path, used when the path itself shows no problem. A
    // readable, visible "/srv/t" given as the template folder yields "/srv/t holds no .html, .htm
    // or .txt file".
    const QString problem = pathProblem(path, true);
    return problem.isEmpty() ? tr(whenUsable).arg(path) : problem;
}

QString valueOf(const ProjectSettings &s, SettingsField field)
{
    switch (field) {
    case SettingsField::TemplateFolder:
        return s.templateFolder;
    case SettingsField::ContentBlockFolder:
        return s.contentBlockFolder;
    case SettingsField::ArticleFolder:
        return s.articleFolder;
    case SettingsField::LinesFile:
        return s.linesFile;
    case SettingsField::IndexTemplate:
        return s.indexTemplate;
    case SettingsField::SaveFolder:
        return s.saveFolder;
    case SettingsField::LinkCount:
        return s.linkCount;
    case SettingsField::SiteAddress:
        return s.siteAddress;
    // Keywords are a list without a single value; refusedFieldOf fills in the refused keyword
    // itself.
    case SettingsField::Keywords:
    case SettingsField::None:
        break;
    }
    return {};
}

QString problemOf(SettingsField field, const QString &value)
{
    // Stands before the test for an empty value, so that a count left blank gets a problem text as
    // well.
    if (field == SettingsField::LinkCount)
        return tr("\"%1\" is no count from 1 to 300").arg(value);
    // An empty path would otherwise be reported as one that does not exist, with no name in the
    // message.
    if (value.isEmpty())
        return {};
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
    case SettingsField::Keywords:
    case SettingsField::LinkCount:
    case SettingsField::SiteAddress:
    case SettingsField::None:
        break;
    }
    return {};
}

} // namespace

RefusedField refusedFieldOf(const ProjectSettings &settings, const QString &refusal)
{
    RefusedField refused;
    for (const KnownRefusal &known : KnownRefusals) {
        // Both sides are in the language of the moment, so the refusal must have been made under
        // the same translation.
        if (refusal == QCoreApplication::translate("InputValidation", known.text)) {
            refused.field = known.field;
            break;
        }
    }
    if (refused.field == SettingsField::None && !settings.siteAddress.isEmpty()
        && refusal
            == QCoreApplication::translate("InputValidation",
                "The site address \"%1\" is not an http:// or https:// address with a host.")
                   .arg(settings.siteAddress))
        refused.field = SettingsField::SiteAddress;
    // refusal must not be empty here: a keyword that can be written gives the empty text, and the
    // first such row would match.
    if (refused.field == SettingsField::None) {
        for (qsizetype row = 0; row < settings.keywords.size(); ++row) {
            // Equal keywords give equal refusals, so of several duplicates the first row is
            // reported.
            if (keywordNameRefusal(settings.keywords[row], settings.pageKind) == refusal) {
                refused.field = SettingsField::Keywords;
                refused.value = settings.keywords[row];
                refused.keywordRow = int(row);
                break;
            }
        }
        // Returns with or without a match. Going on would replace the keyword in value with the
        // empty text valueOf gives for Keywords. The refusal of an empty list is found in the
        // table instead, so it keeps row -1 and an empty value.
        return refused;
    }
    refused.value = valueOf(settings, refused.field);
    refused.problem = problemOf(refused.field, refused.value);
    return refused;
}

} // namespace zelvaro
