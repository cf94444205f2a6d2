#include "platform/box_owner.h"

#include <QApplication>
#include <QMessageBox>
#include <QPointer>
#include <QWidget>

namespace vellox::platform {

namespace {

QPointer<QWidget>& registeredMainWindow()
{
    static QPointer<QWidget> window;
    return window;
}

// A window that may own a box: shown, and not a box that has been answered.
// A box is answered the moment its button is clicked and hides only after the
// button's signals have run, so it can still be up when the next box opens.
bool canOwn(const QWidget* window)
{
    if (!window || !window->isVisible())
        return false;
    if (const auto* box = qobject_cast<const QMessageBox*>(window))
        return box->clickedButton() == nullptr;
    return true;
}

} // namespace

void setMainWindow(QWidget* window) { registeredMainWindow() = window ? window->window() : nullptr; }

QWidget* mainWindow()
{
    if (QWidget* window = registeredMainWindow())
        return window;

    QWidget* found = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (!w->isVisible() || w->windowType() != Qt::Window)
            continue;
        if (found)
            return nullptr;  // several: none of them is the main window
        found = w;
    }
    return found;
}

QWidget* boxOwner()
{
    // The modal window shown last is the top of Qt's modal stack; that order
    // is the order of showing, not of activation.  A closing box hands on to
    // its own owner.
    QWidget* candidate = QApplication::activeModalWidget();
    while (candidate && !canOwn(candidate)) {
        QWidget* parent = candidate->parentWidget();
        candidate = parent ? parent->window() : nullptr;
    }
    if (candidate && candidate->isModal())
        return candidate;
    if (QWidget* window = mainWindow(); window && window->isVisible())
        return window;
    return candidate;
}

QIcon boxIcon(const QWidget* owner)
{
    if (const QWidget* window = mainWindow(); window && !window->windowIcon().isNull())
        return window->windowIcon();
    if (owner && !owner->window()->windowIcon().isNull())
        return owner->window()->windowIcon();
    return QApplication::windowIcon();
}

} // namespace vellox::platform
