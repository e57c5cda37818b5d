// A set of names by content, for the uniqueness checks of one conversion:
// open addressing with linear probing over a flat array of 8-byte slots, the
// texts kept by their owner (interned by the design model, terminated by a
// zero byte), no allocation per name; the slots of a big set lie in
// huge-page memory, zeroed as the system hands it out.
#pragma once

#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string_view>

#include "mem/mem_fetch.h"
#include "mem/mem_large.h"

class M2G_NAME_SET {
public:
    // Room for n names without growing.
    void reserve(size_t n) {
        size_t want = 16;
        while (want < 2 * n) want *= 2;
        if (want > m_slots.size()) rehash(want);
    }

    bool contains(std::string_view name) const {
        if (m_slots.empty()) return false;
        const uint64_t h = hash_of(name);
        for (size_t k = h & m_mask;; k = (k + 1) & m_mask) {
            const uint64_t s = m_slots[k];
            if (!s) return false;
            if (same(s, h, name)) return true;
        }
    }

    // Adds a zero-terminated name whose text outlives the set; false when it
    // is there already.
    bool insert(const char* text) {
        if (2 * (m_count + 1) > m_slots.size()) rehash(m_slots.empty() ? 16 : 2 * m_slots.size());
        if (reinterpret_cast<uintptr_t>(text) & k_tag_mask) throw std::length_error("M2G_NAME_SET: address beyond 48 bits");
        const std::string_view name(text);
        const uint64_t h = hash_of(name);
        for (size_t k = h & m_mask;; k = (k + 1) & m_mask) {
            uint64_t& s = m_slots[k];
            if (!s) {
                s = (h & k_tag_mask) | reinterpret_cast<uintptr_t>(text);
                ++m_count;
                return true;
            }
            if (same(s, h, name)) return false;
        }
    }

    // One probe for a name whose text is made only when it is free: where
    // it is or would go. place() then stores the new text there, with no
    // other insertion in between.
    struct PROBE {
        size_t slot;
        uint64_t hash;
        bool found;
    };
    PROBE probe(std::string_view name) { return probe(name, hash_of(name)); }
    // As probe(name), with the name's hash_of worked out by the caller (for
    // the prefetch of its slot, say) and not again here.
    PROBE probe(std::string_view name, uint64_t h) {
        if (2 * (m_count + 1) > m_slots.size()) rehash(m_slots.empty() ? 16 : 2 * m_slots.size());
        for (size_t k = h & m_mask;; k = (k + 1) & m_mask) {
            const uint64_t s = m_slots[k];
            if (!s) return {k, h, false};
            if (same(s, h, name)) return {k, h, true};
        }
    }
    void place(const PROBE& p, const char* text) {
        if (p.found || m_slots[p.slot] || 2 * (m_count + 1) > m_slots.size())
            throw std::logic_error("M2G_NAME_SET: place() without a free probe");
        if (reinterpret_cast<uintptr_t>(text) & k_tag_mask) throw std::length_error("M2G_NAME_SET: address beyond 48 bits");
        m_slots[p.slot] = (p.hash & k_tag_mask) | reinterpret_cast<uintptr_t>(text);
        ++m_count;
    }

    size_t size() const { return m_count; }
    // The bytes of the slots.
    size_t bytes() const { return m_slots.size() * sizeof(uint64_t); }

    // Has the slots' pages faulted in by the threads of mem_prefault_range
    // while the caller works: a big set filled at random touches all its
    // pages at once, each first touch a fault on the caller's thread
    // otherwise. The set is unchanged; a later growth moves it to new memory.
    void prefault() {
        if (!m_slots.empty()) mem_prefault_range(m_slots.data(), m_slots.size() * sizeof(uint64_t));
    }

    // Starts fetching the slot where a probe for name begins, for a walk
    // that knows the names it will ask for a little ahead: in a big set
    // that slot is far from the last one. Changes nothing.
    void prefetch(std::string_view name) const { prefetch_hash(hash_of(name)); }
    // As prefetch, by the name's hash_of.
    void prefetch_hash(uint64_t h) const {
        if (m_slots.empty()) return;
        const uint64_t* slot = m_slots.data() + (h & m_mask);
        mem_fetch_line(slot);
    }

    // Names are short: eight bytes at a time, inline, then a final mix
    // (the probe start uses the low bits, the tag the high ones).
    static uint64_t hash_of(std::string_view name) {
        const char* p = name.data();
        size_t n = name.size();
        uint64_t h = 0x9e3779b97f4a7c15ull ^ n;
        for (; n >= 8; p += 8, n -= 8) {
            uint64_t w;
            std::memcpy(&w, p, 8);
            h = (h ^ w) * 0xbf58476d1ce4e5b9ull;
            h ^= h >> 31;
        }
        uint64_t w = 0;
        for (size_t i = 0; i < n; ++i) w |= static_cast<uint64_t>(static_cast<unsigned char>(p[i])) << (8 * i);
        h = (h ^ w) * 0x94d049bb133111ebull;
        h ^= h >> 29;
        h *= 0xbf58476d1ce4e5b9ull;
        return h ^ (h >> 32);
    }

private:
    // A slot holds the text's address in its low 48 bits and the top 16
    // bits of the name's hash above them; 0 is an empty slot.
    static constexpr uint64_t k_tag_mask = 0xffff000000000000ull;
    static const char* text_of(uint64_t slot) { return reinterpret_cast<const char*>(slot & ~k_tag_mask); }
    static bool same(uint64_t slot, uint64_t h, std::string_view name) {
        if ((slot & k_tag_mask) != (h & k_tag_mask)) return false;
        const char* t = text_of(slot);
        return std::strncmp(t, name.data(), name.size()) == 0 && t[name.size()] == '\0';
    }

    void rehash(size_t size) {
        MEM_LARGE_ARRAY<uint64_t> old(size);
        std::swap(old, m_slots);
        m_mask = size - 1;
        for (uint64_t s : old) {
            if (!s) continue;
            size_t k = hash_of(text_of(s)) & m_mask;
            while (m_slots[k]) k = (k + 1) & m_mask;
            m_slots[k] = s;
        }
    }

    MEM_LARGE_ARRAY<uint64_t> m_slots;
    size_t m_mask = 0;
    size_t m_count = 0;
};
