#pragma once

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

// Runs holder_win.exe (beside the test program) with `args` and waits until
// it says that it holds what it was asked to: true when it does, within
// 30 seconds.  The process ends with the object, killed.
class Holder {
public:
    explicit Holder(const QStringList& args)
    {
        const QString ready = dir_.filePath(QStringLiteral("ready"));
        process_.start(QCoreApplication::applicationDirPath() + QStringLiteral("/holder_win.exe"),
                       QStringList{ready} + args);
        const QDeadlineTimer deadline(30000);
        while (!deadline.hasExpired() && process_.state() != QProcess::NotRunning) {
            if (QFileInfo::exists(ready)) {
                holds_ = true;
                break;
            }
            QTest::qWait(20);
        }
    }
    ~Holder() { end(); }

    bool holds() const { return holds_; }
    QString failure() const
    {
        return QStringLiteral("holder_win: %1, exit code %2")
            .arg(process_.errorString())
            .arg(process_.exitCode());
    }

    // Ends the process as a crash would, and waits until it has gone.
    void end()
    {
        if (process_.state() != QProcess::NotRunning) {
            process_.kill();
            process_.waitForFinished(30000);
        }
    }

private:
    QTemporaryDir dir_;
    QProcess process_;
    bool holds_ = false;
};
