/*
 * Tests two independent pieces with data-driven rows. The sketch test plays a list of hashes once
 * and many times over from the same starting fill and expects equal minima. The summary test feeds
 * pairs of page numbers with a percentage to SimilarFound, asks for a summary at a limit of 40,
 * and compares each page's highest percentage, the median, the extremes and the number of pages at
 * the limit.
 */
#include "engine/similarity/ShingleSketch.h"
#include "engine/similarity/SimilaritySummary.h"

#include <QTest>

#include <algorithm>

#include <vector>

using namespace zelvaro;

// The measure's parts: sketches of shingle sets, and the summary of what a search found.
class TestSimilarityParts : public QObject
{
    Q_OBJECT

private slots:
    // A sketch is of the set of a page's shingles: how often each comes does not matter.
    void repeatsDoNotChangeTheSketch_data();
    void repeatsDoNotChangeTheSketch();
    void summaryOfNearest_data();
    void summaryOfNearest();
};

void TestSimilarityParts::repeatsDoNotChangeTheSketch_data()
{
    QTest::addColumn<std::vector<quint64>>("distinct");
    QTest::addColumn<int>("times");
    QTest::newRow("one shingle over and over") << std::vector<quint64> {42} << 100000;
    QTest::newRow("a few, among them the hash 0")
        << std::vector<quint64> {7, 0, 0xffffffffffffffffULL, 12345678901234ULL} << 3000;
    std::vector<quint64> many;
    for (quint64 i = 1; i <= 700; ++i)
        many.push_back(i * 0x9e3779b97f4a7c15ULL);
    QTest::newRow("more than the table first holds") << many << 40;
}

void TestSimilarityParts::repeatsDoNotChangeTheSketch()
{
    QFETCH(std::vector<quint64>, distinct);
    QFETCH(int, times);
    std::vector<quint64> repeated;
    // Whole passes are appended, so with several hashes the equal ones come a full pass apart, not
    // side by side.
    for (int t = 0; t < times; ++t)
        repeated.insert(repeated.end(), distinct.begin(), distinct.end());

    ShingleSketch::Minima once;
    once.fill(ShingleSketch::Empty);
    ShingleSketch::playRounds(once, distinct);
    ShingleSketch::Minima often;
    often.fill(ShingleSketch::Empty);
    ShingleSketch::playRounds(often, repeated);
    QCOMPARE(often, once);
    QVERIFY(std::none_of(once.begin(), once.end(),
        [](ShingleSketch::Value v) { return v == ShingleSketch::Empty; }));
}

void TestSimilarityParts::summaryOfNearest_data()
{
    QTest::addColumn<int>("pages");
    QTest::addColumn<QList<SimilarPair>>("found");
    QTest::addColumn<QList<int>>("nearest");
    QTest::addColumn<int>("median");
    QTest::addColumn<int>("atLimit"); // of 40 %

    // Sorted, the values are 10, 10, 40, 40 and the second, 10, is the median. The two pages at
    // exactly 40 count as at the limit.
    QTest::newRow("an even count takes the lower middle value")
        << 4 << QList<SimilarPair> {{2, 3, 40}, {0, 1, 10}} << QList<int> {10, 10, 40, 40} << 10
        << 2;
    QTest::newRow("an odd count takes the middle value")
        << 3 << QList<SimilarPair> {{0, 1, 90}, {1, 2, 30}} << QList<int> {90, 90, 30} << 90 << 2;
    // Page 0 has 20 and 60, page 2 has 20, 60 and 50, so both end at 60; page 1 has only 50.
    QTest::newRow("a page met twice keeps its highest")
        << 3 << QList<SimilarPair> {{0, 2, 20}, {0, 2, 60}, {1, 2, 50}} << QList<int> {60, 50, 60}
        << 60 << 3;
    // Page 2 is in no pair, yet its 0 takes part: the median of 0, 70, 70 is 70 and the minimum is
    // 0.
    QTest::newRow("a page met by none is 0 % alike")
        << 3 << QList<SimilarPair> {{0, 1, 70}} << QList<int> {70, 70, 0} << 70 << 2;
}

void TestSimilarityParts::summaryOfNearest()
{
    QFETCH(int, pages);
    QFETCH(QList<SimilarPair>, found);
    QFETCH(QList<int>, nearest);
    QFETCH(int, median);
    QFETCH(int, atLimit);
    SimilarFound search(pages);
    for (const SimilarPair &pair : found)
        search.add(pair.a, pair.b, pair.percent);
    const SimilaritySummary summary = search.summary(40);
    QCOMPARE(summary.nearest, nearest);
    QCOMPARE(summary.nearestMedian, median);
    QCOMPARE(summary.pagesAtLimit, atLimit);
    // The extremes come from the expected list, which must not be empty since the iterator is
    // dereferenced.
    QCOMPARE(summary.nearestMin, *std::min_element(nearest.begin(), nearest.end()));
    QCOMPARE(summary.nearestMax, *std::max_element(nearest.begin(), nearest.end()));
}

QTEST_GUILESS_MAIN(TestSimilarityParts)
#include "tst_similarity_parts.moc"
