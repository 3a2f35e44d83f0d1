#include "engine/SimilarityBands.h"

#include <algorithm>

namespace zelvaro {

namespace {

// A bucket of up to this many pages is compared pair by pair; in a larger one each page meets
// its next few, so that a thousand near copies cost no million comparisons.
constexpr size_t WholeBucket = 8;
constexpr size_t NeighboursInBucket = 3;

// How many pages ahead of its comparisons a page's sketch is asked for.
constexpr size_t PrefetchAhead = 4;

// Asks for a sketch ahead of its comparisons: in a large bucket every page is a new one, far
// from the last in memory.
void prefetchSketch([[maybe_unused]] const quint8 *sketch)
{
#if defined(__GNUC__)
    for (int offset = 0; offset < SketchTable::SketchSize; offset += 64)
        __builtin_prefetch(sketch + offset);
#endif
}

} // namespace

void MostAlike::offer(int a, int b, int percent)
{
    const auto before = [](const SimilarPair &x, const SimilarPair &y) {
        if (x.percent != y.percent)
            return x.percent > y.percent;
        return x.a != y.a ? x.a < y.a : x.b < y.b;
    };
    const SimilarPair pair {qMin(a, b), qMax(a, b), percent};
    if (m_pairs.size() == PageSimilarity::MostAlikeCount && !before(pair, m_pairs.back()))
        return;
    const auto at = std::lower_bound(m_pairs.begin(), m_pairs.end(), pair, before);
    if (at != m_pairs.end() && *at == pair)
        return;
    m_pairs.insert(at, pair);
    if (m_pairs.size() > PageSimilarity::MostAlikeCount)
        m_pairs.removeLast();
}

void BandSearch::search(const SketchTable &sketches, int firstBand, int step,
    std::vector<quint8> &nearest, QList<SimilarPair> &mostAlikePairs)
{
    MostAlike mostAlike;
    const SketchTable::Comparer similarity(sketches);
    // Only pages with text are compared.
    const auto compare = [&](int a, int b) {
        const int percent = similarity(a, b);
        nearest[size_t(a)] = qMax(nearest[size_t(a)], quint8(percent));
        nearest[size_t(b)] = qMax(nearest[size_t(b)], quint8(percent));
        if (percent > 0)
            mostAlike.offer(a, b, percent);
    };

    // Within a band's bucket pages are ordered by the values after the band, so that neighbours
    // in a large bucket agree on more than the band they share.
    static_assert(Bands * BandRows + 8 <= SketchTable::SketchSize);
    struct Entry
    {
        quint64 key; // the band's values, then the ones after it
        int page;
        bool operator<(const Entry &other) const
        {
            return key != other.key ? key < other.key : page < other.page;
        }
    };
    // The bits of a key after the band's values.
    constexpr int KeptBits = 64 - 8 * BandRows;
    std::vector<Entry> entries;
    entries.reserve(size_t(sketches.pageCount()));
    for (int band = firstBand; band < Bands; band += step) {
        entries.clear();
        for (int page = 0; page < sketches.pageCount(); ++page) {
            if (!sketches.hasText(page))
                continue;
            // Big-endian, so that the band's values lead the order.
            quint64 key = 0;
            const quint8 *values = sketches.sketchOf(page) + band * BandRows;
            for (int i = 0; i < 8; ++i)
                key = (key << 8) | values[i];
            entries.push_back({key, page});
        }
        std::sort(entries.begin(), entries.end());
        for (size_t from = 0; from < entries.size();) {
            size_t to = from + 1;
            while (
                to < entries.size() && entries[to].key >> KeptBits == entries[from].key >> KeptBits)
                ++to;
            const size_t reach = to - from <= WholeBucket ? to - from : NeighboursInBucket;
            for (size_t i = from; i < to; ++i) {
                if (i + reach + PrefetchAhead < to)
                    prefetchSketch(sketches.sketchOf(entries[i + reach + PrefetchAhead].page));
                for (size_t j = i + 1; j < to && j <= i + reach; ++j)
                    compare(entries[i].page, entries[j].page);
            }
            from = to;
        }
    }
    mostAlikePairs = mostAlike.pairs();
}

} // namespace zelvaro
