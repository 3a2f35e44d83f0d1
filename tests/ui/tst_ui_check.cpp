/*
 * Drives the main window's check and preview buttons as a user would, then compares the report
 * dialog, the similarity chart, the recorded dialog lines, the opened page and the save folder
 * with what is expected. Each test gets a new window and save folder from init(), while the
 * templates folder is shared and its page.htm is written again before a test uses it. The work
 * runs in the background, so a test usually clicks and then waits until the run controller is no
 * longer busy. The cancel tests look at the window before the event loop has turned, and only
 * afterwards wait for the worker threads to end.
 */
#include "common/UiTestKit.h"

#include "engine/check/RunCheck.h"
#include "ui/BackgroundTask.h"
#include "ui/CheckReportDialog.h"
#include "ui/MainWindow.h"
#include "ui/SimilarityChart.h"

#include <QCheckBox>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QProgressBar>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTreeWidget>
#include <QUrl>

#include <memory>
#include <numeric>

using namespace kit;
using namespace Qt::Literals::StringLiterals;
using zelvaro::placeholdersIn;
using zelvaro::ui::BackgroundTask;
using zelvaro::ui::CheckReportDialog;
using zelvaro::ui::MainWindow;
using zelvaro::ui::SimilarityChart;

// "C&heck" and "&Preview": what a run would do, shown before anything is written.
class TestCheck : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls these slots by name: initTestCase() once, init() and cleanup() around each
    // test and each of its data rows, and a slot ending in _data ahead of the test it is named
    // after, to fill that test's table.
    void initTestCase();
    void init();
    void cleanup();
    void startValuesGiveCleanPages();
    void findingsAreGroupedWithCounts();
    void checkRefusesAsARunDoes();
    void checkSpinsAsTheWindowSays_data();
    void checkSpinsAsTheWindowSays();
    void checkMeasuresAtTheWindowsLimit_data();
    void checkMeasuresAtTheWindowsLimit();
    void fullSampleWithSpinChecksClean();
    void chartShowsHowAlikeThePagesAre_data();
    void chartShowsHowAlikeThePagesAre();
    void previewOpensTheChosenKeywordsPage_data();
    void previewOpensTheChosenKeywordsPage();
    void previewRefusesAsARunDoes();
    void previewWithoutAProgramNamesTheFile();
    void cancelFreesTheWindowAtOnce_data();
    void cancelFreesTheWindowAtOnce();
    void controllerDropsACancelledOutcome_data();
    void controllerDropsACancelledOutcome();
    void cancelStopsTheEngine_data();
    void cancelStopsTheEngine();

private:
    // Clicks the button and waits until what it started is over.
    void runTask(const QString &button);
    // The file the last "OpenUrl:" line of the script names, or the empty text.
    static QString openedFile();
    // Null until a check has shown its report, since the dialog is looked up by object name among
    // the window's children. Tests rely on that to see that a refused or cancelled check reported
    // nothing.
    CheckReportDialog *report() const
    {
        return m_window->findChild<CheckReportDialog *>(u"checkReportDialog"_s);
    }

    // Every finding line of the report, group by group.
    QStringList findingLines() const;
    // Checks pages of pageTemplate for the keywords, with spin and the limit as given.
    void checkTemplate(
        const QByteArray &pageTemplate, const QString &keywords, bool spin, int limit);

    // Opened by init() and closed by cleanup(). A test may reset it earlier, as
    // previewOpensTheChosenKeywordsPage() does, so cleanup() can meet an empty pointer.
    std::unique_ptr<MainWindow> m_window;
    // The save folder, new for each test, so what filesIn() lists there comes from that test
    // alone. Resetting the pointer deletes the folder.
    std::unique_ptr<QTemporaryDir> m_out;
    // Lives as long as the test object, so page.htm stays behind from one test to the next. A test
    // that points the window here has to write that file first.
    QTemporaryDir m_templates;
};

void TestCheck::initTestCase()
{
    isolateSettings();
}

void TestCheck::init()
{
    m_out = std::make_unique<QTemporaryDir>();
    QVERIFY(openScriptedWindow(m_window));
}

void TestCheck::cleanup()
{
    // The window goes before the save folder whose path it holds. The call has to give 0 for a
    // window that a test has already reset, too.
    QCOMPARE(closeScriptedWindow(m_window), 0);
    m_out.reset();
}

void TestCheck::runTask(const QString &button)
{
    // The click returns while the task may still be running. The wait below turns the event loop,
    // which is also what lets the outcome reach the window, and it ends at once if the controller
    // is not busy.
    click(m_window.get(), button);
    QTRY_VERIFY(!m_window->runController()->isBusy());
}

