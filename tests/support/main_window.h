#pragma once

// The main window under test: the window of the edition the test is compiled
// for (kFill), shown as main() shows it, with a recording message box in place
// of the system's.  For the tests of one window library; a test class derives
// from QObject first and from MainWindowFixture second.

#include "main_window/frm_vellox.h"

#include "common/text_box.h"
#include "folder_chooser/frm_file_ref.h"
#include "platform/services.h"
#include "tests/support/controls.h"
#include "tests/support/doubles.h"

#include <QApplication>
#include <QComboBox>
#include <QPushButton>
#include <QTimer>
#include <QtTest>

#include <functional>
#include <memory>

namespace vellox::testing {

// Whether the window library that the test links is the fill-character
// edition: it comes with the library's public VELLOX_ZERO_EDITION
// (main_window/editions.cmake).  The tests choose by it at run time, so that
// each edition's test compiles the other's cases too.
inline constexpr bool kFill = !VELLOX_ZERO_EDITION;

// Answers the next modal dialog (the folder chooser) once it is up.
inline void whenChooserIsUp(std::function<void(FrmFileRef*)> action)
{
    QTimer::singleShot(0, [action] {
        auto* chooser = qobject_cast<FrmFileRef*>(QApplication::activeModalWidget());
        QVERIFY(chooser);
        action(chooser);
    });
}

class MainWindowFixture {
protected:
    // From the test's init() and cleanup().
    void startWindow()
    {
        box_ = RecordingMessageBox();
        services_ = std::make_unique<platform::ServicesOverride>(
            platform::Services{.messageBox = &box_});
        window_ = std::make_unique<FrmVellox>();
        window_->showAtStart();
        QVERIFY(QTest::qWaitForWindowActive(window_.get()));
    }
    void stopWindow()
    {
        window_.reset();
        services_.reset();
    }

    template <typename T = QWidget>
    T* child(const char* name) const
    {
        return controlOf<T>(window_.get(), name);
    }

    // The user presses 作成 with the keyboard: the button takes the focus
    // first, as it does for a click of the mouse.
    void pressMake()
    {
        auto* make = child<QPushButton>("CmdMake");
        make->setFocus();
        QTest::keyClick(make, Qt::Key_Space);
    }

    // The size, the unit's index and, in the fill edition, the fill character.
    void setInputs(const QString& size, int unit, const QString& fill)
    {
        child<TextBox>("TxtByte")->setText(size);
        child<QComboBox>("CmbByte")->setCurrentIndex(unit);
        if (kFill)
            child<TextBox>("TxtChar")->setText(fill);
    }

    RecordingMessageBox box_;
    std::unique_ptr<platform::ServicesOverride> services_;
    std::unique_ptr<FrmVellox> window_;
};

} // namespace vellox::testing
