#include "platform/input_method.h"
#include "platform/input_method_p.h"

#include <QWidget>

#include <windows.h>
#include <imm.h>

namespace vellox::platform {
namespace {

// The window's input context: the one Qt associates with the window while a
// box that takes the input method has the focus.  Null when the window has
// none (no IME installed, or the focus is in a box without one).
class InputContext {
public:
    explicit InputContext(QWidget* box)
        : window_(box && box->window() ? HWND(box->window()->winId()) : nullptr),
          context_(window_ ? ImmGetContext(window_) : nullptr)
    {
    }
    ~InputContext()
    {
        if (context_)
            ImmReleaseContext(window_, context_);
    }
    InputContext(const InputContext&) = delete;
    InputContext& operator=(const InputContext&) = delete;

    HIMC get() const { return context_; }

private:
    HWND window_;
    HIMC context_;
};

void setOpenStatus(QWidget* box, bool open)
{
    const InputContext context(box);
    if (context.get())
        ImmSetOpenStatus(context.get(), open ? TRUE : FALSE);
}

} // namespace

void switchInputMethodOff(QWidget* box) { setOpenStatus(box, false); }
void switchInputMethodOn(QWidget* box) { setOpenStatus(box, true); }

bool inputMethodOpen(QWidget* box)
{
    const InputContext context(box);
    return context.get() && ImmGetOpenStatus(context.get());
}

} // namespace vellox::platform
