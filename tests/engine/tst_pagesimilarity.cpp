/*
 * Feeds written and generated HTML pages to PageSimilarity and checks what it reads from them.
 * Words and shingles are compared with literal lists and counts. The stretch tests build a page
 * together with a list of SourceStretch entries, each an offset in the page plus a pointer and
 * size in another buffer. The sketches must equal those of the same page read without such a list,
 * by PageSimilarity or by SimilarityReference. Sources and switches are set before the first add,
 * and adding threads are joined before a sketch or summary is read.
 */
#include "engine/similarity/PageSimilarity.h"
#include "engine/similarity/SimilarityReference.h"

#include <QTest>

#include <algorithm>
#include <random>
#include <thread>

using namespace zelvaro;

namespace {

// Forty words of a paragraph, "a<first>" to "a<first + 39>", between spaces.
QByteArray fortyWords(int first)
{
    // The spaces at both ends keep the first and last word from joining their neighbours in the
    // page. Starts at least 40 apart share no word: 0 gives a0 to a39, 100 gives a100 to a139.
    QByteArray words;
    for (int i = 0; i < 40; ++i)
        words += " a" + QByteArray::number(first + i);
    return words + ' ';
}

// The two pages may be in one table or in two. hasText only has to be equal, so two pages without
// text must still agree in their SketchSize values.
bool sameSketch(const SketchStore &table, int a, const SketchStore &other, int b)
{
    return table.hasText(a) == other.hasText(b)
        && std::equal(
            table.sketchOf(a), table.sketchOf(a) + PageSimilarity::SketchSize, other.sketchOf(b));
}

} // namespace

// How a page is read into words, shingles and a sketch, stretches of the sources read once, and
// every tuned way against the reference.
class TestPageSimilarity : public QObject
{
    Q_OBJECT

private slots:
    // QtTest pairs a slot ending in _data with the slot of the same name without it, and runs that
    // one once for each row.
    void words_data();
    void words();
    void wordsAtEveryPlaceInTheWindow();
    void shingles_data();
    void shingles();
    void keptStretchesReadAsTheWholePage_data();
    void keptStretchesReadAsTheWholePage();
    void keptStretchesInAVariedRun();
    void tunedWaysGiveTheReference_data();
    void tunedWaysGiveTheReference();
};

