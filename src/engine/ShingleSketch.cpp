#include "engine/ShingleSketch.h"

#include "engine/ByteScan.h"
#include "engine/KeywordSpellings.h"
#include "engine/VisibleWords.h"

#include <xxhash.h>

#include <QThread>

#if defined(__unix__)
#include <sys/mman.h>
#endif

#ifdef __SSE2__
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#endif

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <mutex>
#include <new>
#include <string>
#include <unordered_map>
#include <utility>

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

// The window of a page's last five words: their hashes as the digits of a number in base
// Base, updated as the window moves, make a shingle's hash once mixed.
class ShingleWindow
{
public:
    static constexpr quint64 Base = 0xd6e8feb86659fd93ULL;
    static constexpr quint64 Leaving = Base * Base * Base * Base; // the weight of the first word

    template <typename ShingleFunction> void push(quint64 h, ShingleFunction shingle)
    {
        // Before the fifth word the word leaving is one of the zeros the window starts with.
        m_sum -= m_recent[size_t(m_count - ShingleWords) & 7] * Leaving;
        m_sum = m_sum * Base + h;
        m_recent[size_t(m_count) & 7] = h;
        if (++m_count >= ShingleWords)
            shingle(mix(m_sum));
    }
    // Moves on past words words whose first ShingleWords - 1 hashes are at first and last
    // ShingleWords at last, making only the shingles their first words share with the words
    // before: the caller has the ones wholly inside already.
    template <typename ShingleFunction>
    void passOver(
        const quint64 *first, qsizetype words, const quint64 *last, ShingleFunction shingle)
    {
        for (int i = 0; i < ShingleWords - 1; ++i)
            push(first[i], shingle);
        m_count += words - (ShingleWords - 1);
        m_sum = 0;
        for (int i = 0; i < ShingleWords; ++i) {
            m_sum = m_sum * Base + last[i];
            m_recent[size_t(m_count - ShingleWords + i) & 7] = last[i];
        }
    }
    // The same as pushing the words words at hashes one by one (the order of the shingles
    // aside): the shingles wholly among them are each made from their five words, not through
    // the window, so that none waits for the one before (a block of links, a short stretch).
    template <typename ShingleFunction>
    void pushAll(const quint64 *hashes, qsizetype words, ShingleFunction shingle)
    {
        if (words < ShingleWords) {
            for (qsizetype i = 0; i < words; ++i)
                push(hashes[i], shingle);
            return;
        }
        passOver(hashes, words, hashes + (words - ShingleWords), shingle);
        for (qsizetype last = ShingleWords - 1; last < words; ++last) {
            const quint64 *five = hashes + (last - (ShingleWords - 1));
            quint64 sum = five[0];
            for (int i = 1; i < ShingleWords; ++i)
                sum = sum * Base + five[i];
            shingle(mix(sum));
        }
    }
    // A page of 1 to 4 words has them all as its one shingle.
    template <typename ShingleFunction> void finish(ShingleFunction shingle) const
    {
        if (m_count > 0 && m_count < ShingleWords)
            shingle(mix(m_sum ^ quint64(m_count)));
    }

private:
    std::array<quint64, 8> m_recent {}; // by count modulo 8, zero until written
    quint64 m_sum = 0;
    qsizetype m_count = 0;
};

// Hands the hash of each shingle of a page to shingle(quint64), repeats included.
template <typename ShingleFunction>
void forEachShingle(QByteArrayView page, ShingleFunction shingle)
{
    const char *pageEnd = page.data() + page.size();
    ShingleWindow window;
    VisibleWords::read(page, [&](QByteArrayView word, bool asWritten) {
        window.push(wordHash(word, asWritten, pageEnd), shingle);
    });
    window.finish(shingle);
}

// A slot's value: the round in the high bits, 20 bits of a shingle's hash below. Two shingles
// tie once in a million, and 32 bits halve the work of merging sketches.
using Value = quint32;
constexpr int RoundShift = 20;
constexpr Value HashBits = (Value(1) << RoundShift) - 1;
using Minima = std::array<Value, SketchTable::SketchSize>;
// No round reaches it (there are 2 * SketchSize of them).
constexpr Value Empty = std::numeric_limits<Value>::max();
static_assert(2 * SketchTable::SketchSize <= Empty >> RoundShift);

// The value of round with the low bits of hash; the first value of round with none.
inline Value valueOf(quint64 round, quint64 hash = 0)
{
    return Value(round) << RoundShift | (Value(hash) & HashBits);
}

#if defined(__x86_64__) && defined(__GNUC__)
// The comparisons below have a version for processors with AVX2.
using WordScan::hasAvx2;
#endif

// 8 bits of each minimum, from a multiply that spreads all of its bits over them: two
// different minima keep the same 8 bits once in 256.
inline quint8 keptBits(Value value)
{
    return quint8((value * 0x9e3779b1U) >> 24);
}

void keepBitsPortable(const Value *least, quint8 *sketch)
{
    for (int slot = 0; slot < SketchTable::SketchSize; ++slot)
        sketch[slot] = keptBits(least[slot]);
}

