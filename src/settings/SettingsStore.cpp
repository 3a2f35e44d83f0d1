#include "settings/SettingsStore.h"

#include "platform/FileAccess.h"
#include "platform/SystemCalls.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zelvaro {

namespace {

const QString Section = QStringLiteral("Settings");
const QString PublishTargetKey = QStringLiteral("PublishTarget");

// The text fields the store keeps, in the order they are saved and loaded.
struct StoredText
{
    const char *key;
    QString ProjectSettings::*field;
    bool keepWhenMissing;
};
constexpr StoredText StoredTexts[] = {
    {"TemplateFolder", &ProjectSettings::templateFolder, false},
    {"TextFiles", &ProjectSettings::contentBlockFolder, true},
    {"IndexTemplate", &ProjectSettings::indexTemplate, false},
    {"RandomFolder", &ProjectSettings::articleFolder, false},
    {"RandomText", &ProjectSettings::linesFile, false},
    {"GoogleCode", &ProjectSettings::publisherId, false},
    {"Header", &ProjectSettings::headerImage, false},
    {"SaveFolder", &ProjectSettings::saveFolder, false},
};

// A hand-edited value may come back as a list or anything else; it is read as text, never trusted.
QString textValue(const QSettings &store, const QString &key, const QString &fallback)
{
    const QVariant v = store.value(key);
    if (!v.isValid())
        return fallback;
    if (v.typeId() == QMetaType::QStringList)
        return v.toStringList().join(QStringLiteral(", "));
    return v.toString();
}

int code(const QSettings &store, const QString &key, int fallback, int highest)
{
    bool ok = false;
    const int n = textValue(store, key, QString::number(fallback)).trimmed().toInt(&ok);
    return ok && n >= 1 && n <= highest ? n : fallback;
}

// 0 (off) to 100; anything else loads as the default.
int similarityLimitValue(const QSettings &store)
{
    bool ok = false;
    const int n
        = textValue(store, QStringLiteral("SimilarityLimit"), QString()).trimmed().toInt(&ok);
    return ok && n >= 0 && n <= 100 ? n : DefaultSimilarityLimit;
}

// Why a file that exists cannot be read; empty when it can, or when it does not exist.
QString readProblem(const QString &file)
{
    struct stat st
    {
    };
    if (SystemCalls::statusOf(QFile::encodeName(file), st) != 0)
        return errno == ENOENT ? QString() : SystemCalls::reasonFor(errno);
    try {
        SystemCalls::closeFd(FileAccess::openRegularFile(QFile::encodeName(file), st));
    } catch (const FileSystemError &error) {
        return error.reason();
    }
    return {};
}

// Why the store could not be written, found by trying what saving does: the store itself, or a
// new file in the nearest folder on its way that exists.
QString writeProblem(const QString &file)
{
    const QByteArray encoded = QFile::encodeName(file);
    struct stat st
    {
    };
    if (SystemCalls::statusOf(encoded, st) == 0) {
        if (S_ISDIR(st.st_mode))
            return SystemCalls::reasonFor(EISDIR);
        if (!S_ISREG(st.st_mode))
            return FileAccess::notRegularReason();
        const int fd = SystemCalls::openPath(encoded, O_WRONLY | O_NONBLOCK);
        if (fd < 0)
            return SystemCalls::reasonFor(errno);
        SystemCalls::closeFd(fd);
    }
    QString folder = QFileInfo(file).absolutePath();
    while (SystemCalls::statusOf(QFile::encodeName(folder), st) != 0 && folder.size() > 1)
        folder = QFileInfo(folder).absolutePath();
    if (!S_ISDIR(st.st_mode))
        return SystemCalls::reasonFor(ENOTDIR);
    QByteArray probe = QFile::encodeName(folder + QStringLiteral("/.store-probe-XXXXXX"));
    const int fd = ::mkstemp(probe.data());
    if (fd < 0)
        return SystemCalls::reasonFor(errno);
    SystemCalls::closeFd(fd);
    ::unlink(probe.constData());
    return QCoreApplication::translate("SettingsStore", "The file could not be written");
}

} // namespace

SettingsStore::SettingsStore(QString applicationName)
    : m_applicationName(std::move(applicationName))
{
}

QString SettingsStore::applicationNameFor(const QString &executablePath)
{
    QString base = QFileInfo(executablePath).completeBaseName();
    if (base.endsWith(QStringLiteral("-cli")) && base.size() > 4)
        base.chop(4);
    return base;
}

QString SettingsStore::fileName() const
{
    // Where QSettings keeps a user's native store on this system, worked out without opening
    // it: QSettings reads its file when made, and a FIFO there would hold it for ever.
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + u'/'
        + m_applicationName + u'/' + m_applicationName + QStringLiteral(".conf");
}

bool SettingsStore::isSpecialFile() const
{
    struct stat st
    {
    };
    return SystemCalls::statusOf(QFile::encodeName(fileName()), st) == 0 && !S_ISREG(st.st_mode);
}

