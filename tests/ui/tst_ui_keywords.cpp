/*
 * Drives the keyword list of the main window through its buttons, keys and bulk dialog, and
 * compares three things: the listed keywords, the dialogs shown and, in places, the count label.
 * Replies to dialogs are queued before the click that asks for them, and the log of dialogs is
 * then compared whole, so an unexpected box fails a test as surely as a missing one. Work inside
 * the bulk dialog is passed as a lambda that copies what it sees into locals, which are checked
 * after the dialog is done with. Tests that need keywords to start from add them through the
 * window itself, so those steps must leave nothing in the log.
 */
#include "common/UiTestKit.h"

#include "settings/ProjectSettings.h"
#include "ui/MainWindow.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>

#include <memory>
#include <sys/stat.h>

using namespace kit;
using namespace Qt::Literals::StringLiterals;
using zelvaro::MaxKeywords;

namespace {

// A log entry is the kind of dialog, then its title and text divided by bars. The constants here
// are compared character for character, so a change of wording in the program has to be repeated
// in them.
const QString AskKeyword = u"GetText: Keyword input | Enter a keyword:"_s;
const QString AskClear
    = u"Confirm: Are you sure you want to remove all the keywords from the list?"_s;
const QString HiddenName = u"The keyword \".x\" cannot be used as a page name: a name starting "
                           u"with a dot makes a hidden page."_s;
const QString SlashName = u"The keyword \"a/b\" cannot be used as a page name: a file name "
                          u"cannot hold \"/\", \"\\\" or NUL."_s;
// The limit is spelled out with its thousands separator, as the user sees it, and not built from
// MaxKeywords; changing that constant means changing this text too.
const QString FullList = u"Inform: The keyword list is full: it holds at most 32,767 keywords."_s;
const QString KeywordFiles = u"Text files (*.txt);;Data files (*.csv *.tsv *.tab);;All files (*)"_s;
// The blank part between the bars is the file offered at the start. It is filled once a file has
// been chosen in the same dialog.
const QString PickKeywordFile = u"OpenFile: Choose file with keywords... |  | "_s + KeywordFiles;

} // namespace

// init() opens a window for each row and cleanup() closes it, but m_files is shared by the whole
// run, so a test must cope with files that an earlier row left there.
class TestKeywords : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void add_data();
    void add();
    void addingTwiceGivesTwoEntries();
    void remove_data();
    void remove();
    void clear_data();
    void clear();
    void bulk_data();
    void bulk();
    void bulkCancelAddsNothingAndForgetsTheText();
    void bulkDialogLayout();
    void importFromFileReplacesTheField();
    void cancelledSecondImportKeepsTheFirst();
    void importIgnoresNamesFailingTheFileTest_data();
    void importIgnoresNamesFailingTheFileTest();
    void importRefusesTooMuchOrInvalidText_data();
    void importRefusesTooMuchOrInvalidText();
    void bulkNeverTouchesAnImportFile();
    void addOnAFullListIsRefused();
    void bulkPastTheLimitIsRefusedWhole_data();
    void bulkPastTheLimitIsRefusedWhole();
    void refusedNamesAreWarnedAboutAtOnce_data();
    void refusedNamesAreWarnedAboutAtOnce();
    void removeTakesEverySelectedKeyword();
    void f2EditsAKeyword_data();
    void f2EditsAKeyword();

private:
    // Puts keywords in the list through the Add button and leaves the dialog log empty.
    void addByHand(const QStringList &keywords);
    std::unique_ptr<MainWindow> m_window;
    QTemporaryDir m_files;
};

void TestKeywords::initTestCase()
{
    isolateSettings();
}

void TestKeywords::init()
{
    QVERIFY(openScriptedWindow(m_window));
}

void TestKeywords::cleanup()
{
    QCOMPARE(closeScriptedWindow(m_window), 0);
}

