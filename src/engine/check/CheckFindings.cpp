/*
 * Compares what a run is about to write, and the sources it writes from, with what would surprise
 * the user, and words each problem as a finding. The find functions do not depend on each other:
 * each appends to the caller's list and adds nothing when there is nothing to tell. Those that
 * search the sources go through SourceTexts, which reads a file when it is first asked for and can
 * keep its bytes for later searches. Long lists are cut to a few entries and a count of the rest.
 */
#include "engine/check/CheckFindings.h"

#include "engine/compose/PageComposer.h"
#include "engine/compose/SpunText.h"
#include "engine/run/RunOutcome.h"
#include "engine/run/RunPreparation.h"
#include "platform/FileAccess.h"
#include "platform/FileSystemError.h"
#include "platform/FolderWriter.h"
#include "settings/KeywordNames.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QSet>

#include <algorithm>

namespace zelvaro {

namespace {

// These are free functions with no class to give a translation context, so the context is named
// here; the texts are looked up under it.
QString tr(const char *text)
{
    return QCoreApplication::translate("RunCheck", text);
}

QString quoted(const QString &text)
{
    return u'"' + shownKeyword(text) + u'"';
}

// No items give an empty string and one item is returned as it stands; a, b and c become "a, b and
// c".
QString joinedAnd(const QStringList &items)
{
    if (items.size() < 2)
        return items.value(0);
    // Both parts go into one arg call: in two calls, a "%2" inside a keyword would be taken for
    // the place of the last item.
    return tr("%1 and %2")
        .arg(items.mid(0, items.size() - 1).join(QStringLiteral(", ")), items.last());
}

QString decoded(const QByteArray &name)
{
    return QFile::decodeName(name);
}

} // namespace

SourceTexts::SourceTexts(const ProjectSettings &settings, const SourceLists &sources)
    : m_linesFile(settings.linesFile)
    , m_indexTemplate(settings.indexTemplate)
{
    // Only paths are gathered here; no file is read yet. Their order decides which source
    // holding() names when several contain the token.
    m_paths = sources.templates;
    m_paths += sources.contentBlocks;
    m_paths += sources.articles;
    if (!settings.linesFile.isEmpty())
        m_paths.append(settings.linesFile);
    if (!settings.indexTemplate.isEmpty())
        m_paths.append(settings.indexTemplate);
}

// Bytes kept earlier are returned whatever keep says; keep only decides whether a fresh read is
// stored. A failed read gives empty bytes, and these are stored too when keep is set, so the file
// is not tried again.
QByteArray SourceTexts::text(const QString &path, bool keep)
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

// Gives the first path whose bytes contain token, or an empty string when none does, which is what
// callers test for. Reading stops at the first hit.
QString SourceTexts::holding(const QByteArray &token, bool withIndexTemplate)
{
    for (const QString &path : std::as_const(m_paths)) {
        if (!withIndexTemplate && path == m_indexTemplate)
            continue;
        if (text(path).contains(token))
            return path;
    }
    return {};
}

void findClashes(
    const RunPreparation &run, const ProjectSettings &settings, QList<CheckFinding> &findings)
{
    const QList<QByteArray> &names = run.outputNames();
    // Names and keywords are matched by position, so there must be at least one name for each
    // keyword, in the same order. A name beyond them is the index page's.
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
        // A list searched in order, not a hash, so that the message names the keywords in the
        // order the user listed them. If keywords a, b, a all make x.html, its makers are (a, 2)
        // and (b, 1).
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
            who.append(times == 1
                    ? quoted(keyword)
                    : tr("%1 (listed %2 times)").arg(quoted(keyword), QString::number(times)));
            listed += times;
        }
        // The index page joins who but not listed: one keyword listed once that makes the index
        // page's name gives two makers and is still a clash.
        if (hasIndex && name == indexName)
            who.append(tr("the index page"));
        // Either several makers or one keyword listed more than once; a single maker listed once
        // is the normal case.
        if (who.size() > 1 || listed > 1) {
            const QString verb = who.size() == 1 ? tr("makes") : tr("make");
            findings.append({CheckFinding::Kind::Clash,
                tr("%1 %2 %3").arg(joinedAnd(who), verb, decoded(name)), {decoded(name)}});
        }
    }
}

