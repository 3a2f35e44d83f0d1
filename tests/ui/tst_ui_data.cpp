/*
 * Brings data files into the keyword list, by the bulk dialog's import button and by drop events,
 * and compares the table shown, the recorded messages and the data handed to a run. Rows are
 * compared as text, with the sections of a row joined by "|". Each test starts with a new window,
 * while the folder for the test files lasts as long as the test object, so a test writes the files
 * it needs before it uses them. Many tests end by asking settingsFromWindow() whether the data
 * still matches the listed keywords, and the last one makes real pages and reads them back.
 */
#include "common/UiTestKit.h"

#include "engine/run/GenerationRun.h"
#include "settings/DataFile.h"
#include "ui/KeywordList.h"

#include <QEventLoop>
#include <QHeaderView>
#include <QMimeData>
#include <QScrollBar>

#include <memory>
#include <optional>

using namespace kit;
using namespace Qt::Literals::StringLiterals;
using zelvaro::RunOutcome;
using zelvaro::RunStatus;
using zelvaro::ui::KeywordList;

namespace {

// Recorded each time the import button asks for a file. A drop asks for none, so tests that only
// drop files expect no such line.
const QString PickFile = u"OpenFile: Choose file with keywords... |  | "_s
    + u"Text files (*.txt);;Data files (*.csv *.tsv *.tab);;All files (*)"_s;

// The second city holds a comma and is quoted for that reason; split at each comma, the row would
// have one cell too many.
const QByteArray Cities = "keyword,city,state\n"
                          "plumber boston,Boston,MA\n"
                          "plumber denver,\"Denver, the Mile High City\",CO\n";

} // namespace

// Rows of data files in the keyword list: imported and dropped with their cells, shown as a
// table, kept in step with the list, and handed to a run.
class TestData : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void importThroughTheBulkDialog_data();
    void importThroughTheBulkDialog();
    void droppedDataFiles_data();
    void droppedDataFiles();
    void limitsAsOnTheCommandLine_data();
    void limitsAsOnTheCommandLine();
    void headerScrollsWithTheRows();
    void differingColumnsAreRefused_data();
    void differingColumnsAreRefused();
    void clearListClearsTheColumns();
    void removeTakesTheRowsCells_data();
    void removeTakesTheRowsCells();
    void f2EditsTheKeywordOnly();
    void runFillsEachPageWithItsRow();

private:
    // Looked up at each call, since the window and its list are replaced for each test.
    KeywordList *list() const { return find<KeywordList>(m_window.get(), u"keywordList"_s); }
    // The table as shown, one row each: its sections joined by "|".
    QStringList shownRows() const;
    // Imports path through the bulk dialog's file button; whether the dialog stayed open.
    bool importFile(const QString &path);
    // Drops the files on the list in one go; whether the drop was accepted. It also is when the
    // list then refuses what the files hold, so the messages tell whether rows came in.
    bool dropFiles(const QStringList &paths);
    // Adds one keyword with the Add button. The answer is queued before the click, since the input
    // dialog is asked for during it.
    void typeKeyword(const QString &keyword);

    std::unique_ptr<MainWindow> m_window;
    // Lasts from one test to the next, so files of the same name are simply overwritten by a later
    // test.
    QTemporaryDir m_files;
};

void TestData::initTestCase()
{
    isolateSettings();
}

void TestData::init()
{
    QVERIFY(openScriptedWindow(m_window));
}

void TestData::cleanup()
{
    QCOMPARE(closeScriptedWindow(m_window), 0);
}

QStringList TestData::shownRows() const
{
    const KeywordList *table = list();
    const auto sections = int(table->headings().size());
    QStringList rows;
    for (int row = 0; row < table->count(); ++row) {
        QStringList cells;
        // A list without data has no headings but still shows its keywords, so at least one
        // section is read. A keyword typed into a plain list gives "typed", and under three
        // headings it gives "typed||".
        for (int section = 0; section < qMax(sections, 1); ++section)
            cells.append(table->shownText(row, section));
        rows.append(cells.join(u'|'));
    }
    return rows;
}

