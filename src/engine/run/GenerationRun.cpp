#include "engine/run/GenerationRun.h"

#include "engine/run/PageWriter.h"
#include "engine/run/RunPreparation.h"
#include "engine/run/RunRecord.h"
#include "platform/FileSystemError.h"
#include "platform/FolderWriter.h"
#include "platform/SystemCalls.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>

#include <memory>
#include <new>
#include <optional>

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
    std::optional<PageSimilarity> similarity;
    qint64 startedAt = QDateTime::currentSecsSinceEpoch();

    static bool stopNow(const std::atomic<bool> *stopRequested)
    {
        return stopRequested && stopRequested->load(std::memory_order_relaxed);
    }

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
        if (settings.similarityLimit > 0) {
            similarity.emplace(composer.fileCount(), settings.similarityLimit);
            similarity->setSources(composer.heldTexts());
            writer->setSimilarity(&*similarity);
        }
        writer->setStopFlag(stopRequested);
        observer.runStarted(writer->totalPages());
        existing = FolderWriter::takenNames(settings.saveFolder, outputNames);
        {
            FolderWriter folder(settings.saveFolder);
            folder.removeTemporaries(FolderWriter::leftTemporaries(settings.saveFolder, startedAt));
        }
        writer->setTakenNames(&existing);
        writer->writePages();
        if (writer->stopped())
            return false;
        if (similarity) {
            outcome.similarity = similarity->finish(SystemCalls::availableCpus());
            outcome.similarityFiles = composer.fileNames();
            similarity.reset();
        }
        if (!settings.indexTemplate.isEmpty()) {
            writer->writeIndex(preparation.indexTemplate());
            outcome.indexWritten = true;
        }
        if (!settings.siteAddress.isEmpty()) {
            // A stop asked for meanwhile ends the run here, as after a page.
            if (stopNow(stopRequested))
                return false;
            const QList<QByteArray> names
                = sitemapNames(composer, writer->pagesWritten(), outcome.indexWritten);
            const QByteArray xml = sitemapXml(settings.siteAddress, names, QDate::currentDate());
            if (stopNow(stopRequested))
                return false;
            writer->writeFile(SitemapFileName, xml);
            outcome.sitemapWritten = true;
        }
        return true;
    }

    int pagesWritten() const { return writer ? writer->pagesWritten() : 0; }

    // What was written, into outcome; a file left alone as it was is not listed as replaced.
    void record(const PageComposer &composer)
    {
        outcome.unchanged = writer->filesUnchanged();
        // In place: a copy of the folder's names would cost as much again at the run's peak.
        existing.subtract(writer->keptNames());
        recordWrites(outcome, composer, writer->pagesWritten(), existing);
    }
};

} // namespace

RunOutcome makePages(const ProjectSettings &settings, RandomSource &random, RunObserver &observer,
    const std::atomic<bool> *stopRequested, const RunFiles &files)
{
    RunOutcome outcome;
    outcome.saveFolder = settings.saveFolder;
    RunPreparation preparation(settings, random, files);
    Writing writing {settings, outcome, nullptr, {}, {}};
    const auto failed = [&](const QString &path, const QString &reason) {
        if (writing.writer)
            writing.record(preparation.composer());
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
            return refusedWith<RunOutcome>(refusal, preparation.inputRefusal());
        if (const QStringList blocked = preparation.blockedOutputs(true); !blocked.isEmpty())
            return refusedWith<RunOutcome>(blocked.first() + u'.');
        outcome.runSeed = preparation.composer().runSeed();
        const bool finished = writing.writeAll(preparation, observer, stopRequested);
        outcome.pagesWritten = writing.pagesWritten();
        writing.record(preparation.composer());
        observer.runEnded();
        if (!finished) {
            outcome.status = RunStatus::Cancelled;
            outcome.message = describeCancellation(outcome.pagesWritten);
            observer.runCancelled(outcome.pagesWritten);
            return outcome;
        }
    } catch (const FileSystemError &error) {
        return failed(error.path(), error.reason());
    } catch (const PageTooLarge &tooLarge) {
        const PageComposer &composer = preparation.composer();
        const bool index = tooLarge.position >= composer.keywordCount();
        const QByteArray name = index ? composer.indexFileName()
                                      : composer.pageFileName(tooLarge.position).toByteArray();
        return failed(QDir(settings.saveFolder).filePath(QFile::decodeName(name)),
            pageTooLargeReason(
                index ? QString() : QString::fromLocal8Bit(composer.keyword(tooLarge.position))));
    } catch (const std::bad_alloc &) {
        // Memory ran out somewhere in the run (the composer and the writers hand their
        // exceptions to this thread): the run ends with a message, not an abort.
        return failed(QString(), tr("There is not enough memory"));
    }
    outcome.status = RunStatus::Completed;
    outcome.message = tr("Pages created!");
    return outcome;
}

QString writeRunReport(const QString &path, QByteArrayView report)
{
    // Looked at before the run too; something may have come since.
    const QString blocked
        = FolderWriter::blockingReason(path, FolderWriter::Blocking::AnythingButFiles);
    if (!blocked.isEmpty())
        return tr("Cannot write the report \"%1\": %2.").arg(path, blocked);
    try {
        FolderWriter::writeFileAt(path, report);
    } catch (const FileSystemError &error) {
        return tr("Cannot write the report \"%1\": %2.").arg(path, error.reason());
    }
    return {};
}

} // namespace zelvaro
