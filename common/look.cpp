#include "common/look.h"

#include "platform/display_platform.h"

#include <QEvent>
#include <QGuiApplication>
#include <QPainter>
#include <QPointer>
#include <QScreen>
#include <QWidget>
#include <QWindow>

#include <cmath>

namespace vellox {

int twipsToPixels(int twips, const QWidget* widget)
{
    double dpi = 96.0;
    if (widget)
        dpi = widget->logicalDpiX();
    else if (const QScreen* screen = QGuiApplication::primaryScreen())
        dpi = screen->logicalDotsPerInchX();
    return int(std::lround(twips / 15.0 * dpi / 96.0));
}

QRect twipsRect(int left, int top, int width, int height, const QWidget* widget)
{
    return {twipsToPixels(left, widget), twipsToPixels(top, widget), twipsToPixels(width, widget),
            twipsToPixels(height, widget)};
}

namespace {

// The place of the frame's top-left corner that centres the frame.
QPoint centredFrameCorner(const QWindow* window, const QScreen* screen)
{
    QRect frame(QPoint(), window->size().grownBy(platform::windowFrameMargins(window)));
    frame.moveCenter(screen->availableGeometry().center());
    return frame.topLeft();
}

// Once the window is exposed, its frame is known and so is where it really
// stands: the window server's answer for the client area, less the frame's
// margins.  X11 window managers differ in how they read a position that a
// program asks for (of the frame or of the client area, by the window's
// gravity), and they may still move the window after its first exposure, so
// the window is moved by what is still missing, as often as it stands
// elsewhere, until it is centred (a few times at most).
class CentreWhenFramed final : public QObject {
public:
    CentreWhenFramed(QWindow* window, const QScreen* screen) : QObject(window), screen_(screen)
    {
        window->installEventFilter(this);
    }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        auto* window = static_cast<QWindow*>(watched);
        if ((event->type() != QEvent::Expose && event->type() != QEvent::Move)
            || !window->isExposed())
            return false;
        const QPoint missing = screen_ ? stillMissing(window) : QPoint();
        if (missing.isNull() || ++moves_ > kMostMoves) {
            window->removeEventFilter(this);
            deleteLater();
        } else {
            window->setPosition(window->position() + missing);
        }
        return false;
    }

private:
    static constexpr int kMostMoves = 3;

    QPoint stillMissing(const QWindow* window) const
    {
        const QMargins margins = platform::windowFrameMargins(window);
        const QPoint frameCorner =
            window->mapToGlobal(QPoint(0, 0)) - QPoint(margins.left(), margins.top());
        return centredFrameCorner(window, screen_) - frameCorner;
    }

    QPointer<const QScreen> screen_;
    int moves_ = 0;
};

} // namespace

void centreOnScreen(QWidget* window, const QScreen* screen)
{
    if (!window)
        return;
    if (!screen)
        screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    window->winId();  // the native window, whose frame the platform may know
    QWindow* handle = window->windowHandle();
    const QMargins margins = platform::windowFrameMargins(handle);
    handle->setPosition(centredFrameCorner(handle, screen) + QPoint(margins.left(), margins.top()));
    new CentreWhenFramed(handle, screen);
}

namespace {

QFont japaneseFont(const QStringList& families, double pointSize)
{
    QFont font;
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
    p.drawRect(8, 2, 21, 21);   // the larger box, behind
    p.setBrush(paleYellow);
    p.drawRect(2, 14, 15, 15);  // the small box, in front
    p.end();
    // An explicit colour table keeps the colours exact; the picture needs
    // four of the sixteen entries that a 16-colour icon may hold.
    const QList<QRgb> table{qRgba(0, 0, 0, 0), outline.rgb(), paleGreen.rgb(), paleYellow.rgb()};
    return image.convertToFormat(QImage::Format_Indexed8, table, Qt::ThresholdDither);
}

QIcon programIcon() { return QIcon(QPixmap::fromImage(programImage())); }

} // namespace vellox
