/*
 * Runs the command-line program in temporary folders and holds its JSON report against the files
 * it left on disk. A test builds an argument list, starts the program as a separate process, then
 * reads the report back and works out the expected figures from the written pages or from a table
 * row. The _data() methods fill the tables that the method of the same name fetches from, so
 * column names and types must agree between the two. The exit codes expected here are 0 for
 * success, 1 for a run that failed part way, 2 for a refusal and 3 for a check that found
 * problems.
 */
#include "common/CliReportFixture.h"
#include "common/LinkGraph.h"
#include "common/TestFiles.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QTest>

#include <fcntl.h>
#include <sys/stat.h>

using namespace zelvaro::test;
using namespace Qt::StringLiterals;

namespace {

// Sorts a copy, so the caller's list keeps its order. It is used for the orphans, whose order in
// the report is not part of the expectation; other lists are compared as they stand.
QStringList sorted(QStringList list)
{
    list.sort();
    return list;
}

// A missing or non-array value gives an empty list and an element that is not a string gives an
// empty string, so a report of the wrong shape shows up as a failed comparison against a filled
// list rather than as a crash.
QStringList strings(const QJsonValue &value)
{
    QStringList out;
    for (const QJsonValue &v : value.toArray())
        out.append(v.toString());
    return out;
}

} // namespace

// What a run's report says, read against the pages the run wrote.
class TestCliReport : public QObject, private CliReportFixture
{
    Q_OBJECT

private slots:
    void init();
    void reportMatchesTheWrittenPages_data();
    void reportMatchesTheWrittenPages();
    void reportedSeedRebuildsThePages();
    void failedRunReportNamesTheFile();
    void noReportAfterARefusal();
    void reportListsTheColumns_data();
    void reportListsTheColumns();
    void reportToStandardOutput();
    void rerunLeavesUnchangedFilesAlone_data();
    void rerunLeavesUnchangedFilesAlone();
    void similarityIsCheckedAndReported_data();
    void similarityIsCheckedAndReported();
};

// Qt Test calls this before every test method and again before every data row, so no row sees the
// files or settings of the one before. If the check fails, the test method is skipped for that
// row.
void TestCliReport::init()
{
    QVERIFY(renewFolders());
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
    // Only this row passes --link-all, and the test looks for that option to decide whether the
    // orphan list must be empty.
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
    // Blanks become hyphens in file names, so "word-1" meets "word 1" at word-1.php. The
    // apostrophe, the ampersand and the accented letter clash with nothing; they make names that
    // the links must carry correctly for the graph to match.
    keywords << "word-1"
             << "it's"
             << "R&D"
             << "café"
             << "word 7"
             << "index";
    for (const QString &k : keywords)
        args << "--keyword" << k;

    // Every seed has its own output folder and report. In a shared folder the second run would
    // find the pages of the first, and "replaced" would no longer be word-3.php alone.
    for (const int seed : {1, 2, 3}) {
        const QString out = tmp() + QStringLiteral("/out%1").arg(seed);
        // Both files must be there before the run starts: one has the name of a page to come and
        // the other has not, so the report may list only the first as replaced.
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
        // This counts pages produced, not files left on disk: 46 keywords and the index page make
        // 47, although the three clashes leave only 44 files.
        QCOMPARE(o.value("pages_written").toInt(), keywords.size() + 1);
        QCOMPARE(o.value("index").toBool(), true);
        QCOMPARE(o.value("sitemap").toBool(), false);
        // Compared as a JSON value because toInt() would turn a missing key into 0 as well; this
        // way the key itself must be there.
        QCOMPARE(o.value("unchanged"), QJsonValue(0));
        // Only files that stood in the folder before the run count as replaced. word-1.php,
        // word-7.php and index.php, which two pages of this run share, are reported as clashes
        // instead.
        QCOMPARE(strings(o.value("replaced")), QStringList {"word-3.php"});
        const QJsonArray clashes = o.value("clashes").toArray();
        QCOMPARE(clashes.size(), 3);
        // A clash is a pair: the keyword that had the file name first, then the one that met it.
        // The list follows the order in which the later ones were given.
        QCOMPARE(strings(clashes.at(0)), (QStringList {"word 1", "word-1"}));
        QCOMPARE(strings(clashes.at(1)), (QStringList {"word 7", "word 7"}));
        QCOMPARE(strings(clashes.at(2)), (QStringList {"index", "the index page"}));

        // The index page is kept out because the report's link figures are compared for the
        // keyword pages alone, and unrelated.txt is no page of the run.
        const LinkGraph graph = readLinks(out, {"index.php", "unrelated.txt"});
        // 46 keywords, two names shared, one page replaced by the index page.
        QCOMPARE(graph.linksOf.size(), 43);
        const QMap<QString, int> inbound = graph.inbound();
        // The minimum starts above any possible count and the maximum at 0, so the first count
        // read sets the minimum, and a page without inbound links can pull it down to 0.
        int min = INT_MAX, max = 0, total = 0;
        for (const int count : inbound) {
            min = qMin(min, count);
            max = qMax(max, count);
            total += count;
        }
        const QJsonObject links = o.value("inbound_links").toObject();
        QCOMPARE(links.value("min").toInt(), min);
        QCOMPARE(links.value("max").toInt(), max);
        // QCOMPARE allows doubles a tiny relative difference, so the mean may lose a last digit on
        // its way through the JSON text.
        QCOMPARE(links.value("mean").toDouble(), double(total) / inbound.size());
        QCOMPARE(sorted(strings(o.value("orphans"))), graph.orphans());
        if (options.contains("--link-all"))
            QCOMPARE(graph.orphans(), QStringList());
        QVERIFY(!o.contains("failure"));
    }
}

