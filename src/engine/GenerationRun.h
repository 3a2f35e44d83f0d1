#pragma once

#include "engine/RunObserver.h"
#include "engine/RunOutcome.h"
#include "pools/RandomSource.h"
#include "settings/ProjectSettings.h"

#include <atomic>

namespace zelvaro {

// A whole run, as "&Make pages" does it once the settings are filled: the input checks, the
// sources, the pages, the index page, the sitemap. Nothing escapes it and nothing is shown
// from it: refusals, failures, cancellations and "Pages created!" come back as the outcome's
// message, for the window or the command line to show; progress goes to observer.
// Setting *stopRequested (from any thread, or a signal handler) ends the run after the page
// being written; the index page is then not written.
RunOutcome makePages(const ProjectSettings &settings, RandomSource &random, RunObserver &observer,
    const std::atomic<bool> *stopRequested = nullptr);

} // namespace zelvaro