QString TestCheck::openedFile()
{
    // The pattern is anchored at the start, so a message that only quotes these words is not taken
    // for a launch.
    const QStringList opened = Dialogs::shown().filter(QRegularExpression(u"^OpenUrl: "_s));
    if (opened.isEmpty())
        return {};
    // "OpenUrl: " is 9 characters long with its space, so mid(9) leaves the bare URL. With several
    // launches the last one counts.
    const QUrl url(opened.last().mid(9));
    // A URL that is not a local file gives the empty text, the same answer as no launch at all.
    return url.isLocalFile() ? url.toLocalFile() : QString();
}

void TestCheck::startValuesGiveCleanPages()
{
    // The window's start values, keywords and a save folder: every page of the sample
    // material has all its placeholders filled.
    QVERIFY(!bulkAdd(m_window.get(), u"blue widgets\nred shoes\nmom's pie\n"_s));
    typeInto(m_window.get(), u"saveFolderEdit"_s, m_out->path());
    runTask(u"checkPagesButton"_s);
    CheckReportDialog *dialog = report();
    QVERIFY(dialog);
    QVERIFY(dialog->isVisible());
    QCOMPARE(dialog->summaryText(), u"No problems found."_s);
    QCOMPARE(dialog->groupCaptions(), QStringList());
    // The report does not pass through the recorded dialogs, so this list stays empty although the
    // report is visible. A line here would be a warning.
    QCOMPARE(Dialogs::shown(), QStringList());
    QCOMPARE(filesIn(m_out->path()), QStringList());
}

void TestCheck::findingsAreGroupedWithCounts()
{
    // %%key word%% is filled with the keyword, %%keyword%% is not a placeholder the program fills.
    // One is therefore left over in each page, which gives the "stays unfilled in 5 pages" below.
    zelvaro::test::writeFile(m_templates.filePath(u"page.htm"_s), "%%key word%% %%keyword%%");
    // These two carry the names that the keywords "a" and "blue" lead to. Both are counted in a
    // single finding line, so the group's caption says (1) and its line says 2 files.
    zelvaro::test::writeFile(m_out->filePath(u"a.php"_s), "older");
    zelvaro::test::writeFile(m_out->filePath(u"blue.php"_s), "older");
    // The five keywords are picked to touch each other: "x y" and "x-y" both make x-y.php because
    // a space becomes a dash, "Blue" and "blue" make names that differ only in case, and "a" meets
    // nothing but the older a.php.
    QVERIFY(!bulkAdd(m_window.get(), u"x y\nx-y\nBlue\nblue\na\n"_s));
    typeInto(m_window.get(), u"templateFolderEdit"_s, m_templates.path());
    typeInto(m_window.get(), u"indexTemplateEdit"_s, QString());
    typeInto(m_window.get(), u"saveFolderEdit"_s, m_out->path());
    runTask(u"checkPagesButton"_s);
    CheckReportDialog *dialog = report();
    QVERIFY(dialog && dialog->isVisible());
    // The order matters as well as the texts: the comparisons below pick groups by index, 0 for
    // the same file, 2 for replaced files, 3 for placeholders and 4 for pages too alike.
    QCOMPARE(dialog->groupCaptions(),
        (QStringList {u"Keywords that make the same file (1)"_s,
            u"File names that differ only in letter case (1)"_s,
            u"Files that would be replaced (1)"_s, u"Placeholders left unfilled (1)"_s,
            u"Pages too alike (1)"_s}));
    // Five groups with one line each make 5, though two of those lines stand for two files or two
    // pages.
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
    // Ten bars, one for each tenth of likeness, with 100% counted in the last. The bars add up to
    // 4 for five keywords, which fits the four distinct file names: "x y" and "x-y" share one.
    QCOMPARE(chart->barValues(), (QList<int> {2, 0, 0, 0, 0, 0, 0, 0, 0, 2}));
    // Nothing was written: the older pages are as they were, and there is nothing else.
    QCOMPARE(filesIn(m_out->path()), (QStringList {u"a.php"_s, u"blue.php"_s}));
    // The list of names would look the same after an overwrite, so the content is compared too.
    QCOMPARE(zelvaro::test::readFile(m_out->filePath(u"a.php"_s)), QByteArray("older"));

    // A second check reuses the dialog with the new findings.
    QVERIFY(QFile::remove(m_out->filePath(u"a.php"_s)));
    runTask(u"checkPagesButton"_s);
    // A dialog made anew for the second check would be a second child here, and report() could
    // then hand back the old one with its old findings.
    QCOMPARE(m_window->findChildren<CheckReportDialog *>().size(), 1);
    // Only blue.php is left to be replaced, yet the caption still says (1): it counts finding
    // lines, and two files made one line just as one file does. The other groups are unchanged, so
    // the index is still 2.
    QCOMPARE(report()->groupCaptions().at(2), u"Files that would be replaced (1)"_s);
}