// Runs once without a seed, then feeds the reported seed back with the same arguments and another
// folder. The two folders must then agree in file names and in every byte, which shows that the
// reported seed is the one really used.
void TestCliReport::reportedSeedRebuildsThePages()
{
    QStringList args = makeSite(true) + QStringList {"--index-template", tmp() + "/index.htm"};
    for (const QString &k : keywordNumbers(25))
        args << "--keyword" << k;
    makeDir(tmp() + "/again");
    // No --seed: the program draws one and reports it.
    const CliResult first = runQuiet(args + QStringList {"--report", "first.json"});
    QCOMPARE(first.code, 0);
    // The seed stays a string from the report to the next command line, so no number conversion
    // can alter it on the way.
    const QString seed = readReport(tmp() + "/first.json").value("seed").toString();
    QVERIFY(!seed.isEmpty());

    const CliResult again = runQuiet(args
        + QStringList {
            "--save-folder", tmp() + "/again", "--seed", seed, "--report", "again.json"});
    QCOMPARE(again.code, 0);
    QCOMPARE(readReport(tmp() + "/again.json").value("seed").toString(), seed);
    const QStringList names = QDir(tmp() + "/out").entryList(QDir::Files);
    // 25 keywords and the index page. The fixed count also keeps the comparison below from passing
    // on two empty folders.
    QCOMPARE(names.size(), 26);
    QCOMPARE(QDir(tmp() + "/again").entryList(QDir::Files), names);
    for (const QString &name : names)
        QCOMPARE(readFile(tmp() + "/again/" + name), readFile(tmp() + "/out/" + name));
}

