/*
 * Puts values in the place of %%name%% tokens through PageText and checks the result against a
 * plain search and replace on a byte array. A PageText is made from a page's bytes and a
 * PageTextCache, takes replace calls one after another, and gives the composed bytes through text.
 * The order of the calls matters, since an inserted value can complete a token that a later call
 * looks for. Further tests cover the size at which PageTooLarge is thrown and whether
 * placeholdersIn reports names that replace then fills.
 */
#include "engine/check/RunCheck.h"
#include "engine/compose/PageText.h"

#include <QTest>

#include <random>

using namespace zelvaro;

namespace {

// The obvious way: leftmost occurrence first, no overlaps, inserted text not searched again.
QByteArray replaceAll(const QByteArray &text, const QByteArray &token, const QByteArray &value)
{
    // from moves past the whole token, so its closing percents cannot open the next match: in
    // %%a%%a%% the token %%a%% is found at 0, the search goes on at 5, and a%% is kept as the
    // tail. The token must not be empty, or from would stand still.
    QByteArray out;
    qsizetype from = 0;
    for (qsizetype at; (at = text.indexOf(token, from)) >= 0; from = at + token.size())
        out += text.mid(from, at - from) + value;
    return out + text.mid(from);
}

// The quotes make empty values and spaces at either end visible in a failure report.
QByteArray quoted(const QByteArray &bytes)
{
    return '"' + bytes + '"';
}

} // namespace

class TestPageText : public QObject
{
    Q_OBJECT

private slots:
    void steps_data();
    void steps();
    void sameAsPlainReplacement();
    void placeholdersAreFoundAsReplaceFindsThem_data();
    void placeholdersAreFoundAsReplaceFindsThem();
    void pagesStopAtTheLargestSize_data();
    void pagesStopAtTheLargestSize();
};

void TestPageText::pagesStopAtTheLargestSize_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QByteArray>("value");
    QTest::addColumn<bool>("tooLarge");
    const QByteArray mb(1 << 20, 'x');
    // 40 MiB fits and 300 times 1 MiB does not. The last row's value has 32 MiB, fewer bytes than
    // the one that fits, so the bytes of the page alone do not decide.
    QTest::newRow("one large value fits") << QByteArray("<%%a%%>") << mb.repeated(40) << false;
    QTest::newRow("a value put in 300 times does not")
        << QByteArray("%%a%%").repeated(300) << mb << true;
    // A run and a slice for each piece: a value cut into millions takes more room than bytes.
    QTest::newRow("a value of nothing but percent signs does not")
        << QByteArray("<%%a%%>") << QByteArray(32 << 20, '%') << true;
}

void TestPageText::pagesStopAtTheLargestSize()
{
    QFETCH(QByteArray, text);
    QFETCH(QByteArray, value);
    QFETCH(bool, tooLarge);
    PageTextCache cache;
    PageText page(text, cache);
    bool thrown = false;
    try {
        page.replace("%%a%%", value);
    } catch (const PageTooLarge &) {
        thrown = true;
    }
    QCOMPARE(thrown, tooLarge);
    // After the exception the text is not read. The 5 is the length of %%a%%, put in once: 7 - 5 +
    // 41943040 bytes for the row that fits.
    if (!tooLarge)
        QCOMPARE(page.text().size(), text.size() - 5 + value.size());
}