void TestCheck::chartShowsHowAlikeThePagesAre_data()
{
    QTest::addColumn<QList<int>>("histogram");
    QTest::addColumn<int>("limit");
    QTest::addColumn<int>("atLimit");
    QTest::addColumn<double>("limitPosition"); // on the bars' scale: bar k from k - 0.5 to k + 0.5
    QTest::addColumn<QString>("title");
    // A limit of L percent lies at L / 10 - 0.5 on the bars' scale: 85 gives 8.0, the middle of
    // the bar for 80 to 90%. The title's 9 pages cannot be read off the bars, as the limit cuts
    // through bar 8: the last bar holds 5 and bar 8 holds 12.
    QTest::newRow("most pages near the default limit, marked in the middle of its bar")
        << QList<int> {0, 0, 1, 3, 8, 20, 41, 30, 12, 5} << 85 << 9 << 8.0
        << u"9 pages are at least 85% alike to another page"_s;
    // 50 / 10 - 0.5 = 4.5, where bar 5 begins.
    QTest::newRow("a limit at a tenth's start is marked at its bar's left edge")
        << QList<int> {7, 0, 0, 0, 0, 0, 0, 0, 0, 0} << 50 << 0 << 4.5
        << u"0 pages are at least 50% alike to another page"_s;
    // 100 / 10 - 0.5 = 9.5, the end of the last bar. There is no eleventh bar, so pages that are
    // 100% alike stand in bar 9, to the left of the mark.
    QTest::newRow("the highest limit is marked at the right end") << QList<int> {0, 0, 0, 0, 0, 0,
        0, 0, 0, 2} << 100 << 2 << 9.5 << u"2 pages are at least 100% alike to another page"_s;
    // 1 / 10 - 0.5 = -0.4, a tenth of a bar to the right of where bar 0 begins at -0.5. The title
    // says 0 pages although bar 0 holds three, for those are below 1% alike.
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
    // The outcome is put together by hand and given to a dialog without a parent window, so no
    // engine runs and a row can pair any histogram with any limit.
    zelvaro::CheckOutcome outcome;
    outcome.status = zelvaro::RunStatus::Completed;
    zelvaro::SimilaritySummary summary;
    summary.limit = limit;
    summary.pagesAtLimit = atLimit;
    // std::copy makes no room at its target, so a row must not list more values than the summary's
    // histogram holds. Each row gives ten.
    std::copy(histogram.begin(), histogram.end(), summary.histogram.begin());
    outcome.similarity = summary;

    CheckReportDialog dialog;
    dialog.showOutcome(outcome);
    dialog.show();
    // A child widget counts as visible only while its window is shown, so the dialog has to be up
    // before the chart is asked.
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    auto *chart = dialog.findChild<SimilarityChart *>(u"similarityChart"_s);
    QVERIFY(chart && chart->isVisible());
    QCOMPARE(chart->barValues(), histogram);
    // QCOMPARE compares doubles with a small relative tolerance, so a position such as -0.4 need
    // not match to the last bit.
    QCOMPARE(chart->limitPosition(), limitPosition);
    QCOMPARE(chart->titleText(), title);
    QCOMPARE(chart->adviceText(),
        u"To make pages differ more, add templates, articles and content blocks, spin text with "
        u"{a|b} choices, or fill templates from data columns."_s);
    // The summary counts findings, and this outcome has none. Pages at the limit show in the
    // chart's title without changing the summary.
    QCOMPARE(dialog.summaryText(), u"No problems found."_s);
    // A picture to look at, when asked for.
    const QString grabFolder = qEnvironmentVariable("ZELVARO_GRAB_FOLDER");
    // An unset variable reads as the empty text, so an ordinary run saves nothing. The limit
    // differs in each data row and keeps the pictures' names apart.
    if (!grabFolder.isEmpty())
        QVERIFY(dialog.grab().save(
            grabFolder + u"/check-dialog-"_s + QString::number(limit) + u".png"_s));

    // A check that did not measure shows no chart.
    zelvaro::CheckOutcome unmeasured;
    // Only the status is set, so the outcome carries no similarity summary. The same dialog is
    // used again on purpose: it has to hide a chart it was showing a moment ago.
    unmeasured.status = zelvaro::RunStatus::Completed;
    dialog.showOutcome(unmeasured);
    QVERIFY(!chart->isVisible());
}

