/*
 * Shows message boxes, pickers and desktop launches, or, while a script is active, records them as
 * lines and answers them from a queue. Both ways share one Script object, which is tested before a
 * box is put up, so callers run the same code either way. A script starts with beginScript(), may
 * be extended with queue(), clickOpenFolder() and failLaunches(), and is read with shown(),
 * details() and pendingReplies() before endScript() wipes it. Launches that fail end in
 * cannotOpen().
 */
#include "ui/Dialogs.h"

#include "ui/LaunchFailureDialog.h"

#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QInputDialog>
#include <QMessageBox>
#include <QPushButton>

#include <utility>

namespace zelvaro::ui {

namespace {

// What a script has been told and what it has seen. Its defaults are the state with no script,
// which endScript() relies on.
struct Script
{
    bool active = false;
    QList<Dialogs::Reply> replies;
    QStringList shown;
    QString details;
    bool openFolder = false;
    bool launchesFail = false;
};

Script &theScript()
{
    static Script script;
    return script;
}

// Takes replies from the front, in the order they were queued. When none is left the answer is a
// cancel, so a script that runs short never agrees to anything.
Dialogs::Reply nextReply()
{
    Script &s = theScript();
    return s.replies.isEmpty() ? Dialogs::Reply::cancel() : s.replies.takeFirst();
}

// startFolder wins as given, without a look at the disk; only rootFolder has to exist. With a
// missing rootFolder and no startFolder the result is the root path.
QString browseStart(const QString &rootFolder, const QString &startFolder)
{
    if (!startFolder.isEmpty())
        return startFolder;
    if (!rootFolder.isEmpty() && QFileInfo(rootFolder).isDir())
        return rootFolder;
    return QDir::rootPath();
}

} // namespace

void Dialogs::inform(QWidget *owner, const QString &text)
{
    if (theScript().active) {
        theScript().shown.append(QStringLiteral("Inform: ") + text);
        return;
    }
    QMessageBox box(QMessageBox::Information, ProductName, text, QMessageBox::Ok, owner);
    box.exec();
}

void Dialogs::warn(QWidget *owner, const QString &text)
{
    if (theScript().active) {
        theScript().shown.append(QStringLiteral("Warn: ") + text);
        return;
    }
    QMessageBox box(QMessageBox::Warning, ProductName, text, QMessageBox::Ok, owner);
    box.exec();
}

void Dialogs::informWithDetails(
    QWidget *owner, const QString &text, const QString &details, const QString &folder)
{
    Script &script = theScript();
    if (script.active) {
        script.shown.append(QStringLiteral("Inform: ") + text);
        script.details = details;
        // Reads the flag and resets it in one step, so one clickOpenFolder() answers one report.
        // openFolder() adds its own line after the "Inform: " one.
        if (std::exchange(script.openFolder, false))
            openFolder(folder, owner);
        return;
    }
    QMessageBox box(QMessageBox::Information, ProductName, text, QMessageBox::Ok, owner);
    box.setDetailedText(details);
    QPushButton *open = box.addButton(tr("Open folder"), QMessageBox::ActionRole);
    open->setObjectName(QStringLiteral("openFolderButton"));
    box.setDefaultButton(QMessageBox::Ok);
    // With a second button beside OK the box would not know what Esc means.
    box.setEscapeButton(QMessageBox::Ok);
    box.exec();
    // Esc counts as OK, so the folder opens only on a click of its own button.
    if (box.clickedButton() == open)
        openFolder(folder, owner);
}

void Dialogs::openFolder(const QString &folder, QWidget *owner)
{
    Script &script = theScript();
    if (script.active)
        script.shown.append(QStringLiteral("OpenFolder: ") + folder);
    // Under a script nothing is started: the outcome comes from launchesFail. A failure then
    // leaves two lines, "OpenFolder: " and "CannotOpen: ".
    const bool opened = script.active ? !script.launchesFail
                                      : QDesktopServices::openUrl(QUrl::fromLocalFile(folder));
    if (!opened)
        cannotOpen(owner, tr("No file manager could be started to show this folder:"), folder);
}

QString Dialogs::details()
{
    return theScript().details;
}

void Dialogs::clickOpenFolder()
{
    theScript().openFolder = true;
}

void Dialogs::failLaunches()
{
    theScript().launchesFail = true;
}

bool Dialogs::confirm(QWidget *owner, const QString &text, bool noIsDefault)
{
    if (theScript().active) {
        theScript().shown.append(QStringLiteral("Confirm: ") + text);
        return nextReply().accepted;
    }
    QMessageBox box(
        QMessageBox::Question, ProductName, text, QMessageBox::Yes | QMessageBox::No, owner);
    box.setDefaultButton(noIsDefault ? QMessageBox::No : QMessageBox::Yes);
    return box.exec() == QMessageBox::Yes;
}

QString Dialogs::getText(QWidget *owner, const QString &title, const QString &label)
{
    if (theScript().active) {
        theScript().shown.append(
            QStringLiteral("GetText: ") + title + QStringLiteral(" | ") + label);
        const Reply r = nextReply();
        // An accepted reply with empty text looks the same to the caller as a cancel, just as OK
        // on an empty field does below.
        return r.accepted ? r.text : QString();
    }
    bool ok = false;
    const QString text = QInputDialog::getText(owner, title, label, QLineEdit::Normal, {}, &ok);
    return ok ? text : QString();
}

QString Dialogs::getOpenFileName(
    QWidget *owner, const QString &title, const QString &start, const QString &filter)
{
    if (theScript().active) {
        theScript().shown.append(QStringLiteral("OpenFile: ") + title + QStringLiteral(" | ")
            + start + QStringLiteral(" | ") + filter);
        const Reply r = nextReply();
        return r.accepted ? r.text : QString();
    }
    return QFileDialog::getOpenFileName(owner, title, start, filter);
}

QString Dialogs::getExistingDirectory(
    QWidget *owner, const QString &title, const QString &start, bool nativeDialog, bool showFiles)
{
    if (theScript().active) {
        theScript().shown.append(
            QStringLiteral("Folder: ") + title + QStringLiteral(" | ") + start);
        const Reply r = nextReply();
        return r.accepted ? r.text : QString();
    }
    QFileDialog::Options options;
    if (!nativeDialog)
        options |= QFileDialog::DontUseNativeDialog;
    if (!showFiles)
        options |= QFileDialog::ShowDirsOnly;
    return QFileDialog::getExistingDirectory(owner, title, start, options);
}

QString Dialogs::browseFolder(
    QWidget *owner, const QString &title, const QString &rootFolder, const QString &startFolder)
{
    return getExistingDirectory(owner, title.isEmpty() ? defaultBrowseTitle() : title,
        browseStart(rootFolder, startFolder), true, false);
}

QString Dialogs::defaultBrowseTitle()
{
    return tr("Select A Directory");
}

void Dialogs::about(QWidget *owner, const QString &title, const QString &text)
{
    if (theScript().active) {
        theScript().shown.append(QStringLiteral("About: ") + title + QStringLiteral(" | ") + text);
        return;
    }
    QMessageBox::about(owner, title, text);
}

void Dialogs::openUrl(const QUrl &address, QWidget *owner)
{
    Script &script = theScript();
    if (script.active)
        script.shown.append(QStringLiteral("OpenUrl: ") + address.toString());
    if (script.active ? !script.launchesFail : QDesktopServices::openUrl(address))
        return;
    // A local file is shown as a path with the platform's separators rather than as a file URL, so
    // the text copied from the box works as a path.
    if (address.isLocalFile())
        cannotOpen(owner, tr("No program could be started to open this file:"),
            QDir::toNativeSeparators(address.toLocalFile()));
    else
        cannotOpen(
            owner, tr("No web browser could be started to open this address:"), address.toString());
}

void Dialogs::cannotOpen(QWidget *owner, const QString &text, const QString &target)
{
    if (theScript().active) {
        theScript().shown.append(
            QStringLiteral("CannotOpen: ") + text + QStringLiteral(" | ") + target);
        return;
    }
    LaunchFailureDialog box(text, target, owner);
    box.exec();
}

// Replaces queued replies and forgets earlier records and a pending clickOpenFolder(), so queue()
// and clickOpenFolder() belong after this call. launchesFail is left alone: failLaunches() holds
// until endScript().
void Dialogs::beginScript(const QList<Reply> &replies)
{
    Script &s = theScript();
    s.active = true;
    s.replies = replies;
    s.shown.clear();
    s.details.clear();
    s.openFolder = false;
}

void Dialogs::queue(const Reply &reply)
{
    theScript().replies.append(reply);
}

// A fresh Script clears the flags too, launchesFail among them, which nothing else here resets.
void Dialogs::endScript()
{
    theScript() = Script();
}

QStringList Dialogs::shown()
{
    return theScript().shown;
}

// A count above zero at the end of a script means fewer questions were asked than were answered in
// advance.
qsizetype Dialogs::pendingReplies()
{
    return theScript().replies.size();
}

} // namespace zelvaro::ui
