#pragma once

#include <QByteArray>
#include <QByteArrayView>

#include <memory>
#include <vector>

namespace zelvaro {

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
    explicit PageText(QByteArray text = {});
    ~PageText();
    PageText(const PageText &) = delete;
    PageText &operator=(const PageText &) = delete;

    // Replaces every occurrence of token (which starts with '%'), left to right and without
    // overlaps, by value; the inserted text is not searched again by this call, but belongs to
    // the page for every later one.
    void replace(QByteArrayView token, const QByteArray &value);
    void replace(QByteArrayView token, QByteArrayView value)
    {
        replace(token, value.toByteArray());
    }
    void replace(QByteArrayView token, const char *value) { replace(token, QByteArray(value)); }

    const QByteArray &text() const;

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
    };

    struct Slot
    {
        quint32 key;
        qint32 head; // into entries
    };

    struct Entry
    {
        qint32 run;
        qint32 next;
    };

    struct Piece
    {
        const char *data;
        qsizetype size;
    };

    // All a page needs besides its text. A finished page hands these to the next one on the
    // same thread, so that they keep their room.
    struct Lists
    {
        std::vector<Run> runs;
        std::vector<Slice> slices;
        std::vector<Slot> index;
        std::vector<Entry> entries;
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
        std::vector<Slot> index;
        std::vector<Entry> entries;
        qsizetype slotsUsed = 0;
    };

    static Lists &Spare();
    void Build(QByteArray text);
    void Parse(const QByteArray &text);
    void ReplaceEverywhere(QByteArrayView token, const QByteArray &value);
    void Choose();
    void Splice(qint32 name);
    void SpliceWhole(qint32 name, const char *data, qsizetype size);
    const char *Keep(const QByteArray &value);

    qint32 NewRun(const char *data, qsizetype size);
    void Link(qint32 a, qint32 b);
    void AddSlice(qint32 r, const char *data, qsizetype size);
    void PrependSlice(qint32 r, const char *data, qsizetype size);
    void Adopt(qint32 r, qint32 from);
    bool IsName(const Run &run) const;
    void Index(qint32 r);
    void Reindex(qint32 r);
    bool Holds(const Run &run, QByteArrayView bytes) const;
    const Slot *Find(quint32 key) const;
    void Insert(quint32 key, qint32 r);

    Lists m_lists;
    qsizetype m_slotsUsed = 0;
    size_t m_copiesUsed = 0;
    qsizetype m_copyRoom = 0;
    qint32 m_head = -1;
    qsizetype m_size = 0;
    quint32 m_step = 0;

    mutable QByteArray m_text;
    mutable bool m_textReady = false;
};

} // namespace zelvaro
