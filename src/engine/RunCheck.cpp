#include "engine/RunCheck.h"

#include "engine/PageQueue.h"
#include "engine/PageText.h"
#include "engine/RunPreparation.h"
#include "engine/SpunText.h"
#include "pools/FileAccess.h"
#include "pools/FileSystemError.h"
#include "pools/FolderWriter.h"
#include "pools/SystemCalls.h"
#include "settings/KeywordNames.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSet>

#include <algorithm>
#include <exception>
#include <mutex>
#include <thread>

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

QString quoted(const QString &text)
{
    return u'"' + shownKeyword(text) + u'"';
}

QString joinedAnd(const QStringList &items)
{
    if (items.size() < 2)
        return items.value(0);
    return tr("%1 and %2")
        .arg(items.mid(0, items.size() - 1).join(QStringLiteral(", ")), items.last());
}

QString decoded(const QByteArray &name)
{
    return QFile::decodeName(name);
}

void findClashes(
    const RunPreparation &run, const ProjectSettings &settings, QList<CheckFinding> &findings)
{
    const QList<QByteArray> &names = run.outputNames();
    const int pages = int(settings.keywords.size());
    // Each file name with the distinct keywords that make it, in list order, and how often each
    // is listed: a keyword listed twice ends as one file as much as two spellings do.
    QHash<QByteArray, QList<std::pair<QString, int>>> makers;
    QList<QByteArray> order;
    for (int i = 0; i < pages; ++i) {
        auto it = makers.find(names.at(i));
        if (it == makers.end()) {
            order.append(names.at(i));
            it = makers.insert(names.at(i), {});
        }
        const QString &keyword = settings.keywords.at(i);
        auto known = std::find_if(
            it->begin(), it->end(), [&](const auto &maker) { return maker.first == keyword; });
        if (known == it->end())
            it->append({keyword, 1});
        else
            ++known->second;
    }
    const bool hasIndex = names.size() > pages;
    const QByteArray indexName = hasIndex ? names.last() : QByteArray();
    for (const QByteArray &name : std::as_const(order)) {
        const QList<std::pair<QString, int>> &keywords = makers.value(name);
        QStringList who;
        int listed = 0;
        for (const auto &[keyword, times] : keywords) {
            who.append(times == 1 ? quoted(keyword)
                                  : tr("%1 (listed %2 times)").arg(quoted(keyword)).arg(times));
            listed += times;
        }
        if (hasIndex && name == indexName)
            who.append(tr("the index page"));
        if (who.size() > 1 || listed > 1) {
            const QString verb = who.size() == 1 ? tr("makes") : tr("make");
            findings.append({CheckFinding::Kind::Clash,
                tr("%1 %2 %3").arg(joinedAnd(who), verb, decoded(name))});
        }
    }
}

void findCaseTwins(const QList<QByteArray> &names, QList<CheckFinding> &findings)
{
    QHash<QString, QStringList> byFolded;
    QStringList order;
    QSet<QByteArray> seen;
    for (const QByteArray &name : names) {
        if (seen.contains(name))
            continue;
        seen.insert(name);
        const QString shown = decoded(name);
        const QString folded = shown.toCaseFolded();
        auto it = byFolded.find(folded);
        if (it == byFolded.end()) {
            order.append(folded);
            it = byFolded.insert(folded, {});
        }
        it->append(shown);
    }
    for (const QString &folded : std::as_const(order)) {
        const QStringList &twins = byFolded.value(folded);
        if (twins.size() > 1)
            findings.append({CheckFinding::Kind::Case, twins.join(QStringLiteral(", "))});
    }
}

void findReplaced(
    const QList<QByteArray> &names, const QString &saveFolder, QList<CheckFinding> &findings)
{
    const qsizetype existing = FolderWriter::takenNames(saveFolder, names).size();
    if (existing == 1)
        findings.append(
            {CheckFinding::Kind::Replace, tr("1 file in the save folder would be replaced")});
    else if (existing > 1)
        findings.append({CheckFinding::Kind::Replace,
            tr("%1 files in the save folder would be replaced").arg(existing)});
}