void TestPageSimilarity::words_data()
{
    QTest::addColumn<QByteArray>("page");
    QTest::addColumn<QByteArrayList>("expected");

    QTest::newRow("markup dropped") << QByteArray("<p class=\"x\">Hello <b>big</b>\nWorld</p>")
                                    << QByteArrayList {"hello", "big", "world"};
    QTest::newRow("comments dropped")
        << QByteArray("a <!-- b <p>c</p> --> d") << QByteArrayList {"a", "d"};
    // The end tag may hold a space, and the tag name may be in capitals. scripts is another name
    // than script, so its v is still read.
    QTest::newRow("script and style contents dropped") << QByteArray(
        "x<script type=\"text/javascript\">var y = \"<p>\";</script >z"
        "<STYLE>p {}</STYLE>w<scripts>v</scripts>") << QByteArrayList {"x", "z", "w", "v"};
    QTest::newRow("attribute value holding a greater-than sign") << QByteArray(
        "<a title=\"1 > 2\" alt='3>4'>link</a> it's") << QByteArrayList {"link", "it", "s"};
    // The quote in b"c follows no equals sign, so the next '>' ends the tag and d is text. Spaces
    // around an equals sign do not matter: the '>' in "1 > 2" stays inside its value.
    QTest::newRow("a quote opens a value only after an equals sign")
        << QByteArray("<a title = \"1 > 2\" b\"c>d</a> <i x='>'>e") << QByteArrayList {"d", "e"};
    QTest::newRow("long words, gaps and tags read across many bytes")
        << QByteArray("Supercalifragilisticexpialidocious                                 "
                      "<span class=\"a-long-class-name > indeed\" data-x='y'>Tail123Word</span>")
        << QByteArrayList {"supercalifragilisticexpialidocious", "tail123word"};
    QTest::newRow("code between <? and ?> dropped")
        << QByteArray("a <?php if ($b > 1) echo 'c'; ?> d") << QByteArrayList {"a", "d"};
    QTest::newRow("less-than sign that starts no tag is text")
        << QByteArray("1 < 2 <3") << QByteArrayList {"1", "2", "3"};
    // A decoded letter joins its neighbours: &#233; completes café, and &#x41; before B gives ab.
    // Zero gives no word, and 1114112, which is 0x110000 and one past the last Unicode code point,
    // splits x from y.
    QTest::newRow("numeric references decoded") << QByteArray("caf&#233; &#x41;B &#0; x&#1114112;y")
                                                << QByteArrayList {"caf\xc3\xa9", "ab", "x", "y"};
    QTest::newRow("named references separate words")
        << QByteArray("fish&amp;chips&nbsp;now & then &no")
        << QByteArrayList {"fish", "chips", "now", "then", "no"};
    // The literals are cut after \x9f because a hex escape takes in all hex digits that follow,
    // and the next letter, e, is one.
    QTest::newRow("lower case in every script")
        << QByteArray("\xc3\x84RGER Stra\xc3\x9f"
                      "e \xce\xa3\xce\x9f\xce\xa6\xce\x99\xce\x91 "
                      "\xd0\x9c\xd0\xbe\xd1\x81\xd0\xba\xd0\xb2\xd0\xb0")
        << QByteArrayList {"\xc3\xa4rger",
               "stra\xc3\x9f"
               "e",
               "\xcf\x83\xce\xbf\xcf\x86\xce\xb9\xce\xb1",
               "\xd0\xbc\xd0\xbe\xd1\x81\xd0\xba\xd0\xb2\xd0\xb0"};
    QTest::newRow("combining marks stay in their word")
        << QByteArray("\xe0\xa4\xa8\xe0\xa4\xae\xe0\xa4\xb8\xe0\xa5\x8d\xe0\xa4\xa4\xe0\xa5\x87 "
                      "e\xcc\x81t\xc3\xa9")
        << QByteArrayList {
               "\xe0\xa4\xa8\xe0\xa4\xae\xe0\xa4\xb8\xe0\xa5\x8d\xe0\xa4\xa4\xe0\xa5\x87",
               "e\xcc\x81t\xc3\xa9"};
    QTest::newRow("letters and digits run together, signs separate")
        << QByteArray("abc123 x-y z_w 4.5 \xe2\x80\x94 q")
        << QByteArrayList {"abc123", "x", "y", "z", "w", "4", "5", "q"};
    // 0xff, the lead byte 0xc3 followed by '(' instead of a continuation byte, and ed a0 80, which
    // would encode the surrogate U+D800, each end the word before them.
    QTest::newRow("bytes that are not UTF-8 separate words") << QByteArray(
        "ab\xff"
        "cd\xc3(ef\xed\xa0\x80gh") << QByteArrayList {"ab", "cd", "ef", "gh"};
    QTest::newRow("unclosed comment hides the rest")
        << QByteArray("a <!-- b c") << QByteArrayList {"a"};
    QTest::newRow("unclosed script hides the rest")
        << QByteArray("a <script>b c") << QByteArrayList {"a"};
    QTest::newRow("no text") << QByteArray("<p> <br/> </p>") << QByteArrayList {};
}

void TestPageSimilarity::words()
{
    QFETCH(QByteArray, page);
    QFETCH(QByteArrayList, expected);

    QCOMPARE(PageSimilarity::words(page), expected);
}