void TestCheck::checkRefusesAsARunDoes()
{
    // A name that fits as a .php page is one byte too long as .html: the list took it, the
    // check refuses it, selects it and says where it is.
    const QString longName(251, u'n');
    QVERIFY(!bulkAdd(m_window.get(), u"fine\n"_s + longName + u'\n'));
    // The order matters: the list takes the name while pages still end in .php, and only then does
    // the option make it too long.
    click(m_window.get(), u"htmlOption"_s);
    typeInto(m_window.get(), u"saveFolderEdit"_s, m_out->path());
    runTask(u"checkPagesButton"_s);
    QCOMPARE(Dialogs::shown(),
        QStringList {u"Warn: The keyword \""_s + longName
            + u"\" cannot be used as a page name: its file name would be 256 bytes long, more "
              u"than 255.\nKeywords: the keyword on line 2 of the list is selected; edit it "
              u"with F2 or remove it."_s});
    auto *list = find<QListWidget>(m_window.get(), u"keywordList"_s);
    QCOMPARE(list->selectedItems().size(), 1);
    QCOMPARE(list->currentRow(), 1);
    // The message tells the user to press F2, which only edits the keyword if the list has the
    // focus.
    QCOMPARE(m_window->focusWidget(), list);
    QVERIFY(!report());
    QCOMPARE(filesIn(m_out->path()), QStringList());
}

// Call it only after a check has shown its report, because the tree is looked up inside report().
// The tree has two levels, and the captions on the upper one are left out of the result.
QStringList TestCheck::findingLines() const
{
    QStringList lines;
    const auto *tree = find<QTreeWidget>(report(), u"checkFindingsTree"_s);
    for (int group = 0; group < tree->topLevelItemCount(); ++group) {
        for (int line = 0; line < tree->topLevelItem(group)->childCount(); ++line)
            lines.append(tree->topLevelItem(group)->child(line)->text(0));
    }
    return lines;
}

void TestCheck::checkTemplate(
    const QByteArray &pageTemplate, const QString &keywords, bool spin, int limit)
{
    zelvaro::test::writeFile(m_templates.filePath(u"page.htm"_s), pageTemplate);
    QVERIFY(!bulkAdd(m_window.get(), keywords));
    typeInto(m_window.get(), u"templateFolderEdit"_s, m_templates.path());
    typeInto(m_window.get(), u"indexTemplateEdit"_s, QString());
    typeInto(m_window.get(), u"saveFolderEdit"_s, m_out->path());
    // A click switches the option over, so it is clicked only to turn spin on; a new window is
    // counted on to start with spin off.
    if (spin)
        click(m_window.get(), u"spinOption"_s);
    // The limit is a percentage, and 0 is the box's Off, with which a check measures nothing.
    find<QSpinBox>(m_window.get(), u"similarityLimitEdit"_s)->setValue(limit);
    runTask(u"checkPagesButton"_s);
    QVERIFY(report() && report()->isVisible());
}

void TestCheck::checkSpinsAsTheWindowSays_data()
{
    QTest::addColumn<QByteArray>("pageTemplate");
    QTest::addColumn<bool>("spin");
    QTest::addColumn<QStringList>("captions");
    QTest::addColumn<QStringList>("lines"); // {tmp} stands for the templates folder

    const QByteArray open = "<p>%%key word%%</p>\n<p>{Fine|Good day</p>\n";
    QTest::newRow("spin on: a group left open is reported with its file and line")
        << open << true << QStringList {u"Braces that spin oddly (1)"_s}
        << QStringList {u"spin: \"{\" without its \"}\" (from {tmp}/page.htm, line 2)"_s};
    QTest::newRow("spin off: the same brace is only text")
        << open << false << QStringList() << QStringList();
    // One group lies inside another and the last choice is empty, and both are allowed. The
    // style's {color:red} closes what it opens, so it is not reported even with spin on.
    QTest::newRow("spin on: whole groups and a style's braces are no finding")
        << QByteArray("<style>p {color:red}</style><p>%%key word%% {a|{b|c}|}</p>") << true
        << QStringList() << QStringList();
}

