#pragma once

#include <QByteArray>
#include <QHash>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <functional>
#include <memory>
#include <optional>

// zelvaro-cli run as a child process, the way a user or a script runs it.
namespace zelvaro::test {

// How a run of the program ended and what it printed.
struct CliResult
{
    int code = -1; // the exit code, or -1 when the program crashed or was killed
    QByteArray out;
    QByteArray err;
};

// The program under test: the build's zelvaro-cli, or the copy ZELVARO_CLI names (for a run of
// the suite from a copied build, as the permission cases do).
QString cliPath();

// A working folder and a settings store of the test case's own, and the program run in them.
// A test class derives from it (after QObject) and calls renewFolders() in init().
class CliFixture
{
protected:
    // Gives the next case a fresh working folder and store, so that neither pages nor settings
    // leak from one case into the next. Answers whether both could be made.
    [[nodiscard]] bool renewFolders();

    // The working folder, links resolved as the program reports paths.
    QString tmp() const;
    // Where the program keeps its saved settings.
    QString storeFile() const;
    // Until the next renewFolders(), the program gets name set to value, or goes without it.
    void setCliEnvironment(const QString &name, const QString &value);
    void unsetCliEnvironment(const QString &name);

    // Starts the program in the working folder with the store and English system messages
    // ("No such file or directory"), also outside CTest; inChild runs in the child before the
    // program starts. A program that cannot start ends the test run.
    void startCli(QProcess &process, const QStringList &args, const QString &program = cliPath(),
        const std::function<void()> &inChild = {}) const;
    // Waits for the program to end; one that waits for ever is killed, failing the case instead
    // of holding the suite.
    static CliResult finish(QProcess &process);
    // Runs the program to its end with input on its standard input, then closed.
    CliResult runCli(const QStringList &args, const QByteArray &input = {},
        const QString &program = cliPath(), const std::function<void()> &inChild = {}) const;

private:
    std::unique_ptr<QTemporaryDir> m_config;
    std::unique_ptr<QTemporaryDir> m_dir;
    // Name to value; no value takes the variable away.
    QHash<QString, std::optional<QString>> m_environment;
};

} // namespace zelvaro::test
