/*
 * Compares composed pages, byte for byte, with the text expected of them. A test with a _data
 * method runs once for each row: it fetches the row, builds its input from it and checks the
 * result, for whole pages through a CompositionFixture. The fixture leaves one outcome per draw;
 * the tests about drawing first write longer lists, then fill the pools and build composers
 * themselves. Many rows depend on the order in which placeholders are filled: text put in by one
 * step can still be filled by later steps, but not by earlier ones.
 */
#include "common/CompositionFixture.h"
#include "common/TestFiles.h"
#include "engine/compose/AdCodes.h"
#include "engine/compose/PageComposer.h"
#include "engine/compose/PageText.h"
#include "engine/run/RunSources.h"

#include <QSet>
#include <QTest>

using namespace zelvaro;
using namespace zelvaro::test;

namespace {

const QByteArray NoFile; // a null array: the field stays unset

} // namespace

// Placeholders filled from the sources, the data file's columns and the ad codes; each page
// drawing from a stream of its own.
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
    void adCodes_data();
    void adCodes();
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
    // The first match uses up the middle percents, so the "t%%" left over has no opening pair and
    // stays.
    QTest::newRow("left to right without overlaps")
        << QByteArray("%%t%%t%%") << QByteArray("%%t%%") << QByteArray("X") << QByteArray("Xt%%");
    // The token matches from the second percent on, so the first one is left over. A search that
    // skipped ahead after failing at the first percent would miss it.
    QTest::newRow("stray percent before a token")
        << QByteArray("%%%t%%") << QByteArray("%%t%%") << QByteArray("X") << QByteArray("%X");
    QTest::newRow("empty value removes")
        << QByteArray("a%%t%%b") << QByteArray("%%t%%") << QByteArray() << QByteArray("ab");
    QTest::newRow("token cut off at the end")
        << QByteArray("a%%t%") << QByteArray("%%t%%") << QByteArray("X") << QByteArray("a%%t%");
}

// Tests the replacement step by itself, below the composer.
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
    // A page that has been through one step must behave like a fresh PageText made from the
    // expected text. In the row that inserts "<%%t%%>", the second step has a token to find that
    // was not in the original text.
    QByteArray again = expected;
    PageText check(again, cache);
    check.replace("%%t%%", "Y");
    QCOMPARE(page.text(), check.text());
}

