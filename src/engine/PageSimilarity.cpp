#include "engine/PageSimilarity.h"

#include <QChar>
#include <QThread>

#include <xxhash.h>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <thread>

namespace zelvaro {

using namespace Qt::StringLiterals;

namespace {

constexpr int ShingleWords = 5;
// 64 bands of three 8-bit values: a pair 50 % alike shares one of them with a chance of 99.98 %,
// a pair 30 % alike with 83 %, 20 % alike with 40 %; unrelated pages share one by chance once in
// 260,000 pairs.
constexpr int BandRows = 3;
constexpr int Bands = 64;
// Two different minima keep the same 8 bits once in 256.
constexpr double ChanceAgreement = 1.0 / 256;
// A bucket of up to this many pages is compared pair by pair; in a larger one each page meets
// its next few, so that a thousand near copies cost no million comparisons.
constexpr size_t WholeBucket = 8;
constexpr size_t NeighboursInBucket = 3;

quint64 mix(quint64 z)
{
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
    return z ^ (z >> 31);
}

bool startsWithFolded(const char *p, const char *end, const char *lowerWord)
{
    for (; *lowerWord; ++p, ++lowerWord) {
        if (p == end || (*p | 0x20) != *lowerWord)
            return false;
    }
    return true;
}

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

// A code point from UTF-8 at p; an invalid byte gives U+FFFD and a length of 1.
char32_t decode(const char *p, const char *end, int &length)
{
    const auto byte = [p](int i) { return quint8(p[i]); };
    const quint8 b = byte(0);
    length = 1;
    int more = 0;
    char32_t c = 0;
    char32_t least = 0;
    if (b < 0x80)
        return b;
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
        c = (c << 6) | (byte(i) & 0x3f);
    }
    if (c < least || c > 0x10ffff || (c >= 0xd800 && c < 0xe000))
        return 0xfffd;
    length = more + 1;
    return c;
}

// ASCII letters and digits in lower case, 0 for every other byte.
struct AsciiTable
{
    char lower[256] = {};