void TestCheck::checkSpinsAsTheWindowSays()
{
    QFETCH(QByteArray, pageTemplate);
    QFETCH(bool, spin);
    QFETCH(QStringList, captions);
    QFETCH(QStringList, lines);
    checkTemplate(pageTemplate, u"blue widgets\nred shoes\n"_s, spin, 85);
    QCOMPARE(report()->groupCaptions(), captions);
    // The templates folder gets a new name in each run, so the rows cannot spell it out and {tmp}
    // is filled in here.
    lines.replaceInStrings(u"{tmp}"_s, m_templates.path());
    QCOMPARE(findingLines(), lines);
    QCOMPARE(filesIn(m_out->path()), QStringList());
}

void TestCheck::checkMeasuresAtTheWindowsLimit_data()
{
    QTest::addColumn<int>("limit");
    QTest::addColumn<QStringList>("captions");
    QTest::addColumn<QString>("chartTitle"); // empty: no chart
    QTest::addColumn<double>("limitPosition");

    // The two pages share 4 of their 8 distinct runs of five words: 50% alike.
    QTest::newRow("a limit of 40 finds the pairs half alike")
        << 40 << QStringList {u"Pages too alike (1)"_s}
        << u"2 pages are at least 40% alike to another page"_s << 3.5;
    // The pages were measured, so the chart is there with its mark at 85 / 10 - 0.5 = 8.0; only
    // the finding is missing.
    QTest::newRow("the default limit of 85 lets them pass")
        << 85 << QStringList() << u"0 pages are at least 85% alike to another page"_s << 8.0;
    // The position is just a filler: the test returns before it compares one when no chart is
    // expected.
    QTest::newRow("Off measures nothing and shows no chart")
        << 0 << QStringList() << QString() << 0.0;
}

void TestCheck::checkMeasuresAtTheWindowsLimit()
{
    QFETCH(int, limit);
    QFETCH(QStringList, captions);
    QFETCH(QString, chartTitle);
    QFETCH(double, limitPosition);
    // The keyword's two words and the eight fixed ones make ten words, so each page has six runs
    // of five. The four runs without a keyword word are the same in both pages and each page has
    // two of its own: 4 shared out of 4 + 2 + 2 = 8.
    checkTemplate("<p>%%key word%% one two three four five six seven eight</p>",
        u"alpha beta\ngamma delta\n"_s, false, limit);
    QCOMPARE(report()->groupCaptions(), captions);
    const auto *chart = report()->findChild<SimilarityChart *>(u"similarityChart"_s);
    QVERIFY(chart);
    // The chart widget exists in the report either way, and a check that did not measure only
    // hides it. That is why a missing chart is tested by visibility and not by a null pointer.
    QCOMPARE(chart->isVisible(), !chartTitle.isEmpty());
    if (chartTitle.isEmpty())
        return;
    QCOMPARE(chart->titleText(), chartTitle);
    QCOMPARE(chart->limitPosition(), limitPosition);
    // With no group there is no line to take apart, so the row ends here.
    if (captions.isEmpty()) {
        QCOMPARE(findingLines(), QStringList());
        return;
    }
    // The estimate is near the exact 50%, not always on it.
    static const QRegularExpression similar(
        uR"(^similar: 2 pages are at least 40% alike to another page \(most alike: )"
        uR"("alpha-beta\.php" and "gamma-delta\.php", (\d+)%\)$)"_s);
    const QStringList lines = findingLines();
    // Also keeps constFirst() below from being called on an empty list.
    QCOMPARE(lines.size(), 1);
    const QRegularExpressionMatch match = similar.match(lines.constFirst());
    QVERIFY2(match.hasMatch(), qPrintable(lines.constFirst()));
    // Anything from 45 to 55 passes. The number is read from the finding's own text, so the
    // wording and the measure are tested together.
    QVERIFY2(qAbs(match.captured(1).toInt() - 50) <= 5, qPrintable(match.captured(1)));
}

