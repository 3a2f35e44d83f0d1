#pragma once

#include "settings/ProjectSettings.h"

#include <QByteArray>
#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <cstdio>

namespace zelvaro {

class CliOptions;
class RandomSource;
struct RunOutcome;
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
        ExitUsage = 64,
        ExitSignalBase = 128,
    };

    // appName addresses the settings store the window program shares.
    explicit CliProgram(const QString &appName);

    // Does what the arguments (the program's path first) ask and answers the exit code.
    int exec(const QStringList &arguments);

    // Writes text and a line end in the local encoding.
    static void printLine(FILE *stream, const QString &text);

private:
    // The store's keys in the order "&Save settings" writes them, with the codes it writes.
    static void showSettings(const ProjectSettings &settings);
    static int terminalColumns();
    int makePagesFrom(const ProjectSettings &settings, const CliOptions &options);
    // The JSON report of a completed or failed run; seed is what --seed takes to repeat it.
    static QByteArray runReport(const RunOutcome &outcome, quint64 seed);
    // The report's "similarity": the summary, with file names for page indices.
    static QJsonObject similarityReport(
        const SimilaritySummary &summary, const QStringList &fileNames);
    static int checkPagesOf(const ProjectSettings &settings, RandomSource &random);
    static int previewPageOf(
        const ProjectSettings &settings, RandomSource &random, const QString &keyword);

    QString m_appName;
};

} // namespace zelvaro
