#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>

class QWidget;

namespace zelvaro::ui {

// The program's title, on its window and on every message box.
inline const QString ProductName = QStringLiteral("Zelvaro");

// Every box, input box, picker and web address the window shows goes through here, so a test
// can answer them in advance and read back what the user would have seen.
class Dialogs
{
public:
    // A scripted answer: Yes or No for a question, the text or path for the others, or Cancel.
    struct Reply
    {
        bool Accepted = false;
        QString Text;

        static Reply Yes() { return {true, {}}; }
        static Reply No() { return {false, {}}; }
        static Reply Cancel() { return {false, {}}; }
        static Reply With(const QString &text) { return {true, text}; }
    };

    // A report or refusal: information icon, OK.
    static void inform(QWidget *owner, const QString &text);
    // A question: question icon, Yes and No with Yes the default. True for Yes.
    static bool confirm(QWidget *owner, const QString &text);
    // A one-line input box; the empty text on Cancel.
    static QString GetText(QWidget *owner, const QString &title, const QString &label);
    // An open-file dialog; filter in Qt's "Description (*.ext);;..." form. Empty on Cancel.
    static QString GetOpenFileName(
        QWidget *owner, const QString &title, const QString &start, const QString &filter);
    // A folder chooser opened at start. Empty on Cancel.
    static QString GetExistingDirectory(QWidget *owner, const QString &title, const QString &start,
        bool nativeDialog, bool showFiles);
    // Hands an address to the user's web browser; a failure is silent.
    static void OpenUrl(const QUrl &address);

    // From here on nothing is shown: each call is recorded and takes the next queued reply
    // (a question or picker with none left answers No or Cancel).
    static void BeginScript(const QList<Reply> &replies = {});
    static void Queue(const Reply &reply);
    // Back to real dialogs.
    static void EndScript();
    // What was shown since BeginScript, one line each, e.g. "Confirm: Are you sure...?".
    static QStringList Shown();
    // Replies queued but not yet taken.
    static qsizetype PendingReplies();
};

} // namespace zelvaro::ui
