/*
 * Checks how a keyword list becomes links: the dashed file names, the percent-encoded addresses,
 * the two link blocks and the number of links made. Each test builds a KeywordSpellings from a
 * list and an extension, and most then ask for spellings by a keyword's index in that list. The
 * block test passes such indexes to LinkBlocks, while the count test lets it draw keywords with a
 * RandomSource. Expected values are literal bytes in the rows or come from standalone functions
 * such as minusSpelling, with which the class must agree.
 */
#include "engine/compose/KeywordSpellings.h"
#include "engine/compose/LinkBlocks.h"
#include "pools/ContentPools.h"
#include "pools/RandomSource.h"

#include <QTest>

#include <vector>

using namespace zelvaro;

Q_DECLARE_METATYPE(std::vector<int>)

// The blocks of links and the spellings of each keyword in names, addresses and link texts.
class TestCompositionLinks : public QObject
{
    Q_OBJECT

private slots:
    // QTest finds a test's rows by name: the slot with the same name plus _data runs first, and
    // the test then runs once for each row. Rename the two together, or QFETCH finds no data.
    void linkBlocks_data();
    void linkBlocks();
    void linkAddresses_data();
    void linkAddresses();
    void keywordSpellingsKeepEachKeywordsPlace_data();
    void keywordSpellingsKeepEachKeywordsPlace();
    void linkCounts_data();
    void linkCounts();
};

void TestCompositionLinks::linkBlocks_data()
{
    QTest::addColumn<QList<QByteArray>>("keywords");
    QTest::addColumn<std::vector<int>>("positions");
    QTest::addColumn<QByteArray>("extension");
    QTest::addColumn<QByteArray>("horizontal");
    QTest::addColumn<QByteArray>("vertical");
    using L = QList<QByteArray>;
    using P = std::vector<int>;
    // Positions are indexes into keywords in output order, so {1, 0} puts blue widget ahead of
    // red. In the horizontal block two spaces stand on both sides of each link and a dash joins
    // neighbours; in the vertical one a break tag ends each link.
    QTest::newRow("two links") << L {"red", "blue widget"} << P {1, 0} << QByteArray(".html")
                               << QByteArray("  <a href='blue-widget.html'>blue widget</a>  -"
                                             "  <a href='red.html'>red</a>  ")
                               << QByteArray("<a href='blue-widget.html'>blue widget</a><br>"
                                             "<a href='red.html'>red</a><br>");
    QTest::newRow("one link has no dash")
        << L {"a"} << P {0} << QByteArray(".php") << QByteArray("  <a href='a.php'>a</a>  ")
        << QByteArray("<a href='a.php'>a</a><br>");
    QTest::newRow("no links, empty blocks")
        << L {"a"} << P {} << QByteArray(".php") << QByteArray() << QByteArray();
    // Repeated positions aren't merged, and each space turns into its own dash, while the link
    // text keeps both spaces.
    QTest::newRow("same keyword twice, two spaces")
        << L {"a  b"} << P {0, 0} << QByteArray(".htm")
        << QByteArray("  <a href='a--b.htm'>a  b</a>  -"
                      "  <a href='a--b.htm'>a  b</a>  ")
        << QByteArray("<a href='a--b.htm'>a  b</a><br>"
                      "<a href='a--b.htm'>a  b</a><br>");
    // The href sits in single quotes, so an apostrophe left raw would end the attribute early; it
    // becomes %27.
    QTest::newRow("address encoded, link text as typed")
        << L {"<&'"} << P {0} << QByteArray(".htm")
        << QByteArray("  <a href='%3C%26%27.htm'><&'</a>  ")
        << QByteArray("<a href='%3C%26%27.htm'><&'</a><br>");
    QTest::newRow("plain names beside an encoded one stay plain")
        << L {"mom's pie", "blue widget"} << P {0, 1} << QByteArray(".php")
        << QByteArray("  <a href='mom%27s-pie.php'>mom's pie</a>  -"
                      "  <a href='blue-widget.php'>blue widget</a>  ")
        << QByteArray("<a href='mom%27s-pie.php'>mom's pie</a><br>"
                      "<a href='blue-widget.php'>blue widget</a><br>");
}

