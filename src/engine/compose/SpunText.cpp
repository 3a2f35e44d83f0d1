#include "engine/compose/SpunText.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <vector>

namespace zelvaro::SpunText {

namespace {

constexpr qsizetype None = -1;

// Which '{' something closes, one bit a byte of text, found right to left: a '{' is closed when a
// '}' after it is still waiting for one. Unmatched braces cost nothing more than their bit, so
// a text of nothing but '{' takes an eighth of its size.
std::vector<bool> closedOpens(const QByteArray &text)
{
    std::vector<bool> closed(size_t(text.size()), false);
    const char *data = text.constData();
    qsizetype waiting = 0;
    for (qsizetype i = text.size() - 1; i >= 0; --i) {
        if (data[i] == '}') {
            ++waiting;
        } else if (data[i] == '{' && waiting > 0) {
            --waiting;
            closed[size_t(i)] = true;
        }
    }
    return closed;
}

// A pair of braces. Numbered in the order of their '{', so the pairs inside pair g are g + 1 ..
// afterClose - 1. An unmatched brace lies outside every pair: a '}' inside one would close it.
struct Pair
{
    qsizetype open = 0;
    qsizetype close = 0;
    qsizetype afterClose = 0; // the number of the first pair after close
    qsizetype barCount = 0; // '|' at the pair's own level
};

// The pairs of a text, found left to right with a stack of the open pairs, and whether any of
// them is a group.
struct Pairs
{
    std::vector<Pair> pairs;
    bool hasGroup = false;
};

Pairs readPairs(const QByteArray &text, const std::vector<bool> &closed)
{
    Pairs s;
    std::vector<qsizetype> open;
    const char *data = text.constData();
    for (qsizetype i = 0, n = text.size(); i < n; ++i) {
        const char c = data[i];
        if (c == '{' && closed[size_t(i)]) {
            open.push_back(qsizetype(s.pairs.size()));
            s.pairs.push_back({i, None, 0, 0});
        } else if (c == '}' && !open.empty()) {
            Pair &p = s.pairs[size_t(open.back())];
            p.close = i;
            p.afterClose = qsizetype(s.pairs.size());
            s.hasGroup = s.hasGroup || p.barCount > 0;
            open.pop_back();
        } else if (c == '|' && !open.empty()) {
            ++s.pairs[size_t(open.back())].barCount;
        }
    }
    return s;
}

// Where the alternatives of a pair are: walks its own level, stepping over the pairs inside it.
class PairLevel
{
public:
    PairLevel(const char *data, const std::vector<Pair> &pairs, qsizetype pair)
        : m_data(data)
        , m_pairs(pairs)
        , m_at(pairs[size_t(pair)].open + 1)
        , m_end(pairs[size_t(pair)].close)
        , m_nextPair(pair + 1)
    {
    }

    qsizetype at() const { return m_at; }
    qsizetype nextPair() const { return m_nextPair; }

    // Moves to the next '|' of this level, or to the close; answers where that is.
    qsizetype toBar()
    {
        while (m_at < m_end) {
            const char c = m_data[m_at];
            if (c == '|')
                return m_at;
            if (c == '{' && m_nextPair < qsizetype(m_pairs.size())
                && m_pairs[size_t(m_nextPair)].open == m_at) {
                m_at = m_pairs[size_t(m_nextPair)].close + 1;
                m_nextPair = m_pairs[size_t(m_nextPair)].afterClose;
            } else {
                ++m_at;
            }
        }
        return m_end;
    }
    // Steps past the '|' it stands on.
    void pass() { ++m_at; }

private:
    const char *m_data;
    const std::vector<Pair> &m_pairs;
    qsizetype m_at;
    qsizetype m_end;
    qsizetype m_nextPair;
};

} // namespace

QByteArray spin(const QByteArray &text, const Chooser &choose)
{
    if (!text.contains('{'))
        return text;
    const std::vector<bool> closed = closedOpens(text);
    const Pairs s = readPairs(text, closed);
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
    const qsizetype pairCount = qsizetype(s.pairs.size());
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
        if (number >= pairCount || s.pairs[size_t(number)].open != at) {
            // Nothing closes it: kept as it is, and what follows is read on.
            out.append('{');
            span.from = at + 1;
            continue;
        }
        const Pair &pair = s.pairs[size_t(number)];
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
        PairLevel level(data, s.pairs, number);
        for (qsizetype skipped = 0; skipped < k; ++skipped) {
            level.toBar();
            level.pass();
        }
        const qsizetype from = level.at();
        const qsizetype nextPair = level.nextPair();
        spans.push_back({from, level.toBar(), nextPair, false});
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
    const std::vector<bool> closed = closedOpens(text);

    // What lies outside every pair, in text order: the unmatched braces (a '}' with no pair
    // open), and the '|' outside every pair. Only how deep the pairs go is needed to tell.
    bool barSinceBrace = false;
    qsizetype openBrace = None; // an unmatched '{' waiting for a '|'
    qsizetype depth = 0;
    const char *data = text.constData();
    for (qsizetype i = 0, n = text.size(); i < n; ++i) {
        const char c = data[i];
        if (c == '{' && closed[size_t(i)]) {
            ++depth;
        } else if (c == '}' && depth > 0) {
            --depth;
        } else if (depth > 0) {
            continue;
        } else if (c == '|') {
            barSinceBrace = true;
            if (openBrace != None) {
                found.append({openBrace, 0, '{'});
                openBrace = None;
            }
        } else if (c == '}' || c == '{') {
            if (c == '}' && barSinceBrace)
                found.append({i, 0, '}'});
            if (c == '{')
                openBrace = i;
            barSinceBrace = false;
        }
    }

    // Lines end at CR LF, a lone LF or a lone CR, as everywhere else.
    int line = 1;
    qsizetype at = 0;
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
