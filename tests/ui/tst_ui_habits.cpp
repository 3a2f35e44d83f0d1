// What desktop users reach for without reading: Delete on the list, text files dropped on it,
// F1, the keyboard on the header link, and the About box.

#include "common/UiTestKit.h"

#include "settings/Defaults.h"
#include "settings/ProjectSettings.h"
#include "ui/KeywordLimit.h"
#include "ui/MainWindow.h"

#include <QClipboard>
#include <QDropEvent>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QUrl>

#include <memory>

using namespace kit;
using namespace Qt::Literals::StringLiterals;

// A test slot runs against the window that init() opens and cleanup() closes, and Qt Test repeats
// that trio for each row of a slot's _data table. The files in m_files are written once and shared
// by the tests, so a test that changed one would disturb those after it.
class TestHabits : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void deleteRemovesTheSelectedKeyword_data();
    void deleteRemovesTheSelectedKeyword();
    void deleteInAFieldStaysInTheField();
    void dragsOfferedToTheList_data();
    void dragsOfferedToTheList();
    void droppedFilesAreImported_data();
    void droppedFilesAreImported();
    void dropRefusedDuringARun();
    void f1OpensTheHelpPage();
    void headerLinkWorksFromTheKeyboard_data();
    void headerLinkWorksFromTheKeyboard();
    void aboutShowsVersionLicenceAndQt();
    void nothingToLaunchShowsWhatToOpen_data();
    void nothingToLaunchShowsWhatToOpen();
    void launchFailureBoxCopiesTheTarget();

private:
    // Looks the list up by object name at each call, so no pointer to it is kept past the window
    // it belongs to.
    QListWidget *list() const { return find<QListWidget>(m_window.get(), u"keywordList"_s); }
    // Sends a drag of these files onto the list; whether the list took it.
    bool drop(QEvent::Type type, const QStringList &files);

    std::unique_ptr<MainWindow> m_window;
    // Lives as long as the test object; the folder and its files go when that is destroyed.
    QTemporaryDir m_files;
};

// The names and line ends matter as much as the text: the expected rows below are worked out from
// exactly these files.
void TestHabits::initTestCase()
{
    isolateSettings();
    // Windows line ends and an empty third line: two keywords are expected from it, with no stray
    // carriage return.
    writeFile(m_files.filePath(u"two.txt"_s), "red shoes\r\nblue socks\r\n\r\n");
    writeFile(m_files.filePath(u"one.TXT"_s), "green hats\n");
    writeFile(m_files.filePath(u"names.txt"_s), "cap\n\n.profile\nhat/scarf\n");
    writeFile(m_files.filePath(u"cities.csv"_s), "keyword,city\nplumber boston,Boston\n");
    writeFile(m_files.filePath(u"cities.TSV"_s), "keyword\tcity\nplumber denver\tDenver\n");
    writeFile(m_files.filePath(u"picture.png"_s), "not text");
    writeFile(m_files.filePath(u".hidden.txt"_s), "hidden\n");
    // Fits an empty list exactly, so a single keyword already listed is enough to push it over the
    // limit.
    writeFile(
        m_files.filePath(u"full.txt"_s), numberedKeywords(zelvaro::MaxKeywords).toUtf8() + '\n');
    // A folder whose name passes for a text file, so the ending by itself must not be enough to
    // import it.
    QVERIFY(QDir(m_files.path()).mkpath(u"folder.txt"_s));
}

void TestHabits::init()
{
    QVERIFY(openScriptedWindow(m_window));
    // Keyboard focus belongs to the active window; without the wait, setFocus() in a test could
    // leave hasFocus() false and the focus checks would depend on timing.
    m_window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(m_window.get()));
}

void TestHabits::cleanup()
{
    // Runs after each row, even one that failed, so a result other than 0 is counted against the
    // row just run.
    QCOMPARE(closeScriptedWindow(m_window), 0);
}

