#include "common/UiTestKit.h"

#include "common/Recorders.h"
#include "engine/run/GenerationRun.h"
#include "ui/MainWindow.h"

#include <QApplication>
#include <QCheckBox>
#include <QEventLoop>
#include <QLineEdit>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>

using namespace kit;
using namespace Qt::Literals::StringLiterals;
using zelvaro::RunOutcome;
using zelvaro::RunStatus;
using zelvaro::ui::MainWindow;

namespace {

const QString BusyCaption = u"Zelvaro :: Creating pages (please wait...)"_s;
const QStringList RunCaptions = {BusyCaption, u"Zelvaro"_s};
const QString AskToQuit = u"Confirm: Pages are being made. Stop the run and quit?"_s;
// Enough pages that a run is still writing when its first page count reaches the window.
constexpr int ManyKeywords = 5000;

// The first lines of the box that ends a completed run.
QString created(int pages, const QString &folder)
{
    if (pages == 1)
        return u"Pages created!\n1 page written to %1."_s.arg(folder);
    return u"Pages created!\n%1 pages written to %2."_s.arg(QLocale().toString(pages), folder);
}

} // namespace

class TestRun : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void fullRun_data();
    void fullRun();
    void pageTextIsTheFilledTemplate();
    void refusedRun_data();
    void refusedRun();
    void failedRunNamesTheFile();
    void detailsTellWhatTheRunWrote();
    void detailsCutListsPastTwenty_data();
    void detailsCutListsPastTwenty();
    void keepUnchangedBoxLeavesAnEqualPageAlone();
    void unusableSiteAddressIsRefused();
    void newFieldsTravelWithTheSettings();
    void pagesCreatedBoxHasDetailsAndOpenFolder();
    void controlsWaitForTheRun();
    void windowKeepsItsSizeDuringARun();
    void escClosesThePagesCreatedBox();
    void stopDuringARun_data();
    void stopDuringARun();
    void closeDuringARun_data();
    void closeDuringARun();
    void runEndingWhileAskedToQuit_data();
    void runEndingWhileAskedToQuit();

private:
    // Presses "&Make pages" and waits for the run's outcome to be shown.
    std::optional<RunOutcome> runToTheEnd();
    // ManyKeywords keywords and a one-line page template; the index template stays the preset.
    void prepareManyPages();
    // Runs act once, when the bar first shows a page written.
    void onFirstPageCount(const std::function<void()> &act);
    // Checks that the save folder holds whole pages of the first keywords, in list order, and
    // nothing else; answers how many.
    int checkWholePagesOnly();

    std::unique_ptr<MainWindow> m_window;
    std::unique_ptr<QTemporaryDir> m_out;
    QTemporaryDir m_templates;
};

void TestRun::initTestCase()
{
    isolateSettings();
}

void TestRun::init()
{
    m_out = std::make_unique<QTemporaryDir>();
    QVERIFY(openScriptedWindow(m_window));
}

void TestRun::cleanup()
{
    QCOMPARE(closeScriptedWindow(m_window), 0);
    m_out.reset();
}

std::optional<RunOutcome> TestRun::runToTheEnd()
{
    return kit::runToTheEnd(m_window.get());
}

void TestRun::prepareManyPages()
{
    writeFile(m_templates.filePath(u"page.htm"_s), "<h1>%%key word%%</h1>");
    QVERIFY(!bulkAdd(m_window.get(), numberedKeywords(ManyKeywords)));
    typeInto(m_window.get(), u"templateFolderEdit"_s, m_templates.path());
    typeInto(m_window.get(), u"saveFolderEdit"_s, m_out->path());
}

void TestRun::onFirstPageCount(const std::function<void()> &act)
{
    auto *bar = find<QProgressBar>(m_window.get(), u"progressBar"_s);
    auto done = std::make_shared<bool>(false);
    connect(bar, &QProgressBar::valueChanged, this, [act, done](int value) {
        if (value > 0 && !*done) {
            *done = true;
            act();
        }
    });
}

