#pragma once

// Helpers shared by the window tests: open the window offscreen with scripted dialogs, find
// widgets by object name, click and type into them, drive the bulk dialog while it is modal, and
// keep every test away from the user's own settings.

#include "common/TestFiles.h"
#include "ui/Dialogs.h"
#include "ui/MainWindow.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QDirIterator>
#include <QEvent>
#include <QEventLoop>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

namespace kit {

using zelvaro::RunOutcome;
using zelvaro::ui::Dialogs;
using zelvaro::ui::MainWindow;
using Reply = zelvaro::ui::Dialogs::Reply;

// The child of root with this object name; a missing one ends the test run loudly.
template <typename T = QWidget> T *find(const QObject *root, const QString &name)
{
    T *found = root->findChild<T *>(name);
    if (!found)
        qFatal("no %s named %s", T::staticMetaObject.className(), qPrintable(name));
    return found;
}

inline void click(const QWidget *root, const QString &name)
{
    auto *button = find<QAbstractButton>(root, name);
    // An option takes clicks on its mark and caption only, not on the space after them.
    const QPoint at = qobject_cast<QRadioButton *>(button)
        ? QPoint(qMin(8, button->width() / 2), button->height() / 2)
        : button->rect().center();
    QTest::mouseClick(button, Qt::LeftButton, {}, at);
}

// Clicks Make pages and waits (a minute at most) for the run's outcome; none when it never came.
inline std::optional<RunOutcome> runToTheEnd(MainWindow *window)
{
    std::optional<RunOutcome> outcome;
    QEventLoop loop;
    const QMetaObject::Connection finished
        = QObject::connect(window, &MainWindow::runFinished, &loop, [&](const RunOutcome &o) {
              outcome = o;
              loop.quit();
          });
    QTimer::singleShot(60'000, &loop, &QEventLoop::quit);
    click(window, QStringLiteral("makePagesButton"));
    if (!outcome)
        loop.exec();
    QObject::disconnect(finished);
    return outcome;
}

// Clears the line edit with this object name and types text into it, key by key.
inline void typeInto(const QWidget *root, const QString &name, const QString &text)
{
    auto *field = find<QLineEdit>(root, name);
    field->clear();
    QTest::keyClicks(field, text);
}

inline QStringList listedKeywords(const QWidget *window)
{
    const auto *list = find<QListWidget>(window, QStringLiteral("keywordList"));
    QStringList entries;
    for (int i = 0; i < list->count(); ++i)
        entries.append(list->item(i)->text());
    return entries;
}

// The caption a widget shows: a button's text, a group's title or a label's text.
inline QString captionOf(const QWidget *widget)
{
    if (const auto *button = qobject_cast<const QAbstractButton *>(widget))
        return button->text();
    if (const auto *group = qobject_cast<const QGroupBox *>(widget))
        return group->title();
    if (const auto *label = qobject_cast<const QLabel *>(widget))
        return label->text();
    qFatal("%s shows no caption", qPrintable(widget->objectName()));
}

// The lines of a file in tests/data, without comment lines (starting with #) and empty ones.
inline QStringList dataLines(const QString &fileName)
{
    QFile file(QStringLiteral(ZELVARO_TEST_DATA) + u'/' + fileName);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        qFatal("cannot read %s", qPrintable(file.fileName()));
    QStringList lines;
    for (const QString &line : QString::fromUtf8(file.readAll()).split(u'\n')) {
        if (!line.isEmpty() && !line.startsWith(u'#'))
            lines.append(line);
    }
    return lines;
}

// Presses "&Bulk" and runs act on the dialog while it is open and modal. Answers whether the
// dialog was still open after act; it is then cancelled, so a test never hangs on it.
inline bool withBulk(const QWidget *window, const std::function<void(QDialog *)> &act)
{
    bool stillOpen = false;
    QTimer::singleShot(0, [&] {
        auto *dialog = qobject_cast<QDialog *>(QApplication::activeModalWidget());
        if (!dialog)
            qFatal("the bulk dialog is not open");
        act(dialog);
        stillOpen = dialog->isVisible();
        if (stillOpen)
            dialog->reject();
    });
    click(window, QStringLiteral("bulkImportButton"));
    return stillOpen;
}

// Types text into the bulk field as a paste would, then presses "&Add keywords".
inline bool bulkAdd(const QWidget *window, const QString &text)
{
    return withBulk(window, [&](QDialog *dialog) {
        find<QPlainTextEdit>(dialog, QStringLiteral("keywordsEdit"))->setPlainText(text);
        click(dialog, QStringLiteral("addKeywordsButton"));
    });
}

using zelvaro::test::writeFile;

// "k0" to "k<n-1>", one per line, as typed or pasted into the bulk dialog.
inline QString numberedKeywords(int n)
{
    QStringList lines;
    lines.reserve(n);
    for (int i = 0; i < n; ++i)
        lines.append(QStringLiteral("k") + QString::number(i));
    return lines.join(u'\n');
}

// Copies a folder tree, as the Presets folder is laid beside a program.
inline void copyTree(const QString &from, const QString &to)
{
    QDirIterator it(from, QDir::Files | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString source = it.next();
        const QString target = to + u'/' + QDir(from).relativeFilePath(source);
        QDir().mkpath(QFileInfo(target).absolutePath());
        if (!QFile::copy(source, target))
            qFatal("cannot copy %s", qPrintable(source));
    }
}

// The file names in a folder, sorted.
inline QStringList filesIn(const QString &folder)
{
    return QDir(folder).entryList(QDir::Files | QDir::Hidden, QDir::Name);
}

// Every caption a widget takes, in order.
class TitleRecorder : public QObject
{
public:
    explicit TitleRecorder(QWidget *watched)
        : m_watched(watched)
    {
        watched->installEventFilter(this);
    }
    QStringList titles;

protected:
    bool eventFilter(QObject *object, QEvent *event) override
    {
        if (object == m_watched && event->type() == QEvent::WindowTitleChange)
            titles.append(m_watched->windowTitle());
        return false;
    }

private:
    QWidget *m_watched;
};

// Points Qt's per-user settings at a folder of the test's own. Must run before any settings
// are read, so each test program calls it first in initTestCase.
inline QTemporaryDir &isolateSettings()
{
    static QTemporaryDir config;
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(config.path()));
    return config;
}

// Opens a test case's window, for init(): every dialog it would show answers from the script
// instead, and the window is shown on the offscreen screen. Answers whether it was exposed.
[[nodiscard]] inline bool openScriptedWindow(std::unique_ptr<MainWindow> &window)
{
    Dialogs::beginScript();
    window = std::make_unique<MainWindow>();
    window->show();
    return QTest::qWaitForWindowExposed(window.get());
}

// Closes the window and goes back to real dialogs, for cleanup(). Answers how many scripted
// replies no dialog asked for: a case that leaves any expected a dialog that never came.
[[nodiscard]] inline qsizetype closeScriptedWindow(std::unique_ptr<MainWindow> &window)
{
    window.reset();
    const qsizetype unused = Dialogs::pendingReplies();
    Dialogs::endScript();
    return unused;
}

// The folder the build lays the Presets folder in, beside the programs and these tests.
inline QString programFolder()
{
    return QCoreApplication::applicationDirPath();
}

} // namespace kit
