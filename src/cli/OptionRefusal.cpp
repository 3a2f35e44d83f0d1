#include "OptionRefusal.h"

#include "settings/InputValidation.h"
#include "settings/ProjectSettings.h"
#include "settings/RefusedField.h"

#include <QCoreApplication>

namespace zelvaro {

namespace {

QString tr(const char *text)
{
    return QCoreApplication::translate("OptionRefusal", text);
}

QString optionOf(SettingsField field, const QString &keywordOption)
{
    switch (field) {
    case SettingsField::Keywords:
        return keywordOption;
    case SettingsField::TemplateFolder:
        return QStringLiteral("--templates");
    case SettingsField::ContentBlockFolder:
        return QStringLiteral("--content-blocks");
    case SettingsField::ArticleFolder:
        return QStringLiteral("--articles");
    case SettingsField::LinesFile:
        return QStringLiteral("--lines");
    case SettingsField::IndexTemplate:
        return QStringLiteral("--index-template");
    case SettingsField::SaveFolder:
        return QStringLiteral("--save-folder");
    case SettingsField::LinkCount:
        return QStringLiteral("--links");
    case SettingsField::SiteAddress:
        return QStringLiteral("--site-url");
    case SettingsField::None:
        break;
    }
    return {};
}

// What to tell of the refused field, in the command line's words; empty when nothing more is
// known.
QString detailOf(const RefusedField &refused, const QString &option)
{
    switch (refused.field) {
    case SettingsField::Keywords:
        if (refused.keywordRow >= 0)
            return tr("it is keyword %1 of the list; change it or leave it out.")
                .arg(refused.keywordRow + 1);
        return tr("the keyword list is empty; give keywords with --keyword TEXT, --keywords FILE "
                  "or --data FILE.");
    case SettingsField::LinkCount:
        return refused.problem + tr("; give a whole number from 1 to 300, or random.");
    case SettingsField::SiteAddress:
        return tr("give an address such as https://example.com/, or an empty URL for no "
                  "sitemap.");
    case SettingsField::TemplateFolder:
    case SettingsField::ContentBlockFolder:
    case SettingsField::ArticleFolder:
    case SettingsField::SaveFolder:
        if (refused.value.isEmpty())
            return tr("no folder was given; name one with %1 DIR.").arg(option);
        break;
    case SettingsField::LinesFile:
    case SettingsField::IndexTemplate:
        if (refused.value.isEmpty())
            return tr("no file was given; name one with %1 FILE.").arg(option);
        break;
    case SettingsField::None:
        return {};
    }
    return refused.problem.isEmpty() ? QString() : refused.problem + u'.';
}

} // namespace

QString optionLineOf(
    const ProjectSettings &settings, const QString &refusal, const QString &keywordOption)
{
    if (refusal == keywordCountRefusal(settings.keywords.size())) {
        const qsizetype over = settings.keywords.size() - MaxKeywords;
        return keywordOption + QStringLiteral(": ")
            + (over == 1 ? tr("leave out 1 keyword, or make the pages in more than one run.")
                         : tr("leave out %1 keywords, or make the pages in more than one run.")
                               .arg(over));
    }
    const RefusedField refused = refusedFieldOf(settings, refusal);
    const QString option = optionOf(refused.field, keywordOption);
    const QString detail = detailOf(refused, option);
    return detail.isEmpty() ? QString() : option + QStringLiteral(": ") + detail;
}

} // namespace zelvaro
