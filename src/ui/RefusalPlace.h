#pragma once

#include "settings/InputRefusal.h"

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

// The place of a refusal of the checks before a run; an accepting value, or a refusal about
// no field, has no place.
RefusalPlace placeOfRefusal(const InputRefusal &refused);

} // namespace zelvaro::ui
