#include "UiTestKit.h"

#include "engine/RunCheck.h"
#include "ui/CheckReportDialog.h"
#include "ui/MainWindow.h"
#include "ui/SimilarityChart.h"

#include <QFileInfo>
#include <QLineEdit>
#include <QRegularExpression>
#include <QTreeWidget>
#include <QUrl>

#include <memory>

using namespace kit;
using namespace Qt::Literals::StringLiterals;
using zelvaro::placeholdersIn;
using zelvaro::ui::CheckReportDialog;
using zelvaro::ui::MainWindow;
using zelvaro::ui::SimilarityChart;

// "C&heck" and "&Preview": what a run would do, shown before anything is written.
class TestCheck : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void startValuesGiveCleanPages();
    void findingsAreGroupedWithCounts();
    void checkRefusesAsARunDoes();
    void chartShowsHowAlikeThePagesAre_data();
    void chartShowsHowAlikeThePagesAre();
    void previewOpensTheChosenKeywordsPage_data();
    void previewOpensTheChosenKeywordsPage();
    void previewRefusesAsARunDoes();

private:
    void type(const QString &name, const QString &text);
    // The file the last "OpenUrl:" line of the script names, or the empty text.
    static QString openedFile();
    CheckReportDialog *report() const
    {
        return m_window->findChild<CheckReportDialog *>(u"checkReportDialog"_s);
    }

    std::unique_ptr<MainWindow> m_window;
    std::unique_ptr<QTemporaryDir> m_out;
    QTemporaryDir m_templates;
};

void TestCheck::initTestCase()
{
    isolateSettings();
}

void TestCheck::init()
{
    Dialogs::beginScript();
    m_out = std::make_unique<QTemporaryDir>();
    m_window = std::make_unique<MainWindow>();
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
}

void TestCheck::cleanup()
{
    m_window.reset();
    m_out.reset();
    QCOMPARE(Dialogs::pendingReplies(), 0);
    Dialogs::endScript();
}

void TestCheck::type(const QString &name, const QString &text)
{
    auto *field = find<QLineEdit>(m_window.get(), name);
    field->clear();
    QTest::keyClicks(field, text);
}

QString TestCheck::openedFile()
{
    const QStringList opened = Dialogs::shown().filter(QRegularExpression(u"^OpenUrl: "_s));
    if (opened.isEmpty())
        return {};
    const QUrl url(opened.last().mid(9));
    return url.isLocalFile() ? url.toLocalFile() : QString();
}

void TestCheck::startValuesGiveCleanPages()
{
    // The window's start values, keywords and a save folder: every page of the sample
    // material has all its placeholders filled.
    QVERIFY(!bulkAdd(m_window.get(), u"blue widgets\nred shoes\nmom's pie\n"_s));
    type(u"saveFolderEdit"_s, m_out->path());
    click(m_window.get(), u"checkPagesButton"_s);
    CheckReportDialog *dialog = report();
    QVERIFY(dialog);
    QVERIFY(dialog->isVisible());
    QCOMPARE(dialog->summaryText(), u"No problems found."_s);
    QCOMPARE(dialog->groupCaptions(), QStringList());
    QCOMPARE(Dialogs::shown(), QStringList());
    QCOMPARE(filesIn(m_out->path()), QStringList());
}

