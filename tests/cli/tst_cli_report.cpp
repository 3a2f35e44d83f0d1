#include "common/CliFixture.h"
#include "common/TestFiles.h"

#include <QDate>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QRegularExpression>
#include <QSet>
#include <QTest>
#include <QUrl>
#include <QXmlStreamReader>

#include <cstring>

#include <memory>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

using namespace zelvaro::test;
using namespace Qt::StringLiterals;

namespace {

// The links of the written keyword pages, read back from the files: for every page file, the
// other keyword page files it links to, each once.
struct LinkGraph
{
    QMap<QString, QSet<QString>> linksOf;

    QMap<QString, int> inbound() const
    {
        QMap<QString, int> counts;
        for (auto it = linksOf.cbegin(); it != linksOf.cend(); ++it)
            counts[it.key()];
        for (auto it = linksOf.cbegin(); it != linksOf.cend(); ++it) {
            for (const QString &target : it.value()) {
                if (target != it.key() && counts.contains(target))
                    ++counts[target];
            }
        }
        return counts;
    }
    QStringList orphans() const
    {
        const QMap<QString, int> counts = inbound();
        QStringList names;
        for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
            if (it.value() == 0)
                names.append(it.key());
        }
        return names;
    }
};

LinkGraph readLinks(const QString &folder, const QStringList &skip)
{
    static const QRegularExpression href(QStringLiteral("href='([^']*)'"));
    LinkGraph graph;
    const QStringList names = QDir(folder).entryList(QDir::Files | QDir::Hidden);
    for (const QString &name : names) {
        if (skip.contains(name))
            continue;
        QSet<QString> &links = graph.linksOf[name];
        const QString text = QString::fromUtf8(readFile(folder + u'/' + name));
        for (auto m = href.globalMatch(text); m.hasNext();)
            links.insert(QUrl::fromPercentEncoding(m.next().captured(1).toUtf8()));
    }
    return graph;
}

QStringList sorted(QStringList list)
{
    list.sort();
    return list;
}

QStringList strings(const QJsonValue &value)
{
    QStringList out;
    for (const QJsonValue &v : value.toArray())
        out.append(v.toString());
    return out;
}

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

QStringList keywordNumbers(int count)
{
    QStringList keys;
    for (int i = 1; i <= count; ++i)
        keys.append(QStringLiteral("word %1").arg(i));
    return keys;
}

} // namespace

class TestCliReport : public QObject, private CliFixture
{
    Q_OBJECT

private slots:
    void init();

    void reportMatchesTheWrittenPages_data();
    void reportMatchesTheWrittenPages();
    void reportedSeedRebuildsThePages();
    void failedRunReportNamesTheFile();
    void noReportAfterARefusal();

    void sitemapListsEveryPageOnce_data();
    void sitemapListsEveryPageOnce();
    void emptyAddressLeavesAnOldSitemapAlone();
    void unusableAddressIsRefusedBeforeWriting_data();
    void unusableAddressIsRefusedBeforeWriting();

    void linkAllLeavesNoOrphan();
    void reportListsTheColumns_data();
    void reportListsTheColumns();
    void reportPathThatIsNoFileIsRefused_data();
    void reportPathThatIsNoFileIsRefused();
    void reportOverASymbolicLinkReplacesTheLink();
    void outputOverAFileOfTheRunIsRefused_data();
    void outputOverAFileOfTheRunIsRefused();
    void reportToStandardOutput();
    void unwritableReportFolderIsRefused_data();
    void unwritableReportFolderIsRefused();
    void failedReportWriteKeepsTheOldReport_data();
    void failedReportWriteKeepsTheOldReport();
    void failedSitemapWriteKeepsTheOldSitemap_data();
    void failedSitemapWriteKeepsTheOldSitemap();
    void failedPreviewWriteIsAFailure_data();
    void failedPreviewWriteIsAFailure();
    void rerunLeavesUnchangedFilesAlone_data();
    void rerunLeavesUnchangedFilesAlone();
    void newSettingsAreShownSavedAndLoaded();