// Words and tags read the same wherever they start: each of them, moved a byte at a time,
// reads the same.
void TestPageSimilarity::wordsAtEveryPlaceInTheWindow()
{
    // The quoted value at the end is not closed, so the last tag swallows w and the expected list
    // stops at abcd. That word comes from ab&#67;d, where the reference gives a C that is then
    // lowered.
    const QByteArray text = "<a href='x>y.php' title = \"1 > 2\">Link Text</a> b\"c>d "
                            "<i x='>'>e</i><br>Averyveryverylongwordthatrunsonandon 1 < 2 "
                            "<script>var z = '<p>';</script>caf\xc3\xa9 fish&amp;chips "
                            "ab&#67;d <p class=\"unclosed>w";
    const QByteArrayList expected {"link", "text", "b", "c", "d", "e",
        "averyveryverylongwordthatrunsonandon", "1", "2", "caf\xc3\xa9", "fish", "chips", "abcd"};
    for (int shift = 0; shift < 140; ++shift) {
        const QByteArray page = QByteArray(shift, ' ') + text;
        QCOMPARE(PageSimilarity::words(page), expected);
        // The text starts with '<', which ends the run of x, so the run is one word after w and
        // mid(2) drops both. With a shift of 0 there is no run and only w is dropped.
        QCOMPARE(
            PageSimilarity::words("w " + QByteArray(shift, 'x') + text).mid(shift == 0 ? 1 : 2),
            expected);
    }
}

void TestPageSimilarity::shingles_data()
{
    QTest::addColumn<QByteArray>("page");
    QTest::addColumn<QByteArray>("same"); // a page with the same shingles
    QTest::addColumn<QByteArray>("other"); // a page sharing none
    QTest::addColumn<int>("count");

    // A shingle is five words in a row, so six words give 6 - 5 + 1 = 2. Swapping the last two
    // words changes both, which is why the other page shares none.
    QTest::newRow("six words make two shingles")
        << QByteArray("a b c d e f") << QByteArray("<p>A</p> b <i>C</i> d, e; F.")
        << QByteArray("a b c d f e") << 2;
    // Eight words give four windows of the same five, counted once. Four words are too few for a
    // window and make one shingle of their own, unlike that of five.
    QTest::newRow("a repeated shingle counts once")
        << QByteArray("x x x x x x x x") << QByteArray("x x x x x") << QByteArray("x x x x") << 1;
    QTest::newRow("two words make one shingle")
        << QByteArray("blue widgets") << QByteArray("Blue <b>Widgets</b>")
        << QByteArray("red widgets") << 1;
    QTest::newRow("words written out and from references count alike")
        << QByteArray("Alpha beta gamma delta Extraordinarily")
        << QByteArray("&#65;lpha beta gamma delta &#x45;XTRAORDINARILY")
        << QByteArray("alpha beta gamma delta extraordinary") << 1;
    QTest::newRow("no word makes none")
        << QByteArray("<p></p>") << QByteArray("...") << QByteArray("one") << 0;
}

void TestPageSimilarity::shingles()
{
    QFETCH(QByteArray, page);
    QFETCH(QByteArray, same);
    QFETCH(QByteArray, other);
    QFETCH(int, count);

    const std::vector<quint64> mine = PageSimilarity::shingles(page);
    QCOMPARE(int(mine.size()), count);
    // Whole vectors are compared, so the shingles must come in the same order too, whatever the
    // markup around the words.
    QCOMPARE(PageSimilarity::shingles(same), mine);
    const std::vector<quint64> theirs = PageSimilarity::shingles(other);
    QVERIFY(
        std::find_first_of(mine.begin(), mine.end(), theirs.begin(), theirs.end()) == mine.end());
}

