#pragma once

#include "engine/compose/PageComposer.h"
#include "engine/run/RunSources.h"
#include "pools/ContentPools.h"
#include "pools/RandomSource.h"
#include "settings/InputValidation.h"
#include "settings/ProjectSettings.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <memory>

namespace zelvaro {

class FileSystemError;

// The message of a check or a preview whose source could not be read.
QString unreadableSource(const FileSystemError &error);

// Whether settings.data is empty or holds a row for each keyword, in list order.
bool dataMatchesKeywords(const ProjectSettings &settings);

// All a run does before its first page is written, shared by the run, the check and the
// preview: the input checks, the names of the pages, the sources read into pools and the
// composer made. Writes nothing.
class RunPreparation
{
public:
    // files are the run's keyword files and report, checked with the rest; a save folder may be
    // left out when nothing will be written there (saveFolderNeed).
    RunPreparation(const ProjectSettings &settings, RandomSource &random, RunFiles files = {},
        SaveFolderNeed saveFolderNeed = SaveFolderNeed::Required);
    ~RunPreparation();
    RunPreparation(const RunPreparation &) = delete;
    RunPreparation &operator=(const RunPreparation &) = delete;

    // The first reason the run must not go ahead, or the empty text. Throws FileSystemError
    // when a source cannot be listed or read; after a refusal nothing has been read.
    QString prepare();
    // The rule of the settings behind prepare()'s refusal; accepting when it refused for
    // another reason or did not refuse.
    const InputRefusal &inputRefusal() const { return m_inputRefusal; }

    // What would stop the run part-way, found before anything is written: a folder standing at
    // the name of a page, the index page or the sitemap, a save folder or report folder that
    // cannot be written into. One text per problem, without a final stop. With probe, a hidden
    // temporary file is made and removed in each folder, which tells what permission bits
    // cannot (a run); without, nothing is written (a check). Valid once prepare() answered the
    // empty text.
    QStringList blockedOutputs(bool probe) const;

    // Valid once prepare() answered the empty text.
    PageComposer &composer() { return *m_composer; }
    const QByteArray &indexTemplate() const { return m_indexTemplate; }
    const SourceLists &sources() const { return m_sources; }
    // The file names of the run in the order they are written, the index page's last.
    const QList<QByteArray> &outputNames() const { return m_outputNames; }

private:
    const ProjectSettings &m_settings;
    RandomSource &m_random;
    RunFiles m_files;
    SaveFolderNeed m_saveFolderNeed;
    InputRefusal m_inputRefusal;
    ContentPools m_pools;
    SourceLists m_sources;
    std::unique_ptr<PageComposer> m_composer;
    QList<QByteArray> m_outputNames;
    QByteArray m_indexTemplate;
};

} // namespace zelvaro
