/*
 * Checks how a run treats what is already in its save folder, by planting files, links or special
 * files there, running, and looking at both the content and the kind of what remains. RunProject
 * supplies the settings, folder and recorded progress, and checkPages is called where the report
 * made ahead of a run is the subject. Plain POSIX calls set up and inspect what Qt does not show:
 * hard links, FIFOs, device nodes, inodes and file times. The order matters within a test, since
 * the old state must be planted and noted before the run replaces it.
 */
#include "common/RunProject.h"
#include "common/TestFiles.h"
#include "engine/check/RunCheck.h"

#include <QDateTime>
#include <QFileInfo>
#include <QHash>
#include <QTest>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace zelvaro;
using namespace zelvaro::test;

// What already stands in the save folder: pages and links replaced, special files, temporaries
// of a killed run, and files left alone when unchanged.
class TestRunFolder : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void withoutIndexTemplateAnOldIndexStays();
    void symlinkAtAPageIsReplacedNotFollowed();
    void specialFilesAtAPageNameKeepTheirContent_data();
    void specialFilesAtAPageNameKeepTheirContent();
    void outcomeTellsWhatWasReplaced();
    void leftTemporariesAreRemovedAndReported();
    void checkCountsADanglingLinkAsReplaced();
    void unchangedFilesAreLeftAlone_data();
    void unchangedFilesAreLeftAlone();
};

void TestRunFolder::initTestCase()
{
    useUntranslatedSystemMessages();
}

void TestRunFolder::outcomeTellsWhatWasReplaced()
{
    RunProject p("%%key word%%");
    p.settings.keywords = {"a", "b", "c"};
    // The index page takes its extension from the page kind and not from its template, so
    // index.txt still produces index.php.
    p.settings.indexTemplate = p.dir.filePath("index.txt");
    writeFile(p.settings.indexTemplate, "index");
    // The address ends in a slash here, and the sitemap entry checked below must still have just
    // one between host and file name.
    p.settings.siteAddress = "https://example.com/";
    writeFile(p.out("b.php"), "old b");
    writeFile(p.out("index.php"), "old index");
    // A link at the sitemap's name is replaced, its target left alone.
    writeFile(p.dir.filePath("elsewhere.xml"), "kept");
    QVERIFY(QFile::link(p.dir.filePath("elsewhere.xml"), p.out("sitemap.xml")));

    const RunOutcome outcome = p.run();
    QCOMPARE(outcome.status, RunStatus::Completed);
    QVERIFY(outcome.indexWritten);
    QVERIFY(outcome.sitemapWritten);
    // Only names that were taken before the run are listed: a.php and c.php are new, while the
    // link at sitemap.xml counts as replaced like a file.
    QCOMPARE(outcome.replacedNames(), (QStringList {"b.php", "index.php", "sitemap.xml"}));
    QCOMPARE(readFile(p.dir.filePath("elsewhere.xml")), QByteArray("kept"));
    QVERIFY(!QFileInfo(p.out("sitemap.xml")).isSymLink());
    QVERIFY(readFile(p.out("sitemap.xml")).contains("<loc>https://example.com/index.php</loc>"));
    // No links in these pages: every page is an orphan.
    QCOMPARE(outcome.orphans, (QStringList {"a.php", "b.php", "c.php"}));
    // With no links at all the highest inbound figure is 0. The index page is not among the
    // orphans, though nothing links to it either.
    QCOMPARE(outcome.inbound.max, 0);
}

void TestRunFolder::withoutIndexTemplateAnOldIndexStays()
{
    RunProject p;
    p.settings.keywords = {"a"};
    // The page kind decides which name an index page would have, so the old file has to be
    // index.html for this test to mean something.
    p.settings.pageKind = PageKind::Html;
    writeFile(p.out("index.html"), "old index");
    QCOMPARE(p.run().status, RunStatus::Completed);
    QCOMPARE(readFile(p.out("index.html")), QByteArray("old index"));
    // The total announced is the one keyword page; without a template no index page is counted.
    QCOMPARE(p.observer.events.first(), QString("busy 1"));
}

