#pragma once

#include "engine/PageSlice.h"

#include <QByteArrayView>
#include <QtGlobal>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include <array>
#include <atomic>
#include <memory>
#include <span>
#include <vector>

namespace zelvaro {

class KeywordSpellings;

// The MinHash sketches of a run's pages, one of SketchSize bytes per page: each page's visible
// text becomes a set of 5-word shingles, and each slot keeps 8 bits of one minimum over them.
class SketchTable
{
public:
    static constexpr int SketchSize = 1024;
    // The first bytes of each sketch are kept apart too, close together: a search orders pages
    // by the first KeyedSize, and ranks the pages it meets by how many of the RankedSize after
    // those agree, a cache line per page.
    static constexpr int KeyedSize = 72;
    static constexpr int RankedSize = 64;

    // Room for pages 0..pageCount - 1, each without words until added.
    explicit SketchTable(int pageCount);
    ~SketchTable();

    // Buffers that stay as they are while pages are added (the run's sources): a slice of a
    // page that views one of them is read once and its sketch kept for every page that holds
    // it again. Call before the first add.
    void setSources(const std::vector<QByteArrayView> &sources);
    // The keywords that blocks of links link to (PageSlice::links), their words read once: a
    // page takes a block's words from here instead of reading it, and the shingles of a second
    // block with the same links only at its edges. Call before the first add.
    void setLinkKeywords(const KeywordSpellings &keywords);

    // Sketches a page. Pages may be added from several threads at once, each page once. slices
    // (in page order) tell which stretches of the page view the sources; the sketch is the
    // same with them or without.
    void add(int pageIndex, QByteArrayView page, std::span<const PageSlice> slices = {});
    // The estimated similarity of two added pages, 0..100.
    int similarity(int a, int b) const;

    // The same for two pages known to have text, as a search makes millions of times: the
    // comparison chosen for this processor and its percentage, each looked up once.
    class Comparer
    {
    public:
        explicit Comparer(const SketchTable &table);
        int operator()(int a, int b) const
        {
            return m_percent[size_t(m_agreeing(m_table.sketchOf(a), m_table.sketchOf(b)))];
        }
        // How many of the RankedSize values of two pages' sketches agree (rankedOf): a rough
        // measure, read from a table small enough to stay in the processor's cache. Made in
        // place, sixteen values at a time where the machine can: a search ranks millions of
        // pairs, and a call for each cost as much as the comparison.
        int rank(int a, int b) const
        {
            return agreeing<RankedSize>(m_table.rankedOf(a), m_table.rankedOf(b));
        }

    private:
        const SketchTable &m_table;
        int (*m_agreeing)(const quint8 *, const quint8 *);
        std::array<quint8, SketchSize + 1> m_percent;
    };

    // How many of the first Size values at x and y agree, sixteen at a time where the machine
    // can (SSE2, which every x86-64 has), made in place.
    template <int Size> static int agreeing(const quint8 *x, const quint8 *y);

    int pageCount() const { return m_pageCount; }
    // How many times reading a page went past a stretch of the sources, taking what was kept
    // of it.
    qint64 stretchesTaken() const { return m_stretchesTaken; }
    // How many times it went past a block of links, taking its keywords' words.
    qint64 linkBlocksTaken() const { return m_linkBlocksTaken; }
    bool hasText(int page) const { return m_hasText[size_t(page)]; }
    const quint8 *sketchOf(int page) const { return m_sketches.data() + size_t(page) * SketchSize; }
    // The first KeyedSize bytes of sketchOf(page).
    const quint8 *keyedOf(int page) const { return m_keyed.data() + size_t(page) * KeyedSize; }
    // The RankedSize bytes of sketchOf(page) after those.
    const quint8 *rankedOf(int page) const { return m_ranked.data() + size_t(page) * RankedSize; }

    // Appends the hash of each shingle of a page to hashes, repeats included.
    static void appendShingles(QByteArrayView page, std::vector<quint64> &hashes);

    class Pieces;

private:
    int m_pageCount;
    std::unique_ptr<Pieces> m_pieces;
    std::atomic<qint64> m_stretchesTaken = 0;
    std::atomic<qint64> m_linkBlocksTaken = 0;
    // Each keyword's word hashes, a cache line each: a page's links are keywords drawn at
    // random. m_linkPlain[k] says they are what its links read as.
    struct alignas(64) LinkWords
    {
        std::array<quint64, 7> hashes {};
        quint32 count = 0;
    };
    std::vector<quint8> m_linkPlain;
    // Where reading enters the block of links slice views at block, or null: not taken past.
    const char *linkBlockEntry(const char *block, const PageSlice &slice) const;
    const LinkWords &linkWordsOf(int keyword) const
    {
        return reinterpret_cast<const LinkWords *>(m_linkWords.data())[keyword];
    }
    // Zeroed bytes from a large calloc, which maps fresh pages: the system clears them when
    // first written, or when asked for up front. They start on a cache line, and a table of a
    // megabyte or more on a large page.
    class ZeroedBytes
    {
    public:
        ZeroedBytes() = default;
        explicit ZeroedBytes(size_t size);
        quint8 *data() { return m_data; }
        const quint8 *data() const { return m_data; }
        // Has the system map and clear their whole pages now.
        void prefault();

    private:
        struct Free
        {
            void operator()(quint8 *bytes) const;
        };
        std::unique_ptr<quint8[], Free> m_bytes;
        size_t m_room = 0; // the size asked for or more, all of it allocated
        quint8 *m_data = nullptr;
    };

    ZeroedBytes m_sketches;
    ZeroedBytes m_keyed;
    ZeroedBytes m_ranked;
    // LinkWords for each keyword, zeroed and faulted in at once: mapped a page at a time, they
    // cost more than reading the keywords did.
    ZeroedBytes m_linkWords;
    std::vector<quint8> m_hasText;
};

template <int Size> int SketchTable::agreeing(const quint8 *x, const quint8 *y)
{
    static_assert(Size % 16 == 0 && Size / 16 < 256);
#ifdef __SSE2__
    // Each byte lane counts its agreements (Size / 16 at most, so no lane overflows), then the
    // lanes are summed.
    __m128i counts = _mm_setzero_si128();
    for (int i = 0; i < Size; i += 16) {
        counts = _mm_sub_epi8(counts,
            _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i *>(x + i)),
                _mm_loadu_si128(reinterpret_cast<const __m128i *>(y + i))));
    }
    const __m128i sums = _mm_sad_epu8(counts, _mm_setzero_si128());
    return _mm_cvtsi128_si32(sums) + _mm_extract_epi16(sums, 4);
#else
    int agreeing = 0;
    for (int i = 0; i < Size; ++i)
        agreeing += x[i] == y[i];
    return agreeing;
#endif
}

} // namespace zelvaro
