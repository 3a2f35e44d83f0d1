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

// How many pages ahead of its meetings a page's ranked bytes are asked for: a page in a small
// bucket meets all the others.
constexpr size_t RankAhead = WholeBucket + 4;
// A pair of a small bucket is compared whole when it agrees on this many of the RankedSize
// values: a pair 50 % alike agrees on 32 of them give or take 4, pages that only met by
// chance on about none. Most pages of a small bucket met by chance.
constexpr int LeastRankCompared = 16;
// How many pairs ahead of their comparison their sketches are asked for.
constexpr size_t PairsAhead = 4;
// How many pages ahead of its comparisons with its candidates their sketches are asked for.
constexpr size_t CandidatesAhead = 2;

// Asks for what a page's meetings read ahead of them: in a band's order every page is a new
// one, far from the last in memory.
void prefetch([[maybe_unused]] const void *bytes, [[maybe_unused]] size_t size)
{
#if defined(__GNUC__)
    for (size_t offset = 0; offset < size; offset += 64)
        __builtin_prefetch(static_cast<const char *>(bytes) + offset);
#endif
}

// A page in a band's order: pages with the same key keep their order.
struct Entry
{
    quint64 key; // the band's values, then the ones after it
    int page;
    quint32 bucket = 0; // how many pages share the band's values with this one
};