int TestRun::checkWholePagesOnly()
{
    const QStringList files = filesIn(m_out->path());
    QStringList expected;
    for (qsizetype i = 0; i < files.size(); ++i)
        expected.append(u"k"_s + QString::number(i) + u".php"_s);
    expected.sort();
    if (files != expected) {
        qWarning() << "unexpected files:" << files.mid(0, 5) << "...";
        return -1;
    }
    for (const QString &name : files) {
        const QByteArray page = zelvaro::test::readFile(m_out->filePath(name));
        if (page != "<h1>" + name.chopped(4).toUtf8() + "</h1>") {
            qWarning() << name << "holds" << page;
            return -1;
        }
    }
    return int(files.size());
}

void TestRun::fullRun_data()
{
    QTest::addColumn<QString>("pageOption");
    QTest::addColumn<bool>("withIndex");
    QTest::addColumn<QStringList>("files");
    QTest::addColumn<int>("pages");

    QTest::newRow("PHP pages and the index from the presets")
        << u"phpOption"_s << true
        << QStringList {u"blue-widgets.php"_s, u"index.php"_s, u"red.php"_s} << 3;
    QTest::newRow("HTM pages") << u"htmOption"_s << true
                               << QStringList {u"blue-widgets.htm"_s, u"index.htm"_s, u"red.htm"_s}
                               << 3;
    QTest::newRow("no index template, no index page")
        << u"phpOption"_s << false << QStringList {u"blue-widgets.php"_s, u"red.php"_s} << 2;
}

void TestRun::fullRun()
{
    QFETCH(QString, pageOption);
    QFETCH(bool, withIndex);
    QFETCH(QStringList, files);
    QFETCH(int, pages);

    MainWindow *w = m_window.get();
    QVERIFY(!bulkAdd(w, u"blue widgets\r\nred\r\n"_s));
    typeInto(m_window.get(), u"saveFolderEdit"_s, m_out->path());
    click(w, pageOption);
    if (!withIndex)
        find<QLineEdit>(w, u"indexTemplateEdit"_s)->clear();

    auto *bar = find<QProgressBar>(w, u"progressBar"_s);
    QSignalSpy steps(bar, &QProgressBar::valueChanged);
    TitleRecorder captions(w);
    const std::optional<RunOutcome> outcome = runToTheEnd();

    QVERIFY(outcome);
    QCOMPARE(outcome->status, RunStatus::Completed);
    QCOMPARE(filesIn(m_out->path()), files);
    QCOMPARE(captions.titles, RunCaptions);
    QCOMPARE(w->windowTitle(), u"Zelvaro"_s);
    // The bar goes from empty to every page; which counts between reach it depends on time.
    QList<int> shownSteps;
    for (const QList<QVariant> &step : steps)
        shownSteps.append(step.at(0).toInt());
    QVERIFY(!shownSteps.isEmpty());
    QCOMPARE(shownSteps.first(), 0);
    QCOMPARE(shownSteps.last(), pages);
    QVERIFY2(std::adjacent_find(shownSteps.begin(), shownSteps.end(), std::greater_equal<int>())
            == shownSteps.end(),
        qPrintable(QDebug::toString(shownSteps)));
    QCOMPARE(bar->maximum(), pages);
    QVERIFY(!bar->isVisible());
    QCOMPARE(Dialogs::shown(), QStringList {u"Inform: "_s + created(pages, m_out->path())});
}

void TestRun::pageTextIsTheFilledTemplate()
{
    QTemporaryDir templates;
    writeFile(templates.filePath(u"page.htm"_s), "<h1>%%key word%%</h1>");
    MainWindow *w = m_window.get();
    QVERIFY(!bulkAdd(w, u"blue widgets"_s));
    typeInto(m_window.get(), u"templateFolderEdit"_s, templates.path());
    find<QLineEdit>(w, u"indexTemplateEdit"_s)->clear();
    typeInto(m_window.get(), u"saveFolderEdit"_s, m_out->path());

    QVERIFY(runToTheEnd());
    QFile page(m_out->filePath(u"blue-widgets.php"_s));
    QVERIFY(page.open(QIODevice::ReadOnly));
    QCOMPARE(page.readAll(), QByteArray("<h1>blue widgets</h1>"));
    QCOMPARE(Dialogs::shown(), QStringList {u"Inform: "_s + created(1, m_out->path())});
}