// Each keyword needs one queued reply and one click, in that order. The input boxes this opens
// would appear in the log, so the script is started anew at the end and the caller sees just its
// own dialogs.
void TestKeywords::addByHand(const QStringList &keywords)
{
    for (const QString &k : keywords) {
        Dialogs::queue(Reply::with(k));
        click(m_window.get(), u"addKeywordButton"_s);
    }
    Dialogs::beginScript();
}

// Blanks decide whether an answer counts as empty but are not cut from one that is kept: " a b "
// goes in with both its outer blanks.
void TestKeywords::add_data()
{
    QTest::addColumn<Reply>("reply");
    QTest::addColumn<QStringList>("entries");

    QTest::newRow("an answer is appended unchanged")
        << Reply::with(u"New York"_s) << QStringList {u"first"_s, u"New York"_s};
    QTest::newRow("blanks around a word stay as typed")
        << Reply::with(u" a b "_s) << QStringList {u"first"_s, u" a b "_s};
    QTest::newRow("an answer of blanks only adds nothing")
        << Reply::with(u"  "_s) << QStringList {u"first"_s};
    QTest::newRow("an empty answer adds nothing")
        << Reply::with(QString()) << QStringList {u"first"_s};
    QTest::newRow("cancel adds nothing") << Reply::cancel() << QStringList {u"first"_s};
}

void TestKeywords::add()
{
    QFETCH(Reply, reply);
    QFETCH(QStringList, entries);
    addByHand({u"first"_s});

    Dialogs::queue(reply);
    click(m_window.get(), u"addKeywordButton"_s);
    QCOMPARE(listedKeywords(m_window.get()), entries);
    // The input box is the sole dialog in each row; answers that add nothing are dropped without a
    // message.
    QCOMPARE(Dialogs::shown(), QStringList {AskKeyword});
    // The label must follow the list, including the singular for one entry.
    QCOMPARE(find<QLabel>(m_window.get(), u"keywordCountLabel"_s)->text(),
        entries.size() == 1 ? u"1 keyword"_s : u"2 keywords"_s);
}

// The list is not a set: the same text added twice stays as two entries.
void TestKeywords::addingTwiceGivesTwoEntries()
{
    addByHand({u"blue widgets"_s, u"blue widgets"_s});
    QCOMPARE(listedKeywords(m_window.get()), (QStringList {u"blue widgets"_s, u"blue widgets"_s}));
}

void TestKeywords::remove_data()
{
    QTest::addColumn<QStringList>("before");
    QTest::addColumn<int>("selected");
    QTest::addColumn<QStringList>("after");

    const QStringList abc = {u"a"_s, u"b"_s, u"c"_s};
    QTest::newRow("the second of three") << abc << 1 << QStringList {u"a"_s, u"c"_s};
    QTest::newRow("the last of three") << abc << 2 << QStringList {u"a"_s, u"b"_s};
    QTest::newRow("nothing selected") << abc << -1 << abc;
    // No row exists to click here, so selected has to be -1.
    QTest::newRow("an empty list") << QStringList {} << -1 << QStringList {};
}

void TestKeywords::remove()
{
    QFETCH(QStringList, before);
    QFETCH(int, selected);
    QFETCH(QStringList, after);
    addByHand(before);

    auto *list = find<QListWidget>(m_window.get(), u"keywordList"_s);
    if (selected >= 0)
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
            list->visualItemRect(list->item(selected)).center());
    // Makes sure the click reached its row, so that a wrong result further down can be blamed on
    // the button.
    QCOMPARE(list->selectedItems().size(), selected >= 0 ? 1 : 0);

    click(m_window.get(), u"removeKeywordButton"_s);
    QCOMPARE(listedKeywords(m_window.get()), after);
    // No neighbour takes over the selection, so pressing Remove again would not delete a keyword
    // the user never chose.
    QCOMPARE(list->selectedItems().size(), 0);
    QCOMPARE(Dialogs::shown(), QStringList());
}

