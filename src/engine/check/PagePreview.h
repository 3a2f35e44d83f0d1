#pragma once

#include "engine/run/RunOutcome.h"
#include "pools/RandomSource.h"
#include "settings/InputValidation.h"
#include "settings/ProjectSettings.h"

#include <QByteArray>
#include <QString>

#include <atomic>

namespace zelvaro {

struct PreviewOutcome
{
    RunStatus status = RunStatus::Refused;
    QString message;
    // The rule of the settings that refused the preview; accepting for any other ending.
    InputRefusal inputRefusal;
    // The page's file name and bytes, as a run with the same random source would write them.
    QByteArray fileName;
    QByteArray page;
};

// The page a run of settings would keep under keyword's file name (that of the last keyword
// making that name), composed in memory after the run's checks. A keyword not in the list is
// refused. Writes nothing; with SaveFolderNeed::WhenGiven, needs no save folder. Setting
// *stopRequested (from any thread) while the sources are read ends it with a Cancelled outcome
// before the page is composed.
PreviewOutcome previewPage(const ProjectSettings &settings, RandomSource &random,
    const QString &keyword, SaveFolderNeed saveFolderNeed = SaveFolderNeed::Required,
    const std::atomic<bool> *stopRequested = nullptr);

} // namespace zelvaro
