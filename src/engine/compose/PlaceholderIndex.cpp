/*
 * A hash table from a key to the runs filed under it, probed slot by slot, with each slot heading
 * a linked chain of entries. Different names may share a key, so callers compare the bytes.
 * Entries are not removed singly, so stale runs stay listed until clear or copyFrom.
 */
#include "engine/compose/PlaceholderIndex.h"

#include "engine/compose/ByteScan.h"

namespace zelvaro {

void PlaceholderIndex::clear(size_t slots)
{
    // slots must be a nonzero power of two, since the probes wrap with size - 1 as a mask.
    m_slots.assign(slots, Slot {0, -1});
    m_entries.clear();
    m_used = 0;
}

qint32 PlaceholderIndex::first(quint32 key) const
{
    const size_t mask = m_slots.size() - 1;
    for (size_t i = key & mask;; i = (i + 1) & mask) {
        const Slot &slot = m_slots[i];
        // Slots stay at least half empty, so a probe always ends here for an absent key.
        if (slot.head < 0)
            return -1;
        if (slot.key == key)
            return slot.head;
    }
}

void PlaceholderIndex::insert(quint32 key, qint32 run)
{
    // With 256 slots, the insert after the 128th key doubles them, even if its key is known.
    if ((m_used + 1) * 2 > qsizetype(m_slots.size())) {
        std::vector<Slot> old(m_slots.size() * 2, Slot {0, -1});
        old.swap(m_slots);
        const size_t mask = m_slots.size() - 1;
        for (const Slot &slot : old) {
            if (slot.head < 0)
                continue;
            // Old keys are distinct, so any free slot will do; chains move with their heads.
            size_t i = slot.key & mask;
            while (m_slots[i].head >= 0)
                i = (i + 1) & mask;
            m_slots[i] = slot;
        }
    }
    const size_t mask = m_slots.size() - 1;
    size_t i = key & mask;
    while (m_slots[i].head >= 0 && m_slots[i].key != key)
        i = (i + 1) & mask;
    Slot &slot = m_slots[i];
    if (slot.head < 0) {
        slot.key = key;
        ++m_used;
    }
    // Newest first: runs 5 then 9 under one key read back as 9, 5.
    m_entries.push_back({run, slot.head});
    slot.head = qint32(m_entries.size() - 1);
}

void PlaceholderIndex::copyFrom(const PlaceholderIndex &other, size_t extraEntries)
{
    // Links are positions, not pointers, so they hold in the copy.
    ByteScan::copyList(m_entries, other.m_entries, extraEntries);
    ByteScan::copyList(m_slots, other.m_slots, 0);
    m_used = other.m_used;
}

} // namespace zelvaro