// A selected value of -1 stands for no click at all, so the Delete key then meets a list with the
// focus but no selection.
void TestHabits::deleteRemovesTheSelectedKeyword_data()
{
    QTest::addColumn<int>("selected");
    QTest::addColumn<QStringList>("after");
    QTest::newRow("the first") << 0 << QStringList {u"b"_s, u"c"_s};
    QTest::newRow("the last") << 2 << QStringList {u"a"_s, u"b"_s};
    QTest::newRow("nothing selected") << -1 << QStringList {u"a"_s, u"b"_s, u"c"_s};
}

void TestHabits::deleteRemovesTheSelectedKeyword()
{
    QFETCH(int, selected);
    QFETCH(QStringList, after);
    list()->addItems({u"a"_s, u"b"_s, u"c"_s});
    list()->setFocus();
    // The row is picked with a real click. visualItemRect() gives viewport coordinates, so the
    // click goes to the viewport and not to the list widget around it.
    if (selected >= 0)
        QTest::mouseClick(list()->viewport(), Qt::LeftButton, {},
            list()->visualItemRect(list()->item(selected)).center());
    QTest::keyClick(list(), Qt::Key_Delete);
    QCOMPARE(listedKeywords(m_window.get()), after);
    // The neighbour that moves up must not become selected, or a second press of Delete would take
    // it as well. With "a" removed, "b" is first but stays unselected.
    QCOMPARE(list()->selectedItems().size(), 0);
    // Delete acts at once: no question and no message.
    QCOMPARE(Dialogs::shown(), QStringList());
}

void TestHabits::deleteInAFieldStaysInTheField()
{
    list()->addItems({u"a"_s, u"b"_s});
    // Leaves a row chosen in the list, so a Delete key handled for the whole window would have
    // something to remove and the test would notice.
    list()->setCurrentRow(0);
    auto *field = find<QLineEdit>(m_window.get(), u"publisherIdEdit"_s);
    field->setText(u"pub-1"_s);
    field->setFocus();
    // setText() leaves the cursor at the end, where Delete has nothing to its right. From position
    // 0 it takes the "p", and "pub-1" becomes "ub-1".
    field->setCursorPosition(0);
    QTest::keyClick(field, Qt::Key_Delete);
    QCOMPARE(field->text(), u"ub-1"_s);
    QCOMPARE(listedKeywords(m_window.get()), (QStringList {u"a"_s, u"b"_s}));
}

// Names starting with "http" become web addresses, the others local files. The answer is the
// accepted flag of the last event sent, so for a drop it says nothing about the drag that entered
// before it.
bool TestHabits::drop(QEvent::Type type, const QStringList &files)
{
    // The events hold a pointer to this object and do not own it. It can live on the stack because
    // sendEvent() returns only after the event has been handled.
    QMimeData data;
    QList<QUrl> urls;
    for (const QString &file : files)
        urls.append(file.startsWith(u"http"_s) ? QUrl(file) : QUrl::fromLocalFile(file));
    data.setUrls(urls);
    const QPoint at = list()->viewport()->rect().center();
    if (type == QEvent::Drop) {
        // A drop comes after the drag entered, as a desktop sends them.
        QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, {});
        // Sent to the viewport, which is what receives drags in a scrolling view. Whether this one
        // was accepted is not looked at: the drop follows in either case.
        QApplication::sendEvent(list()->viewport(), &enter);
        QDropEvent event(at, Qt::CopyAction, &data, Qt::LeftButton, {});
        QApplication::sendEvent(list()->viewport(), &event);
        return event.isAccepted();
    }
    QDragEnterEvent event(at, Qt::CopyAction, &data, Qt::LeftButton, {});
    QApplication::sendEvent(list()->viewport(), &event);
    return event.isAccepted();
}