void TestComposition::compose_data()
{
    QTest::addColumn<QByteArray>("pageTemplate");
    QTest::addColumn<QByteArray>("article");
    QTest::addColumn<QByteArray>("block");
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<QString>("header");
    QTest::addColumn<QByteArray>("expected");

    const QByteArray art("ART"), blk("BLK"), ln("LINE");
    // A lone \xE9 is not valid UTF-8, so decoding the page and encoding it again would change it.
    // The byte order mark, the mixed line ends and the trailing blanks would likewise show any
    // tidying.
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
    // Null arrays leave the sources unset, and a placeholder without a source stays visible in the
    // page instead of vanishing. An empty value is another matter: an empty data cell does remove
    // its placeholder.
    QTest::newRow("unset fields leave their tokens")
        << QByteArray(
               "%%contentblock%%%%randomtext%%%%randomtext3%%%%header%%%%article%%%%banner%%")
        << NoFile << NoFile << NoFile << ""
        << QByteArray(
               "%%contentblock%%%%randomtext%%%%randomtext3%%%%header%%%%article%%%%banner%%");
    // A page avoids its own keyword when it draws a random one, but with a single keyword in the
    // list there is no other to take.
    QTest::newRow("single keyword is every random keyword")
        << QByteArray("%%random keyword%%|%%random+keyword%%|%%random-keyword3%%") << art << blk
        << ln << "" << QByteArray("blue widgets|blue+widgets|blue-widgets");
    QTest::newRow("keyword6 is no placeholder") << QByteArray("%%random keyword6%%") << art << blk
                                                << ln << "" << QByteArray("%%random keyword6%%");
    // The block goes in before the other sources, so the tokens it carries are filled as if the
    // template had held them. Compare the article row below, where most of the tokens stay.
    QTest::newRow("content block carries later tokens")
        << QByteArray("%%contentblock%%") << art
        << QByteArray("%%key word%% %%randomtext%% %%randomlinksverticle%% %%article%%") << ln << ""
        << QByteArray("blue widgets LINE <a href='blue-widgets.php'>blue widgets</a><br> ART");
    // %%randomtext1%% becomes the line, whose %%randomtext2%% is then filled with the same line
    // again. The inner %%randomtext2%% stays because inserted text is not searched again in the
    // same step, and %%randomtext%% stays because its step is already over. The header step comes
    // later and fills both copies.
    QTest::newRow("a line fills later lines only")
        << QByteArray("%%randomtext1%%") << art << blk
        << QByteArray("[%%randomtext%%|%%randomtext2%%|%%header%%]") << "h.png"
        << QByteArray("[%%randomtext%%|[%%randomtext%%|%%randomtext2%%|<img src='h.png'>]|<img "
                      "src='h.png'>]");
    // Of the tokens in an article, %%key word%% and the numbered %%random keyword3%% are filled.
    // The unnumbered %%random keyword%% stays, and so do the header, line, block, link and banner
    // tokens.
    QTest::newRow("article fills keyword tokens only")
        << QByteArray("%%article%%")
        << QByteArray("%%key word%% %%random keyword3%% %%random keyword%% "
                      "%%header%% %%randomtext%% %%contentblock%% "
                      "%%randomlinkshorizontal%% %%banner%%")
        << blk << ln << "h.png"
        << QByteArray("blue widgets blue widgets %%random keyword%% %%header%% %%randomtext%% "
                      "%%contentblock%% %%randomlinkshorizontal%% %%banner%%");
    // The block is a single space, so putting it in joins "%%key" and "word%%" into "%%key
    // word%%", which the later keyword step finds.
    QTest::newRow("token formed across an insertion")
        << QByteArray("%%key%%contentblock%%word%%") << art << QByteArray(" ") << ln << ""
        << QByteArray("blue widgets");
    QTest::newRow("header only when set")
        << QByteArray("%%header%%") << art << blk << ln << "" << QByteArray("%%header%%");
    // The horizontal block has two spaces before and after its link, the vertical one a <br> after
    // it. With one keyword in the list, the page links to itself.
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
    CompositionFixture f(pageTemplate, article, block, line);
    // The header can be set this late because page() fills the pools and builds its composer from
    // the settings at each call.
    f.settings.headerImage = header;
    QCOMPARE(f.page(), expected);
}

void TestComposition::indexPage_data()
{
    QTest::addColumn<QByteArray>("pageTemplate");
    QTest::addColumn<QByteArray>("expected");
    // The index page belongs to no single keyword, so these tokens have nothing to stand for and
    // stay as written. Random keywords and links come from the whole list and are filled there
    // too.
    QTest::newRow("keyword tokens stay") << QByteArray("%%key word%%%%key+word%%%%key-word%%")
                                         << QByteArray("%%key word%%%%key+word%%%%key-word%%");
    QTest::newRow("random keywords and links filled")
        << QByteArray("%%random keyword%%|%%random keyword2%%|%%randomlinkshorizontal%%")
        << QByteArray("blue widgets|blue widgets|  <a href='blue-widgets.php'>blue widgets</a>  ");
    // The article itself goes in, but the keyword token it brings stays, just as one in the index
    // template does.
    QTest::newRow("article keyword tokens stay")
        << QByteArray("%%article%%") << QByteArray("%%key word%%");
}

void TestComposition::indexPage()
{
    QFETCH(QByteArray, pageTemplate);
    QFETCH(QByteArray, expected);
    CompositionFixture f(pageTemplate, "%%key word%%", "B", "L");
    QCOMPARE(f.index(), expected);
}

