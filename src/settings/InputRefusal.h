#pragma once

#include "settings/ProjectSettings.h"

#include <QString>

namespace zelvaro {

// The input of the settings a refusal is about.
enum class SettingsField {
    None,
    Keywords,
    TemplateFolder,
    ContentBlockFolder,
    ArticleFolder,
    LinesFile,
    IndexTemplate,
    SaveFolder,
    LinkCount,
    SiteAddress,
};

// The rules the checks before a run apply, in the order they are checked.
enum class InputRule {
    None, // every input is acceptable
    NoTemplateFolder,
    UnusableTemplateFolder,
    NoTemplates,
    NoKeywords,
    TooManyKeywords,
    LinkCountNotANumber,
    LinkCountOutOfRange,
    UnusableContentBlockFolder,
    NoContentBlocks,
    UnusableLinesFile,
    NoSaveFolder,
    UnusableSaveFolder,
    UnusableArticleFolder,
    NoArticles,
    NoLinks,
    UnusableIndexTemplate,
    UnusableSiteAddress,
    UnusablePageName,
    BlockedReportFile,
};

// What the checks before a run refused and why, for a front end to tell in its own words (a
// field of the window, an option of the command line). The rule None accepts.
struct InputRefusal
{
    InputRule rule = InputRule::None;
    SettingsField field = SettingsField::None;
    // The path, typed value, keyword or address refused, as given; empty when the field is.
    QString value;
    // For a keyword refused as a page name: its position in the list and the kind of page.
    int keywordRow = -1;
    PageKind pageKind = PageKind::Php;
    // The number read (keywords given, links typed) and the most the rule allows.
    qint64 count = 0;
    qint64 limit = 0;
    // For the report file: why nothing can be written at its path.
    QString reason;

    bool accepted() const { return rule == InputRule::None; }

    // The message the window and the command line show; empty when accepted.
    QString message() const;

    // What is wrong with value, naming it, without a closing full stop: "/srv/site is a file,
    // not a folder". Always given for the link count and the site address; empty for the
    // keyword list, the report file (whose message tells why), an empty field, or a path that
    // looks usable by now. Values are shown as messages show them (shownText).
    QString problem() const;
};

} // namespace zelvaro