#if defined(__x86_64__) && defined(__GNUC__)
__attribute__((target("avx2"))) inline __m256i keptBitsAvx2(const Value *least)
{
    const __m256i held = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(least));
    return _mm256_srli_epi32(_mm256_mullo_epi32(held, _mm256_set1_epi32(qint32(0x9e3779b1U))), 24);
}

// Thirty-two at a time where the processor has AVX2.
__attribute__((target("avx2"))) void keepBitsAvx2(const Value *least, quint8 *sketch)
{
    // Packing works within each 128-bit half: the last step puts the slots back in order.
    const __m256i order = _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7);
    for (int i = 0; i < SketchTable::SketchSize; i += 32) {
        const __m256i low
            = _mm256_packus_epi32(keptBitsAvx2(least + i), keptBitsAvx2(least + i + 8));
        const __m256i high
            = _mm256_packus_epi32(keptBitsAvx2(least + i + 16), keptBitsAvx2(least + i + 24));
        _mm256_storeu_si256(reinterpret_cast<__m256i *>(sketch + i),
            _mm256_permutevar8x32_epi32(_mm256_packus_epi16(low, high), order));
    }
}
#endif

void keepBits(const Minima &least, quint8 *sketch)
{
#if defined(__x86_64__) && defined(__GNUC__)
    if (hasAvx2())
        return keepBitsAvx2(least.data(), sketch);
#endif
    keepBitsPortable(least.data(), sketch);
}

void leastOfPortable(Value *least, const Minima *const *sketches, size_t count)
{
    for (int i = 0; i < SketchTable::SketchSize; ++i) {
        Value value = (*sketches[0])[size_t(i)];
        for (size_t k = 1; k < count; ++k)
            value = qMin(value, (*sketches[k])[size_t(i)]);
        least[i] = value;
    }
}

#if defined(__x86_64__) && defined(__GNUC__)
__attribute__((target("avx2"))) void leastOfAvx2(
    Value *least, const Minima *const *sketches, size_t count)
{
    for (int i = 0; i < SketchTable::SketchSize; i += 8) {
        __m256i value
            = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(sketches[0]->data() + i));
        for (size_t k = 1; k < count; ++k) {
            value = _mm256_min_epu32(value,
                _mm256_loadu_si256(reinterpret_cast<const __m256i *>(sketches[k]->data() + i)));
        }
        _mm256_storeu_si256(reinterpret_cast<__m256i *>(least + i), value);
    }
}
#endif

// Sets each slot of least to the least of the sketches' (one at least): in one pass, not one
// per sketch.
void leastOf(Minima &least, std::span<const Minima *const> sketches)
{
#if defined(__x86_64__) && defined(__GNUC__)
    if (hasAvx2())
        return leastOfAvx2(least.data(), sketches.data(), sketches.size());
#endif
    leastOfPortable(least.data(), sketches.data(), sketches.size());
}

// Both look a line of slots at a time and stop at the first that holds one: in the early
// rounds a slot is open in every few, and only the last round's answer needs them all.
constexpr int SlotsLooked = 64;

bool anyAtLeastPortable(const Value *least, Value value)
{
    for (int i = 0; i < SketchTable::SketchSize; i += SlotsLooked) {
        bool any = false;
        for (int j = i; j < i + SlotsLooked; ++j)
            any |= least[j] >= value;
        if (any)
            return true;
    }
    return false;
}

#if defined(__x86_64__) && defined(__GNUC__)
__attribute__((target("avx2"))) bool anyAtLeastAvx2(const Value *least, Value value)
{
    // A slot holds value or more where the greater of the two is what it holds.
    const __m256i wanted = _mm256_set1_epi32(qint32(value));
    for (int i = 0; i < SketchTable::SketchSize; i += SlotsLooked) {
        __m256i any = _mm256_setzero_si256();
        for (int j = i; j < i + SlotsLooked; j += 8) {
            const __m256i held = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(least + j));
            any = _mm256_or_si256(any, _mm256_cmpeq_epi32(_mm256_max_epu32(held, wanted), held));
        }
        if (!_mm256_testz_si256(any, any))
            return true;
    }
    return false;
}
#endif

// Whether a slot of least holds value or more; value is above 0.
bool anyAtLeast(const Minima &least, Value value)
{
#if defined(__x86_64__) && defined(__GNUC__)
    if (hasAvx2())
        return anyAtLeastAvx2(least.data(), value);
#endif
    return anyAtLeastPortable(least.data(), value);
}

constexpr quint64 RoundMultiplier = 0x9e3779b97f4a7c15ULL;

// One of the first rounds: each shingle offers valueOf(round, ...) to the slot its hash picks.
template <typename OfferFunction>
inline void offerRound(const std::vector<quint64> &shingles, quint64 round, OfferFunction offer)
{
    const quint64 seed = mix(round + 1);
    for (const quint64 h : shingles) {
        const quint64 z = (h ^ seed) * RoundMultiplier;
        offer(size_t(z >> 54), valueOf(round, z >> 34)); // not the slot's bits
    }
}

