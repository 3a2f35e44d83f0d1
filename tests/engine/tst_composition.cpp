#include "common/TestFiles.h"
#include "engine/compose/AdCodes.h"
#include "engine/compose/LinkBlocks.h"
#include "engine/compose/PageComposer.h"
#include "engine/compose/PageText.h"
#include "engine/run/GenerationRun.h"
#include "engine/run/RunSources.h"
#include "settings/DataFileParser.h"

#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

using namespace zelvaro;
using namespace zelvaro::test;

Q_DECLARE_METATYPE(std::vector<int>)

// One template, one article, one content block, one line and one keyword: every draw has a
// single outcome, so whole pages can be compared exactly.
class TestComposition : public QObject
{
    Q_OBJECT

private slots:
    void replace_data();
    void replace();
    void compose_data();
    void compose();
    void indexPage_data();
    void indexPage();
    void columns_data();
    void columns();
    void everyPageHoldsItsOwnRow();
    void keywordsGoInAsTyped_data();
    void keywordsGoInAsTyped();
    void separateDrawsMayDiffer();
    void pagesDrawFromStreamsOfTheirOwn();
    void linkBlocks_data();
    void linkBlocks();
    void linkAddresses_data();
    void linkAddresses();
    void keywordSpellingsKeepEachKeywordsPlace_data();
    void keywordSpellingsKeepEachKeywordsPlace();
    void linkCounts_data();
    void linkCounts();
    void adCodes_data();
    void adCodes();
    void spinInPages_data();
    void spinInPages();
    void spinKeepsEveryOtherChoice();
    void spinReachesEveryAlternative();
    void spinGivesTheSamePagesForTheSameSeed();
};

void TestComposition::replace_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QByteArray>("token");
    QTest::addColumn<QByteArray>("value");
    QTest::addColumn<QByteArray>("expected");
    QTest::newRow("every occurrence") << QByteArray("a%%t%%b%%t%%c") << QByteArray("%%t%%")
                                      << QByteArray("X") << QByteArray("aXbXc");
    QTest::newRow("other case stays") << QByteArray("%%T%% %%t%%") << QByteArray("%%t%%")
                                      << QByteArray("X") << QByteArray("%%T%% X");
    QTest::newRow("inserted text is not searched again")
        << QByteArray("%%t%%") << QByteArray("%%t%%") << QByteArray("<%%t%%>")
        << QByteArray("<%%t%%>");
    QTest::newRow("left to right without overlaps")
        << QByteArray("%%t%%t%%") << QByteArray("%%t%%") << QByteArray("X") << QByteArray("Xt%%");
    QTest::newRow("stray percent before a token")
        << QByteArray("%%%t%%") << QByteArray("%%t%%") << QByteArray("X") << QByteArray("%X");
    QTest::newRow("empty value removes")
        << QByteArray("a%%t%%b") << QByteArray("%%t%%") << QByteArray() << QByteArray("ab");
    QTest::newRow("token cut off at the end")
        << QByteArray("a%%t%") << QByteArray("%%t%%") << QByteArray("X") << QByteArray("a%%t%");
}

void TestComposition::replace()
{
    QFETCH(QByteArray, text);
    QFETCH(QByteArray, token);
    QFETCH(QByteArray, value);
    QFETCH(QByteArray, expected);
    PageTextCache cache;
    PageText page(text, cache);
    page.replace(token, value);
    QCOMPARE(page.text(), expected);
    // A second token step still sees the percents of the new text.
    page.replace("%%t%%", "Y");
    QByteArray again = expected;
    PageText check(again, cache);
    check.replace("%%t%%", "Y");
    QCOMPARE(page.text(), check.text());
}

namespace {

struct Fixture
{
    QTemporaryDir dir;
    ProjectSettings settings;

    Fixture(const QByteArray &pageTemplate, const QByteArray &article, const QByteArray &block,
        const QByteArray &line)
    {
        settings.templateFolder = makeDir(dir.filePath("t"));
        writeFile(dir.filePath("t/page.htm"), pageTemplate);
        if (!article.isNull())
            settings.articleFolder
                = writeFile(dir.filePath("a/story.txt"), article).section('/', 0, -2);
        if (!block.isNull())
            settings.contentBlockFolder
                = writeFile(dir.filePath("b/block.htm"), block).section('/', 0, -2);
        if (!line.isNull())
            settings.linesFile = writeFile(dir.filePath("lines.txt"), line + "\r\n");
        settings.indexTemplate = writeFile(dir.filePath("index.htm"), pageTemplate);
        settings.saveFolder = makeDir(dir.filePath("out"));
        settings.keywords = {"blue widgets"};
        settings.linkMode = LinkMode::Specific;
        settings.linkCount = "1";
    }