    constexpr AsciiTable()
    {
        for (int c = '0'; c <= '9'; ++c)
            lower[c] = char(c);
        for (int c = 'a'; c <= 'z'; ++c)
            lower[c] = lower[c - 'a' + 'A'] = char(c);
    }
};
constexpr AsciiTable AsciiWordChars;

void appendUtf8(std::string &to, char32_t c)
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

// Reads the visible text of a page and hands each word, lower case, to word(QByteArrayView).
class WordReader
{
public:
    template <typename WordFunction> static void read(QByteArrayView page, WordFunction word)
    {
        std::string current;
        const auto flush = [&] {
            if (!current.empty()) {
                word(QByteArrayView(current.data(), qsizetype(current.size())));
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
        while (p < end) {
            const quint8 b = quint8(*p);
            if (AsciiWordChars.lower[b]) {
                // A run of ASCII letters and digits, copied in one go.
                const char *q = p + 1;
                while (q < end && AsciiWordChars.lower[quint8(*q)])
                    ++q;
                const size_t had = current.size();
                current.resize(had + size_t(q - p));
                for (char *to = current.data() + had; p < q; ++p, ++to)
                    *to = AsciiWordChars.lower[quint8(*p)];
                continue;
            }
            if (b < 0x80 && b != '<' && b != '&') {
                flush();
                ++p;
                continue;
            }
            if (b == '<') {
                const char *after = skipMarkup(p, end);
                if (after != p) {
                    flush();
                    p = after;
                    continue;
                }
            } else if (b == '&') {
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

private:
    // Past the markup starting at p, or p when '<' starts no markup ("a < b").
    static const char *skipMarkup(const char *p, const char *end)
    {
        if (startsWithFolded(p, end, "<!--")) {
            const char *close = find(p + 4, end, "-->");
            return close == end ? end : close + 3;
        }
        if (startsWithFolded(p, end, "<?")) {
            const char *close = find(p + 2, end, "?>");
            return close == end ? end : close + 2;
        }
        if (p + 1 == end)
            return p;
        const char next = p[1];
        const bool letter = (next | 0x20) >= 'a' && (next | 0x20) <= 'z';
        if (!letter && next != '/' && next != '!')
            return p;
        const char *hidden = nullptr;
        if (startsWithFolded(p, end, "<script") && isNameEnd(p + 7, end))
            hidden = "</script";
        else if (startsWithFolded(p, end, "<style") && isNameEnd(p + 6, end))
            hidden = "</style";
        const char *after = pastTag(p + 1, end);
        if (!hidden)
            return after;
        // The contents run to the closing tag, which is then skipped as markup.
        for (const char *q = after; q < end; ++q) {
            q = static_cast<const char *>(std::memchr(q, '<', size_t(end - q)));
            if (!q)
                break;
            if (startsWithFolded(q, end, hidden))
                return q;
        }
        return end;
    }

    static bool isNameEnd(const char *p, const char *end)
    {
        return p == end || *p == '>' || *p == '/' || *p == ' ' || *p == '\t' || *p == '\n'
            || *p == '\r' || *p == '\f';
    }

    // Past the '>' ending a tag; a quoted attribute value may hold '>'.
    static const char *pastTag(const char *p, const char *end)
    {
        bool afterEquals = false;
        while (p < end) {
            const char c = *p++;
            if (c == '>')
                return p;
            if ((c == '"' || c == '\'') && afterEquals) {
                const char *close = static_cast<const char *>(std::memchr(p, c, size_t(end - p)));
                if (!close)
                    return end;
                p = close + 1;
                afterEquals = false;
            } else if (c == '=') {
                afterEquals = true;
            } else if (c != ' ' && c != '\t' && c != '\n' && c != '\r') {
                afterEquals = false;
            }
        }
        return end;
    }

    // Past a character reference at p: a numeric one gives its code point, a named one a space.
    // Returns p when '&' starts none.
    static const char *readReference(const char *p, const char *end, char32_t &c)
    {
        const char *q = p + 1;
        if (q < end && *q == '#') {
            ++q;
            const bool hex = q < end && (*q | 0x20) == 'x';
            q += hex ? 1 : 0;
            quint32 value = 0;
            const char *digits = q;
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
            const bool valid
                = value > 0 && value <= 0x10ffff && !(value >= 0xd800 && value < 0xe000);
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
        c = U' ';
        return q + 1;
    }
};

// Hands the hash of each shingle of a page to shingle(quint64), repeats included.
template <typename ShingleFunction>
void forEachShingle(QByteArrayView page, ShingleFunction shingle)
{
    quint64 window[ShingleWords];
    qsizetype count = 0;
    WordReader::read(page, [&](QByteArrayView word) {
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
    const double agreed = double(agreeing) / PageSimilarity::SketchSize;
    const double index = (agreed - ChanceAgreement) / (1 - ChanceAgreement);
    // Rounded down: two pages that share nothing agree by chance on a few slots, which must not
    // make them 1 % alike; nor does a page reach a limit its estimate only nears.
    return qBound(0, int(std::floor(index * 100 + 1e-9)), 100);
}

// Keeps the most alike pairs, each once, most alike first, then by a and b.
class MostAlike
{
public:
    void offer(int a, int b, int percent)
    {
        const auto before = [](const SimilarPair &x, const SimilarPair &y) {
            if (x.percent != y.percent)
                return x.percent > y.percent;
            return x.a != y.a ? x.a < y.a : x.b < y.b;
        };
        const SimilarPair pair {qMin(a, b), qMax(a, b), percent};
        if (m_pairs.size() == PageSimilarity::MostAlikeCount && !before(pair, m_pairs.back()))
            return;
        const auto at = std::lower_bound(m_pairs.begin(), m_pairs.end(), pair, before);
        if (at != m_pairs.end() && *at == pair)
            return;
        m_pairs.insert(at, pair);
        if (m_pairs.size() > PageSimilarity::MostAlikeCount)
            m_pairs.removeLast();
    }

    QList<SimilarPair> pairs() const { return m_pairs; }

private:
    QList<SimilarPair> m_pairs;
};

} // namespace

PageSimilarity::PageSimilarity(int pageCount, int limit)
    : m_pageCount(qMax(0, pageCount))
    , m_limit(limit)
    , m_sketches(size_t(m_pageCount) * SketchSize, 0)
    , m_hasText(size_t(m_pageCount), 0)
{
}

void PageSimilarity::add(int pageIndex, QByteArrayView page)
{
    if (pageIndex < 0 || pageIndex >= m_pageCount)
        return;
    // Kept per thread: a page's shingles are needed for a few rounds, then only its sketch.
    thread_local std::vector<quint64> shingles;
    shingles.clear();
    forEachShingle(page, [](quint64 h) { shingles.push_back(h); });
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

int PageSimilarity::similarity(int a, int b) const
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

void PageSimilarity::searchBands(
    int firstBand, int step, std::vector<quint8> &nearest, QList<SimilarPair> &mostAlikePairs) const
{
    MostAlike mostAlike;
    const auto compare = [&](int a, int b) {
        const int percent = similarity(a, b);
        nearest[size_t(a)] = qMax(nearest[size_t(a)], quint8(percent));
        nearest[size_t(b)] = qMax(nearest[size_t(b)], quint8(percent));
        if (percent > 0)
            mostAlike.offer(a, b, percent);
    };

    // Within a band's bucket pages are ordered by the values after the band, so that neighbours
    // in a large bucket agree on more than the band they share.
    static_assert(Bands * BandRows + 8 <= SketchSize);
    struct Entry
    {
        quint64 key; // the band's values, then the five after it
        int page;
        bool operator<(const Entry &other) const
        {
            return key != other.key ? key < other.key : page < other.page;
        }
    };
    std::vector<Entry> entries;
    entries.reserve(size_t(m_pageCount));
    for (int band = firstBand; band < Bands; band += step) {
        entries.clear();
        for (int page = 0; page < m_pageCount; ++page) {
            if (!m_hasText[size_t(page)])
                continue;
            // Big-endian, so that the band's values lead the order.
            quint64 key = 0;
            const quint8 *values = sketchOf(page) + band * BandRows;
            for (int i = 0; i < 8; ++i)
                key = (key << 8) | values[i];
            entries.push_back({key, page});
        }
        std::sort(entries.begin(), entries.end());
        for (size_t from = 0; from < entries.size();) {
            size_t to = from + 1;
            while (to < entries.size() && entries[to].key >> 40 == entries[from].key >> 40)
                ++to;
            const size_t reach = to - from <= WholeBucket ? to - from : NeighboursInBucket;
            for (size_t i = from; i < to; ++i) {
                for (size_t j = i + 1; j < to && j <= i + reach; ++j)
                    compare(entries[i].page, entries[j].page);
            }
            from = to;
        }
    }
    mostAlikePairs = mostAlike.pairs();
}

SimilaritySummary PageSimilarity::finish(int threads) const
{
    // The bands are shared out among threads; as every thread makes the same comparisons
    // whatever their number, the summary does not depend on it.
    if (threads <= 0)
        threads = QThread::idealThreadCount();
    threads = qBound(1, threads, Bands);
    const size_t shares = size_t(threads);
    std::vector<std::vector<quint8>> nearest(shares, std::vector<quint8>(size_t(m_pageCount)));
    std::vector<QList<SimilarPair>> pairs(shares);
    {
        std::vector<std::thread> workers;
        for (int t = 1; t < threads; ++t) {
            workers.emplace_back([this, t, threads, &nearest, &pairs] {
                searchBands(t, threads, nearest[size_t(t)], pairs[size_t(t)]);
            });
        }
        searchBands(0, threads, nearest[0], pairs[0]);
        for (std::thread &worker : workers)
            worker.join();
    }

    SimilaritySummary summary;
    summary.limit = m_limit;
    summary.nearest = QList<int>(m_pageCount, 0);
    MostAlike mostAlike;
    for (int t = 0; t < threads; ++t) {
        for (int page = 0; page < m_pageCount; ++page)
            summary.nearest[page]
                = qMax(summary.nearest[page], int(nearest[size_t(t)][size_t(page)]));
        for (const SimilarPair &pair : std::as_const(pairs[size_t(t)]))
            mostAlike.offer(pair.a, pair.b, pair.percent);
    }
    summary.mostAlike = mostAlike.pairs();
    QList<int> sorted = summary.nearest;
    std::sort(sorted.begin(), sorted.end());
    if (!sorted.isEmpty()) {
        summary.nearestMin = sorted.front();
        summary.nearestMax = sorted.back();
        summary.nearestMedian = sorted.at((sorted.size() - 1) / 2);
    }
    for (const int percent : std::as_const(summary.nearest)) {
        ++summary.histogram[size_t(qMin(percent / 10, 9))];
        if (percent >= m_limit)
            ++summary.pagesAtLimit;
    }
    return summary;
}

QByteArrayList PageSimilarity::words(QByteArrayView page)
{
    QByteArrayList words;
    WordReader::read(page, [&words](QByteArrayView word) { words.append(word.toByteArray()); });
    return words;
}

std::vector<quint64> PageSimilarity::shingles(QByteArrayView page)
{
    std::vector<quint64> hashes;
    forEachShingle(page, [&hashes](quint64 h) { hashes.push_back(h); });
    std::sort(hashes.begin(), hashes.end());
    hashes.erase(std::unique(hashes.begin(), hashes.end()), hashes.end());
    return hashes;
}

QString PageSimilarity::finding(const SimilaritySummary &summary, const QStringList &fileNames)
{
    if (summary.pagesAtLimit == 0 || summary.mostAlike.isEmpty())
        return {};
    // Joined, not .arg()ed: a file name may hold "%1".
    const SimilarPair &top = summary.mostAlike.first();
    return u"similar: "_s + QString::number(summary.pagesAtLimit) + u" pages are at least "_s
        + QString::number(summary.limit) + u"% alike to another page (most alike: \""_s
        + fileNames.value(top.a) + u"\" and \""_s + fileNames.value(top.b) + u"\", "_s
        + QString::number(top.percent) + u"%)"_s;
}

} // namespace zelvaro