#if defined(__x86_64__) && defined(__GNUC__)
// The same for a sketch that only keeps the lesser value, four shingles at a time where the
// processor has AVX2, which has no 64-bit multiply: the low 64 bits of a product are made of
// three 32-bit ones.
__attribute__((target("avx2"))) void offerRoundAvx2(
    Value *least, const std::vector<quint64> &shingles, quint64 round)
{
    const quint64 roundSeed = mix(round + 1);
    const __m256i seed = _mm256_set1_epi64x(qint64(roundSeed));
    const __m256i low = _mm256_set1_epi64x(qint64(RoundMultiplier & 0xffffffffU));
    const __m256i high = _mm256_set1_epi64x(qint64(RoundMultiplier >> 32));
    const __m256i hashBits = _mm256_set1_epi64x(HashBits);
    const __m256i roundBits = _mm256_set1_epi64x(valueOf(round));
    const quint64 *h = shingles.data();
    const size_t count = shingles.size();
    alignas(32) quint64 picked[4]; // slots
    alignas(32) quint64 offered[4]; // values
    size_t i = 0;
    for (; i + 4 <= count; i += 4) {
        const __m256i x
            = _mm256_xor_si256(_mm256_loadu_si256(reinterpret_cast<const __m256i *>(h + i)), seed);
        const __m256i cross = _mm256_add_epi64(
            _mm256_mul_epu32(_mm256_srli_epi64(x, 32), low), _mm256_mul_epu32(x, high));
        const __m256i z = _mm256_add_epi64(_mm256_mul_epu32(x, low), _mm256_slli_epi64(cross, 32));
        _mm256_store_si256(reinterpret_cast<__m256i *>(picked), _mm256_srli_epi64(z, 54));
        _mm256_store_si256(reinterpret_cast<__m256i *>(offered),
            _mm256_or_si256(_mm256_and_si256(_mm256_srli_epi64(z, 34), hashBits), roundBits));
        for (int k = 0; k < 4; ++k)
            least[picked[k]] = qMin(least[picked[k]], Value(offered[k]));
    }
    for (; i < count; ++i) {
        const quint64 z = (h[i] ^ roundSeed) * RoundMultiplier;
        least[z >> 54] = qMin(least[z >> 54], valueOf(round, z >> 34));
    }
}
#endif

// Fast similarity sketching (Dahlgaard, Knudsen and Thorup): in round r every shingle offers
// a value in [r, r + 1) to a slot, so once every slot holds a value no later round can lower
// one and the sketch is done. The first rounds pick slots at random; from round SketchSize
// on, each shingle walks all slots, so that even a one-shingle page fills them. A page of n
// shingles takes about SketchSize * ln(SketchSize) / n rounds, and its minima are as
// independent as those of SketchSize hash functions, without their cost. A slot's value is
// the least over shingles and rounds, so the sketch of a union is the least of the sketches.
struct Rounds
{
    static constexpr int SketchSize = SketchTable::SketchSize;

    // Plays the rounds of shingles, from the first on, until more(round) says none can lower
    // a slot: offerFirst(round) plays one of the first SketchSize rounds, offer(slot, value)
    // keeps the lesser value. Every offer is written, even where the slot holds less: whether
    // it does is a coin toss in the first rounds, which a branch would mostly lose.
    template <typename OfferFirstFunction, typename OfferFunction, typename MoreFunction>
    static void play(const std::vector<quint64> &shingles, OfferFirstFunction offerFirst,
        OfferFunction offer, MoreFunction more)
    {
        for (quint64 round = 0; round < 2 * SketchSize && (round == 0 || more(round)); ++round) {
            if (round < SketchSize) {
                offerFirst(round);
            } else {
                // An odd step makes a walk over all slots (their number is a power of two).
                const quint64 step = round - SketchSize;
                for (const quint64 h : shingles) {
                    const quint64 z = mix(h ^ 0xd1b54a32d192ed03ULL);
                    const quint64 slot = ((z | 1) * step + (z >> 32)) % SketchSize;
                    offer(size_t(slot), valueOf(round, mix(z + step)));
                }
            }
        }
    }

    // The rounds for a sketch some of whose slots may already hold values of any round (the
    // kept sketches of stretches): they play on while a slot holds a value of the round or a
    // later one.
    static void playOnMerged(Minima &least, const std::vector<quint64> &shingles)
    {
        if (shingles.empty())
            return;
        const auto offer
            = [&](size_t slot, Value value) { least[slot] = qMin(least[slot], value); };
        const auto offerFirst = [&](quint64 round) {
#if defined(__x86_64__) && defined(__GNUC__)
            if (hasAvx2())
                return offerRoundAvx2(least.data(), shingles, round);
#endif
            offerRound(shingles, round, offer);
        };
        play(shingles, offerFirst, offer,
            [&](quint64 round) { return anyAtLeast(least, valueOf(round)); });
    }

    // The whole sketch of shingles, from least empty: the rounds play until every slot
    // holds a value.
    static void all(Minima &least, const std::vector<quint64> &shingles)
    {
        least.fill(Empty);
        int filled = 0;
        const auto offer = [&](size_t slot, Value value) {
            Value &held = least[slot];
            filled += held == Empty;
            held = qMin(held, value);
        };
        play(
            shingles, [&](quint64 round) { offerRound(shingles, round, offer); }, offer,
            [&](quint64) { return filled < SketchSize; });
    }
};

