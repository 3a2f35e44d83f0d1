#include "CliProgram.h"

#include "CliOptions.h"
#include "ProgressBar.h"
#include "RunSignals.h"

#include "engine/GenerationRun.h"
#include "engine/PageComposer.h"
#include "engine/PagePreview.h"
#include "engine/RunCheck.h"
#include "pools/RandomSource.h"
#include "settings/Defaults.h"
#include "settings/InputValidation.h"
#include "settings/SettingsStore.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>

#include <memory>
#include <sys/ioctl.h>
#include <unistd.h>

namespace zelvaro {

CliProgram::CliProgram(const QString &appName)
    : m_appName(appName)
{
}

void CliProgram::printLine(FILE *stream, const QString &text)
{
    const QByteArray bytes = text.toLocal8Bit() + '\n';
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stream);
}

void CliProgram::showSettings(const ProjectSettings &settings)
{
    for (const auto &[key, value] : SettingsStore::storedValues(settings))
        printLine(stdout, key + u'=' + value);
    printLine(stdout, QStringLiteral("Keywords=") + QString::number(settings.keywords.size()));
}

int CliProgram::terminalColumns()
{
    winsize size {};
    if (::ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0)
        return size.ws_col;
    return 80;
}

int CliProgram::exec(const QStringList &arguments)
{
    RunSignals::ignoreFileSizeLimit();
    const QString programName = QFileInfo(arguments.value(0)).fileName();

    CliOptions options;
    if (!options.parse(arguments)) {
        printLine(stderr, programName + QStringLiteral(": ") + options.error());
        printLine(stderr,
            QCoreApplication::translate("CliProgram", "Try '%1 --help' for more information.")
                .arg(programName));
        return ExitUsage;
    }
    if (options.isHelpRequested()) {
        std::fputs(options.helpText().toLocal8Bit().constData(), stdout);
        return ExitDone;
    }
    if (options.isVersionRequested()) {
        printLine(stdout, programName + u' ' + QCoreApplication::applicationVersion());
        return ExitDone;
    }

    const SettingsStore store(m_appName);
    ProjectSettings settings = startValues(QCoreApplication::applicationDirPath(),
        store.address(QStringLiteral("AdScript"), defaultAdScriptAddress()));
    QString reason;
    if (options.loadsSettings() && !store.load(settings, &reason)) {
        printLine(stderr,
            QCoreApplication::translate("CliProgram", "Cannot load the settings from \"%1\": %2.")
                .arg(store.fileName(), reason));
        return ExitFileSystem;
    }
    bool refused = false;
    const QString unreadable = options.applyTo(settings, &refused);
    if (!unreadable.isEmpty()) {
        printLine(stderr, unreadable);
        return refused ? ExitRefused : ExitFileSystem;
    }
    // Before the settings are saved or shown: a list that long is never kept.
    if (const QString tooMany = keywordCountRefusal(settings.keywords.size()); !tooMany.isEmpty()) {
        printLine(stderr, tooMany);
        return ExitRefused;
    }

    if (options.savesSettings()) {
        if (!store.save(settings, &reason)) {
            printLine(stderr,
                QCoreApplication::translate("CliProgram", "Cannot save the settings to \"%1\": %2.")
                    .arg(store.fileName(), reason));
            return ExitFileSystem;
        }
        // Keywords are what ask for pages; without them saving is the whole job and says so,
        // as "&Save settings" does.
        if (!options.showsSettings() && !options.keywordsGiven()) {
            printLine(stdout, QCoreApplication::translate("CliProgram", "Current settings saved!"));
            return ExitDone;
        }
    }
    if (options.showsSettings()) {
        showSettings(settings);
        return ExitDone;
    }
    return makePagesFrom(settings, options);
}

