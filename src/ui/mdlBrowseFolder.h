#pragma once

#include <QString>

class QWidget;

namespace zelvaro::ui::mdlBrowseFolder {

// The title a browser shows when none is given.
inline const QString DefaultBrowseTitle = QStringLiteral("Select A Directory");

// Where the browser opens: StartFolder when given, else RootFolder when it names an existing
// folder, else the computer's top level.
QString BrowseStart(const QString &RootFolder, const QString &StartFolder);

// Lets the user choose a folder. Returns its full path, or the empty text when the user
// cancels. NewStyle picks the platform's own chooser over Qt's; IncludeFiles lists files too.
QString BrowseFolder(const QString &Title, const QString &RootFolder, const QString &StartFolder,
    QWidget *Owner, bool NewStyle, bool IncludeFiles);

} // namespace zelvaro::ui::mdlBrowseFolder
