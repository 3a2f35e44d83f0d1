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

// What a refusal of the checks before a run is about, for a front end to name in its own words
// (a field of the window, an option of the command line).
struct RefusedField
{
    SettingsField field = SettingsField::None;
    // The path or the typed value of the field; empty when the field is.
    QString value;
    // What is wrong with value, naming it, without a closing full stop: "/srv/site is a file,
    // not a folder". Always given for the link count; empty for the keyword list, the site
    // address (whose refusal names the address), an empty field, or a path that looks usable
    // by now.
    QString problem;
    // For a keyword refused as a page name, its position in the list.
    int keywordRow = -1;
};

// The field of refusal, one of the messages firstRefusal gives for settings; a message of no
// known check has no field.
RefusedField refusedFieldOf(const ProjectSettings &settings, const QString &refusal);

} // namespace zelvaro
