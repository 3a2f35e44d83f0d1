#include "CliProgram.h"

#include "settings/SettingsStore.h"

#include <QCoreApplication>

#include <cstdio>
#include <new>

using namespace zelvaro;

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    // "zelvaro-cli" shares the window program's store; QSettings is addressed the same way.
    const QString appName
        = SettingsStore::applicationNameFor(QCoreApplication::applicationFilePath());
    QCoreApplication::setApplicationName(appName);
    QCoreApplication::setOrganizationName(appName);
    QCoreApplication::setApplicationVersion(QStringLiteral(ZELVARO_VERSION));

    try {
        return CliProgram(appName).exec(QCoreApplication::arguments());
    } catch (const std::bad_alloc &) {
        // The run and the keyword reading say so themselves; this catches the rest.
        CliProgram::printError(
            QCoreApplication::translate("CliProgram", "There is not enough memory to go on."));
        return CliProgram::ExitFileSystem;
    }
}
