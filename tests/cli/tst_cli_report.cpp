#include "common/TestFiles.h"

#include <QDate>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>
#include <QXmlStreamReader>

#include <memory>

using namespace zelvaro::test;
using namespace Qt::StringLiterals;

namespace {

const QString CliPath = qEnvironmentVariable("ZELVARO_CLI", QStringLiteral(ZELVARO_CLI_PATH));

struct CliResult
{
    int code = -1;
    QByteArray out;
    QByteArray err;
};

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

class TestCliReport : public QObject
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
    void newSettingsAreShownSavedAndLoaded();

    void similarityIsCheckedAndReported_data();
    void similarityIsCheckedAndReported();

private:
    CliResult runCli(const QStringList &args) const;
    QString tmp() const { return QDir(m_dir->path()).canonicalPath(); }
    // A templates folder with both link blocks (and, when withoutLinks, one more template with
    // no link block at all), and an empty save folder "out".
    QStringList makeSite(bool withoutLinks) const;
    QJsonObject readReport(const QString &file) const;

    std::unique_ptr<QTemporaryDir> m_config;
    std::unique_ptr<QTemporaryDir> m_dir;
};

void TestCliReport::init()
{
    m_config = std::make_unique<QTemporaryDir>();
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_config->isValid());
    QVERIFY(m_dir->isValid());
}

CliResult TestCliReport::runCli(const QStringList &args) const
{
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("XDG_CONFIG_HOME", m_config->path());
    env.insert("LC_ALL", "C.UTF-8");
    env.insert("LANG", "C.UTF-8");
    process.setProcessEnvironment(env);
    process.setWorkingDirectory(tmp());
    process.start(CliPath, args + QStringList {"--quiet"});
    if (!process.waitForFinished(300000)) {
        process.kill();
        process.waitForFinished(-1);
    }
    CliResult r;
    r.code = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    r.out = process.readAllStandardOutput();
    r.err = process.readAllStandardError();
    return r;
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
        const CliResult r = runCli(args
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
    const CliResult first = runCli(args + QStringList {"--report", "first.json"});
    QCOMPARE(first.code, 0);
    const QString seed = readReport(tmp() + "/first.json").value("seed").toString();
    QVERIFY(!seed.isEmpty());

    const CliResult again = runCli(args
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
    const CliResult r = runCli(args + QStringList {"--report", "failed.json"});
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
    const CliResult r = runCli(args + QStringList {"--keyword", "", "--report", "refused.json"});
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
    const CliResult r = runCli(args);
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
    const CliResult r = runCli(args + QStringList {"--report", "r.json"});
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
    const CliResult r = runCli(args);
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
        QCOMPARE(runCli(args + QStringList {"--seed", s, "--save-folder", "plain" + s}).code, 0);
        QCOMPARE(
            runCli(args + QStringList {"--seed", s, "--save-folder", "all" + s, "--link-all"}).code,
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
            runCli(args + QStringList {"--seed", s, "--save-folder", "again" + s, "--link-all"})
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
        = runCli({"--site-url", "https://example.org/shop", "--link-all", "--save-settings"});
    QCOMPARE(saved.code, 0);
    const CliResult shown = runCli({"--load-settings", "--show-settings"});
    QCOMPARE(shown.code, 0);
    const QStringList lines = QString::fromUtf8(shown.out).split(u'\n', Qt::SkipEmptyParts);
    const qsizetype at = lines.indexOf(u"SiteAddress=https://example.org/shop"_s);
    QVERIFY(at > 0);
    QVERIFY(lines.at(at - 1).startsWith(u"LinkCount="_s));
    QCOMPARE(lines.at(at + 1), u"LinkAll=1"_s);
    QCOMPARE(lines.at(at + 2), u"Spin=0"_s);
    QCOMPARE(lines.at(at + 3), u"SimilarityLimit=85"_s);
    QVERIFY(lines.at(at + 4).startsWith(u"Keywords="_s));

    // A store from before these keys loads as no sitemap, random links only, no spin and the
    // default similarity limit.
    const QString store = m_config->path() + "/zelvaro/zelvaro.conf";
    writeFile(store, "[Settings]\nPageType=2\n");
    const CliResult old = runCli({"--load-settings", "--show-settings"});
    QCOMPARE(old.code, 0);
    QVERIFY(old.out.contains("\nSiteAddress=\nLinkAll=0\nSpin=0\nSimilarityLimit=85\n"));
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

QTEST_GUILESS_MAIN(TestCliReport)
#include "tst_cli_report.moc"
