// Writes the program's picture, the one that the windows use as their icon,
// as a PNG file for the desktop's icon theme, or as the icon file that the
// Windows programs carry (packaging/vellox.ico, made with this tool).
//
//   vellox_make_icon [--size N] <output.png|output.ico>
//
// The picture is drawn on a grid of 32 x 32 pixels.  At a multiple of 32 each
// pixel becomes a square of pixels, so the outlines stay sharp; at any other
// size each pixel of the output is the area-weighted mean of the grid pixels
// that it covers, as a renderer of packaging/vellox.svg draws it with
// anti-aliasing.

#include "common/look.h"

#include <QImage>
#include <QString>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

constexpr int kGrid = 32;

QImage enlarged(const QImage& picture, int factor)
{
    QImage image(picture.width() * factor, picture.height() * factor, QImage::Format_Indexed8);
    image.setColorTable(picture.colorTable());
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            image.setPixel(x, y, static_cast<uint>(picture.pixelIndex(x / factor, y / factor)));
    return image;
}

QImage resampled(const QImage& picture, int size)
{
    const QImage source = picture.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    const double step = double(kGrid) / size;   // grid pixels per output pixel
    for (int py = 0; py < size; ++py) {
        const double y0 = py * step, y1 = (py + 1) * step;
        for (int px = 0; px < size; ++px) {
            const double x0 = px * step, x1 = (px + 1) * step;
            double sum[4] = {0, 0, 0, 0};
            for (int gy = int(std::floor(y0)); gy < y1 && gy < kGrid; ++gy) {
                const double wy = std::min<double>(gy + 1, y1) - std::max<double>(gy, y0);
                for (int gx = int(std::floor(x0)); gx < x1 && gx < kGrid; ++gx) {
                    const double w = wy * (std::min<double>(gx + 1, x1) - std::max<double>(gx, x0));
                    const QRgb c = source.pixel(gx, gy);
                    sum[0] += w * qAlpha(c);
                    sum[1] += w * qRed(c);
                    sum[2] += w * qGreen(c);
                    sum[3] += w * qBlue(c);
                }
            }
            const double area = step * step;
            auto channel = [&](int i) { return int(std::lround(sum[i] / area)); };
            image.setPixel(px, py, qRgba(channel(1), channel(2), channel(3), channel(0)));
        }
    }
    return image.convertToFormat(QImage::Format_ARGB32);
}

} // namespace

int main(int argc, char** argv)
{
    int size = kGrid;
    int arg = 1;
    if (argc == 4 && std::strcmp(argv[1], "--size") == 0) {
        char* end = nullptr;
        const long n = std::strtol(argv[2], &end, 10);
        if (*argv[2] == '\0' || *end != '\0' || n < 8 || n > 1024) {
            std::fprintf(stderr, "%s: the size must be a number of pixels from 8 to 1024\n", argv[0]);
            return 2;
        }
        size = int(n);
        arg = 3;
    } else if (argc != 2) {
        std::fprintf(stderr, "usage: %s [--size N] <output.png|output.ico>\n", argv[0]);
        return 2;
    }
    const QImage picture = vellox::programImage();
    if (picture.isNull() || picture.size() != QSize(kGrid, kGrid)
        || picture.format() != QImage::Format_Indexed8) {
        std::fprintf(stderr, "%s: the program's picture is not %d x %d pixels with a colour table\n",
                     argv[0], kGrid, kGrid);
        return 1;
    }
    const QImage image = size == kGrid          ? picture
                         : size % kGrid == 0    ? enlarged(picture, size / kGrid)
                                                : resampled(picture, size);
    const QString path = QString::fromLocal8Bit(argv[arg]);
    const char* format = path.endsWith(QLatin1String(".ico"), Qt::CaseInsensitive) ? "ICO" : "PNG";
    if (!image.save(path, format)) {
        std::fprintf(stderr, "%s: cannot write %s\n", argv[0], argv[arg]);
        return 1;
    }
    return 0;
}
