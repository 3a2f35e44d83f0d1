#pragma once

#include "settings/InputRefusal.h"

#include <QString>

namespace zelvaro {

// The line that follows a refusal of the checks before a run on the command line: the option
// to change, the path or value it was given and what to do ("--save-folder: /srv/site is a
// file, not a folder."). keywordOption is the option the keywords came from. Empty when the
// refusal is about no option or there is nothing more to tell.
QString optionLineOf(const InputRefusal &refusal, const QString &keywordOption);

} // namespace zelvaro
