#include "PublishSummary.h"

#include "FolderPublisher.h"
#include "PublishText.h"

namespace zelvaro {

namespace {

QString changedOnServer(const PublishOutcome &outcome)
{
    if (outcome.changedOnServer == 0)
        return {};
    return u' '
        + publishText("%1 changed on the server, sent again.")
              .arg(QString::number(outcome.changedOnServer));
}

} // namespace

QString completedSummary(const PublishOutcome &outcome, const QString &address)
{
    // Filled in one go: a second arg() would fill what the address holds.
    return publishText("Published to %1: %2 uploaded, %3 unchanged, %4 deleted.")
               .arg(address, QString::number(outcome.uploaded), QString::number(outcome.unchanged),
                   QString::number(outcome.deleted))
        + changedOnServer(outcome);
}

QString incompleteSummary(const PublishOutcome &outcome)
{
    // Those changed on the server were not all sent again: the counts alone.
    return publishText("%1 uploaded, %2 unchanged, %3 deleted, %4 failed.")
        .arg(QString::number(outcome.uploaded), QString::number(outcome.unchanged),
            QString::number(outcome.deleted), QString::number(outcome.failed));
}

} // namespace zelvaro
