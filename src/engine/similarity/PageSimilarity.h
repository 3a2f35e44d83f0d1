#pragma once

#include "engine/similarity/SimilarityReference.h"
#include "engine/similarity/SimilaritySummary.h"
#include "engine/similarity/SourceStretches.h"

#include <QByteArrayList>
#include <QByteArrayView>
#include <QString>

#include <atomic>
#include <functional>
#include <memory>
#include <span>
#include <vector>

namespace zelvaro {

// Measures how alike pages are without comparing every pair: each page's visible text becomes
// a set of 5-word shingles, kept only as a MinHash sketch of 1 KB (8 bits of each of 1024
// minima), and pages whose sketches agree on a band of values are compared (locality-sensitive
// hashing). In a large group of alike pages each page meets a few of the others, so its nearest
// may fall a point or so short of the best of all. SimilarityReference is the plain way, and
// says which pages meet; this one finds the same, and reads the sources' long stretches once.
//
// Visible text: markup, comments, processing instructions ("<?php ... ?>") and the contents of
// <script> and <style> are dropped. Numeric character references (&#233; &#xE9;) are decoded;
// named ones (&amp; &nbsp;) separate words, as the signs and spaces they mostly stand for do.
// Words are runs of letters, digits and combining marks of any script (UTF-8; a byte that is
// not UTF-8 separates words), compared in lower case. A page of 1 to 4 words has them all as
// its one shingle; a page without words has no shingle and is 0 % alike to every page, even to
// another empty one: there is no text to be alike.
//
// Similarity estimates the Jaccard index of two shingle sets, as a whole percentage rounded
// down (its error is about 1.5 points at 50 %).
class PageSimilarity
{
public:
    static constexpr int SketchSize = ShingleSketch::SketchSize;
    static constexpr int MostAlikeCount = SimilaritySummary::MostAlikeCount;

    // Room for pages 0..pageCount - 1; limit is the percentage that counts a page as too alike.
    PageSimilarity(int pageCount, int limit);
    ~PageSimilarity();

    // Buffers that stay as they are while pages are added, such as the run's sources: the
    // stretches of pages that view them are read once (SourceStretches). Call before the
    // first add.
    void setSources(const std::vector<QByteArrayView> &sources);
    // Blocks of links are read with their pages; kept until its callers stop calling it.
    // Whether stretches of the sources are read once (the default) or with every page: the
    // sketches are the same either way.
    void setStretchesReadOnce(bool once) { m_stretchesReadOnce = once; }
    // Whether the search asks for sketches ahead of comparing them (BandSearch, the default) or
    // searches as the reference does: the summary is the same either way.
    void setSearchAsksAhead(bool asks) { m_searchAsksAhead = asks; }

    // Sketches a page. Pages may be added from several threads at once, each page once; a page
    // never added counts as one without words. stretches (in page order) tell which stretches
    // of the page view the sources.
    void add(int pageIndex, QByteArrayView page, std::span<const SourceStretch> stretches = {});
    // The same for composition's slices of a page (anything with offset, source and size).
    template <typename Slices> void add(int pageIndex, QByteArrayView page, const Slices &slices)
    {
        std::vector<SourceStretch> stretches;
        stretches.reserve(std::size(slices));
        for (const auto &slice : slices)
            stretches.push_back({slice.offset, slice.source, slice.size});
        add(pageIndex, page, std::span<const SourceStretch>(stretches));
    }
    // How many times reading a page took a kept stretch of the sources.
    qint64 stretchesTaken() const { return m_stretches ? m_stretches->stretchesTaken() : 0; }

    // The estimated similarity of two added pages, 0..100.
    int similarity(int a, int b) const { return m_sketches.similarity(a, b); }
    const SketchStore &sketches() const { return m_sketches; }

    // Finds the alike pages among those added and sums them up, on up to threads threads (the
    // caller's count of CPUs; 0 or less: one). The summary is the same for any number. Once
    // *stopRequested is set no further band is searched, and the summary is of those searched.
    SimilaritySummary finish(
        int threads = 1, const std::atomic<bool> *stopRequested = nullptr) const;

    // The words of a page's visible text, in lower case, as UTF-8.
    static QByteArrayList words(QByteArrayView page);
    // The hashes of a page's shingles, sorted, each once.
    static std::vector<quint64> shingles(QByteArrayView page);

    // The check's finding line for a summary, or an empty text when no page reaches the limit;
    // fileName(index) gives a page's file name, asked only for the two it names: making all of
    // a large run's names took milliseconds.
    static QString finding(
        const SimilaritySummary &summary, const std::function<QString(int)> &fileName);

private:
    int m_limit;
    SketchStore m_sketches;
    std::unique_ptr<SourceStretches> m_stretches;
    bool m_stretchesReadOnce = true;
    bool m_searchAsksAhead = true;
};

} // namespace zelvaro
