// The reading of a page's visible text against what it must give: the reading by a window's
// bits gives the words and asks at the places the plain reading does, jumps included; words
// read again, one space apart, are the same words; the shingles are those of that plain text; a
// page is 100 % alike to itself when it has words and 0 % when it has none. A page read past kept
// stretches of the sources (the input cut into pieces, in order and reversed) has the sketch of the
// page read whole.
#include "FuzzCheck.h"
#include "engine/PageSimilarity.h"
#include "engine/VisibleWords.h"

#include <QByteArray>
#include <QByteArrayList>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

using namespace zelvaro;

namespace {

// Sketches page three times over slices (the second time keeps them, the third reads past
// them) and once whole, and checks that the sketches agree.
void checkSlices(
    const QByteArray &source, const QByteArray &page, const std::vector<PageSlice> &slices)
{
    SketchTable table(4);
    table.setSources({source});
    for (int i = 0; i < 3; ++i)
        table.add(i, page, slices);
    table.add(3, page);
    for (int i = 0; i < 3; ++i) {
        FUZZ_CHECK(table.hasText(i) == table.hasText(3));
        FUZZ_CHECK(std::equal(
            table.sketchOf(i), table.sketchOf(i) + SketchTable::SketchSize, table.sketchOf(3)));
    }
}

// What a reading met, in order: each word (asWritten folded) and each place it asked about.
// Asked at some clean places, it jumps a few bytes on, as a reader past kept stretches does.
template <typename Reading> QByteArrayList readingOf(const QByteArray &page, Reading reading)
{
    QByteArrayList met;
    const char *start = page.constData();
    const char *end = start + page.size();
    reading(
        page,
        [&](QByteArrayView word, bool asWritten) {
            met.append("word " + (asWritten ? word.toByteArray().toLower() : word.toByteArray()));
        },
        [&](const char *p, bool clean) {
            const qsizetype at = p - start;
            met.append("at " + QByteArray::number(at) + (clean ? " clean" : ""));
            if (clean && (at * 7 + page.size()) % 11 == 3)
                return p + qMin<qsizetype>(end - p, 1 + at % 23);
            return p;
        });
    return met;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray page(reinterpret_cast<const char *>(data), qsizetype(size));
    FUZZ_CHECK(readingOf(page, [](auto... args) { VisibleWords::read(args...); })
        == readingOf(page, [](auto... args) { VisibleWords::readByteRuns(args...); }));
    const QByteArrayList words = PageSimilarity::words(page);
    const QByteArray plain = words.join(' ');
    FUZZ_CHECK(PageSimilarity::words(plain) == words);
    for (const QByteArray &word : words)
        FUZZ_CHECK(!word.isEmpty());

    const std::vector<quint64> shingles = PageSimilarity::shingles(page);
    FUZZ_CHECK(PageSimilarity::shingles(plain) == shingles);
    FUZZ_CHECK(shingles.size() <= size_t(qMax<qsizetype>(1, words.size() - 4)));
    FUZZ_CHECK(shingles.empty() == words.isEmpty());

    PageSimilarity similarity(2, 85);
    similarity.add(0, page);
    similarity.add(1, plain);
    FUZZ_CHECK(similarity.similarity(0, 1) == (words.isEmpty() ? 0 : 100));

    // Cut points drawn from the input's size, so that the same input cuts the same way.
    std::vector<std::pair<qsizetype, qsizetype>> pieces;
    quint64 state = size * 0x9e3779b97f4a7c15ULL + 1;
    for (qsizetype at = 0; at < page.size();) {
        state = state * 6364136223846793005ULL + 1442695040888963407ULL;
        const qsizetype length = qMin(page.size() - at, qsizetype(1 + (state >> 33) % 160));
        pieces.push_back({at, length});
        at += length;
    }
    std::vector<PageSlice> inOrder;
    for (const auto &[at, length] : pieces)
        inOrder.push_back({at, page.constData() + at, length});
    checkSlices(page, page, inOrder);
    QByteArray reversed;
    std::vector<PageSlice> reversedSlices;
    for (auto it = pieces.rbegin(); it != pieces.rend(); ++it) {
        reversedSlices.push_back({reversed.size(), page.constData() + it->first, it->second});
        reversed.append(page.constData() + it->first, it->second);
    }
    checkSlices(page, reversed, reversedSlices);
    return 0;
}
