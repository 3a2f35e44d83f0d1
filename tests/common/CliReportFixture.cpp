/*
 * Runs the command-line program on a small site laid out on disk and reads its JSON report back. A
 * test calls makeSite() once renewFolders() has made the working folder, adds its own options to
 * the ones returned, and passes them to a run method. Each run method adds --quiet and waits for
 * the program to end.
 */
#include "common/CliReportFixture.h"

#include "common/TestFiles.h"

#include <QJsonDocument>
#include <QProcess>

namespace zelvaro::test {

using namespace Qt::StringLiterals;

CliResult CliReportFixture::runQuiet(const QStringList &args) const
{
    return runCli(args + QStringList {"--quiet"});
}

CliResult CliReportFixture::runProgram(
    const QString &program, const QStringList &args, const QString &stdoutFile) const
{
    QProcess process;
    // The redirection must be set before the process starts. Append keeps what the file already
    // holds.
    if (!stdoutFile.isEmpty())
        process.setStandardOutputFile(stdoutFile, QIODevice::Append);
    startCli(process, args + QStringList {"--quiet"}, program);
    return finish(process);
}

// bash takes the word after the script as $0 and the rest as "$@". exec then replaces the shell,
// so the exit code is the program's own.
CliResult CliReportFixture::runLimitedCli(const QStringList &args, int blocks) const
{
    // bash counts ulimit -f in 1,024-byte blocks.
    return runProgram(u"/bin/bash"_s,
        QStringList {u"-c"_s, u"ulimit -f %1 && exec \"$0\" \"$@\""_s.arg(blocks), cliPath()}
            + args);
}

QStringList CliReportFixture::makeSite(bool withoutLinks) const
{
    writeFile(tmp() + "/templates/links.htm",
        "<h1>%%key word%%</h1>\n%%randomlinkshorizontal%%\n<div>%%randomlinksverticle%%</div>\n");
    if (withoutLinks)
        writeFile(tmp() + "/templates/plain.htm", "<h1>%%key word%%</h1> no links here\n");
    writeFile(tmp() + "/index.htm", "index %%randomlinkshorizontal%%");
    makeDir(tmp() + "/out");
    return {"--templates", tmp() + "/templates", "--save-folder", tmp() + "/out"};
}

QJsonObject CliReportFixture::readReport(const QString &file) const
{
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(readFile(file), &error);
    // A missing file ends here too, since readFile() answers "<missing>", which is not JSON. The
    // caller then gets an empty object.
    if (error.error != QJsonParseError::NoError)
        qWarning("report does not parse: %s", qPrintable(error.errorString()));
    return doc.object();
}

QStringList CliReportFixture::keywordNumbers(int count)
{
    QStringList keys;
    for (int i = 1; i <= count; ++i)
        keys.append(QStringLiteral("word %1").arg(i));
    return keys;
}

} // namespace zelvaro::test
