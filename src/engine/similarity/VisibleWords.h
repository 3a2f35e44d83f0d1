#pragma once

#include <QByteArrayView>
#include <QChar>

#include <string>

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

// Reads the visible text of a page and hands each word to word(QByteArrayView bytes, bool
// asWritten). Markup, comments, processing instructions and the contents of <script> and <style>
// are dropped; numeric character references are decoded, named ones separate words. A word is
// either asWritten, ASCII letters and digits straight from the page, for the caller to fold to
// lower case (most words: no copy is made), or lower case UTF-8 already. A template so that the
// per-byte loop and the caller's handling of each word inline together.
class VisibleWords
{
public:
    template <typename WordFunction> static void read(QByteArrayView page, WordFunction word)
    {
        read(page, word, [](const char *p, bool) { return p; });
    }
    // The same, asking at(p, clean) at each place where a word, a tag or a sign starts, once
    // what separates words has been passed: clean when no word is under way there. What the
    // reader does from a clean place on depends only on the bytes from there, so at may read
    // ahead itself and answer where to go on (a place it would reach, clean); else p.
    template <typename WordFunction, typename AtFunction>
    static void read(QByteArrayView page, WordFunction word, AtFunction at);

    // Past the ASCII letters and digits starting at p.
    static const char *endOfAsciiWord(const char *p, const char *end)
    {
        while (p < end && AsciiWordChars.lower[quint8(*p)])
            ++p;
        return p;
    }
    // Past the markup starting at p, or p when '<' starts no markup ("a < b").
    static const char *skipMarkup(const char *p, const char *end);
    // Past a character reference at p: a numeric one gives its code point, a named one a space.
    // Returns p when '&' starts none.
    static const char *readReference(const char *p, const char *end, char32_t &c);
    // A code point from UTF-8 at p; an invalid byte gives U+FFFD and a length of 1.
    static char32_t decode(const char *p, const char *end, int &length);
    static void appendUtf8(std::string &to, char32_t c);
    // Whether the quote at quote opens an attribute value: the last byte before it, spaces
    // aside, back to from (where the bytes outside quotes begin) is '='.
    static bool opensValue(const char *quote, const char *from)
    {
        const char *before = quote;
        while (before > from
            && (before[-1] == ' ' || before[-1] == '\t' || before[-1] == '\n'
                || before[-1] == '\r'))
            --before;
        return before > from && before[-1] == '=';
    }

private:
    // The next byte from p on that may start a word or needs a closer look: an ASCII letter or
    // digit, '<' (markup), '&' (a character reference) or a byte above ASCII (UTF-8); or end.
    static const char *nextWordOrSign(const char *p, const char *end)
    {
        while (p < end && !AsciiWordChars.lower[quint8(*p)] && *p != '<' && *p != '&'
            && quint8(*p) < 0x80)
            ++p;
        return p;
    }
};

template <typename WordFunction, typename AtFunction>
void VisibleWords::read(QByteArrayView page, WordFunction word, AtFunction at)
{
    std::string current;
    const auto flush = [&] {
        if (!current.empty()) {
            word(QByteArrayView(current.data(), qsizetype(current.size())), false);
            current.clear();
        }
    };
    const auto take = [&](char32_t c) {
        if (c < 0x80) {
            if (const char lower = AsciiWordChars.lower[c])
                current.push_back(lower);
            else
                flush();
        } else if (QChar::isLetterOrNumber(c) || QChar::isMark(c)) {
            appendUtf8(current, QChar::toLower(c));
        } else {
            flush();
        }
    };
    const char *p = page.data();
    const char *end = p + page.size();
    // Each turn starts by skipping what separates words.
    while (p < end) {
        if (const char *next = nextWordOrSign(p, end); next != p) {
            flush();
            p = next;
            if (p == end)
                break;
        }
        if (const char *next = at(p, current.empty()); next != p) {
            p = next;
            continue;
        }
        if (AsciiWordChars.lower[quint8(*p)]) {
            const char *q = endOfAsciiWord(p + 1, end);
            // Unless '&' or a byte above ASCII may carry the word on, it ends here.
            if (current.empty() && (q == end || (quint8(*q) < 0x80 && *q != '&'))) [[likely]] {
                word(QByteArrayView(p, q - p), true);
                p = q;
                continue;
            }
            // A word of other bytes too: the run is copied in lower case in one go.
            const size_t had = current.size();
            current.resize(had + size_t(q - p));
            for (char *to = current.data() + had; p < q; ++p, ++to)
                *to = AsciiWordChars.lower[quint8(*p)];
            continue;
        }
        if (*p == '<') {
            const char *after = skipMarkup(p, end);
            if (after != p) {
                flush();
                p = after;
                continue;
            }
        } else if (*p == '&') {
            char32_t c = 0;
            const char *after = readReference(p, end, c);
            if (after != p) {
                take(c);
                p = after;
                continue;
            }
        }
        int length = 1;
        take(decode(p, end, length));
        p += length;
    }
    flush();
}

} // namespace zelvaro
