/*
 * Estimates how alike a run's pages are by comparing the sketches of those that meet in a band.
 * Pages go in one by one through add, which makes their minima and stores 8 bits of each under the
 * page's index. After the last add, finish searches the bands in turn, all feeding one
 * SimilarFound, and returns its summary. Nothing is compared before that, so the order of adding
 * does not matter.
 */
#include "engine/similarity/SimilarityReference.h"

#include <QtEndian>

#include <algorithm>
#include <utility>

namespace zelvaro {

using namespace ShingleSketch;

SketchStore::SketchStore(int pageCount)
    : m_bytes(size_t(qMax(0, pageCount)) * Size, 0)
    , m_hasText(size_t(qMax(0, pageCount)), 0)
{
}

void SketchStore::set(int page, const Minima &least)
{
    keepBits(least, m_bytes.data() + size_t(page) * Size);
    // One byte per page rather than a packed bit, so threads setting different pages write to
    // different memory.
    m_hasText[size_t(page)] = 1;
}

int SketchStore::similarity(int a, int b) const
{
    if (a < 0 || b < 0 || a >= pageCount() || b >= pageCount() || !hasText(a) || !hasText(b))
        return 0;
    return percentOf(agreeing(sketchOf(a), sketchOf(b)));
}

SimilarityReference::SimilarityReference(int pageCount, int limit)
    : m_limit(limit)
    , m_sketches(pageCount)
{
}

bool SimilarityReference::sketchWhole(QByteArrayView page, Minima &least)
{
    const std::vector<quint64> shingles = shinglesOf(page);
    least.fill(Empty);
    playRounds(least, shingles);
    return !shingles.empty();
}

void SimilarityReference::add(int pageIndex, QByteArrayView page)
{
    Minima least;
    if (pageIndex >= 0 && pageIndex < m_sketches.pageCount() && sketchWhole(page, least))
        m_sketches.set(pageIndex, least);
}

void SimilarityReference::searchBand(const SketchStore &sketches, int band, SimilarFound &found)
{
    // Each page's band values and the six after them, big-endian so that the band's lead.
    static_assert(Bands * BandRows + 6 <= SketchSize);
    // Shifting the 64-bit key right by 48 leaves just the band's two bytes. The last band, 31,
    // reads values 62 to 69.
    constexpr int OtherBits = 64 - 8 * BandRows;
    std::vector<std::pair<quint64, int>> order;
    for (int page = 0; page < sketches.pageCount(); ++page) {
        if (sketches.hasText(page))
            order.push_back(
                {qFromBigEndian<quint64>(sketches.sketchOf(page) + ptrdiff_t(band) * BandRows),
                    page});
    }
    // Equal keys are ordered by page index, which makes the neighbours chosen below repeatable.
    std::sort(order.begin(), order.end());
    for (size_t from = 0; from < order.size();) {
        size_t to = from + 1;
        while (to < order.size() && order[to].first >> OtherBits == order[from].first >> OtherBits)
            ++to;
        // Eight pages give a reach of 8 and all 28 pairs; nine give a reach of 4, so a page meets
        // at most the next three: 21 pairs instead of 36.
        const size_t reach = to - from <= size_t(WholeBucket) ? to - from : size_t(Neighbours) + 1;
        for (size_t i = from; i < to; ++i) {
            for (size_t j = i + 1; j < to && j < i + reach; ++j) {
                const int a = order[i].second;
                const int b = order[j].second;
                found.add(a, b, sketches.similarity(a, b));
            }
        }
        from = to;
    }
}

SimilaritySummary SimilarityReference::finish() const
{
    SimilarFound found(m_sketches.pageCount());
    for (int band = 0; band < Bands; ++band)
        searchBand(m_sketches, band, found);
    return found.summary(m_limit);
}

} // namespace zelvaro
