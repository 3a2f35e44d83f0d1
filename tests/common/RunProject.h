#pragma once

#include "common/Recorders.h"
#include "common/TestFiles.h"
#include "engine/run/GenerationRun.h"

#include <QDir>
#include <QStringList>
#include <QTemporaryDir>

namespace zelvaro::test {

// A project in a folder of its own: one template, an empty save folder "out", and the run's
// events recorded. For the suites that run the whole generation.
struct RunProject
{
    QTemporaryDir dir;
    ProjectSettings settings;
    RecordingObserver observer;

    explicit RunProject(const QByteArray &pageTemplate = "%%key word%%")
    {
        settings.templateFolder = makeDir(dir.filePath("t"));
        writeFile(dir.filePath("t/page.txt"), pageTemplate);
        settings.saveFolder = makeDir(dir.filePath("out"));
    }
    RunOutcome run(quint64 seed = 1)
    {
        RandomSource random(seed);
        return makePages(settings, random, observer);
    }
    QString out(const QString &name) const { return dir.filePath("out/" + name); }
    // The names in the save folder, hidden ones too, sorted.
    QStringList written() const
    {
        QStringList names = QDir(dir.filePath("out")).entryList(QDir::Files | QDir::Hidden);
        names.sort();
        return names;
    }
};

} // namespace zelvaro::test
