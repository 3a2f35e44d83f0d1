#pragma once

#include "engine/PageSimilarity.h"
#include "engine/ShingleSketch.h"

#include <QList>

#include <atomic>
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

// What a search found: each page's nearest (sized for every page) and the most alike pairs.
struct SimilarFound
{
    std::vector<quint8> nearest;
    MostAlike mostAlike;

    void add(int a, int b, int percent);
};

// Finds alike pages without comparing every pair: pages whose sketches agree on a band of
// values meet (locality-sensitive hashing). Pages that meet in a large bucket are only ranked on
// a part of their sketches, which stays in the processor's cache, and each page's best ranked
// are compared whole afterwards: reading a whole sketch for every such meeting, 32 times per
// page, cost more than composing the pages. In a small bucket every pair that its ranked values
// do not show as far apart is compared whole.
class BandSearch
{
public:
    // 32 bands of two 8-bit values: a pair 50 % alike shares one of them with a chance of
    // 99.99 %, a pair 30 % alike with 95 %, 20 % alike with 74 %; unrelated pages share one by
    // chance once in 2,000 pairs, which costs a meeting each.
    static constexpr int Bands = 32;
    static constexpr int BandRows = 2;
    // How many of the pages it meets a page keeps, best ranked first, to compare whole.
    static constexpr int Kept = 4;

    // Each page's Kept best ranked pages, Kept entries per page: (rank << PageBits) |
    // (PageMask - page), so that the greater entry is the better one, a tie going to the lower
    // page; 0 for none. Four bytes an entry, so that a page's Kept are offered one without a
    // branch, in one register.
    using Candidates = std::vector<quint32>;
    static constexpr int PageBits = 24;
    static constexpr quint32 PageMask = (quint32(1) << PageBits) - 1;
    // Pages 0..MaxPages - 1 can be searched; a run has a few tens of thousands.
    static constexpr int MaxPages = int(PageMask);
    // Ranks go up to RankedSize, and entries stay positive as signed numbers.
    static_assert(SketchTable::RankedSize < 1 << (31 - PageBits));
    static quint32 candidate(int page, int rank)
    {
        return quint32(rank) << PageBits | (PageMask - quint32(page));
    }
    static int pageOf(quint32 candidate) { return int(PageMask - (candidate & PageMask)); }
    static int rankOf(quint32 candidate) { return int(candidate >> PageBits); }

    // Threads take the bands, and then the pages, a share at a time as each is free: a thread
    // that the system runs less (a busy machine) takes fewer, and none waits long for another.
    class Shares
    {
    public:
        // Shares 0..count - 1, each taken once.
        explicit Shares(int count)
            : m_count(count)
        {
        }
        // The next share, or -1 when all are taken.
        int take()
        {
            const int share = m_next.fetch_add(1, std::memory_order_relaxed);
            return share < m_count ? share : -1;
        }

    private:
        const int m_count;
        std::atomic<int> m_next = 0;
    };
    // How many pages a share of the comparison holds.
    static constexpr int PagesPerShare = 1024;

    // Meets the pages that share a band, for the bands taken from bands (Bands of them):
    // compares those of small buckets into found and keeps each page's best ranked of large
    // buckets in candidates (sized for every page).
    static void meet(
        const SketchTable &sketches, Shares &bands, Candidates &candidates, SimilarFound &found);
    // Keeps in candidates each page's best of both.
    static void keepBest(Candidates &candidates, const Candidates &other);
    // Compares the pages of the shares taken from pages (PagesPerShare pages each, in order)
    // with their candidates.
    static void compare(const SketchTable &sketches, const Candidates &candidates, Shares &pages,
        SimilarFound &found);
};

} // namespace zelvaro
