#include "common/CliReportFixture.h"
#include "common/TestFiles.h"

#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

#include <cstring>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

using namespace zelvaro::test;
using namespace Qt::StringLiterals;

namespace {

// A tmpfs of a few kilobytes mounted on a folder for as long as the object lives (root only).
class SmallFileSystem
{
public:
    // An empty folder mounts nothing.
    explicit SmallFileSystem(const QString &folder)
        : m_folder(folder)
    {
        if (folder.isEmpty())
            return;
        QDir().mkpath(folder);
        m_mounted = QProcess::execute(u"mount"_s,
                        {u"-t"_s, u"tmpfs"_s, u"-o"_s, u"size=64k"_s, u"tmpfs"_s, folder})
            == 0;
    }
    ~SmallFileSystem()
    {
        if (m_mounted)
            QProcess::execute(u"umount"_s, {m_folder});
    }
    bool isMounted() const { return m_mounted; }
    // Writes a file of zeros until the file system refuses more.
    void fill() const
    {
        QFile filler(m_folder + u"/filler"_s);
        if (!filler.open(QIODevice::WriteOnly))
            qFatal("cannot open the filler");
        const QByteArray block(4096, '\0');
        while (filler.write(block) == block.size() && filler.flush()) { }
    }

private:
    QString m_folder;
    bool m_mounted = false;
};

// Makes what stands at path: a folder, a FIFO, a socket or a character device like /dev/null.
bool makeNode(const QString &kind, const QString &path)
{
    const QByteArray at = QFile::encodeName(path);
    if (kind == u"folder")
        return QDir().mkpath(path);
    if (kind == u"FIFO")
        return ::mkfifo(at.constData(), 0666) == 0;
    if (kind == u"device")
        return ::mknod(at.constData(), S_IFCHR | 0666, makedev(1, 3)) == 0;
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    if (size_t(at.size()) >= sizeof address.sun_path)
        return false;
    std::memcpy(address.sun_path, at.constData(), size_t(at.size()));
    const bool bound = ::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0;
    ::close(fd);
    return bound;
}

// The kind of thing at path, as makeNode names it, or "file".
QString nodeKind(const QString &path)
{
    struct stat st
    {
    };
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
        return u"missing"_s;
    if (S_ISDIR(st.st_mode))
        return u"folder"_s;
    if (S_ISFIFO(st.st_mode))
        return u"FIFO"_s;
    if (S_ISCHR(st.st_mode))
        return u"device"_s;
    if (S_ISSOCK(st.st_mode))
        return u"socket"_s;
    if (S_ISLNK(st.st_mode))
        return u"link"_s;
    return u"file"_s;
}

} // namespace

// Where a run's report, sitemap and preview may go, and a write of them that fails part of the
// way: the file that stood there is kept.
class TestCliOutputs : public QObject, private CliReportFixture
{
    Q_OBJECT

private slots:
    void init();
    void reportPathThatIsNoFileIsRefused_data();
    void reportPathThatIsNoFileIsRefused();
    void reportOverASymbolicLinkReplacesTheLink();
    void outputOverAFileOfTheRunIsRefused_data();
    void outputOverAFileOfTheRunIsRefused();
    void unwritableReportFolderIsRefused_data();
    void unwritableReportFolderIsRefused();
    void failedReportWriteKeepsTheOldReport_data();
    void failedReportWriteKeepsTheOldReport();
    void failedSitemapWriteKeepsTheOldSitemap_data();
    void failedSitemapWriteKeepsTheOldSitemap();
    void failedPreviewWriteIsAFailure_data();
    void failedPreviewWriteIsAFailure();
};

void TestCliOutputs::init()
{
    QVERIFY(renewFolders());
}

void TestCliOutputs::reportPathThatIsNoFileIsRefused_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("reason");
    const QString special = u"a device, FIFO or socket stands there"_s;
    QTest::newRow("a folder") << u"folder"_s << u"a folder stands there"_s;
    QTest::newRow("a FIFO") << u"FIFO"_s << special;
    QTest::newRow("a socket") << u"socket"_s << special;
    QTest::newRow("a character device like /dev/null") << u"device"_s << special;
}

