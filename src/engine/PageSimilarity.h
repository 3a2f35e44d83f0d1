#pragma once

#include "engine/ShingleSketch.h"

#include <QByteArray>
#include <QByteArrayList>
#include <QByteArrayView>
#include <QList>
#include <QString>
#include <QStringList>

#include <array>
#include <functional>
#include <span>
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
    int limit = 0;
    int pagesAtLimit = 0; // pages whose nearest is at least limit
    int nearestMin = 0;
    int nearestMedian = 0; // of an even count, the lower of the two middle values
    int nearestMax = 0;
    std::array<int, 10> histogram {}; // pages by nearest: 0-9 %, 10-19 %, ..., 90-100 %
    QList<SimilarPair> mostAlike; // up to 20, most alike first, then by a and b
    QList<int> nearest; // by page index

    bool operator==(const SimilaritySummary &) const = default;
};

// Measures how alike pages are without comparing every pair: each page's visible text becomes
// a set of 5-word shingles, kept only as a MinHash sketch of 1 KB (8 bits of each of 1024
// minima), and pages whose sketches agree on a band of values are compared (locality-sensitive
// hashing). In a large group of alike pages each page meets a few of the others, so its nearest
// may fall a point or so short of the best of all.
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
    static constexpr int SketchSize = SketchTable::SketchSize;
    static constexpr int MostAlikeCount = 20;

    // Room for pages 0..pageCount - 1; limit is the percentage that counts a page as too alike.
    PageSimilarity(int pageCount, int limit);

    // Sketches a page. Pages may be added from several threads at once, each page once; a page
    // never added counts as one without words. slices (in page order) tell which stretches of
    // the page view the sources.
    void add(int pageIndex, QByteArrayView page, std::span<const PageSlice> slices = {});
    // Buffers that stay as they are while pages are added, such as the run's sources (see
    // SketchTable::setSources): pages that hold long stretches of them are read faster.
    void setSources(const std::vector<QByteArrayView> &sources) { m_sketches.setSources(sources); }
    // The keywords the run's blocks of links link to (see SketchTable::setLinkKeywords).
    void setLinkKeywords(const KeywordSpellings &keywords) { m_sketches.setLinkKeywords(keywords); }
    // How many times reading a page took a kept stretch of the sources.
    qint64 linkBlocksTaken() const { return m_sketches.linkBlocksTaken(); }
    qint64 stretchesTaken() const { return m_sketches.stretchesTaken(); }

    // The estimated similarity of two added pages, 0..100.
    int similarity(int a, int b) const;

    // Finds the alike pages among those added and sums them up, on threads threads (0: as many
    // as the machine runs at once). The summary is the same for any number of threads.
    SimilaritySummary finish(int threads = 0) const;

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
    SketchTable m_sketches;
};

} // namespace zelvaro