// Sorts entries listed in page order by key, then page: a radix sort, 13 bits at a time from
// the lowest, each pass keeping the order of the last. Faster than comparing for the few tens
// of thousands of pages a band sorts, 32 times. Five passes of 13 bits took less than six of
// 11 (their counts, 32 KB a pass, about fill the first cache) and than four of 16.
void sortByKey(std::vector<Entry> &entries, std::vector<Entry> &spare)
{
    constexpr int DigitBits = 13;
    constexpr int Digits = (64 + DigitBits - 1) / DigitBits;
    constexpr quint64 DigitMask = (quint64(1) << DigitBits) - 1;
    std::vector<std::array<quint32, 1 << DigitBits>> counts(Digits);
    for (const Entry &entry : entries) {
        for (int digit = 0; digit < Digits; ++digit)
            ++counts[size_t(digit)][(entry.key >> (DigitBits * digit)) & DigitMask];
    }
    spare.resize(entries.size());
    for (int digit = 0; digit < Digits; ++digit) {
        std::array<quint32, 1 << DigitBits> &starts = counts[size_t(digit)];
        // A digit all keys share moves nothing.
        if (std::find(starts.begin(), starts.end(), quint32(entries.size())) != starts.end())
            continue;
        quint32 start = 0;
        for (quint32 &count : starts)
            start += std::exchange(count, start);
        const int shift = DigitBits * digit;
        for (const Entry &entry : entries)
            spare[starts[(entry.key >> shift) & DigitMask]++] = entry;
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

namespace {

// Offers other, ranked rank, to the Kept candidates of a page.
inline void offer(quint32 *kept, int other, int rank)
{
    const quint32 entry = BandSearch::candidate(other, rank);
#ifdef __SSE2__
    // Without a branch: whether an offer is kept is a coin toss, which the processor mostly
    // lost, and that was most of the time a search took to meet pages. Entries are positive as
    // signed numbers, so the signed comparison orders them.
    static_assert(BandSearch::Kept == 4);
    const auto choose = [](__m128i mask, __m128i ifSet, __m128i ifClear) {
        return _mm_or_si128(_mm_and_si128(mask, ifSet), _mm_andnot_si128(mask, ifClear));
    };
    const __m128i held = _mm_loadu_si128(reinterpret_cast<const __m128i *>(kept));
    const __m128i offered = _mm_set1_epi32(qint32(entry));
    // A lane stays where it holds a better entry, and every lane stays where one holds this
    // entry (met in an earlier band).
    __m128i same = _mm_cmpeq_epi32(held, offered);
    same = _mm_or_si128(same, _mm_shuffle_epi32(same, _MM_SHUFFLE(1, 0, 3, 2)));
    same = _mm_or_si128(same, _mm_shuffle_epi32(same, _MM_SHUFFLE(2, 3, 0, 1)));
    const __m128i stays = _mm_or_si128(_mm_cmpgt_epi32(held, offered), same);
    // The first lane that does not stay takes the entry, the ones after it their neighbour's.
    const __m128i firstMoved = _mm_or_si128(_mm_slli_si128(stays, 4), _mm_setr_epi32(-1, 0, 0, 0));
    const __m128i moved = choose(firstMoved, offered, _mm_slli_si128(held, 4));
    _mm_storeu_si128(reinterpret_cast<__m128i *>(kept), choose(stays, held, moved));
#else
    if (entry <= kept[BandSearch::Kept - 1])
        return;
    int at = BandSearch::Kept - 1;
    for (int i = 0; i < BandSearch::Kept - 1; ++i) {
        if (kept[i] == entry)
            return; // met in an earlier band
    }
    while (at > 0 && kept[at - 1] < entry) {
        kept[at] = kept[at - 1];
        --at;
    }
    kept[at] = entry;
#endif
}

} // namespace

void SimilarFound::add(int a, int b, int percent)
{
    nearest[size_t(a)] = qMax(nearest[size_t(a)], quint8(percent));
    nearest[size_t(b)] = qMax(nearest[size_t(b)], quint8(percent));
    if (percent > 0)
        mostAlike.offer(a, b, percent);
}

void BandSearch::meet(
    const SketchTable &sketches, Shares &bands, Candidates &candidates, SimilarFound &found)
{
    const SketchTable::Comparer comparer(sketches);
    const auto rank = [&](int a, int b) {
        const int r = comparer.rank(a, b);
        offer(candidates.data() + size_t(a) * Kept, b, r);
        offer(candidates.data() + size_t(b) * Kept, a, r);
    };

    // Within a band's bucket pages are ordered by the values after the band, so that neighbours
    // in a large bucket agree on more than the band they share.
    static_assert(Bands * BandRows + 6 <= SketchTable::KeyedSize);
    // The bits of a key after the band's values.
    constexpr int KeptBits = 64 - 8 * BandRows;
    std::vector<Entry> entries, spare;
    entries.reserve(size_t(sketches.pageCount()));
    // A band's pairs of small buckets to compare whole: (a << 32) | b, a < b.
    std::vector<quint64> pairs;
    for (int band = bands.take(); band >= 0; band = bands.take()) {
        entries.clear();
        for (int page = 0; page < sketches.pageCount(); ++page) {
            if (!sketches.hasText(page))
                continue;
            // Big-endian, so that the band's values lead the order.
            const quint64 key = qFromBigEndian<quint64>(sketches.keyedOf(page) + band * BandRows);
            entries.push_back({key, page});
        }
        sortByKey(entries, spare);
        const size_t count = entries.size();
        for (size_t from = 0; from < count;) {
            size_t to = from + 1;
            while (to < count && entries[to].key >> KeptBits == entries[from].key >> KeptBits)
                ++to;
            for (size_t i = from; i < to; ++i)
                entries[i].bucket = quint32(to - from);
            from = to;
        }
        size_t bucketEnd = 0;
        for (size_t i = 0; i < count; ++i) {
            // A page alone in its bucket meets none: many are, by chance.
            if (i + RankAhead < count && entries[i + RankAhead].bucket > 1) {
                const int ahead = entries[i + RankAhead].page;
                prefetch(sketches.rankedOf(ahead), SketchTable::RankedSize);
                if (entries[i + RankAhead].bucket > WholeBucket)
                    prefetch(candidates.data() + size_t(ahead) * Kept, sizeof(quint32));
            }
            if (i == bucketEnd)
                bucketEnd = i + entries[i].bucket;
            const int a = entries[i].page;
            if (entries[i].bucket <= WholeBucket) {
                for (size_t j = i + 1; j < bucketEnd; ++j) {
                    const int b = entries[j].page;
                    if (comparer.rank(a, b) >= LeastRankCompared)
                        pairs.push_back(quint64(qMin(a, b)) << 32 | quint32(qMax(a, b)));
                }
            } else {
                for (size_t j = i + 1; j < bucketEnd && j <= i + NeighboursInBucket; ++j)
                    rank(a, entries[j].page);
            }
        }
        // The band's pairs of small buckets, their sketches asked for a few pairs ahead; kept
        // no longer, so that they take a few bytes per page at most.
        for (size_t i = 0; i < pairs.size(); ++i) {
            if (i + PairsAhead < pairs.size()) {
                const quint64 ahead = pairs[i + PairsAhead];
                prefetch(sketches.sketchOf(int(ahead >> 32)), SketchTable::SketchSize);
                prefetch(sketches.sketchOf(int(quint32(ahead))), SketchTable::SketchSize);
            }
            const int a = int(pairs[i] >> 32);
            const int b = int(quint32(pairs[i]));
            found.add(a, b, comparer(a, b));
        }
        pairs.clear();
    }
}

void BandSearch::keepBest(Candidates &candidates, const Candidates &other)
{
    for (size_t page = 0; page < candidates.size() / Kept; ++page) {
        for (int i = 0; i < Kept && other[page * Kept + size_t(i)]; ++i) {
            const quint32 entry = other[page * Kept + size_t(i)];
            offer(candidates.data() + page * Kept, pageOf(entry), rankOf(entry));
        }
    }
}

void BandSearch::compare(
    const SketchTable &sketches, const Candidates &candidates, Shares &pages, SimilarFound &found)
{
    const SketchTable::Comparer similarity(sketches);
    const auto keeps = [&](int page, quint32 entry) {
        const quint32 *kept = candidates.data() + size_t(page) * Kept;
        return std::find(kept, kept + Kept, entry) != kept + Kept;
    };
    const int pageCount = sketches.pageCount();
    for (int share = pages.take(); share >= 0; share = pages.take()) {
        const int first = share * PagesPerShare;
        const int last = qMin(pageCount, first + PagesPerShare);
        for (int a = first; a < last; ++a) {
            // The candidates' sketches, a few pages ahead.
            if (const int ahead = a + int(CandidatesAhead); ahead < last) {
                const quint32 *kept = candidates.data() + size_t(ahead) * Kept;
                for (int i = 0; i < Kept && kept[i]; ++i)
                    prefetch(sketches.sketchOf(pageOf(kept[i])), SketchTable::SketchSize);
            }
            const quint32 *kept = candidates.data() + size_t(a) * Kept;
            for (int i = 0; i < Kept && kept[i]; ++i) {
                const int b = pageOf(kept[i]);
                // A pair each keeps is compared from the lower page only.
                if (b < a && keeps(b, candidate(a, rankOf(kept[i]))))
                    continue;
                found.add(a, b, similarity(a, b));
            }
        }
    }
}

} // namespace zelvaro