void TestKeywords::clear_data()
{
    QTest::addColumn<QStringList>("before");
    QTest::addColumn<Reply>("answer");
    QTest::addColumn<QStringList>("after");

    const QStringList ab = {u"a"_s, u"b"_s};
    QTest::newRow("No keeps every entry") << ab << Reply::no() << ab;
    QTest::newRow("Yes empties the list") << ab << Reply::yes() << QStringList {};
    // The question comes before any look at the number of entries.
    QTest::newRow("an empty list is still asked about")
        << QStringList {} << Reply::yes() << QStringList {};
}

void TestKeywords::clear()
{
    QFETCH(QStringList, before);
    QFETCH(Reply, answer);
    QFETCH(QStringList, after);
    addByHand(before);

    // The answer must be waiting before the click, as the button asks its question straight away.
    Dialogs::queue(answer);
    click(m_window.get(), u"clearKeywordsButton"_s);
    QCOMPARE(listedKeywords(m_window.get()), after);
    QCOMPARE(Dialogs::shown(), QStringList {AskClear});
}

// The rule the rows share: a line counts if it holds something besides blanks, and it is then
// added exactly as written. So "  ", a tab and " x y " give one keyword, " x y ".
void TestKeywords::bulk_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("added");

    QTest::newRow("a, an empty line and b: the empty line is skipped")
        << u"a\r\n\r\nb\r\n"_s << QStringList {u"a"_s, u"b"_s};
    QTest::newRow("a last line without a break is added too")
        << u"a\r\nb"_s << QStringList {u"a"_s, u"b"_s};
    QTest::newRow("a line of blanks is skipped, blanks around words stay")
        << u"  \r\n\t\r\n x y \r\n"_s << QStringList {u" x y "_s};
    QTest::newRow("line feeds alone break lines too")
        << u"a\nb\n"_s << QStringList {u"a"_s, u"b"_s};
    QTest::newRow("duplicates are kept") << u"a\r\na\r\n"_s << QStringList {u"a"_s, u"a"_s};
    QTest::newRow("an empty field adds nothing") << QString() << QStringList {};
}

void TestKeywords::bulk()
{
    QFETCH(QString, text);
    QFETCH(QStringList, added);
    addByHand({u"earlier"_s});

    // bulkAdd() tells whether the dialog is still open afterwards; false means it accepted the
    // text and closed.
    QVERIFY(!bulkAdd(m_window.get(), text));
    // New keywords go after those already there.
    QCOMPARE(listedKeywords(m_window.get()), QStringList {u"earlier"_s} + added);
    QCOMPARE(Dialogs::shown(), QStringList());
}

void TestKeywords::bulkCancelAddsNothingAndForgetsTheText()
{
    // Cancel closes the dialog, hence the false.
    QVERIFY(!withBulk(m_window.get(), [](QDialog *dialog) {
        QTest::keyClicks(find<QPlainTextEdit>(dialog, u"keywordsEdit"_s), u"typed"_s);
        click(dialog, u"cancelButton"_s);
    }));
    QCOMPARE(listedKeywords(m_window.get()), QStringList());

    // A starting value the field would not hold: if the second dialog never opened, this text
    // would remain and the comparison with an empty string would fail.
    QString reopened = u"not looked at"_s;
    withBulk(m_window.get(), [&](QDialog *dialog) {
        reopened = find<QPlainTextEdit>(dialog, u"keywordsEdit"_s)->toPlainText();
    });
    QCOMPARE(reopened, QString());
    QCOMPARE(listedKeywords(m_window.get()), QStringList());
}