int percentOf(int agreeing)
{
    const double agreed = double(agreeing) / SketchTable::SketchSize;
    const double index = (agreed - ChanceAgreement) / (1 - ChanceAgreement);
    // Rounded down: two pages that share nothing agree by chance on a few slots, which must not
    // make them 1 % alike; nor does a page reach a limit its estimate only nears.
    return qBound(0, int(std::floor(index * 100 + 1e-9)), 100);
}

} // namespace

namespace {

// A stretch of this many words or more keeps the sketch of its shingles, 4 KB; a shorter one
// only its words' hashes: merging a sketch costs about as much as reading that many words.
constexpr size_t SketchedWords = 24;
// Sketched stretches past this many are read with their pages (6 MB).
constexpr size_t MostSketches = 1536;

// A stretch of the sources, read alone from entry (past what separates words at its start) to
// resume, where reading a page that holds it goes on.
struct PieceSketch
{
    int source = 0; // which of the sources holds it
    qsizetype entry = 0;
    qsizetype resume = 0;
    qsizetype words = 0;
    std::unique_ptr<Minima> least;
    // Every word's hash; for a sketched stretch, only its first ShingleWords - 1 and its last
    // ShingleWords, its other shingles being in least. Kept in place, not in a buffer of their
    // own: a page takes a dozen stretches, and each second buffer was a second wait on memory.
    qsizetype hashCount = 0;
    std::array<quint64, SketchedWords> hashes {};
};
static_assert(2 * ShingleWords - 1 <= SketchedWords);

// Whether what starts at p (a word, a tag, a reference or a byte above ASCII) may be read
// otherwise once more bytes follow end: it runs up to end, or it was turned down for want of
// the bytes after end ("&#x4" may be "&#x41;", "<scr" may be "<script>").
bool mayReadOn(const char *p, const char *end)
{
    const quint8 byte = quint8(*p);
    if (AsciiWordChars.lower[byte])
        return WordScan::endOfAsciiWord(p + 1, end) == end;
    if (byte == '<') {
        const char *after = VisibleWords::skipMarkup(p, end);
        return after == p ? end - p <= 8 : after == end; // "<script" and the byte after it
    }
    if (byte == '&') {
        char32_t c = 0;
        return VisibleWords::readReference(p, end, c) == p && end - p <= 34; // "&" 32 ";"
    }
    return end - p <= 4; // UTF-8
}

std::unique_ptr<PieceSketch> sketchPiece(const char *data, qsizetype size)
{
    thread_local std::vector<quint64> hashes;
    hashes.clear();
    const char *end = data + size;
    // A stretch that closes a tag before it opens one mostly starts inside a tag of the page
    // ("/%%key-word%%.php">): a page's reader passes what comes before the '>' as markup, so
    // the stretch is entered at the first clean place after it, where that reader arrives.
    const char *close = static_cast<const char *>(std::memchr(data, '>', size_t(size)));
    const char *open = static_cast<const char *>(std::memchr(data, '<', size_t(size)));
    const char *enterFrom = close && (!open || close < open) ? close + 1 : data;
    qsizetype entry = -1;
    size_t wordsBefore = 0; // read before entry
    qsizetype resume = -1;
    size_t words = 0;
    bool readingOn = false; // something read so far may be read otherwise in a page
    VisibleWords::read(
        QByteArrayView(data, size),
        [&](QByteArrayView word, bool asWritten) {
            hashes.push_back(wordHash(word, asWritten, end));
        },
        [&](const char *p, bool clean) {
            if (entry < 0) {
                if (p < enterFrom || !clean)
                    return p;
                entry = p - data;
                wordsBefore = hashes.size();
            }
            // From a clean place, reading goes the same way whatever lies past the stretch,
            // as long as nothing before it looked that far.
            if (!readingOn) {
                if (clean) {
                    resume = p - data;
                    words = hashes.size();
                }
                readingOn = mayReadOn(p, end);
            }
            return p;
        });
    if (entry < 0 || resume <= entry)
        return nullptr;
    hashes.erase(hashes.begin(), hashes.begin() + qsizetype(wordsBefore));
    words -= wordsBefore;
    auto piece = std::make_unique<PieceSketch>();
    piece->entry = entry;
    piece->resume = resume;
    piece->words = qsizetype(words);
    if (words < SketchedWords) {
        std::copy_n(hashes.begin(), words, piece->hashes.begin());
        piece->hashCount = qsizetype(words);
        return piece;
    }
    std::copy_n(hashes.begin(), ShingleWords - 1, piece->hashes.begin());
    std::copy_n(hashes.begin() + qsizetype(words - ShingleWords), ShingleWords,
        piece->hashes.begin() + (ShingleWords - 1));
    piece->hashCount = 2 * ShingleWords - 1;
    thread_local std::vector<quint64> shingles;
    shingles.clear();
    ShingleWindow window;
    for (size_t i = 0; i < words; ++i)
        window.push(hashes[i], [](quint64 h) { shingles.push_back(h); });
    piece->least = std::make_unique<Minima>();
    Rounds::all(*piece->least, shingles);
    return piece;
}

// A thread's own look-up of what it has asked the shared tables already: open addressing on
// a power of two, since every page asks a dozen times and a standard map's buckets cost a
// division each. Keys are inserted once.
template <typename Key, typename Value, typename Hash> class ThreadLookup
{
public:
    const Value *find(const Key &key) const
    {
        if (m_slots.empty())
            return nullptr;
        for (size_t i = Hash()(key) & m_mask;; i = (i + 1) & m_mask) {
            const Slot &slot = m_slots[i];
            if (!slot.used)
                return nullptr;
            if (slot.key == key)
                return &slot.value;
        }
    }
    void insert(const Key &key, const Value &value)
    {
        if (2 * (m_count + 1) > m_slots.size())
            grow();
        place(key, value);
        ++m_count;
    }
    void clear()
    {
        m_slots.clear();
        m_mask = 0;
        m_count = 0;
    }

private:
    struct Slot
    {
        Key key {};
        Value value {};
        bool used = false;
    };
    void place(const Key &key, const Value &value)
    {
        size_t i = Hash()(key) & m_mask;
        while (m_slots[i].used)
            i = (i + 1) & m_mask;
        m_slots[i] = {key, value, true};
    }
    void grow()
    {
        std::vector<Slot> old = std::exchange(m_slots, {});
        m_slots.resize(qMax(size_t(16), 2 * old.size()));
        m_mask = m_slots.size() - 1;
        for (const Slot &slot : old) {
            if (slot.used)
                place(slot.key, slot.value);
        }
    }

    std::vector<Slot> m_slots;
    size_t m_mask = 0;
    size_t m_count = 0;
};

} // namespace

