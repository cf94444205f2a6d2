// The X primary selection for the real-window tests: prints its text in
// UTF-8, or with --clear takes the selection and ends, so that it has no
// owner any more and a later read cannot see an older text.
//
//     vellox_e2e_selection [--clear]

#include <QClipboard>
#include <QGuiApplication>
#include <QTimer>

#include <cstdio>

using namespace Qt::StringLiterals;

int main(int argc, char* argv[])
{
    QGuiApplication app(argc, argv);
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (app.arguments().contains(u"--clear"_s)) {
        clipboard->setText(u"-"_s, QClipboard::Selection);
        // Let the ownership reach the server before the window that holds it
        // goes with the process.
        QTimer::singleShot(100, &app, &QCoreApplication::quit);
        return app.exec();
    }
    const QByteArray text = clipboard->text(QClipboard::Selection).toUtf8();
    std::fwrite(text.constData(), 1, size_t(text.size()), stdout);
    return 0;
}
