#pragma once

#include "engine/compose/PageSlice.h"
#include "engine/compose/PlaceholderIndex.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QList>

#include <array>
#include <exception>
#include <memory>
#include <vector>

namespace zelvaro {

class PageTextCache;

// A page that would grow past PageText::LargestPage, in its text or in the room composing it
// takes. position is the keyword's, -1 until the composer knows it (the index page has the
// position after the last keyword).
struct PageTooLarge : std::exception
{
    int position = -1;
    const char *what() const noexcept override { return "page too large"; }
};

// The text of a page being composed.
//
// The page is held as the runs of text between its '%' characters, in a linked list, each run
// made of slices of buffers that never change (the template and the inserted values, kept alive
// here). A placeholder "%%name%%" is then exactly a run equal to "name" whose two neighbours are
// empty runs with a '%' on their far side. Runs that can be such a name are indexed, so a step
// finds its places without looking at the rest of the page, and a replacement only relinks a
// few runs. The bytes are joined once, when the text is asked for.
class PageText
{
public:
    // No page is composed past this size, nor with more room than this for its pieces: a few
    // placeholders repeated through nested values would otherwise multiply a small input into
    // more than the machine's memory.
    static constexpr qsizetype LargestPage = qsizetype(256) << 20;

    // cache keeps room and parsed templates from page to page; one cache per thread.
    PageText(QByteArray text, PageTextCache &cache);
    ~PageText();
    PageText(const PageText &) = delete;
    PageText &operator=(const PageText &) = delete;

    // Replaces every occurrence of token (which starts with '%'), left to right and without
    // overlaps, by value; the inserted text is not searched again by this call, but belongs to
    // the page for every later one. Answers whether the page held the token.
    bool replace(QByteArrayView token, const QByteArray &value);
    bool replace(QByteArrayView token, QByteArrayView value)
    {
        return replace(token, value.toByteArray());
    }
    bool replace(QByteArrayView token, const char *value)
    {
        return replace(token, QByteArray(value));
    }
    // What later replacements may find in a value put in: a placeholder holding any of its
    // bytes is found only by the replacements the value lets in.
    enum class Insertion : quint8 {
        Open, // every later replacement
        Cell, // every one but a cell's, so that cells cannot bring one another in
        Literal, // none: text put in as it is, such as keywords
    };
    // replace, with the value's bytes marked as insertion says. A replacement searches no
    // Literal bytes; a Cell replacement no Cell bytes either.
    bool replace(QByteArrayView token, const QByteArray &value, Insertion insertion);

    const QByteArray &text() const;
    // The same, and appends the slices of the text of at least minSize bytes, in page order:
    // views of the template and of the values put in, valid as long as those.
    const QByteArray &text(std::vector<PageSlice> &to, qsizetype minSize) const;
    // Starts over from text, as the constructor does; its layout is not kept for later pages,
    // since text made from a page (spun, say) seldom comes again.
    void reset(QByteArray text) { build(std::move(text), false); }

    // The name of every placeholder "%%name%%" the page holds as replace finds them, in page
    // order, once per place.
    QList<QByteArray> placeholderNames() const;

private:
    struct Slice
    {
        const char *data;
        qsizetype size;
        qint32 next;
    };

    // The bytes between two '%' characters, or before the first or after the last one.
    struct Run
    {
        qint32 prev;
        qint32 next;
        qint32 first; // slices, in order
        qint32 last;
        qsizetype size;
        quint32 mark; // the step that found a placeholder here
        bool alive;
        bool indexed;
        quint8 seals; // SealBits of the values whose bytes it holds
    };

    struct Piece
    {
        const char *data;
        qsizetype size;
    };

    // All a page needs besides its text. A finished page hands these to the next one through
    // the cache, so that they keep their room.
    struct Lists
    {
        std::vector<Run> runs;
        std::vector<Slice> slices;
        PlaceholderIndex index;
        std::vector<QByteArray> buffers;
        std::vector<std::unique_ptr<char[]>> copies; // short values are copied, not shared
        std::vector<qint32> found;
        std::vector<qint32> chosen;
        std::vector<Piece> pieces;
    };

    // A template as parsed, before any replacement.
    struct Layout
    {
        QByteArray text;
        std::vector<Run> runs;
        std::vector<Slice> slices;
        PlaceholderIndex index;
    };

    friend class PageTextCache;

    void build(QByteArray text, bool keepLayout = true);
    void parse(const QByteArray &text);
    bool replaceEverywhere(QByteArrayView token, const QByteArray &value);
    void choose();
    void splice(qint32 name);
    void spliceWhole(qint32 name, const char *data, qsizetype size);
    const char *keep(const QByteArray &value);

    qint32 newRun(const char *data, qsizetype size);
    void link(qint32 a, qint32 b);
    void addSlice(qint32 r, const char *data, qsizetype size);
    void prependSlice(qint32 r, const char *data, qsizetype size);
    void adopt(qint32 r, qint32 from);
    bool isName(const Run &run) const;
    // Hands slice(offset, data, size) every slice in page order; with copy, makes the text too.
    template <typename SliceFunction> void walk(SliceFunction slice, bool copy) const;
    void addToIndex(qint32 r);
    void reindex(qint32 r);
    bool holds(const Run &run, QByteArrayView bytes) const;
    // Throws PageTooLarge when occurrences more of a value of pieces pieces would make the page
    // or its room larger than LargestPage.
    void checkGrowth(
        qsizetype occurrences, qsizetype valueSize, qsizetype tokenSize, qsizetype pieces) const;

    PageTextCache &m_cache;
    Lists m_lists;
    size_t m_copiesUsed = 0;
    qsizetype m_copyRoom = 0;
    qint32 m_head = -1;
    qsizetype m_size = 0;
    quint32 m_step = 0;
    // A run's seals: the kinds of values whose bytes it holds.
    static constexpr quint8 CellSeal = 1;
    static constexpr quint8 LiteralSeal = 2;
    // While a replacement runs: the seals of the bytes it puts in, and those it does not search.
    quint8 m_sealing = 0;
    quint8 m_skipping = LiteralSeal;

    mutable QByteArray m_text;
    mutable bool m_textReady = false;
};

// What pages composed one after another on one thread share: the room of the last page and the
// few templates parsed last, since a run reads the same templates again for every page.
class PageTextCache
{
public:
    PageTextCache() = default;
    PageTextCache(const PageTextCache &) = delete;
    PageTextCache &operator=(const PageTextCache &) = delete;

private:
    friend class PageText;
    static constexpr size_t KeptLayouts = 4;

    PageText::Lists m_spare;
    std::array<PageText::Layout, KeptLayouts> m_layouts;
    size_t m_nextLayout = 0;
};

} // namespace zelvaro
