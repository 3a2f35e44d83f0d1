#include "engine/SimilarityBands.h"

#include <QtEndian>

#include <algorithm>
#include <array>
#include <utility>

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

// A page in a band's order: pages with the same key keep their order.
struct Entry
{
    quint64 key; // the band's values, then the ones after it
    int page;
};

// Sorts entries listed in page order by key, then page: a radix sort, byte by byte from the
// lowest, each pass keeping the order of the last. Faster than comparing for the few tens of
// thousands of pages a band sorts, 32 times.
void sortByKey(std::vector<Entry> &entries, std::vector<Entry> &spare)
{
    constexpr int Digits = 8;
    std::array<std::array<quint32, 256>, Digits> counts {};
    for (const Entry &entry : entries) {
        for (int digit = 0; digit < Digits; ++digit)
            ++counts[size_t(digit)][(entry.key >> (8 * digit)) & 0xff];
    }
    spare.resize(entries.size());
    for (int digit = 0; digit < Digits; ++digit) {
        std::array<quint32, 256> &starts = counts[size_t(digit)];
        // A byte all keys share moves nothing.
        if (std::find(starts.begin(), starts.end(), quint32(entries.size())) != starts.end())
            continue;
        quint32 start = 0;
        for (quint32 &count : starts)
            start += std::exchange(count, start);
        const int shift = 8 * digit;
        for (const Entry &entry : entries)
            spare[starts[(entry.key >> shift) & 0xff]++] = entry;
        entries.swap(spare);
    }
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
    static_assert(Bands * BandRows + 6 <= SketchTable::LeadSize);
    // The bits of a key after the band's values.
    constexpr int KeptBits = 64 - 8 * BandRows;
    std::vector<Entry> entries, spare;
    entries.reserve(size_t(sketches.pageCount()));
    for (int band = firstBand; band < Bands; band += step) {
        entries.clear();
        for (int page = 0; page < sketches.pageCount(); ++page) {
            if (!sketches.hasText(page))
                continue;
            // Big-endian, so that the band's values lead the order.
            const quint64 key = qFromBigEndian<quint64>(sketches.leadOf(page) + band * BandRows);
            entries.push_back({key, page});
        }
        sortByKey(entries, spare);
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
