#pragma once

#include "engine/run/RunObserver.h"
#include "engine/run/RunOutcome.h"
#include "pools/RandomSource.h"
#include "settings/ProjectSettings.h"

#include <atomic>

namespace zelvaro {

// A whole run, as "&Make pages" does it once the settings are filled: the input checks, the
// sources, the pages, the index page, the sitemap. Nothing escapes it and nothing is shown
// from it: refusals, failures, cancellations and "Pages created!" come back as the outcome's
// message, for the window or the command line to show; progress goes to observer.
// Setting *stopRequested (from any thread, or a signal handler) ends the run after the page
// being written; the index page is then not written, and a stop after it leaves the sitemap
// unwritten. files are the keyword files and the report the run must not overwrite; the report
// itself is written by the caller, once the outcome is in.
// Before its first page the run removes the hidden temporaries a killed earlier run left.
RunOutcome makePages(const ProjectSettings &settings, RandomSource &random, RunObserver &observer,
    const std::atomic<bool> *stopRequested = nullptr, const RunFiles &files = {});

// Writes a run's report to the file at path as pages are written: whole or not at all, an old
// report kept on failure, a symbolic link there replaced. The empty text when written, else the
// message naming the file and the reason.
QString writeRunReport(const QString &path, QByteArrayView report);

} // namespace zelvaro
