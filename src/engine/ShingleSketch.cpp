#include "engine/ShingleSketch.h"

#include "engine/ByteScan.h"
#include "engine/VisibleWords.h"

#include <xxhash.h>

#ifdef __SSE2__
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#endif

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>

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

// The hash of a word of up to 8 bytes, zero-padded into value: distinct words never share one.
inline quint64 shortWordHash(quint64 value, size_t n)
{
    return ((quint64(n) * 0x9e3779b97f4a7c15ULL) ^ value) * 0xbf58476d1ce4e5b9ULL;
}

// A word's hash, the same whether its bytes come as written (ASCII letters and digits, folded
// here: setting 0x20 lowers a letter and keeps a digit) or already in lower case. Words of up
// to 8 bytes, most of a page's, take one multiply, read in place with one load when readable
// bytes follow them; longer ones go to xxHash.
inline quint64 wordHash(QByteArrayView word, bool asWritten, const char *readableEnd)
{
    const char *p = word.data();
    const size_t n = size_t(word.size());
    if (n <= 8) [[likely]] {
        const quint64 kept = n == 8 ? ~quint64(0) : (quint64(1) << (8 * n)) - 1;
        quint64 value = 0;
        if (readableEnd - p >= 8)
            value = ByteScan::load8(p) & kept;
        else
            std::memcpy(&value, p, n);
        return shortWordHash(value | (asWritten ? 0x2020202020202020ULL & kept : 0), n);
    }
    if (!asWritten)
        return XXH3_64bits(p, n);
    thread_local std::string folded;
    folded.resize(n);
    for (size_t i = 0; i < n; ++i)
        folded[i] = char(p[i] | 0x20);
    return XXH3_64bits(folded.data(), n);
}

// Hands the hash of each shingle of a page to shingle(quint64), repeats included: the words'
// hashes as the digits of a number in base Base, updated as the window of words moves, then
// mixed.
template <typename ShingleFunction>
void forEachShingle(QByteArrayView page, ShingleFunction shingle)
{
    constexpr quint64 Base = 0xd6e8feb86659fd93ULL;
    constexpr quint64 Leaving = Base * Base * Base * Base; // the weight of a shingle's first word
    const char *pageEnd = page.data() + page.size();
    std::array<quint64, 8> recent {}; // the last words' hashes, by count modulo 8
    quint64 sum = 0;
    qsizetype count = 0;
    VisibleWords::read(page, [&](QByteArrayView word, bool asWritten) {
        const quint64 h = wordHash(word, asWritten, pageEnd);
        if (count >= ShingleWords)
            sum -= recent[size_t(count - ShingleWords) & 7] * Leaving;
        sum = sum * Base + h;
        recent[size_t(count) & 7] = h;
        if (++count >= ShingleWords)
            shingle(mix(sum));
    });
    if (count > 0 && count < ShingleWords)
        shingle(mix(sum ^ quint64(count)));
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
    // Kept per thread: a page's shingles are needed for a few rounds, then only its sketch.
    thread_local std::vector<quint64> shingles;
    shingles.clear();
    // The shingle hashes are random already: a multiply spreads each round's own. The first
    // round is played as the shingles come.
    const quint64 firstSeed = mix(1);
    forEachShingle(page, [&](quint64 h) {
        shingles.push_back(h);
        const quint64 z = (h ^ firstSeed) * 0x9e3779b97f4a7c15ULL;
        offer(size_t(z >> 54), (z >> 20) & 0xffffffffULL);
    });
    quint8 *sketch = m_sketches.data() + size_t(pageIndex) * SketchSize;
    m_hasText[size_t(pageIndex)] = !shingles.empty();
    if (shingles.empty()) {
        std::fill(sketch, sketch + SketchSize, 0);
        return;
    }
    for (quint64 round = 1; filled < SketchSize && round < 2 * SketchSize; ++round) {
        if (round < SketchSize) {
            const quint64 seed = mix(round + 1);
            const quint64 lowest = round << 32;
            for (const quint64 h : shingles) {
                const quint64 z = (h ^ seed) * 0x9e3779b97f4a7c15ULL;
                // Most slots hold a value of an earlier round by now, which this one cannot
                // lower: those are passed over without a write.
                if (least[size_t(z >> 54)] >= lowest)
                    offer(size_t(z >> 54), lowest | ((z >> 20) & 0xffffffffULL));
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

namespace {

// How many of the SketchSize values of two sketches agree.
int agreeingPortable(const quint8 *x, const quint8 *y)
{
    static_assert(SketchTable::SketchSize / 16 < 256);
#ifdef __SSE2__
    // Each byte lane counts its agreements (64 at most, so no lane overflows), then the lanes
    // are summed.
    __m128i counts = _mm_setzero_si128();
    for (int i = 0; i < SketchTable::SketchSize; i += 16) {
        const __m128i same
            = _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i *>(x + i)),
                _mm_loadu_si128(reinterpret_cast<const __m128i *>(y + i)));
        counts = _mm_sub_epi8(counts, same);
    }
    const __m128i sums = _mm_sad_epu8(counts, _mm_setzero_si128());
    return _mm_cvtsi128_si32(sums) + _mm_extract_epi16(sums, 4);
#else
    int agreeing = 0;
    for (int i = 0; i < SketchTable::SketchSize; ++i)
        agreeing += x[i] == y[i];
    return agreeing;
#endif
}

#if defined(__x86_64__) && defined(__GNUC__)
// The same, 32 bytes at a time where the processor has AVX2: comparing sketches is most of
// the search for alike pages.
__attribute__((target("avx2"))) int agreeingAvx2(const quint8 *x, const quint8 *y)
{
    static_assert(SketchTable::SketchSize / 32 < 256);
    __m256i counts = _mm256_setzero_si256();
    for (int i = 0; i < SketchTable::SketchSize; i += 32) {
        const __m256i same
            = _mm256_cmpeq_epi8(_mm256_loadu_si256(reinterpret_cast<const __m256i *>(x + i)),
                _mm256_loadu_si256(reinterpret_cast<const __m256i *>(y + i)));
        counts = _mm256_sub_epi8(counts, same);
    }
    const __m256i sums = _mm256_sad_epu8(counts, _mm256_setzero_si256());
    return int(_mm256_extract_epi64(sums, 0) + _mm256_extract_epi64(sums, 1)
        + _mm256_extract_epi64(sums, 2) + _mm256_extract_epi64(sums, 3));
}

#endif

int agreeing(const quint8 *x, const quint8 *y)
{
#if defined(__x86_64__) && defined(__GNUC__)
    static const auto best = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx2") ? agreeingAvx2 : agreeingPortable;
    }();
    return best(x, y);
#else
    return agreeingPortable(x, y);
#endif
}

} // namespace

int SketchTable::similarity(int a, int b) const
{
    if (a < 0 || b < 0 || a >= m_pageCount || b >= m_pageCount || !m_hasText[size_t(a)]
        || !m_hasText[size_t(b)])
        return 0;
    return percentOf(agreeing(sketchOf(a), sketchOf(b)));
}

void SketchTable::appendShingles(QByteArrayView page, std::vector<quint64> &hashes)
{
    forEachShingle(page, [&hashes](quint64 h) { hashes.push_back(h); });
}

} // namespace zelvaro