// The sources of the run, read again when a finding needs to name one: each read once.
class SourceTexts
{
public:
    SourceTexts(const ProjectSettings &settings, const SourceLists &sources)
        : m_linesFile(settings.linesFile)
        , m_indexTemplate(settings.indexTemplate)
    {
        m_paths = sources.templates;
        m_paths += sources.contentBlocks;
        m_paths += sources.articles;
        if (!settings.linesFile.isEmpty())
            m_paths.append(settings.linesFile);
        if (!settings.indexTemplate.isEmpty())
            m_paths.append(settings.indexTemplate);
    }

    const QStringList &paths() const { return m_paths; }
    // The lines file goes into pages a line at a time; every other source whole.
    bool isLinesFile(const QString &path) const { return path == m_linesFile; }

    // The source's bytes; kept for later calls when keep is true.
    QByteArray text(const QString &path, bool keep = true)
    {
        auto it = m_read.constFind(path);
        if (it != m_read.cend())
            return *it;
        QByteArray bytes;
        try {
            bytes = FileAccess::readAll(path);
        } catch (const FileSystemError &) {
            // Read once already; a source that went away since is simply not named.
        }
        if (keep)
            m_read.insert(path, bytes);
        return bytes;
    }

    // The first source that holds token, or the empty text; the index template is searched only
    // when withIndexTemplate.
    QString holding(const QByteArray &token, bool withIndexTemplate = true)
    {
        for (const QString &path : std::as_const(m_paths)) {
            if (!withIndexTemplate && path == m_indexTemplate)
                continue;
            if (text(path).contains(token))
                return path;
        }
        return {};
    }

private:
    QString m_linesFile;
    QString m_indexTemplate;
    QStringList m_paths;
    QHash<QString, QByteArray> m_read;
};

void findLeftovers(const QString &saveFolder, QList<CheckFinding> &findings)
{
    const QList<QByteArray> left
        = FolderWriter::leftTemporaries(saveFolder, QDateTime::currentSecsSinceEpoch());
    if (left.isEmpty())
        return;
    constexpr qsizetype Named = 3;
    QStringList names;
    for (qsizetype i = 0; i < qMin(Named, left.size()); ++i)
        names.append(decoded(left.at(i)));
    QString list = names.join(QStringLiteral(", "));
    if (left.size() > Named)
        list = tr("%1 and %2 more").arg(list).arg(left.size() - Named);
    findings.append({CheckFinding::Kind::Leftover,
        left.size() == 1
            ? tr("1 temporary file left by a run that was killed (%1); the next run removes it")
                  .arg(list)
            : tr("%1 temporary files left by a run that was killed (%2); the next run removes "
                 "them")
                  .arg(left.size())
                  .arg(list)});
}

bool cellHolding(const DataTable &data, qsizetype column, const QByteArray &token)
{
    for (qsizetype other = 0; other < data.columnCount(); ++other) {
        if (other == column || other == data.keywordColumn())
            continue;
        for (qsizetype row = 0; row < data.rowCount(); ++row) {
            if (data.cell(row, other).contains(token))
                return true;
        }
    }
    return false;
}

void findUnusedColumns(
    const ProjectSettings &settings, SourceTexts &sources, QList<CheckFinding> &findings)
{
    const DataTable &data = settings.data;
    for (qsizetype column = 0; column < data.columnCount(); ++column) {
        if (column == data.keywordColumn())
            continue;
        const QByteArray &name = data.columnNames().at(column);
        const QByteArray token = "%%" + name + "%%";
        // The index page has no row: a column there is never filled.
        if (!sources.holding(token, false).isEmpty() || cellHolding(data, column, token))
            continue;
        findings.append({CheckFinding::Kind::Column,
            tr("\"%1\" is used by no template, content block, article, line or cell")
                .arg(QString::fromUtf8(name))});
    }
}

