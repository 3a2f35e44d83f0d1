#include "engine/similarity/ShingleSketch.h"

#include "engine/similarity/VisibleWords.h"

#include <xxhash.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>

namespace zelvaro::ShingleSketch {

namespace {

quint64 mix(quint64 z)
{
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
    return z ^ (z >> 31);
}

// A value's round sits above RoundShift bits of hash: two shingles tie once in a million.
constexpr int RoundShift = 20;
constexpr Value HashBits = (Value(1) << RoundShift) - 1;
static_assert(2 * SketchSize <= Empty >> RoundShift);

Value valueOf(quint64 round, quint64 hash = 0)
{
    return Value(round) << RoundShift | (Value(hash) & HashBits);
}

// Where and what shingle h offers in round.
void offerOf(quint64 h, quint64 round, size_t &slot, Value &value)
{
    if (round < SketchSize) {
        const quint64 z = (h ^ mix(round + 1)) * 0x9e3779b97f4a7c15ULL;
        slot = size_t(z >> 54);
        value = valueOf(round, z >> 34); // not the slot's bits
    } else {
        // An odd step makes a walk over all slots (their number is a power of two).
        const quint64 step = round - SketchSize;
        const quint64 z = mix(h ^ 0xd1b54a32d192ed03ULL);
        slot = size_t(((z | 1) * step + (z >> 32)) % SketchSize);
        value = valueOf(round, mix(z + step));
    }
}

} // namespace

quint64 wordHash(QByteArrayView word, bool asWritten)
{
    const size_t n = size_t(word.size());
    if (n <= 8) {
        // Distinct words of up to 8 bytes never share a hash.
        quint64 value = 0;
        for (size_t i = 0; i < n; ++i)
            value |= quint64(quint8(word[qsizetype(i)])) << (8 * i);
        const quint64 kept = n == 8 ? ~quint64(0) : (quint64(1) << (8 * n)) - 1;
        // Setting 0x20 lowers an ASCII letter and keeps a digit.
        value |= asWritten ? 0x2020202020202020ULL & kept : 0;
        return ((quint64(n) * 0x9e3779b97f4a7c15ULL) ^ value) * 0xbf58476d1ce4e5b9ULL;
    }
    if (!asWritten)
        return XXH3_64bits(word.data(), n);
    std::string folded(word.data(), n);
    for (char &c : folded)
        c = char(c | 0x20);
    return XXH3_64bits(folded.data(), n);
}

quint64 Window::mixed(quint64 sum)
{
    return mix(sum);
}

std::vector<quint64> shinglesOf(QByteArrayView page)
{
    std::vector<quint64> shingles;
    const auto shingle = [&shingles](quint64 h) { shingles.push_back(h); };
    Window window;
    VisibleWords::read(page, [&](QByteArrayView word, bool asWritten) {
        window.push(wordHash(word, asWritten), shingle);
    });
    window.finish(shingle);
    return shingles;
}

namespace {

// The shingles once each, in the order they first come: a repeat offers what its first did.
// Open addressing in a table that doubles as it fills, so the cost stays linear.
std::vector<quint64> distinctOf(const std::vector<quint64> &shingles)
{
    std::vector<quint64> distinct;
    std::vector<quint64> table(1024, 0);
    bool zeroSeen = false; // 0 marks a free place
    const auto insert = [&table](quint64 h) {
        const size_t mask = table.size() - 1;
        for (size_t at = size_t(h * 0x9e3779b97f4a7c15ULL >> 32) & mask;; at = (at + 1) & mask) {
            if (table[at] == h)
                return false;
            if (table[at] == 0) {
                table[at] = h;
                return true;
            }
        }
    };
    for (const quint64 h : shingles) {
        const bool added = h == 0 ? !std::exchange(zeroSeen, true) : insert(h);
        if (!added)
            continue;
        distinct.push_back(h);
        if (distinct.size() * 2 > table.size()) {
            std::vector<quint64> old(table.size() * 2, 0);
            old.swap(table);
            for (const quint64 kept : old) {
                if (kept != 0)
                    insert(kept);
            }
        }
    }
    return distinct;
}

} // namespace

void playRounds(Minima &least, const std::vector<quint64> &shingles)
{
    if (shingles.empty())
        return;
    // A page whose slots are not all taken after a few rounds has few distinct shingles, which
    // may come over and over (one word repeated): the later rounds are played on each once.
    constexpr quint64 RoundsBeforeDistinct = 2;
    std::vector<quint64> distinct;
    const std::vector<quint64> *played = &shingles;
    for (quint64 round = 0; round < quint64(2) * SketchSize; ++round) {
        // No value of this round or a later one lowers a slot that holds less.
        const Value first = valueOf(round);
        if (std::none_of(least.begin(), least.end(), [first](Value v) { return v >= first; }))
            return;
        if (round == RoundsBeforeDistinct) {
            distinct = distinctOf(shingles);
            played = &distinct;
        }
        for (const quint64 h : *played) {
            size_t slot = 0;
            Value value = 0;
            offerOf(h, round, slot, value);
            least[slot] = qMin(least[slot], value);
        }
    }
}

void keepBits(const Minima &least, quint8 *sketch)
{
    // A multiply spreads all of a minimum's bits over the 8 kept.
    for (int i = 0; i < SketchSize; ++i)
        sketch[i] = quint8((least[size_t(i)] * 0x9e3779b1U) >> 24);
}

int agreeing(const quint8 *x, const quint8 *y)
{
    // Counted in a byte per block of 128 values, which compilers turn into wide comparisons.
    int count = 0;
    for (int block = 0; block < SketchSize; block += 128) {
        quint8 inBlock = 0;
        for (int i = block; i < block + 128; ++i)
            inBlock += x[i] == y[i];
        count += inBlock;
    }
    return count;
}

int percentOf(int agreeing)
{
    // Two different minima keep the same 8 bits once in 256. Rounded down: two pages that share
    // nothing agree by chance on a few slots, which must not make them 1 % alike; nor does a
    // page reach a limit its estimate only nears. Made once for every count: a search asks
    // millions of times.
    static const std::array<quint8, SketchSize + 1> percents = [] {
        constexpr double ChanceAgreement = 1.0 / 256;
        std::array<quint8, SketchSize + 1> made {};
        for (int count = 0; count <= SketchSize; ++count) {
            const double agreed = double(count) / SketchSize;
            const double index = (agreed - ChanceAgreement) / (1 - ChanceAgreement);
            made[size_t(count)] = quint8(qBound(0, int(std::floor(index * 100 + 1e-9)), 100));
        }
        return made;
    }();
    return percents[size_t(qBound(0, agreeing, SketchSize))];
}

} // namespace zelvaro::ShingleSketch
