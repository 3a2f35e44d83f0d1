#include "ui/Dialogs.h"

#include <QDesktopServices>
#include <QFileDialog>
#include <QInputDialog>
#include <QMessageBox>

namespace zelvaro::ui {

namespace {

struct Script
{
    bool Active = false;
    QList<Dialogs::Reply> Replies;
    QStringList Shown;
};

Script &TheScript()
{
    static Script script;
    return script;
}

Dialogs::Reply NextReply()
{
    Script &s = TheScript();
    return s.Replies.isEmpty() ? Dialogs::Reply::Cancel() : s.Replies.takeFirst();
}

} // namespace

void Dialogs::inform(QWidget *owner, const QString &text)
{
    if (TheScript().Active) {
        TheScript().Shown.append(QStringLiteral("Inform: ") + text);
        return;
    }
    QMessageBox box(QMessageBox::Information, ProductName, text, QMessageBox::Ok, owner);
    box.exec();
}

bool Dialogs::confirm(QWidget *owner, const QString &text)
{
    if (TheScript().Active) {
        TheScript().Shown.append(QStringLiteral("Confirm: ") + text);
        return NextReply().Accepted;
    }
    QMessageBox box(
        QMessageBox::Question, ProductName, text, QMessageBox::Yes | QMessageBox::No, owner);
    box.setDefaultButton(QMessageBox::Yes);
    return box.exec() == QMessageBox::Yes;
}

QString Dialogs::GetText(QWidget *owner, const QString &title, const QString &label)
{
    if (TheScript().Active) {
        TheScript().Shown.append(
            QStringLiteral("GetText: ") + title + QStringLiteral(" | ") + label);
        const Reply r = NextReply();
        return r.Accepted ? r.Text : QString();
    }
    bool ok = false;
    const QString text = QInputDialog::getText(owner, title, label, QLineEdit::Normal, {}, &ok);
    return ok ? text : QString();
}

QString Dialogs::GetOpenFileName(
    QWidget *owner, const QString &title, const QString &start, const QString &filter)
{
    if (TheScript().Active) {
        TheScript().Shown.append(QStringLiteral("OpenFile: ") + title + QStringLiteral(" | ")
            + start + QStringLiteral(" | ") + filter);
        const Reply r = NextReply();
        return r.Accepted ? r.Text : QString();
    }
    return QFileDialog::getOpenFileName(owner, title, start, filter);
}

QString Dialogs::GetExistingDirectory(
    QWidget *owner, const QString &title, const QString &start, bool nativeDialog, bool showFiles)
{
    if (TheScript().Active) {
        TheScript().Shown.append(
            QStringLiteral("Folder: ") + title + QStringLiteral(" | ") + start);
        const Reply r = NextReply();
        return r.Accepted ? r.Text : QString();
    }
    QFileDialog::Options options;
    if (!nativeDialog)
        options |= QFileDialog::DontUseNativeDialog;
    if (!showFiles)
        options |= QFileDialog::ShowDirsOnly;
    return QFileDialog::getExistingDirectory(owner, title, start, options);
}

void Dialogs::OpenUrl(const QUrl &address)
{
    if (TheScript().Active) {
        TheScript().Shown.append(QStringLiteral("OpenUrl: ") + address.toString());
        return;
    }
    QDesktopServices::openUrl(address);
}

void Dialogs::BeginScript(const QList<Reply> &replies)
{
    Script &s = TheScript();
    s.Active = true;
    s.Replies = replies;
    s.Shown.clear();
}

void Dialogs::Queue(const Reply &reply)
{
    TheScript().Replies.append(reply);
}

void Dialogs::EndScript()
{
    TheScript() = Script();
}

QStringList Dialogs::Shown()
{
    return TheScript().Shown;
}

qsizetype Dialogs::PendingReplies()
{
    return TheScript().Replies.size();
}

} // namespace zelvaro::ui
