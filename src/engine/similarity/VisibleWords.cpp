/*
 * Low-level scanning of a page's bytes: passing markup, reading character references and
 * converting between UTF-8 and code points. The scanners take a position and the end of the buffer
 * and return where reading goes on. Getting the same position back means nothing was recognised
 * there, while end means the construct never closes. They keep no state between calls, so a caller
 * may try a position again with a different end.
 */
#include "engine/similarity/VisibleWords.h"

#include <cstring>

namespace zelvaro {

namespace {

// lowerWord must be in lower case. Setting bit 0x20 folds letters, and '<', '!', '-' and '/' in
// the words passed here have that bit already.
bool startsWithFolded(const char *p, const char *end, const char *lowerWord)
{
    for (; *lowerWord; ++p, ++lowerWord) {
        if (p == end || (*p | 0x20) != *lowerWord)
            return false;
    }
    return true;
}

// Returns end when what is absent. A match cannot start at end, so callers test for it before
// adding the length of what.
const char *find(const char *from, const char *end, const char *what)
{
    const size_t n = std::strlen(what);
    for (const char *p = from; p + n <= end; ++p) {
        p = static_cast<const char *>(std::memchr(p, what[0], size_t(end - p)));
        if (!p || p + n > end)
            return end;
        if (std::memcmp(p, what, n) == 0)
            return p;
    }
    return end;
}

// Keeps a longer name such as "<scripts" from passing for "<script"; the end of the buffer counts
// as the end of a name.
bool isNameEnd(const char *p, const char *end)
{
    return p == end || *p == '>' || *p == '/' || *p == ' ' || *p == '\t' || *p == '\n' || *p == '\r'
        || *p == '\f';
}

// Past the '>' ending a tag; a quoted attribute value may hold '>'. A quote opens a value
// when the last byte before it, spaces aside, is '='.
const char *pastTag(const char *p, const char *end)
{
    const char *from = p; // where the bytes outside quotes begin
    while (p < end) {
        while (p < end && *p != '>' && *p != '"' && *p != '\'')
            ++p;
        if (p == end)
            return end;
        const char c = *p++;
        if (c == '>')
            return p;
        if (VisibleWords::opensValue(p - 1, from)) {
            // Only the same kind of quote closes the value, so an apostrophe inside double quotes
            // is passed over. Without a closing quote the rest of the buffer belongs to the tag.
            const char *close = static_cast<const char *>(std::memchr(p, c, size_t(end - p)));
            if (!close)
                return end;
            p = close + 1;
            from = p;
        }
    }
    return end;
}

} // namespace

// p must be at a '<'. A '<' followed by, say, a space or a digit gives p back, leaving it to the
// caller as text.
const char *VisibleWords::skipMarkup(const char *p, const char *end)
{
    if (end - p < 2)
        return p;
    // Told apart by the byte after '<': most of a page's markup is plain tags, opening and
    // closing by turns, which one test lets through whichever they are.
    const char next = p[1];
    const char lower = char(next | 0x20);
    // 's' is held back because script and style need their contents hidden too; "<span" takes the
    // slower way and still ends up as a plain tag.
    if ((lower >= 'a' && lower <= 'z' && lower != 's') || next == '/') [[likely]]
        return pastTag(p + 1, end);
    const char *hidden = nullptr;
    switch (next) {
    case '!':
        if (startsWithFolded(p, end, "<!--")) {
            const char *close = find(p + 4, end, "-->");
            return close == end ? end : close + 3;
        }
        break;
    // Runs to "?>" rather than the first '>', so a comparison such as "$a > 1" inside does not end
    // it.
    case '?': {
        const char *close = find(p + 2, end, "?>");
        return close == end ? end : close + 2;
    }
    case 's':
    case 'S':
        if (startsWithFolded(p, end, "<script") && isNameEnd(p + 7, end))
            hidden = "</script";
        else if (startsWithFolded(p, end, "<style") && isNameEnd(p + 6, end))
            hidden = "</style";
        break;
    default:
        return p; // no tag starts so (letters went through above)
    }
    const char *after = pastTag(p + 1, end);
    if (!hidden)
        return after;
    // The contents run to the closing tag, which is then skipped as markup.
    for (const char *q = after; q < end; ++q) {
        q = static_cast<const char *>(std::memchr(q, '<', size_t(end - q)));
        if (!q)
            break;
        // Stops at the closing tag's '<', not past it: the next call sees "</" and takes the quick
        // way above. If no closing tag follows, everything up to end is hidden.
        if (startsWithFolded(q, end, hidden))
            return q;
    }
    return end;
}

// c is set only on success. SourceStretches' mayReadOn counts on the longest form read here, '&',
// 32 characters and ';', so its bound of 34 bytes must change along with the limit below.
const char *VisibleWords::readReference(const char *p, const char *end, char32_t &c)
{
    const char *q = p + 1;
    if (q < end && *q == '#') {
        ++q;
        const bool hex = q < end && (*q | 0x20) == 'x';
        q += hex ? 1 : 0;
        quint32 value = 0;
        const char *digits = q;
        // Eight digits at most keep value within 32 bits, even for "ffffffff". "&#x41;" gives 4 *
        // 16 + 1 = 65, 'A'.
        for (; q < end && q - digits < 8; ++q) {
            const char d = char(*q | 0x20);
            if (d >= '0' && d <= '9')
                value = value * (hex ? 16 : 10) + quint32(d - '0');
            else if (hex && d >= 'a' && d <= 'f')
                value = value * 16 + quint32(d - 'a' + 10);
            else
                break;
        }
        if (q == digits || q == end || *q != ';')
            return p;
        // Zero, surrogates and numbers past the last code point still consume the reference, but
        // yield the replacement character.
        const bool valid = value > 0 && value <= 0x10ffff && !(value >= 0xd800 && value < 0xe000);
        c = valid ? char32_t(value) : char32_t(0xfffd);
        return q + 1;
    }
    for (; q < end && q - p <= 32; ++q) {
        const char a = char(*q | 0x20);
        if (!((a >= 'a' && a <= 'z') || (*q >= '0' && *q <= '9')))
            break;
    }
    if (q == p + 1 || q == end || *q != ';')
        return p;
    // The name is not looked up: "&amp;" and "&nbsp;" both give a space.
    c = U' ';
    return q + 1;
}

// Needs at least one byte at p. Malformed input gives U+FFFD with length 1, so the caller moves on
// by one byte and can pick up the next valid character.
char32_t VisibleWords::decode(const char *p, const char *end, int &length)
{
    const auto byte = [p](int i) { return quint8(p[i]); };
    const quint8 b = byte(0);
    length = 1;
    int more = 0;
    char32_t c = 0;
    char32_t least = 0;
    if (b < 0x80)
        return b;
    // Lead bytes 0xc0 and 0xc1 are left out, as they could only spell values below 0x80 in two
    // bytes.
    if (b >= 0xc2 && b < 0xe0) {
        more = 1, c = b & 0x1f, least = 0x80;
    } else if (b >= 0xe0 && b < 0xf0) {
        more = 2, c = b & 0x0f, least = 0x800;
    } else if (b >= 0xf0 && b < 0xf5) {
        more = 3, c = b & 0x07, least = 0x10000;
    } else {
        return 0xfffd;
    }
    if (end - p <= more)
        return 0xfffd;
    for (int i = 1; i <= more; ++i) {
        if ((byte(i) & 0xc0) != 0x80)
            return 0xfffd;
        // Bytes C3 A9: 3 shifted left by 6 is 192, plus 0x29 gives 233, U+00E9.
        c = (c << 6) | (byte(i) & 0x3f);
    }
    // Refuses overlong forms: E0 80 AF adds up to 0x2F, below the 0x800 that three bytes must
    // reach.
    if (c < least || c > 0x10ffff || (c >= 0xd800 && c < 0xe000))
        return 0xfffd;
    length = more + 1;
    return c;
}

// The reverse of decode, without its checks: c must already be a valid code point. U+20AC becomes
// E2 82 AC.
void VisibleWords::appendUtf8(std::string &to, char32_t c)
{
    if (c < 0x80) {
        to.push_back(char(c));
    } else if (c < 0x800) {
        to.push_back(char(0xc0 | (c >> 6)));
        to.push_back(char(0x80 | (c & 0x3f)));
    } else if (c < 0x10000) {
        to.push_back(char(0xe0 | (c >> 12)));
        to.push_back(char(0x80 | ((c >> 6) & 0x3f)));
        to.push_back(char(0x80 | (c & 0x3f)));
    } else {
        to.push_back(char(0xf0 | (c >> 18)));
        to.push_back(char(0x80 | ((c >> 12) & 0x3f)));
        to.push_back(char(0x80 | ((c >> 6) & 0x3f)));
        to.push_back(char(0x80 | (c & 0x3f)));
    }
}

} // namespace zelvaro