void TestRun::refusedRun_data()
{
    // keywords are added to the list; field gets value typed in (and takes the keyboard after
    // the refusal). In value and detail, %other is a folder beside the save folder holding a
    // file "file" and an empty folder "empty".
    QTest::addColumn<QString>("keywords");
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("detail");

    QTest::newRow("no keywords: the list")
        << QString() << u"keywordList"_s << QString() << u"You have to enter at least 1 keyword."_s
        << u"Keywords: the list is empty; add keywords with Add or Bulk."_s;
    QTest::newRow("no save folder: its field")
        << u"a"_s << u"saveFolderEdit"_s << QString()
        << u"You have to specify a folder where you want the pages to be saved."_s
        << u"Save folder: the field is empty; choose a folder with Browse..."_s;
    QTest::newRow("a save folder that is a file: the path, and that it is a file")
        << u"a"_s << u"saveFolderEdit"_s << u"%other/file"_s
        << u"The Save Folder you specified doesn't exist!"_s
        << u"Save folder: %other/file is a file, not a folder."_s;
    QTest::newRow("a save folder that is not there: the path")
        << u"a"_s << u"saveFolderEdit"_s << u"%other/gone"_s
        << u"The Save Folder you specified doesn't exist!"_s
        << u"Save folder: %other/gone does not exist."_s;
    QTest::newRow("a templates folder without templates")
        << u"a"_s << u"templateFolderEdit"_s << u"%other/empty"_s
        << u"You didn't provide any templates.Templates can be only .html,.htm and .txt files."_s
        << u"Templates folder: %other/empty holds no .html, .htm or .txt file."_s;
    QTest::newRow("a lines file that is a folder")
        << u"a"_s << u"linesFileEdit"_s << u"%other/empty"_s
        << u"Your file with Random lines of text doesn't exist!"_s
        << u"Lines file: %other/empty is a folder, not a file."_s;
    QTest::newRow("a link count that is not a number")
        << u"a"_s << u"linkCountEdit"_s << u"many"_s
        << u"You have to enter a numeric value as the number of links."_s
        << u"Number of links: \"many\" is no count from 1 to 300; enter a whole number from 1 "
           u"to 300."_s;
    QTest::newRow("a link count of 0")
        << u"a"_s << u"linkCountEdit"_s << u"0"_s
        << u"The number of links must be greater than 0."_s
        << u"Number of links: \"0\" is no count from 1 to 300; enter a whole number from 1 to "
           u"300."_s;
}

void TestRun::refusedRun()
{
    QFETCH(QString, keywords);
    QFETCH(QString, field);
    QFETCH(QString, value);
    QFETCH(QString, message);
    QFETCH(QString, detail);
    QTemporaryDir other;
    writeFile(other.filePath(u"file"_s), "not a folder");
    QVERIFY(QDir(other.path()).mkdir(u"empty"_s));
    value.replace(u"%other"_s, other.path());
    detail.replace(u"%other"_s, other.path());

    MainWindow *w = m_window.get();
    if (!keywords.isEmpty())
        QVERIFY(!bulkAdd(w, keywords));
    typeInto(m_window.get(), u"saveFolderEdit"_s, m_out->path());
    if (field == u"linkCountEdit"_s)
        click(w, u"specificLinksOption"_s);
    if (field != u"keywordList"_s)
        typeInto(m_window.get(), field, value);
    // The keyboard is elsewhere when the run is asked for.
    find(w, u"makePagesButton"_s)->setFocus();

    TitleRecorder captions(w);
    const std::optional<RunOutcome> outcome = runToTheEnd();
    QVERIFY(outcome);
    QCOMPARE(outcome->status, RunStatus::Refused);
    QCOMPARE(Dialogs::shown(), QStringList {u"Warn: "_s + message + u'\n' + detail});
    QCOMPARE(w->focusWidget(), find(w, field));
    QCOMPARE(captions.titles, QStringList());
    QCOMPARE(filesIn(m_out->path()), QStringList());
}

