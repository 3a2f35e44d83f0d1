#include "common/Recorders.h"
#include "common/TestFiles.h"
#include "engine/GenerationRun.h"

#include <QDirIterator>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <sys/resource.h>
#include <unistd.h>

using namespace zelvaro;
using namespace zelvaro::test;

class TestRun : public QObject
{
    Q_OBJECT

private slots:
    void fileNames_data();
    void fileNames();
    void runWritesEveryPageThenTheIndex();
    void withoutIndexTemplateAnOldIndexStays();
    void laterPageWinsASharedName();
    void refusedRunTouchesNothing();
    void failureStopsTheRun_data();
    void failureStopsTheRun();
    void templateVanishingMidRunStopsAfterTheLastGoodPage_data();
    void templateVanishingMidRunStopsAfterTheLastGoodPage();
    void composingAheadWritesTheSamePages();
    void symlinkAtAPageIsReplacedNotFollowed();
    void halfWrittenPageIsRemoved();
    void readOnlyFolderFails();
    void seededRunsAreByteIdentical();

private:
    struct Project
    {
        QTemporaryDir dir;
        ProjectSettings settings;
        ContentPools pools;
        RecordingPrompts prompts;
        RecordingObserver observer;

        explicit Project(const QByteArray &pageTemplate = "%%key word%%")
        {
            settings.templateFolder = makeDir(dir.filePath("t"));
            writeFile(dir.filePath("t/page.txt"), pageTemplate);
            settings.saveFolder = makeDir(dir.filePath("out"));
        }
        RunOutcome Run(quint64 seed = 1)
        {
            RandomSource random(seed);
            return makePages(settings, random, prompts, observer);
        }
        QString Out(const QString &name) const { return dir.filePath("out/" + name); }
        QStringList Written() const
        {
            QStringList names = QDir(dir.filePath("out")).entryList(QDir::Files | QDir::Hidden);
            names.sort();
            return names;
        }
    };
};

void TestRun::fileNames_data()
{
    QTest::addColumn<QString>("keyword");
    QTest::addColumn<int>("pageType");
    QTest::addColumn<QString>("file");
    QTest::newRow("blue widgets, PHP") << "blue widgets" << int(PageKind::Php) << "blue-widgets.php";
    QTest::newRow("blue widgets, HTM") << "blue widgets" << int(PageKind::Htm) << "blue-widgets.htm";
    QTest::newRow("capitals kept, HTML") << "Cheap Flights" << int(PageKind::Html) << "Cheap-Flights.html";
    QTest::newRow("two spaces, two dashes") << "a  b" << int(PageKind::Php) << "a--b.php";
    QTest::newRow("leading and trailing space") << " x " << int(PageKind::Php) << "-x-.php";
    QTest::newRow("empty keyword is the extension alone") << "" << int(PageKind::Php) << ".php";
    QTest::newRow("punctuation and accents kept") << "caf\u00e9 & co." << int(PageKind::Php)
                                                  << "caf\u00e9-&-co..php";
}

void TestRun::fileNames()
{
    QFETCH(QString, keyword);
    QFETCH(int, pageType);
    QFETCH(QString, file);
    Project p;
    p.settings.keywords = {keyword};
    p.settings.pageKind = PageKind(pageType);
    p.settings.saveFolder += u'/'; // a trailing separator changes nothing
    QCOMPARE(p.Run().status, RunStatus::Completed);
    QCOMPARE(p.Written(), QStringList{file});
    QCOMPARE(readFile(p.Out(file)), keyword.toUtf8());
}

void TestRun::runWritesEveryPageThenTheIndex()
{
    Project p("<%%key word%%>");
    p.settings.keywords = {"one", "index", "three"};
    p.settings.indexTemplate = writeFile(p.dir.filePath("i.htm"), "INDEX %%key word%%");
    writeFile(p.Out("three.php"), "an older, longer page that is replaced");
    const RunOutcome outcome = p.Run();
    QCOMPARE(outcome.status, RunStatus::Completed);
    QCOMPARE(outcome.message, QString("Pages created!"));
    QCOMPARE(p.prompts.shown, QStringList{"Pages created!"});
    QCOMPARE(p.observer.events, (QStringList{"busy 4", "page 1/4", "page 2/4", "page 3/4",
                                             "page 4/4", "idle"}));
    QCOMPARE(p.Written(), (QStringList{"index.php", "one.php", "three.php"}));
    QCOMPARE(readFile(p.Out("one.php")), QByteArray("<one>"));
    QCOMPARE(readFile(p.Out("three.php")), QByteArray("<three>"));
    // The keyword index got its page first; the index page replaced it.
    QCOMPARE(readFile(p.Out("index.php")), QByteArray("INDEX %%key word%%"));
}

