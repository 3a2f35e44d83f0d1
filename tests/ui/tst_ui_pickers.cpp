/*
 * Checks how the main window's browse buttons fill their line edits, with scripted replies
 * standing in for real file dialogs. Most tests queue a reply, trigger a picker, then compare the
 * field or the returned path with what is expected, along with a log of the dialogs shown. A log
 * entry holds the kind of dialog, its title, where it opened and, for files, the filter. The reply
 * has to be in place before the click, because the result is read as soon as the click returns.
 * The window is opened and closed around each data row, while one temporary folder serves them
 * all.
 */
#include "common/UiTestKit.h"

#include "ui/MainWindow.h"

#include <QLineEdit>

#include <memory>

using namespace kit;
using namespace Qt::Literals::StringLiterals;

namespace {

// Compared with the dialog log character for character, so a change to the window's filters needs
// the same change here. Qt splits a filter at ";;", so TemplateFilter offers four choices, the
// first covering all three extensions.
const QString TextFilter = u"Text files (*.txt)"_s;
const QString TemplateFilter = u"All supported files (*.txt *.htm *.html);;Text files (*.txt);;"
                               u"HTM files (*.htm);;HTML files (*.html)"_s;

} // namespace

class TestPickers : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void folderButtons_data();
    void folderButtons();
    void fileButtons_data();
    void fileButtons();
    void fileButtonsOpenAtTheFieldsFile_data();
    void fileButtonsOpenAtTheFieldsFile();
    void browseFolder_data();
    void browseFolder();

private:
    std::unique_ptr<MainWindow> m_window;
    // Deleted with its contents when the test object is destroyed. All rows share it, so a test
    // that altered a file in it would affect the rows after it.
    QTemporaryDir m_files;
};

// Qt Test runs this once, before the data functions, so the paths they build rows from already
// exist.
void TestPickers::initTestCase()
{
    isolateSettings();
    writeFile(m_files.filePath(u"lines.txt"_s), "a line\r\n");
    // The leading dot is what hides a file on Unix-like systems. fileButtons expects this one to
    // be refused even though it exists.
    writeFile(m_files.filePath(u".hidden.txt"_s), "hidden\r\n");
    QVERIFY(QDir(m_files.path()).mkpath(u"chosen folder"_s));
}

// Runs before each data row, not once per test function, and is paired with cleanup.
void TestPickers::init()
{
    QVERIFY(openScriptedWindow(m_window));
}

void TestPickers::cleanup()
{
    QCOMPARE(closeScriptedWindow(m_window), 0);
}

void TestPickers::folderButtons_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("before"); // what the field holds when the button is pressed
    QTest::addColumn<Reply>("reply");
    QTest::addColumn<QString>("start"); // where the browser opens
    QTest::addColumn<QString>("after");

    const QString existing = m_files.path();
    const QString chosen = m_files.filePath(u"chosen folder"_s);
    const QString missing = m_files.filePath(u"gone"_s);
    const QString file = m_files.filePath(u"lines.txt"_s);
    const QString home = QDir::homePath();
    const QList<std::array<QString, 3>> buttons = {
        {u"browseTemplateFolderButton"_s, u"templateFolderEdit"_s,
            u"Choose the templates folder"_s},
        {u"browseContentBlockFolderButton"_s, u"contentBlockFolderEdit"_s,
            u"Choose the content blocks folder"_s},
        {u"browseArticleFolderButton"_s, u"articleFolderEdit"_s, u"Choose the articles folder"_s},
        {u"browseSaveFolderButton"_s, u"saveFolderEdit"_s, u"Choose the folder to save pages to"_s},
    };
    for (const auto &[button, field, title] : buttons) {
        // Refers to the strings of the current button, so it is used only within the same pass of
        // the loop. The button's name is part of the row name to keep rows apart: four buttons
        // with six cases each give 24 rows.
        const auto row = [&](const char *what, const QString &before, const Reply &reply,
                             const QString &start, const QString &after) {
            QTest::addRow("%s: %s", qPrintable(button), what)
                << button << field << title << before << reply << start << after;
        };
        row("opens at the field's folder and takes the choice", existing, Reply::with(chosen),
            existing, chosen);
        row("cancel leaves the field as it was", existing, Reply::cancel(), existing, existing);
        // The dialog falls back to home here, but on cancel that fallback must not end up in the
        // field.
        row("cancel leaves a missing folder as it was", missing, Reply::cancel(), home, missing);
        row("a missing folder opens at home", missing, Reply::with(chosen), home, chosen);
        row("an empty field opens at home", QString(), Reply::with(chosen), home, chosen);
        // Existing is not enough, the path must be a folder. The folder that holds the file is not
        // used as the start either.
        row("a file in a folder field opens at home", file, Reply::with(chosen), home, chosen);
    }
}