bool TestData::importFile(const QString &path)
{
    // False when the import closed the dialog, true when the reader refused the file and the
    // dialog stayed open for another try. Rows refused for their columns still close it, as
    // differingColumnsAreRefused() expects.
    return withBulk(m_window.get(), [&](QDialog *dialog) {
        // Queued before the click, because the file is asked for while the click is being handled.
        Dialogs::queue(Reply::with(path));
        click(dialog, u"importFileButton"_s);
    });
}

bool TestData::dropFiles(const QStringList &paths)
{
    // The events below keep only a pointer to this, so it has to live until the drop is over.
    // sendEvent() returns after the event has been handled, so a local is enough.
    QMimeData data;
    QList<QUrl> urls;
    for (const QString &path : paths)
        urls.append(QUrl::fromLocalFile(path));
    data.setUrls(urls);
    // A scroll area gets its drag and drop events through its viewport, so they are sent there and
    // not to the list itself.
    QWidget *viewport = list()->viewport();
    const QPoint at = viewport->rect().center();
    // A real drop follows an enter event, so the list gets one first and can decide whether it
    // takes these files.
    QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, {});
    QApplication::sendEvent(viewport, &enter);
    QDropEvent drop(at, Qt::CopyAction, &data, Qt::LeftButton, {});
    QApplication::sendEvent(viewport, &drop);
    return drop.isAccepted();
}

void TestData::typeKeyword(const QString &keyword)
{
    Dialogs::queue(Reply::with(keyword));
    click(m_window.get(), u"addKeywordButton"_s);
}

void TestData::importThroughTheBulkDialog_data()
{
    QTest::addColumn<QStringList>("typed");
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("stillOpen");
    QTest::addColumn<QStringList>("headings");
    QTest::addColumn<QStringList>("rows");
    // %dir stands for the folder of the test files, whose path is known only when the test runs.
    QTest::addColumn<QStringList>("shown");

    QTest::newRow("a CSV file's rows come in with their cells under the column names")
        << QStringList() << u"cities.csv"_s << Cities << false
        << QStringList {u"keyword"_s, u"city"_s, u"state"_s}
        << QStringList {u"plumber boston|Boston|MA"_s,
               u"plumber denver|Denver, the Mile High City|CO"_s}
        << QStringList {PickFile};
    // The file has the order town, Keyword, note, and only the keyword column moves. Its heading
    // keeps its capital letter, and so may the file's ending. The tab at the end of the row makes
    // an empty note, hence the closing "|".
    QTest::newRow("the keyword column comes first wherever the file has it")
        << QStringList() << u"towns.TSV"_s
        << QByteArray("town\tKeyword\tnote\nSalem\troofer salem\t\n") << false
        << QStringList {u"Keyword"_s, u"town"_s, u"note"_s}
        << QStringList {u"roofer salem|Salem|"_s} << QStringList {PickFile};
    // The ending decides on tabs, so the comma in "1,50" is part of the cell and does not split
    // it.
    QTest::newRow("a .tab file is read with tabs, commas and all")
        << QStringList() << u"prices.tab"_s << QByteArray("keyword\tprice\ncheap tiles\t1,50\n")
        << false << QStringList {u"keyword"_s, u"price"_s} << QStringList {u"cheap tiles|1,50"_s}
        << QStringList {PickFile};
    // The typed keyword stays first and gets one empty cell for each of the two columns that come
    // with the file.
    QTest::newRow("keywords typed before get empty cells")
        << QStringList {u"typed"_s} << u"cities.csv"_s << Cities << false
        << QStringList {u"keyword"_s, u"city"_s, u"state"_s}
        << QStringList {u"typed||"_s, u"plumber boston|Boston|MA"_s,
               u"plumber denver|Denver, the Mile High City|CO"_s}
        << QStringList {u"GetText: Keyword input | Enter a keyword:"_s, PickFile};
    QTest::newRow("rows a run would refuse are left out, named by their line")
        << QStringList() << u"names.csv"_s
        << QByteArray("keyword,city\n.profile,X\n\"a\nb\",Y\n , \ngood,Z\nhat/scarf,W\n") << false
        << QStringList {u"keyword"_s, u"city"_s} << QStringList {u"good|Z"_s}
        << QStringList {PickFile,
               u"Warn: 3 keywords were not added, as a run would refuse them:\n"
               u"line 2: The keyword \".profile\" cannot be used as a page name: a name starting "
               u"with a dot makes a hidden page.\n"
               u"line 3: The keyword \"a\\x0ab\" cannot be used as a page name: a page name "
               u"cannot hold control characters.\n"
               u"line 7: The keyword \"hat/scarf\" cannot be used as a page name: a file name "
               u"cannot hold \"/\", \"\\\" or NUL."_s};
    QTest::newRow("a file the reader refuses is named with its line and column, the dialog open")
        << QStringList() << u"broken.csv"_s << QByteArray("keyword,intro\nb,\"never closed\nc,d\n")
        << true << QStringList() << QStringList()
        << QStringList {PickFile,
               u"Warn: The data file \"%dir/broken.csv\" has a quote in column 2 (\"intro\") on "
               u"line 2 that is never closed."_s};
    // The keyword typed before stays, and the refused file's column names do not become headings.
    QTest::newRow("a header and no rows is refused")
        << QStringList {u"kept"_s} << u"empty.csv"_s << QByteArray("keyword,city\n") << true
        << QStringList() << QStringList {u"kept"_s}
        << QStringList {u"GetText: Keyword input | Enter a keyword:"_s, PickFile,
               u"Warn: The data file \"%dir/empty.csv\" names its columns but has no rows."_s};
}