void TestCheck::fullSampleWithSpinChecksClean()
{
    // The full sample's spun text is whole: with spin on it holds no brace that spins oddly.
    const QString sample = programFolder() + u"/Presets/Full sample"_s;
    // Twelve keywords, the number that the chart's bars have to add up to at the end.
    QVERIFY(!bulkAdd(m_window.get(),
        u"blue widgets\nred shoes\ngarden tools\noak tables\nsteel chairs\ncheap lamps\n"
        u"winter coats\nrain boots\nkitchen knives\ncoffee mugs\nwooden toys\nbike lights\n"_s));
    typeInto(m_window.get(), u"templateFolderEdit"_s, sample + u"/Templates"_s);
    typeInto(m_window.get(), u"articleFolderEdit"_s, sample + u"/Articles"_s);
    typeInto(m_window.get(), u"indexTemplateEdit"_s, sample + u"/Index template/full index.htm"_s);
    typeInto(m_window.get(), u"publisherIdEdit"_s, u"pub-0000000000000000"_s);
    typeInto(m_window.get(), u"headerImageEdit"_s, u"header.png"_s);
    typeInto(m_window.get(), u"saveFolderEdit"_s, m_out->path());
    click(m_window.get(), u"spinOption"_s);
    find<QSpinBox>(m_window.get(), u"similarityLimitEdit"_s)->setValue(30);
    // The smallest size the layout asks for, so a picture saved below shows the window at its
    // tightest.
    m_window->resize(m_window->minimumSizeHint());
    runTask(u"checkPagesButton"_s);
    CheckReportDialog *dialog = report();
    QVERIFY(dialog && dialog->isVisible());
    // The window draws a fresh seed each time: how many pages pass the limit varies, the rest
    // does not.
    const QStringList captions = dialog->groupCaptions();
    // Another group, such as odd braces or unfilled placeholders, fails here, and the failure
    // message lists the captions found.
    QVERIFY2(captions.isEmpty() || captions == QStringList {u"Pages too alike (1)"_s},
        qPrintable(captions.join(u'|')));
    const auto *chart = dialog->findChild<SimilarityChart *>(u"similarityChart"_s);
    QVERIFY(chart && chart->isVisible());
    static const QRegularExpression title(
        u"^(\\d+) pages are at least 30% alike to another page$"_s);
    const QRegularExpressionMatch match = title.match(chart->titleText());
    QVERIFY2(match.hasMatch(), qPrintable(chart->titleText()));
    // The report and the chart have to agree whatever the seed: the group is there exactly when
    // the title counts at least one page.
    QCOMPARE(!captions.isEmpty(), match.captured(1).toInt() > 0);
    // 30 / 10 - 0.5 = 2.5, where bar 3 begins.
    QCOMPARE(chart->limitPosition(), 2.5);
    const QList<int> bars = chart->barValues();
    // Each keyword's page stands in one bar, so the sum is 12 however the spun text falls out. The
    // index page is not among them, although an index template is set.
    QCOMPARE(std::accumulate(bars.begin(), bars.end(), 0), 12);
    // Pictures to look at, when asked for.
    const QString grabFolder = qEnvironmentVariable("ZELVARO_GRAB_FOLDER");
    if (!grabFolder.isEmpty()) {
        QVERIFY(m_window->grab().save(grabFolder + u"/window-full-sample-spin.png"_s));
        QVERIFY(dialog->grab().save(grabFolder + u"/check-full-sample-spin.png"_s));
    }
}

void TestCheck::previewOpensTheChosenKeywordsPage_data()
{
    QTest::addColumn<int>("selected"); // -1: none
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<QByteArray>("heading");
    QTest::newRow("nothing selected: the first")
        << -1 << u"blue-widgets.php"_s << QByteArray("<h1>blue widgets</h1>");
    // Rows count from 0, so 2 is the third keyword. Its apostrophe stays in the file name and only
    // the space becomes a dash.
    QTest::newRow("the selected keyword")
        << 2 << u"mom's-pie.php"_s << QByteArray("<h1>mom's pie</h1>");
}

void TestCheck::previewOpensTheChosenKeywordsPage()
{
    QFETCH(int, selected);
    QFETCH(QString, fileName);
    QFETCH(QByteArray, heading);
    QVERIFY(!bulkAdd(m_window.get(), u"blue widgets\nred shoes\nmom's pie\n"_s));
    typeInto(m_window.get(), u"saveFolderEdit"_s, m_out->path());
    auto *list = find<QListWidget>(m_window.get(), u"keywordList"_s);
    // Cleared first, so that the -1 row has nothing selected whatever adding the keywords left
    // behind.
    list->clearSelection();
    if (selected >= 0)
        list->setCurrentRow(selected);
    runTask(u"previewPageButton"_s);

    const QString file = openedFile();
    // One line is the launch itself; a warning beside it would make two.
    QCOMPARE(Dialogs::shown().size(), 1);
    QCOMPARE(QFileInfo(file).fileName(), fileName);
    // The page is composed somewhere outside the save folder, which has to stay empty, as the last
    // comparison of this part shows.
    QVERIFY(!file.startsWith(m_out->path()));
    const QByteArray page = zelvaro::test::readFile(file);
    QVERIFY(page.contains(heading));
    QCOMPARE(placeholdersIn(page), QList<QByteArray>());
    QCOMPARE(filesIn(m_out->path()), QStringList());

    // The file outlives the call, and goes with the window at the program's end.
    QCoreApplication::processEvents();
    // Turning the event loop once gave whatever the finished task had queued its chance to run,
    // and the file has to survive that: the program that was started may still be reading it.
    QVERIFY(QFile::exists(file));
    // Destroying the window stands in for the program's end. cleanup() then finds the pointer
    // already empty.
    m_window.reset();
    QVERIFY(!QFile::exists(file));
}

