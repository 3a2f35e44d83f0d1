#include "engine/similarity/SourceStretches.h"

#include "engine/similarity/VisibleWords.h"

#include <algorithm>
#include <cstring>

namespace zelvaro {

using namespace ShingleSketch;

namespace {

// A stretch of this many words or more keeps its minima, 4 KB; a shorter one only its words'
// hashes: taking minima costs about as much as reading that many words.
constexpr size_t KeptWords = 24;
static_assert(KeptWords >= 2 * ShingleWords - 1);
// Stretches with minima past this many are read with their pages (6 MB).
constexpr size_t MostKept = 1536;

} // namespace

// A stretch read alone from entry (past what separates words at its start) to resume, where
// reading a page that holds it goes on.
struct SourceStretches::Piece
{
    qsizetype entry = 0;
    qsizetype resume = 0;
    qsizetype words = 0;
    // Every word's hash; for a stretch with minima, only its first ShingleWords - 1 and its
    // last ShingleWords, its other shingles being in least.
    std::vector<quint64> hashes;
    std::unique_ptr<Minima> least;
};

namespace {

// Whether what starts at p (a word, a tag, a reference or a byte above ASCII) may be read
// otherwise once more bytes follow end: it runs up to end, or it was turned down for want of
// the bytes after end ("&#x4" may be "&#x41;", "<scr" may be "<script>").
bool mayReadOn(const char *p, const char *end)
{
    const quint8 byte = quint8(*p);
    if (AsciiWordChars.lower[byte])
        return VisibleWords::endOfAsciiWord(p + 1, end) == end;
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

std::unique_ptr<SourceStretches::Piece> readPiece(const char *data, qsizetype size)
{
    std::vector<quint64> hashes;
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
        [&](QByteArrayView word, bool asWritten) { hashes.push_back(wordHash(word, asWritten)); },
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
    auto piece = std::make_unique<SourceStretches::Piece>();
    piece->entry = entry;
    piece->resume = resume;
    const auto first = hashes.begin() + qsizetype(wordsBefore);
    const auto last = hashes.begin() + qsizetype(words);
    piece->words = last - first;
    if (size_t(piece->words) < KeptWords) {
        piece->hashes.assign(first, last);
        return piece;
    }
    piece->hashes.assign(first, first + (ShingleWords - 1));
    piece->hashes.insert(piece->hashes.end(), last - ShingleWords, last);
    std::vector<quint64> shingles;
    Window window;
    for (auto h = first; h != last; ++h)
        window.push(*h, [&shingles](quint64 s) { shingles.push_back(s); });
    piece->least = std::make_unique<Minima>();
    piece->least->fill(Empty);
    playRounds(*piece->least, shingles);
    return piece;
}

} // namespace

SourceStretches::SourceStretches(const std::vector<QByteArrayView> &sources)
{
    for (const QByteArrayView source : sources) {
        if (!source.isEmpty())
            m_sources.push_back({source.data(), source.data() + source.size()});
    }
    std::sort(m_sources.begin(), m_sources.end());
}

SourceStretches::~SourceStretches() = default;

size_t SourceStretches::KeyHash::operator()(const Key &key) const
{
    return std::hash<const char *>()(key.data) ^ (std::hash<qsizetype>()(key.size) << 1);
}

bool SourceStretches::isOfSources(const char *data, qsizetype size) const
{
    auto after = std::upper_bound(m_sources.begin(), m_sources.end(), data,
        [](const char *p, const auto &source) { return std::less<>()(p, source.first); });
    if (after == m_sources.begin())
        return false;
    --after;
    return !std::less<>()(after->second, data + size);
}

const SourceStretches::Piece *SourceStretches::find(const char *data, qsizetype size)
{
    if (!isOfSources(data, size))
        return nullptr;
    const Key key {data, size};
    Entry *entry = nullptr;
    {
        std::lock_guard lock(m_mutex);
        entry = &m_entries[key]; // entries stay where they are as the map grows
        if (entry->settled)
            return entry->piece.get();
        if (!entry->seen) {
            entry->seen = true;
            return nullptr;
        }
        if (m_kept >= MostKept) {
            entry->settled = true; // no room left: read with the pages from now on
            return nullptr;
        }
    }
    std::unique_ptr<Piece> piece = readPiece(data, size);
    std::lock_guard lock(m_mutex);
    if (!entry->settled) { // another thread may have read it meanwhile
        entry->settled = true;
        m_kept += piece && piece->least ? 1 : 0;
        entry->piece = std::move(piece);
    }
    return entry->piece.get();
}

bool SourceStretches::sketch(
    QByteArrayView page, std::span<const SourceStretch> stretches, Minima &least)
{
    struct Jump
    {
        const char *entry;
        const char *resume;
        const Piece *piece;
    };
    std::vector<Jump> jumps;
    for (const SourceStretch &stretch : stretches) {
        if (const Piece *piece = find(stretch.source, stretch.size)) {
            const char *at = page.data() + stretch.offset;
            jumps.push_back({at + piece->entry, at + piece->resume, piece});
        }
    }
    std::vector<quint64> shingles;
    const auto shingle = [&shingles](quint64 h) { shingles.push_back(h); };
    least.fill(Empty);
    qint64 taken = 0;
    bool merged = false; // a stretch's minima are in least
    Window window;
    size_t next = 0;
    VisibleWords::read(
        page,
        [&](QByteArrayView word, bool asWritten) {
            window.push(wordHash(word, asWritten), shingle);
        },
        [&](const char *p, bool clean) {
            while (next < jumps.size() && jumps[next].entry < p)
                ++next; // reached inside, or never reached clean
            if (next == jumps.size() || jumps[next].entry != p || !clean)
                return p;
            const Piece &piece = *jumps[next++].piece;
            const quint64 *hashes = piece.hashes.data();
            if (piece.least) {
                window.passOver(hashes, piece.words, hashes + (ShingleWords - 1), shingle);
                for (int slot = 0; slot < SketchSize; ++slot)
                    least[size_t(slot)] = qMin(least[size_t(slot)], (*piece.least)[size_t(slot)]);
                merged = true;
            } else {
                for (const quint64 h : piece.hashes)
                    window.push(h, shingle);
            }
            ++taken;
            return p + (piece.resume - piece.entry);
        });
    window.finish(shingle);
    m_taken.fetch_add(taken, std::memory_order_relaxed);
    if (shingles.empty() && !merged)
        return false;
    playRounds(least, shingles);
    return true;
}

qint64 SourceStretches::stretchesTaken() const
{
    return m_taken.load(std::memory_order_relaxed);
}

} // namespace zelvaro
