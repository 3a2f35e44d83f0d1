/*
 * Turns pages into sketches as they are added, then searches the sketches band by band for alike
 * pairs and sums them up. Sources, when set, must come before the first page, because add picks
 * its way of sketching from them; finish reads the sketches of all pages, so it belongs after the
 * last add. The static functions work from a page or a summary alone.
 */
#include "engine/similarity/PageSimilarity.h"

#include "engine/similarity/BandSearch.h"
#include "engine/similarity/VisibleWords.h"
#include "platform/ParallelItems.h"

#include <algorithm>

namespace zelvaro {

using namespace Qt::StringLiterals;

PageSimilarity::PageSimilarity(int pageCount, int limit)
    : m_limit(limit)
    , m_sketches(pageCount)
{
}

PageSimilarity::~PageSimilarity() = default;

void PageSimilarity::setSources(const std::vector<QByteArrayView> &sources)
{
    m_stretches = std::make_unique<SourceStretches>(sources);
}

void PageSimilarity::add(
    int pageIndex, QByteArrayView page, std::span<const SourceStretch> stretches)
{
    if (pageIndex < 0 || pageIndex >= m_sketches.pageCount())
        return;
    ShingleSketch::Minima least;
    // Both ways fill least alike; the whole page is read when no sources are set or the page came
    // without stretches.
    const bool hasText = m_stretches && m_stretchesReadOnce && !stretches.empty()
        ? m_stretches->sketch(page, stretches, least)
        : SimilarityReference::sketchWhole(page, least);
    // A page without words is not stored, so hasText stays false for it and the search passes it
    // over.
    if (hasText)
        m_sketches.set(pageIndex, least);
}

SimilaritySummary PageSimilarity::finish(int threads, const std::atomic<bool> *stopRequested) const
{
    // Threads take the bands one at a time as each is free, and find into shares of their own:
    // the pairs compared are those of the reference whatever the number of threads.
    ParallelItems bands(SimilarityReference::Bands, threads, 1);
    bands.setStopFlag(stopRequested);
    // One share per thread in use, so that no two threads write to the same one; threads itself
    // may be 0 or less and cannot size this.
    std::vector<SimilarFound> shares(size_t(bands.threads()), SimilarFound(m_sketches.pageCount()));
    bands.run([&](int band, int share) {
        if (m_searchAsksAhead)
            BandSearch::searchBand(m_sketches, band, shares[size_t(share)]);
        else
            SimilarityReference::searchBand(m_sketches, band, shares[size_t(share)]);
    });
    for (size_t t = 1; t < shares.size(); ++t)
        shares[0].add(shares[t]);
    return shares[0].summary(m_limit);
}

QByteArrayList PageSimilarity::words(QByteArrayView page)
{
    QByteArrayList words;
    VisibleWords::read(page, [&words](QByteArrayView word, bool asWritten) {
        // Words flagged asWritten still have the page's capitals; the others arrive in lower case
        // already.
        words.append(asWritten ? word.toByteArray().toLower() : word.toByteArray());
    });
    return words;
}

std::vector<quint64> PageSimilarity::shingles(QByteArrayView page)
{
    std::vector<quint64> hashes = ShingleSketch::shinglesOf(page);
    std::sort(hashes.begin(), hashes.end());
    // unique drops only neighbouring repeats, hence the sort before it.
    hashes.erase(std::unique(hashes.begin(), hashes.end()), hashes.end());
    return hashes;
}

QString PageSimilarity::finding(
    const SimilaritySummary &summary, const std::function<QString(int)> &fileName)
{
    // The second test guards first() below, which needs a non-empty list.
    if (summary.pagesAtLimit == 0 || summary.mostAlike.isEmpty())
        return {};
    // Joined, not .arg()ed: a file name may hold "%1".
    const SimilarPair &top = summary.mostAlike.first();
    return u"similar: "_s + QString::number(summary.pagesAtLimit) + u" pages are at least "_s
        + QString::number(summary.limit) + u"% alike to another page (most alike: \""_s
        + fileName(top.a) + u"\" and \""_s + fileName(top.b) + u"\", "_s
        + QString::number(top.percent) + u"%)"_s;
}

} // namespace zelvaro
