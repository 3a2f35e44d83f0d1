#pragma once

#include "settings/InputRefusal.h"
#include "settings/ProjectSettings.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <cstdio>

namespace zelvaro {

struct CheckOutcome;
class CliOptions;
class RandomSource;
struct RunOutcome;
struct PublishOptions;
struct SimilaritySummary;

// zelvaro-cli once its application object exists: reads the command line, sets the fields, makes
// the pages and answers the exit code.
class CliProgram
{
public:
    // The exit codes scripts can tell apart; 64 is the usual code for a wrong command line. A run
    // stopped by a signal ends with 128 plus the signal's number, as shells report it.
    enum ExitCode {
        ExitDone = 0,
        ExitFileSystem = 1,
        ExitRefused = 2,
        ExitFindings = 3,
        ExitPublish = 4,
        ExitUsage = 64,
        ExitSignalBase = 128,
    };

    // appName addresses the settings store the window program shares.
    explicit CliProgram(const QString &appName);

    // Does what the arguments (the program's path first) ask and answers the exit code.
    int exec(const QStringList &arguments);

    // Writes text and a line end in the local encoding.
    static void printLine(FILE *stream, const QString &text);
    // Writes bytes whole to standard output; the empty text, or the message saying that what
    // (as "the page") could not be written and why.
    static QString standardOutputFailure(QByteArrayView bytes, const QString &what);
    // Writes a message on standard error, each line after the program's name
    // ("zelvaro-cli: "), as command-line programs do.
    static void printError(const QString &message);

private:
    // The store's keys in the order "&Save settings" writes them, with the codes it writes.
    static void showSettings(const ProjectSettings &settings);
    static int terminalColumns();
    // publish, when given, is where the pages go once the run completes.
    int makePagesFrom(
        const ProjectSettings &settings, const CliOptions &options, const PublishOptions *publish);
    // The JSON report of a completed or failed run; seed is what --seed takes to repeat it, data
    // the run's rows (their header's names are listed), published how the upload after it went
    // (empty when there was none).
    static QByteArray runReport(const RunOutcome &outcome, quint64 seed, const DataTable &data,
        const QJsonObject &published);
    // The report's "similarity": the summary, with file names for page indices.
    static QJsonObject similarityReport(
        const SimilaritySummary &summary, const QStringList &fileNames);
    // A refusal of the checks before a run, then the option to change when a rule of the
    // settings refused.
    static void printRefusal(
        const QString &refusal, const InputRefusal &inputRefusal, const CliOptions &options);
    // The check's findings as JSON, for scripts: each finding's kind, text and files.
    static QByteArray checkReport(const CheckOutcome &outcome, quint64 seed);
    static int checkPagesOf(const ProjectSettings &settings, RandomSource &random,
        const CliOptions &options, quint64 seed);
    static int previewPageOf(
        const ProjectSettings &settings, RandomSource &random, const CliOptions &options);

    QString m_appName;
};

} // namespace zelvaro