    // The page of the first keyword.
    QByteArray page()
    {
        ContentPools pools;
        fillPools(settings, pools);
        RandomSource random(1);
        PageComposer composer(settings, pools, random);
        return composer.composePage(0);
    }

    // Keywords and their cells from the bytes of a data file.
    void useData(const QByteArray &bytes)
    {
        DataFileParser parser(QStringLiteral("The data file"), false);
        parser.feed(bytes);
        QVERIFY2(parser.finish(), qPrintable(parser.refusal()));
        settings.data = parser.takeTable();
        settings.keywords = settings.data.keywords();
    }

    // Every keyword's page, in list order.
    QByteArrayList pages()
    {
        ContentPools pools;
        fillPools(settings, pools);
        RandomSource random(1);
        PageComposer composer(settings, pools, random);
        QByteArrayList all;
        for (int i = 0; i < settings.keywords.size(); ++i)
            all.append(composer.composePage(i));
        return all;
    }

    QByteArray index()
    {
        ContentPools pools;
        fillPools(settings, pools);
        RandomSource random(1);
        PageComposer composer(settings, pools, random);
        return composer.composeIndex(readFile(settings.indexTemplate));
    }
};

const QByteArray NoFile; // a null array: the field stays unset

} // namespace

void TestComposition::compose_data()
{
    QTest::addColumn<QByteArray>("pageTemplate");
    QTest::addColumn<QByteArray>("article");
    QTest::addColumn<QByteArray>("block");
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<QString>("header");
    QTest::addColumn<QByteArray>("expected");

    const QByteArray art("ART"), blk("BLK"), ln("LINE");
    QTest::newRow("no placeholder, bytes unchanged")
        << QByteArray("\xEF\xBB\xBF<p>caf\xE9</p>\r\n\n\r  ") << art << blk << ln << "top.gif"
        << QByteArray("\xEF\xBB\xBF<p>caf\xE9</p>\r\n\n\r  ");
    QTest::newRow("three spellings of the keyword")
        << QByteArray("%%key word%%|%%key+word%%|%%key-word%%") << art << blk << ln << ""
        << QByteArray("blue widgets|blue+widgets|blue-widgets");
    QTest::newRow("other case and blanks stay")
        << QByteArray("%%ARTICLE%% %% article %% %%Article%%") << art << blk << ln << ""
        << QByteArray("%%ARTICLE%% %% article %% %%Article%%");
    QTest::newRow("every source filled")
        << QByteArray("%%contentblock%%/%%randomtext%%/%%randomtext5%%/%%header%%/%%article%%")
        << art << blk << ln << "top.gif" << QByteArray("BLK/LINE/LINE/<img src='top.gif'>/ART");
    QTest::newRow("unset fields leave their tokens")
        << QByteArray(
               "%%contentblock%%%%randomtext%%%%randomtext3%%%%header%%%%article%%%%banner%%")
        << NoFile << NoFile << NoFile << ""
        << QByteArray(
               "%%contentblock%%%%randomtext%%%%randomtext3%%%%header%%%%article%%%%banner%%");
    QTest::newRow("single keyword is every random keyword")
        << QByteArray("%%random keyword%%|%%random+keyword%%|%%random-keyword3%%") << art << blk
        << ln << "" << QByteArray("blue widgets|blue+widgets|blue-widgets");
    QTest::newRow("keyword6 is no placeholder") << QByteArray("%%random keyword6%%") << art << blk
                                                << ln << "" << QByteArray("%%random keyword6%%");
    QTest::newRow("content block carries later tokens")
        << QByteArray("%%contentblock%%") << art
        << QByteArray("%%key word%% %%randomtext%% %%randomlinksverticle%% %%article%%") << ln << ""
        << QByteArray("blue widgets LINE <a href='blue-widgets.php'>blue widgets</a><br> ART");
    QTest::newRow("a line fills later lines only")
        << QByteArray("%%randomtext1%%") << art << blk
        << QByteArray("[%%randomtext%%|%%randomtext2%%|%%header%%]") << "h.png"
        << QByteArray("[%%randomtext%%|[%%randomtext%%|%%randomtext2%%|<img src='h.png'>]|<img "
                      "src='h.png'>]");
    QTest::newRow("article fills keyword tokens only")
        << QByteArray("%%article%%")
        << QByteArray("%%key word%% %%random keyword3%% %%random keyword%% "
                      "%%header%% %%randomtext%% %%contentblock%% "
                      "%%randomlinkshorizontal%% %%banner%%")
        << blk << ln << "h.png"
        << QByteArray("blue widgets blue widgets %%random keyword%% %%header%% %%randomtext%% "
                      "%%contentblock%% %%randomlinkshorizontal%% %%banner%%");
    QTest::newRow("token formed across an insertion")
        << QByteArray("%%key%%contentblock%%word%%") << art << QByteArray(" ") << ln << ""
        << QByteArray("blue widgets");
    QTest::newRow("header only when set")
        << QByteArray("%%header%%") << art << blk << ln << "" << QByteArray("%%header%%");
    QTest::newRow("both link blocks with one link")
        << QByteArray("%%randomlinkshorizontal%%#%%randomlinksverticle%%") << art << blk << ln << ""
        << QByteArray("  <a href='blue-widgets.php'>blue widgets</a>  #"
                      "<a href='blue-widgets.php'>blue widgets</a><br>");
    QTest::newRow("empty template gives an empty page")
        << QByteArray("") << art << blk << ln << "" << QByteArray("");
}