void TestRunFolder::symlinkAtAPageIsReplacedNotFollowed()
{
    RunProject p("page of %%key word%%");
    p.settings.keywords = {"s"};
    const QString target = writeFile(p.dir.filePath("target.txt"), "keep me");
    QVERIFY(QFile::link(target, p.out("s.php")));
    QCOMPARE(p.run().status, RunStatus::Completed);
    // Reading s.php would give the right text through a link as well, so the kind of the entry is
    // checked apart from its content.
    QVERIFY(!QFileInfo(p.out("s.php")).isSymLink());
    QCOMPARE(readFile(p.out("s.php")), QByteArray("page of s"));
    QCOMPARE(readFile(target), QByteArray("keep me"));
}

void TestRunFolder::specialFilesAtAPageNameKeepTheirContent_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("a hard link to a file outside the save folder") << "hard link";
    QTest::newRow("a FIFO at a page's name") << "fifo";
    QTest::newRow("a FIFO at the index page's name") << "fifo at index";
    QTest::newRow("a character device at a page's name") << "device";
}

void TestRunFolder::specialFilesAtAPageNameKeepTheirContent()
{
    // The run never opens what stands at a page's name: it renames the new page over it.
    QFETCH(QString, kind);
    RunProject p("page of %%key word%%");
    p.settings.keywords = {"blue widgets", "other"};
    p.settings.indexTemplate = writeFile(p.dir.filePath("i.htm"), "INDEX");
    const QString precious = writeFile(p.dir.filePath("outside/precious.txt"), "precious");
    // The special file goes where a page is about to be written: at the index page's name for that
    // one row, otherwise at the name of the first keyword.
    const QString name = kind == "fifo at index" ? "index.php" : "blue-widgets.php";
    // The system calls take raw bytes, so the path is converted with the encoding Qt uses for file
    // names.
    const QByteArray at = QFile::encodeName(p.out(name));
    if (kind == "hard link") {
        // Both names now share one file, so writing the page in place would overwrite precious.txt
        // too. Renaming a new file over the name only detaches it.
        QCOMPARE(::link(QFile::encodeName(precious).constData(), at.constData()), 0);
    } else if (kind == "device") {
        if (geteuid() != 0)
            QSKIP("only the superuser may make a device node");
        // The same device as /dev/null.
        QCOMPARE(::mknod(at.constData(), S_IFCHR | 0666, makedev(1, 3)), 0);
    } else {
        // Opening a FIFO for writing waits until a reader appears, so a run that opened it would
        // hang here and not just fail.
        QCOMPARE(::mkfifo(at.constData(), 0666), 0);
    }

    const RunOutcome outcome = p.run();
    QCOMPARE(outcome.status, RunStatus::Completed);
    QCOMPARE(outcome.pagesWritten, 3);
    // This comes before the content is read: a failed check ends the test, whereas reading a FIFO
    // that was still there could block.
    QVERIFY(QFileInfo(p.out(name)).isFile());
    QCOMPARE(readFile(p.out("blue-widgets.php")), QByteArray("page of blue widgets"));
    QCOMPARE(readFile(p.out("index.php")), QByteArray("INDEX"));
    QCOMPARE(readFile(precious), QByteArray("precious"));
    // The exact list also shows that the run leaves no temporary file of its own behind.
    QCOMPARE(p.written(), (QStringList {"blue-widgets.php", "index.php", "other.php"}));
}

void TestRunFolder::leftTemporariesAreRemovedAndReported()
{
    RunProject p;
    p.settings.keywords = {"a"};
    // A process that has ended, for a pid no process owns.
    const pid_t ended = ::fork();
    // The child leaves through _exit at once, so it neither goes on with the test nor runs the
    // exit handlers it inherited from the parent.
    if (ended == 0)
        ::_exit(0);
    QVERIFY(ended > 0);
    // Until it is waited for, an ended child remains a zombie that still holds its pid, and would
    // pass for a running process.
    QCOMPARE(::waitpid(ended, nullptr, 0), ended);
    // Plants a half-written temporary under the given pid and counter and returns its name. The
    // age is in seconds before now, so 3600 means an hour old and -3600 an hour in the future.
    const auto temporary = [&](qint64 pid, int counter, qint64 age) {
        const QString name = QString(".zelvaro-%1-%2.tmp").arg(pid).arg(counter);
        writeFile(p.out(name), "half a page");
        const qint64 when = QDateTime::currentSecsSinceEpoch() - age;
        const timeval times[2] = {{time_t(when), 0}, {time_t(when), 0}};
        ::utimes(QFile::encodeName(p.out(name)).constData(), times);
        return name;
    };
    // This is the only one of the four that meets every condition: a name of the right form, a pid
    // without a process and a time before the run.
    const QString left = temporary(ended, 0, 3600);
    const QString running = temporary(::getpid(), 7, 3600); // this process still runs
    const QString newer = temporary(ended, 1, -3600); // not older than the run
    writeFile(p.out(".zelvaro-notes.tmp"), "not a name the program makes");

    RandomSource random(1);
    // The check comes first because the run would remove what it has to report. It names one file
    // only, and the file must still exist afterwards.
    const CheckOutcome check = checkPages(p.settings, random);
    QCOMPARE(check.report(),
        (QStringList {"leftover: 1 temporary file left by a run that was killed (" + left
                + "); the next run removes it",
            "1 problem found."}));
    QVERIFY(QFile::exists(p.out(left)));

    QCOMPARE(p.run().status, RunStatus::Completed);
    QStringList kept {".zelvaro-notes.tmp", running, newer, "a.php"};
    // The pids differ from one execution to the next, so the order of the two names that carry
    // them is known only now.
    kept.sort();
    QCOMPARE(p.written(), kept);
}