void TestRun::failedRunNamesTheFile()
{
    MainWindow *w = m_window.get();
    // The second keyword's page is past the file-size limit.
    QTemporaryDir templates;
    writeFile(templates.filePath(u"page.htm"_s), "%%key word%%");
    const QString big(200, u'x');
    QVERIFY(!bulkAdd(w, u"a\r\n"_s + big + u"\r\nb\r\n"_s));
    typeInto(m_window.get(), u"templateFolderEdit"_s, templates.path());
    typeInto(m_window.get(), u"saveFolderEdit"_s, m_out->path());

    TitleRecorder captions(w);
    const std::optional<RunOutcome> outcome = [&] {
        const zelvaro::test::FileSizeLimit limit(100);
        return runToTheEnd();
    }();
    QVERIFY(outcome);
    QCOMPARE(outcome->status, RunStatus::Failed);
    QCOMPARE(filesIn(m_out->path()), QStringList {u"a.php"_s});
    QCOMPARE(captions.titles, RunCaptions);
    QCOMPARE(Dialogs::shown(),
        QStringList {u"Inform: The run stopped at the file \""_s + m_out->path() + u'/' + big
            + u".php\": File too large. 1 page file was written."_s});
}

void TestRun::keepUnchangedBoxLeavesAnEqualPageAlone()
{
    QTemporaryDir templates;
    writeFile(templates.filePath(u"page.htm"_s), "<h1>%%key word%%</h1>");
    MainWindow *w = m_window.get();
    QVERIFY(!bulkAdd(w, u"a\nb\nc\n"_s));
    typeInto(w, u"templateFolderEdit"_s, templates.path());
    find<QLineEdit>(w, u"indexTemplateEdit"_s)->clear();
    typeInto(w, u"saveFolderEdit"_s, m_out->path());
    click(w, u"keepUnchangedOption"_s);
    writeFile(m_out->filePath(u"a.php"_s), "<h1>a</h1>");
    writeFile(m_out->filePath(u"b.php"_s), "<h1>not b</h1>");
    const QDateTime old(QDate(2001, 1, 1), QTime(12, 0));
    {
        QFile page(m_out->filePath(u"a.php"_s));
        QVERIFY(page.open(QIODevice::ReadOnly));
        QVERIFY(page.setFileTime(old, QFileDevice::FileModificationTime));
    }

    const std::optional<RunOutcome> outcome = runToTheEnd();
    QVERIFY(outcome);
    QCOMPARE(outcome->status, RunStatus::Completed);
    QCOMPARE(Dialogs::shown(),
        QStringList {u"Inform: "_s + created(3, m_out->path())
            + u"\n1 existing file was replaced.\n1 file already held its new content and was left alone."_s});
    QCOMPARE(QFileInfo(m_out->filePath(u"a.php"_s)).lastModified(), old);
    QCOMPARE(zelvaro::test::readFile(m_out->filePath(u"b.php"_s)), QByteArray("<h1>b</h1>"));
    QCOMPARE(filesIn(m_out->path()), (QStringList {u"a.php"_s, u"b.php"_s, u"c.php"_s}));
}