void TestRun::withoutIndexTemplateAnOldIndexStays()
{
    Project p;
    p.settings.keywords = {"a"};
    p.settings.pageKind = PageKind::Html;
    writeFile(p.Out("index.html"), "old index");
    QCOMPARE(p.Run().status, RunStatus::Completed);
    QCOMPARE(readFile(p.Out("index.html")), QByteArray("old index"));
    QCOMPARE(p.observer.events.first(), QString("busy 1"));
}

void TestRun::laterPageWinsASharedName()
{
    Project p;
    p.settings.keywords = {"blue widgets", "blue-widgets"};
    QCOMPARE(p.Run().status, RunStatus::Completed);
    QCOMPARE(p.Written(), QStringList{"blue-widgets.php"});
    QCOMPARE(readFile(p.Out("blue-widgets.php")), QByteArray("blue-widgets"));
}

void TestRun::refusedRunTouchesNothing()
{
    Project p;
    p.settings.keywords = {"a"};
    p.settings.indexTemplate = p.dir.filePath("missing.htm");
    const RunOutcome outcome = p.Run();
    QCOMPARE(outcome.status, RunStatus::Refused);
    QCOMPARE(outcome.message, QString("Your Index Template file doesn't exist!"));
    QCOMPARE(p.prompts.shown, QStringList{"Your Index Template file doesn't exist!"});
    QVERIFY(p.observer.events.isEmpty());
    QVERIFY(p.Written().isEmpty());
}

void TestRun::failureStopsTheRun_data()
{
    QTest::addColumn<QString>("bad");          // the second of three keywords
    QTest::addColumn<bool>("directoryInTheWay"); // a folder stands at its page's name
    QTest::addColumn<QString>("reason");
    QTest::newRow("slash in a keyword") << "x/y" << false
                                        << "The name holds a path separator or is not a file name";
    QTest::newRow("backslash in a keyword") << "x\\y" << false
                                            << "The name holds a path separator or is not a file name";
    QTest::newRow("a folder at the page's name") << "b" << true << "Is a directory";
}

void TestRun::failureStopsTheRun()
{
    QFETCH(QString, bad);
    QFETCH(bool, directoryInTheWay);
    QFETCH(QString, reason);
    Project p;
    p.settings.keywords = {"a", bad, "c"};
    p.settings.indexTemplate = writeFile(p.dir.filePath("i.htm"), "I");
    makeDir(p.dir.filePath("out/x"));
    if (directoryInTheWay)
        makeDir(p.Out(bad + ".php"));

    const RunOutcome outcome = p.Run();
    QCOMPARE(outcome.status, RunStatus::Failed);
    QCOMPARE(outcome.failure.path, p.Out(bad + ".php"));
    QCOMPARE(outcome.failure.reason, reason);
    QCOMPARE(outcome.failure.pagesWritten, 1);
    QCOMPARE(outcome.message, "The run stopped at the file \"" + p.Out(bad + ".php") + "\": " + reason
                                  + ". 1 page file was written.");
    QCOMPARE(p.observer.events, (QStringList{"busy 4", "page 1/4", "idle", "failed"}));
    QVERIFY(p.prompts.shown.isEmpty()); // no "Pages created!"
    QCOMPARE(p.Written(), QStringList{"a.php"});
    QVERIFY(QDir(p.dir.filePath("out/x")).isEmpty());
}

void TestRun::templateVanishingMidRunStopsAfterTheLastGoodPage_data()
{
    QTest::addColumn<bool>("composeAhead");
    QTest::newRow("composing ahead on a second thread") << true;
    QTest::newRow("one page at a time") << false;
}

void TestRun::templateVanishingMidRunStopsAfterTheLastGoodPage()
{
    // Pages may be composed ahead of the writing; a source that fails must still end the run
    // with every earlier page written, in order, and nothing after it.
    QFETCH(bool, composeAhead);
    struct DeletingObserver : RecordingObserver
    {
        QString victim;
        void pageWritten(int written, int total) override
        {
            RecordingObserver::pageWritten(written, total);
            if (written == 1)
                QFile::remove(victim);
        }
    };
    Project p("page %%key word%%");
    for (int i = 0; i < 200; ++i)
        p.settings.keywords.append(QString("k%1").arg(i, 3, 10, QChar('0')));
    DeletingObserver observer;
    observer.victim = p.dir.filePath("t/page.txt");
    fillPools(p.settings, p.pools);
    RandomSource random(5);
    GenerationRun run(p.settings, p.pools, random);
    run.setObserver(&observer);
    run.setComposeAhead(composeAhead);
    try {
        run.writePages();
        QFAIL("the run should have stopped");
    } catch (const FileSystemError &error) {
        QCOMPARE(error.path(), observer.victim);
        QCOMPARE(error.reason(), QString("No such file or directory"));
    }
    const int written = run.pagesWritten();
    QVERIFY(written >= 1 && written < 200);
    if (!composeAhead)
        QCOMPARE(written, 1);
    QStringList expected;
    for (int i = 0; i < written; ++i)
        expected.append(QString("k%1.php").arg(i, 3, 10, QChar('0')));
    QCOMPARE(p.Written(), expected);
    QCOMPARE(readFile(p.Out(expected.last())), ("page " + expected.last().chopped(4)).toUtf8());
}