// Each row gives one template two expected results: "expected" for the page of the first keyword,
// and "index" for the index page, where column placeholders stay because no data row belongs to
// it.
void TestComposition::columns_data()
{
    QTest::addColumn<QByteArray>("pageTemplate");
    QTest::addColumn<QByteArray>("article");
    QTest::addColumn<QByteArray>("block");
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<QByteArray>("expected");
    QTest::addColumn<QByteArray>("index");

    const QByteArray art("ART"), blk("BLK");
    // The outer quotes and the doubled inner ones belong to the CSV form and go when the file is
    // parsed. The markup and the ampersand reach the page unchanged.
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
    // Columns are filled in one pass, so a cell's own column tokens stay wherever their columns
    // stand: a comes before b, c after it, and b names itself.
    QTest::newRow("a cell's column placeholders, earlier or later, stay as written")
        << QByteArray("%%b%%") << art << blk
        << QByteArray("keyword,a,b,c\nblue widgets,A,<%%a%%|%%c%%|%%b%%>,C\n")
        << QByteArray("<%%a%%|%%c%%|%%b%%>") << QByteArray("%%b%%");
    // The block brings %%a%%, whose cell is "%%b%%". The result is "<%%b%%>" and not "<B>", so
    // text from a block gets the same single pass as the template.
    QTest::newRow("a content block's cell goes in once")
        << QByteArray("%%contentblock%%") << art << QByteArray("<%%a%%>")
        << QByteArray("keyword,a,b\nblue widgets,%%b%%,B\n") << QByteArray("<%%b%%>")
        << QByteArray("<%%a%%>");
    // %%a%% becomes "%%b", and the two percents that follow it in the template complete a "%%b%%".
    // That one stays, since part of it came from a cell; the template's own %%b%% after the bar
    // becomes B.
    QTest::newRow("a placeholder made with a cell's bytes is no column's")
        << QByteArray("%%a%%%%|%%b%%") << art << blk
        << QByteArray("keyword,a,b\nblue widgets,%%b,B\n") << QByteArray("%%b%%|B")
        << QByteArray("%%a%%%%|%%b%%");
    {
        // Each cell names the next column twice: filled column by column, 26 columns would
        // double the page 25 times.
        QByteArray header("keyword"), row("blue widgets");
        // The cell of c1 is "%%c2%%%%c2%%", and so on up to c26, which names c27, a column that
        // does not exist. Filling them in turn would give 2^25 = 33,554,432 copies of the last
        // cell; the single pass stops after the first.
        for (int c = 1; c <= 26; ++c) {
            header += ",c" + QByteArray::number(c);
            row += ",%%c" + QByteArray::number(c + 1) + "%%%%c" + QByteArray::number(c + 1) + "%%";
        }
        QTest::newRow("cells naming each other cannot multiply the page")
            << QByteArray("%%c1%%") << art << blk << header + "\n" + row + "\n"
            << QByteArray("%%c2%%%%c2%%") << QByteArray("%%c1%%");
    }
    // Columns are filled after the block and the article are in, and keywords after the columns:
    // %%intro%% in the article becomes "about %%key word%%", then "about blue widgets".
    QTest::newRow("content blocks and articles may hold columns and their cells keywords")
        << QByteArray("%%contentblock%% %%article%%") << QByteArray("(%%intro%%)")
        << QByteArray("<%%city%%>")
        << QByteArray("keyword,city,intro\nblue widgets,Boston,about %%key word%%\n")
        << QByteArray("<Boston> (about blue widgets)") << QByteArray("<%%city%%> (%%intro%%)");
    QTest::newRow("an empty cell empties its placeholder")
        << QByteArray("[%%city%%]") << art << blk << QByteArray("keyword,city\nblue widgets,\n")
        << QByteArray("[]") << QByteArray("[%%city%%]");
    // After the first cell the text reads "5%%%city%%", with three percents in a row. The one from
    // the cell must not be taken as the start of the next placeholder.
    QTest::newRow("a cell ending in a percent sign leaves the next placeholder whole")
        << QByteArray("%%rate%%%%city%%") << art << blk
        << QByteArray("keyword,rate,city\nblue widgets,5%,Boston\n") << QByteArray("5%Boston")
        << QByteArray("%%rate%%%%city%%");
    // The template also holds the first 59 bytes of the 60-byte name, which is no column. It has
    // to stay, so a lookup that compared only the beginning of a name would fail here.
    const QByteArray longName(60, 'n');
    QTest::newRow("a name longer than the index keeps is filled")
        << "<%%" + longName + "%%|%%" + longName.left(59) + "%%>" << art << blk
        << "keyword," + longName + "\nblue widgets,long\n"
        << "<long|%%" + longName.left(59) + "%%>"
        << "<%%" + longName + "%%|%%" + longName.left(59) + "%%>";
    // The name holds a space, brackets, a dot and the three UTF-8 bytes of the euro sign, so a
    // column name cannot be assumed to be made of letters and digits.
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
    CompositionFixture f(pageTemplate, article, block, "LINE");
    // Replaces the fixture's keyword list with the one from the data, so that page() composes the
    // first data row.
    f.useData(data);
    QCOMPARE(f.page(), expected);
    // The index page has no row.
    QCOMPARE(f.index(), index);
}