void TestPageSimilarity::keptStretchesReadAsTheWholePage_data()
{
    // A stretch of the sources set in a page between before and after, copies times ("<hr>"
    // between): taken, whether the reader can go past it as read alone (from its start, with no
    // word, tag or reference under way there). Either way the sketch is the whole page's.
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<QByteArray>("stretch");
    QTest::addColumn<QByteArray>("after");
    QTest::addColumn<int>("copies");
    QTest::addColumn<bool>("taken");
    const QByteArray w = fortyWords(0);
    QTest::newRow("between paragraphs")
        << QByteArray("<p>Opening words here</p>\n") << "<h2>Title</h2>\n<p>" + w + "</p>\n"
        << QByteArray("<p>closing words</p>") << 1 << true;
    QTest::newRow("twice") << QByteArray("<p>Opening words</p>") << "<p>" + w + "</p>"
                           << QByteArray("<p>closing</p>") << 2 << true;
    // The leading space ends lead, so no word is under way at the start. At the other end the word
    // ending runs on into the page, which does not keep the stretch from being taken.
    QTest::newRow("words run on at its end")
        << QByteArray("<p>lead") << " " + w + "end" << QByteArray("ing and more</p>") << 1 << true;
    QTest::newRow("a word runs into its start")
        << QByteArray("<p>lead") << "in" + w << QByteArray("</p>") << 1 << false;
    QTest::newRow("a word beyond ASCII is under way at its start")
        << QByteArray("<p>café") << "<b>" + w << QByteArray("</b></p>") << 1 << false;
    // A stretch that closes a tag before opening one is entered past that '>'.
    QTest::newRow("a tag runs into it")
        << QByteArray("<a title=\"") << "x\">" + w << QByteArray("</a>") << 1 << true;
    // The comment hides a0 to a39 and leaves a100 to a139 shown. The two sets differ, so counting
    // the hidden words or losing the shown ones would change the sketch.
    QTest::newRow("a comment runs into it")
        << QByteArray("<p>a b</p><!-- ") << w + "-->" + fortyWords(100) << QByteArray() << 1
        << true;
    // The first '>' stands inside the title value. Entering past it would read 0, href and x as
    // text, so the stretch must not be taken.
    QTest::newRow("a tag with a quoted '>' runs into it")
        << QByteArray("<a title=\"") << "1 > 0\" href=\"x\">" + w << QByteArray("</a>") << 1
        << false;
    // The '>' after x closes nothing, because the page is inside a comment there. Entering past it
    // would bring in the words of w, which the comment hides.
    QTest::newRow("a comment holding the end of a tag runs into it")
        << QByteArray("<!-- <a title=\"") << "x\">" + w + "-->" << QByteArray("<p>a b</p>") << 1
        << false;
    QTest::newRow("a script runs into it")
        << QByteArray("<script>var s = '") << w + "';</script><p>" + fortyWords(100)
        << QByteArray("</p>") << 1 << false;
    // The two parts make é together and so the word café. Read from its own start, the stretch
    // would give the word e9.
    QTest::newRow("a reference runs into it")
        << QByteArray("<p>caf&#x") << "E9;" + w << QByteArray("</p>") << 1 << false;
    // The page completes the reference to &#x41;, a letter that neither side holds alone.
    QTest::newRow("a reference runs out of it")
        << QByteArray("<p>") << w + "&#x4" << QByteArray("1; more words</p>") << 1 << true;
    QTest::newRow("a tag runs out of it")
        << QByteArray("<p>") << w + "<div class=\"x" << QByteArray("\">words</div>") << 1 << true;
    QTest::newRow("a comment runs out of it") << QByteArray("<p>") << w + "<!-- hidden"
                                              << QByteArray(" words --> shown</p>") << 1 << true;
    QTest::newRow("letters beyond ASCII at its edges")
        << QByteArray("<p>Grüße ") << "größer" + w + "Übung" << QByteArray("straße</p>") << 1
        << true;
    QTest::newRow("a whole page") << QByteArray() << "<p>" + w + "</p>" << QByteArray() << 1
                                  << true;
}

void TestPageSimilarity::keptStretchesReadAsTheWholePage()
{
    QFETCH(QByteArray, before);
    QFETCH(QByteArray, stretch);
    QFETCH(QByteArray, after);
    QFETCH(int, copies);
    QFETCH(bool, taken);
    QByteArray page = before;
    std::vector<SourceStretch> slices;
    for (int i = 0; i < copies; ++i) {
        page += i > 0 ? "<hr>" : "";
        // The offset is the page's size before the stretch is appended, and the pointer leads to
        // stretch itself, not to the copy in the page. constData does not detach, so the array
        // handed to setSources shares this buffer.
        slices.push_back({page.size(), stretch.constData(), stretch.size()});
        page += stretch;
    }
    page += after;

    PageSimilarity similarity(4, 85);
    similarity.setSources({stretch});
    // Seen once, the stretch is read with its page; seen again, it is kept and then taken.
    for (int i = 0; i < 3; ++i)
        similarity.add(i, page, slices);
    similarity.add(3, page);
    const SketchStore &table = similarity.sketches();
    for (int i = 0; i < 3; ++i)
        QVERIFY2(sameSketch(table, i, table, 3), qPrintable(QStringLiteral("page %1").arg(i)));
    // Without this check, four pages wrongly read as empty could agree with each other and pass.
    QVERIFY(table.hasText(3));
    QCOMPARE(similarity.stretchesTaken() > 0, taken);
}

