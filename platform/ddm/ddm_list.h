// Object lists of the design data model.
//
// Every list keeps insertion order and may be changed while it is walked:
// deleting an object leaves a null slot (skipped by the walk) and objects
// added during a walk are visited by it. Slots are compacted only when no
// walk is open, so a walk never sees an object twice or misses one.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "mem/mem_large.h"

template <typename T>
class DDM_LIST {
public:
    // Appends; returns the slot number the object must remember for removal.
    uint32_t add(T* obj) {
        if (m_items.size() == m_items.capacity() && m_items.capacity() >= k_big) grow(m_items.size() + 1);
        m_items.push_back(obj);
        ++m_live;
        return static_cast<uint32_t>(m_items.size() - 1);
    }
    // Removes the object in slot (keeps order of the others). When that was
    // the last slot and no walk is open, the dead slots at the end go with
    // it: no live object has a slot there, and their room takes the next
    // objects without the list growing (a list whose newest objects are
    // deleted, say a module's list of its instances after a netlist made
    // and dropped, ends where it did before them).
    void remove(uint32_t slot) {
        if (slot >= m_items.size() || m_items[slot] == nullptr) return;
        m_items[slot] = nullptr;
        --m_live;
        if (slot + 1 == m_items.size() && m_walks == 0)
            while (!m_items.empty() && m_items.back() == nullptr) m_items.pop_back();
    }
    size_t size() const { return m_live; }
    bool empty() const { return m_live == 0; }
    // Room for n more objects without the list growing on the way. The
    // room at least doubles when it grows, so that many small asks (one per
    // module converted, say) cost no more than growing one by one.
    void reserve_more(size_t n) {
        const size_t wanted = m_items.size() + n;
        if (wanted > m_items.capacity()) grow(wanted);
    }
    T* first() const {
        for (T* t : m_items)
            if (t) return t;
        return nullptr;
    }
    // Raw slots (with holes), for code that needs positions.
    const std::vector<T*>& slots() const { return m_items; }

    // Squeezes out the holes when no walk is open and enough slots are dead.
    // set_slot(obj, new_slot) lets each object learn its new slot.
    template <typename F>
    void compact_if_worth(F set_slot) {
        if (m_walks != 0 || m_items.size() < 64 || m_live * 2 > m_items.size()) return;
        size_t out = 0;
        for (size_t i = 0; i < m_items.size(); ++i) {
            if (!m_items[i]) continue;
            m_items[out] = m_items[i];
            set_slot(m_items[out], static_cast<uint32_t>(out));
            ++out;
        }
        m_items.resize(out);
        m_items.shrink_to_fit();
    }

    class iterator {
    public:
        iterator(const DDM_LIST* l, size_t i) : m_list(l), m_index(i) { skip(); }
        T* operator*() const { return m_list->m_items[m_index]; }
        iterator& operator++() {
            ++m_index;
            skip();
            return *this;
        }
        // Walks compare only against end(): the walk goes on while slots remain.
        bool operator!=(const iterator& o) const { return at_end() != o.at_end(); }
        bool operator==(const iterator& o) const { return at_end() == o.at_end(); }

    private:
        friend class DDM_LIST;
        bool at_end() const { return m_index >= m_list->m_items.size(); }
        void skip() {
            while (m_index < m_list->m_items.size() && m_list->m_items[m_index] == nullptr) ++m_index;
        }
        const DDM_LIST* m_list;
        size_t m_index;
    };

    // A walk over the live objects; holds the list open (no compaction)
    // while it exists.
    class range {
    public:
        explicit range(const DDM_LIST* l) : m_list(l) { ++m_list->m_walks; }
        range(const range& o) : m_list(o.m_list) { ++m_list->m_walks; }
        range& operator=(const range&) = delete;
        ~range() { --m_list->m_walks; }
        iterator begin() const { return iterator(m_list, 0); }
        // The end is re-read at every step so objects added meanwhile are seen.
        iterator end() const { return iterator(m_list, SIZE_MAX); }
        size_t size() const { return m_list->m_live; }
        bool empty() const { return m_list->m_live == 0; }

    private:
        const DDM_LIST* m_list;
    };
    range walk() const { return range(this); }

private:
    // Lists from this many slots up grow here rather than in push_back.
    static constexpr size_t k_big = 4096;
    // Room for at least wanted slots, at least twice the present room. The
    // room of a big list is new memory that is about to be filled in order:
    // its huge pages are asked for before the first write, which then
    // faults in 2 MiB at a time instead of 4 KiB.
    void grow(size_t wanted) {
        std::vector<T*> room;
        room.reserve(std::max(wanted, 2 * m_items.capacity()));
        if (room.capacity() * sizeof(T*) >= MEM_LARGE_PAGE) mem_advise_huge_pages(room.data(), room.capacity() * sizeof(T*));
        room.insert(room.end(), m_items.begin(), m_items.end());
        m_items.swap(room);
    }
    std::vector<T*> m_items;
    uint32_t m_live = 0;
    mutable uint32_t m_walks = 0;
};
