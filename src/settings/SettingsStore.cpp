#include "settings/SettingsStore.h"

#include <QFileInfo>
#include <QSettings>

namespace zelvaro {

namespace {

const QString Section = QStringLiteral("Settings");

// A hand-edited value may come back as a list or anything else; it is read as text, never trusted.
QString Text(const QSettings &store, const QString &key, const QString &fallback)
{
    const QVariant v = store.value(key);
    if (!v.isValid())
        return fallback;
    if (v.typeId() == QMetaType::QStringList)
        return v.toStringList().join(QStringLiteral(", "));
    return v.toString();
}

int Code(const QSettings &store, const QString &key, int fallback, int highest)
{
    bool ok = false;
    const int n = Text(store, key, QString::number(fallback)).trimmed().toInt(&ok);
    return ok && n >= 1 && n <= highest ? n : fallback;
}

} // namespace

SettingsStore::SettingsStore(QString applicationName)
    : m_applicationName(std::move(applicationName))
{
}

QString SettingsStore::ApplicationNameFor(const QString &executablePath)
{
    QString base = QFileInfo(executablePath).completeBaseName();
    if (base.endsWith(QStringLiteral("-cli")) && base.size() > 4)
        base.chop(4);
    return base;
}

QString SettingsStore::FileName() const
{
    return QSettings(m_applicationName, m_applicationName).fileName();
}

QString SettingsStore::PageTypeCode(PageKind type)
{
    switch (type) {
    case PageKind::Html:
        return QStringLiteral("2");
    case PageKind::Htm:
        return QStringLiteral("3");
    case PageKind::Php:
        break;
    }
    return QStringLiteral("1");
}

QString SettingsStore::LinkTypeCode(LinkMode mode)
{
    return mode == LinkMode::Specific ? QStringLiteral("2") : QStringLiteral("1");
}

bool SettingsStore::Save(const ProjectSettings &s) const
{
    QSettings store(m_applicationName, m_applicationName);
    store.beginGroup(Section);
    store.setValue(QStringLiteral("TemplateFolder"), s.TemplateFolder);
    store.setValue(QStringLiteral("TextFiles"), s.TextFiles);
    store.setValue(QStringLiteral("IndexTemplate"), s.IndexTemplate);
    store.setValue(QStringLiteral("RandomFolder"), s.RandomFolder);
    store.setValue(QStringLiteral("RandomText"), s.RandomText);
    store.setValue(QStringLiteral("GoogleCode"), s.GoogleCode);
    store.setValue(QStringLiteral("Header"), s.Header);
    store.setValue(QStringLiteral("SaveFolder"), s.SaveFolder);
    store.setValue(QStringLiteral("PageType"), PageTypeCode(s.PageType));
    store.setValue(QStringLiteral("LinkType"), LinkTypeCode(s.LinkType));
    if (s.LinkType == LinkMode::Specific)
        store.setValue(QStringLiteral("LinkCount"), s.LinkCount);
    store.endGroup();
    store.sync();
    return store.status() == QSettings::NoError;
}

void SettingsStore::Load(ProjectSettings &s) const
{
    QSettings store(m_applicationName, m_applicationName);
    store.beginGroup(Section);
    s.TemplateFolder = Text(store, QStringLiteral("TemplateFolder"), QString());
    s.TextFiles = Text(store, QStringLiteral("TextFiles"), s.TextFiles);
    s.IndexTemplate = Text(store, QStringLiteral("IndexTemplate"), QString());
    s.RandomFolder = Text(store, QStringLiteral("RandomFolder"), QString());
    s.RandomText = Text(store, QStringLiteral("RandomText"), QString());
    s.GoogleCode = Text(store, QStringLiteral("GoogleCode"), QString());
    s.Header = Text(store, QStringLiteral("Header"), QString());
    s.SaveFolder = Text(store, QStringLiteral("SaveFolder"), QString());
    static const PageKind pageTypes[] = {PageKind::Php, PageKind::Html, PageKind::Htm};
    s.PageType = pageTypes[Code(store, QStringLiteral("PageType"), 1, 3) - 1];
    const bool specific = Code(store, QStringLiteral("LinkType"), 1, 2) == 2;
    s.LinkType = specific ? LinkMode::Specific : LinkMode::Random;
    if (specific)
        s.LinkCount = Text(store, QStringLiteral("LinkCount"), QStringLiteral("0"));
    store.endGroup();
}

QString SettingsStore::Address(const QString &key, const QString &fallback) const
{
    const QSettings store(m_applicationName, m_applicationName);
    const QString value = Text(store, QStringLiteral("Addresses/") + key, fallback).trimmed();
    return value.isEmpty() ? fallback : value;
}

} // namespace zelvaro