void TestData::importThroughTheBulkDialog()
{
    QFETCH(QStringList, typed);
    QFETCH(QString, fileName);
    QFETCH(QByteArray, bytes);
    QFETCH(bool, stillOpen);
    QFETCH(QStringList, headings);
    QFETCH(QStringList, rows);
    QFETCH(QStringList, shown);

    for (const QString &keyword : std::as_const(typed))
        typeKeyword(keyword);
    const QString path = writeFile(m_files.filePath(fileName), bytes);
    // Compared and not just verified, since some rows expect the dialog to stay open.
    QCOMPARE(importFile(path), stillOpen);

    QCOMPARE(list()->headings(), headings);
    // isVisibleTo() tells whether the header would show with the list, whatever the state of the
    // window around them.
    QCOMPARE(list()->header()->isVisibleTo(list()), !headings.isEmpty());
    QCOMPARE(shownRows(), rows);
    shown.replaceInStrings(u"%dir"_s, m_files.path());
    QCOMPARE(Dialogs::shown(), shown);
    // The run gets the same rows, in step with its keywords.
    const zelvaro::ProjectSettings settings = m_window->settingsFromWindow();
    // A list without headings hands over no data at all, even if it holds keywords such as "kept".
    QCOMPARE(settings.data.keywords(), headings.isEmpty() ? QStringList() : settings.keywords);
    QCOMPARE(settings.data.rowCount(), headings.isEmpty() ? 0 : rows.size());
}

void TestData::droppedDataFiles_data()
{
    QTest::addColumn<QStringList>("files");
    QTest::addColumn<QStringList>("rows");
    QTest::addColumn<QStringList>("shown");

    // The quoted "Austin, TX" and the bare 958,300 both keep their commas in a file split at tabs.
    // Salem's row ends in a tab, so its population is empty.
    QTest::newRow("a TSV file adds its rows with their cells")
        << QStringList {u"cities.tsv"_s}
        << QStringList {u"plumber austin|Austin, TX|958,300"_s, u"plumber salem|Salem|"_s}
        << QStringList();
    // The text file is dropped second, yet its line is listed first and gets empty cells for both
    // columns.
    QTest::newRow("a text file's lines come first, with empty cells")
        << QStringList {u"cities.tsv"_s, u"more.txt"_s}
        << QStringList {u"extra one||"_s, u"plumber austin|Austin, TX|958,300"_s,
               u"plumber salem|Salem|"_s}
        << QStringList();
    QTest::newRow("two files of the same columns add both in the order dropped")
        << QStringList {u"cities.tsv"_s, u"other.tsv"_s}
        << QStringList {u"plumber austin|Austin, TX|958,300"_s, u"plumber salem|Salem|"_s,
               u"plumber reno|Reno|264,200"_s}
        << QStringList();
    // With several files a line number alone would not tell which one is meant, so the file's name
    // stands before it. The good rows of the other file are still added.
    QTest::newRow("a refused row of several files is named by file and line")
        << QStringList {u"cities.tsv"_s, u"hidden.tsv"_s}
        << QStringList {u"plumber austin|Austin, TX|958,300"_s, u"plumber salem|Salem|"_s}
        << QStringList {u"Warn: 1 keyword was not added, as a run would refuse it:\n"
                        u"hidden.tsv, line 2: The keyword \".hidden\" cannot be used as a page "
                        u"name: a name starting with a dot makes a hidden page."_s};
}

