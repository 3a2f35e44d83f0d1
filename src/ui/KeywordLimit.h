#pragma once

#include <QString>

namespace zelvaro::ui {

// The refusal shown when adding `adding` keywords to a list holding `listed` would pass
// MaxKeywords, or the empty text when they fit. A batch that does not fit is refused whole.
// fromData: the batch is a data file's rows rather than lines of text.
QString keywordLimitRefusal(qsizetype listed, qsizetype adding, bool fromData = false);

} // namespace zelvaro::ui