void TestCliOutputs::reportPathThatIsNoFileIsRefused()
{
    QFETCH(QString, kind);
    QFETCH(QString, reason);
    if (kind == u"device" && ::geteuid() != 0)
        QSKIP("only the superuser may make a device node");
    const QString report = tmp() + "/node";
    QVERIFY(makeNode(kind, report));
    const CliResult r
        = runQuiet(makeSite(false) + QStringList {"--keyword", "a", "--report", report});
    QCOMPARE(r.code, 2);
    QCOMPARE(QString::fromUtf8(r.err),
        QStringLiteral("zelvaro-cli: ") + "The report cannot be written to \"" + report
            + "\": " + reason + ".\n");
    QCOMPARE(r.out, QByteArray());
    QCOMPARE(nodeKind(report), kind);
    QCOMPARE(QDir(tmp() + "/out").entryList(QDir::Files | QDir::Hidden), QStringList());

    // The check refuses it the same way.
    const CliResult check
        = runQuiet(makeSite(false) + QStringList {"--keyword", "a", "--report", report, "--check"});
    QCOMPARE(check.code, 2);
    QCOMPARE(check.err, r.err);
}

void TestCliOutputs::reportOverASymbolicLinkReplacesTheLink()
{
    const QString target = writeFile(tmp() + "/precious.json", "precious");
    QVERIFY(QFile::link(target, tmp() + "/report.json"));
    const CliResult r = runQuiet(makeSite(false)
        + QStringList {"--keyword", "a", "--seed", "3", "--report", tmp() + "/report.json"});
    QCOMPARE(r.code, 0);
    QCOMPARE(readFile(target), QByteArray("precious"));
    QCOMPARE(nodeKind(tmp() + "/report.json"), u"file"_s);
    QCOMPARE(readReport(tmp() + "/report.json").value("seed").toString(), u"3"_s);
}

void TestCliOutputs::outputOverAFileOfTheRunIsRefused_data()
{
    QTest::addColumn<QStringList>("args"); // "@" stands for the temporary folder
    QTest::addColumn<QString>("victim"); // under the temporary folder
    QTest::addColumn<QString>("message");
    const QString source = u"The file \"@/%1\" is one of the sources of this run and "_s;
    const QString byReport = source + u"the report would replace it. Choose another report file."_s;
    const QString byPage = source + u"a page would replace it. Choose another save folder."_s;
    const QString page
        = u"The report \"@/%1\" would replace a file this run writes. Choose another report file."_s;
    QTest::newRow("the report over a template")
        << QStringList {"--keyword", "a", "--report", "@/templates/links.htm"}
        << "templates/links.htm" << byReport.arg("templates/links.htm");
    QTest::newRow("the report over the index template") << QStringList {"--keyword", "a",
        "--index-template", "@/index.htm", "--report", "@/index.htm"}
                                                        << "index.htm" << byReport.arg("index.htm");
    QTest::newRow("the report over the lines file")
        << QStringList {"--keyword", "a", "--lines", "@/lines.txt", "--report", "@/lines.txt"}
        << "lines.txt" << byReport.arg("lines.txt");
    QTest::newRow("the report over the keyword file") << QStringList {"--keywords", "@/keys.txt",
        "--report", "@/keys.txt"} << "keys.txt" << byReport.arg("keys.txt");
    QTest::newRow("the report over a page the run writes") << QStringList {"--keyword", "a",
        "--report", "@/out/a.php"} << "out/a.php" << page.arg("out/a.php");
    QTest::newRow("the report over the sitemap") << QStringList {"--keyword", "a", "--site-url",
        "https://example.com", "--report",
        "@/out/sitemap.xml"} << "out/sitemap.xml" << page.arg("out/sitemap.xml");
    QTest::newRow("the sitemap over a lines file kept in the save folder") << QStringList {
        "--keyword", "a", "--site-url", "https://example.com", "--lines",
        "@/out/sitemap.xml"} << "out/sitemap.xml" << byPage.arg("out/sitemap.xml");
    QTest::newRow("a page over a keyword file kept in the save folder")
        << QStringList {"--page-type", "html", "--keywords", "@/out/list.html"} << "out/list.html"
        << byPage.arg("out/list.html");
    QTest::newRow("a page over the data file kept in the save folder")
        << QStringList {"--data", "@/out/rows.php"} << "out/rows.php" << byPage.arg("out/rows.php");
    QTest::newRow("a page over an index template kept in the save folder under a keyword's name")
        << QStringList {"--keyword", "intro", "--index-template", "@/out/intro.php"}
        << "out/intro.php" << byPage.arg("out/intro.php");
}