void TestComposition::compose()
{
    QFETCH(QByteArray, pageTemplate);
    QFETCH(QByteArray, article);
    QFETCH(QByteArray, block);
    QFETCH(QByteArray, line);
    QFETCH(QString, header);
    QFETCH(QByteArray, expected);
    Fixture f(pageTemplate, article, block, line);
    f.settings.headerImage = header;
    QCOMPARE(f.page(), expected);
}

void TestComposition::indexPage_data()
{
    QTest::addColumn<QByteArray>("pageTemplate");
    QTest::addColumn<QByteArray>("expected");
    QTest::newRow("keyword tokens stay") << QByteArray("%%key word%%%%key+word%%%%key-word%%")
                                         << QByteArray("%%key word%%%%key+word%%%%key-word%%");
    QTest::newRow("random keywords and links filled")
        << QByteArray("%%random keyword%%|%%random keyword2%%|%%randomlinkshorizontal%%")
        << QByteArray("blue widgets|blue widgets|  <a href='blue-widgets.php'>blue widgets</a>  ");
    QTest::newRow("article keyword tokens stay")
        << QByteArray("%%article%%") << QByteArray("%%key word%%");
}

void TestComposition::indexPage()
{
    QFETCH(QByteArray, pageTemplate);
    QFETCH(QByteArray, expected);
    Fixture f(pageTemplate, "%%key word%%", "B", "L");
    QCOMPARE(f.index(), expected);
}

