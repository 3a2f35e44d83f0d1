/*
 * Turns a refused settings field into one line naming the option to change and what to do about
 * it. optionLineOf() first maps the field to its option, then has detailOf() word the advice,
 * which may quote that option. An empty detail suppresses the whole line, so an option never
 * appears without advice.
 */
#include "OptionRefusal.h"

#include "settings/LinkCount.h"

#include <QCoreApplication>

namespace zelvaro {

namespace {

QString tr(const char *text)
{
    return QCoreApplication::translate("OptionRefusal", text);
}

// Keywords can come from several options, so the caller says which one was used. The switch has no
// default branch, which lets a compiler that checks enum switches point out a new field without an
// option.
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
QString detailOf(const InputRefusal &refused, const QString &option)
{
    switch (refused.field) {
    case SettingsField::Keywords:
        // Tested before the row, since this refusal concerns the list's length. With 1003 keywords
        // and a limit of 1000, the text asks to leave out 3.
        if (refused.rule == InputRule::TooManyKeywords) {
            const qint64 over = refused.count - refused.limit;
            return over == 1
                ? tr("leave out 1 keyword, or make the pages in more than one run.")
                : tr("leave out %1 keywords, or make the pages in more than one run.").arg(over);
        }
        // Rows count from 0 and the message from 1, so row 4 reads as keyword 5. A negative row
        // means no single keyword is to blame, which leaves the empty list as the case below.
        if (refused.keywordRow >= 0)
            return tr("it is keyword %1 of the list; change it or leave it out.")
                .arg(refused.keywordRow + 1);
        return tr("the keyword list is empty; give keywords with --keyword TEXT, --keywords FILE "
                  "or --data FILE.");
    case SettingsField::LinkCount:
        return refused.problem()
            + tr("; give a whole number from 1 to %1, or random.").arg(MaxLinkCount);
    case SettingsField::SiteAddress:
        return tr("give an address such as https://example.com/, or an empty URL for no "
                  "sitemap.");
    case SettingsField::TemplateFolder:
    case SettingsField::ContentBlockFolder:
    case SettingsField::ArticleFolder:
    case SettingsField::SaveFolder:
        // An empty value means there is no path to describe, so the advice names the option
        // instead. With a path given, the break leads to the refusal's own problem text at the
        // end.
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
    const QString problem = refused.problem();
    // The full stop is added only to a real text; a lone one would make optionLineOf() print a
    // line that says nothing.
    return problem.isEmpty() ? QString() : problem + u'.';
}

} // namespace

QString optionLineOf(const InputRefusal &refusal, const QString &keywordOption)
{
    const QString option = optionOf(refusal.field, keywordOption);
    const QString detail = detailOf(refusal, option);
    return detail.isEmpty() ? QString() : option + QStringLiteral(": ") + detail;
}

} // namespace zelvaro
