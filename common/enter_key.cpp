#include "common/enter_key.h"

#include <QEvent>
#include <QKeyEvent>
#include <QObject>
#include <QPushButton>

namespace vellox {

namespace {

bool isEnter(const QKeyEvent* key)
{
    const Qt::KeyboardModifiers modifiers = key->modifiers() & ~Qt::KeypadModifier;
    return modifiers == Qt::NoModifier
           && (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter);
}

// Sits on one button.  QPushButton itself answers Enter only as a default
// button; this answers it on the focused button alone.
class EnterPresses final : public QObject {
public:
    explicit EnterPresses(QPushButton* button) : QObject(button), button_(button) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched != button_)
            return false;
        if (event->type() != QEvent::KeyPress)
            return false;
        auto* key = static_cast<QKeyEvent*>(event);
        if (!isEnter(key))
            return false;
        // One press for one keystroke: a held key does not repeat the command.
        if (!key->isAutoRepeat() && button_->isEnabled())
            button_->click();
        return true;
    }

private:
    QPushButton* button_;
};

} // namespace

void pressOnEnter(QPushButton* button)
{
    if (!button)
        return;
    button->setAutoDefault(false);
    button->setDefault(false);
    button->installEventFilter(new EnterPresses(button));
}

} // namespace vellox
