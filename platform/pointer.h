#pragma once

class QWidget;

namespace vellox::platform {

// The mouse pointer over a window.  The change shows at once, also while the
// caller keeps the event loop from running.  The hourglass stays over the
// window while a box that the window owns is up, until setDefault.
class Pointer {
public:
    virtual ~Pointer() = default;
    virtual void setHourglass(QWidget* window) = 0;
    virtual void setDefault(QWidget* window) = 0;
};

} // namespace vellox::platform
