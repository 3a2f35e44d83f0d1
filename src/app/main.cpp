#include "ui/Artwork.h"
#include "ui/MainWindow.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationVersion(QStringLiteral(ZELVARO_VERSION));
    // Lets desktops match the window to zelvaro.desktop and its icon.
    QGuiApplication::setDesktopFileName(QStringLiteral("zelvaro"));
    QApplication::setWindowIcon(zelvaro::ui::Artwork::appIcon());

    zelvaro::ui::MainWindow window;
    window.show();
    return QApplication::exec();
}
