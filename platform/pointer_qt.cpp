#include "platform/pointer.h"
#include "platform/services.h"

#include <QWidget>

namespace vellox::platform {
namespace {

// The window's own cursor.  Qt sends the change to the window system at once
// (on X it flushes the connection itself), so it shows while the long work
// that follows keeps the event loop from running.
class QtPointer final : public Pointer {
public:
    void setHourglass(QWidget* window) override
    {
        if (window)
            window->setCursor(Qt::WaitCursor);
    }

    void setDefault(QWidget* window) override
    {
        if (window)
            window->unsetCursor();
    }
};

} // namespace

Pointer& realPointer()
{
    static QtPointer p;
    return p;
}

} // namespace vellox::platform