    void similarityIsCheckedAndReported_data();
    void similarityIsCheckedAndReported();

private:
    // Runs the program with --quiet added, to its end.
    CliResult runQuiet(const QStringList &args) const;
    // Runs program (with --quiet added); stdoutFile, when given, receives its standard output.
    CliResult runProgram(
        const QString &program, const QStringList &args, const QString &stdoutFile = {}) const;
    // The program under `ulimit -f blocks` (1,024-byte blocks), as a shell user would run it.
    CliResult runLimitedCli(const QStringList &args, int blocks) const;
    // A templates folder with both link blocks (and, when withoutLinks, one more template with
    // no link block at all), and an empty save folder "out".
    QStringList makeSite(bool withoutLinks) const;
    QJsonObject readReport(const QString &file) const;
};

void TestCliReport::init()
{
    QVERIFY(renewFolders());
}

CliResult TestCliReport::runQuiet(const QStringList &args) const
{
    return runCli(args + QStringList {"--quiet"});
}

CliResult TestCliReport::runProgram(
    const QString &program, const QStringList &args, const QString &stdoutFile) const
{
    QProcess process;
    if (!stdoutFile.isEmpty())
        process.setStandardOutputFile(stdoutFile, QIODevice::Append);
    startCli(process, args + QStringList {"--quiet"}, program);
    return finish(process);
}

CliResult TestCliReport::runLimitedCli(const QStringList &args, int blocks) const
{
    // bash counts ulimit -f in 1,024-byte blocks.
    return runProgram(u"/bin/bash"_s,
        QStringList {u"-c"_s, u"ulimit -f %1 && exec \"$0\" \"$@\""_s.arg(blocks), cliPath()}
            + args);
}

QStringList TestCliReport::makeSite(bool withoutLinks) const
{
    writeFile(tmp() + "/templates/links.htm",
        "<h1>%%key word%%</h1>\n%%randomlinkshorizontal%%\n<div>%%randomlinksverticle%%</div>\n");
    if (withoutLinks)
        writeFile(tmp() + "/templates/plain.htm", "<h1>%%key word%%</h1> no links here\n");
    writeFile(tmp() + "/index.htm", "index %%randomlinkshorizontal%%");
    makeDir(tmp() + "/out");
    return {"--templates", tmp() + "/templates", "--save-folder", tmp() + "/out"};
}

QJsonObject TestCliReport::readReport(const QString &file) const
{
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(readFile(file), &error);
    if (error.error != QJsonParseError::NoError)
        qWarning("report does not parse: %s", qPrintable(error.errorString()));
    return doc.object();
}

void TestCliReport::reportMatchesTheWrittenPages_data()
{
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<bool>("withoutLinks");
    QTest::newRow("one link per block") << QStringList {"--links", "1"} << false;
    QTest::newRow("random links, some templates without blocks")
        << QStringList {"--links", "random"} << true;
    QTest::newRow("two links, some templates without blocks")
        << QStringList {"--links", "2"} << true;
    QTest::newRow("every page linked") << QStringList {"--links", "1", "--link-all"} << false;
}

void TestCliReport::reportMatchesTheWrittenPages()
{
    QFETCH(QStringList, options);
    QFETCH(bool, withoutLinks);
    QStringList args = makeSite(withoutLinks) + options;
    // Three clashes: one spelled two ways, one listed twice, one page the index page replaces;
    // and an old page to replace.
    QStringList keywords = keywordNumbers(40);
    keywords << "word-1"
             << "it's"
             << "R&D"
             << "café"
             << "word 7"
             << "index";
    for (const QString &k : keywords)
        args << "--keyword" << k;

    for (const int seed : {1, 2, 3}) {
        const QString out = tmp() + QStringLiteral("/out%1").arg(seed);
        writeFile(out + "/word-3.php", "old page");
        writeFile(out + "/unrelated.txt", "left alone");
        const QString report = tmp() + QStringLiteral("/report%1.json").arg(seed);
        const CliResult r = runQuiet(args
            + QStringList {"--index-template", tmp() + "/index.htm", "--seed",
                QString::number(seed), "--report", report, "--save-folder", out});
        QCOMPARE(r.err, QByteArray());
        QCOMPARE(r.code, 0);

        const QJsonObject o = readReport(report);
        QCOMPARE(o.value("status").toString(), u"completed"_s);
        QCOMPARE(o.value("seed").toString(), QString::number(seed));
        QCOMPARE(o.value("pages_written").toInt(), keywords.size() + 1);
        QCOMPARE(o.value("index").toBool(), true);
        QCOMPARE(o.value("sitemap").toBool(), false);
        QCOMPARE(o.value("unchanged"), QJsonValue(0));
        QCOMPARE(strings(o.value("replaced")), QStringList {"word-3.php"});
        const QJsonArray clashes = o.value("clashes").toArray();
        QCOMPARE(clashes.size(), 3);
        QCOMPARE(strings(clashes.at(0)), (QStringList {"word 1", "word-1"}));
        QCOMPARE(strings(clashes.at(1)), (QStringList {"word 7", "word 7"}));
        QCOMPARE(strings(clashes.at(2)), (QStringList {"index", "the index page"}));

        const LinkGraph graph = readLinks(out, {"index.php", "unrelated.txt"});
        // 46 keywords, two names shared, one page replaced by the index page.
        QCOMPARE(graph.linksOf.size(), 43);
        const QMap<QString, int> inbound = graph.inbound();
        int min = INT_MAX, max = 0, total = 0;
        for (const int count : inbound) {
            min = qMin(min, count);
            max = qMax(max, count);
            total += count;
        }
        const QJsonObject links = o.value("inbound_links").toObject();
        QCOMPARE(links.value("min").toInt(), min);
        QCOMPARE(links.value("max").toInt(), max);
        QCOMPARE(links.value("mean").toDouble(), double(total) / inbound.size());
        QCOMPARE(sorted(strings(o.value("orphans"))), graph.orphans());
        if (options.contains("--link-all"))
            QCOMPARE(graph.orphans(), QStringList());
        QVERIFY(!o.contains("failure"));
    }
}

