#include "pools/RandomSource.h"

#include <chrono>

namespace zelvaro {

namespace {

quint64 clockTicks()
{
    return static_cast<quint64>(std::chrono::steady_clock::now().time_since_epoch().count());
}

// SplitMix64 finaliser: a bijective mixer with full avalanche.
quint64 mix(quint64 z)
{
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
    return z ^ (z >> 31);
}

} // namespace

RandomSource::RandomSource()
    : m_state(mix(clockTicks()))
    , m_seeded(false)
{
}

RandomSource::RandomSource(quint64 seed)
    : m_state(seed)
    , m_seeded(true)
{
}

quint64 RandomSource::next()
{
    // The Weyl step always advances the state, so a repeated clock value cannot restart the
    // sequence; the clock is folded in on top of it.
    m_state += 0x9e3779b97f4a7c15ULL;
    if (!m_seeded)
        m_state ^= mix(clockTicks());
    return mix(m_state);
}

int RandomSource::randomInt(int lower, int upper)
{
    const qint64 n = static_cast<qint64>(upper) - lower + 1;
    const quint64 bits = next();
    if (n <= 0)
        return lower;
    // A fraction in [0, 1) with 53 bits, scaled exactly: floor(n * r) never reaches n.
    const double r = static_cast<double>(bits >> 11) * 0x1.0p-53;
    qint64 offset = static_cast<qint64>(static_cast<double>(n) * r);
    if (offset >= n)
        offset = n - 1;
    return static_cast<int>(lower + offset);
}

} // namespace zelvaro