// Groups the names by their case-folded form, since a file system that ignores case would hold
// each group as one file. Page.html, page.html and PAGE.html give one finding with three names.
void findCaseTwins(const QList<QByteArray> &names, QList<CheckFinding> &findings)
{
    QHash<QString, QStringList> byFolded;
    QStringList order;
    QSet<QByteArray> seen;
    for (const QByteArray &name : names) {
        // The same bytes again would make a name its own twin; that case belongs to findClashes.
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
            findings.append({CheckFinding::Kind::Case, twins.join(QStringLiteral(", ")), twins});
    }
}

void findReplaced(
    const QList<QByteArray> &names, const QString &saveFolder, QList<CheckFinding> &findings)
{
    // One finding gives the number for the whole folder, and none is added at zero. One file and
    // several have separate texts, so that each can be translated as a whole sentence.
    const qsizetype existing = FolderWriter::takenNames(saveFolder, names).size();
    if (existing == 1)
        findings.append(
            {CheckFinding::Kind::Replace, tr("1 file in the save folder would be replaced")});
    else if (existing > 1)
        findings.append({CheckFinding::Kind::Replace,
            tr("%1 files in the save folder would be replaced").arg(existing)});
}

void findLeftovers(const QString &saveFolder, QList<CheckFinding> &findings)
{
    const QList<QByteArray> left
        = FolderWriter::leftTemporaries(saveFolder, QDateTime::currentSecsSinceEpoch());
    if (left.isEmpty())
        return;
    constexpr qsizetype Named = 3;
    QStringList names;
    for (const QByteArray &name : left)
        names.append(decoded(name));
    // Only the text is shortened; the finding still carries all the names. Five leftovers read as
    // three names "and 2 more".
    QString list = names.mid(0, Named).join(QStringLiteral(", "));
    if (left.size() > Named)
        list = tr("%1 and %2 more").arg(list, QString::number(left.size() - Named));
    findings.append({CheckFinding::Kind::Leftover,
        left.size() == 1
            ? tr("1 temporary file left by a run that was killed (%1); the next run removes it")
                  .arg(list)
            : tr("%1 temporary files left by a run that was killed (%2); the next run removes "
                 "them")
                  .arg(QString::number(left.size()), list),
        names});
}

void findUnusedColumns(
    const ProjectSettings &settings, SourceTexts &sources, QList<CheckFinding> &findings)
{
    const DataTable &data = settings.data;
    for (qsizetype column = 0; column < data.columnCount(); ++column) {
        if (column == data.keywordColumn())
            continue;
        const QByteArray &name = data.columnNames().at(column);
        // The search is for the exact bytes, case included: a column City counts as used only
        // where %%City%% stands in a source.
        const QByteArray token = "%%" + name + "%%";
        // The index page has no row: a column there is never filled.
        // A cell never fills another column, so only the sources count.
        if (!sources.holding(token, false).isEmpty())
            continue;
        findings.append({CheckFinding::Kind::Column,
            tr("\"%1\" is used by no template, content block, article or line")
                .arg(QString::fromUtf8(name))});
    }
}

