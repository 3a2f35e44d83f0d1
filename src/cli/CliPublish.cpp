/*
 * Turns the publish options into an upload, and its outcome into messages, an optional JSON report
 * and an exit code. read() has to succeed with an address given before prepare() runs, because
 * prepare() dereferences the parsed target unchecked. prepare() settles files and password up
 * front and hands back PublishOptions, which publish(), or its two steps upload() and
 * showOutcome(), then work from without touching the object again. The password prompt shares the
 * saved terminal state with a signal handler through file-level variables.
 */
#include "CliPublish.h"

#include "CliProgram.h"
#include "ProgressBar.h"
#include "RunSignals.h"

#include "engine/run/GenerationRun.h"
#include "publish/FolderPublisher.h"
#include "publish/PublishManifest.h"
#include "publish/PublishObserver.h"
#include "publish/PublishSummary.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QRegularExpression>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <termios.h>
#include <unistd.h>

extern "C" char **environ;

namespace zelvaro {

namespace {

constexpr const char *PasswordVariable = "ZELVARO_PUBLISH_PASSWORD";

// Takes the variable out of the environment, its value overwritten where it lies first: unset
// alone, the bytes stay readable in /proc/PID/environ for as long as the program runs.
void eraseFromEnvironment(const char *name)
{
    const size_t length = std::strlen(name);
    for (char **entry = environ; entry && *entry; ++entry) {
        // A longer name that begins with this one also passes strncmp; the '=' right after the
        // name rules it out. The loop goes on after a match, so a duplicate entry is overwritten
        // too.
        if (std::strncmp(*entry, name, length) == 0 && (*entry)[length] == '=') {
            char *value = *entry + length + 1;
            std::memset(value, 0, std::strlen(value));
        }
    }
    ::unsetenv(name);
}

QString tr(const char *text)
{
    return QCoreApplication::translate("CliPublish", text);
}

// The terminal as it was before the password prompt turned echo off.
termios echoingTerminal {};
// Read by the signal handler, hence volatile sig_atomic_t. A value of 0 or more means
// echoingTerminal is filled in and may be put back; -1 means there is nothing to restore.
volatile sig_atomic_t hiddenTerminalFd = -1;

// Uses only calls allowed inside a signal handler. The signal is blocked while its own handler
// runs, so the raised one arrives on return, meets the default action and ends the program as
// killed by that signal.
void restoreEchoAndRaise(int signalNumber)
{
    if (hiddenTerminalFd >= 0)
        ::tcsetattr(hiddenTerminalFd, TCSAFLUSH, &echoingTerminal);
    ::signal(signalNumber, SIG_DFL);
    ::raise(signalNumber);
}

// The run's progress bar, counting files sent.
class PublishProgress : public PublishObserver
{
public:
    explicit PublishProgress(int columns)
        : m_bar(columns)
    {
    }
    // The bar measures its pace from this call, so time spent between its construction and the
    // first file does not inflate the time left. The qint64 arguments are dropped: progress counts
    // files, whatever their size.
    void publishStarted(int files, qint64) override { m_bar.runStarted(files); }
    void publishProgress(int filesDone, int files, qint64, qint64) override
    {
        m_bar.pageWritten(filesDone, files);
    }
    void publishEnded() override { m_bar.runEnded(); }

private:
    ProgressBar m_bar;
};

} // namespace

// An option given a value name takes a value; the others are plain switches. An option added here
// also has to join the list in read() if it makes no sense without --publish.
void CliPublish::addOptionsTo(QCommandLineParser &parser)
{
    parser.addOption(QCommandLineOption(QStringLiteral("publish"),
        tr("After the run, upload the save folder's new and changed files to URL: "
           "sftp://user@host[:port]/folder, ftps://... or ftp://... The password comes from "
           "ZELVARO_PUBLISH_PASSWORD or is asked on the terminal."),
        QStringLiteral("URL")));
    parser.addOption(QCommandLineOption(QStringLiteral("publish-only"),
        tr("Upload the save folder as --publish does, without making pages.")));
    parser.addOption(QCommandLineOption(QStringLiteral("publish-delete"),
        tr("Also delete from the server the files uploaded before that the save folder no "
           "longer holds.")));
    parser.addOption(QCommandLineOption(QStringLiteral("publish-full"),
        tr("Send every file again, whatever the server and the record of the last upload "
           "hold.")));
    parser.addOption(QCommandLineOption(QStringLiteral("accept-host-key"),
        tr("Trust the SFTP server's host key with this fingerprint and add it to "
           "~/.ssh/known_hosts."),
        QStringLiteral("SHA256:...")));
    parser.addOption(QCommandLineOption(QStringLiteral("publish-key"),
        tr("Log in to the SFTP server with this private key file."), tr("FILE")));
    parser.addOption(QCommandLineOption(QStringLiteral("publish-ca"),
        tr("Trust the FTPS server's certificate if these certificates (PEM) sign it."),
        tr("FILE")));
}

bool CliPublish::read(const QCommandLineParser &parser, QString *error)
{
    // The last of repeated options wins. For an option not given the index is 0 - 1 = -1, for
    // which value() answers an empty string instead of failing.
    const auto last = [&](const char *name) {
        return parser.values(QString::fromLatin1(name))
            .value(parser.values(QString::fromLatin1(name)).size() - 1);
    };
    m_only = parser.isSet(QStringLiteral("publish-only"));
    m_deleteRemoved = parser.isSet(QStringLiteral("publish-delete"));
    m_sendAll = parser.isSet(QStringLiteral("publish-full"));
    m_acceptedHostKey = last("accept-host-key");
    // Relative paths are fixed against the working directory now, so a later change of directory
    // cannot make them point elsewhere. The fields stay empty when the option is absent, which
    // prepare() takes as no file.
    const QDir current = QDir::current();
    if (parser.isSet(QStringLiteral("publish-key")))
        m_keyFile = current.absoluteFilePath(last("publish-key"));
    if (parser.isSet(QStringLiteral("publish-ca")))
        m_caFile = current.absoluteFilePath(last("publish-ca"));
    if (parser.isSet(QStringLiteral("publish"))) {
        m_address = last("publish");
        QString why;
        // The parsed target is thrown away here; only the text is kept and parsed again later.
        // This check is what lets prepare() rely on that second parse.
        if (!PublishTarget::parse(m_address, &why)) {
            *error = why;
            return false;
        }
    } else {
        for (const char *name : {"publish-only", "publish-delete", "publish-full",
                 "accept-host-key", "publish-key", "publish-ca"}) {
            if (parser.isSet(QString::fromLatin1(name))) {
                *error = tr("--%1 needs --publish URL.").arg(QString::fromLatin1(name));
                return false;
            }
        }
    }
    // A SHA-256 hash has 32 bytes, 256 bits; at 6 bits a base64 character that takes 43 characters
    // once the padding is left off.
    static const QRegularExpression fingerprint(QStringLiteral("^SHA256:[A-Za-z0-9+/]{43}$"));
    if (parser.isSet(QStringLiteral("accept-host-key"))
        && !fingerprint.match(m_acceptedHostKey).hasMatch()) {
        *error = tr("Invalid host key fingerprint '%1': copy it as shown, SHA256: and 43 "
                    "characters.")
                     .arg(m_acceptedHostKey);
        return false;
    }
    return true;
}

// Answers the parsed target's own form of the address, not the text as typed, and an empty string
// when that text does not parse.
QString CliPublish::targetAddress() const
{
    QString error;
    const std::optional<PublishTarget> target = PublishTarget::parse(m_address, &error);
    return target ? target->address() : QString();
}

// The variable comes first, even when no password is required. Taking it also removes it, so a
// second call in the same process would go on to the terminal. *given tells an empty password from
// none at all.
QString CliPublish::password(bool required, const QString &prompt, bool *given)
{
    *given = true;
    if (qEnvironmentVariableIsSet(PasswordVariable)) {
        QString value = qEnvironmentVariable(PasswordVariable);
        // Not passed on to anything this program may start, nor left for others to read.
        eraseFromEnvironment(PasswordVariable);
        return value;
    }
    if (!required) {
        *given = false;
        return {};
    }
    // The controlling terminal is opened directly, so the prompt works while standard input or
    // output is redirected. Without one, as in a scheduled job, opening fails and no password is
    // given.
    FILE *terminal = std::fopen("/dev/tty", "r+");
    if (!terminal) {
        *given = false;
        return {};
    }
    const int fd = ::fileno(terminal);
    const bool canHide = ::tcgetattr(fd, &echoingTerminal) == 0;
    struct sigaction oldInterrupt
    {
    };
    struct sigaction oldTerminate
    {
    };
    // Order matters: the descriptor is set first, then the handlers, and echo goes off last. A
    // signal at any point after that finds all it needs to turn echo back on.
    if (canHide) {
        // Ctrl+C at the prompt must not leave the terminal without echo.
        hiddenTerminalFd = fd;
        struct sigaction restore
        {
        };
        restore.sa_handler = restoreEchoAndRaise;
        sigemptyset(&restore.sa_mask);
        sigaction(SIGINT, &restore, &oldInterrupt);
        sigaction(SIGTERM, &restore, &oldTerminate);
        termios hidden = echoingTerminal;
        hidden.c_lflag &= ~tcflag_t(ECHO);
        // Echo goes off before the prompt shows, so nothing typed after it is echoed.
        ::tcsetattr(fd, TCSAFLUSH, &hidden);
    }
    std::fputs(prompt.toLocal8Bit().constData(), terminal);
    // Shows the prompt, which has no line end to push it out, and also makes the switch from
    // writing to reading on this one stream valid.
    std::fflush(terminal);
    QByteArray typed;
    // End of input ends the password just as Enter does. Pressing Enter at once gives an empty
    // password that still counts as given.
    for (int c = std::fgetc(terminal); c != EOF && c != '\n'; c = std::fgetc(terminal))
        typed.append(char(c));
    // Undone in reverse: echo returns while the handlers are still in place, and the descriptor is
    // cleared only once the former handlers are back.
    if (canHide) {
        ::tcsetattr(fd, TCSAFLUSH, &echoingTerminal);
        sigaction(SIGINT, &oldInterrupt, nullptr);
        sigaction(SIGTERM, &oldTerminate, nullptr);
        hiddenTerminalFd = -1;
    }
    std::fputc('\n', terminal);
    std::fclose(terminal);
    QString value = QString::fromLocal8Bit(typed);
    typed.fill('\0');
    return value;
}

std::optional<PublishOptions> CliPublish::prepare(int *exitCode) const
{
    PublishOptions options;
    QString error;
    // Dereferenced without a check, so call this only after read() answered true with --publish
    // given.
    options.target = *PublishTarget::parse(m_address, &error);
    options.privateKeyFile = m_keyFile;
    options.caFile = m_caFile;
    options.acceptedHostKey = m_acceptedHostKey;
    options.deleteRemoved = m_deleteRemoved;
    options.sendAll = m_sendAll;
    if (options.target.protocol() == PublishTarget::Protocol::Ftp)
        CliProgram::printError(options.target.plainTextWarning());
    for (const QString &file : {m_keyFile, m_caFile}) {
        if (!file.isEmpty() && !QFileInfo(file).isReadable()) {
            CliProgram::printError(tr("Cannot read \"%1\".").arg(file));
            // A missing input, refused before anything is done, as every other one.
            *exitCode = CliProgram::ExitRefused;
            return std::nullopt;
        }
    }
    // SFTP may log in with a key or the agent; FTP always needs the password. Asked before the
    // run, so that nobody has to wait for the pages to type it.
    const bool required = !options.target.isSftp()
        || (m_keyFile.isEmpty() && !qEnvironmentVariableIsSet("SSH_AUTH_SOCK"));
    bool given = false;
    // Called even when no password is required, so that the variable is still used and erased. For
    // example, SFTP with --publish-key takes the variable if it is set, and otherwise goes on with
    // an empty password and no prompt.
    options.password = password(required,
        tr("Password for %1@%2: ").arg(options.target.user(), options.target.host()), &given);
    // Reached only when the variable is unset and no terminal could be opened.
    if (required && !given) {
        CliProgram::printError(
            tr("Publishing to %1 needs a password: set ZELVARO_PUBLISH_PASSWORD or run on a "
               "terminal.")
                .arg(options.target.address()));
        *exitCode = CliProgram::ExitRefused;
        return std::nullopt;
    }
    return options;
}

// The report is written for failed and cancelled uploads as well. If it cannot be written, that
// decides the exit code: an upload that failed with 4 then ends with 1.
int CliPublish::publish(const QString &folder, const PublishOptions &options, bool quiet,
    int columns, const RunSignals &stopSignals, const QString &reportFile)
{
    const PublishOutcome outcome = upload(folder, options, quiet, columns, stopSignals);
    // With the report on standard output, that is all standard output holds.
    const bool reportToStdout = reportFile == QLatin1String(RunFiles::StandardOutputName);
    const int exitCode
        = showOutcome(outcome, options, stopSignals, reportToStdout ? stderr : stdout);
    if (reportFile.isEmpty())
        return exitCode;
    const QByteArray report
        = QJsonDocument(QJsonObject {{QStringLiteral("published"), reportBlock(outcome, options)}})
              .toJson(QJsonDocument::Indented);
    const QString unwritten = reportToStdout
        ? CliProgram::standardOutputFailure(report, tr("the report"))
        : writeRunReport(reportFile, report);
    if (unwritten.isEmpty())
        return exitCode;
    CliProgram::printError(unwritten);
    return CliProgram::ExitFileSystem;
}

PublishOutcome CliPublish::upload(const QString &folder, const PublishOptions &options, bool quiet,
    int columns, const RunSignals &stopSignals)
{
    QString error;
    PublishManifest manifest(PublishManifest::defaultFolder(), options.target.address());
    // A record that cannot be loaded is reported, but the upload still goes ahead.
    if (!manifest.load(&error))
        CliProgram::printError(error);
    std::unique_ptr<PublishObserver> observer;
    // The bar is drawn on standard error, so that stream is the one tested; redirecting standard
    // output alone keeps the bar. Otherwise a plain observer stands in, since publishFolder()
    // takes a reference and needs an object.
    if (!quiet && ::isatty(STDERR_FILENO))
        observer = std::make_unique<PublishProgress>(columns);
    else
        observer = std::make_unique<PublishObserver>();
    PublishOutcome outcome
        = publishFolder(folder, options, manifest, *observer, stopSignals.stopRequested());
    // Printed after the upload has returned, so that warnings do not break into the line the bar
    // redraws.
    for (const QString &warning : outcome.warnings)
        CliProgram::printError(warning);
    return outcome;
}

int CliPublish::showOutcome(const PublishOutcome &outcome, const PublishOptions &options,
    const RunSignals &stopSignals, FILE *summaryStream)
{
    switch (outcome.status) {
    case PublishStatus::Completed:
        // Beside the other messages it reads as one of them.
        if (summaryStream == stderr)
            CliProgram::printError(completedSummary(outcome, options.target.address()));
        else
            CliProgram::printLine(
                summaryStream, completedSummary(outcome, options.target.address()));
        return CliProgram::ExitDone;
    case PublishStatus::Cancelled:
        CliProgram::printError(outcome.message);
        // Ctrl+C is signal 2, which gives 128 + 2 = 130. A cancelled upload with no signal
        // recorded ends with 4 instead.
        return stopSignals.signalNumber() > 0
            ? CliProgram::ExitSignalBase + stopSignals.signalNumber()
            : CliProgram::ExitPublish;
    case PublishStatus::Failed:
        break;
    }
    CliProgram::printError(outcome.message);
    // Only an unknown key gets this hint. Any other host key problem shows its message alone,
    // without offering the option that would accept the key.
    if (outcome.hostKeyProblem == HostKeyProblem::Unknown)
        CliProgram::printError(tr("To accept it, publish again with --accept-host-key %1.")
                                   .arg(outcome.hostKeyFingerprint));
    return CliProgram::ExitPublish;
}

QJsonObject CliPublish::reportBlock(const PublishOutcome &outcome, const PublishOptions &options)
{
    // Completed is the starting value, so a status added to PublishStatus would be reported as
    // completed until it gets a branch here.
    QString status = QStringLiteral("completed");
    if (outcome.status == PublishStatus::Failed)
        status = QStringLiteral("failed");
    else if (outcome.status == PublishStatus::Cancelled)
        status = QStringLiteral("cancelled");
    return {{QStringLiteral("target"), options.target.address()},
        {QStringLiteral("status"), status}, {QStringLiteral("uploaded"), outcome.uploaded},
        {QStringLiteral("changed_on_server"), outcome.changedOnServer},
        {QStringLiteral("unchanged"), outcome.unchanged},
        {QStringLiteral("deleted"), outcome.deleted}, {QStringLiteral("failed"), outcome.failed}};
}

} // namespace zelvaro
