#pragma once

#include "engine/similarity/ShingleSketch.h"

#include <QByteArrayView>

#include <atomic>
#include <memory>
#include <mutex>
#include <span>
#include <unordered_map>
#include <utility>
#include <vector>

namespace zelvaro {

// A stretch of a page that is a view of one of the run's sources: size bytes at source, found at
// offset in the page.
struct SourceStretch
{
    qsizetype offset = 0;
    const char *source = nullptr;
    qsizetype size = 0;
};

// The long stretches of the sources (a template between its placeholders, an article, a content
// block) that many pages hold, each read once. A page is read as it stands, but where the reader
// arrives, with no word under way, at such a stretch, it takes the stretch's words and minima
// and goes on past it: what a reader finds from a place with no word under way depends only on
// the bytes from there on, and the minima of a union are the least of its parts', so the page's
// minima are those of the page read whole. The plain way is ShingleSketch::shinglesOf and
// playRounds over the whole page.
class SourceStretches
{
public:
    // sources: buffers that stay as they are while pages are sketched.
    explicit SourceStretches(const std::vector<QByteArrayView> &sources);
    ~SourceStretches();

    // Sets least to the minima of page, whose stretches (in page order) may view the sources;
    // false when the page has no shingle. Safe from several threads at once.
    bool sketch(QByteArrayView page, std::span<const SourceStretch> stretches,
        ShingleSketch::Minima &least);

    // How many times reading a page went past a stretch, taking what was kept of it.
    qint64 stretchesTaken() const;

    struct Piece;

private:
    // The kept reading of size bytes at data, or null where the stretch is not of the sources or
    // not worth keeping. A stretch is read when seen a second time: one seen once is most likely
    // never seen again.
    const Piece *find(const char *data, qsizetype size);
    bool isOfSources(const char *data, qsizetype size) const;

    struct Key
    {
        const char *data;
        qsizetype size;
        bool operator==(const Key &) const = default;
    };
    struct KeyHash
    {
        size_t operator()(const Key &key) const;
    };
    struct Entry
    {
        std::unique_ptr<Piece> piece;
        bool seen = false;
        bool settled = false; // read, or never to be
    };

    std::vector<std::pair<const char *, const char *>> m_sources; // sorted
    std::mutex m_mutex;
    std::unordered_map<Key, Entry, KeyHash> m_entries;
    size_t m_kept = 0; // pieces that keep minima
    std::atomic<qint64> m_taken = 0;
};

} // namespace zelvaro
