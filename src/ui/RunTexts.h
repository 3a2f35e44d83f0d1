#pragma once

#include "engine/run/GenerationRun.h"

#include <QString>

namespace zelvaro::ui {

// What the box at the end of a completed run says: its message ("Pages created!") first, then
// how many pages went to which folder and, when any, how many keywords shared a file name and
// how many existing files were replaced. Counts in the user's locale.
QString pagesCreatedText(const RunOutcome &outcome);

// The details behind "Show Details...": everything the run wrote, with its seed.
QString runDetails(const RunOutcome &outcome, quint64 seed);

// The progress bar's text: "12,345 of 32,767 · 0:04 left", the time left estimated from the
// pace so far once a page is written and a second has gone by.
QString progressText(int written, int total, qint64 elapsedMs);

// The widest text progressText gives for a run of up to total pages.
QString widestProgressText(int total);

} // namespace zelvaro::ui
