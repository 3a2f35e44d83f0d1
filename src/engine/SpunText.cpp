#include "engine/SpunText.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <vector>

namespace zelvaro::SpunText {

namespace {

constexpr qsizetype None = -1;

// A pair of braces, or a '{' nothing closes (close == None). Numbered in the order of their
// '{', so the pairs inside pair g are g + 1 .. afterClose - 1.
struct Pair
{
    qsizetype open = 0;
    qsizetype close = None;
    qsizetype afterClose = 0; // the number of the first '{' after close
    qsizetype barBegin = 0; // into Structure::bars
    qsizetype barCount = 0; // '|' at the pair's own level
};

struct Bar
{
    qsizetype position = 0;
    qsizetype pair = None; // the innermost '{' still open before it; None outside every brace
    qsizetype nextPair = 0; // the number of the first '{' after it
};

// How the braces of a text pair up, found in one pass with a stack of open braces.
struct Structure
{
    std::vector<Pair> pairs;
    std::vector<Bar> bars; // sorted by pair, in text order within a pair
    std::vector<qsizetype> strayCloses; // '}' that close nothing, in text order
    bool hasGroup = false;

    bool isMatched(qsizetype pair) const
    {
        return pair != None && pairs[size_t(pair)].close != None;
    }
};

Structure readStructure(const QByteArray &text)
{
    Structure s;
    std::vector<qsizetype> open;
    std::vector<Bar> bars;
    const char *data = text.constData();
    for (qsizetype i = 0, n = text.size(); i < n; ++i) {
        const char c = data[i];
        if (c == '{') {
            open.push_back(qsizetype(s.pairs.size()));
            s.pairs.push_back({i, None, 0, 0, 0});
        } else if (c == '}') {
            if (open.empty()) {
                s.strayCloses.push_back(i);
            } else {
                Pair &p = s.pairs[size_t(open.back())];
                p.close = i;
                p.afterClose = qsizetype(s.pairs.size());
                open.pop_back();
            }
        } else if (c == '|') {
            const qsizetype pair = open.empty() ? None : open.back();
            bars.push_back({i, pair, qsizetype(s.pairs.size())});
        }
    }
    // Each pair's bars together, kept in text order: a counting sort by pair.
    for (const Bar &bar : bars) {
        if (bar.pair != None)
            ++s.pairs[size_t(bar.pair)].barCount;
    }
    qsizetype next = 0;
    for (Pair &p : s.pairs) {
        p.barBegin = next;
        next += p.barCount;
        if (p.close != None && p.barCount > 0)
            s.hasGroup = true;
    }
    std::vector<qsizetype> filled(s.pairs.size(), 0);
    s.bars.resize(size_t(next));
    std::vector<Bar> outside;
    for (const Bar &bar : bars) {
        if (bar.pair == None) {
            outside.push_back(bar);
            continue;
        }
        const Pair &p = s.pairs[size_t(bar.pair)];
        s.bars[size_t(p.barBegin + filled[size_t(bar.pair)]++)] = bar;
    }
    s.bars.insert(s.bars.end(), outside.begin(), outside.end());
    return s;
}

} // namespace

QByteArray spin(const QByteArray &text, const Chooser &choose)
{
    if (!text.contains('{'))
        return text;
    const Structure s = readStructure(text);
    if (!s.hasGroup)
        return text;

    // A span of text to copy with its groups spun; the stack replaces recursion so that deep
    // nesting cannot overflow the call stack.
    struct Span
    {
        qsizetype from;
        qsizetype end;
        qsizetype nextPair;
        bool closeBrace; // the span is the inside of a pair kept with its braces
    };
    QByteArray out;
    out.reserve(text.size());
    const char *data = text.constData();
    std::vector<Span> spans {{0, text.size(), 0, false}};
    while (!spans.empty()) {
        Span &span = spans.back();
        const void *found = span.from < span.end
            ? std::memchr(data + span.from, '{', size_t(span.end - span.from))
            : nullptr;
        const qsizetype at = found ? static_cast<const char *>(found) - data : span.end;
        out.append(data + span.from, at - span.from);
        if (at == span.end) {
            if (span.closeBrace)
                out.append('}');
            spans.pop_back();
            continue;
        }
        const qsizetype number = span.nextPair;
        const Pair &pair = s.pairs[size_t(number)];
        if (pair.close == None) {
            // Nothing closes it: kept as it is, and what follows is read on.
            out.append('{');
            span.from = at + 1;
            span.nextPair = number + 1;
            continue;
        }
        span.from = pair.close + 1;
        span.nextPair = pair.afterClose;
        if (pair.barCount == 0) {
            out.append('{');
            spans.push_back({pair.open + 1, pair.close, number + 1, true});
            continue;
        }
        const qsizetype alternatives = pair.barCount + 1;
        const qsizetype asked = choose(int(qMin<qsizetype>(alternatives, INT_MAX)));
        const qsizetype k = qBound<qsizetype>(0, asked, alternatives - 1);
        const Bar *before = k > 0 ? &s.bars[size_t(pair.barBegin + k - 1)] : nullptr;
        const Bar *after = k < pair.barCount ? &s.bars[size_t(pair.barBegin + k)] : nullptr;
        spans.push_back({before ? before->position + 1 : pair.open + 1,
            after ? after->position : pair.close, before ? before->nextPair : number + 1, false});
    }
    return out;
}

QByteArray spin(const QByteArray &text, RandomSource &random)
{
    return spin(text, [&random](int count) { return random.randomInt(0, count - 1); });
}

RandomSource choiceStream(quint64 runSeed, int position)
{
    // Spin choices come from a stream of their own so that the page's other draws (template,
    // article, blocks, lines, links) are the same with spinning on or off, however many groups
    // a page holds. The constant sets this stream apart from the page streams, which mix the
    // same seed and positions without it.
    constexpr quint64 SpinStreamSalt = 0x6a09e667f3bcc909ULL;
    quint64 z = (runSeed ^ SpinStreamSalt) + (quint64(position) + 1) * 0x9e3779b97f4a7c15ULL;
    for (int round = 0; round < 2; ++round) {
        z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
        z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
        z ^= z >> 31;
    }
    return RandomSource(z);
}

QList<BrokenBrace> brokenBraces(const QByteArray &text)
{
    QList<BrokenBrace> found;
    if (!text.contains('{') && !text.contains('}'))
        return found;
    const Structure s = readStructure(text);

    // What lies outside every group, in text order: every unmatched brace (all '}' before the
    // first '{', as an open '{' stays open to the end), and the '|' outside every pair.
    struct Mark
    {
        qsizetype position;
        char c;
    };
    std::vector<Mark> marks;
    for (const qsizetype at : s.strayCloses)
        marks.push_back({at, '}'});
    for (const Pair &p : s.pairs) {
        if (p.close == None)
            marks.push_back({p.open, '{'});
    }
    for (const Bar &bar : s.bars) {
        if (!s.isMatched(bar.pair))
            marks.push_back({bar.position, '|'});
    }
    std::sort(marks.begin(), marks.end(),
        [](const Mark &a, const Mark &b) { return a.position < b.position; });

    bool barSinceBrace = false;
    qsizetype openBrace = None; // an unmatched '{' waiting for a '|'
    for (const Mark &m : marks) {
        if (m.c == '|') {
            barSinceBrace = true;
            if (openBrace != None) {
                found.append({openBrace, 0, '{'});
                openBrace = None;
            }
            continue;
        }
        if (m.c == '}' && barSinceBrace)
            found.append({m.position, 0, '}'});
        if (m.c == '{')
            openBrace = m.position;
        barSinceBrace = false;
    }

    // Lines end at CR LF, a lone LF or a lone CR, as everywhere else.
    int line = 1;
    qsizetype at = 0;
    const char *data = text.constData();
    for (BrokenBrace &brace : found) {
        for (; at < brace.offset; ++at) {
            if (data[at] == '\n' || (data[at] == '\r' && data[at + 1] != '\n'))
                ++line;
        }
        brace.line = line;
    }
    return found;
}

} // namespace zelvaro::SpunText