void TestData::droppedDataFiles()
{
    QFETCH(QStringList, files);
    QFETCH(QStringList, rows);
    QFETCH(QStringList, shown);

    // All four files are written whichever ones the row drops. This one ends its lines with a
    // carriage return and a line feed, which must not end up in the last cell.
    writeFile(m_files.filePath(u"cities.tsv"_s),
        "keyword\tcity\tpopulation\r\nplumber austin\t\"Austin, TX\"\t958,300\r\n"
        "plumber salem\tSalem\t\r\n");
    // No line break follows the last row, and the row counts all the same.
    writeFile(
        m_files.filePath(u"other.tsv"_s), "keyword\tcity\tpopulation\nplumber reno\tReno\t264,200");
    writeFile(m_files.filePath(u"hidden.tsv"_s), "keyword\tcity\tpopulation\n.hidden\tX\t1\n");
    writeFile(m_files.filePath(u"more.txt"_s), "extra one\n");
    // Keeps the order of the data row, which is the order in which the files are dropped.
    QStringList paths;
    for (const QString &file : std::as_const(files))
        paths.append(m_files.filePath(file));

    QVERIFY(dropFiles(paths));
    // The same for each data row, since all of them drop cities.tsv and the other data files share
    // its columns.
    QCOMPARE(list()->headings(), (QStringList {u"keyword"_s, u"city"_s, u"population"_s}));
    QCOMPARE(shownRows(), rows);
    QCOMPARE(Dialogs::shown(), shown);
    QCOMPARE(m_window->settingsFromWindow().data.keywords(), listedKeywords(m_window.get()));
}

void TestData::limitsAsOnTheCommandLine_data()
{
    QTest::addColumn<int>("typed");
    QTest::addColumn<int>("rows");
    QTest::addColumn<QString>("shown");

    // One row more than allowed. The reader itself refuses the file, so the text names the file
    // and is a warning, unlike the list's own messages in the next two rows.
    QTest::newRow("a file of more rows than a list takes is refused as it is read")
        << 0 << zelvaro::MaxKeywords + 1
        << u"Warn: The data file \"%file\" has more than 32767 rows below its header."_s;
    // 32,760 keywords leave room for 7, and 10 rows do not fit. Not even the first seven are
    // taken.
    QTest::newRow("rows past the room the list has left are refused whole")
        << zelvaro::MaxKeywords - 7 << 10
        << u"Inform: The keyword list holds at most 32,767 keywords and has room for 7 more, but "
           u"the data has 10 rows. Nothing was added."_s;
    // With no room left a single row is enough to be refused, and the message leaves out how many
    // rows there were.
    QTest::newRow("a full list takes no row")
        << zelvaro::MaxKeywords << 1
        << u"Inform: The keyword list is full: it holds at most 32,767 keywords."_s;
}

void TestData::limitsAsOnTheCommandLine()
{
    QFETCH(int, typed);
    QFETCH(int, rows);
    QFETCH(QString, shown);

    if (typed > 0)
        QVERIFY(!bulkAdd(m_window.get(), numberedKeywords(typed)));
    QByteArray bytes = "keyword,city\n";
    // Gives "row 0,C", "row 1,C" and so on: no two keywords are the same, so only their number can
    // be the reason for a refusal.
    for (int row = 0; row < rows; ++row)
        bytes += "row " + QByteArray::number(row) + ",C\n";
    const QString path = writeFile(m_files.filePath(u"big.csv"_s), bytes);
    QVERIFY(dropFiles({path}));

    QCOMPARE(Dialogs::shown(), QStringList {shown.replace(u"%file"_s, path)});
    QCOMPARE(list()->count(), typed);
    // Data that was refused must not leave its headings behind on a list that took none of its
    // rows.
    QCOMPARE(list()->headings(), QStringList());
    QCOMPARE(m_window->settingsFromWindow().data, zelvaro::DataTable());
}

