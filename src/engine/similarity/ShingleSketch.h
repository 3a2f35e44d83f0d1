#pragma once

#include <QByteArrayView>
#include <QtGlobal>

#include <array>
#include <vector>

namespace zelvaro {

// A page's visible text as 5-word shingles and their MinHash sketch: SketchSize minima, each
// kept as 8 bits. What the measure and its plain reference share, so that both give the same
// sketch of the same text.
namespace ShingleSketch {

constexpr int ShingleWords = 5;
constexpr int SketchSize = 1024;

// A word's hash, the same whether its bytes come as written (ASCII letters and digits, folded
// to lower case here) or in lower case UTF-8 already.
quint64 wordHash(QByteArrayView word, bool asWritten);

// A page's last ShingleWords words: each word pushed after the first four makes a shingle. The
// five words' hashes are the digits of a number in base Base, rolled on as words come and go
// (Rabin and Karp), and the shingle's hash is that number mixed.
class Window
{
public:
    static constexpr quint64 Base = 0xd6e8feb86659fd93ULL;
    static constexpr quint64 Leaving = Base * Base * Base * Base; // the first word's weight

    // Pushes a word's hash and hands the shingle it ends, if any, to shingle(quint64).
    template <typename ShingleFunction> void push(quint64 word, ShingleFunction shingle)
    {
        // Before the fifth word the word leaving is one of the zeros the window starts with.
        m_sum = (m_sum - m_recent[size_t(m_count - ShingleWords) & 7] * Leaving) * Base + word;
        m_recent[size_t(m_count) & 7] = word;
        if (++m_count >= ShingleWords)
            shingle(mixed(m_sum));
    }
    // Moves on past words words whose first ShingleWords - 1 hashes are at first and last
    // ShingleWords at last, making only the shingles their first words end: those wholly
    // among them the caller has already.
    template <typename ShingleFunction>
    void passOver(
        const quint64 *first, qsizetype words, const quint64 *last, ShingleFunction shingle)
    {
        for (int i = 0; i < ShingleWords - 1; ++i)
            push(first[i], shingle);
        m_count += words - (ShingleWords - 1) - ShingleWords;
        m_sum = 0;
        for (int i = 0; i < ShingleWords; ++i) {
            m_sum = m_sum * Base + last[i];
            m_recent[size_t(m_count++) & 7] = last[i];
        }
    }
    // A page of 1 to 4 words has them all as its one shingle.
    template <typename ShingleFunction> void finish(ShingleFunction shingle) const
    {
        if (m_count > 0 && m_count < ShingleWords)
            shingle(mixed(m_sum ^ quint64(m_count)));
    }

private:
    static quint64 mixed(quint64 sum);

    std::array<quint64, 8> m_recent {}; // by count modulo 8, zero until written
    quint64 m_sum = 0;
    qsizetype m_count = 0;
};

// The hashes of a page's shingles, in page order, repeats included.
std::vector<quint64> shinglesOf(QByteArrayView page);

// A slot's minimum while a sketch is made: the round in the high bits, 20 bits of a hash below.
using Value = quint32;
using Minima = std::array<Value, SketchSize>;
// Above every value a round offers.
constexpr Value Empty = ~Value(0);

// Fast similarity sketching (Dahlgaard, Knudsen and Thorup), a MinHash whose SketchSize minima
// are as independent as those of SketchSize hash functions at a fraction of their cost: in round
// r every shingle offers a value in [r, r + 1) to one slot, so once every slot holds a value no
// later round can lower one. In the first SketchSize rounds a shingle picks its slot at random;
// in the next SketchSize it walks all slots, so that even a page of one shingle fills them. A
// slot keeps the least value offered over all shingles and rounds: the minima of a union are
// the least of the minima of its parts.
//
// Plays the rounds of shingles on least (Empty or the minima of other parts of the page) while
// a slot may still be lowered.
void playRounds(Minima &least, const std::vector<quint64> &shingles);

// The sketch: 8 bits of each minimum (two different minima keep the same 8 bits once in 256).
using Sketch = std::array<quint8, SketchSize>;
void keepBits(const Minima &least, quint8 *sketch);

// How many of two sketches' values agree.
int agreeing(const quint8 *x, const quint8 *y);
// The estimated similarity (the Jaccard index of the two shingle sets) of sketches with
// agreeing values alike, 0..100, rounded down.
int percentOf(int agreeing);

} // namespace ShingleSketch

} // namespace zelvaro
