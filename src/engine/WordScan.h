#pragma once

#include <QtGlobal>

#include <cstring>

#ifdef __SSE2__
#include <emmintrin.h>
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

// Sixty-four bytes of a page classed at once, a bit per byte in each mask, for a reader that
// walks words and plain tags by their bits: most of a page's words and tags are a few bytes
// long, and looking at sixteen bytes afresh for each of them cost more than the words.
class Window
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

    quint64 word = 0; // ASCII letters and digits
    quint64 sign = 0; // '<', '&' and bytes above ASCII
    quint64 close = 0; // '>'
    quint64 doubleQuote = 0;
    quint64 singleQuote = 0;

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
        word = sign = close = doubleQuote = singleQuote = 0;
#ifdef __SSE2__
        const auto bitsOf = [](__m128i bytes, char c) {
            return quint64(unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, _mm_set1_epi8(c)))));
        };
        for (int i = 0; i < Size; i += 16) {
            const __m128i bytes = Simd::load(p + i);
            word |= quint64(Simd::asciiWordMask(bytes)) << i;
            sign |= quint64(Simd::signMask(bytes)) << i;
            close |= bitsOf(bytes, '>') << i;
            doubleQuote |= bitsOf(bytes, '"') << i;
            singleQuote |= bitsOf(bytes, '\'') << i;
        }
#else
        for (int i = 0; i < Size; ++i) {
            const quint8 b = quint8(p[i]);
            word |= quint64(isAsciiWordByte(b)) << i;
            sign |= quint64(!isAsciiWordByte(b) && isWordOrSignByte(b)) << i;
            close |= quint64(b == '>') << i;
            doubleQuote |= quint64(b == '"') << i;
            singleQuote |= quint64(b == '\'') << i;
        }
#endif
    }

    const char *m_end;
    const char *m_start = nullptr;
};

} // namespace WordScan
} // namespace zelvaro