// The sketches of stretches of the sources (templates between their placeholders, articles,
// content blocks) that many pages hold. A page is read as it stands, but where the reader
// arrives, with no word under way, at such a stretch, it takes the stretch's kept words and
// sketch and goes on past it: what a reader finds from a place with no word under way depends
// only on the bytes from there on, so the page's sketch is the same as if read whole.
class SketchTable::Pieces
{
public:
    explicit Pieces(const std::vector<QByteArrayView> &sources)
        : m_generation(++s_generations)
    {
        for (const QByteArrayView source : sources) {
            if (!source.isEmpty())
                m_sources.push_back({source.data(), source.data() + source.size()});
        }
        std::sort(m_sources.begin(), m_sources.end());
    }

    // The sketch of size bytes at data, or null where the stretch is not worth one or is not
    // of the sources. A stretch is sketched when seen a second time: one seen once is most
    // likely never seen again. Safe from several threads at once.
    const PieceSketch *find(const char *data, qsizetype size)
    {
        thread_local struct
        {
            quint64 generation = 0;
            ThreadLookup<Key, const PieceSketch *, KeyHash> known;
        } local;
        if (local.generation != m_generation) {
            local.known.clear();
            local.generation = m_generation;
        }
        const Key key {data, size};
        if (const PieceSketch *const *known = local.known.find(key))
            return *known;
        const int source = sourceOf(data, size);
        if (source < 0) {
            local.known.insert(key, nullptr);
            return nullptr;
        }
        Entry *entry = nullptr;
        {
            std::lock_guard lock(m_mutex);
            entry = &m_entries[key];
            if (!entry->settled && !entry->seen) {
                entry->seen = true;
                return nullptr;
            }
            if (m_sketched >= MostSketches)
                entry->settled = true; // no room left: read with the pages from now on
            if (entry->settled) {
                local.known.insert(key, entry->sketch.get());
                return entry->sketch.get();
            }
        }
        std::unique_ptr<PieceSketch> sketch = sketchPiece(data, size);
        if (sketch)
            sketch->source = source;
        std::lock_guard lock(m_mutex);
        if (!entry->settled) { // another thread may have sketched it meanwhile
            entry->settled = true;
            m_sketched += sketch && sketch->least ? 1 : 0;
            entry->sketch = std::move(sketch);
        }
        local.known.insert(key, entry->sketch.get());
        return entry->sketch.get();
    }

    // Sets least to the merge of the sketches of the stretches a page holds (in page order,
    // sketched ones only, one at least). The stretches of one source mostly come together in
    // every page that holds it, so their sketches are merged once and kept: a page then merges
    // a few, not dozens.
    void merge(Minima &least, std::vector<const PieceSketch *> &taken)
    {
        thread_local std::vector<const Minima *> sketches;
        sketches.clear();
        // By source, keeping page order: an insertion sort, as a page takes a few dozen at most
        // and a stable sort's buffer would be asked of the heap every page.
        for (size_t i = 1; i < taken.size(); ++i) {
            const PieceSketch *piece = taken[i];
            size_t at = i;
            for (; at > 0 && taken[at - 1]->source > piece->source; --at)
                taken[at] = taken[at - 1];
            taken[at] = piece;
        }
        for (size_t from = 0; from < taken.size();) {
            size_t to = from + 1;
            while (to < taken.size() && taken[to]->source == taken[from]->source)
                ++to;
            const std::span<const PieceSketch *const> group(taken.data() + from, to - from);
            if (const Minima *merged = group.size() > 1 ? mergedSketch(group) : nullptr) {
                sketches.push_back(merged);
            } else {
                for (const PieceSketch *piece : group)
                    sketches.push_back(piece->least.get());
            }
            from = to;
        }
        leastOf(least, sketches);
    }

private:
    struct Group
    {
        std::vector<const PieceSketch *> pieces;
        Minima least;
    };

