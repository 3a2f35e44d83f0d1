/*
 * Takes a run from its settings to the point where pages can be composed, refusing it as early as
 * possible. The cheap input checks come first, then the composer is made for the names it gives
 * the pages, and the sources are read only once those names are known not to clash with them. A
 * refusal comes back as text, while a file system error in listing or reading is thrown. The names
 * collected on the way are what the later look for blocked outputs works from, so prepare() has to
 * succeed first.
 */
#include "engine/run/RunPreparation.h"

#include "engine/run/RunRecord.h"
#include "platform/FileAccess.h"
#include "platform/FileSystemError.h"
#include "platform/FolderWriter.h"
#include "platform/SystemCalls.h"
#include "settings/InputValidation.h"
#include "settings/LinkCount.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QSet>

#include <unistd.h>

namespace zelvaro {

QString unreadableSource(const FileSystemError &error)
{
    return QCoreApplication::translate("RunCheck", "The file \"%1\" cannot be read: %2.")
        .arg(error.path(), error.reason());
}

bool dataMatchesKeywords(const ProjectSettings &settings)
{
    const DataTable &data = settings.data;
    if (data.isEmpty())
        return true;
    // Equal counts also keep the keyword lookup in the loop within range.
    if (data.rowCount() != settings.keywords.size())
        return false;
    for (qsizetype row = 0; row < data.rowCount(); ++row) {
        // Rows are compared by position, so the same keywords in another order do not match.
        if (data.keyword(row) != settings.keywords.at(row).toUtf8())
            return false;
    }
    return true;
}

RunPreparation::RunPreparation(const ProjectSettings &settings, RandomSource &random,
    RunFiles files, SaveFolderNeed saveFolderNeed)
    : m_settings(settings)
    , m_random(random)
    , m_files(std::move(files))
    , m_saveFolderNeed(saveFolderNeed)
{
}

RunPreparation::~RunPreparation() = default;

QString RunPreparation::prepare()
{
    // Passed by address, so the check can change the number before the composer receives it.
    int linksPerBlock = RandomLinkCount;
    m_inputRefusal = firstRefusal(m_settings, m_files, &linksPerBlock, m_saveFolderNeed);
    if (!m_inputRefusal.accepted())
        return m_inputRefusal.message();
    if (!dataMatchesKeywords(m_settings)) {
        return QCoreApplication::translate(
            "RunCheck", "The rows of data do not match the keyword list.");
    }

    m_sources = listSources(m_settings);
    // The composer is made while m_pools is still empty, because the clash check below needs its
    // file names. The seed is drawn after the input checks, so a run they refuse takes nothing
    // from m_random here.
    m_composer = std::make_unique<PageComposer>(
        m_settings, m_pools, PageComposer::drawRunSeed(m_random), linksPerBlock);

    m_outputNames.reserve(m_composer->keywordCount() + 1);
    for (int i = 0; i < m_composer->keywordCount(); ++i)
        m_outputNames.append(m_composer->pageFileName(i).toByteArray());
    if (!m_settings.indexTemplate.isEmpty())
        m_outputNames.append(m_composer->indexFileName());
    QString clash = sourceClashRefusal(m_settings, m_files, m_sources, m_outputNames);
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

namespace {

QString tr(const char *text)
{
    return QCoreApplication::translate("GenerationRun", text);
}

// Why no file can be made in folder, or the empty text.
QString unwritableFolderReason(const QString &folder, bool probe)
{
    if (!probe) {
        // Making a file in a folder needs both write and search permission on it, hence the two
        // flags.
        if (::access(QFile::encodeName(folder).constData(), W_OK | X_OK) == 0)
            return {};
        return SystemCalls::reasonFor(errno);
    }
    try {
        FolderWriter(folder).probe();
    } catch (const FileSystemError &error) {
        return error.reason();
    }
    return {};
}

} // namespace

QStringList RunPreparation::blockedOutputs(bool probe) const
{
    QStringList blocked;
    const auto folderProblem = [&](const QString &folder) {
        const QString reason = unwritableFolderReason(folder, probe);
        if (!reason.isEmpty())
            blocked.append(tr("The folder \"%1\" cannot be written to: %2").arg(folder, reason));
    };
    folderProblem(m_settings.saveFolder);
    QString prefix = m_settings.saveFolder;
    // "/out" becomes "/out/", while "/" stays as it is instead of turning into "//".
    if (!prefix.endsWith(u'/'))
        prefix += u'/';
    // Works on a copy, so the sitemap's name does not end up in outputNames().
    QList<QByteArray> names = m_outputNames;
    if (!m_settings.siteAddress.isEmpty())
        names.append(SitemapFileName.toByteArray());
    for (const auto &[name, reason] : FolderWriter::blockingReasons(
             m_settings.saveFolder, names, FolderWriter::Blocking::FoldersOnly)) {
        blocked.append(tr("The file \"%1\" cannot be written: %2")
                           .arg(prefix + QFile::decodeName(name), reason));
    }
    if (m_files.reportsToFile()) {
        const QString reportFolder = QFileInfo(m_files.reportFile).absolutePath();
        // A report at "/out/report.txt" with the save folder "/out" would list the same problem
        // twice, and probe the folder twice.
        if (reportFolder != QFileInfo(m_settings.saveFolder).absoluteFilePath())
            folderProblem(reportFolder);
    }
    return blocked;
}

} // namespace zelvaro
