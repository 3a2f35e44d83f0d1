#pragma once

#include "settings/ProjectSettings.h"

#include <QString>

namespace zelvaro {

// Addresses the program uses; each can be changed in the settings store (see SettingsStore).
QString defaultAdScriptAddress();
QString defaultHelpPageAddress();

// The five default ad snippets, CR LF line ends, "google_id" where the publisher ID goes.
AdSnippets defaultAdSnippets(const QString &adScriptAddress);

// The sample material: the Presets folder beside the program, else ../share/zelvaro/Presets
// from it (an installed package). Each path is that folder's parent followed by its relative
// path, or empty when it fails the file or folder test.
struct PresetPaths
{
    QString indexTemplate;
    QString contentBlockFolder;
    QString linesFile;
    QString templateFolder;
};
PresetPaths presetsIn(const QString &programFolder);

// Points the four preset fields at the Presets folder beside the program; touches nothing else.
void loadDefaults(ProjectSettings &settings, const QString &programFolder);

// The values every field has when the program starts: the window's design values, the default
// snippets, then LoadDefaults.
ProjectSettings startValues(const QString &programFolder, const QString &adScriptAddress);

} // namespace zelvaro