void TestPageSimilarity::keptStretchesInAVariedRun()
{
    // Pages of paragraphs drawn from a stock of sources, each paragraph a stretch of them, with
    // words of the page's own between, sketched on four threads at once: the sketches are those
    // of the pages read whole, and stretches not of the sources (a copy of one) are read with
    // their pages.
    std::mt19937 generator(1712);
    QByteArrayList stock;
    for (int p = 0; p < 8; ++p)
        stock.append("<div class=\"p\"><p>" + fortyWords(p * 100) + "</p></div>\n");
    const QByteArray copied = stock.at(0) + ""; // the same bytes in a buffer of its own
    constexpr int Pages = 80;
    QByteArrayList pages;
    std::vector<std::vector<SourceStretch>> slices(Pages);
    for (int page = 0; page < Pages; ++page) {
        QByteArray text = "<html><body><h1>page " + QByteArray::number(page) + "</h1>";
        for (int i = 0, n = 1 + int(generator() % 5); i < n; ++i) {
            // Both choices are lvalues of the same const type, so this refers to the chosen array
            // without copying it. The pointer stored below therefore lies in stock or in copied,
            // which both outlive the threads.
            const QByteArray &paragraph
                = generator() % 9 == 0 ? copied : stock.at(int(generator() % 8));
            slices[size_t(page)].push_back({text.size(), paragraph.constData(), paragraph.size()});
            text += paragraph + "<p>own " + QByteArray::number(generator() % 1000) + "</p>";
        }
        pages.append(text + "</body></html>");
    }
    PageSimilarity withStretches(Pages, 85);
    SimilarityReference whole(Pages, 85);
    withStretches.setSources({stock.begin(), stock.end()});
    std::vector<std::thread> threads;
    // Thread t adds pages t, t + 4, t + 8 and so on, so no page is added twice. t is captured by
    // value because the loop goes on changing it.
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            for (int page = t; page < Pages; page += 4)
                withStretches.add(page, pages.at(page), slices[size_t(page)]);
        });
    }
    for (int page = 0; page < Pages; ++page)
        whole.add(page, pages.at(page));
    // Joined before the first check: a failing QVERIFY2 leaves the function, and destroying a
    // thread that is still joinable ends the program.
    for (std::thread &thread : threads)
        thread.join();
    for (int page = 0; page < Pages; ++page)
        QVERIFY2(sameSketch(withStretches.sketches(), page, whole.sketches(), page),
            qPrintable(QStringLiteral("page %1").arg(page)));
    // Pages hold 1 to 5 paragraphs, about three on average, and some eight in nine come from the
    // stock, so roughly 210 stretches could be taken. Asking for more than 80 leaves room for
    // those read with their page first.
    QVERIFY(withStretches.stretchesTaken() > Pages);
}

void TestPageSimilarity::tunedWaysGiveTheReference_data()
{
    QTest::addColumn<bool>("stretchesReadOnce");
    QTest::addColumn<bool>("searchAsksAhead");
    QTest::addColumn<int>("addingThreads");
    QTest::addColumn<int>("searchThreads");

    QTest::newRow("the plain ways on one thread") << false << false << 1 << 1;
    QTest::newRow("stretches read once") << true << false << 1 << 1;
    QTest::newRow("sketches asked for ahead of the search") << false << true << 1 << 1;
    QTest::newRow("both, pages added on four threads, bands searched on three")
        << true << true << 4 << 3;
    QTest::newRow("both, bands searched on more threads than there are bands")
        << true << true << 1 << 64;
}