void TestCliReport::reportedSeedRebuildsThePages()
{
    QStringList args = makeSite(true) + QStringList {"--index-template", tmp() + "/index.htm"};
    for (const QString &k : keywordNumbers(25))
        args << "--keyword" << k;
    makeDir(tmp() + "/again");
    // No --seed: the program draws one and reports it.
    const CliResult first = runQuiet(args + QStringList {"--report", "first.json"});
    QCOMPARE(first.code, 0);
    const QString seed = readReport(tmp() + "/first.json").value("seed").toString();
    QVERIFY(!seed.isEmpty());

    const CliResult again = runQuiet(args
        + QStringList {
            "--save-folder", tmp() + "/again", "--seed", seed, "--report", "again.json"});
    QCOMPARE(again.code, 0);
    QCOMPARE(readReport(tmp() + "/again.json").value("seed").toString(), seed);
    const QStringList names = QDir(tmp() + "/out").entryList(QDir::Files);
    QCOMPARE(names.size(), 26);
    QCOMPARE(QDir(tmp() + "/again").entryList(QDir::Files), names);
    for (const QString &name : names)
        QCOMPARE(readFile(tmp() + "/again/" + name), readFile(tmp() + "/out/" + name));
}

void TestCliReport::failedRunReportNamesTheFile()
{
    QStringList args = makeSite(false) + QStringList {"--links", "1", "--seed", "5"};
    // The fourth keyword's page, its name ten times, is past a file-size limit of 2,048 bytes
    // that every other page and the report stay under: the run stops there.
    writeFile(tmp() + "/templates/links.htm",
        "<h1>%%key word%%</h1>\n%%randomlinkshorizontal%%\n<div>%%randomlinksverticle%%</div>\n"
            + QByteArray("%%key-word%%").repeated(9));
    const QString big = "word 4 " + QString(240, u'x');
    const QString bigFile = QString(big).replace(u' ', u'-') + ".php";
    QStringList keywords = keywordNumbers(6);
    keywords[3] = big;
    for (const QString &k : keywords)
        args << "--keyword" << k;
    const CliResult r = runLimitedCli(args + QStringList {"--report", tmp() + "/failed.json"}, 2);
    QCOMPARE(r.code, 1);
    QCOMPARE(QString::fromUtf8(r.err),
        QStringLiteral("zelvaro-cli: ") + "The run stopped at the file \"" + tmp() + "/out/"
            + bigFile + "\": File too large. 3 page files were written.\n");

    const QJsonObject o = readReport(tmp() + "/failed.json");
    QCOMPARE(o.value("status").toString(), u"failed"_s);
    QCOMPARE(o.value("seed").toString(), u"5"_s);
    QCOMPARE(o.value("pages_written").toInt(), 3);
    QCOMPARE(o.value("index").toBool(), false);
    const QJsonObject failure = o.value("failure").toObject();
    QCOMPARE(failure.value("file").toString(), tmp() + "/out/" + bigFile);
    QCOMPARE(failure.value("reason").toString(), u"File too large"_s);
    // The figures are those of the three pages written.
    const LinkGraph graph = readLinks(tmp() + "/out", {});
    QCOMPARE(graph.linksOf.size(), 3);
    QCOMPARE(sorted(strings(o.value("orphans"))), graph.orphans());
}

