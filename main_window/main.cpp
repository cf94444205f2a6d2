#include "main_window/edition.h"
#include "main_window/frm_vellox.h"
#include "platform/display_platform.h"
#include "platform/single_instance.h"

#include <QApplication>

int main(int argc, char* argv[])
{
    using namespace vellox;

    QCoreApplication::setApplicationName(QString::fromUtf8(edition::kName));
    QCoreApplication::setApplicationVersion(QString::fromUtf8(edition::kVersion));

    // One instance of each edition for each user: a later start ends here,
    // silently, before it opens a window or even the display.
    platform::SingleInstance instance(QString::fromUtf8(edition::kProgram));
    if (!instance.isFirst())
        return 0;

    platform::prepareDisplayPlatform(argc, argv);
    QApplication app(argc, argv);
    QGuiApplication::setDesktopFileName(QString::fromUtf8(edition::kDesktopId));

    FrmVellox window;
    window.showAtStart();
    const int status = app.exec();
    // The window has closed: a new start may show its own at once, however
    // long the toolkit takes to end this one.
    instance.release();
    return platform::endAfterEventLoop(status);
}