void TestPageText::steps_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QByteArrayList>("steps"); // token, value, token, value...
    QTest::addColumn<QByteArray>("expected");

    // The first step leaves %%key word%%, made of text from both sides and the inserted space. The
    // percents that closed %%key%% were used up by the token in the middle.
    QTest::newRow("token formed across an insertion")
        << QByteArray("%%key%%contentblock%%word%%")
        << QByteArrayList {"%%contentblock%%", " ", "%%key word%%", "K"} << QByteArray("K");
    QTest::newRow("token formed across two insertions")
        << QByteArray("%%x%%%%y%%")
        << QByteArrayList {"%%x%%", "%%k", "%%y%%", "ey%%", "%%key%%", "K"} << QByteArray("K");
    QTest::newRow("token formed with the text after an insertion")
        << QByteArray("%%t%%b%%") << QByteArrayList {"%%t%%", "%%x", "%%xb%%", "Y"}
        << QByteArray("Y");
    // The percents between a and b serve whichever token is replaced first. Filling %%b%% takes
    // them, so %%a%% is no longer there for the second step.
    QTest::newRow("neighbours sharing percents")
        << QByteArray("%%a%%b%%") << QByteArrayList {"%%b%%", "X", "%%a%%", "Y"}
        << QByteArray("%%aX");
    QTest::newRow("same token sharing percents")
        << QByteArray("%%a%%a%%") << QByteArrayList {"%%a%%", "X"} << QByteArray("Xa%%");
    QTest::newRow("same token a percent apart")
        << QByteArray("%%a%%%a%%") << QByteArrayList {"%%a%%", "X"} << QByteArray("X%a%%");
    QTest::newRow("three percents")
        << QByteArray("%%%a%%") << QByteArrayList {"%%a%%", "X"} << QByteArray("%X");
    QTest::newRow("empty name in a row of percents")
        << QByteArray("%%%%%%%%%") << QByteArrayList {"%%%%", "X"} << QByteArray("XX%");
    QTest::newRow("token cut at the end")
        << QByteArray("x%%a%") << QByteArrayList {"%%a%%", "X"} << QByteArray("x%%a%");
    // Removing %%t%% brings %%a and the last two percents together as %%a%%.
    QTest::newRow("empty value joins the sides")
        << QByteArray("%%a%%t%%%%") << QByteArrayList {"%%t%%", "", "%%a%%", "Y"}
        << QByteArray("Y");
    // The first step must not search its own value, or it would not end. The second step does find
    // the tokens that the first one put in.
    QTest::newRow("value holding the token")
        << QByteArray("%%a%%.%%a%%") << QByteArrayList {"%%a%%", "<%%a%%>", "%%a%%", "Z"}
        << QByteArray("<Z>.<Z>");
    QTest::newRow("value of percents")
        << QByteArray("%%a%%b%%") << QByteArrayList {"%%a%%", "%%", "%%b%%", "Y"}
        << QByteArray("Y");
    const QByteArray longName(40, 'x');
    QTest::newRow("long name between two placeholders")
        << "%%a%%" + longName + "%%b%%" << QByteArrayList {"%%" + longName + "%%", "Y"}
        << QByteArray("%%aYb%%");
    // The inserted x makes a name of 41 bytes, one more than placeholdersIn accepts, and replace
    // still has to fill it.
    QTest::newRow("long name formed across an insertion")
        << "%%" + longName + "%%t%%%%"
        << QByteArrayList {"%%t%%", "x", "%%" + longName + "x%%", "Y"} << QByteArray("Y");
    QTest::newRow("empty page") << QByteArray() << QByteArrayList {"%%a%%", "X"} << QByteArray();
    QTest::newRow("token without the usual shape")
        << QByteArray("%%a%%b%%c%x%") << QByteArrayList {"%%a%%b%%", "X", "%", "-"}
        << QByteArray("Xc-x-");
    QTest::newRow("token not starting with a percent")
        << QByteArray("ab%%a%%") << QByteArrayList {"a", "X"} << QByteArray("ab%%a%%");
}

void TestPageText::steps()
{
    QFETCH(QByteArray, text);
    QFETCH(QByteArrayList, steps);
    QFETCH(QByteArray, expected);

    PageTextCache cache;
    PageText page(text, cache);
    QByteArray plain = text;
    for (qsizetype i = 0; i + 1 < steps.size(); i += 2) {
        page.replace(steps[i], steps[i + 1]);
        // replace leaves a token alone that does not start with a percent, so the plain copy has
        // to skip it too.
        if (steps[i].startsWith('%'))
            plain = replaceAll(plain, steps[i], steps[i + 1]);
        // Reading the text in between must not disturb the later steps.
        QCOMPARE(page.text(), plain);
    }
    QCOMPARE(page.text(), expected);
    QCOMPARE(page.text(), expected);
}

