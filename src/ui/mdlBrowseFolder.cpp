#include "ui/mdlBrowseFolder.h"

#include "ui/Dialogs.h"

#include <QDir>
#include <QFileInfo>

namespace zelvaro::ui::mdlBrowseFolder {

QString BrowseStart(const QString &RootFolder, const QString &StartFolder)
{
    if (!StartFolder.isEmpty())
        return StartFolder;
    if (!RootFolder.isEmpty() && QFileInfo(RootFolder).isDir())
        return RootFolder;
    return QDir::rootPath();
}

QString BrowseFolder(const QString &Title, const QString &RootFolder, const QString &StartFolder,
    QWidget *Owner, bool NewStyle, bool IncludeFiles)
{
    const QString title = Title.isEmpty() ? DefaultBrowseTitle : Title;
    return Dialogs::GetExistingDirectory(
        Owner, title, BrowseStart(RootFolder, StartFolder), NewStyle, IncludeFiles);
}

} // namespace zelvaro::ui::mdlBrowseFolder