int CliProgram::makePagesFrom(const ProjectSettings &settings, const CliOptions &options)
{
    // Without --seed one is drawn here, so that the report can name a seed that --seed takes.
    RandomSource clock;
    const quint64 seed = options.seed() ? *options.seed() : PageComposer::drawRunSeed(clock);
    RandomSource random(seed);
    if (options.checks())
        return checkPagesOf(settings, random);
    if (options.previewKeyword())
        return previewPageOf(settings, random, *options.previewKeyword());
    // A bar only where someone watches it; scripts and pipes get the outcome alone.
    std::unique_ptr<RunObserver> observer;
    if (!options.isQuiet() && ::isatty(STDERR_FILENO))
        observer = std::make_unique<ProgressBar>(terminalColumns());
    else
        observer = std::make_unique<RunObserver>();

    // From here until the outcome is in, SIGINT and SIGTERM finish the page being written and
    // end the run cleanly, without the index page.
    const RunSignals stopSignals;
    const RunOutcome outcome = makePages(settings, random, *observer, stopSignals.stopRequested());
    const bool reported
        = outcome.status == RunStatus::Completed || outcome.status == RunStatus::Failed;
    if (reported && !options.reportFile().isEmpty()) {
        QSaveFile report(options.reportFile());
        if (!report.open(QIODevice::WriteOnly) || report.write(runReport(outcome, seed)) < 0
            || !report.commit()) {
            printLine(stderr,
                QCoreApplication::translate("CliProgram", "Cannot write the report \"%1\": %2.")
                    .arg(options.reportFile(), report.errorString()));
            if (outcome.status == RunStatus::Failed)
                printLine(stderr, outcome.failure.describe());
            return ExitFileSystem;
        }
    }
    switch (outcome.status) {
    case RunStatus::Completed:
        printLine(stdout, outcome.message);
        return ExitDone;
    case RunStatus::Refused:
        printLine(stderr, outcome.message);
        return ExitRefused;
    case RunStatus::Cancelled:
        printLine(stderr, outcome.message);
        return stopSignals.signalNumber() > 0 ? ExitSignalBase + stopSignals.signalNumber()
                                              : ExitFileSystem;
    case RunStatus::Failed:
        printLine(stderr, outcome.failure.describe());
        return ExitFileSystem;
    }
    return ExitFileSystem;
}

QByteArray CliProgram::runReport(const RunOutcome &outcome, quint64 seed)
{
    QJsonObject report;
    // A string: JSON numbers lose the low bits of a 64-bit seed in many readers.
    report.insert(QStringLiteral("seed"), QString::number(seed));
    report.insert(QStringLiteral("status"),
        outcome.status == RunStatus::Completed ? QStringLiteral("completed")
                                               : QStringLiteral("failed"));
    report.insert(QStringLiteral("pages_written"), outcome.pagesWritten);
    report.insert(QStringLiteral("index"), outcome.indexWritten);
    report.insert(QStringLiteral("sitemap"), outcome.sitemapWritten);
    report.insert(QStringLiteral("unchanged"), outcome.unchanged);
    report.insert(QStringLiteral("replaced"), QJsonArray::fromStringList(outcome.replaced));
    QJsonArray clashes;
    for (const QStringList &keywords : outcome.clashes)
        clashes.append(QJsonArray::fromStringList(keywords));
    report.insert(QStringLiteral("clashes"), clashes);
    report.insert(QStringLiteral("inbound_links"),
        QJsonObject {{QStringLiteral("min"), outcome.inbound.min},
            {QStringLiteral("max"), outcome.inbound.max},
            {QStringLiteral("mean"), outcome.inbound.mean}});
    report.insert(QStringLiteral("orphans"), QJsonArray::fromStringList(outcome.orphans));
    if (outcome.status == RunStatus::Failed) {
        report.insert(QStringLiteral("failure"),
            QJsonObject {{QStringLiteral("file"), outcome.failure.path},
                {QStringLiteral("reason"), outcome.failure.reason}});
    }
    return QJsonDocument(report).toJson(QJsonDocument::Indented);
}

int CliProgram::checkPagesOf(const ProjectSettings &settings, RandomSource &random)
{
    const CheckOutcome outcome = checkPages(settings, random);
    switch (outcome.status) {
    case RunStatus::Completed:
        for (const QString &line : outcome.report())
            printLine(stdout, line);
        return outcome.findings.isEmpty() ? ExitDone : ExitFindings;
    case RunStatus::Refused:
        printLine(stderr, outcome.message);
        return ExitRefused;
    case RunStatus::Failed:
    case RunStatus::Cancelled:
        break;
    }
    printLine(stderr, outcome.message);
    return ExitFileSystem;
}

int CliProgram::previewPageOf(
    const ProjectSettings &settings, RandomSource &random, const QString &keyword)
{
    const PreviewOutcome outcome = previewPage(settings, random, keyword);
    switch (outcome.status) {
    case RunStatus::Completed:
        // Byte for byte, as the page file would hold it.
        std::fwrite(outcome.page.constData(), 1, size_t(outcome.page.size()), stdout);
        return std::fflush(stdout) == 0 ? ExitDone : ExitFileSystem;
    case RunStatus::Refused:
        printLine(stderr, outcome.message);
        return ExitRefused;
    case RunStatus::Failed:
    case RunStatus::Cancelled:
        break;
    }
    printLine(stderr, outcome.message);
    return ExitFileSystem;
}

} // namespace zelvaro