// The keywords here look like placeholders themselves. Unlike text from a block or a line, a
// keyword put into the page must not be filled by any later step.
void TestComposition::keywordsGoInAsTyped_data()
{
    QTest::addColumn<QByteArray>("pageTemplate");
    QTest::addColumn<QStringList>("keywords"); // the page is the first one's
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<QByteArray>("expected");

    // Both spots in the template end up as "%%article%%" at some point, but only the one the
    // template wrote itself becomes ART.
    QTest::newRow("the page keyword naming the article")
        << QByteArray("[%%key word%%] %%article%%") << QStringList {"%%article%%"} << QByteArray()
        << QByteArray("[%%article%%] ART");
    // The page belongs to "a" and avoids it, so the draw can only give "%%key word%%". Filling
    // that again would turn it into "a".
    QTest::newRow("a random keyword naming the page keyword")
        << QByteArray("%%random keyword%%") << QStringList {"a", "%%key word%%"} << QByteArray()
        << QByteArray("%%key word%%");
    // The empty keyword list is not used: the data is not empty, so the test takes its keywords
    // from there.
    QTest::newRow("the keyword naming a column")
        << QByteArray("%%key word%%/%%city%%") << QStringList()
        << QByteArray("keyword,city\n%%city%%,Boston\n") << QByteArray("%%city%%/Boston");
    // In the address each percent sign is encoded as %25, while the link's text keeps the keyword
    // as typed.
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
    CompositionFixture f(pageTemplate, "ART", "BLK", "LINE");
    if (data.isEmpty())
        f.settings.keywords = keywords;
    else
        f.useData(data);
    QCOMPARE(f.page(), expected);
}

// Composes all pages with one composer, so a cell or keyword carried over from the row before
// would show. The rows also cover a quoted cell with a comma in it, and keyword tokens in cells,
// which take the keyword of their own row: "plumber+reno" on the third page.
void TestComposition::everyPageHoldsItsOwnRow()
{
    CompositionFixture f("%%key word%%: %%city%%, %%state%% - %%intro%%\n", "A", "B", "L");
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
    CompositionFixture f("%%randomtext1%%|%%randomtext1%%|%%randomtext2%%", "A", "B", "L");
    // Replaces the fixture's single line with twenty, so that two draws can differ. The file must
    // be rewritten before fillPools() reads it.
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
        // Neither the numbers in the lines file nor the template's own text add another bar, so
        // the split gives exactly the three drawn values.
        const QList<QByteArray> parts = composer.composePage(i).split('|');
        QCOMPARE(parts[0], parts[1]);
        differed = differed || parts[0] != parts[2];
    }
    QVERIFY(differed);

    // Index page avoids the keyword "test" as a page avoids its own keyword.
    // A composer per try: each run draws a seed of its own.
    f.settings.keywords = {"test", "shoes"};
    // Counts how often the index page picks "shoes". An even choice between the two keywords would
    // give about 100 of 200, far below the 195 asked for.
    int shoes = 0;
    for (int i = 0; i < 200; ++i) {
        PageComposer index(f.settings, pools, random);
        shoes += index.composeIndex("%%random keyword%%") == "shoes";
    }
    QVERIFY(shoes >= 195);
}

