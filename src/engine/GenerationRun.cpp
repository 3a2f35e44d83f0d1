#include "engine/GenerationRun.h"

#include "engine/PageWriter.h"
#include "engine/RunPreparation.h"
#include "engine/RunRecord.h"
#include "pools/FileSystemError.h"
#include "pools/FolderWriter.h"

#include <QCoreApplication>

#include <memory>
#include <new>

namespace zelvaro {

namespace {

QString tr(const char *text)
{
    return QCoreApplication::translate("GenerationRun", text);
}

// The pages, the index page and the sitemap of a prepared run, until done, stopped or failed.
// Holds what a failure still needs to describe what was written.
struct Writing
{
    const ProjectSettings &settings;
    RunOutcome &outcome;
    std::unique_ptr<PageWriter> writer;
    QSet<QByteArray> existing;

    // Whether every file was written; false when the run was stopped.
    bool writeAll(
        RunPreparation &preparation, RunObserver &observer, const std::atomic<bool> *stopRequested)
    {
        PageComposer &composer = preparation.composer();
        QList<QByteArray> outputNames = preparation.outputNames();
        if (!settings.siteAddress.isEmpty())
            outputNames.append(SitemapFileName.toByteArray());
        // From here on the run has started: a failure ends it for the observer too.
        writer = std::make_unique<PageWriter>(settings, composer);
        writer->setObserver(&observer);
        writer->setStopFlag(stopRequested);
        observer.runStarted(writer->totalPages());
        existing = FolderWriter::takenNames(settings.saveFolder, outputNames);
        writer->setTakenNames(&existing);
        writer->writePages();
        if (writer->stopped())
            return false;
        if (!settings.indexTemplate.isEmpty()) {
            writer->writeIndex(preparation.indexTemplate());
            outcome.indexWritten = true;
        }
        if (!settings.siteAddress.isEmpty()) {
            const QList<QByteArray> names
                = sitemapNames(composer, writer->pagesWritten(), outcome.indexWritten);
            writer->writeFile(
                SitemapFileName, sitemapXml(settings.siteAddress, names, QDate::currentDate()));
            outcome.sitemapWritten = true;
        }
        return true;
    }

    int pagesWritten() const { return writer ? writer->pagesWritten() : 0; }
};

} // namespace

RunOutcome makePages(const ProjectSettings &settings, RandomSource &random, RunObserver &observer,
    const std::atomic<bool> *stopRequested)
{
    RunOutcome outcome;
    outcome.saveFolder = settings.saveFolder;
    RunPreparation preparation(settings, random);
    Writing writing {settings, outcome, nullptr, {}};
    const auto failed = [&](const QString &path, const QString &reason) {
        if (writing.writer)
            recordWrites(outcome, preparation.composer(), writing.pagesWritten(), writing.existing);
        outcome.status = RunStatus::Failed;
        outcome.failure = {path, reason, writing.pagesWritten()};
        outcome.message = outcome.failure.describe();
        outcome.pagesWritten = outcome.failure.pagesWritten;
        if (writing.writer)
            observer.runEnded();
        observer.runFailed(outcome.failure);
        return outcome;
    };
    try {
        const QString refusal = preparation.prepare();
        if (!refusal.isEmpty())
            return refusedWith<RunOutcome>(refusal);
        outcome.runSeed = preparation.composer().runSeed();
        const bool finished = writing.writeAll(preparation, observer, stopRequested);
        outcome.pagesWritten = writing.pagesWritten();
        recordWrites(outcome, preparation.composer(), outcome.pagesWritten, writing.existing);
        observer.runEnded();
        if (!finished) {
            outcome.status = RunStatus::Cancelled;
            outcome.message = describeCancellation(outcome.pagesWritten);
            observer.runCancelled(outcome.pagesWritten);
            return outcome;
        }
    } catch (const FileSystemError &error) {
        return failed(error.path(), error.reason());
    } catch (const std::bad_alloc &) {
        // Memory ran out somewhere in the run (the composer and the writers hand their
        // exceptions to this thread): the run ends with a message, not an abort.
        return failed(QString(), tr("There is not enough memory"));
    }
    outcome.status = RunStatus::Completed;
    outcome.message = tr("Pages created!");
    return outcome;
}

} // namespace zelvaro
