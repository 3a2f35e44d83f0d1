/*
 * Sketches pages as they are added, then finds the alike ones and sums them up. In finish, threads
 * first share out the bands to collect candidate partners for each page, the candidates are merged
 * into one table, and threads then share out the pages to compare them with those candidates. Each
 * thread writes to its own result slot, and the slots are combined at the end on the calling
 * thread. The other functions expose words and shingles or word the finding.
 */
#include "engine/PageSimilarity.h"

#include "engine/SimilarityBands.h"
#include "engine/VisibleWords.h"
#include "settings/ProjectSettings.h"

#include <QThread>

#include <algorithm>
#include <thread>

namespace zelvaro {

using namespace Qt::StringLiterals;

// Every keyword's page and the index page.
static_assert(MaxKeywords + 1 <= BandSearch::MaxPages);

PageSimilarity::PageSimilarity(int pageCount, int limit)
    : m_limit(limit)
    , m_sketches(pageCount)
{
}

// An index outside the table is ignored rather than reported.
void PageSimilarity::add(int pageIndex, QByteArrayView page, std::span<const PageSlice> slices)
{
    if (pageIndex < 0 || pageIndex >= m_sketches.pageCount())
        return;
    m_sketches.add(pageIndex, page, slices);
}

int PageSimilarity::similarity(int a, int b) const
{
    return m_sketches.similarity(a, b);
}

SimilaritySummary PageSimilarity::finish(int threads) const
{
    // The bands are shared out among threads, then the pages; as every thread keeps and
    // compares the same pairs whatever their number or share, the summary does not depend on
    // them.
    if (threads <= 0)
        threads = QThread::idealThreadCount();
    // The bands are the unit of work in the first stage, so threads beyond their number would find
    // none left.
    threads = qBound(1, threads, BandSearch::Bands);
    const size_t shares = size_t(threads);
    const size_t pageCount = size_t(m_sketches.pageCount());
    // Runs work(0) on the calling thread and the other shares on new ones. It returns only after
    // all are joined, so the next stage can read the results without locks.
    const auto onThreads = [threads](const auto &work) {
        std::vector<std::thread> workers;
        for (int t = 1; t < threads; ++t)
            workers.emplace_back(work, t);
        work(0);
        for (std::thread &worker : workers)
            worker.join();
    };
    // Each thread finds into two shares of its own, one while meeting and one while comparing.
    std::vector<SimilarFound> found(2 * shares);
    // With 4 threads, slots 0 to 3 belong to meeting and 4 to 7 to comparing.
    for (SimilarFound &share : found)
        share.nearest.assign(pageCount, 0);
    std::vector<BandSearch::Candidates> candidates(shares);
    BandSearch::Shares bands(BandSearch::Bands);
    onThreads([&](int t) {
        candidates[size_t(t)].assign(pageCount * BandSearch::Kept, 0);
        BandSearch::meet(m_sketches, bands, candidates[size_t(t)], found[size_t(t)]);
    });
    // All candidates end up in candidates[0], which the comparing threads share. Swapping with an
    // empty temporary frees each merged table at once, which clear() would not do.
    for (size_t t = 1; t < shares; ++t) {
        BandSearch::keepBest(candidates[0], candidates[t]);
        BandSearch::Candidates().swap(candidates[t]);
    }
    // Rounded up, so a last, partly filled share is still compared.
    BandSearch::Shares pages(
        int((pageCount + BandSearch::PagesPerShare - 1) / BandSearch::PagesPerShare));
    onThreads([&](int t) {
        BandSearch::compare(m_sketches, candidates[0], pages, found[shares + size_t(t)]);
    });

    SimilaritySummary summary;
    summary.limit = m_limit;
    summary.nearest = QList<int>(m_sketches.pageCount(), 0);
    MostAlike mostAlike;
    // A page's nearest is the highest value in any slot, and the top pairs of each slot compete
    // again for the final list.
    for (const SimilarFound &share : found) {
        for (size_t page = 0; page < pageCount; ++page)
            summary.nearest[qsizetype(page)]
                = qMax(summary.nearest[qsizetype(page)], int(share.nearest[page]));
        for (const SimilarPair &pair : share.mostAlike.pairs())
            mostAlike.offer(pair.a, pair.b, pair.percent);
    }
    summary.mostAlike = mostAlike.pairs();
    QList<int> sorted = summary.nearest;
    std::sort(sorted.begin(), sorted.end());
    if (!sorted.isEmpty()) {
        summary.nearestMin = sorted.front();
        summary.nearestMax = sorted.back();
        // For 4 pages this takes index 1, the lower of the two middle values.
        summary.nearestMedian = sorted.at((sorted.size() - 1) / 2);
    }
    for (const int percent : std::as_const(summary.nearest)) {
        // 100 / 10 would give 10, past the last bin, so 100 % is counted with 90 to 99 %.
        ++summary.histogram[size_t(qMin(percent / 10, 9))];
        if (percent >= m_limit)
            ++summary.pagesAtLimit;
    }
    return summary;
}

QByteArrayList PageSimilarity::words(QByteArrayView page)
{
    QByteArrayList words;
    // Only words flagged asWritten still need lowering here; the others are taken as delivered.
    VisibleWords::read(page, [&words](QByteArrayView word, bool asWritten) {
        words.append(asWritten ? word.toByteArray().toLower() : word.toByteArray());
    });
    return words;
}

std::vector<quint64> PageSimilarity::shingles(QByteArrayView page)
{
    std::vector<quint64> hashes;
    SketchTable::appendShingles(page, hashes);
    // std::unique drops only neighbouring duplicates, so the sort must come first.
    std::sort(hashes.begin(), hashes.end());
    hashes.erase(std::unique(hashes.begin(), hashes.end()), hashes.end());
    return hashes;
}

QString PageSimilarity::finding(
    const SimilaritySummary &summary, const std::function<QString(int)> &fileName)
{
    // The second test guards first(), which needs a non-empty list.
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