void TestRun::composingAheadWritesTheSamePages()
{
    Project p("%%random keyword%% %%randomlinkshorizontal%% %%randomtext%% %%key-word%%");
    writeFile(p.dir.filePath("t/second.htm"), "second %%random keyword1%%");
    p.settings.linesFile = writeFile(p.dir.filePath("l.txt"), "l1\r\nl2\r\nl3\r\n");
    for (int i = 0; i < 100; ++i)
        p.settings.keywords.append(QString("kw %1").arg(i));
    QMap<QString, QByteArray> pages[2];
    for (const bool ahead : {false, true}) {
        fillPools(p.settings, p.pools);
        RandomSource random(11);
        GenerationRun run(p.settings, p.pools, random);
        run.setComposeAhead(ahead);
        run.writePages();
        QCOMPARE(run.pagesWritten(), 100);
        for (const QString &name : p.Written())
            pages[ahead][name] = readFile(p.Out(name));
        QDir(p.settings.saveFolder).removeRecursively();
        makeDir(p.settings.saveFolder);
    }
    QCOMPARE(pages[0].size(), 100);
    QCOMPARE(pages[1], pages[0]);
}

void TestRun::symlinkAtAPageIsReplacedNotFollowed()
{
    Project p("page of %%key word%%");
    p.settings.keywords = {"s"};
    const QString target = writeFile(p.dir.filePath("target.txt"), "keep me");
    QVERIFY(QFile::link(target, p.Out("s.php")));
    QCOMPARE(p.Run().status, RunStatus::Completed);
    QVERIFY(!QFileInfo(p.Out("s.php")).isSymLink());
    QCOMPARE(readFile(p.Out("s.php")), QByteArray("page of s"));
    QCOMPARE(readFile(target), QByteArray("keep me"));
}

void TestRun::halfWrittenPageIsRemoved()
{
    // A file size limit makes the write fail part of the way through.
    Project p(QByteArray(64 * 1024, 'x'));
    p.settings.keywords = {"big", "next"};
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit old{};
    getrlimit(RLIMIT_FSIZE, &old);
    rlimit small = old;
    small.rlim_cur = 4096;
    setrlimit(RLIMIT_FSIZE, &small);
    const RunOutcome outcome = p.Run();
    setrlimit(RLIMIT_FSIZE, &old);

    QCOMPARE(outcome.status, RunStatus::Failed);
    QCOMPARE(outcome.failure.path, p.Out("big.php"));
    QCOMPARE(outcome.failure.pagesWritten, 0);
    QVERIFY(p.Written().isEmpty());
}

void TestRun::readOnlyFolderFails()
{
    if (geteuid() == 0)
        QSKIP("permission bits do not stop the superuser");
    Project p;
    p.settings.keywords = {"a"};
    QFile::setPermissions(p.settings.saveFolder, QFile::ReadOwner | QFile::ExeOwner);
    const RunOutcome outcome = p.Run();
    QFile::setPermissions(p.settings.saveFolder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QCOMPARE(outcome.status, RunStatus::Failed);
    QCOMPARE(outcome.failure.path, p.Out("a.php"));
    QCOMPARE(outcome.failure.reason, QString("Permission denied"));
    QCOMPARE(outcome.message.right(28), QString("0 page files were written."));
}

void TestRun::seededRunsAreByteIdentical()
{
    Project p("%%random keyword%% %%randomlinkshorizontal%% %%randomtext%% %%article%%");
    writeFile(p.dir.filePath("t/second.htm"), "second %%random keyword1%% %%contentblock%%");
    p.settings.articleFolder = p.dir.filePath("a");
    for (int i = 0; i < 5; ++i)
        writeFile(p.dir.filePath(QString("a/%1.txt").arg(i)), QByteArray::number(i * 7));
    p.settings.contentBlockFolder = p.dir.filePath("a");
    p.settings.linesFile = writeFile(p.dir.filePath("l.txt"), "l1\r\nl2\r\nl3\r\n");
    for (int i = 0; i < 40; ++i)
        p.settings.keywords.append(QString("kw %1").arg(i));

    QCOMPARE(p.Run(99).status, RunStatus::Completed);
    QMap<QString, QByteArray> first;
    for (const QString &name : p.Written())
        first[name] = readFile(p.Out(name));
    QCOMPARE(p.Run(99).status, RunStatus::Completed);
    QMap<QString, QByteArray> second;
    for (const QString &name : p.Written())
        second[name] = readFile(p.Out(name));
    QCOMPARE(first.size(), 40);
    QCOMPARE(first, second);
    QCOMPARE(p.Run(100).status, RunStatus::Completed);
    bool changed = false;
    for (const QString &name : p.Written())
        changed = changed || readFile(p.Out(name)) != first[name];
    QVERIFY(changed);
}

QTEST_GUILESS_MAIN(TestRun)
#include "tst_run.moc"
