#pragma once

#include "engine/similarity/PageSimilarity.h"
#include "settings/InputRefusal.h"

#include <QByteArrayList>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace zelvaro {

enum class RunStatus { Refused, Failed, Cancelled, Completed };

// Why a run stopped on the file system: which file, the system's reason, and how many page
// files had been written.
struct RunFailure
{
    QString path;
    QString reason;
    int pagesWritten = 0;

    // The sentence the window and the command line show.
    QString describe() const;
};

// The sentence the window and the command line show when a run was stopped on request.
QString describeCancellation(int pagesWritten);
// Why the page of keyword (the index page for an empty one) cannot be made: it would be larger
// than the largest page composed.
QString pageTooLargeReason(const QString &keyword);

// How many other keyword pages link to each keyword page written.
struct InboundLinks
{
    int min = 0;
    int max = 0;
    double mean = 0;
};

// How a run ended and what it wrote. The engine shows nothing itself: the window and the
// command line show the message.
struct RunOutcome
{
    RunStatus status = RunStatus::Refused;
    // The refusal, the failure's description, the cancellation's, or "Pages created!".
    QString message;
    // The rule of the settings that refused the run; accepting for any other ending.
    InputRefusal inputRefusal;
    RunFailure failure;
    int pagesWritten = 0;

    // What the run wrote, once it got past its checks.
    quint64 runSeed = 0; // the composer's, drawn from the RandomSource given
    QString saveFolder;
    bool indexWritten = false;
    bool sitemapWritten = false;
    // Files counted as written that were left alone, already holding their exact bytes (the
    // keep-unchanged option); the index page and the sitemap count too.
    int unchanged = 0;
    // Files that existed before the run, in the order written, named as the file system holds
    // them: shared with the listing of the folder, so a large rerun keeps no second copy.
    QByteArrayList replaced;
    QStringList replacedNames() const; // the same, decoded as file names are
    QList<QStringList> clashes; // keywords that made the same file name, in list order
    InboundLinks inbound;
    QStringList orphans; // keyword pages written that no other keyword page links to
    // How alike the keyword pages written are, when the run completed with a similarity limit
    // above 0, and their file names by the summary's page index.
    std::optional<SimilaritySummary> similarity;
    QStringList similarityFiles;
};

// "N pages are at least L% alike to another page", for the details of a run.
QString describeSimilarity(const SimilaritySummary &summary);

// An outcome of the given kind (RunOutcome, CheckOutcome, PreviewOutcome) with status and
// message; a refusal by a rule of the settings carries that rule too.
template <typename Outcome> Outcome endedWith(RunStatus status, const QString &message)
{
    Outcome outcome;
    outcome.status = status;
    outcome.message = message;
    return outcome;
}
template <typename Outcome>
Outcome refusedWith(const QString &message, const InputRefusal &inputRefusal = {})
{
    Outcome outcome = endedWith<Outcome>(RunStatus::Refused, message);
    outcome.inputRefusal = inputRefusal;
    return outcome;
}
template <typename Outcome> Outcome failedWith(const QString &message)
{
    return endedWith<Outcome>(RunStatus::Failed, message);
}

} // namespace zelvaro