// One usable file is enough for the whole drag to be taken, while a web address is refused even
// though it ends in .txt.
void TestHabits::dragsOfferedToTheList_data()
{
    QTest::addColumn<QStringList>("files");
    QTest::addColumn<bool>("taken");
    QTest::newRow("a text file") << QStringList {u"two.txt"_s} << true;
    QTest::newRow("an upper-case extension") << QStringList {u"one.TXT"_s} << true;
    QTest::newRow("a CSV file") << QStringList {u"cities.csv"_s} << true;
    QTest::newRow("a TSV file in capitals") << QStringList {u"cities.TSV"_s} << true;
    QTest::newRow("a picture") << QStringList {u"picture.png"_s} << false;
    QTest::newRow("a picture and a text file")
        << QStringList {u"picture.png"_s, u"two.txt"_s} << true;
    QTest::newRow("a web address") << QStringList {u"https://example.org/k.txt"_s} << false;
}

void TestHabits::dragsOfferedToTheList()
{
    QFETCH(QStringList, files);
    QFETCH(bool, taken);
    // Bare names from the table become full paths in the test folder; a web address has to stay as
    // it is for drop() to recognise it.
    for (QString &file : files) {
        if (!file.startsWith(u"http"_s))
            file = m_files.filePath(file);
    }
    QCOMPARE(drop(QEvent::DragEnter, files), taken);
    // The offer alone must leave the list empty, even for files it would take.
    QCOMPARE(listedKeywords(m_window.get()), QStringList());
}

void TestHabits::droppedFilesAreImported_data()
{
    QTest::addColumn<QStringList>("before");
    QTest::addColumn<QStringList>("files");
    QTest::addColumn<QStringList>("after");
    QTest::addColumn<QStringList>("shown");

    const QStringList kept = {u"kept"_s};
    QTest::newRow("lines of one file, after the list")
        << kept << QStringList {u"two.txt"_s}
        << QStringList {u"kept"_s, u"red shoes"_s, u"blue socks"_s} << QStringList();
    QTest::newRow("two files in the order dropped")
        << QStringList() << QStringList {u"one.TXT"_s, u"two.txt"_s}
        << QStringList {u"green hats"_s, u"red shoes"_s, u"blue socks"_s} << QStringList();
    // With a single file the line number is enough. The next row drops two files, and there the
    // same refusals carry the file name in front.
    QTest::newRow("refused names of one file are named by their line")
        << kept << QStringList {u"names.txt"_s} << QStringList {u"kept"_s, u"cap"_s}
        << QStringList {u"Warn: 2 keywords were not added, as a run would refuse them:\n"
                        u"line 3: The keyword \".profile\" cannot be used as a page name: a "
                        u"name starting with a dot makes a hidden page.\n"
                        u"line 4: The keyword \"hat/scarf\" cannot be used as a page name: a "
                        u"file name cannot hold \"/\", \"\\\" or NUL."_s};
    QTest::newRow("with several files, by file and line")
        << QStringList() << QStringList {u"one.TXT"_s, u"names.txt"_s}
        << QStringList {u"green hats"_s, u"cap"_s}
        << QStringList {u"Warn: 2 keywords were not added, as a run would refuse them:\n"
                        u"names.txt, line 3: The keyword \".profile\" cannot be used as a page "
                        u"name: a name starting with a dot makes a hidden page.\n"
                        u"names.txt, line 4: The keyword \"hat/scarf\" cannot be used as a "
                        u"page name: a file name cannot hold \"/\", \"\\\" or NUL."_s};
    QTest::newRow("other files among them are passed over")
        << QStringList() << QStringList {u"picture.png"_s, u"one.TXT"_s}
        << QStringList {u"green hats"_s} << QStringList();
    // Skipped without a message, unlike refused names, which are reported.
    QTest::newRow("a hidden file adds nothing")
        << kept << QStringList {u".hidden.txt"_s} << kept << QStringList();
    QTest::newRow("a folder named .txt adds nothing")
        << kept << QStringList {u"folder.txt"_s} << kept << QStringList();
    // One keyword is listed and the file brings MaxKeywords more, one too many. The file is
    // refused as a whole and not cut to fit.
    QTest::newRow("over the limit adds nothing and says why")
        << kept << QStringList {u"full.txt"_s} << kept
        << QStringList {u"Inform: "_s + zelvaro::ui::keywordLimitRefusal(1, zelvaro::MaxKeywords)};
}