void TestCliReport::noReportAfterARefusal()
{
    const QStringList args = makeSite(false);
    // No keyword: refused.
    const CliResult r = runQuiet(args + QStringList {"--keyword", "", "--report", "refused.json"});
    QCOMPARE(r.code, 2);
    QVERIFY(!QFile::exists(tmp() + "/refused.json"));
}

void TestCliReport::sitemapListsEveryPageOnce_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<bool>("withIndex");
    QTest::addColumn<QStringList>("locs");
    const QStringList names = {"it%27s.php", "R%26D.php", "caf%C3%A9.php",
        "%C5%BElut%C3%BD-k%C5%AF%C5%88.php", "a~b_c.d.php", "100%25.php"};
    const auto under = [&](const QString &base) {
        QStringList locs;
        for (const QString &n : names)
            locs.append(base + n);
        // The keyword "index" comes last: its page, or the index page that replaces it.
        locs.append(base + "index.php");
        return locs;
    };
    QTest::newRow("slash added") << u"https://example.com"_s << true
                                 << under(u"https://example.com/"_s);
    QTest::newRow("slash kept, no index page")
        << u"http://example.com/pages/"_s << false << under(u"http://example.com/pages/"_s);
    QTest::newRow("address with an ampersand")
        << u"https://example.com/a&b"_s << true << under(u"https://example.com/a&b/"_s);
}

void TestCliReport::sitemapListsEveryPageOnce()
{
    QFETCH(QString, address);
    QFETCH(bool, withIndex);
    QFETCH(QStringList, locs);
    QStringList args = makeSite(false) + QStringList {"--site-url", address, "--report", "r.json"};
    // The presets name an index template; an empty field writes no index page.
    args << "--index-template" << (withIndex ? tmp() + "/index.htm" : QString());
    for (const char *k : {"it's", "R&D", "café", "žlutý kůň", "a~b_c.d", "it's", "100%", "index"})
        args << "--keyword" << QString::fromUtf8(k);
    const CliResult r = runQuiet(args);
    QCOMPARE(r.err, QByteArray());
    QCOMPARE(r.code, 0);
    QCOMPARE(readReport(tmp() + "/r.json").value("sitemap").toBool(), true);

    QXmlStreamReader xml(readFile(tmp() + "/out/sitemap.xml"));
    QStringList found;
    QStringList dates;
    QString root;
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement)
            continue;
        if (root.isEmpty()) {
            root = xml.name().toString();
            QCOMPARE(
                xml.namespaceUri().toString(), u"http://www.sitemaps.org/schemas/sitemap/0.9"_s);
        } else if (xml.name() == u"loc") {
            found.append(xml.readElementText());
        } else if (xml.name() == u"lastmod") {
            dates.append(xml.readElementText());
        }
    }
    QVERIFY2(!xml.hasError(), qPrintable(xml.errorString()));
    QCOMPARE(root, u"urlset"_s);
    QCOMPARE(found, locs);
    QCOMPARE(dates.size(), locs.size());
    // The run's date: today, or yesterday for a run that went past midnight.
    const QString today = QDate::currentDate().toString(Qt::ISODate);
    const QString yesterday = QDate::currentDate().addDays(-1).toString(Qt::ISODate);
    for (const QString &date : dates)
        QVERIFY2(date == today || date == yesterday, qPrintable(date));
}

void TestCliReport::emptyAddressLeavesAnOldSitemapAlone()
{
    const QStringList args = makeSite(false) + QStringList {"--keyword", "one", "--site-url", ""};
    writeFile(tmp() + "/out/sitemap.xml", "old sitemap");
    const CliResult r = runQuiet(args + QStringList {"--report", "r.json"});
    QCOMPARE(r.code, 0);
    QCOMPARE(readFile(tmp() + "/out/sitemap.xml"), QByteArray("old sitemap"));
    QCOMPARE(readReport(tmp() + "/r.json").value("sitemap").toBool(), false);
}