void TestCheck::previewRefusesAsARunDoes()
{
    typeInto(m_window.get(), u"saveFolderEdit"_s, m_out->path());
    // No keyword has been added, so the list is still empty and there is no page to preview.
    runTask(u"previewPageButton"_s);
    QCOMPARE(Dialogs::shown(),
        QStringList {u"Warn: You have to enter at least 1 keyword.\nKeywords: the list is empty; "
                     u"add keywords with Add or Bulk."_s});
    QVERIFY(openedFile().isEmpty());
}

void TestCheck::previewWithoutAProgramNamesTheFile()
{
    QVERIFY(!bulkAdd(m_window.get(), u"blue widgets\n"_s));
    typeInto(m_window.get(), u"saveFolderEdit"_s, m_out->path());
    // Set before the click, because the launch follows from it. A failed launch is still recorded,
    // as the expected lines show: first the OpenUrl line, then CannotOpen with the plain path.
    Dialogs::failLaunches();
    runTask(u"previewPageButton"_s);
    const QString file = openedFile();
    QCOMPARE(QFileInfo(file).fileName(), u"blue-widgets.php"_s);
    QCOMPARE(Dialogs::shown(),
        (QStringList {u"OpenUrl: "_s + QUrl::fromLocalFile(file).toString(),
            u"CannotOpen: No program could be started to open this file: | "_s + file}));
}

void TestCheck::cancelFreesTheWindowAtOnce_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<bool>("byKey");
    QTest::addColumn<QString>("status");

    QTest::newRow("Check, by the Cancel button")
        << u"checkPagesButton"_s << false << u"Check cancelled."_s;
    QTest::newRow("Check, by Esc") << u"checkPagesButton"_s << true << u"Check cancelled."_s;
    QTest::newRow("Preview, by the Cancel button")
        << u"previewPageButton"_s << false << u"Preview cancelled."_s;
}

void TestCheck::cancelFreesTheWindowAtOnce()
{
    QFETCH(QString, button);
    QFETCH(bool, byKey);
    QFETCH(QString, status);
    QVERIFY(!bulkAdd(m_window.get(), u"blue widgets\nred shoes\n"_s));
    typeInto(m_window.get(), u"saveFolderEdit"_s, m_out->path());
    auto *bar = find<QProgressBar>(m_window.get(), u"progressBar"_s);
    QWidget *cancel = find(m_window.get(), u"cancelRunButton"_s);

    if (byKey) {
        // Key presses go to the active window and shortcuts do not fire elsewhere, so Esc is sent
        // only once the window is known to be active.
        m_window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(m_window.get()));
    }
    // The outcome can only come back through the event loop, which has not run yet.
    click(m_window.get(), button);
    QVERIFY(m_window->runController()->isBusy());
    QVERIFY(bar->isVisible());
    QCOMPARE(bar->maximum(), 0); // no count to show: the bar only moves
    QVERIFY(cancel->isVisible() && cancel->isEnabled());
    // Making pages is blocked while a task runs and has to be possible again right after the
    // cancel, which the same test on this button checks further down.
    QVERIFY(!find(m_window.get(), u"makePagesButton"_s)->isEnabled());
    if (byKey)
        QTest::keyClick(m_window.get(), Qt::Key_Escape);
    else
        click(m_window.get(), u"cancelRunButton"_s);

    // There is no wait between the cancel and these checks: the window has to be free when the
    // click returns, not when the engine has stopped.
    QVERIFY(!m_window->runController()->isBusy());
    QVERIFY(!bar->isVisible());
    QVERIFY(!cancel->isVisible());
    QVERIFY(find(m_window.get(), u"makePagesButton"_s)->isEnabled());
    QCOMPARE(find<QLabel>(m_window.get(), u"statusLabel"_s)->text(), status);
    // The engine finishes in the background; what it finds is let go.
    QTRY_COMPARE(m_window->runController()->workingThreads(), 0);
    // A thread may have posted its outcome just before it ended. One more turn of the loop would
    // deliver it, and the next two lines see that it shows nothing.
    QCoreApplication::processEvents();
    QVERIFY(!report());
    QCOMPARE(Dialogs::shown(), QStringList());
}

