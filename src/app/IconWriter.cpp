// Writes the program's icon as PNG files, <folder>/<size>/zelvaro.png for each size given, for
// the hicolor theme of desktops that do not read SVG.

#include "ui/Artwork.h"

#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <cstdio>

int main(int argc, char *argv[])
{
    QGuiApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    if (args.size() < 3) {
        std::fputs("usage: zelvaro-icons FOLDER SIZE...\n", stderr);
        return 64;
    }
    for (qsizetype i = 2; i < args.size(); ++i) {
        const int size = args[i].toInt();
        if (size <= 0)
            return 64;
        QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        zelvaro::ui::Artwork::paintIcon(painter, QRectF(0, 0, size, size));
        painter.end();
        const QString folder = args[1] + u'/' + QString::number(size);
        if (!QDir().mkpath(folder) || !image.save(folder + QStringLiteral("/zelvaro.png"))) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(folder));
            return 1;
        }
    }
    return 0;
}
