// A hand-edited settings file: loading never fails on content, gives codes the program knows,
// and what it loads saves and loads back the same.
#include "FuzzCheck.h"
#include "settings/SettingsStore.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>

using namespace zelvaro;

namespace {

QTemporaryDir *config = nullptr;

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    // Saving syncs the file to disk; in memory that costs nothing, and the fuzzer runs faster.
    const QString shm = QStringLiteral("/dev/shm");
    config = QFileInfo(shm).isWritable()
        ? new QTemporaryDir(shm + QStringLiteral("/zelvaro-fuzz-XXXXXX"))
        : new QTemporaryDir;
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(config->path()));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // A new name for every input: QSettings keeps files it has read, keyed by name and time.
    static quint64 count = 0;
    const QString name = QStringLiteral("store%1").arg(++count);
    const SettingsStore store(name);
    QDir().mkpath(config->path() + u'/' + name);
    QFile file(store.fileName());
    FUZZ_CHECK(file.open(QIODevice::WriteOnly));
    FUZZ_CHECK(file.write(reinterpret_cast<const char *>(data), qint64(size)) == qint64(size));
    file.close();

    ProjectSettings loaded;
    loaded.linkCount = QStringLiteral("kept");
    FUZZ_CHECK(store.load(loaded));
    FUZZ_CHECK(loaded.pageKind == PageKind::Php || loaded.pageKind == PageKind::Html
        || loaded.pageKind == PageKind::Htm);
    if (loaded.linkMode == LinkMode::Random)
        FUZZ_CHECK(loaded.linkCount == QStringLiteral("kept"));

    FUZZ_CHECK(QFile::remove(store.fileName()));
    FUZZ_CHECK(store.save(loaded));
    ProjectSettings again;
    again.linkCount = QStringLiteral("kept");
    FUZZ_CHECK(store.load(again));
    FUZZ_CHECK(SettingsStore::storedValues(again) == SettingsStore::storedValues(loaded));
    QDir(config->path() + u'/' + name).removeRecursively();
    return 0;
}