// Everything is read while the dialog exists and compared afterwards, since its widgets cannot be
// relied on once withBulk() has returned.
void TestKeywords::bulkDialogLayout()
{
    QString title, label;
    QStringList captions, order, placed;
    QList<QDialogButtonBox::ButtonRole> roles;
    bool modal = false;
    withBulk(m_window.get(), [&](QDialog *dialog) {
        title = dialog->windowTitle();
        modal = dialog->isModal();
        label = find<QLabel>(dialog, u"keywordsLabel"_s)->text();
        const auto *box = find<QDialogButtonBox>(dialog, u"bulkButtons"_s);
        // The order of these names fixes the order of captions and roles in the checks below; it
        // is not the order on the screen.
        for (const char *name : {"addKeywordsButton", "cancelButton", "importFileButton"}) {
            auto *button = find<QAbstractButton>(dialog, QString::fromLatin1(name));
            captions.append(button->text());
            roles.append(box->buttonRole(button));
        }
        QList<QAbstractButton *> buttons = box->buttons();
        // Sorted by position from left to right, because a button box arranges its buttons by role
        // and platform style and a fixed order would hold on some desktops and fail on others.
        std::sort(buttons.begin(), buttons.end(),
            [](const QWidget *a, const QWidget *b) { return a->x() < b->x(); });
        for (const QAbstractButton *button : buttons)
            placed.append(button->objectName());
        QWidget *w = find(dialog, u"keywordsEdit"_s);
        // Collects four Tab stops, the text field and three buttons. The inner loop steps over
        // widgets in the chain that do not take the focus by Tab.
        for (int i = 0; i < 4; ++i, w = w->nextInFocusChain()) {
            while (!(w->focusPolicy() & Qt::TabFocus))
                w = w->nextInFocusChain();
            order.append(w->objectName());
        }
    });
    QCOMPARE(title, u"Bulk"_s);
    QVERIFY(modal);
    QCOMPARE(label, u"&Keywords:"_s);
    QCOMPARE(captions, (QStringList {u"&Add keywords"_s, u"Cancel"_s, u"&Import from file..."_s}));
    // The platform's box places the buttons; Tab goes from the text through them as placed.
    QCOMPARE(roles,
        (QList<QDialogButtonBox::ButtonRole> {QDialogButtonBox::AcceptRole,
            QDialogButtonBox::RejectRole, QDialogButtonBox::ActionRole}));
    QCOMPARE(order.first(), u"keywordsEdit"_s);
    QCOMPARE(order.mid(1), placed);
}

void TestKeywords::importFromFileReplacesTheField()
{
    const QString file = m_files.filePath(u"keywords.txt"_s);
    writeFile(file, "one\r\ntwo\r\n");
    Dialogs::queue(Reply::with(file));

    QString field;
    QStringList titles;
    QVERIFY(!withBulk(m_window.get(), [&](QDialog *dialog) {
        auto *text = find<QPlainTextEdit>(dialog, u"keywordsEdit"_s);
        text->setPlainText(u"earlier text"_s);
        // Set up after the field is filled and just before the click, so it records the titles of
        // the import alone.
        TitleRecorder recorder(dialog);
        click(dialog, u"importFileButton"_s);
        // Copied out because the recorder ends with the lambda.
        titles = recorder.titles;
        field = text->toPlainText();
        click(dialog, u"addKeywordsButton"_s);
    }));
    // The earlier text is gone, not added to, and the Windows line ends have become single line
    // feeds.
    QCOMPARE(field, u"one\ntwo\n"_s);
    // The waiting title comes first and the plain one must return, or the dialog would seem busy
    // for good.
    QCOMPARE(titles, (QStringList {u"Bulk :: Importing keywords (please wait...)"_s, u"Bulk"_s}));
    QCOMPARE(listedKeywords(m_window.get()), (QStringList {u"one"_s, u"two"_s}));
    QCOMPARE(Dialogs::shown(), QStringList {PickKeywordFile});
}