// Every tuned way against the plain one, on the same pages: a run of pages made of stretches of
// the sources with words of their own between, some unlike the rest, many near copies of each
// other (buckets too large to compare whole). The sketches and the summary must be the
// reference's, to the byte.
void TestPageSimilarity::tunedWaysGiveTheReference()
{
    QFETCH(bool, stretchesReadOnce);
    QFETCH(bool, searchAsksAhead);
    QFETCH(int, addingThreads);
    QFETCH(int, searchThreads);

    std::mt19937 generator(4242);
    QByteArrayList stock;
    for (int p = 0; p < 10; ++p)
        stock.append("<div><p>" + fortyWords(p * 100) + "</p></div>\n");
    constexpr int Pages = 160;
    QByteArrayList pages;
    std::vector<std::vector<SourceStretch>> slices(Pages);
    for (int page = 0; page < Pages; ++page) {
        // Every third page, 54 of the 160, repeats stock paragraphs 0 to 5 under the heading "page
        // 0". Pages 3 and 6 differ in their last word alone: 254 words make 250 shingles each, 249
        // of them shared out of 251, about 99 %.
        const bool copy = page % 3 == 0; // the same paragraphs and a word of its own
        QByteArray text = "<html><body><h1>page " + QByteArray::number(copy ? 0 : page) + "</h1>";
        for (int i = 0, n = copy ? 6 : 1 + int(generator() % 5); i < n; ++i) {
            const QByteArray &paragraph = stock.at(copy ? i : int(generator() % stock.size()));
            slices[size_t(page)].push_back({text.size(), paragraph.constData(), paragraph.size()});
            const int own = copy ? (i == n - 1 ? page : i) : int(generator() % 1000);
            text += paragraph + "<p>own " + QByteArray::number(own) + "</p>";
        }
        // Pages 0, 11, 22 and so on end in forty words found on no other page: page 11 gets a5550
        // to a5589, page 22 a6100 to a6139, while the stock stops at a939.
        pages.append(text + (page % 11 == 0 ? fortyWords(5000 + page * 50) : QByteArray())
            + "</body></html>");
    }
    SimilarityReference reference(Pages, 90);
    for (int page = 0; page < Pages; ++page)
        reference.add(page, pages.at(page));

    PageSimilarity tuned(Pages, 90);
    tuned.setSources({stock.begin(), stock.end()});
    tuned.setStretchesReadOnce(stretchesReadOnce);
    tuned.setSearchAsksAhead(searchAsksAhead);
    std::vector<std::thread> threads;
    for (int t = 0; t < addingThreads; ++t) {
        threads.emplace_back([&, t] {
            for (int page = t; page < Pages; page += addingThreads)
                tuned.add(page, pages.at(page), slices[size_t(page)]);
        });
    }
    for (std::thread &thread : threads)
        thread.join();
    // The stretches are passed in whatever the switch says, so with it off this shows that none
    // was taken.
    QCOMPARE(tuned.stretchesTaken() > 0, stretchesReadOnce);
    for (int page = 0; page < Pages; ++page) {
        QVERIFY2(sameSketch(tuned.sketches(), page, reference.sketches(), page),
            qPrintable(QStringLiteral("page %1").arg(page)));
    }
    const SimilaritySummary expected = reference.finish();
    // A group of near copies far larger than a bucket compared whole, among others.
    QVERIFY(expected.pagesAtLimit > 4 * SimilarityReference::WholeBucket);
    // Some page must also fall short of the limit of 90, so that the summaries compared do not
    // describe near copies alone.
    QVERIFY(expected.nearestMin < 90);
    QCOMPARE(tuned.finish(searchThreads), expected);
}

// This main sets up no application object. The moc file is included below because the class with
// Q_OBJECT is defined in this source file.
QTEST_APPLESS_MAIN(TestPageSimilarity)
#include "tst_pagesimilarity.moc"