QString SettingsStore::pageKindCode(PageKind kind)
{
    return QString::fromLatin1(pageKindInfo(kind).storeCode);
}

QString SettingsStore::linkModeCode(LinkMode mode)
{
    return mode == LinkMode::Specific ? QStringLiteral("2") : QStringLiteral("1");
}

QList<std::pair<QString, QString>> SettingsStore::storedValues(const ProjectSettings &s)
{
    QList<std::pair<QString, QString>> values;
    for (const StoredText &text : StoredTexts)
        values.append({QString::fromLatin1(text.key), s.*text.field});
    values.append({QStringLiteral("PageType"), pageKindCode(s.pageKind)});
    values.append({QStringLiteral("LinkType"), linkModeCode(s.linkMode)});
    values.append({QStringLiteral("LinkCount"), s.linkCount});
    values.append({QStringLiteral("SiteAddress"), s.siteAddress});
    values.append(
        {QStringLiteral("LinkAll"), s.linkAll ? QStringLiteral("1") : QStringLiteral("0")});
    values.append({QStringLiteral("Spin"), s.spin ? QStringLiteral("1") : QStringLiteral("0")});
    values.append({QStringLiteral("SimilarityLimit"), QString::number(s.similarityLimit)});
    values.append({QStringLiteral("KeepUnchanged"),
        s.keepUnchanged ? QStringLiteral("1") : QStringLiteral("0")});
    values.append({PublishTargetKey, s.publishTarget});
    return values;
}

bool SettingsStore::write(const std::function<void(QSettings &)> &setValues, QString *reason) const
{
    if (isSpecialFile()) {
        if (reason)
            *reason = writeProblem(fileName());
        return false;
    }
    QSettings store(m_applicationName, m_applicationName);
    setValues(store);
    store.sync();
    if (store.status() == QSettings::NoError)
        return true;
    if (reason)
        *reason = writeProblem(store.fileName());
    return false;
}

bool SettingsStore::save(const ProjectSettings &s, QString *reason) const
{
    return write(
        [&s](QSettings &store) {
            store.beginGroup(Section);
            for (const auto &[key, value] : storedValues(s)) {
                // The typed count only matters, and is only kept, with a specific number of
                // links.
                if (key == u"LinkCount" && s.linkMode != LinkMode::Specific)
                    continue;
                store.setValue(key, value);
            }
            store.endGroup();
        },
        reason);
}

bool SettingsStore::load(ProjectSettings &s, QString *reason) const
{
    // QSettings reads a store it cannot open as an empty one; that must not pass for one.
    const QString problem = readProblem(fileName());
    if (!problem.isEmpty()) {
        if (reason)
            *reason = problem;
        return false;
    }
    QSettings store(m_applicationName, m_applicationName);
    store.beginGroup(Section);
    for (const StoredText &text : StoredTexts) {
        // A missing content-block folder keeps the field's value; other fields empty.
        const QString fallback = text.keepWhenMissing ? s.*text.field : QString();
        s.*text.field = textValue(store, QString::fromLatin1(text.key), fallback);
    }
    const int pageCode = code(store, QStringLiteral("PageType"), 1, int(std::size(PageKinds)));
    s.pageKind = PageKinds[pageCode - 1].kind;
    const bool specific = code(store, QStringLiteral("LinkType"), 1, 2) == 2;
    s.linkMode = specific ? LinkMode::Specific : LinkMode::Random;
    if (specific)
        s.linkCount = textValue(store, QStringLiteral("LinkCount"), QStringLiteral("0"));
    // Stores written before these keys existed load as no sitemap, random links only and no
    // publish address.
    s.siteAddress = textValue(store, QStringLiteral("SiteAddress"), QString());
    s.linkAll = textValue(store, QStringLiteral("LinkAll"), QStringLiteral("0")).trimmed() == u"1";
    s.spin = textValue(store, QStringLiteral("Spin"), QStringLiteral("0")).trimmed() == u"1";
    s.similarityLimit = similarityLimitValue(store);
    s.keepUnchanged
        = textValue(store, QStringLiteral("KeepUnchanged"), QStringLiteral("0")).trimmed() == u"1";
    s.publishTarget = textValue(store, PublishTargetKey, QString());
    store.endGroup();
    return true;
}

QString SettingsStore::publishTarget() const
{
    if (isSpecialFile() || !readProblem(fileName()).isEmpty())
        return {};
    const QSettings store(m_applicationName, m_applicationName);
    return textValue(store, Section + u'/' + PublishTargetKey, QString());
}

bool SettingsStore::savePublishTarget(const QString &address, QString *reason) const
{
    return write(
        [&address](
            QSettings &store) { store.setValue(Section + u'/' + PublishTargetKey, address); },
        reason);
}

QString SettingsStore::address(const QString &key, const QString &fallback) const
{
    if (isSpecialFile())
        return fallback;
    const QSettings store(m_applicationName, m_applicationName);
    const QString value = textValue(store, QStringLiteral("Addresses/") + key, fallback).trimmed();
    return value.isEmpty() ? fallback : value;
}

} // namespace zelvaro
