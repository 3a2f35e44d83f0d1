#pragma once

#include "engine/run/RunOutcome.h"
#include "engine/similarity/PageSimilarity.h"
#include "pools/RandomSource.h"
#include "settings/InputValidation.h"
#include "settings/ProjectSettings.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <atomic>
#include <optional>

namespace zelvaro {

// One thing a run would do that the user may not want.
struct CheckFinding
{
    enum class Kind {
        Clash,
        Case,
        Replace,
        Blocked,
        Leftover,
        TooBig,
        Spin,
        Placeholder,
        Column,
        Similar
    };

    Kind kind;
    QString text;
    // The files the finding is about, where it names some: a page, a source, a temporary.
    QStringList files = {};

    // The word a report line starts with: "clash", "case", "replace", "blocked", "leftover",
    // "too big", "spin", "placeholder", "column", "similar".
    static QString kindWord(Kind kind);
    // "kind: text".
    QString line() const { return kindWord(kind) + QStringLiteral(": ") + text; }
};

struct CheckOutcome
{
    // Refused or Failed as a run would be; Cancelled when stopped on request; Completed when
    // every page was composed.
    RunStatus status = RunStatus::Refused;
    // The refusal, failure or stop; empty once the pages were composed.
    QString message;
    // The rule of the settings that refused the check; accepting for any other ending.
    InputRefusal inputRefusal;
    QList<CheckFinding> findings;
    // How alike the pages are, one page per file the run would write (the index page left
    // out); none when the settings' similarity limit is 0.
    std::optional<SimilaritySummary> similarity;
    // The page files by the numbers the summary gives them, when it is there.
    QStringList similarityFiles;

    // "No problems found." or "N problems found.".
    QString summary() const;
    // A line per finding, then the summary.
    QStringList report() const;
};

// Everything a run of settings does before writing, then every page composed in memory and
// looked at: keywords that make one file, names that differ only in case, files that would be
// replaced, what would stop the run part-way (which the run refuses up front), temporaries a
// killed run left, braces that spin as the user hardly meant (with spin on), placeholders left
// unfilled, columns of data that nothing uses and pages too alike to another. Pages are measured
// on every CPU the program may use; the outcome is the same for any number. Writes nothing
// anywhere. A refusal comes back as the outcome's message, as makePages gives it. Files to be
// replaced are looked for only when there is a save folder; with SaveFolderNeed::WhenGiven, none
// is needed. threads: how many compose and measure the pages (0: every CPU the program may use).
// Setting *stopRequested (from any thread) ends the check after the pages being composed, with
// every thread it started ended and a Cancelled outcome; pagesComposed, when given, counts the
// keyword pages composed so far, for another thread to read.
CheckOutcome checkPages(const ProjectSettings &settings, RandomSource &random,
    const RunFiles &files = {}, SaveFolderNeed saveFolderNeed = SaveFolderNeed::Required,
    int threads = 0, const std::atomic<bool> *stopRequested = nullptr,
    std::atomic<int> *pagesComposed = nullptr);

// The placeholders "%%name%%" of text, each once, in order of first appearance: those named
// like the engine's own, and those named by columnNames whatever bytes they hold.
QList<QByteArray> placeholdersIn(
    QByteArrayView text, const QList<QByteArray> &columnNames = QList<QByteArray>());

} // namespace zelvaro