void TestCompositionLinks::linkAddresses_data()
{
    QTest::addColumn<QByteArray>("keyword");
    QTest::addColumn<QByteArray>("fileName");
    QTest::addColumn<QByteArray>("address");
    QTest::newRow("apostrophe") << QByteArray("mom's pie") << QByteArray("mom's-pie.php")
                                << QByteArray("mom%27s-pie.php");
    QTest::newRow("question mark")
        << QByteArray("what?") << QByteArray("what?.php") << QByteArray("what%3F.php");
    QTest::newRow("hash") << QByteArray("a#b") << QByteArray("a#b.php") << QByteArray("a%23b.php");
    QTest::newRow("percent, not taken for an escape")
        << QByteArray("100%") << QByteArray("100%.php") << QByteArray("100%25.php");
    QTest::newRow("double quotes and angle brackets")
        << QByteArray("say \"<hi>\"") << QByteArray("say-\"<hi>\".php")
        << QByteArray("say-%22%3Chi%3E%22.php");
    // A tab isn't treated as a space: it stays a tab in the file name and becomes %09 in the
    // address.
    QTest::newRow("controls and DEL, upper-case hex")
        << QByteArray("a\tb\x1f\x7f") << QByteArray("a\tb\x1f\x7f.php")
        << QByteArray("a%09b%1F%7F.php");
    QTest::newRow("sub-delimiters and @ as is")
        << QByteArray("b;c=d+e,(f)!~*$@") << QByteArray("b;c=d+e,(f)!~*$@.php")
        << QByteArray("b;c=d+e,(f)!~*$@.php");
    QTest::newRow("an ampersand, which would start an HTML entity")
        << QByteArray("a&lt;b") << QByteArray("a&lt;b.php") << QByteArray("a%26lt;b.php");
    // A colon ahead of any slash makes a browser read the text before it as a scheme; %3A keeps
    // the whole a relative file name.
    QTest::newRow("a colon, which would make a scheme")
        << QByteArray("javascript:alert(1)") << QByteArray("javascript:alert(1).php")
        << QByteArray("javascript%3Aalert(1).php");
    QTest::newRow("bytes RFC 3986 leaves out of a path segment") << QByteArray(
        "[a]^`{b}|") << QByteArray("[a]^`{b}|.php") << QByteArray("%5Ba%5D%5E%60%7Bb%7D%7C.php");
    // Escaping goes byte by byte: the two bytes of the accented letter give %C3%A9, and a lone
    // 0xFF, which isn't valid UTF-8, still gives %FF.
    QTest::newRow("bytes above 0x7F, as UTF-8 escapes")
        << QByteArray("caf\xc3\xa9 \xff") << QByteArray("caf\xc3\xa9-\xff.php")
        << QByteArray("caf%C3%A9-%FF.php");
}

// The keyword under test sits at index 1, between two that need no encoding, so a result taken
// from a neighbour's place shows. File name and address are checked apart, since only the address
// is escaped.
void TestCompositionLinks::linkAddresses()
{
    QFETCH(QByteArray, keyword);
    QFETCH(QByteArray, fileName);
    QFETCH(QByteArray, address);
    // A plain name first, so the encoded table must keep each keyword's place.
    const QList<QByteArray> keywords {"plain name", keyword, "z"};
    const KeywordSpellings spellings(keywords, ".php");
    QCOMPARE(spellings.fileName(1), fileName);
    QCOMPARE(spellings.linkTarget(1), address);
    QCOMPARE(spellings.linkTarget(0), QByteArray("plain-name.php"));
    QCOMPARE(spellings.linkTarget(2), QByteArray("z.php"));
    QCOMPARE(KeywordSpellings::linkAddress(fileName), address);
}

void TestCompositionLinks::linkBlocks()
{
    QFETCH(QList<QByteArray>, keywords);
    QFETCH(std::vector<int>, positions);
    QFETCH(QByteArray, extension);
    QFETCH(QByteArray, horizontal);
    QFETCH(QByteArray, vertical);
    const KeywordSpellings spellings(keywords, extension);
    // Buffers that held a longer page before, as they do from page to page.
    QByteArray h(4096, 'x'), v(4096, 'y');
    // Both buffers must be overwritten, not appended to, and cut to the new length: any x or y
    // left from the 4096 bytes of filler fails the comparison.
    LinkBlocks::buildBlocks(positions, spellings, h, v);
    QCOMPARE(h, horizontal);
    QCOMPARE(v, vertical);
}

void TestCompositionLinks::keywordSpellingsKeepEachKeywordsPlace_data()
{
    QTest::addColumn<QList<QByteArray>>("keywords");
    QTest::addColumn<QByteArray>("extension");
    QTest::newRow("plain names") << QList<QByteArray> {"red shoes", "a", "blue  summer hat"}
                                 << QByteArray(".php");
    // Each escaped byte grows to three characters, so the accented keyword gains four in its
    // address and "50% off" gains two; the keywords after them must still be found.
    QTest::newRow("names to encode among plain ones")
        << QList<QByteArray> {"plain one", "caf\xc3\xa9 au lait", "x", "50% off", "plain two"}
        << QByteArray(".html");
    QTest::newRow("empty and repeated keywords")
        << QList<QByteArray> {"", "same word", "", "same word", "last"} << QByteArray(".htm");
    QTest::newRow("one keyword alone") << QList<QByteArray> {"only"} << QByteArray(".php");
}

