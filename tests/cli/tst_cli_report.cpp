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

#include <fcntl.h>
#include <sys/stat.h>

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
    void rerunLeavesUnchangedFilesAlone_data();
    void rerunLeavesUnchangedFilesAlone();
    void newSettingsAreShownSavedAndLoaded();

private:
    // Runs the program with --quiet added, to its end.
    CliResult runQuiet(const QStringList &args) const;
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
    // Two clashes: one spelled two ways, one listed twice; and an old page to replace.
    QStringList keywords = keywordNumbers(40);
    keywords << "word-1"
             << "it's"
             << "R&D"
             << "café"
             << "word 7";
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
        QCOMPARE(clashes.size(), 2);
        QCOMPARE(strings(clashes.at(0)), (QStringList {"word 1", "word-1"}));
        QCOMPARE(strings(clashes.at(1)), (QStringList {"word 7", "word 7"}));

        const LinkGraph graph = readLinks(out, {"index.php", "unrelated.txt"});
        QCOMPARE(graph.linksOf.size(), 43); // 45 keywords, two names shared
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
    for (const QString &k : keywordNumbers(6))
        args << "--keyword" << k;
    // A folder where the fourth page goes: the run stops there.
    makeDir(tmp() + "/out/word-4.php");
    const CliResult r = runQuiet(args + QStringList {"--report", "failed.json"});
    QCOMPARE(r.code, 1);
    QVERIFY(r.err.contains("word-4.php"));

    const QJsonObject o = readReport(tmp() + "/failed.json");
    QCOMPARE(o.value("status").toString(), u"failed"_s);
    QCOMPARE(o.value("seed").toString(), u"5"_s);
    QCOMPARE(o.value("pages_written").toInt(), 3);
    QCOMPARE(o.value("index").toBool(), false);
    const QJsonObject failure = o.value("failure").toObject();
    QCOMPARE(failure.value("file").toString(), tmp() + "/out/word-4.php");
    QVERIFY(!failure.value("reason").toString().isEmpty());
    // The figures are those of the three pages written.
    const LinkGraph graph = readLinks(tmp() + "/out", {"word-4.php"});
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
    const auto under = [&](const QString &base, bool index) {
        QStringList locs;
        for (const QString &n : names)
            locs.append(base + n);
        if (index)
            locs.append(base + "index.php");
        return locs;
    };
    QTest::newRow("slash added") << u"https://example.com"_s << true
                                 << under(u"https://example.com/"_s, true);
    QTest::newRow("slash kept, no index page")
        << u"http://example.com/pages/"_s << false << under(u"http://example.com/pages/"_s, false);
    QTest::newRow("address with an ampersand")
        << u"https://example.com/a&b"_s << true << under(u"https://example.com/a&b/"_s, true);
}

void TestCliReport::sitemapListsEveryPageOnce()
{
    QFETCH(QString, address);
    QFETCH(bool, withIndex);
    QFETCH(QStringList, locs);
    QStringList args = makeSite(false) + QStringList {"--site-url", address, "--report", "r.json"};
    // The presets name an index template; an empty field writes no index page.
    args << "--index-template" << (withIndex ? tmp() + "/index.htm" : QString());
    for (const char *k : {"it's", "R&D", "café", "žlutý kůň", "a~b_c.d", "it's", "100%"})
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
        "The site address \"" + address
            + "\" is not an http:// or https:// address with a host.\n");
    QCOMPARE(QDir(tmp() + "/out").entryList(QDir::Files | QDir::Hidden), QStringList());
    QVERIFY(!QFile::exists(tmp() + "/r.json"));
}

void TestCliReport::linkAllLeavesNoOrphan()
{
    QStringList args = makeSite(false) + QStringList {"--links", "1"};
    for (const QString &k : keywordNumbers(60))
        args << "--keyword" << k;
    for (const int seed : {11, 12, 13, 14, 15}) {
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
    QCOMPARE(lines.at(at + 2), u"KeepUnchanged=0"_s);
    QVERIFY(lines.at(at + 3).startsWith(u"Keywords="_s));

    // A store from before these keys loads as no sitemap and random links only.
    const QString store = storeFile();
    writeFile(store, "[Settings]\nPageType=2\n");
    const CliResult old = runQuiet({"--load-settings", "--show-settings"});
    QCOMPARE(old.code, 0);
    QVERIFY(old.out.contains("\nSiteAddress=\nLinkAll=0\nKeepUnchanged=0\n"));
}

QTEST_GUILESS_MAIN(TestCliReport)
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

#include "tst_cli_report.moc"
