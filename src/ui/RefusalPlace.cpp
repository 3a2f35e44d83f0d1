/*
 * Turns a refusal from the settings checks into what the window shows for it: the field, the
 * keyword's row and one line of advice. placeOfRefusal copies field and row as they are, gets the
 * advice from detailOf and puts fieldName's caption in front. Where detailOf has nothing to tell,
 * the detail stays empty rather than showing a caption alone.
 */
#include "ui/RefusalPlace.h"

#include "settings/LinkCount.h"

#include <QCoreApplication>

namespace zelvaro::ui {

namespace {

// Free functions inherit no tr(), so this one looks texts up under the context "RefusalPlace";
// without a translation there, the English text comes back.
QString tr(const char *text)
{
    return QCoreApplication::translate("RefusalPlace", text);
}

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

// What to tell of the refused field, in the window's words; empty when nothing more is known.
QString detailOf(const InputRefusal &refused)
{
    switch (refused.field) {
    case SettingsField::Keywords:
        // The message tells the limit and the count; the window has nothing to add.
        if (refused.rule == InputRule::TooManyKeywords)
            return {};
        if (refused.keywordRow >= 0)
            return tr("the keyword on line %1 of the list is selected; edit it with F2 or remove "
                      "it.")
                .arg(refused.keywordRow + 1);
        return tr("the list is empty; add keywords with Add or Bulk.");
    case SettingsField::LinkCount:
        return refused.problem() + tr("; enter a whole number from 1 to %1.").arg(MaxLinkCount);
    case SettingsField::SiteAddress:
        return tr("enter an address such as https://example.com/, or leave the field empty.");
    case SettingsField::TemplateFolder:
    case SettingsField::ContentBlockFolder:
    case SettingsField::ArticleFolder:
    case SettingsField::SaveFolder:
        // Only an empty field is answered here; a filled one goes on to the problem text below the
        // switch.
        if (refused.value.isEmpty())
            return tr("the field is empty; choose a folder with Browse...");
        break;
    case SettingsField::LinesFile:
    case SettingsField::IndexTemplate:
        if (refused.value.isEmpty())
            return tr("the field is empty; choose a file with Browse...");
        break;
    case SettingsField::None:
        return {};
    }
    // The full stop is added only to a real problem text, or an empty one would show as a lone
    // dot.
    const QString problem = refused.problem();
    return problem.isEmpty() ? QString() : problem + u'.';
}

} // namespace

RefusalPlace placeOfRefusal(const InputRefusal &refused)
{
    RefusalPlace place;
    place.field = refused.field;
    place.keywordRow = refused.keywordRow;
    const QString detail = detailOf(refused);
    if (!detail.isEmpty())
        place.detail = fieldName(refused.field) + QStringLiteral(": ") + detail;
    return place;
}

} // namespace zelvaro::ui
