#pragma once

#include <QtGlobal>

#include <cstring>

#ifdef __SSE2__
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#endif

// Finding where words and tags end in a page, sixteen bytes at a time where the machine can:
// reading a page's visible text is most of the cost of measuring how alike pages are, and a
// loop that asks of every byte mispredicts at the end of every word.
namespace zelvaro {

// ASCII letters and digits in lower case, 0 for every other byte.
struct AsciiWordTable
{
    char lower[256] = {};

    constexpr AsciiWordTable()
    {
        for (int c = '0'; c <= '9'; ++c)
            lower[c] = char(c);
        for (int c = 'a'; c <= 'z'; ++c)
            lower[c] = lower[c - 'a' + 'A'] = char(c);
    }
};
inline constexpr AsciiWordTable AsciiWordChars;

namespace WordScan {

inline bool isAsciiWordByte(quint8 b)
{
    return AsciiWordChars.lower[b] != 0;
}

// A byte that may start or continue a word or that needs a closer look: '<' (markup), '&' (a
// character reference) and every byte above ASCII (UTF-8).
inline bool isWordOrSignByte(quint8 b)
{
    return isAsciiWordByte(b) || b == '<' || b == '&' || b >= 0x80;
}

inline bool isTagStop(char c)
{
    return c == '>' || c == '"' || c == '\'';
}

#ifdef __SSE2__
namespace Simd {

// One bit per byte of the 16 at p: ASCII letters and digits. Bytes above ASCII are negative
// as signed bytes and fall outside both ranges.
inline unsigned asciiWordMask(__m128i bytes)
{
    const __m128i lower = _mm_or_si128(bytes, _mm_set1_epi8(0x20));
    const __m128i digit = _mm_and_si128(_mm_cmpgt_epi8(bytes, _mm_set1_epi8('0' - 1)),
        _mm_cmplt_epi8(bytes, _mm_set1_epi8('9' + 1)));
    const __m128i letter = _mm_and_si128(_mm_cmpgt_epi8(lower, _mm_set1_epi8('a' - 1)),
        _mm_cmplt_epi8(lower, _mm_set1_epi8('z' + 1)));
    return unsigned(_mm_movemask_epi8(_mm_or_si128(digit, letter)));
}

inline unsigned signMask(__m128i bytes)
{
    const __m128i signs = _mm_or_si128(
        _mm_cmpeq_epi8(bytes, _mm_set1_epi8('<')), _mm_cmpeq_epi8(bytes, _mm_set1_epi8('&')));
    return unsigned(_mm_movemask_epi8(signs)) | unsigned(_mm_movemask_epi8(bytes));
}

inline unsigned tagStopMask(__m128i bytes)
{
    const __m128i stops = _mm_or_si128(_mm_cmpeq_epi8(bytes, _mm_set1_epi8('>')),
        _mm_or_si128(
            _mm_cmpeq_epi8(bytes, _mm_set1_epi8('"')), _mm_cmpeq_epi8(bytes, _mm_set1_epi8('\''))));
    return unsigned(_mm_movemask_epi8(stops));
}

inline __m128i load(const char *p)
{
    return _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
}

} // namespace Simd
#endif

// The first byte from p on that wanted marks (a bit per byte of 16, where the machine can) or,
// in the last few bytes, byteWanted holds for; else end.
template <typename MaskFunction, typename ByteFunction>
inline const char *firstWhere(
    const char *p, const char *end, [[maybe_unused]] MaskFunction wanted, ByteFunction byteWanted)
{
#ifdef __SSE2__
    for (; end - p >= 16; p += 16) {
        if (const unsigned mask = wanted(Simd::load(p)))
            return p + __builtin_ctz(mask);
    }
#endif
    while (p < end && !byteWanted(quint8(*p)))
        ++p;
    return p;
}

// Past the ASCII letters and digits starting at p.
inline const char *endOfAsciiWord(const char *p, const char *end)
{
#ifdef __SSE2__
    return firstWhere(
        p, end, [](__m128i bytes) { return ~Simd::asciiWordMask(bytes) & 0xffffu; },
        [](quint8 b) { return !isAsciiWordByte(b); });
#else
    return firstWhere(p, end, 0, [](quint8 b) { return !isAsciiWordByte(b); });
#endif
}

// The next byte from p on that is a letter or digit, '<', '&' or above ASCII, or end.
inline const char *nextWordOrSign(const char *p, const char *end)
{
#ifdef __SSE2__
    return firstWhere(
        p, end, [](__m128i bytes) { return Simd::asciiWordMask(bytes) | Simd::signMask(bytes); },
        isWordOrSignByte);
#else
    return firstWhere(p, end, 0, isWordOrSignByte);
#endif
}

// The next '>', '"' or '\'' from p on, or end.
inline const char *nextTagStop(const char *p, const char *end)
{
#ifdef __SSE2__
    return firstWhere(p, end, Simd::tagStopMask, [](quint8 b) { return isTagStop(char(b)); });
#else
    return firstWhere(p, end, 0, [](quint8 b) { return isTagStop(char(b)); });
#endif
}

// What each of 64 bytes is, a bit per byte in each mask.
struct ByteClasses
{
    quint64 word = 0; // ASCII letters and digits
    quint64 sign = 0; // '<', '&' and bytes above ASCII
    quint64 close = 0; // '>'
    quint64 doubleQuote = 0;
    quint64 singleQuote = 0;

