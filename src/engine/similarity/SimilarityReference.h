#pragma once

#include "engine/similarity/ShingleSketch.h"
#include "engine/similarity/SimilaritySummary.h"

#include <QByteArrayView>

#include <vector>

namespace zelvaro {

// The sketches of a run's pages, SketchSize bytes each; a page without shingles has none.
class SketchStore
{
public:
    explicit SketchStore(int pageCount);

    int pageCount() const { return int(m_hasText.size()); }
    bool hasText(int page) const { return m_hasText[size_t(page)] != 0; }
    const quint8 *sketchOf(int page) const { return m_bytes.data() + size_t(page) * Size; }
    // Keeps the sketch of least for page. Pages may be set from several threads at once, each
    // page once.
    void set(int page, const ShingleSketch::Minima &least);
    // The estimated similarity of two pages, 0 when either has no text.
    int similarity(int a, int b) const;

private:
    static constexpr size_t Size = ShingleSketch::SketchSize;
    std::vector<quint8> m_bytes;
    std::vector<quint8> m_hasText;
};

// How alike pages are, the plain way: the test of every faster way. Each page is read whole, its
// shingles' minima made round by round (ShingleSketch::playRounds) and kept as a sketch. Then
// the sketch is cut into Bands bands of BandRows values; in each band the pages are sorted by
// their band's values, then by the values after those, and pages whose band agrees (a bucket)
// are compared whole. A bucket of up to WholeBucket pages compares every pair; in a larger one,
// a group of near copies that would cost a comparison of every pair, each page meets only its
// next Neighbours in that order, which are the pages most likely to agree with it on the most
// values. The faster way finds with this same rule (searchBand), so both find the same pairs.
class SimilarityReference
{
public:
    // 32 bands of two 8-bit values: a pair 50 % alike shares one of them with a chance of
    // 99.99 %, a pair 30 % alike with 95 %, 20 % alike with 74 %; unrelated pages share one by
    // chance once in 2,000 pairs, which costs a comparison each.
    static constexpr int Bands = 32;
    static constexpr int BandRows = 2;
    static constexpr int WholeBucket = 8;
    static constexpr int Neighbours = 3;

    SimilarityReference(int pageCount, int limit);

    void add(int pageIndex, QByteArrayView page);
    SimilaritySummary finish() const;
    const SketchStore &sketches() const { return m_sketches; }

    // The minima of a page read whole; false when it has no shingle.
    static bool sketchWhole(QByteArrayView page, ShingleSketch::Minima &least);
    // Compares the pages that meet in band into found.
    static void searchBand(const SketchStore &sketches, int band, SimilarFound &found);

private:
    int m_limit;
    SketchStore m_sketches;
};

} // namespace zelvaro
