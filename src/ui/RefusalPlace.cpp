#include "ui/RefusalPlace.h"

#include "settings/InputValidation.h"
#include "settings/KeywordNames.h"

#include <QCoreApplication>
#include <QFileInfo>

#include <array>

namespace zelvaro::ui {

namespace {

QString tr(const char *text)
{
    return QCoreApplication::translate("RefusalPlace", text);
}

// The refusals of the checks before a run, as they read, each with the field it is about.
struct KnownRefusal
{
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

QString fieldName(SettingsField field)
{
    switch (field) {
    case SettingsField::Keywords:
        return tr("Keywords");
    case SettingsField::TemplateFolder:
        return tr("Templates folder");
    case SettingsField::ContentBlockFolder:
        return tr("Content blocks folder");
    case SettingsField::ArticleFolder:
        return tr("Articles folder");
    case SettingsField::LinesFile:
        return tr("Lines file");
    case SettingsField::IndexTemplate:
        return tr("Index template");
    case SettingsField::SaveFolder:
        return tr("Save folder");
    case SettingsField::LinkCount:
        return tr("Number of links");
    case SettingsField::SiteAddress:
        return tr("Site address");
    case SettingsField::None:
        break;
    }
    return {};
}

// Why path is no usable folder (or file), in words; the empty text when nothing is wrong
// with it as such.
QString pathProblem(const QString &path, bool folder)
{
    if (path.isEmpty())
        return folder ? tr("the field is empty; choose a folder with Browse...")
                      : tr("the field is empty; choose a file with Browse...");
    const QFileInfo info(path);
    if (!info.exists())
        return info.isSymLink() ? tr("%1 is a link to nothing.").arg(path)
                                : tr("%1 does not exist.").arg(path);
    if (folder && !info.isDir())
        return tr("%1 is a file, not a folder.").arg(path);
    if (!folder && info.isDir())
        return tr("%1 is a folder, not a file.").arg(path);
    if (!folder && !info.isFile())
        return tr("%1 is not a regular file.").arg(path);
    if (isHiddenName(path))
        return tr("%1 is hidden (its name starts with a dot); choose a visible one.").arg(path);
    if (!info.isReadable() || (folder && !info.isExecutable()))
        return tr("%1 cannot be opened: permission denied.").arg(path);
    return {};
}

QString detailOf(const ProjectSettings &s, SettingsField field)
{
    const auto folderDetail = [](const QString &path, const char *whenUsable) {
        const QString problem = pathProblem(path, true);
        return problem.isEmpty() ? tr(whenUsable).arg(path) : problem;
    };
    switch (field) {
    case SettingsField::Keywords:
        return tr("the list is empty; add keywords with Add or Bulk.");
    case SettingsField::TemplateFolder:
        return folderDetail(s.templateFolder, "%1 holds no .html, .htm or .txt file.");
    case SettingsField::ContentBlockFolder:
        return folderDetail(s.contentBlockFolder, "%1 holds no .html, .htm or .txt file.");
    case SettingsField::ArticleFolder:
        return folderDetail(s.articleFolder, "%1 holds no .html, .htm or .txt file.");
    case SettingsField::SaveFolder:
        return folderDetail(s.saveFolder, "%1 cannot be entered.");
    case SettingsField::LinesFile:
        return pathProblem(s.linesFile, false);
    case SettingsField::IndexTemplate:
        return pathProblem(s.indexTemplate, false);
    case SettingsField::LinkCount:
        return tr("\"%1\" is no count from 1 to 300; enter a whole number from 1 to 300.")
            .arg(s.linkCount);
    case SettingsField::SiteAddress:
        return tr("enter an address such as https://example.com/, or leave the field empty.");
    case SettingsField::None:
        break;
    }
    return {};
}

} // namespace

RefusalPlace placeOfRefusal(const ProjectSettings &settings, const QString &refusal)
{
    RefusalPlace place;
    for (const KnownRefusal &known : KnownRefusals) {
        if (refusal == QCoreApplication::translate("InputValidation", known.text)) {
            place.field = known.field;
            break;
        }
    }
    if (place.field == SettingsField::None && !settings.siteAddress.isEmpty()
        && refusal
            == QCoreApplication::translate("InputValidation",
                "The site address \"%1\" is not an http:// or https:// address with a host.")
                   .arg(settings.siteAddress))
        place.field = SettingsField::SiteAddress;
    if (place.field == SettingsField::None) {
        for (qsizetype row = 0; row < settings.keywords.size(); ++row) {
            if (keywordNameRefusal(settings.keywords[row], settings.pageKind) == refusal) {
                place.field = SettingsField::Keywords;
                place.keywordRow = int(row);
                place.detail = fieldName(SettingsField::Keywords) + QStringLiteral(": ")
                    + tr("the keyword on line %1 of the list is selected; edit it with F2 or "
                         "remove it.")
                          .arg(row + 1);
                return place;
            }
        }
        return place;
    }
    const QString detail = detailOf(settings, place.field);
    if (!detail.isEmpty())
        place.detail = fieldName(place.field) + QStringLiteral(": ") + detail;
    return place;
}

} // namespace zelvaro::ui
