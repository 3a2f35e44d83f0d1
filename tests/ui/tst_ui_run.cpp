#include "UiTestKit.h"

#include "ui/frmMain.h"

#include <QLineEdit>
#include <QProgressBar>
#include <QSignalSpy>

#include <memory>

using namespace kit;
using namespace Qt::Literals::StringLiterals;
using zelvaro::ui::frmMain;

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
    void Type(const QString &name, const QString &text);
    std::unique_ptr<frmMain> m_window;
    std::unique_ptr<QTemporaryDir> m_out;
};

void TestRun::initTestCase()
{
    IsolateSettings();
}

void TestRun::init()
{
    Dialogs::BeginScript();
    m_out = std::make_unique<QTemporaryDir>();
    m_window = std::make_unique<frmMain>();
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
}

void TestRun::cleanup()
{
    m_window.reset();
    m_out.reset();
    QCOMPARE(Dialogs::PendingReplies(), 0);
    Dialogs::EndScript();
}

void TestRun::Type(const QString &name, const QString &text)
{
    auto *field = Find<QLineEdit>(m_window.get(), name);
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
        << u"optType0"_s << true
        << QStringList {u"blue-widgets.php"_s, u"index.php"_s, u"red.php"_s}
        << QList<int> {0, 1, 2, 3};
    QTest::newRow("HTM pages") << u"optType2"_s << true
                               << QStringList {u"blue-widgets.htm"_s, u"index.htm"_s, u"red.htm"_s}
                               << QList<int> {0, 1, 2, 3};
    QTest::newRow("no index template, no index page")
        << u"optType0"_s << false << QStringList {u"blue-widgets.php"_s, u"red.php"_s}
        << QList<int> {0, 1, 2};
}

void TestRun::fullRun()
{
    QFETCH(QString, pageOption);
    QFETCH(bool, withIndex);
    QFETCH(QStringList, files);
    QFETCH(QList<int>, progress);

    frmMain *w = m_window.get();
    QVERIFY(!BulkAdd(w, u"blue widgets\r\nred\r\n"_s));
    Type(u"txtSaveFolder"_s, m_out->path());
    Click(w, pageOption);
    if (!withIndex)
        Find<QLineEdit>(w, u"txtIndexTemplate"_s)->clear();

    auto *bar = Find<QProgressBar>(w, u"progressRun"_s);
    QSignalSpy steps(bar, &QProgressBar::valueChanged);
    TitleRecorder captions(w);
    Click(w, u"cmdCreate"_s);

    QCOMPARE(FilesIn(m_out->path()), files);
    QCOMPARE(captions.Titles, RunCaptions);
    QCOMPARE(w->windowTitle(), u"Zelvaro"_s);
    QList<int> shownSteps;
    for (const QList<QVariant> &step : steps)
        shownSteps.append(step.at(0).toInt());
    QCOMPARE(shownSteps, progress);
    QCOMPARE(bar->maximum(), progress.last());
    QVERIFY(!bar->isVisible());
    QCOMPARE(Dialogs::Shown(), QStringList {u"Inform: Pages created!"_s});
}

void TestRun::pageTextIsTheFilledTemplate()
{
    QTemporaryDir templates;
    writeFile(templates.filePath(u"page.htm"_s), "<h1>%%key word%%</h1>");
    frmMain *w = m_window.get();
    QVERIFY(!BulkAdd(w, u"blue widgets"_s));
    Type(u"txtTemplates"_s, templates.path());
    Find<QLineEdit>(w, u"txtIndexTemplate"_s)->clear();
    Type(u"txtSaveFolder"_s, m_out->path());

    Click(w, u"cmdCreate"_s);
    QFile page(m_out->filePath(u"blue-widgets.php"_s));
    QVERIFY(page.open(QIODevice::ReadOnly));
    QCOMPARE(page.readAll(), QByteArray("<h1>blue widgets</h1>"));
    QCOMPARE(Dialogs::Shown(), QStringList {u"Inform: Pages created!"_s});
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

    frmMain *w = m_window.get();
    if (!keywords.isEmpty())
        QVERIFY(!BulkAdd(w, keywords));
    if (withSaveFolder)
        Type(u"txtSaveFolder"_s, m_out->path());
    if (!linkCount.isEmpty()) {
        Click(w, u"optLinks1"_s);
        Type(u"txtNumLinks"_s, linkCount);
    }

    TitleRecorder captions(w);
    Click(w, u"cmdCreate"_s);
    QCOMPARE(Dialogs::Shown(), QStringList {u"Inform: "_s + message});
    QCOMPARE(captions.Titles, QStringList());
    QCOMPARE(FilesIn(m_out->path()), QStringList());
}

void TestRun::failedRunNamesTheFile()
{
    frmMain *w = m_window.get();
    QVERIFY(!BulkAdd(w, u"a\r\nx/y\r\nb\r\n"_s));
    Type(u"txtSaveFolder"_s, m_out->path());

    TitleRecorder captions(w);
    Click(w, u"cmdCreate"_s);
    QCOMPARE(FilesIn(m_out->path()), QStringList {u"a.php"_s});
    QCOMPARE(captions.Titles, RunCaptions);
    QCOMPARE(Dialogs::Shown(),
        QStringList {u"Inform: The run stopped at the file \""_s + m_out->path()
            + u"/x/y.php\": The name holds a path separator or is not a file name. "
              u"1 page file was written."_s});
}

QTEST_MAIN(TestRun)
#include "tst_ui_run.moc"
