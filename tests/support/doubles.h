#pragma once

// Test doubles of the platform services.  Install them with
// vellox::platform::ServicesOverride for the length of a test.

#include "platform/file_system.h"
#include "platform/message_box.h"
#include "platform/pointer.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

class QWidget;

namespace vellox::testing {

// Records every box and answers with scripted codes: the front of `answers`
// for each box, 1 (OK) once they are used up.  `onShow` runs while the box
// is "up", so a test can look at the state of the program at that moment.
class RecordingMessageBox : public platform::MessageBox {
public:
    struct Call {
        QString prompt;
        int style;
        QString title;
    };

    int show(const QString& prompt, int style, const QString& title) override;

    QList<Call> calls;
    QList<int> answers;
    std::function<void(const Call&)> onShow;
};

// Records the pointer changes, in order, as "hourglass" and "default".
class RecordingPointer : public platform::Pointer {
public:
    void setHourglass(QWidget* window) override;
    void setDefault(QWidget* window) override;

    bool busy() const { return !events.isEmpty() && events.last() == QLatin1String("hourglass"); }

    QStringList events;
    QList<QWidget*> windows;
};

// Records the calls of the writer and writes nothing.  A call can be made to
// fail by naming it in `failOn` ("open", "write", "setLength", "close").
class RecordingFileSystem : public platform::FileSystem {
public:
    struct Write {
        QByteArray block;
        qint64 count;
        qint64 bytes() const { return block.size() * count; }
    };

    platform::FileHandle freeHandle() override;
    void openForWrite(platform::FileHandle handle, const QString& path) override;
    void writeRepeated(platform::FileHandle handle, QByteArrayView block, qint64 count) override;
    void setLength(platform::FileHandle handle, qint64 length) override;
    void close(platform::FileHandle handle) override;

    QStringList log;  // "open <path>", "write <bytes>", "setLength <n>", "close"
    QList<Write> writes;
    QString openedPath;
    bool isOpen = false;
    QString failOn;
    QString failure = QStringLiteral("recorded failure");
};

} // namespace vellox::testing
