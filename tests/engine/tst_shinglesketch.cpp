/*
 * Checks that playRounds leaves the same minima for a list of hashes played once and for that list
 * repeated many times. The data rows give the distinct hashes and the repeat count, and the test
 * builds both inputs from them.
 */
#include "engine/similarity/ShingleSketch.h"

#include <QTest>

#include <vector>

using namespace zelvaro;

// A sketch is of the set of a page's shingles: how often each comes does not matter.
class TestShingleSketch : public QObject
{
    Q_OBJECT

private slots:
    void repeatsDoNotChangeTheSketch_data();
    void repeatsDoNotChangeTheSketch();
};

void TestShingleSketch::repeatsDoNotChangeTheSketch_data()
{
    QTest::addColumn<std::vector<quint64>>("distinct");
    QTest::addColumn<int>("times");
    QTest::newRow("one shingle over and over") << std::vector<quint64> {42} << 100000;
    QTest::newRow("a few, among them the hash 0")
        << std::vector<quint64> {7, 0, 0xffffffffffffffffULL, 12345678901234ULL} << 3000;
    std::vector<quint64> many;
    // The multiplier is odd, so the products, which wrap modulo 2^64, are 700 different values.
    for (quint64 i = 1; i <= 700; ++i)
        many.push_back(i * 0x9e3779b97f4a7c15ULL);
    QTest::newRow("more than the table first holds") << many << 40;
}

void TestShingleSketch::repeatsDoNotChangeTheSketch()
{
    QFETCH(std::vector<quint64>, distinct);
    QFETCH(int, times);
    std::vector<quint64> repeated;
    for (int t = 0; t < times; ++t)
        repeated.insert(repeated.end(), distinct.begin(), distinct.end());

    ShingleSketch::Minima once;
    once.fill(ShingleSketch::Empty);
    ShingleSketch::playRounds(once, distinct);
    ShingleSketch::Minima often;
    often.fill(ShingleSketch::Empty);
    ShingleSketch::playRounds(often, repeated);
    QCOMPARE(often, once);
    // Two sketches left at Empty would also be equal, so this makes sure that every slot was given
    // a value.
    QVERIFY(std::none_of(once.begin(), once.end(),
        [](ShingleSketch::Value v) { return v == ShingleSketch::Empty; }));
}

QTEST_GUILESS_MAIN(TestShingleSketch)
#include "tst_shinglesketch.moc"
