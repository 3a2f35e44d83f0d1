#include "engine/similarity/PageSimilarity.h"

#include <QTest>

#include <algorithm>
#include <cmath>
#include <random>
#include <thread>

using namespace zelvaro;

namespace {

// The exact Jaccard index of two pages' shingle sets, in percent.
double exactJaccard(const QByteArray &a, const QByteArray &b)
{
    const std::vector<quint64> x = PageSimilarity::shingles(a);
    const std::vector<quint64> y = PageSimilarity::shingles(b);
    std::vector<quint64> both;
    std::set_intersection(x.begin(), x.end(), y.begin(), y.end(), std::back_inserter(both));
    const size_t either = x.size() + y.size() - both.size();
    return either == 0 ? 0.0 : 100.0 * double(both.size()) / double(either);
}

// A page whose words are "w" followed by each number, wrapped in some markup.
QByteArray pageOfWords(const QList<int> &numbers)
{
    QByteArray page = "<html><head><title>T</title><style>p {margin:0}</style></head><body><p>";
    for (const int n : numbers)
        page += 'w' + QByteArray::number(n) + (n % 7 == 0 ? "</p>\n<p>" : " ");
    return page + "</p></body></html>\n";
}

QList<int> run(int from, int count)
{
    QList<int> numbers;
    for (int i = 0; i < count; ++i)
        numbers.append(from + i);
    return numbers;
}

SimilaritySummary summaryOf(const QByteArrayList &pages, int limit)
{
    PageSimilarity similarity(int(pages.size()), limit);
    for (int i = 0; i < pages.size(); ++i)
        similarity.add(i, pages.at(i));
    return similarity.finish(1);
}

} // namespace

// The estimate of how alike two pages are, each page's nearest, the summary of a run and the
// check's finding.
class TestPageSimilaritySummary : public QObject
{
    Q_OBJECT

private slots:
    void estimateIsNearExactJaccard_data();
    void estimateIsNearExactJaccard();
    void nearestOfAVariedRun();
    void groupsFoundInACrowd();
    void summaryOfIdenticalPages();
    void summaryOfUnrelatedPages();
    void summaryOfShortAndEmptyPages();
    void pagesAddedFromSeveralThreads();
    void finding_data();
    void finding();
};

void TestPageSimilaritySummary::estimateIsNearExactJaccard_data()
{
    QTest::addColumn<int>("shared"); // words of 600 both pages start with
    QTest::addColumn<int>("exact"); // percent

    // 596 shingles each, of which shared - 4 are in both.
    QTest::newRow("identical pages") << 600 << 100;
    QTest::newRow("pages sharing no shingle") << 4 << 0;
    QTest::newRow("pages 30 % alike") << 279 << 30;
    QTest::newRow("pages 60 % alike") << 451 << 60;
    QTest::newRow("pages 90 % alike") << 569 << 90;
}

void TestPageSimilaritySummary::estimateIsNearExactJaccard()
{
    QFETCH(int, shared);
    QFETCH(int, exact);

    // The same overlap in words of many numberings, so that the estimate's error shows.
    for (int numbering = 0; numbering < 40; ++numbering) {
        const int base = numbering * 5000;
        const QByteArray a = pageOfWords(run(base, 600));
        const QByteArray b = pageOfWords(run(base, shared) + run(base + 2000, 600 - shared));
        QCOMPARE(qRound(exactJaccard(a, b)), exact);

        PageSimilarity similarity(2, 85);
        similarity.add(0, a);
        similarity.add(1, b);
        const int estimate = similarity.similarity(0, 1);
        if (exact == 0 || exact == 100)
            QCOMPARE(estimate, exact);
        else if (std::abs(estimate - exact) > 5)
            QFAIL(qPrintable(
                QStringLiteral("numbering %1: estimated %2 %").arg(numbering).arg(estimate)));
    }
}

