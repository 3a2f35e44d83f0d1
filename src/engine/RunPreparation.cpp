/*
 * Takes a run from its settings to a composer with filled pools, stopping at the first refusal.
 * The settings are checked first, then the sources are listed, the composer is made and its page
 * names are compared with the sources; only then are source contents read. The lists, names and
 * index template stay in the object for its callers.
 */
#include "engine/RunPreparation.h"

#include "pools/FileAccess.h"
#include "pools/FileSystemError.h"
#include "settings/InputValidation.h"
#include "settings/LinkCount.h"

#include <QCoreApplication>

namespace zelvaro {

QString unreadableSource(const FileSystemError &error)
{
    return QCoreApplication::translate("RunCheck", "The file \"%1\" cannot be read: %2.")
        .arg(error.path(), error.reason());
}

RunPreparation::RunPreparation(const ProjectSettings &settings, RandomSource &random)
    : m_settings(settings)
    , m_random(random)
{
}

RunPreparation::~RunPreparation() = default;

QString RunPreparation::prepare()
{
    int linksPerBlock = RandomLinkCount;
    const QString refusal = firstRefusal(m_settings, &linksPerBlock);
    if (!refusal.isEmpty())
        return refusal;

    m_sources = listSources(m_settings);
    // Made before the pools are filled, because the clash check needs the composer's page names
    // and has to come before any source is read.
    m_composer = std::make_unique<PageComposer>(
        m_settings, m_pools, PageComposer::drawRunSeed(m_random), linksPerBlock);

    // One extra place for the index page: three keywords with an index template give four names.
    m_outputNames.reserve(m_composer->keywords().size() + 1);
    for (int i = 0; i < m_composer->keywords().size(); ++i)
        m_outputNames.append(m_composer->pageFileName(i).toByteArray());
    if (!m_settings.indexTemplate.isEmpty())
        m_outputNames.append(m_composer->indexFileName());
    const QString clash = sourceClashRefusal(m_settings, m_sources, m_outputNames);
    if (!clash.isEmpty())
        return clash;

    // Every source is read before the first page, so one that cannot be read fails the run
    // with nothing written.
    SourceBudget budget;
    readSources(m_settings, m_sources, m_pools, budget);
    if (!m_settings.indexTemplate.isEmpty())
        m_indexTemplate = FileAccess::readAll(m_settings.indexTemplate);
    return {};
}

} // namespace zelvaro
