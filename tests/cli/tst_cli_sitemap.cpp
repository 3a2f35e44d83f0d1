/*
 * Reads back the sitemap and the links between pages from the files a run wrote, and checks the
 * settings behind them. init() gives every test and data row new output and configuration folders;
 * the tests then start the program as a separate process and look at its exit code, its messages
 * and its files. The settings test depends on the configuration folder outliving single runs,
 * because one process saves what the next one loads.
 */
#include "common/CliReportFixture.h"
#include "common/LinkGraph.h"
#include "common/TestFiles.h"

#include <QDate>
#include <QDir>
#include <QTest>
#include <QXmlStreamReader>

using namespace zelvaro::test;
using namespace Qt::StringLiterals;

// The sitemap and the links between pages, read back from the files a run wrote, and the
// settings that ask for them.
class TestCliSitemap : public QObject, private CliReportFixture
{
    Q_OBJECT

private slots:
    void init();
    void sitemapListsEveryPageOnce_data();
    void sitemapListsEveryPageOnce();
    void emptyAddressLeavesAnOldSitemapAlone();
    void unusableAddressIsRefusedBeforeWriting_data();
    void unusableAddressIsRefusedBeforeWriting();
    void linkAllLeavesNoOrphan();
    void newSettingsAreShownSavedAndLoaded();
};

// Qt Test calls this before every data row too. New folders keep saved settings and old sitemaps
// from reaching the next row.
void TestCliSitemap::init()
{
    QVERIFY(renewFolders());
}

void TestCliSitemap::sitemapListsEveryPageOnce_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<bool>("withIndex");
    QTest::addColumn<QStringList>("locs");
    // The expected file names as they must stand in a URL: each byte of the UTF-8 name outside the
    // unreserved characters is percent-encoded. So "é" becomes %C3%A9 and the percent sign of
    // "100%" becomes %25, while "~", "_", "." and "-" stay as they are. The order is that of the
    // keywords in the test.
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
    // The expected address holds a plain "&" because the XML reader has already decoded the text.
    // In the file itself it must be escaped, or the reader stops with an error.
    QTest::newRow("address with an ampersand")
        << u"https://example.com/a&b"_s << true << under(u"https://example.com/a&b/"_s);
}

void TestCliSitemap::sitemapListsEveryPageOnce()
{
    QFETCH(QString, address);
    QFETCH(bool, withIndex);
    QFETCH(QStringList, locs);
    QStringList args = makeSite(false) + QStringList {"--site-url", address, "--report", "r.json"};
    // The presets name an index template; an empty field writes no index page.
    args << "--index-template" << (withIndex ? tmp() + "/index.htm" : QString());
    // "it's" is given twice but shares one file, so the sitemap may name it once only: eight
    // keywords, seven addresses.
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
        // readNext() steps through every kind of token and only opening tags matter here. The
        // first of them is the root, whose namespace is checked once; after that, loc and lastmod
        // are gathered in document order.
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
    // The loop also ends at a syntax error, since atEnd() is then true, so without this check a
    // broken file could pass for a short one.
    QVERIFY2(!xml.hasError(), qPrintable(xml.errorString()));
    QCOMPARE(root, u"urlset"_s);
    // Comparing whole lists checks the order, and that no page is missing or named twice.
    QCOMPARE(found, locs);
    QCOMPARE(dates.size(), locs.size());
    // The run's date: today, or yesterday for a run that went past midnight.
    const QString today = QDate::currentDate().toString(Qt::ISODate);
    const QString yesterday = QDate::currentDate().addDays(-1).toString(Qt::ISODate);
    for (const QString &date : dates)
        QVERIFY2(date == today || date == yesterday, qPrintable(date));
}