// Each page must depend on the seed and its own place in the list, not on what was composed before
// it. Otherwise pages could not be composed in another order, or singly, with the same result.
void TestComposition::pagesDrawFromStreamsOfTheirOwn()
{
    CompositionFixture f(
        "%%randomtext%% %%random keyword%% %%randomlinksverticle%%", NoFile, NoFile, "L");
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
    // Composed after all forty pages here but before any of them by the second composer, and both
    // must agree: the index page has its own stream too.
    const QByteArray index = forwards.composeIndex("%%randomtext%% %%randomlinksverticle%%");
    RandomSource second(21);
    PageComposer backwards(f.settings, pools, second);
    QCOMPARE(backwards.composeIndex("%%randomtext%% %%randomlinksverticle%%"), index);
    for (int i = 39; i >= 0; --i)
        QCOMPARE(backwards.composePage(i), pages.at(i));
    // The first, a middle and the last page, each from a composer that has made nothing else. If a
    // page continued the stream of the one before it, 17 and 39 would differ.
    for (const int i : {0, 17, 39}) {
        RandomSource alone(21);
        QCOMPARE(PageComposer(f.settings, pools, alone).composePage(i), pages.at(i));
    }
    // Pages and the index page differ from one another, and with another seed.
    QVERIFY(QSet<QByteArray>(pages.cbegin(), pages.cend()).size() > 30);
    // With a new seed nearly all pages must change. A few may come out the same by chance, so up
    // to four of the forty are allowed.
    RandomSource other(22);
    PageComposer otherRun(f.settings, pools, other);
    int same = 0;
    for (int i = 0; i < 40; ++i)
        same += otherRun.composePage(i) == pages.at(i);
    QVERIFY(same < 5);
}

// The ad placeholders are filled one kind after another, %%skyscraper%% before %%googlelinks%%. In
// the first row the skyscraper snippet becomes "S[P1]%%googlelinks%%", then
// "S[P1]G%%skyscraper%%"; the token that arrives last stays, because its step is over.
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
    // The ID replaces google_id within the snippets only, so the same word in the page's own text
    // is left alone.
    QTest::newRow("google_id in the page stays")
        << QByteArray("google_id %%banner%%") << QByteArray("P1") << QByteArray("google_id B[P1]");
    // The banner snippet becomes "B[%%googlelinks%%]", and the later Google links step fills the
    // token that came in with the ID.
    QTest::newRow("placeholder inside the ID is filled later") << QByteArray(
        "%%banner%%") << QByteArray("%%googlelinks%%") << QByteArray("B[G%%skyscraper%%]");
}

void TestComposition::adCodes()
{
    QFETCH(QByteArray, content);
    QFETCH(QByteArray, code);
    QFETCH(QByteArray, expected);
    // The arguments are told apart by position alone: the ID, then the snippets for skyscraper,
    // large rectangle, leaderboard, banner and Google links. Swapping two of them would still
    // compile.
    const AdCodes ads(
        code, "S[google_id]%%googlelinks%%", "R", "", "B[google_id]", "G%%skyscraper%%");
    QCOMPARE(ads.insertInto(content), expected);
}

// Starts a core application only, so the suite needs no display. The moc file is included below
// because the class with Q_OBJECT is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TestComposition)
#include "tst_composition.moc"
