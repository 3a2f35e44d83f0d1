#pragma once

#include "engine/WordScan.h"

#include <QByteArrayView>
#include <QChar>

#include <string>

namespace zelvaro {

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
    static void read(QByteArrayView page, WordFunction word, AtFunction at)
    {
        readIn<true>(page, word, at);
    }
    // The same without reading words and tags by a window's bits: slower, and plain enough to
    // check the faster reading against.
    template <typename WordFunction, typename AtFunction>
    static void readByteRuns(QByteArrayView page, WordFunction word, AtFunction at)
    {
        readIn<false>(page, word, at);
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
    template <bool ByWindow, typename WordFunction, typename AtFunction>
    static void readIn(QByteArrayView page, WordFunction &word, AtFunction &at);
    // Reads on from p, no word under way, as read() does, while only ASCII words, what
    // separates them and markup come: by the window's bits, most words and tags take no look
    // at their bytes one by one. Stops at end; at a '&' or a byte above ASCII, before asking
    // at there; or past an ASCII word that such a byte may carry on, its bytes in current.
    template <typename WordFunction, typename AtFunction>
    static const char *readPlain(const char *p, const char *end, WordScan::Window &window,
        std::string &current, WordFunction &word, AtFunction &at);
    // As skipMarkup(p, end) for the '<' at bit of window: a plain tag that ends in the window
    // is passed by its bits.
    static const char *skipMarkupIn(
        const char *p, const char *end, const WordScan::Window &window, int bit);
};

template <bool ByWindow, typename WordFunction, typename AtFunction>
void VisibleWords::readIn(QByteArrayView page, WordFunction &word, AtFunction &at)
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
    WordScan::Window window(end);
    // Each turn starts by skipping what separates words, so that the common turn (spaces and
    // signs, then an ASCII word) takes no branch that depends on the text.
    while (p < end) {
        if (ByWindow && current.empty()) {
            p = readPlain(p, end, window, current, word, at);
            if (p == end)
                break;
        }
        if (const char *next = WordScan::nextWordOrSign(p, end); next != p) {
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
            const char *q = WordScan::endOfAsciiWord(p + 1, end);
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

template <typename WordFunction, typename AtFunction>
const char *VisibleWords::readPlain(const char *p, const char *end, WordScan::Window &window,
    std::string &current, WordFunction &word, AtFunction &at)
{
    constexpr int Size = WordScan::Window::Size;
    while (p < end) {
        int bit = window.cover(p);
        const quint64 ahead = (window.word | window.sign) >> bit;
        if (!ahead) {
            if (end - window.start() <= Size)
                return end;
            p = window.start() + Size;
            continue;
        }
        bit += __builtin_ctzll(ahead);
        p = window.start() + bit;
        const quint8 byte = quint8(*p);
        if (byte >= 0x80 || byte == '&')
            return p;
        if (const char *next = at(p, true); next != p) {
            p = next;
            continue;
        }
        if (byte == '<') {
            const char *after = skipMarkupIn(p, end, window, bit);
            p = after != p ? after : p + 1; // "a < b": a sign between words
            continue;
        }
        // Bytes past the end are of no kind, so a word the window holds ends in it.
        const quint64 rest = ~window.word >> bit;
        const char *q = rest ? p + __builtin_ctzll(rest)
                             : WordScan::endOfAsciiWord(window.start() + Size, end);
        if (q == end || (quint8(*q) < 0x80 && *q != '&')) [[likely]] {
            word(QByteArrayView(p, q - p), true);
            p = q;
            continue;
        }
        current.resize(size_t(q - p));
        for (char *to = current.data(); p < q; ++p, ++to)
            *to = AsciiWordChars.lower[quint8(*p)];
        return q;
    }
    return end;
}

inline const char *VisibleWords::skipMarkupIn(
    const char *p, const char *end, const WordScan::Window &window, int bit)
{
    constexpr int Size = WordScan::Window::Size;
    // The same tags as skipMarkup passes at once, and the same reading of them as pastTag's.
    const char next = end - p >= 2 ? p[1] : 0;
    const char lower = char(next | 0x20);
    if ((lower >= 'a' && lower <= 'z' && lower != 's') || next == '/') {
        const quint64 stops = window.close | window.doubleQuote | window.singleQuote;
        const char *from = p + 1; // where the bytes outside quotes begin
        for (int at = bit + 1; at < Size;) {
            const quint64 ahead = stops >> at;
            if (!ahead)
                break;
            at += __builtin_ctzll(ahead);
            const char *stop = window.start() + at;
            if (*stop == '>')
                return stop + 1;
            ++at;
            if (opensValue(stop, from)) {
                if (at >= Size)
                    break;
                const quint64 quotes
                    = (*stop == '"' ? window.doubleQuote : window.singleQuote) >> at;
                if (!quotes)
                    break;
                at += __builtin_ctzll(quotes) + 1;
                from = window.start() + at;
            }
        }
    }
    return skipMarkup(p, end);
}

} // namespace zelvaro