void TestPageSimilaritySummary::nearestOfAVariedRun()
{
    // Pages made of paragraphs drawn from a shared stock, as templates and articles make them.
    std::mt19937 generator(1217);
    QList<QList<int>> paragraphs;
    for (int p = 0; p < 12; ++p)
        paragraphs.append(run(p * 100, 60));
    QByteArrayList pages;
    for (int page = 0; page < 60; ++page) {
        QList<int> order = run(0, 12);
        std::shuffle(order.begin(), order.end(), generator);
        const int taken = 1 + int(generator() % 6);
        QList<int> words {100000 + page};
        for (int i = 0; i < taken; ++i)
            words += paragraphs.at(order.at(i));
        pages.append(pageOfWords(words));
    }
    const SimilaritySummary summary = summaryOf(pages, 85);

    int checkedHigh = 0;
    for (int a = 0; a < pages.size(); ++a) {
        double nearest = 0;
        for (int b = 0; b < pages.size(); ++b) {
            if (b != a)
                nearest = std::max(nearest, exactJaccard(pages.at(a), pages.at(b)));
        }
        const int found = summary.nearest.at(a);
        // Every estimate is near its pair's index; pairs from 50 % up are all found.
        QVERIFY2(found <= nearest + 5, qPrintable(QStringLiteral("page %1").arg(a)));
        if (nearest >= 50) {
            QVERIFY2(found >= nearest - 5, qPrintable(QStringLiteral("page %1").arg(a)));
            ++checkedHigh;
        }
    }
    // The stock is small enough that many pages have a close neighbour.
    QVERIFY(checkedHigh > 10);
}

void TestPageSimilaritySummary::groupsFoundInACrowd()
{
    // Every page shares a long text with all the others and a second text with the 11 others
    // of its group: groups too large to compare whole, within a crowd that meets in large
    // buckets. Each page must find its group among the crowd.
    constexpr int GroupSize = 12;
    QByteArrayList pages;
    for (int page = 0; page < 300; ++page)
        pages.append(pageOfWords(run(0, 400) + run(10000 + page / GroupSize * 1000, 150)
            + run(900000 + page * 100, 10)));
    const SimilaritySummary summary = summaryOf(pages, 85);

    const double crowd = exactJaccard(pages.at(0), pages.at(GroupSize));
    for (int a = 0; a < pages.size(); ++a) {
        const int mate = a % GroupSize == 0 ? a + 1 : a - 1;
        const double group = exactJaccard(pages.at(a), pages.at(mate));
        QVERIFY(group > crowd + 20);
        QVERIFY2(std::abs(summary.nearest.at(a) - group) <= 5,
            qPrintable(QStringLiteral("page %1: %2 % against %3 %")
                           .arg(a)
                           .arg(summary.nearest.at(a))
                           .arg(group)));
    }
    QCOMPARE(summary.mostAlike.size(), 20);
    for (const SimilarPair &pair : std::as_const(summary.mostAlike))
        QCOMPARE(pair.a / GroupSize, pair.b / GroupSize);
}

void TestPageSimilaritySummary::summaryOfIdenticalPages()
{
    const QByteArrayList pages(6, pageOfWords(run(0, 300)));
    const SimilaritySummary summary = summaryOf(pages, 85);

    SimilaritySummary expected;
    expected.limit = 85;
    expected.pagesAtLimit = 6;
    expected.nearestMin = expected.nearestMedian = expected.nearestMax = 100;
    expected.histogram = {0, 0, 0, 0, 0, 0, 0, 0, 0, 6};
    for (int a = 0; a < 6; ++a) {
        for (int b = a + 1; b < 6; ++b)
            expected.mostAlike.append({a, b, 100});
    }
    expected.nearest = QList<int>(6, 100);
    QCOMPARE(summary, expected);

    // Many copies: each page meets only a few of the others, enough for its nearest.
    const SimilaritySummary many = summaryOf(QByteArrayList(300, pages.at(0)), 85);
    QCOMPARE(many.nearest, QList<int>(300, 100));
    QCOMPARE(many.pagesAtLimit, 300);
    QCOMPARE(many.mostAlike.size(), 20);
    for (qsizetype i = 0; i < many.mostAlike.size(); ++i) {
        const SimilarPair &pair = many.mostAlike.at(i);
        QCOMPARE(pair.percent, 100);
        QVERIFY(pair.a < pair.b);
        if (i > 0) {
            const SimilarPair &before = many.mostAlike.at(i - 1);
            QVERIFY(before.a < pair.a || (before.a == pair.a && before.b < pair.b));
        }
    }
}