void TestCheck::findingsAreGroupedWithCounts()
{
    zelvaro::test::writeFile(m_templates.filePath(u"page.htm"_s), "%%key word%% %%keyword%%");
    zelvaro::test::writeFile(m_out->filePath(u"a.php"_s), "older");
    zelvaro::test::writeFile(m_out->filePath(u"blue.php"_s), "older");
    QVERIFY(!bulkAdd(m_window.get(), u"x y\nx-y\nBlue\nblue\na\n"_s));
    type(u"templateFolderEdit"_s, m_templates.path());
    type(u"indexTemplateEdit"_s, QString());
    type(u"saveFolderEdit"_s, m_out->path());
    click(m_window.get(), u"checkPagesButton"_s);
    CheckReportDialog *dialog = report();
    QVERIFY(dialog && dialog->isVisible());
    QCOMPARE(dialog->groupCaptions(),
        (QStringList {u"Keywords that make the same file (1)"_s,
            u"File names that differ only in letter case (1)"_s,
            u"Files that would be replaced (1)"_s, u"Placeholders left unfilled (1)"_s,
            u"Pages too alike (1)"_s}));
    QCOMPARE(dialog->summaryText(), u"5 problems found."_s);
    const auto *tree = find<QTreeWidget>(dialog, u"checkFindingsTree"_s);
    QCOMPARE(
        tree->topLevelItem(0)->child(0)->text(0), u"clash: \"x y\" and \"x-y\" make x-y.php"_s);
    QCOMPARE(tree->topLevelItem(2)->child(0)->text(0),
        u"replace: 2 files in the save folder would be replaced"_s);
    QCOMPARE(tree->topLevelItem(3)->child(0)->text(0),
        u"placeholder: %%keyword%% stays unfilled in 5 pages (from "_s
            + m_templates.filePath(u"page.htm"_s) + u')');
    // The keyword is all the text a page has, and Blue and blue are one word in lower case.
    QCOMPARE(tree->topLevelItem(4)->child(0)->text(0),
        u"similar: 2 pages are at least 85% alike to another page (most alike: \"Blue.php\" and "
        u"\"blue.php\", 100%)"_s);
    // Two pages share all their text, the other two share none.
    const auto *chart = dialog->findChild<SimilarityChart *>(u"similarityChart"_s);
    QVERIFY(chart && chart->isVisible());
    QCOMPARE(chart->barValues(), (QList<int> {2, 0, 0, 0, 0, 0, 0, 0, 0, 2}));
    // Nothing was written: the older pages are as they were, and there is nothing else.
    QCOMPARE(filesIn(m_out->path()), (QStringList {u"a.php"_s, u"blue.php"_s}));
    QCOMPARE(zelvaro::test::readFile(m_out->filePath(u"a.php"_s)), QByteArray("older"));

    // A second check reuses the dialog with the new findings.
    QVERIFY(QFile::remove(m_out->filePath(u"a.php"_s)));
    click(m_window.get(), u"checkPagesButton"_s);
    QCOMPARE(m_window->findChildren<CheckReportDialog *>().size(), 1);
    QCOMPARE(report()->groupCaptions().at(2), u"Files that would be replaced (1)"_s);
}

void TestCheck::chartShowsHowAlikeThePagesAre_data()
{
    QTest::addColumn<QList<int>>("histogram");
    QTest::addColumn<int>("limit");
    QTest::addColumn<int>("atLimit");
    QTest::addColumn<double>("limitPosition"); // on the bars' scale: bar k from k - 0.5 to k + 0.5
    QTest::addColumn<QString>("title");
    QTest::newRow("most pages near the default limit, marked in the middle of its bar")
        << QList<int> {0, 0, 1, 3, 8, 20, 41, 30, 12, 5} << 85 << 9 << 8.0
        << u"9 pages are at least 85% alike to another page"_s;
    QTest::newRow("a limit at a tenth's start is marked at its bar's left edge")
        << QList<int> {7, 0, 0, 0, 0, 0, 0, 0, 0, 0} << 50 << 0 << 4.5
        << u"0 pages are at least 50% alike to another page"_s;
    QTest::newRow("the highest limit is marked at the right end") << QList<int> {0, 0, 0, 0, 0, 0,
        0, 0, 0, 2} << 100 << 2 << 9.5 << u"2 pages are at least 100% alike to another page"_s;
    QTest::newRow("the lowest limit is marked near the left end") << QList<int> {3, 0, 0, 0, 0, 0,
        0, 0, 0, 0} << 1 << 0 << -0.4 << u"0 pages are at least 1% alike to another page"_s;
}