void TestCliReport::unusableAddressIsRefusedBeforeWriting_data()
{
    QTest::addColumn<QString>("address");
    QTest::newRow("another scheme") << u"ftp://example.com"_s;
    QTest::newRow("no scheme") << u"example.com"_s;
    QTest::newRow("no host") << u"https://"_s;
    QTest::newRow("empty host with a path") << u"http:///pages"_s;
    QTest::newRow("blank inside") << u"https://exa mple.com"_s;
}

void TestCliReport::unusableAddressIsRefusedBeforeWriting()
{
    QFETCH(QString, address);
    const QStringList args = makeSite(false)
        + QStringList {"--keyword", "one", "--site-url", address, "--report", "r.json"};
    const CliResult r = runQuiet(args);
    QCOMPARE(r.code, 2);
    QCOMPARE(QString::fromUtf8(r.err),
        "zelvaro-cli: The site address \"" + address
            + "\" is not an http:// or https:// address with a host.\nzelvaro-cli: --site-url: "
              "give an address such as https://example.com/, or an empty URL for no sitemap.\n");
    QCOMPARE(QDir(tmp() + "/out").entryList(QDir::Files | QDir::Hidden), QStringList());
    QVERIFY(!QFile::exists(tmp() + "/r.json"));
}

void TestCliReport::linkAllLeavesNoOrphan()
{
    QStringList args = makeSite(false) + QStringList {"--links", "1"};
    // The last page is replaced by the index page of the sample material: the cycle must go
    // round the other 60.
    for (const QString &k : keywordNumbers(60) + QStringList {"index"})
        args << "--keyword" << k;
    for (const int seed : {11, 12, 13, 14, 15, 16}) {
        const QString s = QString::number(seed);
        // Without the option random links leave orphans; with it none, and every block keeps
        // its one link.
        QVERIFY(QDir(tmp()).mkpath("plain" + s));
        QVERIFY(QDir(tmp()).mkpath("all" + s));
        QCOMPARE(runQuiet(args + QStringList {"--seed", s, "--save-folder", "plain" + s}).code, 0);
        QCOMPARE(
            runQuiet(args + QStringList {"--seed", s, "--save-folder", "all" + s, "--link-all"})
                .code,
            0);
        const LinkGraph plain = readLinks(tmp() + "/plain" + s, {"index.php"});
        const LinkGraph all = readLinks(tmp() + "/all" + s, {"index.php"});
        QCOMPARE(all.linksOf.size(), 60);
        QVERIFY(!plain.orphans().isEmpty());
        QCOMPARE(all.orphans(), QStringList());
        for (const QString &name : all.linksOf.keys()) {
            const QByteArray page = readFile(tmp() + "/all" + s + "/" + name);
            QCOMPARE(page.count("href="), 2); // one link in each block
        }
        // Repeatable: the same seed writes the same pages again.
        QVERIFY(QDir(tmp()).mkpath("again" + s));
        QCOMPARE(
            runQuiet(args + QStringList {"--seed", s, "--save-folder", "again" + s, "--link-all"})
                .code,
            0);
        for (const QString &name : all.linksOf.keys()) {
            QCOMPARE(readFile(tmp() + "/again" + s + "/" + name),
                readFile(tmp() + "/all" + s + "/" + name));
        }
    }
}

void TestCliReport::reportListsTheColumns_data()
{
    QTest::addColumn<QStringList>("keywords");
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<QStringList>("columns");
    QTest::newRow("a keyword run lists none")
        << QStringList {"--keyword", "a"} << QByteArray() << QStringList();
    QTest::newRow("a data run lists the header in its order, the keyword column too")
        << QStringList {"--data", "data.csv"}
        << QByteArray("state;Keyword;price (\xE2\x82\xAC)\nS;a;1\nT;b;2\n")
        << QStringList {"state", "Keyword", "price (\u20AC)"};
    QTest::newRow("a data run with only a keyword column lists it") << QStringList {
        "--data", "data.csv"} << QByteArray("city\nBoston\n") << QStringList {"city"};
}

void TestCliReport::reportListsTheColumns()
{
    QFETCH(QStringList, keywords);
    QFETCH(QByteArray, data);
    QFETCH(QStringList, columns);
    if (!data.isEmpty())
        writeFile(tmp() + "/data.csv", data);
    const CliResult r
        = runCli(makeSite(false) + keywords + QStringList {"--report", "r.json", "--seed", "1"});
    QCOMPARE(r.err, QByteArray());
    QCOMPARE(r.code, 0);
    QCOMPARE(readReport(tmp() + "/r.json").value("columns").toArray(),
        QJsonArray::fromStringList(columns));
}