// The braces of a source that spin as the user hardly meant, as the page spins them: a lines
// file line by line, any other source whole. A few per source, then how many more.
void findBrokenBraces(SourceTexts &sources, QList<CheckFinding> &findings)
{
    constexpr int ShownPerSource = 5;
    for (const QString &path : sources.paths()) {
        // Each looked at once: a large set of sources is not held twice.
        const QByteArray text = sources.text(path, false);
        QList<SpunText::BrokenBrace> broken;
        if (sources.isLinesFile(path)) {
            int line = 0;
            for (const QByteArray &one : text.split('\n')) {
                ++line;
                for (SpunText::BrokenBrace brace : SpunText::brokenBraces(one)) {
                    brace.line = line;
                    broken.append(brace);
                }
            }
        } else {
            broken = SpunText::brokenBraces(text);
        }
        for (qsizetype i = 0; i < qMin(broken.size(), qsizetype(ShownPerSource)); ++i) {
            const SpunText::BrokenBrace &brace = broken.at(i);
            const QString what = brace.brace == '{' ? tr("\"{\" without its \"}\"")
                                                    : tr("\"}\" without its \"{\"");
            findings.append({CheckFinding::Kind::Spin,
                tr("%1 (from %2, line %3)").arg(what, path).arg(brace.line)});
        }
        if (broken.size() > ShownPerSource) {
            findings.append({CheckFinding::Kind::Spin,
                tr("%1 more unmatched braces (from %2)")
                    .arg(broken.size() - ShownPerSource)
                    .arg(path)});
        }
    }
}

// The placeholders left in a run of pages: each once, in order of first appearance, with the
// number of pages holding it.
struct UnfilledPlaceholders
{
    // Column names are reported whatever bytes they hold.
    QList<QByteArray> columnNames;
    QList<QByteArray> tokens;
    QHash<QByteArray, int> pagesHolding;

    void add(const QByteArray &token, int pages)
    {
        auto it = pagesHolding.find(token);
        if (it == pagesHolding.end()) {
            tokens.append(token);
            it = pagesHolding.insert(token, 0);
        }
        *it += pages;
    }
    void lookAt(const QByteArray &page)
    {
        for (const QByteArray &token : placeholdersIn(page, columnNames))
            add(token, 1);
    }
    void append(const UnfilledPlaceholders &later)
    {
        for (const QByteArray &token : later.tokens)
            add(token, later.pagesHolding.value(token));
    }
};

