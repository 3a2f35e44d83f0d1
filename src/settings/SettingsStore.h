#pragma once

#include "settings/ProjectSettings.h"

#include <QString>

namespace zelvaro {

// The per-user settings store: Qt's user settings (honouring XDG_CONFIG_HOME), addressed by
// application name, section "Settings" and key. The window and the command line share it.
class SettingsStore
{
public:
    explicit SettingsStore(QString applicationName);

    // The application name for an executable: its base name, with a trailing "-cli" dropped so
    // that the command-line program shares the window program's store.
    static QString ApplicationNameFor(const QString &executablePath);

    const QString &ApplicationName() const { return m_applicationName; }

    // The codes the store keeps: "1" PHP, "2" HTML, "3" HTM; "1" Random, "2" Specific.
    static QString PageTypeCode(PageKind type);
    static QString LinkTypeCode(LinkMode mode);

    // Writes TemplateFolder .. SaveFolder, PageType, LinkType, and LinkCount only with Specific.
    // False when the store could not be written.
    bool Save(const ProjectSettings &settings) const;

    // Reads the keys back in save order. Missing keys: TextFiles keeps its value, LinkCount is
    // read only when the loaded LinkType is Specific, the others become empty or their default;
    // a PageType or LinkType that is not a written code loads as the default.
    void Load(ProjectSettings &settings) const;

    // An address the program uses (see Defaults.h), stored under section "Addresses".
    QString Address(const QString &key, const QString &fallback) const;

    // Where the store lives, for messages and tests.
    QString FileName() const;

private:
    QString m_applicationName;
};

} // namespace zelvaro
