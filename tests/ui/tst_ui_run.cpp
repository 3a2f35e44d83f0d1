#include "UiTestKit.h"

#include "ui/MainWindow.h"

#include <QLineEdit>
#include <QProgressBar>
#include <QSignalSpy>

#include <memory>

using namespace kit;
using namespace Qt::Literals::StringLiterals;
using zelvaro::ui::MainWindow;

namespace {
const QStringList RunCaptions = {u"Zelvaro :: Creating pages (please wait...)"_s, u"Zelvaro"_s};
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

private:
    void type(const QString &name, const QString &text);
    std::unique_ptr<MainWindow> m_window;
    std::unique_ptr<QTemporaryDir> m_out;
};

void TestRun::initTestCase()
{
    isolateSettings();
}

void TestRun::init()
{
    Dialogs::beginScript();
    m_out = std::make_unique<QTemporaryDir>();
    m_window = std::make_unique<MainWindow>();
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
}

void TestRun::cleanup()
{
    m_window.reset();
    m_out.reset();
    QCOMPARE(Dialogs::pendingReplies(), 0);
    Dialogs::endScript();
}

void TestRun::type(const QString &name, const QString &text)
{
    auto *field = find<QLineEdit>(m_window.get(), name);
    field->clear();
    QTest::keyClicks(field, text);
}

void TestRun::fullRun_data()
{
    QTest::addColumn<QString>("pageOption");
    QTest::addColumn<bool>("withIndex");
    QTest::addColumn<QStringList>("files");
    QTest::addColumn<QList<int>>("progress");

    QTest::newRow("PHP pages and the index from the presets")
        << u"phpOption"_s << true
        << QStringList {u"blue-widgets.php"_s, u"index.php"_s, u"red.php"_s}
        << QList<int> {0, 1, 2, 3};
    QTest::newRow("HTM pages") << u"htmOption"_s << true
                               << QStringList {u"blue-widgets.htm"_s, u"index.htm"_s, u"red.htm"_s}
                               << QList<int> {0, 1, 2, 3};
    QTest::newRow("no index template, no index page")
        << u"phpOption"_s << false << QStringList {u"blue-widgets.php"_s, u"red.php"_s}
        << QList<int> {0, 1, 2};
}

void TestRun::fullRun()
{
    QFETCH(QString, pageOption);
    QFETCH(bool, withIndex);
    QFETCH(QStringList, files);
    QFETCH(QList<int>, progress);

    MainWindow *w = m_window.get();
    QVERIFY(!bulkAdd(w, u"blue widgets\r\nred\r\n"_s));
    type(u"saveFolderEdit"_s, m_out->path());
    click(w, pageOption);
    if (!withIndex)
        find<QLineEdit>(w, u"indexTemplateEdit"_s)->clear();

    auto *bar = find<QProgressBar>(w, u"progressBar"_s);
    QSignalSpy steps(bar, &QProgressBar::valueChanged);
    TitleRecorder captions(w);
    click(w, u"makePagesButton"_s);

    QCOMPARE(filesIn(m_out->path()), files);
    QCOMPARE(captions.titles, RunCaptions);
    QCOMPARE(w->windowTitle(), u"Zelvaro"_s);
    QList<int> shownSteps;
    for (const QList<QVariant> &step : steps)
        shownSteps.append(step.at(0).toInt());
    QCOMPARE(shownSteps, progress);
    QCOMPARE(bar->maximum(), progress.last());
    QVERIFY(!bar->isVisible());
    QCOMPARE(Dialogs::shown(), QStringList {u"Inform: Pages created!"_s});
}

void TestRun::pageTextIsTheFilledTemplate()
{
    QTemporaryDir templates;
    writeFile(templates.filePath(u"page.htm"_s), "<h1>%%key word%%</h1>");
    MainWindow *w = m_window.get();
    QVERIFY(!bulkAdd(w, u"blue widgets"_s));
    type(u"templateFolderEdit"_s, templates.path());
    find<QLineEdit>(w, u"indexTemplateEdit"_s)->clear();
    type(u"saveFolderEdit"_s, m_out->path());

    click(w, u"makePagesButton"_s);
    QFile page(m_out->filePath(u"blue-widgets.php"_s));
    QVERIFY(page.open(QIODevice::ReadOnly));
    QCOMPARE(page.readAll(), QByteArray("<h1>blue widgets</h1>"));
    QCOMPARE(Dialogs::shown(), QStringList {u"Inform: Pages created!"_s});
}

void TestRun::refusedRun_data()
{
    QTest::addColumn<QString>("keywords");
    QTest::addColumn<bool>("withSaveFolder");
    QTest::addColumn<QString>("linkCount");
    QTest::addColumn<QString>("message");

    QTest::newRow("no keywords") << QString() << true << QString()
                                 << u"You have to enter at least 1 keyword."_s;
    QTest::newRow("no save folder")
        << u"a"_s << false << QString()
        << u"You have to specify a folder where you want the pages to be saved."_s;
    QTest::newRow("a link count that is not a number")
        << u"a"_s << true << u"many"_s
        << u"You have to enter a numeric value as the number of links."_s;
}

void TestRun::refusedRun()
{
    QFETCH(QString, keywords);
    QFETCH(bool, withSaveFolder);
    QFETCH(QString, linkCount);
    QFETCH(QString, message);

    MainWindow *w = m_window.get();
    if (!keywords.isEmpty())
        QVERIFY(!bulkAdd(w, keywords));
    if (withSaveFolder)
        type(u"saveFolderEdit"_s, m_out->path());
    if (!linkCount.isEmpty()) {
        click(w, u"specificLinksOption"_s);
        type(u"linkCountEdit"_s, linkCount);
    }

    TitleRecorder captions(w);
    click(w, u"makePagesButton"_s);
    QCOMPARE(Dialogs::shown(), QStringList {u"Inform: "_s + message});
    QCOMPARE(captions.titles, QStringList());
    QCOMPARE(filesIn(m_out->path()), QStringList());
}

void TestRun::failedRunNamesTheFile()
{
    MainWindow *w = m_window.get();
    QVERIFY(!bulkAdd(w, u"a\r\nx/y\r\nb\r\n"_s));
    type(u"saveFolderEdit"_s, m_out->path());

    TitleRecorder captions(w);
    click(w, u"makePagesButton"_s);
    QCOMPARE(filesIn(m_out->path()), QStringList {u"a.php"_s});
    QCOMPARE(captions.titles, RunCaptions);
    QCOMPARE(Dialogs::shown(),
        QStringList {u"Inform: The run stopped at the file \""_s + m_out->path()
            + u"/x/y.php\": The name holds a path separator or is not a file name. "
              u"1 page file was written."_s});
}

QTEST_MAIN(TestRun)
#include "tst_ui_run.moc"
