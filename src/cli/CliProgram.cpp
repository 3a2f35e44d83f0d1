/*
 * Carries one call of the program from its arguments to its exit code. exec() parses the options,
 * builds the settings in layers, and then saves, shows or publishes them as asked, or hands them
 * to makePagesFrom(), which picks a check, a preview or a full run. Each of those three turns the
 * status it gets back into messages and an exit code. Results go to standard output and errors to
 * standard error, but a report sent to standard output moves the other messages of its run to
 * standard error, so that a reader can parse it.
 */
#include "CliProgram.h"

#include "CliOptions.h"
#include "CliPublish.h"
#include "OptionRefusal.h"
#include "ProgressBar.h"
#include "RunSignals.h"

#include "engine/check/PagePreview.h"
#include "engine/check/RunCheck.h"
#include "engine/compose/PageComposer.h"
#include "engine/run/GenerationRun.h"
#include "platform/SystemCalls.h"
#include "pools/RandomSource.h"
#include "settings/Defaults.h"
#include "settings/InputValidation.h"
#include "settings/SettingsStore.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <memory>
#include <sys/ioctl.h>
#include <unistd.h>

namespace zelvaro {

CliProgram::CliProgram(const QString &appName)
    : m_appName(appName)
{
}

// The text is converted to the local encoding and written by its length together with its newline,
// so a null character inside it does not cut the line short.
void CliProgram::printLine(FILE *stream, const QString &text)
{
    const QByteArray bytes = text.toLocal8Bit() + '\n';
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stream);
}

// Answers the empty text when all bytes are out, else the message to print. The bytes go straight
// to the descriptor, past the stdio buffer, so stdout has to be flushed first or earlier lines
// would appear after them.
QString CliProgram::standardOutputFailure(QByteArrayView bytes, const QString &what)
{
    int error = 0;
    if (std::fflush(stdout) == 0
        && SystemCalls::writeAll(STDOUT_FILENO, bytes.data(), bytes.size(), error))
        return {};
    // A failed fflush() skips writeAll() and leaves error at 0. The reason is then in errno, which
    // has to be read before another call changes it.
    if (error == 0)
        error = errno;
    return QCoreApplication::translate("CliProgram", "Cannot write %1 to standard output: %2.")
        .arg(what, SystemCalls::reasonFor(error));
}

void CliProgram::showSettings(const ProjectSettings &settings)
{
    for (const auto &[key, value] : SettingsStore::storedValues(settings))
        printLine(stdout, key + u'=' + value);
    // The keywords are given as a number only. applyTo() has run by now, so those from the command
    // line are counted too.
    printLine(stdout, QStringLiteral("Keywords=") + QString::number(settings.keywords.size()));
}

// Puts the program's name before every line, so a message "a" and "b" on two lines comes out as
// "name: a" and "name: b". Messages with a suggestion or an option line rely on this.
void CliProgram::printError(const QString &message)
{
    // value(0) answers an empty text when there are no arguments, and the fixed name below then
    // takes over.
    QString name = QFileInfo(QCoreApplication::arguments().value(0)).fileName();
    if (name.isEmpty())
        name = QStringLiteral("zelvaro-cli");
    const QString prefix = name + QStringLiteral(": ");
    printLine(stderr, prefix + QString(message).replace(u'\n', u'\n' + prefix));
}

void CliProgram::printRefusal(
    const QString &refusal, const InputRefusal &inputRefusal, const CliOptions &options)
{
    // Keywords can come from three different options, so the one really used is passed along to be
    // named. An empty answer means there is no option line to add.
    const QString line = optionLineOf(inputRefusal, options.keywordOption());
    printError(line.isEmpty() ? refusal : refusal + u'\n' + line);
}

// Standard error is measured because its being a terminal decides whether a progress bar is drawn.
// Redirecting standard output therefore does not change the width.
int CliProgram::terminalColumns()
{
    winsize size {};
    // A terminal may answer the call and still report 0 columns, so that case falls back to 80
    // just as a failed call does.
    if (::ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0)
        return size.ws_col;
    return 80;
}