void TestHabits::droppedFilesAreImported()
{
    QFETCH(QStringList, before);
    QFETCH(QStringList, files);
    QFETCH(QStringList, after);
    QFETCH(QStringList, shown);
    // Filled directly, past the input box, so the dialog log holds nothing but what the drop
    // causes.
    list()->addItems(before);
    for (QString &file : files)
        file = m_files.filePath(file);

    // The answer is left unused: the list and the dialogs shown are what decide the row.
    drop(QEvent::Drop, files);
    // Lines as the bulk dialog takes them: blank lines skipped, refused names left out.
    QCOMPARE(listedKeywords(m_window.get()), after);
    QCOMPARE(Dialogs::shown(), shown);
}

void TestHabits::dropRefusedDuringARun()
{
    // While a run goes the keyword buttons are off; a drop is refused as "&Add" would be.
    find(m_window.get(), u"addKeywordButton"_s)->setEnabled(false);
    QVERIFY(!drop(QEvent::DragEnter, {m_files.filePath(u"two.txt"_s)}));
    // The drop is delivered although the drag was refused, so this checks that the drop itself
    // adds nothing and does not rely on the earlier refusal.
    drop(QEvent::Drop, {m_files.filePath(u"two.txt"_s)});
    QCOMPARE(listedKeywords(m_window.get()), QStringList());
}

void TestHabits::f1OpensTheHelpPage()
{
    // Three widgets of different kinds take the key in turn, so the help page must open wherever
    // the focus is.
    for (const QString &from : {u"keywordList"_s, u"saveFolderEdit"_s, u"makePagesButton"_s}) {
        QWidget *w = find(m_window.get(), from);
        w->setFocus();
        QTest::keyClick(w, Qt::Key_F1);
    }
    const QString opened = u"OpenUrl: "_s + zelvaro::defaultHelpPageAddress();
    // Exactly one opening per press: a key handled by both the widget and the window would give
    // more than three entries.
    QCOMPARE(Dialogs::shown(), (QStringList {opened, opened, opened}));
}

void TestHabits::headerLinkWorksFromTheKeyboard_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<bool>("opens");
    QTest::newRow("Space") << int(Qt::Key_Space) << true;
    QTest::newRow("Enter") << int(Qt::Key_Return) << true;
    QTest::newRow("keypad Enter") << int(Qt::Key_Enter) << true;
    QTest::newRow("a letter") << int(Qt::Key_A) << false;
}

void TestHabits::headerLinkWorksFromTheKeyboard()
{
    QFETCH(int, key);
    QFETCH(bool, opens);
    // Reached with Tab: first in the window, before About.
    QWidget *header = find(m_window.get(), u"headerBanner"_s);
    QVERIFY(header->focusPolicy() & Qt::TabFocus);
    // Follows the focus chain past widgets that Tab skips. The chain is a ring and the header
    // itself accepts Tab, so the loop ends even if nothing else does.
    QWidget *next = header->nextInFocusChain();
    while (!(next->focusPolicy() & Qt::TabFocus))
        next = next->nextInFocusChain();
    QCOMPARE(next, find(m_window.get(), u"aboutButton"_s));
    header->setFocus();
    QVERIFY(header->hasFocus());
    QCOMPARE(header->accessibleName(), u"Online help"_s);
    // A real keypad Enter arrives with the keypad modifier set, so the test sends it that way; the
    // other keys go without modifiers.
    QTest::keyClick(
        header, Qt::Key(key), key == Qt::Key_Enter ? Qt::KeypadModifier : Qt::KeyboardModifiers());
    QCOMPARE(Dialogs::shown(),
        opens ? QStringList {u"OpenUrl: "_s + zelvaro::defaultHelpPageAddress()} : QStringList());
}