void TestRun::detailsTellWhatTheRunWrote()
{
    QTemporaryDir templates;
    writeFile(templates.filePath(u"page.htm"_s),
        "<h1>%%key word%%</h1>%%randomlinkshorizontal%%|%%randomlinksverticle%%");
    MainWindow *w = m_window.get();
    QVERIFY(!bulkAdd(w, u"a b\nc\na-b\nd\n"_s));
    typeInto(m_window.get(), u"templateFolderEdit"_s, templates.path());
    find<QLineEdit>(w, u"indexTemplateEdit"_s)->clear();
    typeInto(m_window.get(), u"saveFolderEdit"_s, m_out->path());
    click(w, u"specificLinksOption"_s);
    typeInto(m_window.get(), u"linkCountEdit"_s, u"1"_s);
    click(w, u"linkAllOption"_s);
    typeInto(m_window.get(), u"siteAddressEdit"_s, u"https://example.com"_s);
    writeFile(m_out->filePath(u"c.php"_s), "old");

    Dialogs::clickOpenFolder();
    const std::optional<RunOutcome> outcome = runToTheEnd();
    QVERIFY(outcome);
    QCOMPARE(outcome->status, RunStatus::Completed);
    QCOMPARE(Dialogs::shown(),
        (QStringList {u"Inform: "_s + created(4, m_out->path())
                + u"\n2 keywords shared a file name with another.\n1 existing file was replaced."_s,
            u"OpenFolder: "_s + m_out->path()}));
    QCOMPARE(filesIn(m_out->path()),
        (QStringList {u"a-b.php"_s, u"c.php"_s, u"d.php"_s, u"sitemap.xml"_s}));

    const QStringList lines = Dialogs::details().split(u'\n');
    QCOMPARE(lines.size(), 9);
    QCOMPARE(lines[0], u"Pages written: 4"_s);
    QCOMPARE(lines[1], u"Folder: "_s + m_out->path());
    QVERIFY2(lines[2].startsWith(u"Seed: "_s), qPrintable(lines[2]));
    QCOMPARE(lines[3], u"Replaced files: c.php"_s);
    QCOMPARE(lines[4], u"Keywords sharing a file name: \"a b\", \"a-b\""_s);
    // Every one of the three pages is linked from exactly one other: the one link of each page.
    QCOMPARE(
        lines[5], u"Links to each page from other pages: at least 1, at most 1, 1.00 on average"_s);
    QCOMPARE(lines[6], u"Pages no other page links to: none"_s);
    // Each page holds its keyword and the text of its one link, different words on each.
    QCOMPARE(lines[7], u"0 pages are at least 85% alike to another page"_s);
    QCOMPARE(lines[8], u"sitemap.xml written."_s);

    // The seed shown makes the same pages again.
    bool ok = false;
    const quint64 seed = lines[2].section(u' ', 1, 1).toULongLong(&ok);
    QVERIFY(ok);
    QTemporaryDir again;
    zelvaro::ProjectSettings settings = w->settingsFromWindow();
    settings.saveFolder = again.path();
    zelvaro::RandomSource random(seed);
    zelvaro::test::RecordingObserver observer;
    QCOMPARE(zelvaro::makePages(settings, random, observer).status, RunStatus::Completed);
    for (const QString &name : {u"a-b.php"_s, u"c.php"_s, u"d.php"_s})
        QCOMPARE(zelvaro::test::readFile(again.filePath(name)),
            zelvaro::test::readFile(m_out->filePath(name)));
}

void TestRun::unusableSiteAddressIsRefused()
{
    MainWindow *w = m_window.get();
    QVERIFY(!bulkAdd(w, u"a"_s));
    typeInto(m_window.get(), u"saveFolderEdit"_s, m_out->path());
    typeInto(m_window.get(), u"siteAddressEdit"_s, u"www.example.com"_s);
    const std::optional<RunOutcome> outcome = runToTheEnd();
    QVERIFY(outcome);
    QCOMPARE(outcome->status, RunStatus::Refused);
    QCOMPARE(Dialogs::shown(),
        QStringList {u"Warn: The site address \"www.example.com\" is not an http:// or "
                     u"https:// address with a host.\nSite address: enter an address such as "
                     u"https://example.com/, or leave the field empty."_s});
    QCOMPARE(w->focusWidget(), find(w, u"siteAddressEdit"_s));
    QCOMPARE(filesIn(m_out->path()), QStringList());
}

void TestRun::newFieldsTravelWithTheSettings()
{
    MainWindow *w = m_window.get();
    typeInto(m_window.get(), u"siteAddressEdit"_s, u"https://example.org/shop/"_s);
    click(w, u"linkAllOption"_s);
    const zelvaro::ProjectSettings s = w->settingsFromWindow();
    QCOMPARE(s.siteAddress, u"https://example.org/shop/"_s);
    QVERIFY(s.linkAll);

    zelvaro::ProjectSettings other = s;
    other.siteAddress = u"http://other.example/"_s;
    other.linkAll = false;
    w->applySettings(other);
    QCOMPARE(find<QLineEdit>(w, u"siteAddressEdit"_s)->text(), other.siteAddress);
    QVERIFY(!find<QCheckBox>(w, u"linkAllOption"_s)->isChecked());
}

