#include "platform/box_owner.h"
#include "platform/message_box.h"
#include "platform/services.h"

#include <QWidget>

#include <windows.h>
// windows.h names MessageBoxW "MessageBox" too; here the name is the service's.
#undef MessageBox

// The message box of the Windows build: the system's own MessageBoxW, given
// the style value unchanged, since its numbering is the system's.  The
// system draws the icon and the buttons with their captions in the user's
// language, answers Escape and the close button as Windows users know, and
// returns the code of the button pressed.
namespace vellox::platform {

namespace {

class WinMessageBox final : public MessageBox {
public:
    int show(const QString& prompt, int style, const QString& title) override
    {
        // Owned by a window of the program, found by rule: the system keeps
        // the owner from taking input while the box is up and puts the box
        // in front of it.  With no window shown the box stands alone.
        HWND owner = nullptr;
        if (QWidget* window = boxOwner())
            owner = reinterpret_cast<HWND>(window->window()->winId());
        // A window of a platform without system windows (offscreen) has an
        // id that is no window handle.
        if (owner && !IsWindow(owner))
            owner = nullptr;

        const QString caption = title.isEmpty() ? applicationTitle() : title;
        return MessageBoxW(owner, reinterpret_cast<const wchar_t*>(prompt.utf16()),
                           reinterpret_cast<const wchar_t*>(caption.utf16()), UINT(style));
    }
};

} // namespace

MessageBox& realMessageBox()
{
    static WinMessageBox box;
    return box;
}

} // namespace vellox::platform