    bool operator==(const ByteClasses &) const = default;
};

// Sets classes to those of the 64 bytes at p, a byte at a time: what the faster ways must give.
inline void classifyByByte(const char *p, ByteClasses &classes)
{
    classes = {};
    for (int i = 0; i < 64; ++i) {
        const quint8 b = quint8(p[i]);
        classes.word |= quint64(isAsciiWordByte(b)) << i;
        classes.sign |= quint64(!isAsciiWordByte(b) && isWordOrSignByte(b)) << i;
        classes.close |= quint64(b == '>') << i;
        classes.doubleQuote |= quint64(b == '"') << i;
        classes.singleQuote |= quint64(b == '\'') << i;
    }
}

#ifdef __SSE2__
// The same, 16 bytes at a time.
inline void classifyBySse2(const char *p, ByteClasses &classes)
{
    const auto bitsOf = [](__m128i bytes, char c) {
        return quint64(unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, _mm_set1_epi8(c)))));
    };
    classes = {};
    for (int i = 0; i < 64; i += 16) {
        const __m128i bytes = Simd::load(p + i);
        classes.word |= quint64(Simd::asciiWordMask(bytes)) << i;
        classes.sign |= quint64(Simd::signMask(bytes)) << i;
        classes.close |= bitsOf(bytes, '>') << i;
        classes.doubleQuote |= bitsOf(bytes, '"') << i;
        classes.singleQuote |= bitsOf(bytes, '\'') << i;
    }
}
#endif

#if defined(__x86_64__) && defined(__GNUC__)
// Whether the processor has AVX2, asked once.
inline bool hasAvx2()
{
    static const bool has = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx2") > 0;
    }();
    return has;
}

// The same, 32 bytes at a time, where the processor has AVX2: classing bytes was about a tenth
// of reading a page.
__attribute__((target("avx2"))) inline void classifyByAvx2(const char *p, ByteClasses &classes)
{
    classes = {};
    for (int i = 0; i < 64; i += 32) {
        const __m256i bytes = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(p + i));
        const auto bitsOf = [&bytes](char c) __attribute__((target("avx2")))
        {
            return quint64(
                quint32(_mm256_movemask_epi8(_mm256_cmpeq_epi8(bytes, _mm256_set1_epi8(c)))));
        };
        // As Simd::asciiWordMask: bytes above ASCII are negative and fall outside both ranges.
        const __m256i lower = _mm256_or_si256(bytes, _mm256_set1_epi8(0x20));
        const __m256i digit = _mm256_and_si256(_mm256_cmpgt_epi8(bytes, _mm256_set1_epi8('0' - 1)),
            _mm256_cmpgt_epi8(_mm256_set1_epi8('9' + 1), bytes));
        const __m256i letter = _mm256_and_si256(_mm256_cmpgt_epi8(lower, _mm256_set1_epi8('a' - 1)),
            _mm256_cmpgt_epi8(_mm256_set1_epi8('z' + 1), lower));
        classes.word |= quint64(quint32(_mm256_movemask_epi8(_mm256_or_si256(digit, letter)))) << i;
        classes.sign |= (bitsOf('<') | bitsOf('&') | quint64(quint32(_mm256_movemask_epi8(bytes))))
            << i;
        classes.close |= bitsOf('>') << i;
        classes.doubleQuote |= bitsOf('"') << i;
        classes.singleQuote |= bitsOf('\'') << i;
    }
}
#endif

// Sets classes to those of the 64 bytes at p, the fastest way this processor has.
inline void classify(const char *p, ByteClasses &classes)
{
#if defined(__x86_64__) && defined(__GNUC__)
    if (hasAvx2())
        return classifyByAvx2(p, classes);
#endif
#ifdef __SSE2__
    classifyBySse2(p, classes);
#else
    classifyByByte(p, classes);
#endif
}

// Sixty-four bytes of a page classed at once, for a reader that walks words and plain tags by
// their bits: most of a page's words and tags are a few bytes long, and looking at sixteen bytes
// afresh for each of them cost more than the words.
class Window : public ByteClasses
{
public:
    static constexpr int Size = 64;

    explicit Window(const char *end)
        : m_end(end)
    {
    }

    // p's bit, classing the Size bytes from p on first unless the window holds p; p < end.
    int cover(const char *p)
    {
        // No page lies at an address below Size, so the first call always classes.
        const quintptr at = quintptr(p) - quintptr(m_start);
        if (at < quintptr(Size)) [[likely]]
            return int(at);
        classify(p);
        return 0;
    }

    const char *start() const { return m_start; }

private:
    void classify(const char *p)
    {
        m_start = p;
        char tail[Size]; // past the end, zero: a byte of no kind
        if (m_end - p < Size) {
            std::memset(tail, 0, sizeof tail);
            std::memcpy(tail, p, size_t(m_end - p));
            p = tail;
        }
        WordScan::classify(p, *this);
    }

    const char *m_end;
    const char *m_start = nullptr;
};

} // namespace WordScan
} // namespace zelvaro