// The order of the branches is their precedence: a usage error beats --help, --help beats
// --version, and both end before any settings are touched.
int CliProgram::exec(const QStringList &arguments)
{
    // Stands first so that it is in force before anything is written.
    RunSignals::ignoreFileSizeLimit();
    const QString programName = QFileInfo(arguments.value(0)).fileName();

    CliOptions options;
    if (!options.parse(arguments)) {
        printError(options.error());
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
    // Settings are built in layers: these start values, then the stored ones with --load-settings,
    // then the options in applyTo(). Each layer overwrites the one before, so changing the order
    // would let stored values beat typed ones. The AdScript address is asked of the store even
    // without --load-settings.
    ProjectSettings settings = startValues(QCoreApplication::applicationDirPath(),
        store.address(QStringLiteral("AdScript"), defaultAdScriptAddress()));
    QString reason;
    if (options.loadsSettings() && !store.load(settings, &reason)) {
        printError(
            QCoreApplication::translate("CliProgram", "Cannot load the settings from \"%1\": %2.")
                .arg(store.fileName(), reason));
        return ExitFileSystem;
    }
    bool refused = false;
    const QString unreadable = options.applyTo(settings, &refused);
    if (!unreadable.isEmpty()) {
        printError(unreadable);
        // An input that was refused and a lack of memory both come back as a text; the flag alone
        // separates their exit codes.
        return refused ? ExitRefused : ExitFileSystem;
    }
    // Before the settings are saved or shown: a list that long is never kept.
    if (const InputRefusal tooMany = keywordCountRefusal(settings.keywords.size());
        !tooMany.accepted()) {
        printRefusal(tooMany.message(), tooMany, options);
        return ExitRefused;
    }

    // Saving comes before the run, so with keywords given the settings are kept even if making the
    // pages fails later.
    if (options.savesSettings()) {
        if (!store.save(settings, &reason)) {
            printError(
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
    // Showing ends the program, even when keywords were given. After --save-settings it shows what
    // was just saved.
    if (options.showsSettings()) {
        showSettings(settings);
        return ExitDone;
    }
    // Publishing is prepared before the first page is made, so options that cannot work end the
    // program before a long run. prepare() picks the exit code for that case.
    std::optional<PublishOptions> publish;
    if (options.publishing().isRequested()) {
        int exitCode = ExitDone;
        publish = options.publishing().prepare(&exitCode);
        if (!publish)
            return exitCode;
    }
    // The dereference of publish relies on isOnly() implying isRequested(), since only the branch
    // above fills it.
    if (options.publishing().isOnly()) {
        const RunSignals stopSignals;
        return CliPublish::publish(settings.saveFolder, *publish, options.isQuiet(),
            terminalColumns(), stopSignals, options.runFiles().reportFile);
    }
    // A null pointer tells makePagesFrom() that nothing is to be uploaded. The optional lives here
    // and outlasts the call.
    return makePagesFrom(settings, options, publish ? &*publish : nullptr);
}

int CliProgram::makePagesFrom(
    const ProjectSettings &settings, const CliOptions &options, const PublishOptions *publish)
{
    // Without --seed one is drawn here, so that the report can name a seed that --seed takes.
    RandomSource clock;
    // The seed is drawn from a separate source, and the run's own source starts fresh from it. A
    // drawn seed and the same number given later with --seed thus start from the same point.
    const quint64 seed = options.seed() ? *options.seed() : PageComposer::drawRunSeed(clock);
    RandomSource random(seed);
    // parse() has ruled out --check together with --preview, so the order of these two tests does
    // not matter.
    if (options.checks())
        return checkPagesOf(settings, random, options, seed);
    if (options.previewKeyword())
        return previewPageOf(settings, random, options);
    // A bar only where someone watches it; scripts and pipes get the outcome alone.
    std::unique_ptr<RunObserver> observer;
    // makePages() takes the observer by reference, so the plain RunObserver fills the place when
    // there is no bar.
    if (!options.isQuiet() && ::isatty(STDERR_FILENO))
        observer = std::make_unique<ProgressBar>(terminalColumns());
    else
        observer = std::make_unique<RunObserver>();

    // From here until the outcome is in, SIGINT and SIGTERM finish the page being written and
    // end the run cleanly, without the index page.
    const RunSignals stopSignals;
    const RunFiles files = options.runFiles();
    // How alike the pages are costs the run several times the CPU time composing does; only the
    // report shows it here.
    ProjectSettings runSettings = settings;
    // The caller's settings are const, so the limit is changed in a copy. 0 means that nothing is
    // measured.
    if (files.reportFile.isEmpty())
        runSettings.similarityLimit = 0;
    // The stop flag comes from stopSignals, which is asked again below for the upload and the
    // signal number, so it has to live until this method returns.
    const RunOutcome outcome
        = makePages(runSettings, random, *observer, stopSignals.stopRequested(), files);
    // A failed run is reported with its reason, while a refused or cancelled one leaves no report.
    const bool reported
        = outcome.status == RunStatus::Completed || outcome.status == RunStatus::Failed;
    // With the report on standard output, that is all standard output holds.
    const bool reportToStdout = files.reportFile == QLatin1String(RunFiles::StandardOutputName);
    // Called either before the upload or in the switch at the end, never both, so the message
    // appears once.
    const auto announceCompleted = [&] {
        if (reportToStdout)
            printError(outcome.message);
        else
            printLine(stdout, outcome.message);
    };
    // The upload comes before the report, which tells how it went.
    std::optional<PublishOutcome> published;
    int publishExit = ExitDone;
    if (outcome.status == RunStatus::Completed && publish) {
        // Said before the upload, which may take a while.
        announceCompleted();
        published = CliPublish::upload(
            settings.saveFolder, *publish, options.isQuiet(), terminalColumns(), stopSignals);
        // With publishing, the outcome of the upload decides the exit code of a completed run.
        publishExit = CliPublish::showOutcome(
            *published, *publish, stopSignals, reportToStdout ? stderr : stdout);
    }
    if (reported && !files.reportFile.isEmpty()) {
        // An empty object stands for no upload, and runReport() then leaves the "published" key
        // out.
        const QByteArray report = runReport(outcome, seed, settings.data,
            published ? CliPublish::reportBlock(*published, *publish) : QJsonObject());
        const QString unwritten = reportToStdout
            ? standardOutputFailure(report, QCoreApplication::translate("CliProgram", "the report"))
            : writeRunReport(files.reportFile, report);
        // A report that cannot be written outranks the exit code of the run and of the upload.
        // Returning here skips the switch, so the reason of a failed run has to be printed as well
        // or it would be lost.
        if (!unwritten.isEmpty()) {
            printError(unwritten);
            if (outcome.status == RunStatus::Failed)
                printError(outcome.failure.describe());
            return ExitFileSystem;
        }
    }
    switch (outcome.status) {
    case RunStatus::Completed:
        // With publishing this was already announced before the upload.
        if (!publish)
            announceCompleted();
        return publishExit;
    case RunStatus::Refused:
        printRefusal(outcome.message, outcome.inputRefusal, options);
        return ExitRefused;
    case RunStatus::Cancelled:
        printError(outcome.message);
        // The exit code tells which signal ended the run: SIGINT is 2, so it gives ExitSignalBase
        // + 2. A run cancelled without a signal counts as a file system failure.
        return stopSignals.signalNumber() > 0 ? ExitSignalBase + stopSignals.signalNumber()
                                              : ExitFileSystem;
    case RunStatus::Failed:
        printError(outcome.failure.describe());
        return ExitFileSystem;
    }
    // Reached only with a status outside the cases above. Leaving out a default lets the compiler
    // warn when a new status has no case.
    return ExitFileSystem;
}

// Shared by the run's report and the check's, so the block has the same shape in both. The pairs
// hold positions in fileNames, which must be the list that was measured.
QJsonObject CliProgram::similarityReport(
    const SimilaritySummary &summary, const QStringList &fileNames)
{
    QJsonArray histogram;
    // The position in the array says which step of the histogram a count belongs to, so zeros have
    // to stay in.
    for (const int pages : summary.histogram)
        histogram.append(pages);
    QJsonArray mostAlike;
    for (const SimilarPair &pair : summary.mostAlike) {
        // value() answers an empty name for a position outside the list, where at() would stop the
        // program.
        mostAlike.append(QJsonObject {{QStringLiteral("a"), fileNames.value(pair.a)},
            {QStringLiteral("b"), fileNames.value(pair.b)},
            {QStringLiteral("percent"), pair.percent}});
    }
    return QJsonObject {{QStringLiteral("limit"), summary.limit},
        {QStringLiteral("pages_at_limit"), summary.pagesAtLimit},
        {QStringLiteral("nearest"),
            QJsonObject {{QStringLiteral("min"), summary.nearestMin},
                {QStringLiteral("median"), summary.nearestMedian},
                {QStringLiteral("max"), summary.nearestMax}}},
        {QStringLiteral("histogram"), histogram}, {QStringLiteral("most_alike"), mostAlike}};
}

// Readers can count on most keys being there even when their lists are empty. Only "similarity",
// "published" and "failure" come and go with what happened.
QByteArray CliProgram::runReport(
    const RunOutcome &outcome, quint64 seed, const DataTable &data, const QJsonObject &published)
{
    QJsonObject report;
    // A string: JSON numbers lose the low bits of a 64-bit seed in many readers.
    report.insert(QStringLiteral("seed"), QString::number(seed));
    // Any status but Completed is written as "failed", so the caller must not pass a refused or
    // cancelled run.
    report.insert(QStringLiteral("status"),
        outcome.status == RunStatus::Completed ? QStringLiteral("completed")
                                               : QStringLiteral("failed"));
    report.insert(QStringLiteral("pages_written"), outcome.pagesWritten);
    report.insert(QStringLiteral("index"), outcome.indexWritten);
    report.insert(QStringLiteral("sitemap"), outcome.sitemapWritten);
    report.insert(QStringLiteral("unchanged"), outcome.unchanged);
    report.insert(QStringLiteral("replaced"), QJsonArray::fromStringList(outcome.replacedNames()));
    // A list of lists, one inner list for each clash: a and b in one, c and d in another give
    // [["a","b"],["c","d"]].
    QJsonArray clashes;
    for (const QStringList &keywords : outcome.clashes)
        clashes.append(QJsonArray::fromStringList(keywords));
    report.insert(QStringLiteral("clashes"), clashes);
    report.insert(QStringLiteral("inbound_links"),
        QJsonObject {{QStringLiteral("min"), outcome.inbound.min},
            {QStringLiteral("max"), outcome.inbound.max},
            {QStringLiteral("mean"), outcome.inbound.mean}});
    report.insert(QStringLiteral("orphans"), QJsonArray::fromStringList(outcome.orphans));
    // Column names are kept as UTF-8 bytes and have to be decoded for JSON. Without --data the
    // array is empty.
    QJsonArray columns;
    for (const QByteArray &name : data.columnNames())
        columns.append(QString::fromUtf8(name));
    report.insert(QStringLiteral("columns"), columns);
    // Left out when nothing was measured, so that a reader does not take zeros for a result.
    if (outcome.similarity)
        report.insert(QStringLiteral("similarity"),
            similarityReport(*outcome.similarity, outcome.similarityFiles));
    if (!published.isEmpty())
        report.insert(QStringLiteral("published"), published);
    if (outcome.status == RunStatus::Failed) {
        report.insert(QStringLiteral("failure"),
            QJsonObject {{QStringLiteral("file"), outcome.failure.path},
                {QStringLiteral("reason"), outcome.failure.reason}});
    }
    return QJsonDocument(report).toJson(QJsonDocument::Indented);
}

// The status is fixed because a check is reported only once it has completed. The seed is a string
// for the same reason as in runReport().
QByteArray CliProgram::checkReport(const CheckOutcome &outcome, quint64 seed)
{
    QJsonArray findings;
    for (const CheckFinding &finding : outcome.findings) {
        findings.append(QJsonObject {{QStringLiteral("kind"), CheckFinding::kindWord(finding.kind)},
            {QStringLiteral("text"), finding.text},
            {QStringLiteral("files"), QJsonArray::fromStringList(finding.files)}});
    }
    QJsonObject report {{QStringLiteral("seed"), QString::number(seed)},
        {QStringLiteral("status"), QStringLiteral("completed")},
        {QStringLiteral("findings"), findings}};
    if (outcome.similarity) {
        report.insert(QStringLiteral("similarity"),
            similarityReport(*outcome.similarity, outcome.similarityFiles));
    }
    return QJsonDocument(report).toJson(QJsonDocument::Indented);
}

int CliProgram::checkPagesOf(
    const ProjectSettings &settings, RandomSource &random, const CliOptions &options, quint64 seed)
{
    // Nothing is written, so a save folder is needed only to find the files a run would replace.
    const RunFiles files = options.runFiles();
    // SIGINT and SIGTERM stop the check as they stop a run.
    const RunSignals stopSignals;
    // The stop flag belongs to stopSignals, which is also asked for the signal number afterwards
    // and so must outlive the check.
    const CheckOutcome outcome = checkPages(
        settings, random, files, SaveFolderNeed::WhenGiven, 0, stopSignals.stopRequested());
    switch (outcome.status) {
    case RunStatus::Completed: {
        // With the report on standard output, that is all standard output holds.
        const bool reportToStdout = files.reportFile == QLatin1String(RunFiles::StandardOutputName);
        // The findings are always printed as text; a report file comes in addition to them.
        for (const QString &line : outcome.report()) {
            if (reportToStdout)
                printError(line);
            else
                printLine(stdout, line);
        }
        if (!files.reportFile.isEmpty()) {
            const QByteArray report = checkReport(outcome, seed);
            const QString unwritten = reportToStdout ? standardOutputFailure(report,
                                          QCoreApplication::translate("CliProgram", "the report"))
                                                     : writeRunReport(files.reportFile, report);
            // A report that could not be written outranks the findings in the exit code, though
            // they have been printed by then.
            if (!unwritten.isEmpty()) {
                printError(unwritten);
                return ExitFileSystem;
            }
        }
        // A check that worked but found something has its own exit code, so a script can react
        // without reading the text.
        return outcome.findings.isEmpty() ? ExitDone : ExitFindings;
    }
    case RunStatus::Refused:
        printRefusal(outcome.message, outcome.inputRefusal, options);
        return ExitRefused;
    case RunStatus::Cancelled:
        printError(outcome.message);
        return stopSignals.signalNumber() > 0 ? ExitSignalBase + stopSignals.signalNumber()
                                              : ExitFileSystem;
    // Leaves the switch for the two lines after it, which also catch a status outside the cases.
    case RunStatus::Failed:
        break;
    }
    printError(outcome.message);
    return ExitFileSystem;
}

// The caller has made sure that a preview keyword is set, as it is dereferenced without a test.
int CliProgram::previewPageOf(
    const ProjectSettings &settings, RandomSource &random, const CliOptions &options)
{
    const PreviewOutcome outcome
        = previewPage(settings, random, *options.previewKeyword(), SaveFolderNeed::WhenGiven);
    switch (outcome.status) {
    case RunStatus::Completed: {
        // Byte for byte, as the page file would hold it.
        const QString unwritten = standardOutputFailure(
            outcome.page, QCoreApplication::translate("CliProgram", "the page"));
        if (unwritten.isEmpty())
            return ExitDone;
        printError(unwritten);
        return ExitFileSystem;
    }
    case RunStatus::Refused:
        printRefusal(outcome.message, outcome.inputRefusal, options);
        return ExitRefused;
    // No RunSignals object exists here, so a cancelled preview has no signal number to answer with
    // and is treated like a failure.
    case RunStatus::Failed:
    case RunStatus::Cancelled:
        break;
    }
    printError(outcome.message);
    return ExitFileSystem;
}

} // namespace zelvaro
