#pragma once

#include "settings/ProjectSettings.h"
#include "settings/RefusedField.h"

#include <QString>

namespace zelvaro::ui {

// Where a refusal of settings points: the field, a line naming it with the path or value and
// what to do, and for a keyword, its row in the list.
struct RefusalPlace
{
    SettingsField field = SettingsField::None;
    QString detail;
    int keywordRow = -1;
};

// The place of refusal, one of the messages the checks before a run give for settings; a
// message of no known check has no place.
RefusalPlace placeOfRefusal(const ProjectSettings &settings, const QString &refusal);

} // namespace zelvaro::ui