void TestHabits::aboutShowsVersionLicenceAndQt()
{
    click(m_window.get(), u"aboutButton"_s);
    QCOMPARE(Dialogs::shown().size(), 1);
    const QString shown = Dialogs::shown().first();
    QVERIFY2(shown.startsWith(u"About: About Zelvaro | "_s), qPrintable(shown));
    // The version macros are plain literals, so neighbouring literals join at compile time and the
    // closing suffix makes one QString of them. QT_VERSION_STR is the Qt compiled against and
    // qVersion() the one loaded, which may differ, so both are looked for.
    for (const QString &part : {u"Zelvaro " ZELVARO_VERSION ""_s, u"Licence: " ZELVARO_LICENSE ""_s,
             u"Built with Qt " QT_VERSION_STR ""_s,
             u"running on Qt "_s + QString::fromLatin1(qVersion())})
        QVERIFY2(shown.contains(part), qPrintable(part + u" not in "_s + shown));
    // The access key, as the other buttons have theirs.
    QCOMPARE(find<QPushButton>(m_window.get(), u"aboutButton"_s)->text(), u"Ab&out"_s);
}

// Defines main() with the application object that widgets need. Slot bodies may follow it, as the
// class is already declared above.
QTEST_MAIN(TestHabits)
void TestHabits::nothingToLaunchShowsWhatToOpen_data()
{
    QTest::addColumn<QString>("what");
    QTest::addColumn<QStringList>("shown");

    const QString help = zelvaro::defaultHelpPageAddress();
    // The log must hold the attempt first and then the box, with the address repeated there so the
    // user can open it by hand.
    QTest::newRow("F1 without a web browser")
        << u"help"_s
        << QStringList {u"OpenUrl: "_s + help,
               u"CannotOpen: No web browser could be started to open this address: | "_s + help};
    QTest::newRow("Open folder without a file manager")
        << u"folder"_s
        << QStringList {u"OpenFolder: /srv/site"_s,
               u"CannotOpen: No file manager could be started to show this folder: | /srv/site"_s};
}

void TestHabits::nothingToLaunchShowsWhatToOpen()
{
    QFETCH(QString, what);
    QFETCH(QStringList, shown);
    // Has to come before the key press or the call below, as it makes their launches fail.
    Dialogs::failLaunches();
    if (what == u"help"_s)
        QTest::keyClick(m_window.get(), Qt::Key_F1);
    else
        Dialogs::openFolder(u"/srv/site"_s, m_window.get());
    QCOMPARE(Dialogs::shown(), shown);
}

void TestHabits::launchFailureBoxCopiesTheTarget()
{
    // The real box: the target is shown whole, and Copy puts it on the clipboard and leaves the
    // box open.
    Dialogs::endScript();
    // Emptied first, so text left from elsewhere cannot pass for the result of Copy.
    QGuiApplication::clipboard()->clear();
    QString field;
    QString clipboard;
    bool openAfterCopy = false;
    // cannotOpen() does not return while its box is open, so the clicks are scheduled beforehand
    // and run inside the box's own event loop. The locals taken by reference are still alive then.
    QTimer::singleShot(0, this, [&] {
        auto *box = qobject_cast<QDialog *>(QApplication::activeModalWidget());
        if (!box)
            return;
        // Results are stored and compared later: a failing check in here would leave the lambda
        // before reject() and the box would stay open.
        field = find<QLineEdit>(box, u"launchTargetEdit"_s)->text();
        click(box, u"copyTargetButton"_s);
        clipboard = QGuiApplication::clipboard()->text();
        openAfterCopy = box->isVisible();
        // Ends the box, which Copy has left open; without this cannotOpen() would not return.
        box->reject();
    });
    // The space in the address shows that the field and the clipboard get the text as given, not
    // percent-encoded.
    Dialogs::cannotOpen(m_window.get(), u"No web browser could be started to open this address:"_s,
        u"https://example.org/help page"_s);
    // Switched back before the first check, because a failing QCOMPARE leaves the function and
    // cleanup() must still find the script running.
    Dialogs::beginScript();
    QCOMPARE(field, u"https://example.org/help page"_s);
    QCOMPARE(clipboard, u"https://example.org/help page"_s);
    QVERIFY(openAfterCopy);
}

#include "tst_ui_habits.moc"
