#include "main_window/edition.h"
#include "main_window/frm_vellox.h"
#include "platform/display_check.h"
#include "platform/display_platform.h"
#include "platform/single_instance.h"

#include <QApplication>

#include <optional>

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

    // Without a display Qt would abort with a core dump: one clear line and
    // status 1 instead, also when the display Qt chose refuses it.
    if (!platform::displayAvailable(argc, argv))
        return platform::kNoDisplayStatus;
    platform::prepareDisplayPlatform(argc, argv);
    std::optional<platform::NoDisplayGuard> noDisplay;
    noDisplay.emplace();
    QApplication app(argc, argv);
    noDisplay.reset();
    QGuiApplication::setDesktopFileName(QString::fromUtf8(edition::kDesktopId));

    FrmVellox window;
    window.showAtStart();
    const int status = app.exec();
    // The window has closed: a new start may show its own at once, however
    // long the toolkit takes to end this one.
    instance.release();
    return platform::endAfterEventLoop(status);
}