void TestCliOutputs::outputOverAFileOfTheRunIsRefused()
{
    QFETCH(QStringList, args);
    QFETCH(QString, victim);
    QFETCH(QString, message);
    QStringList options = makeSite(false);
    writeFile(tmp() + "/lines.txt", "a line\n");
    writeFile(tmp() + "/keys.txt", "keys\nlines\n");
    const QByteArray content = victim.endsWith(u"rows.php")
        ? QByteArray("keyword\nrows\n")
        : QByteArray("list\nsitemap\nintro %%random keyword%%\n");
    const QString path = tmp() + u'/' + victim;
    if (!QFile::exists(path))
        writeFile(path, content);
    const QByteArray before = readFile(path);
    for (const QString &arg : args)
        options.append(QString(arg).replace(u"@"_s, tmp()));

    const CliResult r = runQuiet(options);
    QCOMPARE(r.code, 2);
    QCOMPARE(QString::fromUtf8(r.err),
        QStringLiteral("zelvaro-cli: ") + QString(message).replace(u"@"_s, tmp()) + u'\n');
    QCOMPARE(readFile(path), before);
    const QStringList left = QDir(tmp() + "/out").entryList(QDir::Files | QDir::Hidden);
    QCOMPARE(left, victim.startsWith(u"out/") ? QStringList {victim.mid(4)} : QStringList());
}

void TestCliOutputs::unwritableReportFolderIsRefused_data()
{
    QTest::addColumn<int>("mode"); // of the report's folder; 0 when there is none
    QTest::addColumn<QString>("reason");
    QTest::newRow("a folder that does not exist") << 0 << u"No such file or directory"_s;
    QTest::newRow("a folder that can be read but not written") << 0555 << u"Permission denied"_s;
}

void TestCliOutputs::unwritableReportFolderIsRefused()
{
    QFETCH(int, mode);
    QFETCH(QString, reason);
    if (mode != 0 && ::geteuid() == 0)
        QSKIP("permission bits do not stop the superuser");
    const QString folder = tmp() + "/reports";
    if (mode != 0) {
        makeDir(folder);
        QCOMPARE(::chmod(QFile::encodeName(folder).constData(), mode_t(mode)), 0);
    }
    const QString report = folder + "/report.json";
    const QStringList args = makeSite(false) + QStringList {"--keyword", "a", "--report", report};
    const CliResult r = runQuiet(args);
    const CliResult check = runQuiet(args + QStringList {"--check"});
    if (mode != 0)
        ::chmod(QFile::encodeName(folder).constData(), 0700);
    QCOMPARE(r.code, 2);
    QCOMPARE(QString::fromUtf8(r.err),
        QStringLiteral("zelvaro-cli: ") + "The folder \"" + folder
            + "\" cannot be written to: " + reason + ".\n");
    QCOMPARE(QDir(tmp() + "/out").entryList(QDir::Files | QDir::Hidden), QStringList());

    // The check names the folder, then cannot write its own report there either.
    QCOMPARE(check.code, 1);
    QCOMPARE(QString::fromUtf8(check.out),
        "blocked: the folder \"" + folder + "\" cannot be written to: " + reason
            + "\n1 problem found.\n");
    QVERIFY2(check.err.startsWith("zelvaro-cli: Cannot write the report \"" + report.toUtf8()),
        check.err.constData());
}

void TestCliOutputs::failedReportWriteKeepsTheOldReport_data()
{
    QTest::addColumn<bool>("fullFileSystem"); // else a file-size limit of 2,048 bytes
    QTest::addColumn<QString>("reason");
    QTest::newRow("a report past the file-size limit") << false << u"File too large"_s;
    QTest::newRow("a report on a full file system") << true << u"No space left on device"_s;
}

void TestCliOutputs::failedReportWriteKeepsTheOldReport()
{
    QFETCH(bool, fullFileSystem);
    QFETCH(QString, reason);
    if (fullFileSystem && ::geteuid() != 0)
        QSKIP("mounting a small file system needs the superuser");
    const QString folder = tmp() + "/reports";
    const SmallFileSystem small(fullFileSystem ? folder : QString());
    if (fullFileSystem)
        QVERIFY(small.isMounted());
    const QString report = writeFile(folder + "/report.json", "{\"an\": \"older report\"}");
    if (fullFileSystem)
        small.fill();
    // 200 keywords, each a page of its own name and no link: small pages, and a report past
    // 2,048 bytes that lists every page as an orphan.
    QStringList args = makeSite(false)
        + QStringList {"--report", report, "--links", "1", "--index-template", ""};
    writeFile(tmp() + "/templates/links.htm", "%%key word%%");
    for (const QString &k : keywordNumbers(200))
        args << "--keyword" << k;
    const CliResult r = fullFileSystem ? runQuiet(args) : runLimitedCli(args, 2);
    QCOMPARE(r.code, 1);
    QCOMPARE(r.out, QByteArray());
    QCOMPARE(QString::fromUtf8(r.err),
        "zelvaro-cli: Cannot write the report \"" + report + "\": " + reason + ".\n");
    QCOMPARE(readFile(report), QByteArray("{\"an\": \"older report\"}"));
    QCOMPARE(
        QDir(folder).entryList(QDir::Hidden | QDir::Files).filter(u".zelvaro-"_s), QStringList());
}