void TestComposition::columns_data()
{
    QTest::addColumn<QByteArray>("pageTemplate");
    QTest::addColumn<QByteArray>("article");
    QTest::addColumn<QByteArray>("block");
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<QByteArray>("expected");
    QTest::addColumn<QByteArray>("index");

    const QByteArray art("ART"), blk("BLK");
    QTest::newRow("a cell is put in byte for byte, not escaped")
        << QByteArray("[%%city%%]") << art << blk
        << QByteArray("keyword,city\nblue widgets,\"<b>Bo & \"\"ston\"\"</b>\"\n")
        << QByteArray("[<b>Bo & \"ston\"</b>]") << QByteArray("[%%city%%]");
    QTest::newRow("names are matched in their exact case")
        << QByteArray("%%city%%|%%City%%|%%CITY%%") << art << blk
        << QByteArray("keyword,City\nblue widgets,Boston\n")
        << QByteArray("%%city%%|Boston|%%CITY%%") << QByteArray("%%city%%|%%City%%|%%CITY%%");
    QTest::newRow("the keyword column fills no placeholder of its name")
        << QByteArray("%%keyword%%/%%key word%%") << art << blk
        << QByteArray("keyword\nblue widgets\n") << QByteArray("%%keyword%%/blue widgets")
        << QByteArray("%%keyword%%/%%key word%%");
    QTest::newRow("a cell's keyword, random keyword and line placeholders are filled")
        << QByteArray("%%intro%%") << art << blk
        << QByteArray(
               "keyword,intro\nblue widgets,%%key-word%% %%random keyword%% %%randomtext%%\n")
        << QByteArray("blue-widgets blue widgets LINE") << QByteArray("%%intro%%");
    QTest::newRow("a cell's column placeholders, earlier or later, stay as written")
        << QByteArray("%%b%%") << art << blk
        << QByteArray("keyword,a,b,c\nblue widgets,A,<%%a%%|%%c%%|%%b%%>,C\n")
        << QByteArray("<%%a%%|%%c%%|%%b%%>") << QByteArray("%%b%%");
    QTest::newRow("a content block's cell goes in once")
        << QByteArray("%%contentblock%%") << art << QByteArray("<%%a%%>")
        << QByteArray("keyword,a,b\nblue widgets,%%b%%,B\n") << QByteArray("<%%b%%>")
        << QByteArray("<%%a%%>");
    QTest::newRow("a placeholder made with a cell's bytes is no column's")
        << QByteArray("%%a%%%%|%%b%%") << art << blk
        << QByteArray("keyword,a,b\nblue widgets,%%b,B\n") << QByteArray("%%b%%|B")
        << QByteArray("%%a%%%%|%%b%%");
    {
        // Each cell names the next column twice: filled column by column, 26 columns would
        // double the page 25 times.
        QByteArray header("keyword"), row("blue widgets");
        for (int c = 1; c <= 26; ++c) {
            header += ",c" + QByteArray::number(c);
            row += ",%%c" + QByteArray::number(c + 1) + "%%%%c" + QByteArray::number(c + 1) + "%%";
        }
        QTest::newRow("cells naming each other cannot multiply the page")
            << QByteArray("%%c1%%") << art << blk << header + "\n" + row + "\n"
            << QByteArray("%%c2%%%%c2%%") << QByteArray("%%c1%%");
    }
    QTest::newRow("content blocks and articles may hold columns and their cells keywords")
        << QByteArray("%%contentblock%% %%article%%") << QByteArray("(%%intro%%)")
        << QByteArray("<%%city%%>")
        << QByteArray("keyword,city,intro\nblue widgets,Boston,about %%key word%%\n")
        << QByteArray("<Boston> (about blue widgets)") << QByteArray("<%%city%%> (%%intro%%)");
    QTest::newRow("an empty cell empties its placeholder")
        << QByteArray("[%%city%%]") << art << blk << QByteArray("keyword,city\nblue widgets,\n")
        << QByteArray("[]") << QByteArray("[%%city%%]");
    QTest::newRow("a cell ending in a percent sign leaves the next placeholder whole")
        << QByteArray("%%rate%%%%city%%") << art << blk
        << QByteArray("keyword,rate,city\nblue widgets,5%,Boston\n") << QByteArray("5%Boston")
        << QByteArray("%%rate%%%%city%%");
    const QByteArray longName(60, 'n');
    QTest::newRow("a name longer than the index keeps is filled")
        << "<%%" + longName + "%%|%%" + longName.left(59) + "%%>" << art << blk
        << "keyword," + longName + "\nblue widgets,long\n"
        << "<long|%%" + longName.left(59) + "%%>"
        << "<%%" + longName + "%%|%%" + longName.left(59) + "%%>";
    QTest::newRow("a name of any other bytes is filled")
        << QByteArray("%%price (\xE2\x82\xAC).net%%!") << art << blk
        << QByteArray("keyword,price (\xE2\x82\xAC).net\nblue widgets,12\n") << QByteArray("12!")
        << QByteArray("%%price (\xE2\x82\xAC).net%%!");
}

void TestComposition::columns()
{
    QFETCH(QByteArray, pageTemplate);
    QFETCH(QByteArray, article);
    QFETCH(QByteArray, block);
    QFETCH(QByteArray, data);
    QFETCH(QByteArray, expected);
    QFETCH(QByteArray, index);
    Fixture f(pageTemplate, article, block, "LINE");
    f.useData(data);
    QCOMPARE(f.page(), expected);
    // The index page has no row.
    QCOMPARE(f.index(), index);
}

void TestComposition::keywordsGoInAsTyped_data()
{
    QTest::addColumn<QByteArray>("pageTemplate");
    QTest::addColumn<QStringList>("keywords"); // the page is the first one's
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<QByteArray>("expected");

    QTest::newRow("the page keyword naming the article")
        << QByteArray("[%%key word%%] %%article%%") << QStringList {"%%article%%"} << QByteArray()
        << QByteArray("[%%article%%] ART");
    QTest::newRow("a random keyword naming the page keyword")
        << QByteArray("%%random keyword%%") << QStringList {"a", "%%key word%%"} << QByteArray()
        << QByteArray("%%key word%%");
    QTest::newRow("the keyword naming a column")
        << QByteArray("%%key word%%/%%city%%") << QStringList()
        << QByteArray("keyword,city\n%%city%%,Boston\n") << QByteArray("%%city%%/Boston");
    QTest::newRow("a link's text naming the article")
        << QByteArray("%%randomlinksverticle%%") << QStringList {"%%article%%"} << QByteArray()
        << QByteArray("<a href='%25%25article%25%25.php'>%%article%%</a><br>");
}

void TestComposition::keywordsGoInAsTyped()
{
    QFETCH(QByteArray, pageTemplate);
    QFETCH(QStringList, keywords);
    QFETCH(QByteArray, data);
    QFETCH(QByteArray, expected);
    Fixture f(pageTemplate, "ART", "BLK", "LINE");
    if (data.isEmpty())
        f.settings.keywords = keywords;
    else
        f.useData(data);
    QCOMPARE(f.page(), expected);
}