void TestCliReport::newSettingsAreShownSavedAndLoaded()
{
    const CliResult saved
        = runQuiet({"--site-url", "https://example.org/shop", "--link-all", "--save-settings"});
    QCOMPARE(saved.code, 0);
    const CliResult shown = runQuiet({"--load-settings", "--show-settings"});
    QCOMPARE(shown.code, 0);
    const QStringList lines = QString::fromUtf8(shown.out).split(u'\n', Qt::SkipEmptyParts);
    const qsizetype at = lines.indexOf(u"SiteAddress=https://example.org/shop"_s);
    QVERIFY(at > 0);
    QVERIFY(lines.at(at - 1).startsWith(u"LinkCount="_s));
    QCOMPARE(lines.at(at + 1), u"LinkAll=1"_s);
    QCOMPARE(lines.at(at + 2), u"Spin=0"_s);
    QCOMPARE(lines.at(at + 3), u"SimilarityLimit=85"_s);
    QCOMPARE(lines.at(at + 4), u"KeepUnchanged=0"_s);
    QCOMPARE(lines.at(at + 5), u"PublishTarget="_s);
    QVERIFY(lines.at(at + 6).startsWith(u"Keywords="_s));

    // A store from before these keys loads as no sitemap, random links only, no spin, the
    // default similarity limit and no address.
    const QString store = storeFile();
    writeFile(store, "[Settings]\nPageType=2\n");
    const CliResult old = runQuiet({"--load-settings", "--show-settings"});
    QCOMPARE(old.code, 0);
    QVERIFY(old.out.contains("\nSiteAddress=\nLinkAll=0\nSpin=0\nSimilarityLimit=85\nKeepUnchanged="
                             "0\nPublishTarget=\n"));
}

void TestCliReport::similarityIsCheckedAndReported_data()
{
    QTest::addColumn<QByteArray>("pageTemplate");
    QTest::addColumn<bool>("distinctKeywords"); // thirty keywords of six words of their own each
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<QString>("checkOutput");
    QTest::addColumn<int>("checkCode");
    QTest::addColumn<QByteArray>("similarity"); // the report's, as compact JSON; empty: none

    const QByteArray shop("<html><body><h1>Welcome</h1><p>Our shop sells the finest goods in the "
                          "whole town at fair prices every day of the week.</p></body></html>\n");
    // In a group of identical pages each is compared with the three after it: the twenty most
    // alike pairs are then those of pages 1 to 7, in order.
    QByteArray mostAlike;
    for (int a = 1; a <= 7; ++a) {
        for (int b = a + 1; b <= a + 3 && mostAlike.count('{') < 20; ++b) {
            mostAlike += QStringLiteral(R"({"a":"w%1.php","b":"w%2.php","percent":100},)")
                             .arg(a)
                             .arg(b)
                             .toUtf8();
        }
    }
    mostAlike.chop(1);
    QTest::newRow("pages of one text are all at the limit")
        << shop << false << QStringList()
        << u"similar: 30 pages are at least 85% alike to another page (most alike: \"w1.php\" "
           u"and \"w2.php\", 100%)\n1 problem found.\n"_s
        << 3
        << R"({"limit":85,"pages_at_limit":30,"nearest":{"min":100,"median":100,"max":100},)"
           R"("histogram":[0,0,0,0,0,0,0,0,0,30],"most_alike":[)"
            + mostAlike + "]}";
    QTest::newRow("identical pages reach even the highest limit")
        << shop << false << QStringList {"--similarity-limit", "100"}
        << u"similar: 30 pages are at least 100% alike to another page (most alike: \"w1.php\" "
           u"and \"w2.php\", 100%)\n1 problem found.\n"_s
        << 3
        << R"({"limit":100,"pages_at_limit":30,"nearest":{"min":100,"median":100,"max":100},)"
           R"("histogram":[0,0,0,0,0,0,0,0,0,30],"most_alike":[)"
            + mostAlike + "]}";
    QTest::newRow("a limit of 0 measures nothing")
        << shop << false << QStringList {"--similarity-limit", "0"} << u"No problems found.\n"_s
        << 0 << QByteArray();
    QTest::newRow("pages sharing no words are not alike at all")
        << QByteArray("<p>%%key word%%</p>\n") << true << QStringList {"--similarity-limit", "1"}
        << u"No problems found.\n"_s << 0
        << QByteArray(R"({"limit":1,"pages_at_limit":0,"nearest":{"min":0,"median":0,"max":0},)"
                      R"("histogram":[30,0,0,0,0,0,0,0,0,0],"most_alike":[]})");
}

