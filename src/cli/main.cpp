#include "CliProgram.h"

#include "settings/SettingsStore.h"

#include <QCoreApplication>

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

    return CliProgram(appName).exec(QCoreApplication::arguments());
}
