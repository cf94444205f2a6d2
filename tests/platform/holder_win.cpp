// A second process for the Windows platform tests: it takes a hold on
// something, says so by creating a marker file, and keeps the hold until it
// is ended (or after a minute at the latest).
//
//   holder_win READY file PATH             holds PATH open with share mode 0
//   holder_win READY instance PROGRAM TAG  is the first SingleInstance
#include "platform/single_instance.h"

#include <QCoreApplication>
#include <QFile>
#include <QStringList>

#include <memory>

#include <windows.h>

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    if (args.size() < 4)
        return 2;
    const QString ready = args[1];
    const QString kind = args[2];

    HANDLE file = INVALID_HANDLE_VALUE;
    std::unique_ptr<vellox::platform::SingleInstance> instance;
    if (kind == QLatin1String("file")) {
        file = CreateFileW(reinterpret_cast<const wchar_t*>(args[3].utf16()), GENERIC_WRITE, 0,
                           nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file == INVALID_HANDLE_VALUE)
            return 3;
    } else if (kind == QLatin1String("instance") && args.size() >= 5) {
        instance = std::make_unique<vellox::platform::SingleInstance>(args[3], args[4]);
        if (!instance->isFirst())
            return 4;
    } else {
        return 2;
    }

    QFile marker(ready);
    if (!marker.open(QIODevice::WriteOnly))
        return 5;
    marker.close();
    Sleep(60000);
    if (file != INVALID_HANDLE_VALUE)
        CloseHandle(file);
    return 0;
}