void TestKeywords::cancelledSecondImportKeepsTheFirst()
{
    const QString file = m_files.filePath(u"first.txt"_s);
    writeFile(file, "alpha\r\nbeta");
    // Replies are used up in the order queued: the first import gets the file and the second a
    // cancel.
    Dialogs::queue(Reply::with(file));
    Dialogs::queue(Reply::cancel());

    QString field;
    withBulk(m_window.get(), [&](QDialog *dialog) {
        click(dialog, u"importFileButton"_s);
        click(dialog, u"importFileButton"_s);
        field = find<QPlainTextEdit>(dialog, u"keywordsEdit"_s)->toPlainText();
        QCOMPARE(dialog->windowTitle(), u"Bulk"_s);
    });
    // The file has no break after "beta", and the import does not add one.
    QCOMPARE(field, u"alpha\nbeta"_s);
    // The dialog's own file picker offers the file chosen before.
    QCOMPARE(Dialogs::shown(),
        (QStringList {PickKeywordFile,
            u"OpenFile: Choose file with keywords... | "_s + file + u" | "_s + KeywordFiles}));
}

// All four names are passed over in silence: the field, the title and the dialog log look as if
// nothing had been picked.
void TestKeywords::importIgnoresNamesFailingTheFileTest_data()
{
    QTest::addColumn<QString>("name");

    QTest::newRow("a file that does not exist") << u"missing.txt"_s;
    QTest::newRow("a folder") << u"folder"_s;
    QTest::newRow("a hidden file") << u".hidden.txt"_s;
    // Opening a FIFO for reading waits until something opens it for writing, so the kind of file
    // behind the link has to be found out before it is opened.
    QTest::newRow("a link to a FIFO, which would hold the window") << u"fifo link.txt"_s;
}

void TestKeywords::importIgnoresNamesFailingTheFileTest()
{
    QFETCH(QString, name);
    QDir(m_files.path()).mkpath(u"folder"_s);
    writeFile(m_files.filePath(u".hidden.txt"_s), "hidden\r\n");
    // The folder outlives a single row and mkfifo() fails on a name already in use, so the FIFO
    // and its link are made for the first row and kept for the rest.
    if (!QFile::exists(m_files.filePath(u"fifo"_s))) {
        QCOMPARE(::mkfifo(QFile::encodeName(m_files.filePath(u"fifo"_s)).constData(), 0666), 0);
        QVERIFY(QFile::link(m_files.filePath(u"fifo"_s), m_files.filePath(u"fifo link.txt"_s)));
    }
    Dialogs::queue(Reply::with(m_files.filePath(name)));

    QString field;
    QStringList titles;
    withBulk(m_window.get(), [&](QDialog *dialog) {
        auto *text = find<QPlainTextEdit>(dialog, u"keywordsEdit"_s);
        text->setPlainText(u"kept"_s);
        TitleRecorder recorder(dialog);
        click(dialog, u"importFileButton"_s);
        titles = recorder.titles;
        field = text->toPlainText();
    });
    QCOMPARE(field, u"kept"_s);
    // No title change at all means the name was turned down before the import began.
    QCOMPARE(titles, QStringList());
    QCOMPARE(Dialogs::shown(), QStringList {PickKeywordFile});
}

void TestKeywords::importRefusesTooMuchOrInvalidText_data()
{
    QTest::addColumn<QByteArray>("content"); // "sparse:N" makes a file of N zero bytes
    QTest::addColumn<QString>("message");

    // The path is filled in for %1 by the test, as it is not known while the table is built.
    const QString tooLong
        = u"The keywords from \"%1\" run past 32768 lines or 64 MB; no keyword was added."_s;
    QByteArray lines;
    // Counting from 0 up to and including 32768 gives 32769 lines, one more than allowed.
    for (int i = 0; i <= 32768; ++i)
        lines += QByteArray::number(i) + '\n';
    QTest::newRow("32769 lines") << lines << tooLong;
    // 64 MB is 64 * 1024 * 1024 = 67108864 bytes, so this size is the smallest one over.
    QTest::newRow("one byte past 64 MB") << QByteArray("sparse:67108865") << tooLong;
    QTest::newRow("a line that is not UTF-8")
        << QByteArray("good\r\nbad\xff\xfeutf\r\n")
        << u"Line 2 of the keywords from \"%1\" is not valid UTF-8 text; no keyword was added."_s;
}

