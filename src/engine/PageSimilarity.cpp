#include "engine/PageSimilarity.h"

#include "engine/SimilarityBands.h"
#include "engine/VisibleWords.h"

#include <QThread>

#include <algorithm>
#include <thread>

namespace zelvaro {

using namespace Qt::StringLiterals;

PageSimilarity::PageSimilarity(int pageCount, int limit)
    : m_limit(limit)
    , m_sketches(pageCount)
{
}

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
    // The bands are shared out among threads; as every thread makes the same comparisons
    // whatever their number, the summary does not depend on it.
    if (threads <= 0)
        threads = QThread::idealThreadCount();
    threads = qBound(1, threads, BandSearch::Bands);
    const size_t shares = size_t(threads);
    std::vector<std::vector<quint8>> nearest(
        shares, std::vector<quint8>(size_t(m_sketches.pageCount())));
    std::vector<QList<SimilarPair>> pairs(shares);
    {
        std::vector<std::thread> workers;
        for (int t = 1; t < threads; ++t) {
            workers.emplace_back([this, t, threads, &nearest, &pairs] {
                BandSearch::search(m_sketches, t, threads, nearest[size_t(t)], pairs[size_t(t)]);
            });
        }
        BandSearch::search(m_sketches, 0, threads, nearest[0], pairs[0]);
        for (std::thread &worker : workers)
            worker.join();
    }

    SimilaritySummary summary;
    summary.limit = m_limit;
    summary.nearest = QList<int>(m_sketches.pageCount(), 0);
    MostAlike mostAlike;
    for (int t = 0; t < threads; ++t) {
        for (int page = 0; page < m_sketches.pageCount(); ++page)
            summary.nearest[page]
                = qMax(summary.nearest[page], int(nearest[size_t(t)][size_t(page)]));
        for (const SimilarPair &pair : std::as_const(pairs[size_t(t)]))
            mostAlike.offer(pair.a, pair.b, pair.percent);
    }
    summary.mostAlike = mostAlike.pairs();
    QList<int> sorted = summary.nearest;
    std::sort(sorted.begin(), sorted.end());
    if (!sorted.isEmpty()) {
        summary.nearestMin = sorted.front();
        summary.nearestMax = sorted.back();
        summary.nearestMedian = sorted.at((sorted.size() - 1) / 2);
    }
    for (const int percent : std::as_const(summary.nearest)) {
        ++summary.histogram[size_t(qMin(percent / 10, 9))];
        if (percent >= m_limit)
            ++summary.pagesAtLimit;
    }
    return summary;
}

QByteArrayList PageSimilarity::words(QByteArrayView page)
{
    QByteArrayList words;
    VisibleWords::read(page, [&words](QByteArrayView word, bool asWritten) {
        words.append(asWritten ? word.toByteArray().toLower() : word.toByteArray());
    });
    return words;
}

std::vector<quint64> PageSimilarity::shingles(QByteArrayView page)
{
    std::vector<quint64> hashes;
    SketchTable::appendShingles(page, hashes);
    std::sort(hashes.begin(), hashes.end());
    hashes.erase(std::unique(hashes.begin(), hashes.end()), hashes.end());
    return hashes;
}

QString PageSimilarity::finding(const SimilaritySummary &summary, const QStringList &fileNames)
{
    if (summary.pagesAtLimit == 0 || summary.mostAlike.isEmpty())
        return {};
    // Joined, not .arg()ed: a file name may hold "%1".
    const SimilarPair &top = summary.mostAlike.first();
    return u"similar: "_s + QString::number(summary.pagesAtLimit) + u" pages are at least "_s
        + QString::number(summary.limit) + u"% alike to another page (most alike: \""_s
        + fileNames.value(top.a) + u"\" and \""_s + fileNames.value(top.b) + u"\", "_s
        + QString::number(top.percent) + u"%)"_s;
}

} // namespace zelvaro