    // The kept merge of group, made when first asked for; null past the budget.
    const Minima *mergedSketch(std::span<const PieceSketch *const> group)
    {
        quint64 key = group.size();
        for (const PieceSketch *piece : group)
            key = mix(key ^ quint64(quintptr(piece)));
        const auto same = [&](const Group *kept) {
            return std::equal(kept->pieces.begin(), kept->pieces.end(), group.begin(), group.end());
        };
        thread_local struct
        {
            quint64 generation = 0;
            ThreadLookup<quint64, const Group *, GroupKeyHash> known;
        } local;
        if (local.generation != m_generation) {
            local.known.clear();
            local.generation = m_generation;
        }
        if (const Group *const *known = local.known.find(key))
            return *known && same(*known) ? &(*known)->least : nullptr;
        std::lock_guard lock(m_mutex);
        std::unique_ptr<Group> &kept = m_groups[key];
        if (!kept && m_sketched < MostSketches) {
            kept = std::make_unique<Group>();
            kept->pieces.assign(group.begin(), group.end());
            std::vector<const Minima *> sketches;
            for (const PieceSketch *piece : group)
                sketches.push_back(piece->least.get());
            leastOf(kept->least, sketches);
            ++m_sketched;
        }
        local.known.insert(key, kept.get());
        return kept && same(kept.get()) ? &kept->least : nullptr;
    }

    // A group's key is a hash already.
    struct GroupKeyHash
    {
        size_t operator()(quint64 key) const { return size_t(key); }
    };
    using Key = std::pair<const char *, qsizetype>;
    struct KeyHash
    {
        size_t operator()(const Key &key) const
        {
            return size_t(mix(quint64(quintptr(key.first)) ^ (quint64(key.second) << 48)));
        }
    };
    struct Entry
    {
        std::unique_ptr<PieceSketch> sketch;
        bool seen = false;
        bool settled = false; // sketched, or never to be
    };

    // The index of the source that holds size bytes at data, or -1.
    int sourceOf(const char *data, qsizetype size) const
    {
        auto after = std::upper_bound(m_sources.begin(), m_sources.end(),
            std::pair<const char *, const char *>(data, nullptr),
            [](const auto &a, const auto &b) { return std::less<>()(a.first, b.first); });
        if (after == m_sources.begin())
            return -1;
        --after;
        return std::less<>()(after->second, data + size) ? -1 : int(after - m_sources.begin());
    }

    static inline std::atomic<quint64> s_generations = 0;
    const quint64 m_generation;
    std::vector<std::pair<const char *, const char *>> m_sources; // sorted
    std::mutex m_mutex;
    std::unordered_map<Key, Entry, KeyHash> m_entries;
    std::unordered_map<quint64, std::unique_ptr<Group>> m_groups;
    size_t m_sketched = 0; // sketches kept, of stretches and of groups
};

namespace {

constexpr size_t CacheLine = 64;

} // namespace

SketchTable::SketchTable(int pageCount)
    : m_pageCount(qMax(0, pageCount))
    , m_sketches(size_t(m_pageCount) * SketchSize)
    , m_keyed(size_t(m_pageCount) * KeyedSize)
    , m_ranked(size_t(m_pageCount) * RankedSize)
    , m_hasText(size_t(m_pageCount), 0)
{
    // With one or two processors, the tables are asked for in one go: faulted in a page at a
    // time as pages are sketched they cost the sketching threads more, and memory is cleared
    // while pages are composed, pushing what composing reads out of the processor's caches.
    // With more, the sketching threads fault them in side by side sooner than one thread
    // could up front.
    if (QThread::idealThreadCount() <= 2) {
        for (ZeroedBytes *table : {&m_sketches, &m_keyed, &m_ranked})
            table->prefault();
    }
}

SketchTable::~SketchTable() = default;

namespace {

// The system's large page, where it has them.
constexpr size_t LargePage = size_t(2) << 20;

size_t roundedUp(size_t size, size_t unit)
{
    return (size + unit - 1) / unit * unit;
}

} // namespace

SketchTable::ZeroedBytes::ZeroedBytes(size_t size)
{
    // A table of a large page or more starts on one and fills whole ones, so that each can be
    // mapped at once (a 2 MB table 64 bytes short of one was mapped 4 KB at a time).
    const size_t alignment = size >= LargePage / 2 ? LargePage : CacheLine;
    const size_t room = size >= LargePage / 2 ? roundedUp(size, LargePage) : size;
    m_bytes.reset(static_cast<quint8 *>(std::calloc(room + alignment, 1)));
    if (!m_bytes)
        throw std::bad_alloc();
    m_data = m_bytes.get() + (alignment - quintptr(m_bytes.get()) % alignment) % alignment;
    m_room = room;
}

