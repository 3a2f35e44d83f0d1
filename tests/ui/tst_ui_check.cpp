#include "common/UiTestKit.h"

#include "engine/RunCheck.h"
#include "ui/CheckReportDialog.h"
#include "ui/MainWindow.h"

#include <QFileInfo>
#include <QRegularExpression>
#include <QTreeWidget>
#include <QUrl>

#include <memory>

using namespace kit;
using namespace Qt::Literals::StringLiterals;
using zelvaro::placeholdersIn;
using zelvaro::ui::CheckReportDialog;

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
    void previewOpensTheChosenKeywordsPage_data();
    void previewOpensTheChosenKeywordsPage();
    void previewRefusesAsARunDoes();

private:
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
    m_out = std::make_unique<QTemporaryDir>();
    QVERIFY(openScriptedWindow(m_window));
}

void TestCheck::cleanup()
{
    QCOMPARE(closeScriptedWindow(m_window), 0);
    m_out.reset();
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
    typeInto(m_window.get(), u"saveFolderEdit"_s, m_out->path());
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
    typeInto(m_window.get(), u"templateFolderEdit"_s, m_templates.path());
    typeInto(m_window.get(), u"indexTemplateEdit"_s, QString());
    typeInto(m_window.get(), u"saveFolderEdit"_s, m_out->path());
    click(m_window.get(), u"checkPagesButton"_s);
    CheckReportDialog *dialog = report();
    QVERIFY(dialog && dialog->isVisible());
    QCOMPARE(dialog->groupCaptions(),
        (QStringList {u"Keywords that make the same file (1)"_s,
            u"File names that differ only in letter case (1)"_s,
            u"Files that would be replaced (1)"_s, u"Placeholders left unfilled (1)"_s}));
    QCOMPARE(dialog->summaryText(), u"4 problems found."_s);
    const auto *tree = find<QTreeWidget>(dialog, u"checkFindingsTree"_s);
    QCOMPARE(
        tree->topLevelItem(0)->child(0)->text(0), u"clash: \"x y\" and \"x-y\" make x-y.php"_s);
    QCOMPARE(tree->topLevelItem(2)->child(0)->text(0),
        u"replace: 2 files in the save folder would be replaced"_s);
    QCOMPARE(tree->topLevelItem(3)->child(0)->text(0),
        u"placeholder: %%keyword%% stays unfilled in 5 pages (from "_s
            + m_templates.filePath(u"page.htm"_s) + u')');
    // Nothing was written: the older pages are as they were, and there is nothing else.
    QCOMPARE(filesIn(m_out->path()), (QStringList {u"a.php"_s, u"blue.php"_s}));
    QCOMPARE(zelvaro::test::readFile(m_out->filePath(u"a.php"_s)), QByteArray("older"));

    // A second check reuses the dialog with the new findings.
    QVERIFY(QFile::remove(m_out->filePath(u"a.php"_s)));
    click(m_window.get(), u"checkPagesButton"_s);
    QCOMPARE(m_window->findChildren<CheckReportDialog *>().size(), 1);
    QCOMPARE(report()->groupCaptions().at(2), u"Files that would be replaced (1)"_s);
}

void TestCheck::checkRefusesAsARunDoes()
{
    QVERIFY(!bulkAdd(m_window.get(), u"fine\n.hidden\n"_s));
    typeInto(m_window.get(), u"saveFolderEdit"_s, m_out->path());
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
    typeInto(m_window.get(), u"saveFolderEdit"_s, m_out->path());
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
    typeInto(m_window.get(), u"saveFolderEdit"_s, m_out->path());
    click(m_window.get(), u"previewPageButton"_s);
    QCOMPARE(Dialogs::shown(), QStringList {u"Inform: You have to enter at least 1 keyword."_s});
    QVERIFY(openedFile().isEmpty());
}

QTEST_MAIN(TestCheck)
#include "tst_ui_check.moc"
