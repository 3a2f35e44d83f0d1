#include "settings/SettingsStore.h"

#include <QFileInfo>
#include <QSettings>

namespace zelvaro {

namespace {

const QString Section = QStringLiteral("Settings");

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
    return QSettings(m_applicationName, m_applicationName).fileName();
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
    return values;
}

bool SettingsStore::save(const ProjectSettings &s) const
{
    QSettings store(m_applicationName, m_applicationName);
    store.beginGroup(Section);
    for (const auto &[key, value] : storedValues(s)) {
        // The typed count only matters, and is only kept, with a specific number of links.
        if (key == u"LinkCount" && s.linkMode != LinkMode::Specific)
            continue;
        store.setValue(key, value);
    }
    store.endGroup();
    store.sync();
    return store.status() == QSettings::NoError;
}

void SettingsStore::load(ProjectSettings &s) const
{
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
    store.endGroup();
}

QString SettingsStore::address(const QString &key, const QString &fallback) const
{
    const QSettings store(m_applicationName, m_applicationName);
    const QString value = textValue(store, QStringLiteral("Addresses/") + key, fallback).trimmed();
    return value.isEmpty() ? fallback : value;
}

} // namespace zelvaro