void TestPickers::folderButtons()
{
    QFETCH(QString, button);
    QFETCH(QString, field);
    QFETCH(QString, title);
    QFETCH(QString, before);
    QFETCH(Reply, reply);
    QFETCH(QString, start);
    QFETCH(QString, after);

    auto *text = find<QLineEdit>(m_window.get(), field);
    text->setText(before);
    Dialogs::queue(reply);

    click(m_window.get(), button);
    QCOMPARE(text->text(), after);
    // Comparing the whole list also proves that just one dialog was logged, so an extra one would
    // fail the row.
    QCOMPARE(Dialogs::shown(), QStringList {u"Folder: "_s + title + u" | "_s + start});
}

void TestPickers::fileButtons_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("filter");
    QTest::addColumn<Reply>("reply");
    QTest::addColumn<bool>("taken");

    const QList<std::array<QString, 4>> buttons = {
        {u"browseLinesFileButton"_s, u"linesFileEdit"_s, u"Choose the text file of lines"_s,
            TextFilter},
        {u"browseIndexTemplateButton"_s, u"indexTemplateEdit"_s, u"Choose the index template"_s,
            TemplateFilter},
    };
    for (const auto &[button, field, title, filter] : buttons) {
        const auto row = [&](const char *what, const Reply &reply, bool taken) {
            QTest::addRow("%s: %s", qPrintable(button), what)
                << button << field << title << filter << reply << taken;
        };
        row("an existing file fills the field", Reply::with(m_files.filePath(u"lines.txt"_s)),
            true);
        row("cancel changes nothing", Reply::cancel(), false);
        // In this row and the two after it the dialog does return a path, yet the field keeps its
        // text: a choice is taken only if it exists, is a file and is not hidden.
        row("a missing file changes nothing", Reply::with(m_files.filePath(u"nope.txt"_s)), false);
        row("a folder changes nothing", Reply::with(m_files.filePath(u"chosen folder"_s)), false);
        row("a hidden file changes nothing", Reply::with(m_files.filePath(u".hidden.txt"_s)),
            false);
    }
}

void TestPickers::fileButtons()
{
    QFETCH(QString, button);
    QFETCH(QString, field);
    QFETCH(QString, title);
    QFETCH(QString, filter);
    QFETCH(Reply, reply);
    QFETCH(bool, taken);

    auto *text = find<QLineEdit>(m_window.get(), field);
    // Differs from every reply and is not empty, so a field left alone can be told from one that
    // was filled or cleared.
    text->setText(u"earlier.txt"_s);
    Dialogs::queue(reply);

    click(m_window.get(), button);
    QCOMPARE(text->text(), taken ? reply.text : u"earlier.txt"_s);
    // earlier.txt is not there, so the picker opens at home.
    QCOMPARE(Dialogs::shown(),
        QStringList {u"OpenFile: "_s + title + u" | "_s + QDir::homePath() + u" | "_s + filter});
}