// Makes one page too big for the file-size limit, so the run breaks off in the middle. The report
// must still be written and must describe only what was finished before that point.
void TestCliReport::failedRunReportNamesTheFile()
{
    QStringList args = makeSite(false) + QStringList {"--links", "1", "--seed", "5"};
    // The fourth keyword's page, its name ten times, is past a file-size limit of 2,048 bytes
    // that every other page and the report stay under: the run stops there.
    writeFile(tmp() + "/templates/links.htm",
        "<h1>%%key word%%</h1>\n%%randomlinkshorizontal%%\n<div>%%randomlinksverticle%%</div>\n"
            + QByteArray("%%key-word%%").repeated(9));
    // "word 4 " and 240 letters make 247 characters, or 251 with ".php", which still fits the
    // usual limit of 255 bytes for a file name. Ten times 247 is 2,470 bytes, past the limit of
    // 2,048, so it is the size that fails and not the name.
    const QString big = "word 4 " + QString(240, u'x');
    const QString bigFile = QString(big).replace(u' ', u'-') + ".php";
    QStringList keywords = keywordNumbers(6);
    // Index 3 is the fourth keyword: three pages are finished before it, which is where the 3 in
    // the message and in the report comes from.
    keywords[3] = big;
    for (const QString &k : keywords)
        args << "--keyword" << k;
    const CliResult r = runLimitedCli(args + QStringList {"--report", tmp() + "/failed.json"}, 2);
    QCOMPARE(r.code, 1);
    // The whole text is compared, so the full path, the system's wording for the error and the
    // count are all fixed by this test.
    QCOMPARE(QString::fromUtf8(r.err),
        QStringLiteral("zelvaro-cli: ") + "The run stopped at the file \"" + tmp() + "/out/"
            + bigFile + "\": File too large. 3 page files were written.\n");

    const QJsonObject o = readReport(tmp() + "/failed.json");
    QCOMPARE(o.value("status").toString(), u"failed"_s);
    QCOMPARE(o.value("seed").toString(), u"5"_s);
    QCOMPARE(o.value("pages_written").toInt(), 3);
    // The index page had not been written when the run stopped, so the report must not claim it.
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
    // A refusal ends with 2, unlike the 1 of a run that started and failed, and no report may
    // appear: the relative name would have landed in tmp(), the program's working directory.
    QCOMPARE(r.code, 2);
    QVERIFY(!QFile::exists(tmp() + "/refused.json"));
}

void TestCliReport::reportListsTheColumns_data()
{
    QTest::addColumn<QStringList>("keywords");
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<QStringList>("columns");
    QTest::newRow("a keyword run lists none")
        << QStringList {"--keyword", "a"} << QByteArray() << QStringList();
    // The header mixes upper and lower case, a blank and a character outside ASCII, all of which
    // must come through unchanged. The bytes E2 82 AC are the UTF-8 form of U+20AC in the expected
    // list.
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
    // Only the rows with data use data.csv, which the program finds by its relative name because
    // it runs in tmp().
    if (!data.isEmpty())
        writeFile(tmp() + "/data.csv", data);
    const CliResult r
        = runCli(makeSite(false) + keywords + QStringList {"--report", "r.json", "--seed", "1"});
    QCOMPARE(r.err, QByteArray());
    QCOMPARE(r.code, 0);
    // Arrays are compared element by element, so the order of the header counts and not just the
    // names.
    QCOMPARE(readReport(tmp() + "/r.json").value("columns").toArray(),
        QJsonArray::fromStringList(columns));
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
    // Pages 1 to 6 give three pairs each, 18 in all, and page 7 adds only 7-8 and 7-9 before the
    // limit of 20 ends the loop. Each pair holds one opening brace, so counting braces counts
    // pairs.
    for (int a = 1; a <= 7; ++a) {
        for (int b = a + 1; b <= a + 3 && mostAlike.count('{') < 20; ++b) {
            mostAlike += QStringLiteral(R"({"a":"w%1.php","b":"w%2.php","percent":100},)")
                             .arg(a)
                             .arg(b)
                             .toUtf8();
        }
    }
    // Every pair was added with a comma after it; the last one would make the expected JSON
    // invalid.
    mostAlike.chop(1);
    // The template holds no keyword, so all thirty pages have the same text and each has a nearest
    // neighbour at 100%. That puts all 30 in the last of the ten histogram entries.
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
    // With the limit at 0 the empty byte array stands for a report that must have no "similarity"
    // key at all.
    QTest::newRow("a limit of 0 measures nothing")
        << shop << false << QStringList {"--similarity-limit", "0"} << u"No problems found.\n"_s
        << 0 << QByteArray();
    // Each page is nothing but its own six words, so no two pages have a word in common: every
    // nearest value is 0, all 30 fall in the first histogram entry and no pair is listed.
    QTest::newRow("pages sharing no words are not alike at all")
        << QByteArray("<p>%%key word%%</p>\n") << true << QStringList {"--similarity-limit", "1"}
        << u"No problems found.\n"_s << 0
        << QByteArray(R"({"limit":1,"pages_at_limit":0,"nearest":{"min":0,"median":0,"max":0},)"
                      R"("histogram":[30,0,0,0,0,0,0,0,0,0],"most_alike":[]})");
}

