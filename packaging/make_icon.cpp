// Writes the program's picture, the one that the windows use as their icon,
// as a PNG file for the desktop's icon theme, or as the icon file that the
// Windows programs carry (packaging/vellox.ico, made with this tool).
//
//   vellox_make_icon <output.png|output.ico>

#include "common/look.h"

#include <QImage>
#include <QString>

#include <cstdio>

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <output.png|output.ico>\n", argv[0]);
        return 2;
    }
    const QImage image = vellox::programImage();
    if (image.isNull() || image.size() != QSize(32, 32)) {
        std::fprintf(stderr, "%s: the program's picture is not 32 x 32 pixels\n", argv[0]);
        return 1;
    }
    const QString path = QString::fromLocal8Bit(argv[1]);
    const char* format = path.endsWith(QLatin1String(".ico"), Qt::CaseInsensitive) ? "ICO" : "PNG";
    if (!image.save(path, format)) {
        std::fprintf(stderr, "%s: cannot write %s\n", argv[0], argv[1]);
        return 1;
    }
    return 0;
}
