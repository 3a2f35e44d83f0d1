#pragma once

#include <QtGlobal>

namespace zelvaro {

// The one random source of the program. Its state lives as long as the program; in normal use
// every draw mixes the clock into that state (never replacing it), so draws made within one
// clock tick still differ. A seeded source mixes no clock in and repeats its sequence exactly.
class RandomSource
{
public:
    // Clock-mixed source, started from the clock.
    RandomSource();
    // Repeatable source: the same seed gives the same draws.
    explicit RandomSource(quint64 seed);

    // An integer in the closed range lower..upper; an empty range (upper < lower)
    // gives lower, as an empty pool's randomInt(0, -1) must give 0.
    int randomInt(int lower, int upper);

    bool isSeeded() const { return m_seeded; }

private:
    quint64 next();

    quint64 m_state;
    bool m_seeded;
};

} // namespace zelvaro