void TestRunFolder::checkCountsADanglingLinkAsReplaced()
{
    RunProject p;
    p.settings.keywords = {"a", "b"};
    // An existence test that follows links, as QFile::exists does, answers no for this one. The
    // name is taken all the same, so the report must count it; a.php is free and adds nothing.
    QVERIFY(QFile::link(p.dir.filePath("nowhere"), p.out("b.php")));
    RandomSource random(1);
    const CheckOutcome check = checkPages(p.settings, random);
    QCOMPARE(check.report(),
        (QStringList {"replace: 1 file in the save folder would be replaced", "1 problem found."}));
}

void TestRunFolder::unchangedFilesAreLeftAlone_data()
{
    QTest::addColumn<bool>("keep");
    QTest::addColumn<QString>("change"); // what happens to the first run's files before the second
    QTest::addColumn<QStringList>("rewritten"); // the rest must keep their inode and time
    QTest::addColumn<int>("unchanged");
    // These are the four files of each run. In every row the number unchanged and the names
    // rewritten add up to them.
    const QStringList all {"a.php", "b.php", "index.php", "sitemap.xml"};
    QTest::newRow("nothing changed: every page, the index page and the sitemap stay")
        << true << "" << QStringList() << 4;
    QTest::newRow("a page edited to the same size is rewritten, the rest stay")
        << true << "edit b.php" << QStringList {"b.php"} << 3;
    QTest::newRow("an index page with bytes added is rewritten, the rest stay")
        << true << "grow index.php" << QStringList {"index.php"} << 3;
    QTest::newRow("a sitemap cut short is rewritten, the rest stay")
        << true << "shrink sitemap.xml" << QStringList {"sitemap.xml"} << 3;
    QTest::newRow("with the option off every file is rewritten") << false << "" << all << 0;
    QTest::newRow("a symbolic link to the same bytes is replaced by a page of its own")
        << true << "symlink a.php" << QStringList {"a.php"} << 3;
    QTest::newRow("a page with a second name is rewritten: the other name keeps the old file")
        << true << "hard link a.php" << QStringList {"a.php"} << 3;
}