void TestRun::pagesCreatedBoxHasDetailsAndOpenFolder()
{
    // The real box, answered by a timer: "Show Details..." shows the facts, "Open folder" is
    // there; OK closes it without opening anything.
    Dialogs::endScript();
    QString detailed;
    QStringList buttons;
    bool answered = false;
    QTimer::singleShot(0, this, [&] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box)
            return;
        detailed = box->detailedText();
        for (const QAbstractButton *button : box->buttons())
            buttons.append(button->text());
        answered = true;
        box->button(QMessageBox::Ok)->click();
    });
    Dialogs::informWithDetails(m_window.get(), u"Pages created!"_s, u"Pages written: 2"_s, u"/x"_s);
    Dialogs::beginScript();
    QVERIFY(answered);
    QCOMPARE(detailed, u"Pages written: 2"_s);
    QVERIFY2(buttons.contains(u"Open folder"_s), qPrintable(buttons.join(u", ")));
    QVERIFY2(buttons.contains(u"Show Details..."_s), qPrintable(buttons.join(u", ")));
}

void TestRun::controlsWaitForTheRun()
{
    MainWindow *w = m_window.get();
    QVERIFY(!bulkAdd(w, u"a\nb\n"_s));
    typeInto(m_window.get(), u"saveFolderEdit"_s, m_out->path());
    QWidget *cancel = find(w, u"cancelRunButton"_s);
    QVERIFY(cancel->isHidden());

    // Every button, field and option but Exit, About and Cancel would change the run.
    QList<QWidget *> inputs;
    for (QWidget *child : w->findChildren<QWidget *>()) {
        if ((qobject_cast<QAbstractButton *>(child) || qobject_cast<QLineEdit *>(child))
            && child->objectName() != u"exitButton"_s && child->objectName() != u"aboutButton"_s
            && child != cancel)
            inputs.append(child);
    }
    QVERIFY(inputs.size() > 20);
    const auto enabledInputs = [&] {
        QStringList names;
        for (const QWidget *input : inputs) {
            if (input->isEnabled())
                names.append(input->objectName());
        }
        return names;
    };

    QStringList enabledWhileBusy;
    QStringList usableWhileBusy;
    connect(w, &QWidget::windowTitleChanged, this, [&](const QString &title) {
        if (title != BusyCaption)
            return;
        enabledWhileBusy = enabledInputs();
        for (const QString &name : {u"exitButton"_s, u"cancelRunButton"_s, u"keywordList"_s}) {
            if (find(w, name)->isEnabled() && find(w, name)->isVisible())
                usableWhileBusy.append(name);
        }
    });
    QVERIFY(runToTheEnd());
    QCOMPARE(enabledWhileBusy, QStringList());
    QCOMPARE(
        usableWhileBusy, (QStringList {u"exitButton"_s, u"cancelRunButton"_s, u"keywordList"_s}));
    QCOMPARE(enabledInputs().size(), inputs.size());
    QVERIFY(cancel->isHidden());
    QCOMPARE(w->focusWidget(), find(w, u"makePagesButton"_s));
    QCOMPARE(Dialogs::shown(), QStringList {u"Inform: "_s + created(3, m_out->path())});
}

void TestRun::windowKeepsItsSizeDuringARun()
{
    MainWindow *w = m_window.get();
    prepareManyPages();
    // At its smallest, any control that needs more room during the run would grow the window.
    w->resize(w->minimumSizeHint());
    QTRY_COMPARE(w->size(), w->minimumSizeHint());
    const QSize before = w->size();
    const QRect barBefore = find(w, u"progressBar"_s)->geometry();
    QSize during;
    QString barText;
    int barTextWidth = 0;
    QRect bar;
    onFirstPageCount([&] {
        auto *progress = find<QProgressBar>(w, u"progressBar"_s);
        QCoreApplication::processEvents(); // the layout settles, if it would move
        during = w->size();
        barText = progress->text();
        barTextWidth = progress->fontMetrics().horizontalAdvance(barText);
        bar = progress->geometry();
    });
    QVERIFY(runToTheEnd());
    QCOMPARE(during, before);
    QCOMPARE(w->size(), before);
    // The bar has the place it kept while hidden, and room for its text.
    QCOMPARE(bar, barBefore);
    QVERIFY2(barText.contains(u" of 5,001"_s), qPrintable(barText));
    QVERIFY2(
        barTextWidth < bar.width(), qPrintable(u"%1 < %2"_s.arg(barTextWidth).arg(bar.width())));
}