void TestCheck::controllerDropsACancelledOutcome_data()
{
    QTest::addColumn<bool>("preview");
    QTest::newRow("Check") << false;
    QTest::newRow("Preview") << true;
}

void TestCheck::controllerDropsACancelledOutcome()
{
    QFETCH(bool, preview);
    using zelvaro::ui::RunController;
    // The window only lends its start settings. The run controller below is the test's own, so its
    // signals can be counted without the window acting on them.
    zelvaro::ProjectSettings settings = m_window->settingsFromWindow();
    settings.keywords = {u"a"_s, u"b"_s};
    settings.saveFolder = m_out->path();
    RunController controller;
    QSignalSpy checks(&controller, &RunController::checkOutcome);
    QSignalSpy previews(&controller, &RunController::previewOutcome);
    QSignalSpy cancelled(&controller, &RunController::taskCancelled);
    // Both halves of the test start the very same job through this, so the only difference between
    // them is the cancel.
    const auto start = [&] {
        if (preview)
            controller.startPreview(settings, u"b"_s);
        else
            controller.startCheck(settings);
    };

    start();
    // Cancelled before the event loop has turned, so no outcome can have been delivered yet.
    controller.cancel();
    // Nothing turns the loop in between, so the signal has to be sent before cancel() returns.
    QCOMPARE(cancelled.size(), 1);
    QTRY_COMPARE(controller.workingThreads(), 0);
    QCoreApplication::processEvents();
    // The two counts are added up so that an outcome arriving on the wrong signal is noticed as
    // well.
    QCOMPARE(checks.size() + previews.size(), 0);

    // The next one is delivered as usual.
    start();
    QTRY_COMPARE(checks.size() + previews.size(), 1);
    QVERIFY(!controller.isBusy());
    if (preview) {
        const auto outcome = previews.first().first().value<zelvaro::PreviewOutcome>();
        QCOMPARE(outcome.status, zelvaro::RunStatus::Completed);
        // The preview was asked for "b", the second keyword, so a.php here would mean that the
        // choice was ignored.
        QCOMPARE(outcome.fileName, QByteArray("b.php"));
    } else {
        const auto outcome = checks.first().first().value<zelvaro::CheckOutcome>();
        QCOMPARE(outcome.status, zelvaro::RunStatus::Completed);
        QCOMPARE(outcome.summary(), u"No problems found."_s);
    }
}

void TestCheck::cancelStopsTheEngine_data()
{
    QTest::addColumn<QString>("button");
    QTest::newRow("Check") << u"checkPagesButton"_s;
    QTest::newRow("Preview") << u"previewPageButton"_s;
}

void TestCheck::cancelStopsTheEngine()
{
    QFETCH(QString, button);
    // The largest list, every page measured: composing it all takes the engine seconds.
    QVERIFY(!bulkAdd(m_window.get(), numberedKeywords(32767)));
    typeInto(m_window.get(), u"saveFolderEdit"_s, m_out->path());
    const zelvaro::ui::RunController *controller = m_window->runController();

    click(m_window.get(), button);
    // A task is a child of the controller while it lives, which is how the test gets hold of it
    // from outside.
    const QList<BackgroundTask *> tasks = controller->findChildren<BackgroundTask *>();
    QCOMPARE(tasks.size(), 1);
    // A QPointer turns null when its object is deleted. The end of the test uses that to see that
    // the task is gone, where a plain pointer would dangle.
    const QPointer<BackgroundTask> task = tasks.first();
    QVERIFY(task->isRunning());
    QVERIFY(!task->isStopRequested());
    click(m_window.get(), u"cancelRunButton"_s);
    // The engine is told at once, and the window is free.
    QVERIFY(task->isStopRequested());
    QVERIFY(!controller->isBusy());

    // A second one may start at once, beside the first while that one stops.
    click(m_window.get(), button);
    // A cancelled task counts as working until its thread has ended, so the one that is stopping
    // and the new one make 2.
    QCOMPARE(controller->workingThreads(), 2);
    click(m_window.get(), u"cancelRunButton"_s);

    // Both end and are let go; neither shows anything.
    QTRY_COMPARE(controller->workingThreads(), 0);
    // The threads may have ended before the task objects are deleted, so the deletion is waited
    // for on its own.
    QTRY_VERIFY(!task);
    QTRY_COMPARE(controller->findChildren<BackgroundTask *>().size(), 0);
    QVERIFY(!report());
    QCOMPARE(Dialogs::shown(), QStringList());
}

// The class with Q_OBJECT stands in a .cpp file, so the code generated for it has to be included
// here, below the class.
QTEST_MAIN(TestCheck)
#include "tst_ui_check.moc"
