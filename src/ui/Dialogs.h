#pragma once

#include <QCoreApplication>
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
    Q_DECLARE_TR_FUNCTIONS(Dialogs)

public:
    // A scripted answer: Yes or No for a question, the text or path for the others, or Cancel.
    struct Reply
    {
        bool accepted = false;
        QString text;

        static Reply yes() { return {true, {}}; }
        static Reply no() { return {false, {}}; }
        static Reply cancel() { return {false, {}}; }
        static Reply with(const QString &text) { return {true, text}; }
    };

    // A report: information icon, OK.
    static void inform(QWidget *owner, const QString &text);
    // A refusal or a warning: warning icon, OK. Scripted, recorded as "Warn: text".
    static void warn(QWidget *owner, const QString &text);
    // A report with details behind "Show Details..." and an "Open folder" button that shows
    // folder in the file manager. Scripted, it is recorded as inform() is, its details are kept
    // for details(), and the button counts as clicked when clickOpenFolder() was called before.
    // Esc and OK close it.
    static void informWithDetails(
        QWidget *owner, const QString &text, const QString &details, const QString &folder);
    // Shows a folder in the user's file manager; scripted, recorded as "OpenFolder: path". When
    // nothing can show it, says so over owner with cannotOpen().
    static void openFolder(const QString &folder, QWidget *owner = nullptr);
    // A question: question icon, Yes and No, Yes the default unless noIsDefault. True for Yes.
    static bool confirm(QWidget *owner, const QString &text, bool noIsDefault = false);
    // A one-line input box; the empty text on Cancel.
    static QString getText(QWidget *owner, const QString &title, const QString &label);
    // An open-file dialog; filter in Qt's "Description (*.ext);;..." form. Empty on Cancel.
    static QString getOpenFileName(
        QWidget *owner, const QString &title, const QString &start, const QString &filter);
    // A folder chooser opened at start. Empty on Cancel.
    static QString getExistingDirectory(QWidget *owner, const QString &title, const QString &start,
        bool nativeDialog, bool showFiles);
    // The platform's folder chooser, folders only, titled defaultBrowseTitle() when title is
    // empty. It opens at startFolder when given, else at rootFolder when that names an existing
    // folder, else at the computer's top level. The chosen folder's full path; empty on Cancel.
    static QString browseFolder(QWidget *owner, const QString &title,
        const QString &rootFolder = {}, const QString &startFolder = {});
    static QString defaultBrowseTitle();
    // The About box: the program's icon, title and rich text, OK.
    static void about(QWidget *owner, const QString &title, const QString &text);
    // Hands an address (a web page or a local file) to the program the desktop picks for it.
    // When none can be started, says so over owner with cannotOpen().
    static void openUrl(const QUrl &address, QWidget *owner = nullptr);
    // Nothing could be started for target (a path or an address): a box with text, target in a
    // field to select from, and a Copy button that puts it on the clipboard. Scripted, recorded
    // as "CannotOpen: text | target".
    static void cannotOpen(QWidget *owner, const QString &text, const QString &target);

    // From here on nothing is shown: each call is recorded and takes the next queued reply
    // (a question or picker with none left answers No or Cancel).
    static void beginScript(const QList<Reply> &replies = {});
    static void queue(const Reply &reply);
    // Back to real dialogs.
    static void endScript();
    // What was shown since beginScript, one line each, e.g. "Confirm: Are you sure...?".
    static QStringList shown();
    // The details of the last informWithDetails since beginScript.
    static QString details();
    // The next informWithDetails is answered with "Open folder".
    static void clickOpenFolder();
    // From here on, until endScript, nothing can be launched: openUrl and openFolder are
    // recorded, then fail as they would on a desktop without a browser or file manager.
    static void failLaunches();
    // Replies queued but not yet taken.
    static qsizetype pendingReplies();
};

} // namespace zelvaro::ui
