#pragma once

#include "pools/ContentPools.h"
#include "settings/ProjectSettings.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

namespace zelvaro {

// The files of the three source folders of a run, in the file system's order.
struct SourceLists
{
    QStringList templates;
    QStringList articles;
    QStringList contentBlocks;
};

// Lists the folders whose fields are set. Throws FileSystemError.
SourceLists listSources(const ProjectSettings &settings);

// Why a run must not go ahead because one of its output files (a page, the index page, the
// sitemap or the report) would replace one of its own sources (a template, block, article, the
// lines file, the index template, a keyword or data file), or the report a page, naming that
// file; the empty text when none would. outputNames are the pages' and the index page's.
QString sourceClashRefusal(const ProjectSettings &settings, const RunFiles &files,
    const SourceLists &sources, const QList<QByteArray> &outputNames);

// Reads every source of the run into pools, holding up to budget bytes. Throws FileSystemError.
void readSources(const ProjectSettings &settings, const SourceLists &sources, ContentPools &pools,
    SourceBudget &budget);

// listSources and readSources with the default budget.
void fillPools(const ProjectSettings &settings, ContentPools &pools);

} // namespace zelvaro