void findTooLarge(
    const PageComposer &composer, const QList<int> &positions, QList<CheckFinding> &findings)
{
    constexpr int Shown = 5;
    for (qsizetype i = 0; i < qMin(positions.size(), qsizetype(Shown)); ++i) {
        const int position = positions.at(i);
        // A position at or past keywordCount() is the index page, which has no keyword: asking the
        // composer for one would go out of range, so the keyword stays empty and the file name
        // comes from indexFileName().
        const QString keyword = position < composer.keywordCount()
            ? QString::fromLocal8Bit(composer.keyword(position))
            : QString();
        const QByteArray file = position < composer.keywordCount()
            ? composer.pageFileName(position).toByteArray()
            : composer.indexFileName();
        findings.append({CheckFinding::Kind::TooBig, pageTooLargeReason(keyword), {decoded(file)}});
    }
    // Eight positions give five findings with their files and a sixth that says 3 more. The shift
    // by 20 turns bytes into units of 1,048,576 bytes, dropping any fraction.
    if (positions.size() > Shown) {
        findings.append({CheckFinding::Kind::TooBig,
            tr("%1 more pages would be larger than %2 MB")
                .arg(QString::number(positions.size() - Shown),
                    QString::number(PageText::LargestPage >> 20))});
    }
}

void findBrokenBraces(SourceTexts &sources, const DataTable &data, QList<CheckFinding> &findings)
{
    // A few a source, then how many more.
    constexpr int ShownPerSource = 5;
    // file is the source's path, or empty for a data column, which has none of its own.
    const auto report = [&](const QList<SpunText::BrokenBrace> &broken, const QString &source,
                            const QString &file) {
        const QStringList files = file.isEmpty() ? QStringList() : QStringList {file};
        // The limit holds for one call, so a source full of broken braces cannot crowd out the
        // others: seven give five findings and one for the 2 left.
        for (qsizetype i = 0; i < qMin(broken.size(), qsizetype(ShownPerSource)); ++i) {
            const SpunText::BrokenBrace &brace = broken.at(i);
            const QString what = brace.brace == '{' ? tr("\"{\" without its \"}\"")
                                                    : tr("\"}\" without its \"{\"");
            findings.append({CheckFinding::Kind::Spin,
                tr("%1 (from %2, line %3)").arg(what, source, QString::number(brace.line)), files});
        }
        if (broken.size() > ShownPerSource) {
            findings.append({CheckFinding::Kind::Spin,
                tr("%1 more unmatched braces (from %2)")
                    .arg(QString::number(broken.size() - ShownPerSource), source),
                files});
        }
    };
    for (const QString &path : sources.paths()) {
        // Each looked at once: a large set of sources is not held twice.
        const QByteArray text = sources.text(path, false);
        QList<SpunText::BrokenBrace> broken;
        // Each line here is a text of its own, so a brace opened on one line and closed on the
        // next is unmatched on both.
        if (sources.isLinesFile(path)) {
            int line = 0;
            // Splitting keeps empty lines, so the count stays in step with the file.
            for (const QByteArray &one : text.split('\n')) {
                ++line;
                for (SpunText::BrokenBrace brace : SpunText::brokenBraces(one)) {
                    // Only one line was handed over, so the line number found within it is
                    // replaced by the line's place in the file.
                    brace.line = line;
                    broken.append(brace);
                }
            }
        } else {
            broken = SpunText::brokenBraces(text);
        }
        report(broken, path, path);
    }
    // A cell spins with the text it lands in, but is a text of its own: its braces pair up
    // within it. Its lines are the data file's.
    for (qsizetype column = 0; column < data.columnCount(); ++column) {
        if (column == data.keywordColumn())
            continue;
        // Gathered over all rows before reporting, so the limit applies to the column and not to
        // each cell.
        QList<SpunText::BrokenBrace> broken;
        for (qsizetype row = 0; row < data.rowCount(); ++row) {
            for (SpunText::BrokenBrace brace :
                SpunText::brokenBraces(data.cell(row, column).toByteArray())) {
                brace.line += data.lineOf(row) - 1;
                broken.append(brace);
            }
        }
        report(broken,
            tr("column \"%1\" of the data").arg(QString::fromUtf8(data.columnNames().at(column))),
            QString());
    }
}

} // namespace zelvaro