void TestRun::escClosesThePagesCreatedBox()
{
    Dialogs::endScript();
    bool closedByEsc = false;
    QTimer::singleShot(0, this, [&] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box)
            return;
        QTest::keyClick(box, Qt::Key_Escape);
        closedByEsc = !box->isVisible();
        if (!closedByEsc)
            box->button(QMessageBox::Ok)->click();
    });
    Dialogs::informWithDetails(m_window.get(), u"Pages created!"_s, u"details"_s, u"/x"_s);
    Dialogs::beginScript();
    QVERIFY(closedByEsc);
    // Esc opened nothing.
    QCOMPARE(Dialogs::shown(), QStringList());
}

void TestRun::detailsCutListsPastTwenty_data()
{
    QTest::addColumn<int>("oldPages");
    QTest::addColumn<QString>("after"); // what follows the first twenty names
    QTest::newRow("exactly twenty replaced: all shown") << 20 << QString();
    QTest::newRow("twenty-one replaced: twenty shown and one more") << 21 << u" and 1 more"_s;
}

void TestRun::detailsCutListsPastTwenty()
{
    QFETCH(int, oldPages);
    QFETCH(QString, after);
    QTemporaryDir templates;
    writeFile(templates.filePath(u"page.htm"_s), "%%key word%%");
    MainWindow *w = m_window.get();
    QStringList keywords;
    QStringList names;
    for (int i = 1; i <= oldPages; ++i) {
        keywords.append(u"k%1"_s.arg(i, 2, 10, QChar(u'0')));
        names.append(keywords.last() + u".php"_s);
        writeFile(m_out->filePath(names.last()), "old");
    }
    QVERIFY(!bulkAdd(w, keywords.join(u'\n')));
    typeInto(m_window.get(), u"templateFolderEdit"_s, templates.path());
    find<QLineEdit>(w, u"indexTemplateEdit"_s)->clear();
    typeInto(m_window.get(), u"saveFolderEdit"_s, m_out->path());

    const std::optional<RunOutcome> outcome = runToTheEnd();
    QVERIFY(outcome);
    QCOMPARE(outcome->status, RunStatus::Completed);
    const QStringList lines = Dialogs::details().split(u'\n');
    QCOMPARE(lines.value(3), u"Replaced files: "_s + names.mid(0, 20).join(u", "_s) + after);
}

void TestRun::stopDuringARun_data()
{
    QTest::addColumn<bool>("byKey");

    QTest::newRow("the Cancel button") << false;
    QTest::newRow("the Esc key") << true;
}

void TestRun::stopDuringARun()
{
    QFETCH(bool, byKey);
    MainWindow *w = m_window.get();
    prepareManyPages();
    if (byKey) {
        w->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(w));
    }
    QList<int> counts;
    connect(find<QProgressBar>(w, u"progressBar"_s), &QProgressBar::valueChanged, this,
        [&](int value) { counts.append(value); });
    bool cancelTaken = false;
    onFirstPageCount([&] {
        if (byKey)
            QTest::keyClick(w, Qt::Key_Escape);
        else
            click(w, u"cancelRunButton"_s);
        // Pressed once, Cancel has nothing left to do.
        cancelTaken = !find(w, u"cancelRunButton"_s)->isEnabled();
    });

    const std::optional<RunOutcome> outcome = runToTheEnd();
    QVERIFY(outcome);
    QVERIFY(cancelTaken);
    QCOMPARE(outcome->status, RunStatus::Cancelled);
    const int written = checkWholePagesOnly();
    QVERIFY2(written > 0 && written < ManyKeywords, qPrintable(QString::number(written)));
    QCOMPARE(outcome->pagesWritten, written);
    // The last count reaches the bar even when the run stops between two shown counts.
    QCOMPARE(counts.last(), written);
    QCOMPARE(Dialogs::shown(),
        QStringList {u"Inform: The run was stopped. %1 page files were written."_s.arg(written)});
    QCOMPARE(w->windowTitle(), u"Zelvaro"_s);
    QVERIFY(find(w, u"cancelRunButton"_s)->isHidden());
    QVERIFY(find(w, u"makePagesButton"_s)->isEnabled());
}