void TestCompositionLinks::keywordSpellingsKeepEachKeywordsPlace()
{
    // Every keyword's spellings, read back from one buffer, whatever its neighbours hold; and
    // drawing another keyword makes the same draws as over the keyword list.
    QFETCH(QList<QByteArray>, keywords);
    QFETCH(QByteArray, extension);
    const KeywordSpellings spellings(keywords, extension);
    QCOMPARE(spellings.count(), keywords.size());
    for (int i = 0; i < int(keywords.size()); ++i) {
        const QByteArray &k = keywords.at(i);
        QCOMPARE(spellings.plain(i), k);
        QCOMPARE(spellings.plus(i), plusSpelling(k));
        QCOMPARE(spellings.minus(i), minusSpelling(k));
        const QByteArray name = minusSpelling(k) + extension;
        QCOMPARE(spellings.fileName(i), name);
        QCOMPARE(spellings.linkTarget(i), KeywordSpellings::linkAddress(name));
    }
    // No row's list holds "test", so avoiding an absent keyword is covered too. In the row with
    // one keyword, avoiding it leaves no other to draw, and both functions must still agree.
    QList<QByteArray> avoided = keywords;
    avoided << "test"
            << "";
    for (const QByteArray &avoid : std::as_const(avoided)) {
        // Two sources with the same seed give the same stream, so a function that draws one number
        // more or fewer falls out of step with the other.
        RandomSource overList(7);
        RandomSource overSpellings(7);
        for (int draw = 0; draw < 200; ++draw) {
            QCOMPARE(spellings.randomOther(avoid, overSpellings),
                randomKeywordIndex(keywords, avoid, overList));
        }
        // Both took the same number of numbers from their streams.
        QCOMPARE(overSpellings.randomInt(0, 1 << 30), overList.randomInt(0, 1 << 30));
    }
}

void TestCompositionLinks::linkCounts_data()
{
    QTest::addColumn<int>("linkCount"); // -1: random
    QTest::addColumn<QByteArray>("extension");
    QTest::addColumn<int>("lowest");
    QTest::addColumn<int>("highest");
    QTest::newRow("random 1 to 15, both ends") << -1 << QByteArray(".php") << 1 << 15;
    QTest::newRow("specific 3") << 3 << QByteArray(".html") << 3 << 3;
    QTest::newRow("specific 300") << 300 << QByteArray(".htm") << 300 << 300;
    QTest::newRow("zero") << 0 << QByteArray(".htm") << 0 << 0;
}

void TestCompositionLinks::linkCounts()
{
    QFETCH(int, linkCount);
    QFETCH(QByteArray, extension);
    QFETCH(int, lowest);
    QFETCH(int, highest);
    // Double, leading and trailing spaces show that keywords aren't trimmed. None holds a byte
    // that needs encoding, so file name and address are the same here.
    const QList<QByteArray> keywords {"blue widget", "a  b", " x "};
    const KeywordSpellings spellings(keywords, extension);
    const LinkBlocks links(spellings, linkCount);
    RandomSource random;
    int low = INT_MAX, high = INT_MIN;
    // If the fifteen random counts are equally likely, 500 rounds miss a given end with a chance
    // of (14/15)^500, about one in 10^15.
    for (int i = 0; i < 500; ++i) {
        // Starts at -1, which no list size equals, so createLinks has to set it even when it makes
        // no links.
        int count = -1;
        QList<QByteArray> anchors;
        const QList<QByteArray> targets = links.createLinks(count, anchors, random);
        QCOMPARE(targets.size(), count);
        QCOMPARE(anchors.size(), count);
        for (int k = 0; k < count; ++k) {
            QVERIFY(keywords.contains(anchors[k]));
            QCOMPARE(targets[k], minusSpelling(anchors[k]) + extension);
        }
        low = qMin(low, count);
        high = qMax(high, count);
    }
    QCOMPARE(low, lowest);
    QCOMPARE(high, highest);
    QCOMPARE(minusSpelling("a  b"), QByteArray("a--b"));
    QCOMPARE(minusSpelling(" x "), QByteArray("-x-"));
}

QTEST_GUILESS_MAIN(TestCompositionLinks)
#include "tst_composition_links.moc"
