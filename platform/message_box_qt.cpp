/*
 * Shows prompts in Qt's modal information box, without an owner window, through one shared service
 * object.
 */
#include "platform/message_box.h"
#include "platform/services.h"

#include <QMessageBox>

// Placeholder until the Japanese message box lands.
namespace vellox::platform {

QString applicationTitle() { return QStringLiteral("Vellox"); }

namespace {
class QtMessageBox final : public MessageBox {
public:
    int show(const QString& prompt, int, const QString& title) override
    {
        QMessageBox::information(nullptr, title.isEmpty() ? applicationTitle() : title, prompt);
        // Reached however the box was closed, Escape included, so the answer is 1 each time.
        return mb::IdOk;
    }
};
} // namespace

MessageBox& realMessageBox()
{
    // Built on the first call and kept until the program exits.
    static QtMessageBox box;
    return box;
}

} // namespace vellox::platform
