#pragma once

#include <QString>
#include <QTest>
#include <QWidget>
#include <QtGlobal>

namespace vellox::testing {

// The control of `window` with this object name ("TxtByte", "CmdMake"); a test
// that asks for one the window lacks ends at once.
template <typename T = QWidget>
T* controlOf(const QWidget* window, const char* name)
{
    T* w = window->findChild<T*>(QString::fromLatin1(name));
    if (!w)
        qFatal("no control %s", name);
    return w;
}

// Shows `window` (again) and makes it the active window, as a click on it
// does; false when it does not become active.
[[nodiscard]] inline bool showActive(QWidget* window)
{
    window->show();
    window->activateWindow();
    return QTest::qWaitForWindowActive(window);
}

} // namespace vellox::testing
