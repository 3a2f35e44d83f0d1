#include "engine/check/RunCheck.h"

#include "engine/check/CheckComposing.h"
#include "engine/check/CheckFindings.h"
#include "engine/compose/PageText.h"
#include "engine/run/RunPreparation.h"
#include "platform/FileSystemError.h"
#include "platform/ParallelItems.h"
#include "platform/SystemCalls.h"

#include <QCoreApplication>

#include <algorithm>
#include <array>
#include <optional>

namespace zelvaro {

namespace {

QString tr(const char *text)
{
    return QCoreApplication::translate("RunCheck", text);
}

// Name bytes of the placeholders the engine knows, and of likely typing slips of them.
bool isNameEdge(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

bool isNameInside(char c)
{
    return isNameEdge(c) || c == ' ' || c == '+' || c == '-';
}

constexpr qsizetype LongestName = 40;

bool isPlaceholderName(const QByteArray &name)
{
    return !name.isEmpty() && name.size() <= LongestName && isNameEdge(name.front())
        && isNameEdge(name.back()) && std::all_of(name.begin(), name.end(), isNameInside);
}

// What the save folder tells of a prepared run's names: the files replaced, the names blocked
// and the temporaries a killed run left.
void findSaveFolderProblems(
    const RunPreparation &run, const ProjectSettings &settings, QList<CheckFinding> &found)
{
    if (settings.saveFolder.isEmpty())
        return;
    findReplaced(run.outputNames(), settings.saveFolder, found);
    for (QString blocked : run.blockedOutputs(false)) {
        blocked[0] = blocked[0].toLower();
        found.append({CheckFinding::Kind::Blocked, blocked});
    }
    findLeftovers(settings.saveFolder, found);
}

// Each placeholder the pages leave unfilled, with how many pages and the source holding it.
void findUnfilled(
    const UnfilledPlaceholders &unfilled, SourceTexts &sources, QList<CheckFinding> &findings)
{
    for (const QByteArray &token : std::as_const(unfilled.tokens)) {
        const int pages = unfilled.pagesHolding.value(token);
        QString text = pages == 1 ? tr("%1 stays unfilled in 1 page").arg(QString::fromUtf8(token))
                                  : tr("%1 stays unfilled in %2 pages")
                                        .arg(QString::fromUtf8(token), QString::number(pages));
        const QString source = sources.holding(token);
        if (!source.isEmpty())
            text += tr(" (from %1)").arg(source);
        findings.append({CheckFinding::Kind::Placeholder, text,
            source.isEmpty() ? QStringList() : QStringList {source}});
    }
}

// The pages at the similarity limit, naming the most alike pair, once the measure is summed up.
void findSimilar(CheckOutcome &outcome)
{
    const QStringList &files = outcome.similarityFiles;
    const QString line = PageSimilarity::finding(
        *outcome.similarity, [&files](int file) { return files.value(file); });
    if (line.isEmpty())
        return;
    const QString prefix = CheckFinding::kindWord(CheckFinding::Kind::Similar) + u": ";
    const SimilarPair &most = outcome.similarity->mostAlike.constFirst();
    outcome.findings.append({CheckFinding::Kind::Similar, line.mid(prefix.size()),
        {files.value(most.a), files.value(most.b)}});
}

} // namespace

QString CheckFinding::kindWord(Kind kind)
{
    switch (kind) {
    case Kind::Clash:
        return QStringLiteral("clash");
    case Kind::Case:
        return QStringLiteral("case");
    case Kind::Replace:
        return QStringLiteral("replace");
    case Kind::Spin:
        return QStringLiteral("spin");
    case Kind::Placeholder:
        return QStringLiteral("placeholder");
    case Kind::Column:
        return QStringLiteral("column");
    case Kind::Similar:
        return QStringLiteral("similar");
    case Kind::Blocked:
        return QStringLiteral("blocked");
    case Kind::Leftover:
        return QStringLiteral("leftover");
    case Kind::TooBig:
        return QStringLiteral("too big");
    }
    return {};
}

QString CheckOutcome::summary() const
{
    if (findings.isEmpty())
        return tr("No problems found.");
    if (findings.size() == 1)
        return tr("1 problem found.");
    return tr("%1 problems found.").arg(findings.size());
}

QStringList CheckOutcome::report() const
{
    QStringList lines;
    for (const CheckFinding &finding : findings)
        lines.append(finding.line());
    lines.append(summary());
    return lines;
}

QList<QByteArray> placeholdersIn(QByteArrayView text, const QList<QByteArray> &columnNames)
{
    // The places are found as composing finds them; only names made of the bytes the engine's
    // own placeholders use, or likely typing slips of them, are reported, and the columns'
    // names, which may hold any other bytes.
    PageTextCache cache;
    const PageText page(text.toByteArray(), cache);
    QList<QByteArray> found;
    for (const QByteArray &name : page.placeholderNames()) {
        if (!isPlaceholderName(name) && !columnNames.contains(name))
            continue;
        const QByteArray token = "%%" + name + "%%";
        if (!found.contains(token))
            found.append(token);
    }
    return found;
}

CheckOutcome checkPages(const ProjectSettings &settings, RandomSource &random,
    const RunFiles &files, SaveFolderNeed saveFolderNeed, int threads,
    const std::atomic<bool> *stopRequested, std::atomic<int> *pagesComposed)
{
    const auto stopNow = [stopRequested] {
        return stopRequested && stopRequested->load(std::memory_order_relaxed);
    };
    const auto stopped = [] {
        return endedWith<CheckOutcome>(RunStatus::Cancelled, tr("The check was stopped."));
    };
    CheckOutcome outcome;
    try {
        RunPreparation run(settings, random, files, saveFolderNeed);
        const QString refusal = run.prepare();
        if (!refusal.isEmpty())
            return refusedWith<CheckOutcome>(refusal, run.inputRefusal());
        if (stopNow())
            return stopped();

        if (threads <= 0)
            threads = SystemCalls::availableCpus();
        PageComposer &composer = run.composer();
        std::optional<PageSimilarity> similarity;
        SourceTexts sources(settings, run.sources());
        // What the file names tell needs no page: on a machine with CPUs to spare it is found
        // beside the pages. The first item readies the measure, reads the sources and composes
        // every page as the run would, each looked at and let go; each other one finds a kind
        // of name problem.
        std::optional<UnfilledPlaceholders> unfilled;
        std::array<QList<CheckFinding>, 3> nameProblems;
        ParallelItems work(1 + int(nameProblems.size()), threads > 1 ? 2 : 1, 1);
        work.setStopFlag(stopRequested);
        work.run([&](int item, int) {
            switch (item) {
            case 0:
                if (settings.similarityLimit > 0) {
                    similarity.emplace(composer.fileCount(), settings.similarityLimit);
                    similarity->setSources(composer.heldTexts());
                }
                if (settings.spin)
                    findBrokenBraces(sources, settings.data, outcome.findings);
                unfilled = composeEveryPage(composer, threads, similarity ? &*similarity : nullptr,
                    settings.data.placeholderColumns(), stopRequested, pagesComposed);
                return;
            case 1:
                findClashes(run, settings, nameProblems[0]);
                return;
            case 2:
                findCaseTwins(run.outputNames(), nameProblems[1]);
                return;
            default:
                findSaveFolderProblems(run, settings, nameProblems[2]);
                return;
            }
        });
        if (!unfilled || stopNow())
            return stopped();

        if (!settings.indexTemplate.isEmpty()) {
            try {
                unfilled->lookAt(composer.composeIndex(run.indexTemplate()));
            } catch (const PageTooLarge &) {
                unfilled->tooLarge.append(composer.keywordCount());
            }
        }
        findTooLarge(composer, unfilled->tooLarge, outcome.findings);
        outcome.findings = nameProblems[0] + nameProblems[1] + nameProblems[2] + outcome.findings;

        findUnfilled(*unfilled, sources, outcome.findings);
        findUnusedColumns(settings, sources, outcome.findings);

        if (similarity) {
            outcome.similarity = similarity->finish(threads, stopRequested);
            if (stopNow())
                return stopped();
            outcome.similarityFiles = composer.fileNames();
            findSimilar(outcome);
        }
    } catch (const FileSystemError &error) {
        return failedWith<CheckOutcome>(unreadableSource(error));
    }
    outcome.status = RunStatus::Completed;
    return outcome;
}

} // namespace zelvaro
