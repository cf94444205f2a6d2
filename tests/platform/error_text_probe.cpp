// Prints the platform's description of each errno value given as an
// argument, one a line, in UTF-8, from a fresh process: glibc keeps the
// translations it has given out for the life of a process, so every locale
// mix of the test needs a process of its own.
//
//     error_text_probe [--strerror-first] ERRNO...
//
// The process locale is set from the environment, as the program's
// QApplication sets it.  --strerror-first asks libc for each description in
// that process locale before describeErrno does, as other code in the program
// (Qt's error strings) may.

#include "platform/error.h"

#include <QCoreApplication>

#include <cstdio>
#include <cstring>

using namespace Qt::StringLiterals;

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    const bool strerrorFirst = args.removeAll(u"--strerror-first"_s) > 0;

    for (const QString& arg : args) {
        const int err = arg.toInt();
        if (strerrorFirst)
            (void)std::strerror(err);
        const QByteArray text = vellox::platform::describeErrno(err).toUtf8();
        std::fwrite(text.constData(), 1, size_t(text.size()), stdout);
        std::fputc('\n', stdout);
    }
    return 0;
}
