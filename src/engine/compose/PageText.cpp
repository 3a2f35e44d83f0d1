#include "engine/compose/PageText.h"

#include "engine/compose/ByteScan.h"

#include <QScopeGuard>

#include <algorithm>
#include <array>
#include <cstring>

namespace zelvaro {

using namespace ByteScan;

namespace {

constexpr size_t FirstSlots = 256; // a power of two, about four times the names of a template

// The stretches of text between two placeholders are runs between two "%%" as well; runs longer
// than any real name stay out of the index, and a token that long looks through all the runs.
constexpr qsizetype LongName = 32;

constexpr qsizetype LargestKeptText = qsizetype(1) << 20;

constexpr qsizetype CopyBlock = 4096;
constexpr qsizetype LongestCopy = 256;

} // namespace

PageText::PageText(QByteArray text, PageTextCache &cache)
    : m_cache(cache)
    , m_lists(std::move(cache.m_spare))
{
    build(std::move(text));
}

PageText::~PageText()
{
    m_lists.buffers.clear();
    m_cache.m_spare = std::move(m_lists);
}

void PageText::build(QByteArray text, bool keepLayout)
{
    m_size = text.size();
    m_head = 0;
    m_copiesUsed = 0;
    m_copyRoom = 0;
    m_lists.buffers.clear();
    // Until a replacement happens, the page is the template itself.
    m_text = text;
    m_textReady = true;

    for (const Layout &layout : m_cache.m_layouts) {
        if (layout.runs.empty() || layout.text.size() != text.size())
            continue;
        // The pools hand out shared copies of a template; shared bytes cannot differ.
        if (layout.text.constData() != text.constData() && layout.text != text)
            continue;
        // Room for a page's worth of insertions, so the lists do not regrow.
        copyList(m_lists.runs, layout.runs, layout.runs.size() + 64);
        copyList(m_lists.slices, layout.slices, layout.slices.size() + 64);
        m_lists.index.copyFrom(layout.index, 128);
        m_lists.buffers.push_back(layout.text); // the slices point into this copy
        return;
    }

    parse(text);
    if (keepLayout && text.size() <= LargestKeptText) {
        Layout &layout = m_cache.m_layouts[m_cache.m_nextLayout++ % PageTextCache::KeptLayouts];
        layout.text = text;
        layout.runs = m_lists.runs;
        layout.slices = m_lists.slices;
        layout.index = m_lists.index;
    }
    m_lists.buffers.push_back(std::move(text));
}

void PageText::parse(const QByteArray &text)
{
    m_lists.runs.clear();
    m_lists.slices.clear();
    m_lists.index.clear(FirstSlots);

    const char *from = text.constData();
    const char *end = from + text.size();
    for (;;) {
        const char *hit = nextPercent(from, end);
        const char *stop = hit ? hit : end;
        const qint32 r = qint32(m_lists.runs.size());
        Run run {r - 1, hit ? r + 1 : -1, -1, -1, stop - from, 0, true, false, 0};
        if (run.size > 0) {
            run.first = run.last = qint32(m_lists.slices.size());
            m_lists.slices.push_back({from, run.size, -1});
        }
        m_lists.runs.push_back(run);
        if (!hit)
            break;
        from = hit + 1;
    }
    // The runs are still in order here, so a name's neighbours are the runs beside it.
    const qint32 count = qint32(m_lists.runs.size());
    for (qint32 r = 2; r + 2 < count; ++r) {
        if (m_lists.runs[size_t(r) - 1].size == 0 && m_lists.runs[size_t(r) + 1].size == 0)
            addToIndex(r);
    }
}

inline const char *PageText::keep(const QByteArray &value)
{
    const qsizetype size = value.size();
    if (size == 0)
        return value.constData();
    if (size > LongestCopy) {
        m_lists.buffers.push_back(value);
        return m_lists.buffers.back().constData();
    }
    // Copying a short value costs less than sharing it, which counts references atomically.
    if (size > m_copyRoom) {
        if (m_copiesUsed == m_lists.copies.size())
            m_lists.copies.push_back(std::make_unique_for_overwrite<char[]>(size_t(CopyBlock)));
        ++m_copiesUsed;
        m_copyRoom = CopyBlock;
    }
    char *at = m_lists.copies[m_copiesUsed - 1].get() + (CopyBlock - m_copyRoom);
    copyBytes(at, value.constData(), size);
    m_copyRoom -= size;
    return at;
}

bool PageText::replace(QByteArrayView token, const QByteArray &value, Insertion insertion)
{
    m_sealing = insertion == Insertion::Cell ? CellSeal
        : insertion == Insertion::Literal    ? LiteralSeal
                                             : 0;
    m_skipping = insertion == Insertion::Cell ? CellSeal | LiteralSeal : LiteralSeal;
    const auto open = qScopeGuard([this] {
        m_sealing = 0;
        m_skipping = LiteralSeal;
    });
    return replace(token, value);
}

void PageText::checkGrowth(
    qsizetype occurrences, qsizetype valueSize, qsizetype tokenSize, qsizetype pieces) const
{
    // Each occurrence takes a run and a slice for each piece of the value.
    const qsizetype room
        = qsizetype(m_lists.runs.size() * sizeof(Run) + m_lists.slices.size() * sizeof(Slice))
        + occurrences * pieces * qsizetype(sizeof(Run) + sizeof(Slice));
    const qsizetype grown = m_size + occurrences * (valueSize - tokenSize);
    if (grown > LargestPage || room > LargestPage)
        throw PageTooLarge();
}

bool PageText::replace(QByteArrayView token, const QByteArray &value)
{
    const qsizetype length = token.size();
    if (length == 0 || token[0] != '%')
        return false;
    if (length < 4 || token[1] != '%' || token[length - 2] != '%' || token[length - 1] != '%')
        return replaceEverywhere(token, value);
    const QByteArrayView name = token.sliced(2, length - 4);

    ++m_step;
    m_lists.found.clear();
    Run *const runs = m_lists.runs.data();
    const auto consider = [&](qint32 r) {
        Run &run = runs[size_t(r)];
        // A run that changed may be listed twice.
        if (run.alive && run.size == name.size() && run.mark != m_step && !(run.seals & m_skipping)
            && isName(run) && holds(run, name)) {
            run.mark = m_step;
            m_lists.found.push_back(r);
        }
    };
    if (name.size() > LongName) {
        const qint32 count = qint32(m_lists.runs.size());
        for (qint32 r = 0; r < count; ++r)
            consider(r);
    } else {
        const PlaceholderIndex &index = m_lists.index;
        for (qint32 e = index.first(keyOf(name.data(), name.size())); e >= 0;
             e = index.entry(e).next)
            consider(index.entry(e).run);
    }
    if (m_lists.found.empty()) {
        // No run holds a '%', so a name with one inside is only ever found by this.
        return hasPercent(name.data(), name.size()) && replaceEverywhere(token, value);
    }
    if (m_lists.found.size() == 1) // nothing to overlap with
        m_lists.chosen.swap(m_lists.found);
    else
        choose();
    // The value, cut at its '%' characters: the first and last pieces join the runs around
    // each occurrence, which is how a placeholder can form across the edge of an insertion.
    m_lists.pieces.clear();
    const bool plain = value.size() <= LongName && !hasPercent(value.constData(), value.size());
    // Counted first: the pieces of a value of nothing but '%' would take more room than it.
    checkGrowth(qsizetype(m_lists.chosen.size()), value.size(), length,
        plain ? 1 : qsizetype(std::count(value.begin(), value.end(), '%')) + 1);
    const char *from = keep(value);
    const char *end = from + value.size();
    if (plain) {
        m_lists.pieces.push_back({from, value.size()});
    } else {
        for (;;) {
            const char *hit = nextPercent(from, end);
            const char *stop = hit ? hit : end;
            m_lists.pieces.push_back({from, stop - from});
            if (!hit)
                break;
            from = hit + 1;
        }
    }

    // Occurrences taken share no run they remove, so the order of the splices does not matter.
    if (m_lists.pieces.size() == 1) {
        const Piece piece = m_lists.pieces.front();
        for (const qint32 r : m_lists.chosen)
            spliceWhole(r, piece.data, piece.size);
    } else {
        for (const qint32 r : m_lists.chosen)
            splice(r);
    }
    m_size += qsizetype(m_lists.chosen.size()) * (value.size() - length);
    m_textReady = false;
    return true;
}

void PageText::choose()
{
    // The index keeps no order, so overlaps are settled locally: two occurrences overlap when
    // they share a '%', that is when their names are at most three runs apart.
    const auto marked
        = [this](qint32 r) { return r >= 0 && m_lists.runs[size_t(r)].mark == m_step; };
    bool overlaps = false;
    if (m_lists.found.size() > 1) {
        for (const qint32 r : m_lists.found) {
            qint32 n = r;
            for (int i = 0; i < 3 && n >= 0 && !overlaps; ++i) {
                n = m_lists.runs[size_t(n)].next;
                overlaps = marked(n);
            }
            if (overlaps)
                break;
        }
    }
    if (!overlaps) {
        m_lists.chosen.swap(m_lists.found);
        return;
    }
    // The first of a group of overlapping occurrences is always taken; after it, one is taken
    // when it is more than three runs past the last one taken.
    m_lists.chosen.clear();
    for (const qint32 r : m_lists.found) {
        bool first = true;
        qint32 back = m_lists.runs[size_t(r)].prev;
        for (int i = 0; i < 3 && back >= 0 && first; ++i, back = m_lists.runs[size_t(back)].prev)
            first = !marked(back);
        if (!first)
            continue;
        m_lists.chosen.push_back(r);
        int sinceTaken = 0;
        int sinceFound = 0;
        for (qint32 n = m_lists.runs[size_t(r)].next; n >= 0 && sinceFound < 3;
             n = m_lists.runs[size_t(n)].next) {
            ++sinceTaken;
            ++sinceFound;
            if (marked(n)) {
                sinceFound = 0;
                if (sinceTaken > 3) {
                    m_lists.chosen.push_back(n);
                    sinceTaken = 0;
                }
            }
        }
    }
}

bool PageText::replaceEverywhere(QByteArrayView token, const QByteArray &value)
{
    // Only for tokens the runs cannot find; the engine never uses such tokens.
    const QByteArray whole = text();
    QByteArray out;
    qsizetype from = 0;
    for (qsizetype at; (at = whole.indexOf(token, from)) >= 0; from = at + token.size()) {
        if (out.size() + (at - from) + value.size() > LargestPage)
            throw PageTooLarge();
        out.append(QByteArrayView(whole).sliced(from, at - from));
        out.append(value);
    }
    if (from == 0)
        return false;
    out.append(QByteArrayView(whole).sliced(from));
    build(std::move(out));
    return true;
}

void PageText::splice(qint32 name)
{
    // The occurrence is the name run, the empty runs on each side of it and the four '%'
    // between them. The runs beyond those take in the value's ends: the value's first piece
    // joins the run on the left, its last piece the run on the right, and with no '%' in the
    // value those two become one.
    const qint32 leftEmpty = m_lists.runs[size_t(name)].prev;
    const qint32 rightEmpty = m_lists.runs[size_t(name)].next;
    const qint32 left = m_lists.runs[size_t(leftEmpty)].prev;
    const qint32 right = m_lists.runs[size_t(rightEmpty)].next;
    m_lists.runs[size_t(leftEmpty)].alive = false;
    m_lists.runs[size_t(name)].alive = false;
    m_lists.runs[size_t(rightEmpty)].alive = false;

    addSlice(left, m_lists.pieces.front().data, m_lists.pieces.front().size);
    if (m_lists.pieces.size() == 1) {
        adopt(left, right);
        m_lists.runs[size_t(right)].alive = false;
        link(left, m_lists.runs[size_t(right)].next);
        reindex(left);
        return;
    }
    qint32 last = left;
    const size_t inner = m_lists.pieces.size() - 1;
    for (size_t i = 1; i < inner; ++i) {
        const qint32 r = newRun(m_lists.pieces[i].data, m_lists.pieces[i].size);
        link(last, r);
        last = r;
    }
    prependSlice(right, m_lists.pieces.back().data, m_lists.pieces.back().size);
    link(last, right);
    // Besides these, no run can have become a name: the runs next to them kept their bytes,
    // and their neighbours only gained bytes.
    reindex(left);
    for (qint32 r = qint32(m_lists.runs.size()) - qint32(inner) + 1;
         r < qint32(m_lists.runs.size()); ++r)
        reindex(r);
    reindex(right);
}

inline void PageText::spliceWhole(qint32 name, const char *data, qsizetype size)
{
    // A value without '%': the runs on each side of the occurrence and the value become one.
    Run *runs = m_lists.runs.data();
    Run &middle = runs[size_t(name)];
    Run &leftEmpty = runs[size_t(middle.prev)];
    Run &rightEmpty = runs[size_t(middle.next)];
    const qint32 left = leftEmpty.prev;
    const qint32 right = rightEmpty.next;
    Run &after = runs[size_t(right)];
    middle.alive = leftEmpty.alive = rightEmpty.alive = after.alive = false;
    addSlice(left, data, size);
    adopt(left, right);
    link(left, after.next);
    reindex(left);
}

template <typename SliceFunction> void PageText::walk(SliceFunction slice, bool copy) const
{
    char *out = nullptr;
    if (copy) {
        m_text = QByteArray(m_size, Qt::Uninitialized);
        out = m_text.data();
    }
    const Run *runs = m_lists.runs.data();
    const Slice *slices = m_lists.slices.data();
    qsizetype offset = 0;
    for (qint32 r = m_head; r >= 0;) {
        const Run &run = runs[size_t(r)];
        for (qint32 s = run.first; s >= 0; s = slices[size_t(s)].next) {
            const Slice &at = slices[size_t(s)];
            slice(offset, at.data, at.size);
            if (copy)
                copyBytes(out + offset, at.data, at.size);
            offset += at.size;
        }
        r = run.next;
        if (r >= 0) {
            if (copy)
                out[offset] = '%'; // between runs
            ++offset;
        }
    }
    m_textReady = m_textReady || copy;
}

const QByteArray &PageText::text() const
{
    if (!m_textReady)
        walk([](qsizetype, const char *, qsizetype) {}, true);
    return m_text;
}

const QByteArray &PageText::text(std::vector<PageSlice> &to, qsizetype minSize) const
{
    // One walk over the slices for both: they are a list, and each step waits on the last.
    const auto list = [&](qsizetype offset, const char *data, qsizetype size) {
        if (size >= minSize)
            to.push_back({offset, data, size});
    };
    walk(list, !m_textReady);
    return m_text;
}

QList<QByteArray> PageText::placeholderNames() const
{
    QList<QByteArray> names;
    for (qint32 r = m_head; r >= 0; r = m_lists.runs[size_t(r)].next) {
        const Run &run = m_lists.runs[size_t(r)];
        if (!isName(run))
            continue;
        QByteArray &name = names.emplace_back();
        name.reserve(run.size);
        for (qint32 s = run.first; s >= 0; s = m_lists.slices[size_t(s)].next)
            name.append(m_lists.slices[size_t(s)].data, m_lists.slices[size_t(s)].size);
    }
    return names;
}

inline qint32 PageText::newRun(const char *data, qsizetype size)
{
    const qint32 r = qint32(m_lists.runs.size());
    m_lists.runs.push_back(Run {-1, -1, -1, -1, 0, 0, true, false, m_sealing});
    addSlice(r, data, size);
    return r;
}

inline void PageText::link(qint32 a, qint32 b)
{
    if (a >= 0)
        m_lists.runs[size_t(a)].next = b;
    else
        m_head = b;
    if (b >= 0)
        m_lists.runs[size_t(b)].prev = a;
}

inline void PageText::addSlice(qint32 r, const char *data, qsizetype size)
{
    if (size == 0)
        return;
    const qint32 s = qint32(m_lists.slices.size());
    m_lists.slices.push_back({data, size, -1});
    Run &run = m_lists.runs[size_t(r)];
    run.seals |= m_sealing;
    if (run.last >= 0)
        m_lists.slices[size_t(run.last)].next = s;
    else
        run.first = s;
    run.last = s;
    run.size += size;
}

inline void PageText::prependSlice(qint32 r, const char *data, qsizetype size)
{
    if (size == 0)
        return;
    Run &run = m_lists.runs[size_t(r)];
    const qint32 s = qint32(m_lists.slices.size());
    m_lists.slices.push_back({data, size, run.first});
    run.seals |= m_sealing;
    run.first = s;
    if (run.last < 0)
        run.last = s;
    run.size += size;
}

inline void PageText::adopt(qint32 r, qint32 from)
{
    Run &run = m_lists.runs[size_t(r)];
    const Run &source = m_lists.runs[size_t(from)];
    run.seals |= source.seals;
    if (source.first < 0)
        return;
    if (run.last >= 0)
        m_lists.slices[size_t(run.last)].next = source.first;
    else
        run.first = source.first;
    run.last = source.last;
    run.size += source.size;
}

inline bool PageText::isName(const Run &run) const
{
    if (run.prev < 0 || run.next < 0)
        return false;
    const Run &a = m_lists.runs[size_t(run.prev)];
    const Run &b = m_lists.runs[size_t(run.next)];
    return a.size == 0 && b.size == 0 && a.prev >= 0 && b.next >= 0;
}

inline void PageText::reindex(qint32 r)
{
    // The run's old place in the index stays; a step compares the bytes anyway.
    Run &run = m_lists.runs[size_t(r)];
    run.indexed = false;
    if (run.size <= LongName && isName(run))
        addToIndex(r);
}

void PageText::addToIndex(qint32 r)
{
    // Whether a run is still a name, and still holds the bytes it was indexed by, is checked
    // when a step looks it up.
    Run &run = m_lists.runs[size_t(r)];
    if (run.indexed || run.size > LongName)
        return;
    run.indexed = true;
    if (run.first == run.last) { // one slice, or none for the empty name
        m_lists.index.insert(
            keyOf(run.first >= 0 ? m_lists.slices[size_t(run.first)].data : nullptr, run.size), r);
        return;
    }
    char bytes[LongName];
    qsizetype got = 0;
    for (qint32 s = run.first; s >= 0; s = m_lists.slices[size_t(s)].next) {
        std::memcpy(
            bytes + got, m_lists.slices[size_t(s)].data, size_t(m_lists.slices[size_t(s)].size));
        got += m_lists.slices[size_t(s)].size;
    }
    m_lists.index.insert(keyOf(bytes, got), r);
}

inline bool PageText::holds(const Run &run, QByteArrayView bytes) const
{
    const char *want = bytes.data();
    if (run.first == run.last) // one slice, or none for the empty name
        return run.first < 0 || sameBytes(want, m_lists.slices[size_t(run.first)].data, run.size);
    for (qint32 s = run.first; s >= 0; s = m_lists.slices[size_t(s)].next) {
        const Slice &slice = m_lists.slices[size_t(s)];
        if (!sameBytes(want, slice.data, slice.size))
            return false;
        want += slice.size;
    }
    return true;
}

} // namespace zelvaro
