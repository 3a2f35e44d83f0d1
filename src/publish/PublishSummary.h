#pragma once

#include <QString>

namespace zelvaro {

struct PublishOutcome;

// "Published to ADDRESS: 3 uploaded, 2 unchanged, 0 deleted.", and how many of those uploaded the
// server had lost or changed. A "%1" or the like in the address is left as it is.
QString completedSummary(const PublishOutcome &outcome, const QString &address);
// The counts of an upload that did not complete.
QString incompleteSummary(const PublishOutcome &outcome);

} // namespace zelvaro
