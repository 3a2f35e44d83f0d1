#pragma once

#include "engine/check/RunCheck.h"
#include "engine/run/RunSources.h"
#include "settings/ProjectSettings.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

namespace zelvaro {

class PageComposer;
class RunPreparation;

// The sources of the run, read again when a finding needs to name one: each read once.
class SourceTexts
{
public:
    SourceTexts(const ProjectSettings &settings, const SourceLists &sources);

    const QStringList &paths() const { return m_paths; }
    // The lines file goes into pages a line at a time; every other source whole.
    bool isLinesFile(const QString &path) const { return path == m_linesFile; }

    // The source's bytes; kept for later calls when keep is true.
    QByteArray text(const QString &path, bool keep = true);

    // The first source that holds token, or the empty text; the index template is searched only
    // when withIndexTemplate.
    QString holding(const QByteArray &token, bool withIndexTemplate = true);

private:
    QString m_linesFile;
    QString m_indexTemplate;
    QStringList m_paths;
    QHash<QString, QByteArray> m_read;
};

// Each of these appends to findings what it finds, in the order a report shows it.

// Keywords (and the index page) that end as one file name.
void findClashes(
    const RunPreparation &run, const ProjectSettings &settings, QList<CheckFinding> &findings);
// File names that differ only in case.
void findCaseTwins(const QList<QByteArray> &names, QList<CheckFinding> &findings);
// How many files of the save folder the run would replace.
void findReplaced(
    const QList<QByteArray> &names, const QString &saveFolder, QList<CheckFinding> &findings);
// The pages at positions (the index page at keywordCount()) that are too large to compose.
void findTooLarge(
    const PageComposer &composer, const QList<int> &positions, QList<CheckFinding> &findings);
// Temporaries a killed run left in the save folder.
void findLeftovers(const QString &saveFolder, QList<CheckFinding> &findings);
// Columns of data that no source and no other column's cell uses.
void findUnusedColumns(
    const ProjectSettings &settings, SourceTexts &sources, QList<CheckFinding> &findings);
// The braces of a source or a data cell that spin as the user hardly meant, as the page spins
// them: a lines file line by line, a cell alone, any other source whole.
void findBrokenBraces(SourceTexts &sources, const DataTable &data, QList<CheckFinding> &findings);

} // namespace zelvaro
