/*
 * Finds the pairs of pages that agree on one band of their sketches and adds each, with its
 * similarity, to found. Pages with text are sorted by the sketch bytes from the band's start on,
 * so those sharing the band lie side by side as a bucket, and only pages of one bucket are
 * compared.
 */
#include "engine/similarity/BandSearch.h"

#include <QtEndian>

#include <algorithm>
#include <utility>

namespace zelvaro::BandSearch {

namespace {

// How many pages of a band's order ahead of its comparisons a page's sketch is asked for.
constexpr size_t PagesAhead = 8;

void askFor([[maybe_unused]] const quint8 *sketch)
{
#if defined(__GNUC__)
    for (int line = 0; line < ShingleSketch::SketchSize; line += 64)
        __builtin_prefetch(sketch + line);
#endif
}

} // namespace

void searchBand(const SketchStore &sketches, int band, SimilarFound &found)
{
    using Reference = SimilarityReference;
    constexpr int OtherBits = 64 - 8 * Reference::BandRows;
    std::vector<std::pair<quint64, int>> order;
    for (int page = 0; page < sketches.pageCount(); ++page) {
        if (sketches.hasText(page)) {
            // Read big-endian, the band's bytes become the top bits: shifting by OtherBits leaves
            // just them, while the bytes after them order the pages within a bucket.
            order.push_back({qFromBigEndian<quint64>(
                                 sketches.sketchOf(page) + ptrdiff_t(band) * Reference::BandRows),
                page});
        }
    }
    std::sort(order.begin(), order.end());
    for (size_t from = 0; from < order.size();) {
        size_t to = from + 1;
        while (to < order.size() && order[to].first >> OtherBits == order[from].first >> OtherBits)
            ++to;
        // In a bucket larger than WholeBucket each page meets only the next Neighbours pages, so
        // the work does not grow with the square of its size.
        const size_t reach = to - from <= size_t(Reference::WholeBucket)
            ? to - from
            : size_t(Reference::Neighbours) + 1;
        for (size_t i = from; i < to; ++i) {
            // A page alone in its bucket meets none: most are, by chance.
            if (i + PagesAhead < order.size() && to - from > 1)
                askFor(sketches.sketchOf(order[i + PagesAhead].second));
            for (size_t j = i + 1; j < to && j < i + reach; ++j) {
                const int a = order[i].second;
                const int b = order[j].second;
                found.add(a, b, sketches.similarity(a, b));
            }
        }
        from = to;
    }
}

} // namespace zelvaro::BandSearch