void TestCliReport::similarityIsCheckedAndReported()
{
    QFETCH(QByteArray, pageTemplate);
    QFETCH(bool, distinctKeywords);
    QFETCH(QStringList, options);
    QFETCH(QString, checkOutput);
    QFETCH(int, checkCode);
    QFETCH(QByteArray, similarity);
    writeFile(tmp() + "/templates/page.htm", pageTemplate);
    makeDir(tmp() + "/out");
    QStringList args = options + QStringList {"--templates", "templates", "--save-folder", "out"};
    for (int i = 1; i <= 30; ++i) {
        const QString n = QString::number(i);
        args << "--keyword"
             << (distinctKeywords ? u"a%1 b%1 c%1 d%1 e%1 f%1"_s.arg(n) : u"w"_s + n);
    }

    const CliResult check = runCli(args + QStringList {"--check"});
    QCOMPARE(check.err, QByteArray());
    QCOMPARE(QString::fromUtf8(check.out), checkOutput);
    QCOMPARE(check.code, checkCode);
    QCOMPARE(QDir(tmp() + "/out").entryList(QDir::Files), QStringList());

    // The run measures the pages it writes, whatever the check found.
    const CliResult run = runCli(args + QStringList {"--seed", "3", "--report", "report.json"});
    QCOMPARE(run.code, 0);
    const QJsonObject report = readReport(tmp() + "/report.json");
    if (similarity.isEmpty()) {
        QVERIFY(!report.contains("similarity"));
    } else {
        const QJsonObject expected = QJsonDocument::fromJson(similarity).object();
        QVERIFY(!expected.isEmpty());
        QCOMPARE(report.value("similarity").toObject(), expected);
    }
}

void TestCliReport::reportPathThatIsNoFileIsRefused_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("reason");
    const QString special = u"a device, FIFO or socket stands there"_s;
    QTest::newRow("a folder") << u"folder"_s << u"a folder stands there"_s;
    QTest::newRow("a FIFO") << u"FIFO"_s << special;
    QTest::newRow("a socket") << u"socket"_s << special;
    QTest::newRow("a character device like /dev/null") << u"device"_s << special;
}

void TestCliReport::reportPathThatIsNoFileIsRefused()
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

void TestCliReport::reportOverASymbolicLinkReplacesTheLink()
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

void TestCliReport::outputOverAFileOfTheRunIsRefused_data()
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

void TestCliReport::outputOverAFileOfTheRunIsRefused()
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

void TestCliReport::reportToStandardOutput()
{
    const CliResult r = runQuiet(
        makeSite(false) + QStringList {"--keyword", "a", "--seed", "4", "--report", "-"});
    QCOMPARE(r.code, 0);
    // Standard output is the report alone; the outcome goes to standard error.
    QJsonParseError error;
    const QJsonObject o = QJsonDocument::fromJson(r.out, &error).object();
    QCOMPARE(error.error, QJsonParseError::NoError);
    QCOMPARE(o.value("seed").toString(), u"4"_s);
    QCOMPARE(o.value("pages_written").toInt(), 2);
    QCOMPARE(r.err, QByteArray("zelvaro-cli: Pages created!\n"));
    QVERIFY(!QFile::exists(tmp() + "/-"));
}

void TestCliReport::unwritableReportFolderIsRefused_data()
{
    QTest::addColumn<int>("mode"); // of the report's folder; 0 when there is none
    QTest::addColumn<QString>("reason");
    QTest::newRow("a folder that does not exist") << 0 << u"No such file or directory"_s;
    QTest::newRow("a folder that can be read but not written") << 0555 << u"Permission denied"_s;
}

void TestCliReport::unwritableReportFolderIsRefused()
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

void TestCliReport::failedReportWriteKeepsTheOldReport_data()
{
    QTest::addColumn<bool>("fullFileSystem"); // else a file-size limit of 2,048 bytes
    QTest::addColumn<QString>("reason");
    QTest::newRow("a report past the file-size limit") << false << u"File too large"_s;
    QTest::newRow("a report on a full file system") << true << u"No space left on device"_s;
}

void TestCliReport::failedReportWriteKeepsTheOldReport()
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

