// Takes a picture of a rectangle of the X screen (a window with its frame) and
// writes it as a small PNG: a colour table when the picture has at most 256
// colours, as the pictures of windows do, and no text or time chunks.
//
//   vellox_grab X Y WIDTH HEIGHT OUTPUT.png

#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QScreen>
#include <QSet>

#include <algorithm>
#include <cstdio>

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 6) {
        std::fprintf(stderr, "usage: %s X Y WIDTH HEIGHT OUTPUT.png\n", argv[0]);
        return 2;
    }
    int n[4];
    for (int i = 0; i < 4; ++i) {
        bool ok = false;
        n[i] = args.at(i + 1).toInt(&ok);
        if (!ok || (i >= 2 && n[i] <= 0)) {
            std::fprintf(stderr, "%s: '%s' is not a number of pixels\n", argv[0], argv[i + 2]);
            return 2;
        }
    }
    QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen) {
        std::fprintf(stderr, "%s: no screen\n", argv[0]);
        return 1;
    }
    const QImage picture = screen->grabWindow(0, n[0], n[1], n[2], n[3]).toImage().convertToFormat(QImage::Format_RGB32);
    if (picture.size() != QSize(n[2], n[3])) {
        std::fprintf(stderr, "%s: the rectangle is not on the screen\n", argv[0]);
        return 1;
    }
    QSet<QRgb> colours;
    for (int y = 0; y < picture.height() && colours.size() <= 256; ++y) {
        const QRgb* line = reinterpret_cast<const QRgb*>(picture.constScanLine(y));
        for (int x = 0; x < picture.width(); ++x)
            colours.insert(line[x]);
    }
    QImage out = picture;
    if (colours.size() <= 256) {
        QList<QRgb> table(colours.cbegin(), colours.cend());
        std::sort(table.begin(), table.end());   // the same table for the same picture
        out = picture.convertToFormat(QImage::Format_Indexed8, table, Qt::ThresholdDither | Qt::AvoidDither);
    }
    out.setDotsPerMeterX(3780);   // 96 dots per inch
    out.setDotsPerMeterY(3780);
    if (!out.save(args.at(5), "PNG", 0)) {
        std::fprintf(stderr, "%s: cannot write %s\n", argv[0], argv[5]);
        return 1;
    }
    std::printf("%s: %d x %d, %s\n", argv[5], out.width(), out.height(),
                colours.size() <= 256 ? qPrintable(QStringLiteral("%1 colours").arg(colours.size()))
                                      : "more than 256 colours");
    return 0;
}