void TestKeywords::importRefusesTooMuchOrInvalidText()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, message);
    const QString file = m_files.filePath(u"refused.txt"_s);
    if (content.startsWith("sparse:")) {
        QFile sparse(file);
        QVERIFY(sparse.open(QIODevice::WriteOnly));
        // "sparse:" is seven characters, so the size starts at index 7. resize() extends the file
        // with zero bytes, which spares building 64 MB in memory.
        QVERIFY(sparse.resize(content.mid(7).toLongLong()));
    } else {
        writeFile(file, content);
    }
    Dialogs::queue(Reply::with(file));

    QString field;
    QString title;
    withBulk(m_window.get(), [&](QDialog *dialog) {
        auto *text = find<QPlainTextEdit>(dialog, u"keywordsEdit"_s);
        text->setPlainText(u"kept"_s);
        click(dialog, u"importFileButton"_s);
        field = text->toPlainText();
        title = dialog->windowTitle();
    });
    // Removed before the checks, which leave the function when they fail; the large file would
    // otherwise stay until the whole run ends.
    QFile::remove(file);
    // A refused import leaves what was in the field untouched.
    QCOMPARE(field, u"kept"_s);
    QCOMPARE(title, u"Bulk"_s);
    QCOMPARE(Dialogs::shown(), (QStringList {PickKeywordFile, u"Inform: "_s + message.arg(file)}));
}

void TestKeywords::bulkNeverTouchesAnImportFile()
{
    // A user's own import.txt beside the program must survive a bulk add.
    const QString mine = programFolder() + u"/import.txt"_s;
    writeFile(mine, "the user's own file\r\n");
    const bool stillOpen = bulkAdd(m_window.get(), u"x\r\ny\r\n"_s);
    QFile file(mine);
    QVERIFY(file.open(QIODevice::ReadOnly));
    // Content is read and the file deleted before anything is compared, so a failed comparison
    // does not leave it lying beside the program.
    const QByteArray after = file.readAll();
    file.close();
    QVERIFY(QFile::remove(mine));

    QVERIFY(!stillOpen);
    QCOMPARE(after, QByteArray("the user's own file\r\n"));
    QCOMPARE(listedKeywords(m_window.get()), (QStringList {u"x"_s, u"y"_s}));
}

void TestKeywords::addOnAFullListIsRefused()
{
    // Filled through the bulk dialog in one step; clicking Add for every keyword would mean as
    // many input boxes.
    QVERIFY(!bulkAdd(m_window.get(), numberedKeywords(MaxKeywords)));
    QCOMPARE(listedKeywords(m_window.get()).size(), MaxKeywords);

    // Refused before the input box opens, so nothing typed is lost.
    click(m_window.get(), u"addKeywordButton"_s);
    QCOMPARE(Dialogs::shown(), QStringList {FullList});
    QCOMPARE(listedKeywords(m_window.get()).size(), MaxKeywords);
    // The numbering starts at 0, so entry 32767 is k32766. It is still the last one, so nothing
    // was put in its place.
    QCOMPARE(listedKeywords(m_window.get()).last(), u"k32766"_s);
}

void TestKeywords::bulkPastTheLimitIsRefusedWhole_data()
{
    QTest::addColumn<int>("listed");
    QTest::addColumn<int>("adding");
    QTest::addColumn<QStringList>("shown");
    QTest::addColumn<int>("count");

    // A full list gets its own message, without the count of free places that the next row
    // expects.
    QTest::newRow("one line onto a full list")
        << MaxKeywords << 1 << QStringList {FullList} << MaxKeywords;
    // 32,767 - 7 = 32,760 are listed and ten more would make 32,770. The seven that would fit are
    // not taken either, so the count stays as it was.
    QTest::newRow("ten lines with room for seven")
        << MaxKeywords - 7 << 10
        << QStringList {u"Inform: The keyword list holds at most 32,767 keywords and has room for "
                        u"7 more, but the text has 10 keywords. Nothing was added."_s}
        << MaxKeywords - 7;
    // The boundary from the other side: 32,760 + 7 is exactly the limit and is accepted without a
    // message.
    QTest::newRow("seven lines with room for seven fill the list")
        << MaxKeywords - 7 << 7 << QStringList {} << MaxKeywords;
}

