/*
 * Runs the command-line program for the tests in an environment of its own and gathers its exit
 * code and output. renewFolders() must come first, since the other methods use the two folders it
 * creates. runCli() joins the steps: startCli() launches the process, the input is written and
 * closed, and finish() waits for the result.
 */
#include "common/CliFixture.h"

#include <QDir>
#include <QProcessEnvironment>

namespace zelvaro::test {

QString cliPath()
{
    return qEnvironmentVariable("ZELVARO_CLI", QStringLiteral(ZELVARO_CLI_PATH));
}

bool CliFixture::renewFolders()
{
    m_config = std::make_unique<QTemporaryDir>();
    m_dir = std::make_unique<QTemporaryDir>();
    m_environment.clear();
    return m_config->isValid() && m_dir->isValid();
}

QString CliFixture::tmp() const
{
    // Symbolic links are resolved so that paths built from this match those the program prints.
    return QDir(m_dir->path()).canonicalPath();
}

QString CliFixture::storeFile() const
{
    return m_config->path() + QStringLiteral("/zelvaro/zelvaro.conf");
}

void CliFixture::setCliEnvironment(const QString &name, const QString &value)
{
    m_environment.insert(name, value);
}

void CliFixture::unsetCliEnvironment(const QString &name)
{
    // An empty optional marks a variable to be removed in startCli(), which differs from one set
    // to an empty string.
    m_environment.insert(name, std::nullopt);
}

void CliFixture::startCli(QProcess &process, const QStringList &args, const QString &program,
    const std::function<void()> &inChild) const
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), m_config->path());
    env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
    env.insert(QStringLiteral("LANG"), QStringLiteral("C.UTF-8"));
    // Applied last, so a test can override or remove even the configuration folder and locale set
    // above.
    for (auto it = m_environment.cbegin(); it != m_environment.cend(); ++it) {
        if (it.value())
            env.insert(it.key(), *it.value());
        else
            env.remove(it.key());
    }
    process.setProcessEnvironment(env);
    process.setWorkingDirectory(tmp());
    if (inChild)
        process.setChildProcessModifier(inChild);
    process.start(program, args);
    if (!process.waitForStarted(-1))
        qFatal("cannot start %s", qPrintable(program));
}

CliResult CliFixture::finish(QProcess &process)
{
    // After five minutes the process is killed, which counts as a crash and gives the code -1.
    if (!process.waitForFinished(300000)) {
        process.kill();
        process.waitForFinished(-1);
    }
    CliResult result;
    result.code = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    result.out = process.readAllStandardOutput();
    result.err = process.readAllStandardError();
    return result;
}

CliResult CliFixture::runCli(const QStringList &args, const QByteArray &input,
    const QString &program, const std::function<void()> &inChild) const
{
    QProcess process;
    startCli(process, args, program, inChild);
    process.write(input);
    // Without this a program reading standard input would wait for its end until the time limit.
    process.closeWriteChannel();
    return finish(process);
}

} // namespace zelvaro::test