void TestData::headerScrollsWithTheRows()
{
    // Four cells of 200 letters make the row wider than the list, so there is something to scroll.
    // The short last column is the one that has to come into view.
    QVERIFY(!importFile(writeFile(m_files.filePath(u"wide.csv"_s),
        "keyword,a,b,c,d,e\nk," + QByteArray(200, 'a') + ',' + QByteArray(200, 'b') + ','
            + QByteArray(200, 'c') + ',' + QByteArray(200, 'd') + ",e\n")));
    KeywordList *table = list();
    QScrollBar *bar = table->horizontalScrollBar();
    // The scroll range may only be set once the layout has been brought up to date, so it is
    // waited for.
    QTRY_VERIFY(bar->maximum() > 0);
    bar->setValue(bar->maximum());
    // The header has to be moved along with the rows; left to itself it would stay at 0 while the
    // cells below it moved.
    QCOMPARE(table->header()->offset(), bar->maximum());
    // The row is as wide as the columns, so its last cell comes into view beside its heading.
    QCOMPARE(table->visualItemRect(table->item(0)).width(), table->header()->length());
    bar->setValue(0);
    QCOMPARE(table->header()->offset(), 0);
}

void TestData::differingColumnsAreRefused_data()
{
    QTest::addColumn<QByteArray>("second");
    QTest::addColumn<QString>("refusal");

    // The list has keyword, city and state from the first import, so zip is the one too many.
    QTest::newRow("a column the list lacks")
        << QByteArray("keyword,city,state,zip\nplumber reno,Reno,NV,89501\n")
        << u"The data's columns differ from the list's: the list has no column \"zip\". Clear "
           u"the list to import it."_s;
    // A missing column is refused too, and the list does not fill it with empty cells as it does
    // for typed keywords.
    QTest::newRow("a column the data lacks")
        << QByteArray("keyword,city\nplumber reno,Reno\n")
        << u"The data's columns differ from the list's: the data has no column \"state\". Clear "
           u"the list to import it."_s;
    // The names are the same and only their order differs; such data is refused and not sorted
    // into the list's order.
    QTest::newRow("the same columns in another order")
        << QByteArray("keyword,state,city\nplumber reno,NV,Reno\n")
        << u"The data's columns differ from the list's: its columns are in another order. Clear "
           u"the list to import it."_s;
}

void TestData::differingColumnsAreRefused()
{
    QFETCH(QByteArray, second);
    QFETCH(QString, refusal);

    QVERIFY(!importFile(writeFile(m_files.filePath(u"cities.csv"_s), Cities)));
    // Taken after the good import, so that the comparison at the end shows that neither refusal
    // changed a row.
    const QStringList before = shownRows();
    const QString path = writeFile(m_files.filePath(u"second.csv"_s), second);
    // Through the bulk dialog and dropped alike.
    QVERIFY(!importFile(path));
    QVERIFY(dropFiles({path}));
    // Two imports ask for a file twice and the drop does not ask. Both ways in give the same
    // warning, so it stands there twice.
    QCOMPARE(Dialogs::shown(),
        (QStringList {PickFile, PickFile, u"Warn: "_s + refusal, u"Warn: "_s + refusal}));
    QCOMPARE(shownRows(), before);
    QCOMPARE(list()->headings(), (QStringList {u"keyword"_s, u"city"_s, u"state"_s}));
}

void TestData::clearListClearsTheColumns()
{
    QVERIFY(!importFile(writeFile(m_files.filePath(u"cities.csv"_s), Cities)));
    // Answers the question that comes up during the click, so it has to be queued first.
    Dialogs::queue(Reply::yes());
    click(m_window.get(), u"clearKeywordsButton"_s);
    QCOMPARE(list()->headings(), QStringList());
    QVERIFY(!list()->header()->isVisibleTo(list()));
    QCOMPARE(m_window->settingsFromWindow().data, zelvaro::DataTable());

    // A keyword typed now makes no table, and data of other columns is taken.
    typeKeyword(u"typed"_s);
    QCOMPARE(shownRows(), QStringList {u"typed"_s});
    // This .csv file is split at semicolons, and the quoted "1;50" keeps its own.
    QVERIFY(dropFiles(
        {writeFile(m_files.filePath(u"prices.csv"_s), "keyword;price\ncheap tiles;\"1;50\"\n")}));
    QCOMPARE(list()->headings(), (QStringList {u"keyword"_s, u"price"_s}));
    // The keyword typed into the cleared list becomes part of the new table and gets one empty
    // cell, for price.
    QCOMPARE(shownRows(), (QStringList {u"typed|"_s, u"cheap tiles|1;50"_s}));
    QCOMPARE(Dialogs::shown(),
        (QStringList {PickFile,
            u"Confirm: Are you sure you want to remove all the keywords from the list?"_s,
            u"GetText: Keyword input | Enter a keyword:"_s}));
}