void TestCheck::chartShowsHowAlikeThePagesAre()
{
    QFETCH(QList<int>, histogram);
    QFETCH(int, limit);
    QFETCH(int, atLimit);
    QFETCH(double, limitPosition);
    QFETCH(QString, title);
    zelvaro::CheckOutcome outcome;
    outcome.status = zelvaro::RunStatus::Completed;
    zelvaro::SimilaritySummary summary;
    summary.limit = limit;
    summary.pagesAtLimit = atLimit;
    std::copy(histogram.begin(), histogram.end(), summary.histogram.begin());
    outcome.similarity = summary;

    CheckReportDialog dialog;
    dialog.showOutcome(outcome);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    auto *chart = dialog.findChild<SimilarityChart *>(u"similarityChart"_s);
    QVERIFY(chart && chart->isVisible());
    QCOMPARE(chart->barValues(), histogram);
    QCOMPARE(chart->limitPosition(), limitPosition);
    QCOMPARE(chart->titleText(), title);
    QCOMPARE(chart->adviceText(),
        u"To make pages differ more, add templates, articles and content blocks, spin text with "
        u"{a|b} choices, or fill templates from data columns."_s);
    QCOMPARE(dialog.summaryText(), u"No problems found."_s);
    // A picture to look at, when asked for.
    const QString grabFolder = qEnvironmentVariable("ZELVARO_GRAB_FOLDER");
    if (!grabFolder.isEmpty())
        QVERIFY(dialog.grab().save(
            grabFolder + u"/check-dialog-"_s + QString::number(limit) + u".png"_s));

    // A check that did not measure shows no chart.
    dialog.showOutcome(zelvaro::CheckOutcome {zelvaro::RunStatus::Completed, {}, {}, {}});
    QVERIFY(!chart->isVisible());
}

void TestCheck::checkRefusesAsARunDoes()
{
    QVERIFY(!bulkAdd(m_window.get(), u"fine\n.hidden\n"_s));
    type(u"saveFolderEdit"_s, m_out->path());
    click(m_window.get(), u"checkPagesButton"_s);
    QCOMPARE(Dialogs::shown(),
        QStringList {u"Inform: The keyword \".hidden\" cannot be used as a page name: a name "
                     u"starting with a dot makes a hidden page."_s});
    QVERIFY(!report());
    QCOMPARE(filesIn(m_out->path()), QStringList());
}

void TestCheck::previewOpensTheChosenKeywordsPage_data()
{
    QTest::addColumn<int>("selected"); // -1: none
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<QByteArray>("heading");
    QTest::newRow("nothing selected: the first")
        << -1 << u"blue-widgets.php"_s << QByteArray("<h1>blue widgets</h1>");
    QTest::newRow("the selected keyword")
        << 2 << u"mom's-pie.php"_s << QByteArray("<h1>mom's pie</h1>");
}

void TestCheck::previewOpensTheChosenKeywordsPage()
{
    QFETCH(int, selected);
    QFETCH(QString, fileName);
    QFETCH(QByteArray, heading);
    QVERIFY(!bulkAdd(m_window.get(), u"blue widgets\nred shoes\nmom's pie\n"_s));
    type(u"saveFolderEdit"_s, m_out->path());
    auto *list = find<QListWidget>(m_window.get(), u"keywordList"_s);
    list->clearSelection();
    if (selected >= 0)
        list->setCurrentRow(selected);
    click(m_window.get(), u"previewPageButton"_s);

    const QString file = openedFile();
    QCOMPARE(Dialogs::shown().size(), 1);
    QCOMPARE(QFileInfo(file).fileName(), fileName);
    QVERIFY(!file.startsWith(m_out->path()));
    const QByteArray page = zelvaro::test::readFile(file);
    QVERIFY(page.contains(heading));
    QCOMPARE(placeholdersIn(page), QList<QByteArray>());
    QCOMPARE(filesIn(m_out->path()), QStringList());

    // The file outlives the call, and goes with the window at the program's end.
    QCoreApplication::processEvents();
    QVERIFY(QFile::exists(file));
    m_window.reset();
    QVERIFY(!QFile::exists(file));
}

void TestCheck::previewRefusesAsARunDoes()
{
    type(u"saveFolderEdit"_s, m_out->path());
    click(m_window.get(), u"previewPageButton"_s);
    QCOMPARE(Dialogs::shown(), QStringList {u"Inform: You have to enter at least 1 keyword."_s});
    QVERIFY(openedFile().isEmpty());
}

QTEST_MAIN(TestCheck)
#include "tst_ui_check.moc"
