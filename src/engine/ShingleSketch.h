#pragma once

#include <QByteArrayView>
#include <QtGlobal>

#include <vector>

namespace zelvaro {

// The MinHash sketches of a run's pages, one of SketchSize bytes per page: each page's visible
// text becomes a set of 5-word shingles, and each slot keeps 8 bits of one minimum over them.
class SketchTable
{
public:
    static constexpr int SketchSize = 1024;

    // Room for pages 0..pageCount - 1, each without words until added.
    explicit SketchTable(int pageCount);

    // Sketches a page. Pages may be added from several threads at once, each page once.
    void add(int pageIndex, QByteArrayView page);
    // The estimated similarity of two added pages, 0..100.
    int similarity(int a, int b) const;

    int pageCount() const { return m_pageCount; }
    bool hasText(int page) const { return m_hasText[size_t(page)]; }
    const quint8 *sketchOf(int page) const { return m_sketches.data() + size_t(page) * SketchSize; }

    // Appends the hash of each shingle of a page to hashes, repeats included.
    static void appendShingles(QByteArrayView page, std::vector<quint64> &hashes);

private:
    int m_pageCount;
    std::vector<quint8> m_sketches;
    std::vector<quint8> m_hasText;
};

} // namespace zelvaro