// An empty address means no sitemap, and that must not be taken as a request to delete or empty
// the one already there.
void TestCliSitemap::emptyAddressLeavesAnOldSitemapAlone()
{
    const QStringList args = makeSite(false) + QStringList {"--keyword", "one", "--site-url", ""};
    writeFile(tmp() + "/out/sitemap.xml", "old sitemap");
    const CliResult r = runQuiet(args + QStringList {"--report", "r.json"});
    QCOMPARE(r.code, 0);
    QCOMPARE(readFile(tmp() + "/out/sitemap.xml"), QByteArray("old sitemap"));
    QCOMPARE(readReport(tmp() + "/r.json").value("sitemap").toBool(), false);
}

// Each row fails in another way: wrong scheme, none, no host after the slashes, a path without a
// host, and a blank inside the host.
void TestCliSitemap::unusableAddressIsRefusedBeforeWriting_data()
{
    QTest::addColumn<QString>("address");
    QTest::newRow("another scheme") << u"ftp://example.com"_s;
    QTest::newRow("no scheme") << u"example.com"_s;
    QTest::newRow("no host") << u"https://"_s;
    QTest::newRow("empty host with a path") << u"http:///pages"_s;
    QTest::newRow("blank inside") << u"https://exa mple.com"_s;
}

// The address must be refused before anything is written, so the output folder, hidden files
// included, must be empty and the report missing. Both lines of the message are compared in full,
// with the address quoted as it was given.
void TestCliSitemap::unusableAddressIsRefusedBeforeWriting()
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

void TestCliSitemap::linkAllLeavesNoOrphan()
{
    QStringList args = makeSite(false) + QStringList {"--links", "1"};
    // The last page is replaced by the index page of the sample material: the cycle must go
    // round the other 60.
    for (const QString &k : keywordNumbers(60) + QStringList {"index"})
        args << "--keyword" << k;
    // For each seed three folders are filled: random links alone, the same with --link-all, and a
    // repeat of the second. Several seeds make it unlikely that one lucky draw hides a page
    // without links.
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
        // Guards the meaning of the test: if random links happened to reach every page, the empty
        // orphan list on the next line would prove nothing. A change in how links are drawn could
        // therefore make a seed fail here.
        QVERIFY(!plain.orphans().isEmpty());
        QCOMPARE(all.orphans(), QStringList());
        for (const QString &name : all.linksOf.keys()) {
            const QByteArray page = readFile(tmp() + "/all" + s + "/" + name);
            // --link-all must place its links within the requested number and not add to it: two
            // blocks with --links 1 give two links on every page.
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

// Saving and loading happen in separate processes, so the values have to pass through the settings
// file. The test also fixes the order in which the settings around SiteAddress are printed.
void TestCliSitemap::newSettingsAreShownSavedAndLoaded()
{
    const CliResult saved
        = runQuiet({"--site-url", "https://example.org/shop", "--link-all", "--save-settings"});
    QCOMPARE(saved.code, 0);
    const CliResult shown = runQuiet({"--load-settings", "--show-settings"});
    QCOMPARE(shown.code, 0);
    const QStringList lines = QString::fromUtf8(shown.out).split(u'\n', Qt::SkipEmptyParts);
    const qsizetype at = lines.indexOf(u"SiteAddress=https://example.org/shop"_s);
    // indexOf() gives -1 when the line is missing, and 0 is excluded as well because the next
    // check reads the line before it.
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
    // Overwrites the store saved above with one that lacks the newer keys, so that their defaults
    // must come from the program.
    writeFile(store, "[Settings]\nPageType=2\n");
    const CliResult old = runQuiet({"--load-settings", "--show-settings"});
    QCOMPARE(old.code, 0);
    // The line breaks at both ends make the text match whole lines, so a longer value or a key
    // that merely ends in SiteAddress does not pass.
    QVERIFY(old.out.contains("\nSiteAddress=\nLinkAll=0\nSpin=0\nSimilarityLimit=85\nKeepUnchanged="
                             "0\nPublishTarget=\n"));
}

QTEST_GUILESS_MAIN(TestCliSitemap)
#include "tst_cli_sitemap.moc"
