#pragma once

#include "common/CliFixture.h"

#include <QJsonObject>
#include <QString>
#include <QStringList>

namespace zelvaro::test {

// zelvaro-cli run on a small site, for the suites that read back the report, the sitemap and
// the pages a run wrote. A test class derives from it (after QObject) and calls renewFolders()
// in init().
class CliReportFixture : public CliFixture
{
protected:
    // Runs the program with --quiet added, to its end.
    CliResult runQuiet(const QStringList &args) const;
    // Runs program (with --quiet added); stdoutFile, when given, receives its standard output.
    CliResult runProgram(
        const QString &program, const QStringList &args, const QString &stdoutFile = {}) const;
    // The program under `ulimit -f blocks` (1,024-byte blocks), as a shell user would run it.
    CliResult runLimitedCli(const QStringList &args, int blocks) const;
    // A templates folder with both link blocks (and, when withoutLinks, one more template with
    // no link block at all), and an empty save folder "out".
    QStringList makeSite(bool withoutLinks) const;
    QJsonObject readReport(const QString &file) const;
    // The keywords "word 1" to "word <count>".
    static QStringList keywordNumbers(int count);
};

} // namespace zelvaro::test