void TestCliReport::failedSitemapWriteKeepsTheOldSitemap_data()
{
    QTest::addColumn<bool>("fullFileSystem"); // else a file-size limit of 1,024 bytes
    QTest::addColumn<QString>("reason");
    QTest::newRow("a sitemap past the file-size limit") << false << u"File too large"_s;
    QTest::newRow("a sitemap on a full file system") << true << u"No space left on device"_s;
}

void TestCliReport::failedSitemapWriteKeepsTheOldSitemap()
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

void TestCliReport::failedPreviewWriteIsAFailure_data()
{
    QTest::addColumn<bool>("fullDevice"); // else a file under a limit of 1,024 bytes
    QTest::addColumn<QString>("reason");
    QTest::newRow("a page past the file-size limit") << false << u"File too large"_s;
    QTest::newRow("a page to a device that is always full, like /dev/full")
        << true << u"No space left on device"_s;
}

void TestCliReport::failedPreviewWriteIsAFailure()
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

void TestCliReport::rerunLeavesUnchangedFilesAlone_data()
{
    QTest::addColumn<QStringList>("options"); // of the second run
    QTest::addColumn<QString>("edited"); // a file changed between the runs
    QTest::addColumn<int>("unchanged");
    QTest::addColumn<QStringList>("replaced");
    const QStringList all {"a.php", "b.php", "c.php", "index.php", "sitemap.xml"};
    QTest::newRow("the same seed with --keep-unchanged leaves every file alone")
        << QStringList {"--keep-unchanged"} << QString() << 5 << QStringList();
    QTest::newRow("a page edited since is the one file written again")
        << QStringList {"--keep-unchanged"} << "b.php" << 4 << QStringList {"b.php"};
    QTest::newRow("the sitemap edited since is the one file written again")
        << QStringList {"--keep-unchanged"} << "sitemap.xml" << 4 << QStringList {"sitemap.xml"};
    QTest::newRow("without the option every file is written again")
        << QStringList() << QString() << 0 << all;
}

void TestCliReport::rerunLeavesUnchangedFilesAlone()
{
    QFETCH(QStringList, options);
    QFETCH(QString, edited);
    QFETCH(int, unchanged);
    QFETCH(QStringList, replaced);
    const QStringList args = makeSite(false)
        + QStringList {"--index-template", tmp() + "/index.htm", "--site-url",
            "https://example.org/", "--keyword", "a", "--keyword", "b", "--keyword", "c", "--seed",
            "9", "--report", tmp() + "/report.json"};
    QCOMPARE(runQuiet(args).code, 0);
    const QString out = tmp() + "/out/";
    const QStringList names = QDir(out).entryList(QDir::Files);
    QCOMPARE(names, (QStringList {"a.php", "b.php", "c.php", "index.php", "sitemap.xml"}));
    QMap<QString, QByteArray> bytes;
    for (const QString &name : names)
        bytes[name] = readFile(out + name);
    if (!edited.isEmpty())
        writeFile(out + edited, "edited by hand");
    // An old time on every file: one written again cannot keep it.
    const auto stamp = [&](const QString &name) {
        struct stat st
        {
        };
        ::stat(QFile::encodeName(out + name).constData(), &st);
        return std::pair {st.st_ino, qint64(st.st_mtim.tv_sec)};
    };
    QMap<QString, std::pair<ino_t, qint64>> before;
    for (const QString &name : names) {
        const timespec old[2] = {{1000000000, 0}, {1000000000, 0}};
        QCOMPARE(::utimensat(AT_FDCWD, QFile::encodeName(out + name).constData(), old, 0), 0);
        before[name] = stamp(name);
    }

    const CliResult again = runQuiet(args + options);
    QCOMPARE(again.err, QByteArray());
    QCOMPARE(again.code, 0);
    const QJsonObject o = readReport(tmp() + "/report.json");
    QCOMPARE(o.value("unchanged"), QJsonValue(unchanged));
    QCOMPARE(o.value("pages_written").toInt(), 4);
    QCOMPARE(strings(o.value("replaced")), replaced);
    QCOMPARE(QDir(out).entryList(QDir::Files | QDir::Hidden), names);
    for (const QString &name : names) {
        QCOMPARE(readFile(out + name), bytes[name]);
        QCOMPARE(stamp(name) == before[name], !replaced.contains(name));
    }
}

QTEST_GUILESS_MAIN(TestCliReport)
#include "tst_cli_report.moc"