void TestComposition::everyPageHoldsItsOwnRow()
{
    Fixture f("%%key word%%: %%city%%, %%state%% - %%intro%%\n", "A", "B", "L");
    f.useData("keyword,city,state,intro\r\n"
              "plumber boston,Boston,MA,Call a %%key word%% today.\r\n"
              "plumber denver,Denver,CO,\"Dry air, hard water.\"\r\n"
              "plumber reno,Reno,NV,%%key+word%%\r\n");
    QCOMPARE(f.pages(),
        (QByteArrayList {"plumber boston: Boston, MA - Call a plumber boston today.\n",
            "plumber denver: Denver, CO - Dry air, hard water.\n",
            "plumber reno: Reno, NV - plumber+reno\n"}));
}

void TestComposition::separateDrawsMayDiffer()
{
    // Same token twice: one draw. Different tokens: separate draws, which differ sometimes.
    Fixture f("%%randomtext1%%|%%randomtext1%%|%%randomtext2%%", "A", "B", "L");
    QByteArray lines;
    for (int i = 0; i < 20; ++i)
        lines += QByteArray::number(i) + "\r\n";
    writeFile(f.settings.linesFile, lines);
    // Each page draws from its own stream: fifty pages, fifty chances to differ.
    f.settings.keywords.clear();
    for (int i = 0; i < 50; ++i)
        f.settings.keywords.append(QString("k%1").arg(i));
    ContentPools pools;
    fillPools(f.settings, pools);
    RandomSource random;
    PageComposer composer(f.settings, pools, random);
    bool differed = false;
    for (int i = 0; i < 50; ++i) {
        const QList<QByteArray> parts = composer.composePage(i).split('|');
        QCOMPARE(parts[0], parts[1]);
        differed = differed || parts[0] != parts[2];
    }
    QVERIFY(differed);

    // Index page avoids the keyword "test" as a page avoids its own keyword.
    // A composer per try: each run draws a seed of its own.
    f.settings.keywords = {"test", "shoes"};
    int shoes = 0;
    for (int i = 0; i < 200; ++i) {
        PageComposer index(f.settings, pools, random);
        shoes += index.composeIndex("%%random keyword%%") == "shoes";
    }
    QVERIFY(shoes >= 195);
}

void TestComposition::pagesDrawFromStreamsOfTheirOwn()
{
    Fixture f("%%randomtext%% %%random keyword%% %%randomlinksverticle%%", NoFile, NoFile, "L");
    QByteArray lines;
    for (int i = 0; i < 50; ++i)
        lines += "line " + QByteArray::number(i) + "\r\n";
    writeFile(f.settings.linesFile, lines);
    f.settings.linkMode = LinkMode::Random;
    f.settings.keywords.clear();
    for (int i = 0; i < 40; ++i)
        f.settings.keywords.append(QString("k%1").arg(i));
    ContentPools pools;
    fillPools(f.settings, pools);

    // In list order, backwards, and each page alone with a fresh composer of the same seed.
    RandomSource first(21);
    PageComposer forwards(f.settings, pools, first);
    QList<QByteArray> pages;
    for (int i = 0; i < 40; ++i)
        pages.append(forwards.composePage(i));
    const QByteArray index = forwards.composeIndex("%%randomtext%% %%randomlinksverticle%%");
    RandomSource second(21);
    PageComposer backwards(f.settings, pools, second);
    QCOMPARE(backwards.composeIndex("%%randomtext%% %%randomlinksverticle%%"), index);
    for (int i = 39; i >= 0; --i)
        QCOMPARE(backwards.composePage(i), pages.at(i));
    for (const int i : {0, 17, 39}) {
        RandomSource alone(21);
        QCOMPARE(PageComposer(f.settings, pools, alone).composePage(i), pages.at(i));
    }
    // Pages and the index page differ from one another, and with another seed.
    QVERIFY(QSet<QByteArray>(pages.cbegin(), pages.cend()).size() > 30);
    RandomSource other(22);
    PageComposer otherRun(f.settings, pools, other);
    int same = 0;
    for (int i = 0; i < 40; ++i)
        same += otherRun.composePage(i) == pages.at(i);
    QVERIFY(same < 5);
}

