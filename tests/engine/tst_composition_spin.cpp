/*
 * Composes pages from templates, articles, content blocks, lines and keywords, and checks that
 * brace groups are replaced by one of their alternatives when spin is on. The table test feeds one
 * source of each kind through CompositionFixture and compares exact bytes. The other tests use
 * VariedRun, which writes several sources to a temporary folder, fills the pools from them, and
 * composes a page for each keyword plus an index page with a given seed. Comparing those lists,
 * with and without spin or across seeds, shows which choices depend on what.
 */
#include "common/CompositionFixture.h"
#include "common/TestFiles.h"
#include "engine/compose/PageComposer.h"
#include "engine/run/RunSources.h"

#include <QHash>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

using namespace zelvaro;
using namespace zelvaro::test;

// Spin in pages: every group of the sources spun, what goes in as typed left alone, and the
// same choices for the same seed.
class TestCompositionSpin : public QObject
{
    Q_OBJECT

private slots:
    void spinInPages_data();
    void spinInPages();
    void spinKeepsEveryOtherChoice();
    void spinReachesEveryAlternative();
    void spinGivesTheSamePagesForTheSameSeed();
};

void TestCompositionSpin::spinInPages_data()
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
    // An alternative may be empty: the group holding just a bar vanishes, so "day" follows the
    // space directly.
    QTest::newRow("a group in the template is spun")
        << true << QByteArray("<p>{good|good} {|}day</p>") << art << blk << ln << "k"
        << "" << QByteArray("<p>good day</p>");
    QTest::newRow("nested groups are spun")
        << true << QByteArray("{x {y|y}|x y}!") << art << blk << ln << "k"
        << "" << QByteArray("x y!");
    QTest::newRow("braces without a bar stay, groups inside them are spun")
        << true << QByteArray("p {color:red} q {a {b|b}}") << art << blk << ln << "k"
        << "" << QByteArray("p {color:red} q {a b}");
    // The first closing brace ends the c group; the second has no partner and stays, as does the a
    // group that is not closed.
    QTest::newRow("unmatched braces stay")
        << true << QByteArray("x {c|c}} {a|a") << art << blk << ln << "k"
        << "" << QByteArray("x c} {a|a");
    QTest::newRow("groups in the content block, the lines and the article are spun")
        << true << QByteArray("%%contentblock%%/%%randomtext%%/%%article%%")
        << QByteArray("{a|a}rt") << QByteArray("{b|b}lk") << QByteArray("{l|l}ine") << "k"
        << "" << QByteArray("blk/line/art");
    // Sources are spun one by one, not as the joined page, where the two halves would form a whole
    // group and give a or b.
    QTest::newRow("a group does not run from the template into the article")
        << true << QByteArray("{a|%%article%%") << QByteArray("b}") << blk << ln << "k"
        << "" << QByteArray("{a|b}");
    QTest::newRow("the keyword is put in as typed")
        << true << QByteArray("%%random keyword%%") << art << blk << ln << "{k|k}"
        << "" << QByteArray("{k|k}");
    QTest::newRow("the header image tag is put in as typed")
        << true << QByteArray("%%header%%") << art << blk << ln << "k"
        << "{h|h}.png" << QByteArray("<img src='{h|h}.png'>");
    // Had the finished block been spun, the link text would shrink to k. In the address the braces
    // and the bar are escaped as %7B, %7C and %7D.
    QTest::newRow("link blocks are put in as made")
        << true << QByteArray("%%randomlinksverticle%%") << art << blk << ln << "{k|k}"
        << "" << QByteArray("<a href='%7Bk%7Ck%7D.php'>{k|k}</a><br>");
}

void TestCompositionSpin::spinInPages()
{
    QFETCH(bool, spin);
    QFETCH(QByteArray, pageTemplate);
    QFETCH(QByteArray, article);
    QFETCH(QByteArray, block);
    QFETCH(QByteArray, line);
    QFETCH(QString, keyword);
    QFETCH(QString, header);
    QFETCH(QByteArray, expected);
    CompositionFixture f(pageTemplate, article, block, line);
    f.settings.spin = spin;
    // With one keyword in the list, a random keyword or link can only use that one, so the
    // expected bytes are exact.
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
            // The marker, one space, then the group: spinReachesEveryAlternative splits at spaces
            // and takes the second word, so this order must stay.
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
        // Comes last, once the files are written and the settings hold their paths.
        fillPools(settings, pools);
    }

    QList<QByteArray> pages(bool spin, quint64 seed)
    {
        settings.spin = spin;
        // A new composer for each call starts again from the seed, so pages from an earlier call
        // don't affect this one. The result holds 301 entries: one per keyword, then the index
        // page.
        PageComposer composer(settings, pools, seed);
        QList<QByteArray> all;
        for (int i = 0; i < settings.keywords.size(); ++i)
            all.append(composer.composePage(i));
        all.append(composer.composeIndex("I {r|s} %%randomtext%% %%random keyword%%"));
        return all;
    }
};

} // namespace

void TestCompositionSpin::spinKeepsEveryOtherChoice()
{
    VariedRun run;
    const QList<QByteArray> plain = run.pages(false, 7);
    const QList<QByteArray> spun = run.pages(true, 7);
    QCOMPARE(spun.size(), plain.size());
    // Each page with spin is its page without, every group replaced by one of its alternatives.
    for (qsizetype i = 0; i < plain.size(); ++i) {
        // The page without spin becomes a pattern: it is escaped, then each escaped group is
        // turned into a real one, so "A1 {x|y}" accepts "A1 x" or "A1 y" but not "A2 x". A
        // different article, line or keyword in the spun page fails the match.
        QString pattern = QRegularExpression::escape(QString::fromLatin1(plain.at(i)));
        for (const char *group : {"one|two|three", "x|y", "|very ", "p|q", "r|s"}) {
            const QString escaped
                = QRegularExpression::escape(u'{' + QString::fromLatin1(group) + u'}');
            pattern.replace(escaped, u'(' + QString::fromLatin1(group) + u')');
        }
        const QRegularExpression whole(QRegularExpression::anchoredPattern(pattern));
        QVERIFY2(whole.match(QString::fromLatin1(spun.at(i))).hasMatch(),
            qPrintable(QString::fromLatin1(plain.at(i) + " / " + spun.at(i))));
        // A group missing from the list above would stay literal in the pattern and could match
        // unspun; this check catches that.
        QVERIFY(!spun.at(i).contains('{'));
    }
}

void TestCompositionSpin::spinReachesEveryAlternative()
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
    // Source and alternative must vary independently: if both choices are even, a given article
    // meets a given alternative on about 300 / 3 / 2 = 50 pages.
    const QByteArray all = pages.join('\n');
    for (const char *text :
        {"A0 x", "A0 y", "A1 x", "A2 y", "B0 good", "B1 very good", "L3 p", "L9 q"})
        QVERIFY2(all.contains(text), text);
}

void TestCompositionSpin::spinGivesTheSamePagesForTheSameSeed()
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
    // Composes the last page, index 299, straight away; in the first list 299 pages came before
    // it. The whole page is compared, so its choice of sources must not depend on earlier pages
    // either.
    PageComposer alone(run.settings, run.pools, quint64(5));
    QCOMPARE(alone.composePage(299), first.at(299));
}

QTEST_GUILESS_MAIN(TestCompositionSpin)
#include "tst_composition_spin.moc"