void TestPageText::sameAsPlainReplacement()
{
    // Small pieces rich in percents and in token fragments, so that tokens overlap, get cut,
    // and form across the edges of inserted values.
    const QByteArray pieces[] = {
        "%%", "%", "a", "b", " ", "%%a%%", "%%b%%", "%%ab%%", "%%a b%%", "%%a", "b%%", "ab", "%%%"};
    const QByteArray tokens[] = {"%%a%%", "%%b%%", "%%ab%%", "%%a b%%", "%%%%", "%%a%%b%%"};
    std::mt19937 random(20240611);
    // Gives 0 to n - 1, for n above 0. The remainder is taken by hand because the standard
    // distributions may give other numbers in another library, while mt19937 repeats the same run
    // from its seed.
    const auto below = [&random](int n) { return int(random() % unsigned(n)); };
    const auto draw = [&](int most) {
        QByteArray bytes;
        for (int n = below(most + 1); n > 0; --n)
            bytes += pieces[below(int(std::size(pieces)))];
        return bytes;
    };

    PageTextCache cache;
    for (int round = 0; round < 5000; ++round) {
        const QByteArray text = draw(24);
        PageText page(text, cache);
        // The same bytes in another buffer: a page started from a template seen before.
        PageText again(QByteArray(text.constData(), text.size()), cache);
        // And the very same buffer, as the pools hand a template out.
        PageText shared(text, cache);
        QByteArray plain = text;
        QByteArray log = "text " + quoted(text);
        for (int n = 1 + below(10); n > 0; --n) {
            // The last token, with percents inside, is drawn rarely.
            const QByteArray &token = tokens[below(20) == 0 ? 5 : below(5)];
            const QByteArray value = draw(5);
            log += "\n  " + quoted(token) + " -> " + quoted(value);
            page.replace(token, value);
            again.replace(token, value);
            shared.replace(token, value);
            plain = replaceAll(plain, token, value);
            // Only page is read between steps, about one time in four; again and shared are first
            // read after the last step, so both uses are covered. A difference leaves the loop,
            // and the check below then fails with the steps so far.
            if (below(4) == 0 && page.text() != plain)
                break;
        }
        const auto report = [&](const PageText &got) {
            return QByteArray::number(round) + ": " + log + "\nwant " + quoted(plain) + "\ngot  "
                + quoted(got.text());
        };
        QVERIFY2(page.text() == plain, report(page).constData());
        QVERIFY2(again.text() == plain, report(again).constData());
        QVERIFY2(shared.text() == plain, report(shared).constData());

        // Each slice the page lists holds the bytes found where it says, in page order; only
        // the '%' between runs lies outside them.
        std::vector<PageSlice> slices;
        QCOMPARE(shared.text(slices, 1), plain);
        qsizetype end = 0;
        qsizetype listed = 0;
        for (const PageSlice &slice : slices) {
            QVERIFY2(slice.offset >= end, report(shared).constData());
            QCOMPARE(QByteArrayView(slice.source, slice.size), plain.mid(slice.offset, slice.size));
            end = slice.offset + slice.size;
            listed += slice.size;
        }
        // Together with the checks in the loop this accounts for the whole page: for ab%%% it is 2
        // bytes listed and 3 percents, 5 in all.
        QCOMPARE(listed + plain.count('%'), plain.size());
    }
}

void TestPageText::placeholdersAreFoundAsReplaceFindsThem_data()
{
    QTest::addColumn<QByteArray>("page");
    QTest::addColumn<QByteArrayList>("placeholders");

    QTest::newRow("each once, in order of first appearance") << QByteArray(
        "%%article%% %%key word%% %%article%%") << QByteArrayList {"%%article%%", "%%key word%%"};
    QTest::newRow("two sharing their percent signs are both places")
        << QByteArray("%%a%%b%%") << QByteArrayList {"%%a%%", "%%b%%"};
    QTest::newRow("a third percent sign before a name")
        << QByteArray("%%%x%%") << QByteArrayList {"%%x%%"};
    QTest::newRow("plus, minus, digits and underscores")
        << QByteArray("%%random+keyword1%%%%my_block-2%%")
        << QByteArrayList {"%%random+keyword1%%", "%%my_block-2%%"};
    // The two percents before and after the middle space do not make a placeholder either, as that
    // name would be a single space.
    QTest::newRow("a name cannot start or end with a space")
        << QByteArray("%% spaced%% %%spaced %%") << QByteArrayList {};
    QTest::newRow("percentages and style rules are not names")
        << QByteArray("width: 100%%; 50%% of {color:red}%%") << QByteArrayList {};
    QTest::newRow("a 40-byte name is the longest")
        << QByteArray("%%" + QByteArray(40, 'n') + "%% %%" + QByteArray(41, 'o') + "%%")
        << QByteArrayList {"%%" + QByteArray(40, 'n') + "%%"};
    // replace does accept %%%% as a token; it is just not reported as a placeholder.
    QTest::newRow("an empty name is not a placeholder") << QByteArray("%%%%") << QByteArrayList {};
    QTest::newRow("a page without placeholders") << QByteArray("plain text") << QByteArrayList {};
}

void TestPageText::placeholdersAreFoundAsReplaceFindsThem()
{
    QFETCH(QByteArray, page);
    QFETCH(QByteArrayList, placeholders);

    const QList<QByteArray> found = placeholdersIn(page);
    QCOMPARE(found, placeholders);
    // Every place reported is one that composing fills.
    for (const QByteArray &token : found) {
        // A fresh page for each token, because filling one can use up the percents of the next:
        // %%a%%b%% becomes filledb%% after the first.
        PageTextCache cache;
        PageText text(page, cache);
        QVERIFY2(text.replace(token, QByteArrayView("filled")), token.constData());
    }
}

QTEST_GUILESS_MAIN(TestPageText)
#include "tst_pagetext.moc"
