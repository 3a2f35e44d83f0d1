#include "engine/RunCheck.h"

#include "engine/PageText.h"
#include "engine/RunPreparation.h"
#include "pools/FileAccess.h"
#include "pools/FileSystemError.h"
#include "pools/FolderWriter.h"
#include "settings/KeywordNames.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSet>

#include <algorithm>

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

enum class IndexTemplate { Searched, Skipped };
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

// The first source of the run that holds token, or the empty text.
QString sourceHolding(const ProjectSettings &settings, const SourceLists &sources,
    const QByteArray &token, QHash<QString, QByteArray> &read,
    IndexTemplate index = IndexTemplate::Searched)
{
    QStringList paths = sources.templates;
    paths += sources.contentBlocks;
    paths += sources.articles;
    if (!settings.linesFile.isEmpty())
        paths.append(settings.linesFile);
    if (!settings.indexTemplate.isEmpty() && index == IndexTemplate::Searched)
        paths.append(settings.indexTemplate);
    for (const QString &path : std::as_const(paths)) {
        auto it = read.find(path);
        if (it == read.end()) {
            QByteArray bytes;
            try {
                bytes = FileAccess::readAll(path);
            } catch (const FileSystemError &) {
                // Read once already; a source that went away since is simply not named.
            }
            it = read.insert(path, bytes);
        }
        if (it->contains(token))
            return path;
    }
    return {};
}

// Whether a cell of another column that fills placeholders holds token.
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

// Columns whose placeholder no source a page is made from holds: they reach no page. The index
// page has no row, so its template does not count.
void findUnusedColumns(const ProjectSettings &settings, const SourceLists &sources,
    QHash<QString, QByteArray> &read, QList<CheckFinding> &findings)
{
    const DataTable &data = settings.data;
    for (qsizetype column = 0; column < data.columnCount(); ++column) {
        if (column == data.keywordColumn())
            continue;
        const QByteArray &name = data.columnNames().at(column);
        const QByteArray token = "%%" + name + "%%";
        if (!sourceHolding(settings, sources, token, read, IndexTemplate::Skipped).isEmpty()
            || cellHolding(data, column, token))
            continue;
        findings.append({CheckFinding::Kind::Column,
            tr("\"%1\" is used by no template, content block, article, line or cell")
                .arg(QString::fromUtf8(name))});
    }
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
    case Kind::Placeholder:
        return QStringLiteral("placeholder");
    case Kind::Column:
        return QStringLiteral("column");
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
    const RunFiles &files, SaveFolderNeed saveFolderNeed)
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

        // Every page as the run would compose it, looked at and let go.
        const QList<QByteArray> columnNames = settings.data.placeholderColumns();
        QList<QByteArray> tokens;
        QHash<QByteArray, int> pagesHolding;
        const auto lookAt = [&](const QByteArray &page) {
            for (const QByteArray &token : placeholdersIn(page, columnNames)) {
                auto it = pagesHolding.find(token);
                if (it == pagesHolding.end()) {
                    tokens.append(token);
                    it = pagesHolding.insert(token, 0);
                }
                ++*it;
            }
        };
        PageComposer &composer = run.composer();
        for (int i = 0; i < composer.keywords().size(); ++i)
            lookAt(composer.composePage(i));
        if (!settings.indexTemplate.isEmpty())
            lookAt(composer.composeIndex(run.indexTemplate()));

        QHash<QString, QByteArray> read;
        for (const QByteArray &token : std::as_const(tokens)) {
            const int pages = pagesHolding.value(token);
            QString text = pages == 1
                ? tr("%1 stays unfilled in 1 page").arg(QString::fromUtf8(token))
                : tr("%1 stays unfilled in %2 pages").arg(QString::fromUtf8(token)).arg(pages);
            const QString source = sourceHolding(settings, run.sources(), token, read);
            if (!source.isEmpty())
                text += tr(" (from %1)").arg(source);
            outcome.findings.append({CheckFinding::Kind::Placeholder, text});
        }
        findUnusedColumns(settings, run.sources(), read, outcome.findings);
    } catch (const FileSystemError &error) {
        return failedWith<CheckOutcome>(unreadableSource(error));
    }
    outcome.status = RunStatus::Completed;
    return outcome;
}

} // namespace zelvaro
