/*
 * Pins down two functions on text with groups such as {red|blue}: spin, which puts one alternative
 * in place of a group, and brokenBraces, which lists unmatched braces that have a bar of their
 * own. The exact spin tests pass a chooser with scripted answers, so both the output and the
 * questions asked can be compared. The statistical ones pass a RandomSource from choiceStream
 * instead, with fixed seeds and one stream per position. A close brace pairs with the nearest open
 * one, and a pair counts as a group only if a bar lies directly inside it.
 */
#include "engine/compose/SpunText.h"

#include <QHash>
#include <QSet>
#include <QTest>

using namespace zelvaro;

namespace {

// Answers the spinner from a script and records the counts it was asked about.
struct ScriptedChoices
{
    QList<int> script;
    QList<int> asked;

    // The returned function keeps a pointer to this object, which must therefore outlive it.
    SpunText::Chooser chooser()
    {
        return [this](int count) {
            asked.append(count);
            // The count was appended just before, so size() - 1 is the index of this question.
            // Once the script runs out the answer is 0, the first alternative.
            return script.value(asked.size() - 1, 0);
        };
    }
};

using Braces = QList<SpunText::BrokenBrace>;

} // namespace

namespace zelvaro::SpunText {
// QCOMPARE finds this overload through the namespace of BrokenBrace and frees the returned array
// itself, so it has to come from QTest::toString or new[].
char *toString(const BrokenBrace &brace)
{
    return QTest::toString(QByteArray(1, brace.brace) + " at " + QByteArray::number(brace.offset)
        + ", line " + QByteArray::number(brace.line));
}
} // namespace zelvaro::SpunText

class TestSpunText : public QObject
{
    Q_OBJECT

private slots:
    void spin_data();
    void spin();
    void textWithoutGroupIsReturnedAsItIs_data();
    void textWithoutGroupIsReturnedAsItIs();
    void deepNesting();
    void everyAlternativeIsReached_data();
    void everyAlternativeIsReached();
    void alternativesAreEquallyLikely();
    void sameStreamSameText();
    void brokenBraces_data();
    void brokenBraces();
};

void TestSpunText::spin_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QList<int>>("choices");
    QTest::addColumn<QByteArray>("expected");
    QTest::addColumn<QList<int>>("asked"); // the number of alternatives of each group drawn

    QTest::newRow("first of two") << QByteArray("a {red|blue} car") << QList<int> {0}
                                  << QByteArray("a red car") << QList<int> {2};
    QTest::newRow("last of three")
        << QByteArray("{one|two|three}") << QList<int> {2} << QByteArray("three") << QList<int> {3};
    QTest::newRow("empty alternative taken")
        << QByteArray("{|very }good") << QList<int> {0} << QByteArray("good") << QList<int> {2};
    QTest::newRow("empty alternative not taken") << QByteArray("{|very }good") << QList<int> {1}
                                                 << QByteArray("very good") << QList<int> {2};
    QTest::newRow("only empty alternatives")
        << QByteArray("x{||}y") << QList<int> {1} << QByteArray("xy") << QList<int> {3};
    // The answer 0 takes "a {b|c}" from the outer pair, and 1 then takes c from the inner one.
    QTest::newRow("nested group in the alternative taken")
        << QByteArray("{a {b|c}|d}") << QList<int> {0, 1} << QByteArray("a c") << QList<int> {2, 2};
    QTest::newRow("a later alternative's nested group is its own")
        << QByteArray("{a {b|c}|d {e|f}}") << QList<int> {1, 0} << QByteArray("d e")
        << QList<int> {2, 2};
    QTest::newRow("nested group in an alternative not taken draws nothing")
        << QByteArray("{a {b|c}|d}!") << QList<int> {1} << QByteArray("d!") << QList<int> {2};
    QTest::newRow("groups drawn left to right")
        << QByteArray("{a|b} and {c|d|e}") << QList<int> {1, 2} << QByteArray("b and e")
        << QList<int> {2, 3};
    // The answer 0 takes {a|b}, 1 takes b from it, and only then does 0 take d from the second
    // group.
    QTest::newRow("nested groups drawn depth first")
        << QByteArray("{{a|b}|c} {d|e}") << QList<int> {0, 1, 0} << QByteArray("b d")
        << QList<int> {2, 2, 2};
    QTest::newRow("alternatives across lines")
        << QByteArray("{line one\r\n|line two\r\n}end") << QList<int> {1}
        << QByteArray("line two\r\nend") << QList<int> {2};
    QTest::newRow("braces without a bar stay")
        << QByteArray("p {color:red} a {b}") << QList<int> {} << QByteArray("p {color:red} a {b}")
        << QList<int> {};
    QTest::newRow("group inside braces without a bar")
        << QByteArray("p {x {a|b}}") << QList<int> {1} << QByteArray("p {x b}") << QList<int> {2};
    QTest::newRow("bar of an inner group does not make the outer one a group")
        << QByteArray("{x {a|b} y}") << QList<int> {0} << QByteArray("{x a y}") << QList<int> {2};
    QTest::newRow("alternative holding braces without a bar")
        << QByteArray("{p {x}|q}") << QList<int> {0} << QByteArray("p {x}") << QList<int> {2};
    // Its alternatives are "return a", an empty one and "b;", so the answer 2 puts b; right after
    // f().
    QTest::newRow("a script's braces holding bars are a group too")
        << QByteArray("f(){return a||b;}") << QList<int> {2} << QByteArray("f()b;")
        << QList<int> {3};
    QTest::newRow("bar outside braces stays")
        << QByteArray("a|b {c|d}") << QList<int> {0} << QByteArray("a|b c") << QList<int> {2};
    QTest::newRow("lone open brace stays")
        << QByteArray("a{b|c") << QList<int> {} << QByteArray("a{b|c") << QList<int> {};
    QTest::newRow("lone close brace stays")
        << QByteArray("a}b|c") << QList<int> {} << QByteArray("a}b|c") << QList<int> {};
    // The close brace pairs with the nearest open one, so {b|c} is the group and the first brace
    // and bar stay text.
    QTest::newRow("unclosed brace before a group")
        << QByteArray("{a|{b|c}") << QList<int> {1} << QByteArray("{a|c") << QList<int> {2};
    QTest::newRow("unclosed brace before a group in braces")
        << QByteArray("{{a|b}") << QList<int> {0} << QByteArray("{a") << QList<int> {2};
    QTest::newRow("extra close brace after a group")
        << QByteArray("{a|b}|c}") << QList<int> {0} << QByteArray("a|c}") << QList<int> {2};
    QTest::newRow("close brace before the group's open")
        << QByteArray("}{a|b}{") << QList<int> {1} << QByteArray("}b{") << QList<int> {2};
    QTest::newRow("nested braces without bars around a group")
        << QByteArray("{{{{a|b}}}}") << QList<int> {1} << QByteArray("{{{b}}}") << QList<int> {2};
}

