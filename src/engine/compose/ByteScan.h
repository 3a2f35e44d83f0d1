#pragma once

#include <QtGlobal>

#include <cstring>
#include <vector>

// Byte helpers of page composition: the text is scanned for '%' a word at a time, and the short
// slices that make up most of a page are copied without a call.
namespace zelvaro::ByteScan {

inline quint64 load8(const char *p)
{
    quint64 v;
    std::memcpy(&v, p, 8);
    return v;
}

// A name's key: its size and its first and last eight bytes. Names sharing a key are told
// apart by comparing their bytes.
inline quint32 keyOf(const char *p, qsizetype n)
{
    quint64 a = 0;
    quint64 b = 0;
    if (n >= 8) {
        a = load8(p);
        b = load8(p + n - 8);
    } else {
        for (qsizetype i = 0; i < n; ++i)
            a |= quint64(quint8(p[i])) << (8 * i);
    }
    quint64 h = (quint64(n) ^ 0x9E3779B97F4A7C15ull) * 0xBF58476D1CE4E5B9ull;
    h = (h ^ a) * 0x94D049BB133111EBull;
    h = (h ^ b) * 0xBF58476D1CE4E5B9ull;
    return quint32(h >> 32);
}

inline bool sameBytes(const char *a, const char *b, qsizetype n)
{
    if (n >= 8 && n <= 16)
        return load8(a) == load8(b) && load8(a + n - 8) == load8(b + n - 8);
    return std::memcmp(a, b, size_t(n)) == 0;
}

inline bool hasPercent(const char *p, qsizetype n)
{
    const auto any = [](quint64 v) {
        const quint64 x = v ^ 0x2525252525252525ull;
        return ((x - 0x0101010101010101ull) & ~x & 0x8080808080808080ull) != 0;
    };
    if (n < 8) {
        for (qsizetype i = 0; i < n; ++i) {
            if (p[i] == '%')
                return true;
        }
        return false;
    }
    for (qsizetype i = 0; i + 8 <= n; i += 8) {
        if (any(load8(p + i)))
            return true;
    }
    return any(load8(p + n - 8));
}

inline const char *nextPercent(const char *from, const char *end)
{
    if (from == end)
        return nullptr;
    return static_cast<const char *>(std::memchr(from, '%', size_t(end - from)));
}

inline void copyBytes(char *out, const char *from, qsizetype n)
{
    // Most slices are short, not worth a call.
    if (n > 32) {
        std::memcpy(out, from, size_t(n));
    } else if (n >= 16) {
        std::memcpy(out, from, 16);
        std::memcpy(out + n - 16, from + n - 16, 16);
    } else if (n >= 8) {
        std::memcpy(out, from, 8);
        std::memcpy(out + n - 8, from + n - 8, 8);
    } else {
        for (qsizetype i = 0; i < n; ++i)
            out[i] = from[i];
    }
}

template <typename T>
inline void copyList(std::vector<T> &to, const std::vector<T> &from, size_t room)
{
    if (to.capacity() < from.size() + room)
        to.reserve(from.size() + room);
    to.assign(from.begin(), from.end());
}

} // namespace zelvaro::ByteScan
