// Writes the program's icon for the desktop's icon theme, one PNG file a size:
//   kelbo-icons FOLDER NAME SIZE...   makes FOLDER/SIZExSIZE/apps/NAME.png
// Run while building, so the installed icons are drawn by the same code as the window's.

#include "dialogs/artwork.h"

#include <QDir>
#include <QImage>
#include <QString>
#include <cstdio>

int main(int argc, char **argv)
{
    if (argc < 4) {
        std::fprintf(stderr, "usage: kelbo-icons FOLDER NAME SIZE...\n");
        return 2;
    }
    const QString folder = QString::fromLocal8Bit(argv[1]);
    const QString name = QString::fromLocal8Bit(argv[2]);
    for (int i = 3; i < argc; ++i) {
        bool ok = false;
        const int size = QString::fromLocal8Bit(argv[i]).toInt(&ok);
        if (!ok || size < 1 || size > 4096) {
            std::fprintf(stderr, "kelbo-icons: '%s' is no icon size\n", argv[i]);
            return 2;
        }
        const QString apps = QStringLiteral("%1/%2x%2/apps").arg(folder).arg(size);
        const QString file = QStringLiteral("%1/%2.png").arg(apps, name);
        if (!QDir().mkpath(apps) || !kelbo::art::AppIcon(size).save(file, "PNG")) {
            std::fprintf(stderr, "kelbo-icons: cannot write %s\n", qPrintable(file));
            return 1;
        }
    }
    return 0;
}
