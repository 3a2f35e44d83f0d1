#include "engine/ShingleSketch.h"

#include "engine/VisibleWords.h"

#include <xxhash.h>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <limits>

namespace zelvaro {

namespace {

constexpr int ShingleWords = 5;
// Two different minima keep the same 8 bits once in 256.
constexpr double ChanceAgreement = 1.0 / 256;

quint64 mix(quint64 z)
{
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
    return z ^ (z >> 31);
}

// Hands the hash of each shingle of a page to shingle(quint64), repeats included.
template <typename ShingleFunction>
void forEachShingle(QByteArrayView page, ShingleFunction shingle)
{
    quint64 window[ShingleWords];
    qsizetype count = 0;
    VisibleWords::read(page, [&](QByteArrayView word) {
        const quint64 h = XXH3_64bits(word.data(), size_t(word.size()));
        if (count < ShingleWords) {
            window[count++] = h;
        } else {
            std::memmove(window, window + 1, sizeof(quint64) * (ShingleWords - 1));
            window[ShingleWords - 1] = h;
            ++count;
        }
        if (count >= ShingleWords)
            shingle(XXH3_64bits(window, sizeof window));
    });
    if (count > 0 && count < ShingleWords)
        shingle(XXH3_64bits(window, sizeof(quint64) * size_t(count)));
}

int percentOf(int agreeing)
{
    const double agreed = double(agreeing) / SketchTable::SketchSize;
    const double index = (agreed - ChanceAgreement) / (1 - ChanceAgreement);
    // Rounded down: two pages that share nothing agree by chance on a few slots, which must not
    // make them 1 % alike; nor does a page reach a limit its estimate only nears.
    return qBound(0, int(std::floor(index * 100 + 1e-9)), 100);
}

} // namespace

SketchTable::SketchTable(int pageCount)
    : m_pageCount(qMax(0, pageCount))
    , m_sketches(size_t(m_pageCount) * SketchSize, 0)
    , m_hasText(size_t(m_pageCount), 0)
{
}

void SketchTable::add(int pageIndex, QByteArrayView page)
{
    if (pageIndex < 0 || pageIndex >= m_pageCount)
        return;
    // Kept per thread: a page's shingles are needed for a few rounds, then only its sketch.
    thread_local std::vector<quint64> shingles;
    shingles.clear();
    appendShingles(page, shingles);
    quint8 *sketch = m_sketches.data() + size_t(pageIndex) * SketchSize;
    m_hasText[size_t(pageIndex)] = !shingles.empty();
    if (shingles.empty()) {
        std::fill(sketch, sketch + SketchSize, 0);
        return;
    }

    // Fast similarity sketching (Dahlgaard, Knudsen and Thorup): in round r every shingle offers
    // a value in [r, r + 1) to a slot, so once every slot holds a value no later round can
    // lower one and the sketch is done. The first rounds pick slots at random; from round
    // SketchSize on, each shingle walks all slots, so that even a one-shingle page fills them.
    // A page of n shingles takes about SketchSize * ln(SketchSize) / n rounds, and its minima
    // are as independent as those of SketchSize hash functions, without their cost.
    constexpr quint64 Empty = std::numeric_limits<quint64>::max();
    std::array<quint64, SketchSize> least;
    least.fill(Empty);
    int filled = 0;
    const auto offer = [&](size_t slot, quint64 value) {
        quint64 &held = least[slot];
        filled += held == Empty;
        held = qMin(held, value);
    };
    for (quint64 round = 0; filled < SketchSize && round < 2 * SketchSize; ++round) {
        if (round < SketchSize) {
            // The shingle hashes are random already: a multiply spreads each round's own.
            const quint64 seed = mix(round + 1);
            for (const quint64 h : shingles) {
                const quint64 z = (h ^ seed) * 0x9e3779b97f4a7c15ULL;
                offer(size_t(z >> 54), (round << 32) | ((z >> 20) & 0xffffffffULL));
            }
        } else {
            // An odd step makes a walk over all slots (their number is a power of two).
            const quint64 step = round - SketchSize;
            for (const quint64 h : shingles) {
                const quint64 z = mix(h ^ 0xd1b54a32d192ed03ULL);
                const quint64 slot = ((z | 1) * step + (z >> 32)) % SketchSize;
                offer(size_t(slot), (round << 32) | (mix(z + step) & 0xffffffffULL));
            }
        }
    }
    for (int slot = 0; slot < SketchSize; ++slot)
        sketch[slot] = quint8(mix(least[size_t(slot)] ^ (quint64(slot) << 40)));
}

int SketchTable::similarity(int a, int b) const
{
    static_assert(SketchSize / 16 < 256);
    if (a < 0 || b < 0 || a >= m_pageCount || b >= m_pageCount || !m_hasText[size_t(a)]
        || !m_hasText[size_t(b)])
        return 0;
    const quint8 *x = sketchOf(a);
    const quint8 *y = sketchOf(b);
    int agreeing = 0;
#ifdef __SSE2__
    // Each byte lane counts its agreements (64 at most, so no lane overflows), then the lanes
    // are summed.
    __m128i counts = _mm_setzero_si128();
    for (int i = 0; i < SketchSize; i += 16) {
        const __m128i same
            = _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i *>(x + i)),
                _mm_loadu_si128(reinterpret_cast<const __m128i *>(y + i)));
        counts = _mm_sub_epi8(counts, same);
    }
    const __m128i sums = _mm_sad_epu8(counts, _mm_setzero_si128());
    agreeing = _mm_cvtsi128_si32(sums) + _mm_extract_epi16(sums, 4);
#else
    for (int i = 0; i < SketchSize; ++i)
        agreeing += x[i] == y[i];
#endif
    return percentOf(agreeing);
}

void SketchTable::appendShingles(QByteArrayView page, std::vector<quint64> &hashes)
{
    forEachShingle(page, [&hashes](quint64 h) { hashes.push_back(h); });
}

} // namespace zelvaro
