#pragma once

#include <QList>
#include <QtGlobal>

#include <array>
#include <vector>

namespace zelvaro {

// Two pages whose estimated similarity is percent (0..100); a < b, page indices.
struct SimilarPair
{
    int a = 0;
    int b = 0;
    int percent = 0;

    bool operator==(const SimilarPair &) const = default;
};

// How alike the pages of a run are. A page's nearest is its highest estimated similarity to any
// other page found (0 when none is found); pairs under 50 % may go unfound.
struct SimilaritySummary
{
    static constexpr int MostAlikeCount = 20;

    int limit = 0;
    int pagesAtLimit = 0; // pages whose nearest is at least limit
    int nearestMin = 0;
    int nearestMedian = 0; // of an even count, the lower of the two middle values
    int nearestMax = 0;
    std::array<int, 10> histogram {}; // pages by nearest: 0-9 %, 10-19 %, ..., 90-100 %
    QList<SimilarPair> mostAlike; // up to MostAlikeCount, most alike first, then by a and b
    QList<int> nearest; // by page index

    bool operator==(const SimilaritySummary &) const = default;
};

// What a search found: each page's nearest and the most alike pairs, each once, most alike
// first, then by a and b. Shares found apart (on several threads) add up to the same whatever
// found what.
class SimilarFound
{
public:
    explicit SimilarFound(int pageCount);

    void add(int a, int b, int percent);
    void add(const SimilarFound &other);
    SimilaritySummary summary(int limit) const;

private:
    std::vector<quint8> m_nearest;
    QList<SimilarPair> m_mostAlike;
};

} // namespace zelvaro