void TestData::removeTakesTheRowsCells_data()
{
    QTest::addColumn<QList<int>>("selected");
    QTest::addColumn<QStringList>("headings");
    QTest::addColumn<QStringList>("rows");

    // The list under test has plumber boston in row 0, plumber denver in row 1 and the typed
    // keyword, with empty cells, in row 2.
    const QStringList columns = {u"keyword"_s, u"city"_s, u"state"_s};
    QTest::newRow("the first row")
        << QList<int> {0} << columns
        << QStringList {u"plumber denver|Denver, the Mile High City|CO"_s, u"typed||"_s};
    QTest::newRow("a row in the middle")
        << QList<int> {1} << columns << QStringList {u"plumber boston|Boston|MA"_s, u"typed||"_s};
    // The rows chosen need not lie side by side; the one between them has to keep its own cells.
    QTest::newRow("the first and the last") << QList<int> {
        0, 2} << columns << QStringList {u"plumber denver|Denver, the Mile High City|CO"_s};
    // With the last row gone the headings go as well, just as after the list is cleared.
    QTest::newRow("every row takes the columns along")
        << QList<int> {0, 1, 2} << QStringList() << QStringList();
}

void TestData::removeTakesTheRowsCells()
{
    QFETCH(QList<int>, selected);
    QFETCH(QStringList, headings);
    QFETCH(QStringList, rows);

    QVERIFY(!importFile(writeFile(m_files.filePath(u"cities.csv"_s), Cities)));
    typeKeyword(u"typed"_s);
    // Cleared first, as a row still selected from adding the keyword would be removed with the
    // others.
    list()->clearSelection();
    for (const int row : std::as_const(selected))
        list()->item(row)->setSelected(true);
    click(m_window.get(), u"removeKeywordButton"_s);

    QCOMPARE(list()->headings(), headings);
    QCOMPARE(shownRows(), rows);
    const zelvaro::ProjectSettings settings = m_window->settingsFromWindow();
    QCOMPARE(settings.data.keywords(), rows.isEmpty() ? QStringList() : settings.keywords);
    // Column 0 is the keyword, so cell(0, 1) is the first remaining row's city. section() takes
    // the same field out of the expected text: "Boston" from "plumber boston|Boston|MA". With no
    // row left there is no cell to ask for.
    if (!rows.isEmpty())
        QCOMPARE(QString::fromUtf8(settings.data.cell(0, 1)), rows.first().section(u'|', 1, 1));
}

void TestData::f2EditsTheKeywordOnly()
{
    QVERIFY(!importFile(writeFile(m_files.filePath(u"cities.csv"_s), Cities)));
    KeywordList *table = list();
    // F2 opens the editor on the current row, here plumber denver, and the list needs the focus
    // for it.
    table->setFocus();
    table->setCurrentRow(1);
    QTest::keyClick(table, Qt::Key_F2);
    // An item view puts its editor inside the viewport, so it is looked for there.
    auto *editor = table->viewport()->findChild<QLineEdit *>();
    QVERIFY(editor);
    // The editor covers the keyword's section, not the cells beside it.
    QCOMPARE(editor->width(), table->header()->sectionSize(0));
    // With the old text selected, the typed keys replace it and are not added to it.
    editor->selectAll();
    QTest::keyClicks(editor, u"drain repair denver"_s);
    QTest::keyClick(editor, Qt::Key_Return);
    // The editor is not necessarily deleted the moment Return is pressed, so its end is waited for
    // before the rows are read.
    QTRY_VERIFY(!table->viewport()->findChild<QLineEdit *>());

    QCOMPARE(shownRows(),
        (QStringList {u"plumber boston|Boston|MA"_s,
            u"drain repair denver|Denver, the Mile High City|CO"_s}));
    const zelvaro::ProjectSettings settings = m_window->settingsFromWindow();
    QCOMPARE(settings.keywords, (QStringList {u"plumber boston"_s, u"drain repair denver"_s}));
    // The data has a keyword column of its own, which has to follow the edit; otherwise a run
    // would look for the old keyword's row.
    QCOMPARE(settings.data.keywords(), settings.keywords);
    // Row 1, column 1 is the city of the edited row, which stays as it was imported.
    QCOMPARE(settings.data.cell(1, 1), QByteArrayView("Denver, the Mile High City"));
}