void TestComposition::linkBlocks_data()
{
    QTest::addColumn<QList<QByteArray>>("keywords");
    QTest::addColumn<std::vector<int>>("positions");
    QTest::addColumn<QByteArray>("extension");
    QTest::addColumn<QByteArray>("horizontal");
    QTest::addColumn<QByteArray>("vertical");
    using L = QList<QByteArray>;
    using P = std::vector<int>;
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
    QTest::newRow("same keyword twice, two spaces")
        << L {"a  b"} << P {0, 0} << QByteArray(".htm")
        << QByteArray("  <a href='a--b.htm'>a  b</a>  -"
                      "  <a href='a--b.htm'>a  b</a>  ")
        << QByteArray("<a href='a--b.htm'>a  b</a><br>"
                      "<a href='a--b.htm'>a  b</a><br>");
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

void TestComposition::linkAddresses_data()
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
    QTest::newRow("controls and DEL, upper-case hex")
        << QByteArray("a\tb\x1f\x7f") << QByteArray("a\tb\x1f\x7f.php")
        << QByteArray("a%09b%1F%7F.php");
    QTest::newRow("sub-delimiters and @ as is")
        << QByteArray("b;c=d+e,(f)!~*$@") << QByteArray("b;c=d+e,(f)!~*$@.php")
        << QByteArray("b;c=d+e,(f)!~*$@.php");
    QTest::newRow("an ampersand, which would start an HTML entity")
        << QByteArray("a&lt;b") << QByteArray("a&lt;b.php") << QByteArray("a%26lt;b.php");
    QTest::newRow("a colon, which would make a scheme")
        << QByteArray("javascript:alert(1)") << QByteArray("javascript:alert(1).php")
        << QByteArray("javascript%3Aalert(1).php");
    QTest::newRow("bytes RFC 3986 leaves out of a path segment") << QByteArray(
        "[a]^`{b}|") << QByteArray("[a]^`{b}|.php") << QByteArray("%5Ba%5D%5E%60%7Bb%7D%7C.php");
    QTest::newRow("bytes above 0x7F, as UTF-8 escapes")
        << QByteArray("caf\xc3\xa9 \xff") << QByteArray("caf\xc3\xa9-\xff.php")
        << QByteArray("caf%C3%A9-%FF.php");
}

void TestComposition::linkAddresses()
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

void TestComposition::linkBlocks()
{
    QFETCH(QList<QByteArray>, keywords);
    QFETCH(std::vector<int>, positions);
    QFETCH(QByteArray, extension);
    QFETCH(QByteArray, horizontal);
    QFETCH(QByteArray, vertical);
    const KeywordSpellings spellings(keywords, extension);
    // Buffers that held a longer page before, as they do from page to page.
    QByteArray h(4096, 'x'), v(4096, 'y');
    LinkBlocks::buildBlocks(positions, spellings, h, v);
    QCOMPARE(h, horizontal);
    QCOMPARE(v, vertical);
}

void TestComposition::keywordSpellingsKeepEachKeywordsPlace_data()
{
    QTest::addColumn<QList<QByteArray>>("keywords");
    QTest::addColumn<QByteArray>("extension");
    QTest::newRow("plain names") << QList<QByteArray> {"red shoes", "a", "blue  summer hat"}
                                 << QByteArray(".php");
    QTest::newRow("names to encode among plain ones")
        << QList<QByteArray> {"plain one", "caf\xc3\xa9 au lait", "x", "50% off", "plain two"}
        << QByteArray(".html");
    QTest::newRow("empty and repeated keywords")
        << QList<QByteArray> {"", "same word", "", "same word", "last"} << QByteArray(".htm");
    QTest::newRow("one keyword alone") << QList<QByteArray> {"only"} << QByteArray(".php");
}