void SketchTable::ZeroedBytes::prefault()
{
#ifdef MADV_POPULATE_WRITE
    // Whole pages only, large ones where the system offers them (a fault for 2 MB, not 4 KB);
    // a system without it faults them in as they are written.
    constexpr quintptr Page = 4096;
    const quintptr from = (quintptr(m_data) + Page - 1) & ~(Page - 1);
    const quintptr to = (quintptr(m_data) + m_room) & ~(Page - 1);
    if (to > from) {
        madvise(reinterpret_cast<void *>(from), to - from, MADV_HUGEPAGE);
        madvise(reinterpret_cast<void *>(from), to - from, MADV_POPULATE_WRITE);
    }
#endif
}

void SketchTable::ZeroedBytes::Free::operator()(quint8 *bytes) const
{
    std::free(bytes);
}

void SketchTable::setSources(const std::vector<QByteArrayView> &sources)
{
    m_pieces = std::make_unique<Pieces>(sources);
}

void SketchTable::setLinkKeywords(const KeywordSpellings &keywords)
{
    const int count = keywords.count();
    m_linkPlain.assign(size_t(count), 0);
    m_linkWords = ZeroedBytes(size_t(count) * sizeof(LinkWords));
    m_linkWords.prefault();
    for (int i = 0; i < count; ++i) {
        const QByteArray keyword = keywords.plain(i);
        const QByteArray target = keywords.linkTarget(i);
        // In "<a href='target'>keyword</a>" the keyword is read as its runs of ASCII letters
        // and digits when it holds no markup, reference or byte above ASCII, and the target
        // cannot end the quoted value early. A '%' keeps the block from being put in whole.
        bool plain
            = std::none_of(keyword.begin(), keyword.end(),
                  [](char c) { return quint8(c) >= 0x80 || c == '<' || c == '&' || c == '%'; })
            && !target.contains('\'') && !target.contains('%');
        LinkWords &words = reinterpret_cast<LinkWords *>(m_linkWords.data())[i];
        const char *end = keyword.constEnd();
        for (const char *p = keyword.constBegin(); plain && p < end;) {
            if (!AsciiWordChars.lower[quint8(*p)]) {
                ++p;
                continue;
            }
            const char *q = WordScan::endOfAsciiWord(p, end);
            if (words.count == words.hashes.size()) {
                plain = false; // more words than a line holds: read with its page
                break;
            }
            words.hashes[words.count++] = wordHash(QByteArrayView(p, q - p), true, end);
            p = q;
        }
        m_linkPlain[size_t(i)] = plain ? 1 : 0;
    }
}

const char *SketchTable::linkBlockEntry(const char *block, const PageSlice &slice) const
{
    // Only blocks whose every keyword was read as plain words, entered where their first tag
    // starts.
    if (m_linkPlain.empty())
        return nullptr;
    for (qsizetype i = 0; i < slice.linkCount; ++i) {
        const int keyword = slice.links[i];
        if (keyword < 0 || size_t(keyword) >= m_linkPlain.size() || !m_linkPlain[size_t(keyword)])
            return nullptr;
    }
    const char *end = block + slice.size;
    const char *entry = block;
    while (entry < end && *entry == ' ')
        ++entry;
    return entry < end && *entry == '<' ? entry : nullptr;
}