void TestData::runFillsEachPageWithItsRow()
{
    const QString presets = programFolder() + u"/Presets/City pages"_s;
    const QString csv = presets + u"/cities.csv"_s;
    // The preset's own file is imported from where it lies, not from a copy.
    QVERIFY(!importFile(csv));
    typeInto(m_window.get(), u"templateFolderEdit"_s, presets + u"/Templates"_s);
    typeInto(m_window.get(), u"indexTemplateEdit"_s, presets + u"/Index template/city index.htm"_s);
    QTemporaryDir out;
    typeInto(m_window.get(), u"saveFolderEdit"_s, out.path());

    const std::optional<RunOutcome> outcome = runToTheEnd(m_window.get());
    QVERIFY(outcome);
    QCOMPARE(outcome->status, RunStatus::Completed);

    // Every page holds its own row's cells, an intro's %%key word%% filled with its keyword.
    const zelvaro::DataReading rows = zelvaro::readDataFile(csv);
    QCOMPARE(rows.refusal, QString());
    // The cells below are picked by number, 1 for the city up to 4 for the intro, so the order of
    // the columns is settled first.
    QCOMPARE(rows.table.columnNames(),
        (QByteArrayList {"keyword", "city", "state", "population", "intro"}));
    // The index page is made beside the keyword pages, as an index template is set.
    QStringList expectedFiles {u"index.php"_s};
    for (qsizetype row = 0; row < rows.table.rowCount(); ++row) {
        const QString keyword = QString::fromUtf8(rows.table.keyword(row));
        const auto cell
            = [&](int column) { return QString::fromUtf8(rows.table.cell(row, column)); };
        // A space in the keyword becomes a dash in the file name: "plumber boston" makes
        // plumber-boston.php. The replacing is done on a copy, since the keyword is needed
        // unchanged for the page's lines.
        const QString fileName = QString(keyword).replace(u' ', u'-') + u".php"_s;
        expectedFiles.append(fileName);
        const QStringList lines
            = QString::fromUtf8(zelvaro::test::readFile(out.filePath(fileName))).split(u'\n');
        const QString intro = cell(4).replace(u"%%key word%%"_s, keyword);
        // A placeholder still in the intro would be filled in the page but not in the text
        // expected here, so the preset must hold no other kind.
        QVERIFY(!intro.contains(u"%%"_s));
        // The title's values are given to arg() in one call, which fills them all in one pass, so
        // a cell holding something like "%2" would not be filled again.
        for (const QString &line :
            {u"<title>%1 - local help in %2, %3</title>"_s.arg(keyword, cell(1), cell(2)),
                u"<p class=\"lead\">%1</p>"_s.arg(intro),
                u"<dt>City</dt><dd>%1</dd>"_s.arg(cell(1)),
                u"<dt>State</dt><dd>%1</dd>"_s.arg(cell(2)),
                u"<dt>Population</dt><dd>%1</dd>"_s.arg(cell(3))}) {
            // Whole lines are compared, so extra text or blanks around a value count as a miss.
            // The failure names the file and the line, which the loop would otherwise leave
            // unclear.
            if (!lines.contains(line))
                QFAIL(qPrintable(fileName + u" lacks the line "_s + line));
        }
    }
    // index.php was put in first and the others follow in the order of the data, so the list is
    // sorted before it is compared with the folder's.
    expectedFiles.sort();
    QCOMPARE(filesIn(out.path()), expectedFiles);
    // Only the first line is fixed here: it is the import's, and what the run itself records after
    // it is left open.
    QCOMPARE(Dialogs::shown().first(), PickFile);
}

// The class with Q_OBJECT stands in a .cpp file, so its generated code is included below it.
QTEST_MAIN(TestData)
#include "tst_ui_data.moc"
