#pragma once

#include "settings/UserPrompts.h"
#include "engine/RunObserver.h"

#include <QDir>
#include <QFile>
#include <QStringList>
#include <QTest>

namespace zelvaro::test {

// Writes bytes to path, creating the folders on the way.
inline QString WriteFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(path.section(u'/', 0, -2));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        qFatal("cannot write fixture %s", qPrintable(path));
    file.write(bytes);
    return path;
}

inline QByteArray ReadFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

inline QString MakeDir(const QString &path)
{
    QDir().mkpath(path);
    return path;
}

// Records what the core shows and answers questions from a script.
class RecordingPrompts : public UserPrompts
{
public:
    void inform(const QString &text) override { Shown.append(text); }
    bool confirm(const QString &text) override
    {
        Shown.append(text);
        return Answer;
    }
    QStringList Shown;
    bool Answer = true;
};

// Records the run as its events arrive.
class RecordingObserver : public RunObserver
{
public:
    void runStarted(int total) override { Events.append(QStringLiteral("busy %1").arg(total)); }
    void pageWritten(int written, int total) override
    {
        Events.append(QStringLiteral("page %1/%2").arg(written).arg(total));
    }
    void runEnded() override { Events.append(QStringLiteral("idle")); }
    void runFailed(const RunFailure &failure) override
    {
        Events.append(QStringLiteral("failed"));
        Failure = failure;
    }
    QStringList Events;
    RunFailure Failure;
};

} // namespace zelvaro::test
