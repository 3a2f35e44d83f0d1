#pragma once

#include "engine/PageComposer.h"
#include "engine/RunSources.h"
#include "pools/ContentPools.h"
#include "pools/RandomSource.h"
#include "settings/ProjectSettings.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <memory>

namespace zelvaro {

class FileSystemError;

// The message of a check or a preview whose source could not be read.
QString unreadableSource(const FileSystemError &error);

// All a run does before its first page is written, shared by the run, the check and the
// preview: the input checks, the names of the pages, the sources read into pools and the
// composer made. Writes nothing.
class RunPreparation
{
public:
    RunPreparation(const ProjectSettings &settings, RandomSource &random);
    ~RunPreparation();
    RunPreparation(const RunPreparation &) = delete;
    RunPreparation &operator=(const RunPreparation &) = delete;

    // The first reason the run must not go ahead, or the empty text. Throws FileSystemError
    // when a source cannot be listed or read; after a refusal nothing has been read.
    QString prepare();

    // Valid once prepare() answered the empty text.
    PageComposer &composer() { return *m_composer; }
    const QByteArray &indexTemplate() const { return m_indexTemplate; }
    const SourceLists &sources() const { return m_sources; }
    // The file names of the run in the order they are written, the index page's last.
    const QList<QByteArray> &outputNames() const { return m_outputNames; }

private:
    const ProjectSettings &m_settings;
    RandomSource &m_random;
    ContentPools m_pools;
    SourceLists m_sources;
    std::unique_ptr<PageComposer> m_composer;
    QList<QByteArray> m_outputNames;
    QByteArray m_indexTemplate;
};

} // namespace zelvaro
