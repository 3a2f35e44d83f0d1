#include "ui/Dialogs.h"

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

struct Script
{
    bool active = false;
    QList<Dialogs::Reply> replies;
    QStringList shown;
    QString details;
    bool openFolder = false;
};

Script &theScript()
{
    static Script script;
    return script;
}

Dialogs::Reply nextReply()
{
    Script &s = theScript();
    return s.replies.isEmpty() ? Dialogs::Reply::cancel() : s.replies.takeFirst();
}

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

void Dialogs::informWithDetails(
    QWidget *owner, const QString &text, const QString &details, const QString &folder)
{
    Script &script = theScript();
    if (script.active) {
        script.shown.append(QStringLiteral("Inform: ") + text);
        script.details = details;
        if (std::exchange(script.openFolder, false))
            openFolder(folder);
        return;
    }
    QMessageBox box(QMessageBox::Information, ProductName, text, QMessageBox::Ok, owner);
    box.setDetailedText(details);
    QPushButton *open = box.addButton(tr("Open folder"), QMessageBox::ActionRole);
    open->setObjectName(QStringLiteral("openFolderButton"));
    box.setDefaultButton(QMessageBox::Ok);
    box.exec();
    if (box.clickedButton() == open)
        openFolder(folder);
}

void Dialogs::openFolder(const QString &folder)
{
    if (theScript().active) {
        theScript().shown.append(QStringLiteral("OpenFolder: ") + folder);
        return;
    }
    QDesktopServices::openUrl(QUrl::fromLocalFile(folder));
}

QString Dialogs::details()
{
    return theScript().details;
}

void Dialogs::clickOpenFolder()
{
    theScript().openFolder = true;
}

bool Dialogs::confirm(QWidget *owner, const QString &text)
{
    if (theScript().active) {
        theScript().shown.append(QStringLiteral("Confirm: ") + text);
        return nextReply().accepted;
    }
    QMessageBox box(
        QMessageBox::Question, ProductName, text, QMessageBox::Yes | QMessageBox::No, owner);
    box.setDefaultButton(QMessageBox::Yes);
    return box.exec() == QMessageBox::Yes;
}

QString Dialogs::getText(QWidget *owner, const QString &title, const QString &label)
{
    if (theScript().active) {
        theScript().shown.append(
            QStringLiteral("GetText: ") + title + QStringLiteral(" | ") + label);
        const Reply r = nextReply();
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

void Dialogs::openUrl(const QUrl &address)
{
    if (theScript().active) {
        theScript().shown.append(QStringLiteral("OpenUrl: ") + address.toString());
        return;
    }
    QDesktopServices::openUrl(address);
}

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

void Dialogs::endScript()
{
    theScript() = Script();
}

QStringList Dialogs::shown()
{
    return theScript().shown;
}

qsizetype Dialogs::pendingReplies()
{
    return theScript().replies.size();
}

} // namespace zelvaro::ui
