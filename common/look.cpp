/*
 * Turns twip measures into pixels, and supplies the fonts, the program's picture and the desktop
 * colours. Nothing is cached: each call reads the DPI or palette anew, so a result kept by a
 * caller does not follow a later change.
 */
#include "common/look.h"

#include <QGuiApplication>
#include <QPainter>
#include <QPalette>
#include <QScreen>
#include <QWidget>

#include <cmath>

namespace vellox {

int twipsToPixels(int twips, const QWidget* widget)
{
    // Stays at 96 only when there is neither a widget nor a primary screen.
    double dpi = 96.0;
    if (widget)
        dpi = widget->logicalDpiX();
    else if (const QScreen* screen = QGuiApplication::primaryScreen())
        dpi = screen->logicalDotsPerInchX();
    // At 144 dpi, 120 twips are 8 pixels at 96 dpi, scaled by 1.5 to 12.
    return int(std::lround(twips / 15.0 * dpi / 96.0));
}

QRect twipsRect(int left, int top, int width, int height, const QWidget* widget)
{
    // Each value is rounded by itself: at 96 dpi a left and width of 8 twips give 1 and 1, so the
    // right edge lies at 2, though 16 twips alone give 1.
    return {twipsToPixels(left, widget), twipsToPixels(top, widget), twipsToPixels(width, widget),
            twipsToPixels(height, widget)};
}

namespace {

QFont japaneseFont(const QStringList& families, double pointSize)
{
    QFont font;
    // Order matters: Qt prefers the earlier families.
    font.setFamilies(families);
    font.setPointSizeF(pointSize);
    font.setWeight(QFont::Normal);
    return font;
}

} // namespace

QFont gothicFont(double pointSize)
{
    return japaneseFont({QStringLiteral("ＭＳ ゴシック"), QStringLiteral("MS Gothic"),
                         QStringLiteral("IPAGothic"), QStringLiteral("Noto Sans Mono CJK JP"),
                         QStringLiteral("Noto Sans CJK JP")},
                        pointSize);
}

QFont pGothicFont(double pointSize)
{
    return japaneseFont({QStringLiteral("ＭＳ Ｐゴシック"), QStringLiteral("MS PGothic"),
                         QStringLiteral("IPAPGothic"), QStringLiteral("Noto Sans CJK JP")},
                        pointSize);
}

QImage programImage()
{
    // Palette and geometry are also those of packaging/vellox.svg.
    const QColor outline(0x00, 0x00, 0x00);
    const QColor paleGreen(0xC0, 0xFF, 0xC0);
    const QColor paleYellow(0xFF, 0xFF, 0xC0);

    QImage image(32, 32, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setPen(outline);
    p.setBrush(paleGreen);
    // The one-pixel outline adds to the size: 21 covers 22 pixels, columns 8 to 29.
    p.drawRect(8, 2, 21, 21);   // the larger box, behind
    p.setBrush(paleYellow);
    p.drawRect(2, 14, 15, 15);  // the small box, in front
    p.end();
    // An explicit colour table keeps the colours exact; the picture needs
    // four of the sixteen entries that a 16-colour icon may hold.
    const QList<QRgb> table{qRgba(0, 0, 0, 0), outline.rgb(), paleGreen.rgb(), paleYellow.rgb()};
    // Without antialiasing each pixel already has a table colour, so the conversion blends
    // nothing.
    return image.convertToFormat(QImage::Format_Indexed8, table, Qt::ThresholdDither);
}

QIcon programIcon() { return QIcon(QPixmap::fromImage(programImage())); }

QColor windowBackgroundColor() { return QGuiApplication::palette().color(QPalette::Base); }

QColor buttonFaceColor() { return QGuiApplication::palette().color(QPalette::Button); }

} // namespace vellox