void TestComposition::keywordSpellingsKeepEachKeywordsPlace()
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
    QList<QByteArray> avoided = keywords;
    avoided << "test"
            << "";
    for (const QByteArray &avoid : std::as_const(avoided)) {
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

void TestComposition::linkCounts_data()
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

void TestComposition::linkCounts()
{
    QFETCH(int, linkCount);
    QFETCH(QByteArray, extension);
    QFETCH(int, lowest);
    QFETCH(int, highest);
    const QList<QByteArray> keywords {"blue widget", "a  b", " x "};
    const KeywordSpellings spellings(keywords, extension);
    const LinkBlocks links(spellings, linkCount);
    RandomSource random;
    int low = INT_MAX, high = INT_MIN;
    for (int i = 0; i < 500; ++i) {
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

void TestComposition::adCodes_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QByteArray>("code");
    QTest::addColumn<QByteArray>("expected");
    // Snippets: S=skyscraper "S[google_id]%%googlelinks%%", R="R", L="" (empty leaderboard),
    // B="B[google_id]", G="G%%skyscraper%%".
    QTest::newRow("each placeholder")
        << QByteArray("%%skyscraper%%|%%largerectangle%%|%%leaderboard%%|"
                      "%%banner%%|%%googlelinks%%")
        << QByteArray("P1") << QByteArray("S[P1]G%%skyscraper%%|R||B[P1]|G%%skyscraper%%");
    QTest::newRow("twice gets the same block")
        << QByteArray("%%banner%%%%banner%%") << QByteArray("P1") << QByteArray("B[P1]B[P1]");
    QTest::newRow("other case stays")
        << QByteArray("%%Banner%% %%BANNER%% %% banner %%") << QByteArray("P1")
        << QByteArray("%%Banner%% %%BANNER%% %% banner %%");
    QTest::newRow("google_id in the page stays")
        << QByteArray("google_id %%banner%%") << QByteArray("P1") << QByteArray("google_id B[P1]");
    QTest::newRow("placeholder inside the ID is filled later") << QByteArray(
        "%%banner%%") << QByteArray("%%googlelinks%%") << QByteArray("B[G%%skyscraper%%]");
}

void TestComposition::adCodes()
{
    QFETCH(QByteArray, content);
    QFETCH(QByteArray, code);
    QFETCH(QByteArray, expected);
    const AdCodes ads(
        code, "S[google_id]%%googlelinks%%", "R", "", "B[google_id]", "G%%skyscraper%%");
    QCOMPARE(ads.insertInto(content), expected);
}

QTEST_GUILESS_MAIN(TestComposition)
#include "tst_composition.moc"

void TestComposition::spinInPages_data()
{
    QTest::addColumn<bool>("spin");
    QTest::addColumn<QByteArray>("pageTemplate");
    QTest::addColumn<QByteArray>("article");
    QTest::addColumn<QByteArray>("block");
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<QString>("keyword");
    QTest::addColumn<QString>("header");
    QTest::addColumn<QByteArray>("expected"); // of the page and of the index page alike

    // Groups whose alternatives are all the same text spin to it whatever is chosen.
    const QByteArray art("ART"), blk("BLK"), ln("LINE");
    QTest::newRow("spin off leaves groups as they are")
        << false << QByteArray("{a|a} %%article%%") << QByteArray("{b|b}") << blk << ln << "k"
        << "" << QByteArray("{a|a} {b|b}");
    QTest::newRow("a group in the template is spun")
        << true << QByteArray("<p>{good|good} {|}day</p>") << art << blk << ln << "k"
        << "" << QByteArray("<p>good day</p>");
    QTest::newRow("nested groups are spun")
        << true << QByteArray("{x {y|y}|x y}!") << art << blk << ln << "k"
        << "" << QByteArray("x y!");
    QTest::newRow("braces without a bar stay, groups inside them are spun")
        << true << QByteArray("p {color:red} q {a {b|b}}") << art << blk << ln << "k"
        << "" << QByteArray("p {color:red} q {a b}");
    QTest::newRow("unmatched braces stay")
        << true << QByteArray("x {c|c}} {a|a") << art << blk << ln << "k"
        << "" << QByteArray("x c} {a|a");
    QTest::newRow("groups in the content block, the lines and the article are spun")
        << true << QByteArray("%%contentblock%%/%%randomtext%%/%%article%%")
        << QByteArray("{a|a}rt") << QByteArray("{b|b}lk") << QByteArray("{l|l}ine") << "k"
        << "" << QByteArray("blk/line/art");
    QTest::newRow("a group does not run from the template into the article")
        << true << QByteArray("{a|%%article%%") << QByteArray("b}") << blk << ln << "k"
        << "" << QByteArray("{a|b}");
    QTest::newRow("the keyword is put in as typed")
        << true << QByteArray("%%random keyword%%") << art << blk << ln << "{k|k}"
        << "" << QByteArray("{k|k}");
    QTest::newRow("the header image tag is put in as typed")
        << true << QByteArray("%%header%%") << art << blk << ln << "k"
        << "{h|h}.png" << QByteArray("<img src='{h|h}.png'>");
    QTest::newRow("link blocks are put in as made")
        << true << QByteArray("%%randomlinksverticle%%") << art << blk << ln << "{k|k}"
        << "" << QByteArray("<a href='%7Bk%7Ck%7D.php'>{k|k}</a><br>");
}

void TestComposition::spinInPages()
{
    QFETCH(bool, spin);
    QFETCH(QByteArray, pageTemplate);
    QFETCH(QByteArray, article);
    QFETCH(QByteArray, block);
    QFETCH(QByteArray, line);
    QFETCH(QString, keyword);
    QFETCH(QString, header);
    QFETCH(QByteArray, expected);
    Fixture f(pageTemplate, article, block, line);
    f.settings.spin = spin;
    f.settings.keywords = {keyword};
    f.settings.headerImage = header;
    QCOMPARE(f.page(), expected);
    QCOMPARE(f.index(), expected);
}

namespace {

// A run with several of every source, each marking itself outside its groups.
struct VariedRun
{
    QTemporaryDir dir;
    ProjectSettings settings;
    ContentPools pools;

    VariedRun()
    {
        settings.templateFolder = makeDir(dir.filePath("t"));
        settings.articleFolder = makeDir(dir.filePath("a"));
        settings.contentBlockFolder = makeDir(dir.filePath("b"));
        for (int i = 0; i < 3; ++i) {
            const QByteArray n = QByteArray::number(i);
            writeFile(dir.filePath("t/page" + n + ".htm"),
                "T" + n
                    + " {one|two|three} %%article%% %%contentblock%% %%randomtext%% "
                      "%%random keyword%% %%randomlinkshorizontal%%");
            writeFile(dir.filePath("a/story" + n + ".txt"), "A" + n + " {x|y}");
            writeFile(dir.filePath("b/block" + n + ".htm"), "B" + n + " {|very }good");
        }
        QByteArray lines;
        for (int i = 0; i < 10; ++i)
            lines += "L" + QByteArray::number(i) + " {p|q}\r\n";
        settings.linesFile = writeFile(dir.filePath("lines.txt"), lines);
        settings.saveFolder = makeDir(dir.filePath("out"));
        for (int i = 0; i < 300; ++i)
            settings.keywords.append(QString("k%1").arg(i));
        fillPools(settings, pools);
    }

    QList<QByteArray> pages(bool spin, quint64 seed)
    {
        settings.spin = spin;
        PageComposer composer(settings, pools, seed);
        QList<QByteArray> all;
        for (int i = 0; i < settings.keywords.size(); ++i)
            all.append(composer.composePage(i));
        all.append(composer.composeIndex("I {r|s} %%randomtext%% %%random keyword%%"));
        return all;
    }
};

} // namespace

void TestComposition::spinKeepsEveryOtherChoice()
{
    VariedRun run;
    const QList<QByteArray> plain = run.pages(false, 7);
    const QList<QByteArray> spun = run.pages(true, 7);
    QCOMPARE(spun.size(), plain.size());
    // Each page with spin is its page without, every group replaced by one of its alternatives.
    for (qsizetype i = 0; i < plain.size(); ++i) {
        QString pattern = QRegularExpression::escape(QString::fromLatin1(plain.at(i)));
        for (const char *group : {"one|two|three", "x|y", "|very ", "p|q", "r|s"}) {
            const QString escaped
                = QRegularExpression::escape(u'{' + QString::fromLatin1(group) + u'}');
            pattern.replace(escaped, u'(' + QString::fromLatin1(group) + u')');
        }
        const QRegularExpression whole(QRegularExpression::anchoredPattern(pattern));
        QVERIFY2(whole.match(QString::fromLatin1(spun.at(i))).hasMatch(),
            qPrintable(QString::fromLatin1(plain.at(i) + " / " + spun.at(i))));
        QVERIFY(!spun.at(i).contains('{'));
    }
}

void TestComposition::spinReachesEveryAlternative()
{
    VariedRun run;
    QHash<QByteArray, int> seen;
    const QList<QByteArray> pages = run.pages(true, 11);
    for (const QByteArray &page : pages)
        seen[page.split(' ').value(1)] += 1; // the template's group
    QCOMPARE(seen.size(), 4); // the index page's "r" or "s" too
    // Over three hundred pages each of three alternatives is chosen about a hundred times.
    for (const QByteArray &alternative :
        {QByteArray("one"), QByteArray("two"), QByteArray("three")})
        QVERIFY2(seen.value(alternative) > 60, alternative.constData());
    const QByteArray all = pages.join('\n');
    for (const char *text :
        {"A0 x", "A0 y", "A1 x", "A2 y", "B0 good", "B1 very good", "L3 p", "L9 q"})
        QVERIFY2(all.contains(text), text);
}

void TestComposition::spinGivesTheSamePagesForTheSameSeed()
{
    VariedRun run;
    const QList<QByteArray> first = run.pages(true, 5);
    QCOMPARE(run.pages(true, 5), first);
    // Another seed spins other choices (and draws other sources).
    const QList<QByteArray> other = run.pages(true, 6);
    int same = 0;
    for (qsizetype i = 0; i < first.size(); ++i)
        same += first.at(i) == other.at(i);
    QVERIFY(same < 30);
    // The spin choices of a page are a stream of its own: the same for the same page whatever
    // was composed before it.
    run.settings.spin = true;
    PageComposer alone(run.settings, run.pools, quint64(5));
    QCOMPARE(alone.composePage(299), first.at(299));
}
