#pragma once

#include <QString>

namespace vellox::platform {

// Style values and result codes in the numbering of the Windows message box.
namespace mb {
constexpr int Ok = 0, OkCancel = 1, AbortRetryIgnore = 2, YesNoCancel = 3, YesNo = 4,
              RetryCancel = 5;
constexpr int IconCritical = 16, IconQuestion = 32, IconExclamation = 48, IconInformation = 64;
constexpr int DefButton1 = 0, DefButton2 = 256, DefButton3 = 512;
// The parts of a style value.
constexpr int ButtonsMask = 0x0F, IconMask = 0xF0, DefButtonMask = 0xF00;
constexpr int IdOk = 1, IdCancel = 2, IdAbort = 3, IdRetry = 4, IdIgnore = 5, IdYes = 6, IdNo = 7;
} // namespace mb

// The application title, which heads a box that names no title of its own.
inline QString applicationTitle() { return QStringLiteral("Vellox"); }

// A modal message box owned by a window of the program: the modal dialog
// shown last, else the main window (platform/box_owner.h).
class MessageBox {
public:
    virtual ~MessageBox() = default;

    // Shows `prompt` with the icon, button set and default button that `style`
    // adds up, under `title` (the application title when empty), and returns
    // the code of the button that closed it.
    virtual int show(const QString& prompt, int style, const QString& title = QString()) = 0;
};

} // namespace vellox::platform
