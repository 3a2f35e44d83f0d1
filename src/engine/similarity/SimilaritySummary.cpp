/*
 * Gathers compared pairs into a best percentage per page and a short sorted list, then turns both
 * into statistics. A pair may be added as often as it is met, and shares found apart are merged
 * before summary, which changes nothing in what was gathered.
 */
#include "engine/similarity/SimilaritySummary.h"

#include <algorithm>

namespace zelvaro {

SimilarFound::SimilarFound(int pageCount)
    : m_nearest(size_t(qMax(0, pageCount)), 0)
{
}

void SimilarFound::add(int a, int b, int percent)
{
    // The indices are not checked here and must lie within the page count. The percentage is
    // narrowed to 8 bits, which 0..100 fits.
    m_nearest[size_t(a)] = qMax(m_nearest[size_t(a)], quint8(percent));
    m_nearest[size_t(b)] = qMax(m_nearest[size_t(b)], quint8(percent));
    if (percent <= 0)
        return;
    // No two different pairs rank equal in this order, so lower_bound lands right on a duplicate
    // if there is one.
    const auto before = [](const SimilarPair &x, const SimilarPair &y) {
        if (x.percent != y.percent)
            return x.percent > y.percent;
        return x.a != y.a ? x.a < y.a : x.b < y.b;
    };
    const SimilarPair pair {qMin(a, b), qMax(a, b), percent};
    if (m_mostAlike.size() == SimilaritySummary::MostAlikeCount
        && !before(pair, m_mostAlike.back()))
        return;
    const auto at = std::lower_bound(m_mostAlike.begin(), m_mostAlike.end(), pair, before);
    if (at != m_mostAlike.end() && *at == pair)
        return; // met in another band
    m_mostAlike.insert(at, pair);
    if (m_mostAlike.size() > SimilaritySummary::MostAlikeCount)
        m_mostAlike.removeLast();
}

void SimilarFound::add(const SimilarFound &other)
{
    // Merged from the whole array, because a page's best pair may have dropped off the other's
    // list.
    for (size_t page = 0; page < m_nearest.size(); ++page)
        m_nearest[page] = qMax(m_nearest[page], other.m_nearest[page]);
    for (const SimilarPair &pair : other.m_mostAlike)
        add(pair.a, pair.b, pair.percent);
}

SimilaritySummary SimilarFound::summary(int limit) const
{
    SimilaritySummary summary;
    summary.limit = limit;
    summary.mostAlike = m_mostAlike;
    summary.nearest = QList<int>(m_nearest.begin(), m_nearest.end());
    QList<int> sorted = summary.nearest;
    std::sort(sorted.begin(), sorted.end());
    if (!sorted.isEmpty()) {
        summary.nearestMin = sorted.front();
        summary.nearestMax = sorted.back();
        summary.nearestMedian = sorted.at((sorted.size() - 1) / 2);
    }
    for (const int percent : std::as_const(summary.nearest)) {
        // 100 / 10 gives 10, which is held down to the last bucket, 9.
        ++summary.histogram[size_t(qMin(percent / 10, 9))];
        if (percent >= limit)
            ++summary.pagesAtLimit;
    }
    return summary;
}

} // namespace zelvaro
