// The reading of a page's visible text against what it must give: words read again, one space
// apart, are the same words; the shingles are those of that plain text; a page is 100 % alike to
// itself when it has words and 0 % when it has none. A page read past kept stretches of the
// sources (the input cut into pieces, in order and reversed) has the sketch the reference gives
// the page read whole.
#include "FuzzCheck.h"
#include "engine/similarity/PageSimilarity.h"
#include "engine/similarity/SimilarityReference.h"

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
    const QByteArray &source, const QByteArray &page, const std::vector<SourceStretch> &slices)
{
    PageSimilarity similarity(3, 85);
    similarity.setSources({source});
    for (int i = 0; i < 3; ++i)
        similarity.add(i, page, slices);
    SimilarityReference whole(1, 85);
    whole.add(0, page);
    const SketchStore &table = similarity.sketches();
    for (int i = 0; i < 3; ++i) {
        FUZZ_CHECK(table.hasText(i) == whole.sketches().hasText(0));
        FUZZ_CHECK(std::equal(table.sketchOf(i), table.sketchOf(i) + PageSimilarity::SketchSize,
            whole.sketches().sketchOf(0)));
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray page(reinterpret_cast<const char *>(data), qsizetype(size));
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
    std::vector<SourceStretch> inOrder;
    for (const auto &[at, length] : pieces)
        inOrder.push_back({at, page.constData() + at, length});
    checkSlices(page, page, inOrder);
    QByteArray reversed;
    std::vector<SourceStretch> reversedSlices;
    for (auto it = pieces.rbegin(); it != pieces.rend(); ++it) {
        reversedSlices.push_back({reversed.size(), page.constData() + it->first, it->second});
        reversed.append(page.constData() + it->first, it->second);
    }
    checkSlices(page, reversed, reversedSlices);
    return 0;
}
