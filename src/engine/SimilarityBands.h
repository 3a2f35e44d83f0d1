#pragma once

#include "engine/PageSimilarity.h"
#include "engine/ShingleSketch.h"

#include <QList>

#include <vector>

namespace zelvaro {

// Keeps the most alike pairs, each once, most alike first, then by a and b.
class MostAlike
{
public:
    void offer(int a, int b, int percent);
    QList<SimilarPair> pairs() const { return m_pairs; }

private:
    QList<SimilarPair> m_pairs;
};

// Finds alike pages without comparing every pair: pages whose sketches agree on a band of
// values are compared (locality-sensitive hashing).
class BandSearch
{
public:
    // 32 bands of two 8-bit values: a pair 50 % alike shares one of them with a chance of
    // 99.99 %, a pair 30 % alike with 95 %, 20 % alike with 74 %; unrelated pages share one by
    // chance once in 2,000 pairs, which costs a comparison each.
    static constexpr int Bands = 32;
    static constexpr int BandRows = 2;

    // Compares the pages that share a band, for bands firstBand, firstBand + step, ...; raises
    // each page's nearest (sized for every page) and keeps the most alike pairs found.
    static void search(const SketchTable &sketches, int firstBand, int step,
        std::vector<quint8> &nearest, QList<SimilarPair> &mostAlikePairs);
};

} // namespace zelvaro