void TestRun::closeDuringARun_data()
{
    QTest::addColumn<bool>("byExitButton");
    QTest::addColumn<Reply>("answer");

    QTest::newRow("Exit, answered No, lets the run go on") << true << Reply::no();
    QTest::newRow("closing, answered No, lets the run go on") << false << Reply::no();
    QTest::newRow("Exit, answered Yes, stops the run and closes") << true << Reply::yes();
    QTest::newRow("closing, answered Yes, stops the run and closes") << false << Reply::yes();
}

void TestRun::closeDuringARun()
{
    QFETCH(bool, byExitButton);
    QFETCH(Reply, answer);
    MainWindow *w = m_window.get();
    prepareManyPages();
    Dialogs::queue(answer);
    bool runningWhenAsked = false;
    onFirstPageCount([&] {
        runningWhenAsked = w->isRunning();
        if (byExitButton)
            click(w, u"exitButton"_s);
        else
            w->close();
        // Whatever the answer, the window waits for the run's thread.
        QVERIFY(w->isVisible());
    });

    const std::optional<RunOutcome> outcome = runToTheEnd();
    QVERIFY(outcome);
    QVERIFY(runningWhenAsked);
    if (answer.accepted) {
        QCOMPARE(outcome->status, RunStatus::Cancelled);
        QVERIFY(!w->isVisible());
        const int written = checkWholePagesOnly();
        QVERIFY2(written > 0 && written < ManyKeywords, qPrintable(QString::number(written)));
        QCOMPARE(Dialogs::shown(), QStringList {AskToQuit});
    } else {
        QCOMPARE(outcome->status, RunStatus::Completed);
        QVERIFY(w->isVisible());
        QCOMPARE(filesIn(m_out->path()).size(), ManyKeywords + 1);
        QVERIFY(QFile::exists(m_out->filePath(u"index.php"_s)));
        QCOMPARE(Dialogs::shown(),
            (QStringList {AskToQuit, u"Inform: "_s + created(ManyKeywords + 1, m_out->path())}));
    }
}

void TestRun::runEndingWhileAskedToQuit_data()
{
    QTest::addColumn<bool>("quit");

    QTest::newRow("Yes closes the window without a further box") << true;
    QTest::newRow("No shows the outcome once answered") << false;
}

void TestRun::runEndingWhileAskedToQuit()
{
    QFETCH(bool, quit);
    MainWindow *w = m_window.get();
    prepareManyPages();
    // Real boxes here: the run must end while the question waits for its answer.
    Dialogs::endScript();
    QStringList boxes;
    QList<bool> defaults; // whether No was the default of each question
    QTimer answerer;
    answerer.setInterval(5);
    connect(&answerer, &QTimer::timeout, this, [&] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box || (box->icon() == QMessageBox::Question && w->isRunning()))
            return;
        boxes.append(box->text());
        if (box->icon() == QMessageBox::Question)
            defaults.append(box->defaultButton() == box->button(QMessageBox::No));
        if (box->icon() == QMessageBox::Question)
            box->button(quit ? QMessageBox::Yes : QMessageBox::No)->click();
        else
            box->button(QMessageBox::Ok)->click();
    });
    answerer.start();
    onFirstPageCount([&] { w->close(); });

    const std::optional<RunOutcome> outcome = runToTheEnd();
    QVERIFY(outcome);
    QCOMPARE(outcome->status, RunStatus::Completed);
    QCOMPARE(filesIn(m_out->path()).size(), ManyKeywords + 1);
    QCOMPARE(w->isVisible(), !quit);
    QStringList expected = {u"Pages are being made. Stop the run and quit?"_s};
    if (!quit)
        expected.append(created(ManyKeywords + 1, m_out->path()));
    QCOMPARE(boxes, expected);
    // A stray Enter keeps the run going.
    QCOMPARE(defaults, QList<bool> {true});
}

QTEST_MAIN(TestRun)
#include "tst_ui_run.moc"