// Uses the same arguments twice, first with --check and then for a real run. The check must print
// its finding and write no file; the run must succeed even where the check ended with 3, and must
// report the same measurements.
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
        // arg() replaces every %1 at once: for n = 7 the distinct keyword is "a7 b7 c7 d7 e7 f7",
        // the plain one "w7", whose page is the w7.php named in the expected pairs.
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
        // A typing error in a row's JSON would parse to an empty object; this stops the test there
        // instead of letting it compare against nothing.
        QVERIFY(!expected.isEmpty());
        // Objects compare without regard to key order, but the histogram and the list of pairs
        // must match in order too.
        QCOMPARE(report.value("similarity").toObject(), expected);
    }
}

void TestCliReport::reportToStandardOutput()
{
    const CliResult r = runQuiet(
        makeSite(false) + QStringList {"--keyword", "a", "--seed", "4", "--report", "-"});
    QCOMPARE(r.code, 0);
    // Standard output is the report alone; the outcome goes to standard error.
    QJsonParseError error;
    const QJsonObject o = QJsonDocument::fromJson(r.out, &error).object();
    // Parsing the whole output without an error proves that nothing else was printed there, since
    // text before or after the object would be a parse error.
    QCOMPARE(error.error, QJsonParseError::NoError);
    QCOMPARE(o.value("seed").toString(), u"4"_s);
    // The page for "a" and the index page.
    QCOMPARE(o.value("pages_written").toInt(), 2);
    QCOMPARE(r.err, QByteArray("zelvaro-cli: Pages created!\n"));
    // "-" must be taken as standard output and not as the name of a file in the working directory.
    QVERIFY(!QFile::exists(tmp() + "/-"));
}

void TestCliReport::rerunLeavesUnchangedFilesAlone_data()
{
    QTest::addColumn<QStringList>("options"); // of the second run
    QTest::addColumn<QString>("edited"); // a file changed between the runs
    QTest::addColumn<int>("unchanged");
    QTest::addColumn<QStringList>("replaced");
    // The order matters: it is the order expected in the report's list when every file is written
    // again.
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

// Runs the same command twice with a fixed seed and finds out from inode and time stamp which
// files the second run really wrote. That result is held against the report's "unchanged" and
// "replaced", so the report cannot merely claim to have left a file alone.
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
    // The contents are kept before the edit below, so that the last loop can demand the first
    // run's bytes back, for the edited file too.
    QMap<QString, QByteArray> bytes;
    for (const QString &name : names)
        bytes[name] = readFile(out + name);
    if (!edited.isEmpty())
        writeFile(out + edited, "edited by hand");
    // An old time on every file: one written again cannot keep it.
    const auto stamp = [&](const QString &name) {
        // The word struct is needed because the function stat() hides the type of the same name.
        // The braces set every field to zero.
        struct stat st
        {
        };
        ::stat(QFile::encodeName(out + name).constData(), &st);
        // The inode reveals a file that was replaced by a new one under the same name, the time
        // one that was rewritten in place.
        return std::pair {st.st_ino, qint64(st.st_mtim.tv_sec)};
    };
    QMap<QString, std::pair<ino_t, qint64>> before;
    // This has to come after the edit: the edited file gets the same old time as the others, so
    // the second run cannot tell it apart by its date.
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
    // The three keyword pages and the index page count even when they were left alone, and the
    // sitemap is no page. "unchanged" does include the sitemap and so can reach 5.
    QCOMPARE(o.value("pages_written").toInt(), 4);
    QCOMPARE(strings(o.value("replaced")), replaced);
    // Hidden files are listed as well, so a temporary dot file left behind by the second run would
    // make the lists differ.
    QCOMPARE(QDir(out).entryList(QDir::Files | QDir::Hidden), names);
    for (const QString &name : names) {
        QCOMPARE(readFile(out + name), bytes[name]);
        // Both directions are checked: a file not listed as replaced must keep inode and time, and
        // a listed one must have lost at least one of them.
        QCOMPARE(stamp(name) == before[name], !replaced.contains(name));
    }
}

QTEST_GUILESS_MAIN(TestCliReport)
#include "tst_cli_report.moc"