void SketchTable::add(int pageIndex, QByteArrayView page, std::span<const PageSlice> slices)
{
    if (pageIndex < 0 || pageIndex >= m_pageCount)
        return;
    // Kept per thread: a page's shingles are needed for a few rounds, then only its sketch.
    thread_local std::vector<quint64> shingles;
    shingles.clear();
    struct Jump
    {
        const char *entry;
        const char *resume;
        const PieceSketch *piece; // or, when null, a block of links
        const PageSlice *links;
    };
    thread_local std::vector<Jump> jumps;
    jumps.clear();
    thread_local std::vector<const PieceSketch *> taken; // sketched stretches read past
    taken.clear();
    for (const PageSlice &slice : slices) {
        const char *at = page.data() + slice.offset;
        if (slice.links) {
            if (const char *entry = linkBlockEntry(at, slice)) {
                jumps.push_back({entry, at + slice.size, nullptr, &slice});
                // Keywords drawn at random, far apart in memory: asked for before reading
                // reaches the block.
                for (qsizetype i = 0; i < slice.linkCount; ++i)
                    __builtin_prefetch(&linkWordsOf(slice.links[i]));
            }
        } else if (m_pieces) {
            if (const PieceSketch *piece = m_pieces->find(slice.source, slice.size))
                jumps.push_back({at + piece->entry, at + piece->resume, piece, nullptr});
        }
    }
    // The words of the first block of links taken past, whose shingles a second block with the
    // same links holds again but at its edges.
    thread_local std::vector<quint64> linkWords;
    const PageSlice *linksTaken = nullptr;

    const auto shingle = [](quint64 h) { shingles.push_back(h); };
    const char *pageEnd = page.data() + page.size();
    ShingleWindow window;
    size_t next = 0;
    const char *nextEntry = jumps.empty() ? pageEnd : jumps.front().entry;
    qint64 stretches = 0;
    qint64 linkBlocks = 0;
    VisibleWords::read(
        page,
        [&](QByteArrayView word, bool asWritten) {
            window.push(wordHash(word, asWritten, pageEnd), shingle);
        },
        [&](const char *p, bool clean) {
            if (p < nextEntry) [[likely]]
                return p;
            while (next < jumps.size() && jumps[next].entry < p)
                ++next; // reached inside, or never reached clean
            const char *to = p;
            if (next < jumps.size() && jumps[next].entry == p && clean) {
                const Jump &jump = jumps[next];
                if (jump.piece && !jump.piece->least) {
                    window.pushAll(jump.piece->hashes.data(), jump.piece->hashCount, shingle);
                    ++stretches;
                } else if (jump.piece) {
                    // Its first words make shingles with the words before; those wholly
                    // inside are in its sketch.
                    const PieceSketch &piece = *jump.piece;
                    window.passOver(piece.hashes.data(), piece.words,
                        piece.hashes.data() + (ShingleWords - 1), shingle);
                    taken.push_back(&piece);
                    ++stretches;
                } else {
                    const PageSlice &block = *jump.links;
                    const bool again = linksTaken && linksTaken->links == block.links
                        && linksTaken->linkCount == block.linkCount;
                    if (!again) {
                        // Each keyword's whole line is copied, then only its words counted.
                        constexpr size_t Line = LinkWords {}.hashes.size();
                        linkWords.resize(size_t(block.linkCount) * Line);
                        size_t words = 0;
                        for (qsizetype i = 0; i < block.linkCount; ++i) {
                            const LinkWords &keyword = linkWordsOf(block.links[i]);
                            std::copy_n(keyword.hashes.data(), Line, linkWords.data() + words);
                            words += keyword.count;
                        }
                        linkWords.resize(words);
                        linksTaken = &block;
                    }
                    const qsizetype words = qsizetype(linkWords.size());
                    if (again && words > 2 * (ShingleWords - 1)) {
                        window.passOver(linkWords.data(), words,
                            linkWords.data() + (words - ShingleWords), shingle);
                    } else {
                        window.pushAll(linkWords.data(), words, shingle);
                    }
                    ++linkBlocks;
                }
                to = jump.resume;
                ++next;
            }
            nextEntry = next < jumps.size() ? jumps[next].entry : pageEnd;
            return to;
        });
    window.finish(shingle);
    if (stretches)
        m_stretchesTaken.fetch_add(stretches, std::memory_order_relaxed);
    if (linkBlocks)
        m_linkBlocksTaken.fetch_add(linkBlocks, std::memory_order_relaxed);
    const bool merged = !taken.empty();
    quint8 *sketch = m_sketches.data() + size_t(pageIndex) * SketchSize;
    m_hasText[size_t(pageIndex)] = merged || !shingles.empty();
    if (!m_hasText[size_t(pageIndex)])
        return; // its bytes stay zero, as the tables start

    // The kept sketches fill every slot, each up to a round of its own: the page's shingles
    // play while a slot holds a value they may still lower.
    Minima least;
    if (merged) {
        m_pieces->merge(least, taken);
        Rounds::playOnMerged(least, shingles);
    } else {
        Rounds::all(least, shingles);
    }
    // Written in place: stores that went past the caches were no faster on the whole run.
    keepBits(least, sketch);
    std::copy_n(sketch, KeyedSize, m_keyed.data() + size_t(pageIndex) * KeyedSize);
    std::copy_n(sketch + KeyedSize, RankedSize, m_ranked.data() + size_t(pageIndex) * RankedSize);
}

namespace {

#if defined(__x86_64__) && defined(__GNUC__)
// The same, 32 bytes at a time where the processor has AVX2: comparing sketches is most of
// the search for alike pages.
template <int Size>
__attribute__((target("avx2"))) int agreeingAvx2(const quint8 *x, const quint8 *y)
{
    static_assert(Size % 32 == 0 && Size / 32 < 256);
    __m256i counts = _mm256_setzero_si256();
    for (int i = 0; i < Size; i += 32) {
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

// The comparison of Size values for this processor.
template <int Size> int (*bestAgreeing())(const quint8 *, const quint8 *)
{
#if defined(__x86_64__) && defined(__GNUC__)
    if (hasAvx2())
        return agreeingAvx2<Size>;
#endif
    return SketchTable::agreeing<Size>;
}

} // namespace

int SketchTable::similarity(int a, int b) const
{
    if (a < 0 || b < 0 || a >= m_pageCount || b >= m_pageCount || !m_hasText[size_t(a)]
        || !m_hasText[size_t(b)])
        return 0;
    return percentOf(bestAgreeing<SketchSize>()(sketchOf(a), sketchOf(b)));
}

SketchTable::Comparer::Comparer(const SketchTable &table)
    : m_table(table)
    , m_agreeing(bestAgreeing<SketchSize>())
{
    for (int agreeing = 0; agreeing <= SketchSize; ++agreeing)
        m_percent[size_t(agreeing)] = quint8(percentOf(agreeing));
}

void SketchTable::appendShingles(QByteArrayView page, std::vector<quint64> &hashes)
{
    forEachShingle(page, [&hashes](quint64 h) { hashes.push_back(h); });
}

} // namespace zelvaro