void TestPickers::fileButtonsOpenAtTheFieldsFile_data()
{
    QTest::addColumn<QString>("before");
    QTest::addColumn<QString>("start");

    const QString file = m_files.filePath(u"lines.txt"_s);
    QTest::newRow("an existing file") << file << file;
    // A folder counts for nothing here, the reverse of the folder buttons. Only an existing file
    // sets the start, and it is passed on as the full file path.
    QTest::newRow("a folder") << m_files.path() << QDir::homePath();
    QTest::newRow("an empty field") << QString() << QDir::homePath();
}

void TestPickers::fileButtonsOpenAtTheFieldsFile()
{
    QFETCH(QString, before);
    QFETCH(QString, start);

    for (const QString &button : {u"browseLinesFileButton"_s, u"browseIndexTemplateButton"_s}) {
        const QString field
            = button == u"browseLinesFileButton"_s ? u"linesFileEdit"_s : u"indexTemplateEdit"_s;
        find<QLineEdit>(m_window.get(), field)->setText(before);
        // Both buttons are pressed in the same window within one row, so each pass begins a new
        // script. If the log carried over, the second pass would find two entries and fail the
        // count below.
        Dialogs::beginScript({Reply::cancel()});
        click(m_window.get(), button);
        // Has to come before the next check, since first() may not be called on an empty list.
        QCOMPARE(Dialogs::shown().size(), 1);
        // An entry reads "OpenFile: title | start | filter", and sections count from zero, so
        // section 1 is the start.
        QCOMPARE(Dialogs::shown().first().section(u" | "_s, 1, 1), start);
        QCOMPARE(find<QLineEdit>(m_window.get(), field)->text(), before);
    }
}

void TestPickers::browseFolder_data()
{
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("root");
    QTest::addColumn<QString>("start");
    QTest::addColumn<Reply>("reply");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QString>("result");

    // The rows set root or start but never both, so they do not settle which one wins. With
    // neither, or with a missing root, the dialog opens at "/", not at home as it does for the
    // buttons.
    const QString existing = m_files.path();
    const QString chosen = m_files.filePath(u"chosen folder"_s);
    QTest::newRow("an empty title asks to select a directory")
        << QString() << QString() << QString() << Reply::with(chosen)
        << u"Folder: Select A Directory | /"_s << chosen;
    QTest::newRow("an existing root is where it opens")
        << u"Pick"_s << existing << QString() << Reply::with(chosen)
        << u"Folder: Pick | "_s + existing << chosen;
    QTest::newRow("a root that does not exist opens at the top")
        << u"Pick"_s << existing + u"/gone"_s << QString() << Reply::with(chosen)
        << u"Folder: Pick | /"_s << chosen;
    QTest::newRow("a start folder is where it opens")
        << u"Pick"_s << QString() << chosen << Reply::with(chosen) << u"Folder: Pick | "_s + chosen
        << chosen;
    // Stripping the separator from "/" would leave an empty text, which the next row uses to mean
    // cancel.
    QTest::newRow("the top folder keeps its separator")
        << u"Pick"_s << QString() << QString() << Reply::with(u"/"_s) << u"Folder: Pick | /"_s
        << u"/"_s;
    QTest::newRow("cancel gives the empty text")
        << u"Pick"_s << QString() << QString() << Reply::cancel() << u"Folder: Pick | /"_s
        << QString();
}

void TestPickers::browseFolder()
{
    QFETCH(QString, title);
    QFETCH(QString, root);
    QFETCH(QString, start);
    QFETCH(Reply, reply);
    QFETCH(QString, shown);
    QFETCH(QString, result);

    Dialogs::queue(reply);
    QCOMPARE(Dialogs::browseFolder(m_window.get(), title, root, start), result);
    QCOMPARE(Dialogs::shown(), QStringList {shown});
}

QTEST_MAIN(TestPickers)
#include "tst_ui_pickers.moc"
