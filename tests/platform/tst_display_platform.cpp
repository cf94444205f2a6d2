/*
 * Runs two table-driven tests of how the Qt platform plugin is picked. The first fills a
 * DisplayEnvironment by hand and compares the string that chooseQtPlatform returns, so it touches
 * no process state. The second sets real environment variables, calls prepareDisplayPlatform with
 * an argv, and reads back QT_QPA_PLATFORM and the SIGPIPE action. Since that state belongs to the
 * whole process, the second test saves the four variables first and puts them back before it
 * checks anything.
 */
#include "platform/display_platform.h"

#include <QtTest>

#include <csignal>
#include <vector>

using vellox::platform::chooseQtPlatform;
using vellox::platform::DisplayEnvironment;
using vellox::platform::prepareDisplayPlatform;

// The display platform is chosen from the environment alone, before any
// QApplication: this test makes none.
class TestDisplayPlatform : public QObject {
    Q_OBJECT

private slots:
    // Qt Test calls a slot once for each row that the slot of the same name with "_data" adds, so
    // the two names must stay in step.
    void choosesFromTheEnvironment_data();
    void choosesFromTheEnvironment();
    void setsTheProcessEnvironment_data();
    void setsTheProcessEnvironment();
};

void TestDisplayPlatform::choosesFromTheEnvironment_data()
{
    QTest::addColumn<QString>("display");
    QTest::addColumn<QString>("waylandDisplay");
    QTest::addColumn<QString>("qpaPlatform");
    QTest::addColumn<QString>("sessionType");
    QTest::addColumn<bool>("platformArgument");
    // An empty string means that no platform is forced. A list such as "xcb;wayland" is tried by
    // Qt from left to right.
    QTest::addColumn<QString>("chosen");

    // An X server: X, with native Wayland behind it where a compositor is.
    QTest::newRow("X11 session") << ":0" << "" << "" << "x11" << false << "xcb";
    QTest::newRow("X server, no session type") << ":0" << "" << "" << "" << false << "xcb";
    QTest::newRow("Wayland session with Xwayland")
        << ":0" << "wayland-0" << "" << "wayland" << false << "xcb;wayland";
    QTest::newRow("Xwayland, no session type")
        << ":1" << "wayland-1" << "" << "" << false << "xcb;wayland";
    // One sign of a compositor is enough: here the session type alone adds the fallback, and in
    // the row above WAYLAND_DISPLAY alone does.
    QTest::newRow("Wayland session type, no WAYLAND_DISPLAY")
        << ":0" << "" << "" << "wayland" << false << "xcb;wayland";
    QTest::newRow("X11 session type, WAYLAND_DISPLAY left over")
        << ":0" << "wayland-0" << "" << "x11" << false << "xcb;wayland";

    // No X server: Qt's own choice (native Wayland, or its error).
    QTest::newRow("Wayland without Xwayland")
        << "" << "wayland-0" << "" << "wayland" << false << "";
    QTest::newRow("WAYLAND_DISPLAY alone") << "" << "wayland-0" << "" << "" << false << "";
    QTest::newRow("nothing (a console)") << "" << "" << "" << "" << false << "";
    QTest::newRow("X11 session type, no DISPLAY") << "" << "" << "" << "x11" << false << "";

    // The user's own choice stands, whatever else is there.
    QTest::newRow("QT_QPA_PLATFORM=wayland")
        << ":0" << "wayland-0" << "wayland" << "wayland" << false << "";
    QTest::newRow("QT_QPA_PLATFORM=offscreen") << ":0" << "" << "offscreen" << "" << false << "";
    QTest::newRow("QT_QPA_PLATFORM list")
        << ":0" << "wayland-0" << "wayland;xcb" << "" << false << "";
    QTest::newRow("-platform") << ":0" << "wayland-0" << "" << "wayland" << true << "";
    QTest::newRow("-platform, no display") << "" << "" << "" << "" << true << "";
}

void TestDisplayPlatform::choosesFromTheEnvironment()
{
    QFETCH(QString, display);
    QFETCH(QString, waylandDisplay);
    QFETCH(QString, qpaPlatform);
    QFETCH(QString, sessionType);
    QFETCH(bool, platformArgument);
    QFETCH(QString, chosen);

    // The strings go in as they are, with an unset variable given as an empty one; telling the two
    // apart matters only in the other test.
    DisplayEnvironment environment;
    environment.display = display.toStdString();
    environment.waylandDisplay = waylandDisplay.toStdString();
    environment.qpaPlatform = qpaPlatform.toStdString();
    environment.sessionType = sessionType.toStdString();
    environment.platformArgument = platformArgument;
    QCOMPARE(QString::fromStdString(chooseQtPlatform(environment)), chosen);
}