void TestKeywords::bulkPastTheLimitIsRefusedWhole()
{
    QFETCH(int, listed);
    QFETCH(int, adding);
    QFETCH(QStringList, shown);
    QFETCH(int, count);
    // Must go through without any dialog, because the log is compared whole after the second
    // batch.
    QVERIFY(!bulkAdd(m_window.get(), numberedKeywords(listed)));

    const bool stillOpen = bulkAdd(m_window.get(), numberedKeywords(adding));
    // A refused batch leaves the dialog open, so the user can trim it.
    QCOMPARE(stillOpen, !shown.isEmpty());
    QCOMPARE(Dialogs::shown(), shown);
    QCOMPARE(listedKeywords(m_window.get()).size(), count);
}

// Supplies main() for this test program; it needs just the class declaration, so the slots below
// may come after it.
QTEST_MAIN(TestKeywords)
void TestKeywords::refusedNamesAreWarnedAboutAtOnce_data()
{
    QTest::addColumn<QString>("how"); // "add", "bulk" or "file"
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("added");
    QTest::addColumn<QString>("warning");

    // 300 letters of one byte each, and four more bytes in the page's file name, make the 304 of
    // the message, past the limit of 255.
    const QString longName(300, u'w');
    // A single typed name has no line to point to, so this warning ends with its own sentence and
    // has no line number.
    QTest::newRow("Add with a hidden name adds nothing")
        << u"add"_s << u".x"_s << QStringList() << HiddenName + u"\nIt was not added."_s;
    // Line by line the text is "a", blank, ".x", "a/b", "b". The numbers 3 and 4 count the blank
    // line, so they match what the user sees in the field.
    QTest::newRow("a paste keeps the good lines and names each refused one by its line")
        << u"bulk"_s << u"a\n\n.x\na/b\nb\n"_s << QStringList {u"a"_s, u"b"_s}
        << u"2 keywords were not added, as a run would refuse them:\nline 3: "_s + HiddenName
            + u"\nline 4: "_s + SlashName;
    QTest::newRow("a name too long for a file is refused with its length")
        << u"bulk"_s << u"a\n"_s + longName << QStringList {u"a"_s}
        << u"1 keyword was not added, as a run would refuse it:\nline 2: The keyword \""_s
            + longName
            + u"\" cannot be used as a page name: its file name would be 304 bytes long, more "
              u"than 255."_s;
    QTest::newRow("a file's blank lines count in the line numbers")
        << u"file"_s << u"\r\n\r\nok\r\n.x\r\n"_s << QStringList {u"ok"_s}
        << u"1 keyword was not added, as a run would refuse it:\nline 4: "_s + HiddenName;
}

void TestKeywords::refusedNamesAreWarnedAboutAtOnce()
{
    QFETCH(QString, how);
    QFETCH(QString, text);
    QFETCH(QStringList, added);
    QFETCH(QString, warning);

    QStringList shown;
    // The same rule is tried by all three ways in, and each leaves a different trail in the log:
    // input box and warning, warning alone, or file picker and warning.
    if (how == u"add"_s) {
        Dialogs::queue(Reply::with(text));
        click(m_window.get(), u"addKeywordButton"_s);
        shown = {AskKeyword, u"Warn: "_s + warning};
    } else if (how == u"bulk"_s) {
        // Refused names do not hold the dialog open: the good lines are added and it closes,
        // unlike a batch that runs over the limit.
        QVERIFY(!bulkAdd(m_window.get(), text));
        shown = {u"Warn: "_s + warning};
    } else {
        const QString file = m_files.filePath(u"keywords.txt"_s);
        writeFile(file, text.toUtf8());
        QVERIFY(!withBulk(m_window.get(), [&](QDialog *dialog) {
            Dialogs::queue(Reply::with(file));
            click(dialog, u"importFileButton"_s);
            click(dialog, u"addKeywordsButton"_s);
        }));
        shown = {PickKeywordFile, u"Warn: "_s + warning};
    }
    QCOMPARE(listedKeywords(m_window.get()), added);
    QCOMPARE(Dialogs::shown(), shown);
}