void TestRunFolder::unchangedFilesAreLeftAlone()
{
    QFETCH(bool, keep);
    QFETCH(QString, change);
    QFETCH(QStringList, rewritten);
    QFETCH(int, unchanged);
    RunProject p("page of %%key word%%");
    p.settings.keywords = {"a", "b"};
    p.settings.indexTemplate = writeFile(p.dir.filePath("i.htm"), "INDEX");
    p.settings.siteAddress = "https://example.com/";
    p.settings.keepUnchanged = true; // the first run writes into an empty folder all the same
    const RunOutcome first = p.run();
    QCOMPARE(first.status, RunStatus::Completed);
    QCOMPARE(first.unchanged, 0);
    const QStringList names {"a.php", "b.php", "index.php", "sitemap.xml"};
    QCOMPARE(p.written(), names);
    // The content of the first run is the reference: whatever is done to the files next, the
    // second run must bring them back to these bytes.
    QHash<QString, QByteArray> bytes;
    for (const QString &name : names)
        bytes[name] = readFile(p.out(name));

    const QString other = p.dir.filePath("other");
    if (change == "edit b.php") {
        // "page of c" is nine bytes long, just like "page of b", so comparing sizes alone would
        // miss the edit.
        writeFile(p.out("b.php"), "page of c");
    } else if (change == "grow index.php") {
        // The file still begins with all the right bytes, so a comparison that stopped at the end
        // of the new page would take it for unchanged.
        writeFile(p.out("index.php"), bytes["index.php"] + "\n");
    } else if (change == "shrink sitemap.xml") {
        writeFile(p.out("sitemap.xml"), bytes["sitemap.xml"].chopped(1));
    } else if (change == "symlink a.php") {
        // The page is moved away and linked back, so a.php reads the same as before without being
        // a file of its own.
        QVERIFY(QFile::rename(p.out("a.php"), other));
        QVERIFY(QFile::link(other, p.out("a.php")));
    } else if (change == "hard link a.php") {
        QCOMPARE(::link(QFile::encodeName(p.out("a.php")).constData(),
                     QFile::encodeName(other).constData()),
            0);
    }
    // An old time on every name, so that a rewrite cannot keep it by chance.
    struct Stamp
    {
        ino_t inode;
        qint64 seconds;
        bool operator==(const Stamp &) const = default;
    };
    const auto stamp = [&](const QString &name) {
        struct stat st
        {
        };
        // lstat describes the link itself and not its target. A name that is missing gives inode 0
        // and time -1.
        if (::lstat(QFile::encodeName(p.out(name)).constData(), &st) != 0)
            return Stamp {0, -1};
        return Stamp {st.st_ino, qint64(st.st_mtim.tv_sec)};
    };
    QHash<QString, Stamp> before;
    for (const QString &name : names) {
        const timespec old[2] = {{1000000000, 0}, {1000000000, 0}};
        // Links are not followed here, so in the symbolic link row the old time lands on a.php
        // itself, which is also what stamp() reads.
        QCOMPARE(::utimensat(AT_FDCWD, QFile::encodeName(p.out(name)).constData(), old,
                     AT_SYMLINK_NOFOLLOW),
            0);
        before[name] = stamp(name);
    }
    // The folder's turn comes after the changes above, because renaming or linking a file inside
    // it would set its time anew.
    const timespec old[2] = {{1000000000, 0}, {1000000000, 0}};
    QCOMPARE(::utimensat(AT_FDCWD, QFile::encodeName(p.out(".")).constData(), old, 0), 0);

    p.settings.keepUnchanged = keep;
    // The first run's events are dropped, so the list compared below belongs to the second run
    // alone.
    p.observer.events.clear();
    const RunOutcome second = p.run();
    QCOMPARE(second.status, RunStatus::Completed);
    QCOMPARE(second.unchanged, unchanged);
    QCOMPARE(second.replacedNames(), rewritten);
    // A page left alone still counts as done.
    QCOMPARE(second.pagesWritten, 3);
    QCOMPARE(
        p.observer.events, (QStringList {"busy 3", "page 1/3", "page 2/3", "page 3/3", "idle"}));
    QCOMPARE(p.written(), names);
    // A run that writes nothing leaves the folder itself untouched too.
    QCOMPARE(stamp(".").seconds == 1000000000, rewritten.isEmpty());
    for (const QString &name : names) {
        QVERIFY2(QFileInfo(p.out(name)).isFile() && !QFileInfo(p.out(name)).isSymLink(),
            qPrintable(name));
        QCOMPARE(readFile(p.out(name)), bytes[name]);
        // Exactly one of the two must be true: the stamp is the same, or the name is listed as
        // rewritten. After "edit b.php", b.php has a new stamp and is listed, while a.php has its
        // old stamp and is not.
        QVERIFY2((stamp(name) == before[name]) != rewritten.contains(name), qPrintable(name));
    }
    if (change == "symlink a.php" || change == "hard link a.php") {
        // The other name keeps its file, with the same bytes, apart from the page's.
        QCOMPARE(readFile(other), bytes["a.php"]);
        QVERIFY(!QFileInfo(other).isSymLink());
        struct stat st
        {
        };
        QCOMPARE(::stat(QFile::encodeName(other).constData(), &st), 0);
        QVERIFY(st.st_ino != stamp("a.php").inode);
        // In the hard link row the file had two names before the second run. A count of 1 shows
        // that a.php was given a new file and let go of this one.
        QCOMPARE(st.st_nlink, nlink_t(1));
    }
}

QTEST_GUILESS_MAIN(TestRunFolder)
#include "tst_run_folder.moc"
