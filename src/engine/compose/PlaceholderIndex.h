#pragma once

#include <QtGlobal>

#include <vector>

namespace zelvaro {

// Where the runs that may be placeholder names lie in a page: an open-addressing table from a
// name's key to a chain of runs. It keeps no order and never forgets a run; whoever looks a key
// up checks that the run still holds the name.
class PlaceholderIndex
{
public:
    struct Entry
    {
        qint32 run;
        qint32 next; // the next entry of the same key, or -1
    };

    // Empties the table, with room for about a quarter of slots names before it grows.
    void clear(size_t slots);
    // The first entry of key, or -1.
    qint32 first(quint32 key) const;
    const Entry &entry(qint32 e) const { return m_entries[size_t(e)]; }
    void insert(quint32 key, qint32 run);
    // Takes other's table, keeping room for extraEntries more entries without growing.
    void copyFrom(const PlaceholderIndex &other, size_t extraEntries);

private:
    struct Slot
    {
        quint32 key;
        qint32 head; // into m_entries, -1 for a free slot
    };

    std::vector<Slot> m_slots;
    std::vector<Entry> m_entries;
    qsizetype m_used = 0;
};

} // namespace zelvaro