void TestSpunText::spin()
{
    QFETCH(QByteArray, text);
    QFETCH(QList<int>, choices);
    QFETCH(QByteArray, expected);
    QFETCH(QList<int>, asked);

    ScriptedChoices script {choices, {}};
    QCOMPARE(SpunText::spin(text, script.chooser()), expected);
    // Equal text alone would not show a draw made for a nested group that is dropped, which would
    // shift the random stream for later groups.
    QCOMPARE(script.asked, asked);
}

void TestSpunText::textWithoutGroupIsReturnedAsItIs_data()
{
    QTest::addColumn<QByteArray>("text");

    QTest::newRow("no brace") << QByteArray("plain text | with a bar\n");
    QTest::newRow("empty") << QByteArray();
    QTest::newRow("style rules") << QByteArray("<style>p {color:red} a {x:y}</style>");
    QTest::newRow("only unmatched braces and bars") << QByteArray("}a|b{c|d");
    // The length is given because the first byte is 0, where a plain C string would end.
    QTest::newRow("bytes that are not text") << QByteArray("\x00\xff{\x80}|", 6);
}

void TestSpunText::textWithoutGroupIsReturnedAsItIs()
{
    QFETCH(QByteArray, text);

    QByteArray asked;
    const QByteArray spun = SpunText::spin(text, [&asked](int count) {
        asked.append(char('0' + count));
        return 0;
    });
    QCOMPARE(spun, text);
    // Equal bytes are not enough: the result must share the input's buffer, so no copy was made.
    QVERIFY(spun.isSharedWith(text));
    // An entry is added for whatever count comes, so an empty record proves that the chooser was
    // not called.
    QCOMPARE(asked, QByteArray());
}

void TestSpunText::deepNesting()
{
    // Far deeper than a call stack allows, and long runs of braces that match nothing.
    const qsizetype depth = 200000;
    // Only the innermost pair holds the bar; it is replaced by a, so 199,999 braces remain on each
    // side.
    const QByteArray nested = QByteArray(depth, '{') + "a|b" + QByteArray(depth, '}');
    const auto first = [](int) { return 0; };
    QCOMPARE(SpunText::spin(nested, first),
        QByteArray(depth - 1, '{') + "a" + QByteArray(depth - 1, '}'));

    // The one close brace pairs with the last open brace, and the 1,048,576 before it stay.
    // Searching anew from each of them for a partner would take over 10^11 steps.
    const QByteArray opens = QByteArray(1 << 20, '{') + "{x|y}";
    QCOMPARE(SpunText::spin(opens, first), QByteArray(1 << 20, '{') + "x");
    const QByteArray closes = "{x|y}" + QByteArray(1 << 20, '}');
    QCOMPARE(SpunText::spin(closes, first), "x" + QByteArray(1 << 20, '}'));
    QCOMPARE(
        SpunText::brokenBraces(QByteArray(1 << 20, '{') + "|"), Braces({{(1 << 20) - 1, 1, '{'}}));
}