// Composes every keyword's page in list order and looks at it. The pages the files end up
// holding are sketched for similarity, when given, on threads more threads meanwhile (on this
// one when threads is 1): sketching costs several times what composing does, and a
// composer per thread would cost megabytes each for a long list. Sketches are kept by page, so
// the outcome does not depend on the threads.
UnfilledPlaceholders composeEveryPage(PageComposer &composer, int threads,
    PageSimilarity *similarity, const QList<QByteArray> &columnNames)
{
    UnfilledPlaceholders found;
    found.columnNames = columnNames;
    const int pages = int(composer.keywords().size());
    // As many sketching threads as CPUs: the composing one mostly waits for room in their queues.
    const int sketchers = similarity && threads > 1 ? qMin(threads, pages) : 0;
    if (sketchers <= 0) {
        for (int position = 0; position < pages; ++position) {
            const QByteArray page = composer.composePage(position);
            found.lookAt(page);
            if (similarity && composer.isLastOfFile(position))
                similarity->add(composer.fileOf(position), page);
        }
        return found;
    }

    std::vector<std::unique_ptr<PageQueue>> queues;
    for (int w = 0; w < sketchers; ++w)
        queues.push_back(std::make_unique<PageQueue>(16));
    std::mutex failureMutex;
    std::exception_ptr sketchFailure;
    std::vector<std::thread> workers;
    for (int w = 0; w < sketchers; ++w) {
        workers.emplace_back([&, w] {
            try {
                while (std::optional<PageQueue::Page> page = queues[size_t(w)]->pop())
                    similarity->add(composer.fileOf(page->position), page->content);
            } catch (...) {
                std::lock_guard lock(failureMutex);
                if (!sketchFailure)
                    sketchFailure = std::current_exception();
            }
            // Composing stops at its next page for this queue once it has failed.
            queues[size_t(w)]->stop();
        });
    }
    std::exception_ptr composeFailure;
    try {
        size_t next = 0;
        for (int position = 0; position < pages; ++position) {
            QByteArray page = composer.composePage(position);
            found.lookAt(page);
            if (!composer.isLastOfFile(position))
                continue;
            if (!queues[next++ % queues.size()]->push({{}, std::move(page), position}))
                break;
        }
    } catch (...) {
        composeFailure = std::current_exception();
    }
    for (auto &queue : queues)
        queue->finish();
    for (std::thread &worker : workers)
        worker.join();
    if (composeFailure)
        std::rethrow_exception(composeFailure);
    if (sketchFailure)
        std::rethrow_exception(sketchFailure);
    return found;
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
    const RunFiles &files, SaveFolderNeed saveFolderNeed, int threads)
{
    CheckOutcome outcome;
    try {
        RunPreparation run(settings, random, files, saveFolderNeed);
        const QString refusal = run.prepare();
        if (!refusal.isEmpty())
            return refusedWith<CheckOutcome>(refusal);

        findClashes(run, settings, outcome.findings);
        findCaseTwins(run.outputNames(), outcome.findings);
        if (!settings.saveFolder.isEmpty()) {
            findReplaced(run.outputNames(), settings.saveFolder, outcome.findings);
            for (QString blocked : run.blockedOutputs(false)) {
                blocked[0] = blocked[0].toLower();
                outcome.findings.append({CheckFinding::Kind::Blocked, blocked});
            }
            findLeftovers(settings.saveFolder, outcome.findings);
        }

        SourceTexts sources(settings, run.sources());
        if (settings.spin)
            findBrokenBraces(sources, outcome.findings);

        // Every page as the run would compose it, looked at and let go.
        PageComposer &composer = run.composer();
        if (threads <= 0)
            threads = SystemCalls::availableCpus();
        std::optional<PageSimilarity> similarity;
        if (settings.similarityLimit > 0)
            similarity.emplace(composer.fileCount(), settings.similarityLimit);
        UnfilledPlaceholders unfilled = composeEveryPage(composer, threads,
            similarity ? &*similarity : nullptr, settings.data.placeholderColumns());
        if (!settings.indexTemplate.isEmpty())
            unfilled.lookAt(composer.composeIndex(run.indexTemplate()));

        for (const QByteArray &token : std::as_const(unfilled.tokens)) {
            const int pages = unfilled.pagesHolding.value(token);
            QString text = pages == 1
                ? tr("%1 stays unfilled in 1 page").arg(QString::fromUtf8(token))
                : tr("%1 stays unfilled in %2 pages").arg(QString::fromUtf8(token)).arg(pages);
            const QString source = sources.holding(token);
            if (!source.isEmpty())
                text += tr(" (from %1)").arg(source);
            outcome.findings.append({CheckFinding::Kind::Placeholder, text});
        }
        findUnusedColumns(settings, sources, outcome.findings);

        if (similarity) {
            outcome.similarity = similarity->finish(threads);
            const QString line = PageSimilarity::finding(*outcome.similarity, composer.fileNames());
            if (!line.isEmpty()) {
                const QString prefix = CheckFinding::kindWord(CheckFinding::Kind::Similar) + u": ";
                outcome.findings.append({CheckFinding::Kind::Similar, line.mid(prefix.size())});
            }
        }
    } catch (const FileSystemError &error) {
        return failedWith<CheckOutcome>(unreadableSource(error));
    }
    outcome.status = RunStatus::Completed;
    return outcome;
}

} // namespace zelvaro