void TestKeywords::removeTakesEverySelectedKeyword()
{
    addByHand({u"a"_s, u"b"_s, u"c"_s, u"d"_s});
    auto *list = find<QListWidget>(m_window.get(), u"keywordList"_s);
    // Clicks the middle of a row with the given modifiers held, in the viewport's coordinates.
    const auto clickRow = [list](int row, Qt::KeyboardModifiers modifiers) {
        QTest::mouseClick(list->viewport(), Qt::LeftButton, modifiers,
            list->visualItemRect(list->item(row)).center());
    };
    // The plain click starts a selection at "a"; the Ctrl clicks extend it to "c" and "d" without
    // dropping what is already selected.
    clickRow(0, {});
    clickRow(2, Qt::ControlModifier);
    clickRow(3, Qt::ControlModifier);
    QCOMPARE(list->selectedItems().size(), 3);

    // The gap at "b" matters: removing rows 0, 2 and 3 by number from the top would go wrong,
    // since once "a" is gone row 2 is already "d". What must be left is "b" alone.
    QTest::keyClick(list, Qt::Key_Delete);
    QCOMPARE(listedKeywords(m_window.get()), QStringList {u"b"_s});
    QCOMPARE(find<QLabel>(m_window.get(), u"keywordCountLabel"_s)->text(), u"1 keyword"_s);
    QCOMPARE(Dialogs::shown(), QStringList());
}

void TestKeywords::f2EditsAKeyword_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QStringList>("after");
    QTest::addColumn<QStringList>("shown");

    QTest::newRow("a new name replaces the old one")
        << u"new name"_s << QStringList {u"a"_s, u"new name"_s} << QStringList();
    // The edit is taken back and the old text returns, so the list never ends up with a name that
    // a run would refuse.
    QTest::newRow("a name a run would refuse is warned about and undone")
        << u".x"_s << QStringList {u"a"_s, u"old"_s}
        << QStringList {u"Warn: "_s + HiddenName + u"\nThe keyword keeps its earlier text."_s};
    QTest::newRow("blanks only are undone without a word")
        << u"   "_s << QStringList {u"a"_s, u"old"_s} << QStringList();
}

void TestKeywords::f2EditsAKeyword()
{
    QFETCH(QString, typed);
    QFETCH(QStringList, after);
    QFETCH(QStringList, shown);
    addByHand({u"a"_s, u"old"_s});
    auto *list = find<QListWidget>(m_window.get(), u"keywordList"_s);
    list->setFocus();
    // F2 edits the current row, so "old" is made current and "a" should come through unchanged.
    list->setCurrentRow(1);

    QTest::keyClick(list, Qt::Key_F2);
    // While a row is being edited its line editor is a child of the viewport, and it has no name
    // here to be found by, so it is found by type.
    auto *editor = list->viewport()->findChild<QLineEdit *>();
    QVERIFY(editor);
    // With the whole text selected, typing replaces it; otherwise the new letters could be joined
    // to "old".
    editor->selectAll();
    QTest::keyClicks(editor, typed);
    QTest::keyClick(editor, Qt::Key_Return);
    // The view takes the text once the editor has closed, after the key press.
    QTRY_VERIFY(!list->viewport()->findChild<QLineEdit *>());
    // Read after the editor has gone, since until then the item may still hold the earlier text.
    QCOMPARE(listedKeywords(m_window.get()), after);
    QCOMPARE(Dialogs::shown(), shown);
}

#include "tst_ui_keywords.moc"