// Whichever platform the program is given, it leaves SIGPIPE ignored: a
// server that drops the connection must not end the process by that signal
// (libxcb writes without suppressing it).
void TestDisplayPlatform::setsTheProcessEnvironment_data()
{
    QTest::addColumn<QStringList>("arguments");
    // The marker is needed because an empty value is a case of its own, with a row below.
    QTest::addColumn<QString>("qpaBefore"); // "-" for unset
    QTest::addColumn<QString>("qpaAfter");  // "-" for unset

    QTest::newRow("no option") << QStringList{"vellox"} << "-" << "xcb;wayland";
    QTest::newRow("empty QT_QPA_PLATFORM counts as unset")
        << QStringList{"vellox"} << "" << "xcb;wayland";
    QTest::newRow("the user's QT_QPA_PLATFORM")
        << QStringList{"vellox"} << "wayland" << "wayland";
    // With the option given, the variable must stay unset: the choice is left to the command line
    // and not written to the environment.
    QTest::newRow("-platform")
        << QStringList{"vellox", "-platform", "wayland"} << "-" << "-";
    QTest::newRow("--platform")
        << QStringList{"vellox", "--platform", "wayland"} << "-" << "-";
    // The scan for options has to start at argv[1]. Here argv[0] is "-platform", which must not
    // count, so the result is the same as with no option.
    QTest::newRow("the program's own name is no option")
        << QStringList{"-platform"} << "-" << "xcb;wayland";
}

void TestDisplayPlatform::setsTheProcessEnvironment()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, qpaBefore);
    QFETCH(QString, qpaAfter);

    // qgetenv gives a null array for an unset variable and an empty, non-null one for a variable
    // set to nothing; the restoring loop relies on that difference.
    const QByteArray saved[] = {qgetenv("DISPLAY"), qgetenv("WAYLAND_DISPLAY"),
                                qgetenv("QT_QPA_PLATFORM"), qgetenv("XDG_SESSION_TYPE")};
    // Fixed values make the outcome independent of the machine: an X server and a compositor both
    // seem present, so the choice without a user's wish is "xcb;wayland".
    qputenv("DISPLAY", ":9");
    qputenv("WAYLAND_DISPLAY", "wayland-9");
    qunsetenv("XDG_SESSION_TYPE");
    if (qpaBefore == "-")
        qunsetenv("QT_QPA_PLATFORM");
    else
        qputenv("QT_QPA_PLATFORM", qpaBefore.toUtf8());

    // The byte arrays own the characters that argv points into, so they must outlive the call. The
    // closing null pointer follows the form of main's argv and is not counted in argc.
    std::vector<QByteArray> storage;
    std::vector<char*> argv;
    for (const QString& argument : arguments)
        storage.push_back(argument.toUtf8());
    for (QByteArray& argument : storage)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    // A test run may inherit SIGPIPE as ignored. Starting from the default action makes the check
    // below prove that the call itself changed it.
    std::signal(SIGPIPE, SIG_DFL);
    prepareDisplayPlatform(int(storage.size()), argv.data());
    struct sigaction pipeAction {};
    ::sigaction(SIGPIPE, nullptr, &pipeAction);

    const bool set = qEnvironmentVariableIsSet("QT_QPA_PLATFORM");
    const QString after = set ? qEnvironmentVariable("QT_QPA_PLATFORM") : QStringLiteral("-");

    // The names stand in the same order as the values in saved, since the loop pairs them by
    // index.
    const char* names[] = {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "XDG_SESSION_TYPE"};
    for (int i = 0; i < 4; ++i) {
        if (saved[i].isNull())
            qunsetenv(names[i]);
        else
            qputenv(names[i], saved[i]);
    }
    // The checks come last because a failing QCOMPARE returns from the function at once, which
    // would skip the restoring above.
    QCOMPARE(after, qpaAfter);
    QVERIFY2(pipeAction.sa_handler == SIG_IGN, "SIGPIPE is not ignored");
}

QTEST_APPLESS_MAIN(TestDisplayPlatform)
#include "tst_display_platform.moc"