void TestPageSimilaritySummary::summaryOfUnrelatedPages()
{
    QByteArrayList pages;
    for (int i = 0; i < 30; ++i)
        pages.append(pageOfWords(run(i * 1000, 200)));
    const SimilaritySummary summary = summaryOf(pages, 85);

    SimilaritySummary expected;
    expected.limit = 85;
    expected.histogram = {30, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    expected.nearest = QList<int>(30, 0);
    QCOMPARE(summary, expected);
}

void TestPageSimilaritySummary::summaryOfShortAndEmptyPages()
{
    const QByteArrayList pages {
        "<h1>Blue widgets</h1>", // 0
        "<p>blue WIDGETS</p>", // 1: the same words
        "<p>red widgets</p>", // 2
        "<img src=\"a.png\">", // 3: no words
        "<img src=\"b.png\">", // 4: no words, as 3
    };
    const SimilaritySummary summary = summaryOf(pages, 50);
    QCOMPARE(summary.nearest, QList<int>({100, 100, 0, 0, 0}));
    QCOMPARE(summary.mostAlike, QList<SimilarPair>({{0, 1, 100}}));
    QCOMPARE(summary.pagesAtLimit, 2);
    // The lower of the middle values of an even count.
    QCOMPARE(summaryOf(pages.mid(1), 50).nearestMedian, 0);
    QCOMPARE(summaryOf(pages.mid(0, 3), 50).nearestMedian, 100);

    // A page never added counts as one without words.
    PageSimilarity similarity(3, 85);
    similarity.add(0, pages.at(0));
    similarity.add(2, pages.at(0));
    QCOMPARE(similarity.finish().nearest, QList<int>({100, 0, 100}));
}

void TestPageSimilaritySummary::pagesAddedFromSeveralThreads()
{
    QByteArrayList pages;
    for (int i = 0; i < 200; ++i)
        pages.append(pageOfWords(run((i % 17) * 50, 150) + run(10000 + i, 20)));
    const SimilaritySummary oneThread = summaryOf(pages, 70);

    PageSimilarity similarity(int(pages.size()), 70);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&similarity, &pages, t] {
            for (int i = t; i < pages.size(); i += 4)
                similarity.add(i, pages.at(i));
        });
    }
    for (std::thread &thread : threads)
        thread.join();
    // Sketches from any thread, bands searched on any number of threads: the same summary.
    QCOMPARE(similarity.finish(1), oneThread);
    QCOMPARE(similarity.finish(3), oneThread);
    QCOMPARE(similarity.finish(64), oneThread);
    QCOMPARE(oneThread.pagesAtLimit, 200);
}

void TestPageSimilaritySummary::finding_data()
{
    QTest::addColumn<QByteArrayList>("pages");
    QTest::addColumn<int>("limit");
    QTest::addColumn<QString>("expected");

    const QByteArray text = pageOfWords(run(0, 100));
    const QByteArray other = pageOfWords(run(500, 100));
    QTest::newRow("identical pages")
        << QByteArrayList {other, text, text, text} << 85
        << QStringLiteral("similar: 3 pages are at least 85% alike to another page (most alike: "
                          "\"b 100%1.php\" and \"c.php\", 100%)");
    QTest::newRow("no page at the limit") << QByteArrayList {text, other} << 85 << QString();
    QTest::newRow("pages apart by a few words")
        << QByteArrayList {text, pageOfWords(run(0, 96) + run(900, 4)), other} << 90
        << QStringLiteral("similar: 2 pages are at least 90% alike to another page (most alike: "
                          "\"a.php\" and \"b 100%1.php\", 91%)");
}

void TestPageSimilaritySummary::finding()
{
    QFETCH(QByteArrayList, pages);
    QFETCH(int, limit);
    QFETCH(QString, expected);

    const QStringList names {u"a.php"_qs, u"b 100%1.php"_qs, u"c.php"_qs, u"d.php"_qs};
    QCOMPARE(PageSimilarity::finding(
                 summaryOf(pages, limit), [&](int page) { return names.value(page); }),
        expected);
}

QTEST_APPLESS_MAIN(TestPageSimilaritySummary)
#include "tst_pagesimilarity_summary.moc"