void TestCliOutputs::failedSitemapWriteKeepsTheOldSitemap_data()
{
    QTest::addColumn<bool>("fullFileSystem"); // else a file-size limit of 1,024 bytes
    QTest::addColumn<QString>("reason");
    QTest::newRow("a sitemap past the file-size limit") << false << u"File too large"_s;
    QTest::newRow("a sitemap on a full file system") << true << u"No space left on device"_s;
}

void TestCliOutputs::failedSitemapWriteKeepsTheOldSitemap()
{
    QFETCH(bool, fullFileSystem);
    QFETCH(QString, reason);
    if (fullFileSystem && ::geteuid() != 0)
        QSKIP("mounting a small file system needs the superuser");
    const QString out = tmp() + "/site";
    const SmallFileSystem small(fullFileSystem ? out : QString());
    if (fullFileSystem)
        QVERIFY(small.isMounted());
    makeDir(out);
    writeFile(out + "/sitemap.xml", "older sitemap");
    // Empty pages take no room on the full file system; the sitemap of 30 pages is past 1,024
    // bytes.
    QStringList args = makeSite(false)
        + QStringList {
            "--save-folder", out, "--site-url", "https://example.com", "--index-template", ""};
    writeFile(tmp() + "/templates/links.htm", fullFileSystem ? "" : "%%key word%%");
    for (const QString &k : keywordNumbers(30))
        args << "--keyword" << k;
    if (fullFileSystem)
        small.fill();
    const CliResult r = fullFileSystem ? runQuiet(args) : runLimitedCli(args, 1);
    QCOMPARE(r.code, 1);
    QCOMPARE(QString::fromUtf8(r.err),
        QStringLiteral("zelvaro-cli: ") + "The run stopped at the file \"" + out
            + "/sitemap.xml\": " + reason + ". 30 page files were written.\n");
    QCOMPARE(readFile(out + "/sitemap.xml"), QByteArray("older sitemap"));
    QCOMPARE(QDir(out).entryList(QDir::Hidden | QDir::Files).filter(u".zelvaro-"_s), QStringList());
}

void TestCliOutputs::failedPreviewWriteIsAFailure_data()
{
    QTest::addColumn<bool>("fullDevice"); // else a file under a limit of 1,024 bytes
    QTest::addColumn<QString>("reason");
    QTest::newRow("a page past the file-size limit") << false << u"File too large"_s;
    QTest::newRow("a page to a device that is always full, like /dev/full")
        << true << u"No space left on device"_s;
}

void TestCliOutputs::failedPreviewWriteIsAFailure()
{
    QFETCH(bool, fullDevice);
    QFETCH(QString, reason);
    if (fullDevice && ::geteuid() != 0)
        QSKIP("only the superuser may make a device node");
    const QString sink = tmp() + "/sink";
    if (fullDevice)
        QCOMPARE(::mknod(QFile::encodeName(sink).constData(), S_IFCHR | 0666, makedev(1, 7)), 0);
    const QStringList args = makeSite(false) + QStringList {"--keyword", "a", "--preview", "a"};
    writeFile(tmp() + "/templates/links.htm", "%%key word%% " + QByteArray(4000, 'x'));
    const CliResult r = fullDevice
        ? runProgram(cliPath(), args, sink)
        : runProgram(u"/bin/bash"_s,
            QStringList {u"-c"_s, u"ulimit -f 1 && exec \"$0\" \"$@\""_s, cliPath()} + args, sink);
    QCOMPARE(r.code, 1);
    QCOMPARE(QString::fromUtf8(r.err),
        "zelvaro-cli: Cannot write the page to standard output: " + reason + ".\n");
}

QTEST_GUILESS_MAIN(TestCliOutputs)
#include "tst_cli_outputs.moc"
