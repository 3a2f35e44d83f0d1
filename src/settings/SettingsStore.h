#pragma once

#include "settings/ProjectSettings.h"

#include <QList>
#include <QString>

#include <functional>

#include <utility>

class QSettings;

namespace zelvaro {

// The per-user settings store: Qt's user settings (honouring XDG_CONFIG_HOME), addressed by
// application name, section "Settings" and key. The window and the command line share it.
class SettingsStore
{
public:
    explicit SettingsStore(QString applicationName);

    // The application name for an executable: its base name, with a trailing "-cli" dropped so
    // that the command-line program shares the window program's store.
    static QString applicationNameFor(const QString &executablePath);

    const QString &applicationName() const { return m_applicationName; }

    // The codes the store keeps: "1" PHP, "2" HTML, "3" HTM; "1" Random, "2" Specific.
    static QString pageKindCode(PageKind kind);
    static QString linkModeCode(LinkMode mode);

    // Every saved key with its value for these settings, in the order they are saved;
    // LinkCount is included whatever the link mode.
    static QList<std::pair<QString, QString>> storedValues(const ProjectSettings &settings);

    // Writes TemplateFolder .. SaveFolder, PageType, LinkType, and LinkCount only with Specific.
    // False when the store could not be written, with the reason in *reason.
    bool save(const ProjectSettings &settings, QString *reason = nullptr) const;

    // Reads the keys back in save order. Missing keys: TextFiles keeps its value, LinkCount is
    // read only when the loaded LinkType is Specific, the others become empty or their default;
    // a PageType or LinkType that is not a written code loads as the default, as does a
    // SimilarityLimit that is not a whole number from 0 to 100; Spin is on only for "1". A store
    // that exists but cannot be read (or is not a file) leaves settings as they are and answers
    // false, with the reason in *reason; no store at all loads as an empty one.
    bool load(ProjectSettings &settings, QString *reason = nullptr) const;

    // PublishTarget alone, for the publish dialog, which remembers the last address used without
    // saving the window's other fields. An unreadable store reads as none.
    QString publishTarget() const;
    bool savePublishTarget(const QString &address, QString *reason = nullptr) const;

    // An address the program uses (see Defaults.h), stored under section "Addresses".
    QString address(const QString &key, const QString &fallback) const;

    // Where the store lives, for messages and tests.
    QString fileName() const;

private:
    // Opens the store, lets setValues set what it saves and writes it. False, with the reason in
    // *reason, when it could not be written.
    bool write(const std::function<void(QSettings &)> &setValues, QString *reason) const;
    // Whether something other than a regular file (a folder, a FIFO) stands at the store's name.
    bool isSpecialFile() const;

    QString m_applicationName;
};

} // namespace zelvaro