void TestSpunText::everyAlternativeIsReached_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QByteArrayList>("outcomes");

    QTest::newRow("five alternatives")
        << QByteArray("{a|b|c|d|e}") << QByteArrayList {"a", "b", "c", "d", "e"};
    QTest::newRow("empty alternative")
        << QByteArray("{|very }good") << QByteArrayList {"good", "very good"};
    // The rarest outcomes, such as "y 1", have a chance of 1/8 each, so 300 even draws miss one
    // with a probability well below 10^-16.
    QTest::newRow("nested groups") << QByteArray("{x|{y|z}} {1|2}")
                                   << QByteArrayList {"x 1", "x 2", "y 1", "y 2", "z 1", "z 2"};
}

void TestSpunText::everyAlternativeIsReached()
{
    QFETCH(QByteArray, text);
    QFETCH(QByteArrayList, outcomes);

    // Pages of one run: one run seed, a stream per position.
    QSet<QByteArray> seen;
    for (int position = 0; position < 300; ++position) {
        RandomSource random = SpunText::choiceStream(20261217, position);
        seen.insert(SpunText::spin(text, random));
    }
    const QSet<QByteArray> expected(outcomes.begin(), outcomes.end());
    QCOMPARE(seen, expected);
}

void TestSpunText::alternativesAreEquallyLikely()
{
    // 30,000 draws of three: each about 10,000, six standard deviations (82 each) allowed.
    QHash<QByteArray, int> times;
    for (int position = 0; position < 30000; ++position) {
        RandomSource random = SpunText::choiceStream(20261218, position);
        ++times[SpunText::spin("{a|b|c}", random)];
    }
    QCOMPARE(times.size(), 3);
    for (auto it = times.cbegin(); it != times.cend(); ++it)
        QVERIFY2(qAbs(it.value() - 10000) < 500, it.key() + ": " + QByteArray::number(it.value()));
}

void TestSpunText::sameStreamSameText()
{
    QByteArray text;
    // Forty groups give 3^40 possible texts, about 10^19, so two different streams will hardly
    // agree by chance.
    for (int i = 0; i < 40; ++i)
        text += "{a|b|c}";
    const auto spunAt = [&text](quint64 seed, int position) {
        // The source is made anew per call, so equal texts show that seed and position alone
        // settle the draws.
        RandomSource random = SpunText::choiceStream(seed, position);
        return SpunText::spin(text, random);
    };
    QCOMPARE(spunAt(7, 3), spunAt(7, 3));
    QCOMPARE(spunAt(7, 3).size(), 40);
    QCOMPARE_NE(spunAt(7, 3), spunAt(7, 4));
    QCOMPARE_NE(spunAt(7, 3), spunAt(8, 3));
}

void TestSpunText::brokenBraces_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<Braces>("expected");

    QTest::newRow("whole groups and braces") << QByteArray("{a|b} p {x} {c|{d}}") << Braces {};
    QTest::newRow("group never closed") << QByteArray("x {a|b") << Braces {{2, 1, '{'}};
    QTest::newRow("open brace with no bar after it") << QByteArray("p {color:red") << Braces {};
    // The bar belongs to the whole group {a|b}, so the lone brace at offset 0 has none of its own.
    QTest::newRow("bar only inside a later group") << QByteArray("{ x {a|b}") << Braces {};
    QTest::newRow("the later of two open braces owns the bar")
        << QByteArray("{a {b|c") << Braces {{3, 1, '{'}};
    QTest::newRow("close brace with a bar before it") << QByteArray("a|b}") << Braces {{3, 1, '}'}};
    QTest::newRow("close brace after a whole group") << QByteArray("{a|b}}") << Braces {};
    QTest::newRow("each close brace with a bar of its own")
        << QByteArray("a|}b|}") << Braces {{2, 1, '}'}, {5, 1, '}'}};
    // The first close brace uses up the bar before it, so the second, at offset 3, is not
    // reported.
    QTest::newRow("the earlier of two close braces owns the bar")
        << QByteArray("a|}}") << Braces {{2, 1, '}'}};
    QTest::newRow("close and open brace around whole groups")
        << QByteArray("a|}{x|y} {b|") << Braces {{2, 1, '}'}, {9, 1, '{'}};
    QTest::newRow("lines end at CR LF, LF and CR")
        << QByteArray("a\r\nb\nc\rd {x|y") << Braces {{9, 4, '{'}};
    // The line is that of the brace, 2, not that of the bar, 3.
    QTest::newRow("bar lines after the brace")
        << QByteArray("one\n{two\nthree|four\n") << Braces {{4, 2, '{'}};
}

void TestSpunText::brokenBraces()
{
    QFETCH(QByteArray, text);
    QFETCH(Braces, expected);

    QCOMPARE(SpunText::brokenBraces(text), expected);
}

QTEST_APPLESS_MAIN(TestSpunText)
#include "tst_spuntext.moc"
