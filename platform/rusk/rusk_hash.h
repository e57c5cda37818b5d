// Container library: chained hash tables whose iteration order is part of
// what callers print (report option maps, type counts written as JSON, the
// order in which node sets are visited). The hash functions, the insertion at
// the head of a chain and the growth points below are therefore fixed, and
// iterating a table always gives the same order for the same insertions.
//
// RUSK_HASH<K, V>       RUSK_HASH_DEFAULT_BUCKETS (61) buckets to start; grows
//                       when (count / 4) * 5 exceeds the bucket count, to
//                       rusk_hash_50_percent_increase_size of that product.
// RUSK_HASH_LITE<K, V>  rusk_hash_lite_get_next_prime(size hint) buckets; grows
//                       when the count exceeds four fifths of the buckets, to
//                       rusk_hash_lite_50_percent_increase_size of the bucket
//                       count. Takes a caller-given hash and equality.
//
// Both iterate buckets 0..n-1, each chain from its head. Growth moves nodes
// old bucket by old bucket, each chain from its head, to the head of their
// new bucket (so a chain's order can reverse on growth).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <iterator>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "gen/gen.h"

// ---------------------------------------------------------------------------
// Sizes
// ---------------------------------------------------------------------------

// Initial bucket count of RUSK_HASH and the hash template.
constexpr uint32_t RUSK_HASH_DEFAULT_BUCKETS = 61;
// Size request of RUSK_HASH_LITE when none is given (gives 61 buckets).
constexpr uint32_t RUSK_HASH_LITE_DEFAULT_SIZE_HINT = 60;

// Smallest prime not below n (2 for n <= 2).
uint32_t rusk_next_prime(uint32_t n);
// The size about 50 % larger than n: the smallest prime not below n + n / 2.
uint32_t rusk_hash_50_percent_increase_size(uint32_t n);
// Initial bucket count of a lite table for a size hint (60 gives 61).
uint32_t rusk_hash_lite_get_next_prime(uint32_t n);
uint32_t rusk_hash_lite_50_percent_increase_size(uint32_t n);

// ---------------------------------------------------------------------------
// Hash functions
// ---------------------------------------------------------------------------

// Text hash: h = h XOR ((h << 5) + (h >> 2) + c) per byte, c taken as a
// signed 8-bit value, in unsigned 32-bit arithmetic. "abc" gives 110586.
inline uint32_t rusk_string_hash(std::string_view s) {
    uint32_t h = 0;
    for (char ch : s) {
        const uint32_t c = static_cast<uint32_t>(static_cast<int32_t>(static_cast<signed char>(ch)));
        h ^= (h << 5) + (h >> 2) + c;
    }
    return h;
}

// The same over the lower-case form of each byte (case-insensitive names).
inline uint32_t rusk_string_hash_nocase(std::string_view s) {
    uint32_t h = 0;
    for (char ch : s) {
        const uint32_t c = static_cast<uint32_t>(static_cast<int32_t>(static_cast<signed char>(gen_tolower(ch))));
        h ^= (h << 5) + (h >> 2) + c;
    }
    return h;
}

// Pointer keys: the low 32 bits of the address shifted right by 3.
inline uint32_t rusk_pointer_hash(const void* p) {
    return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(p) >> 3);
}

// Default hash of a key type. Text keys use rusk_string_hash, integers and
// enums are their own hash, pointers use rusk_pointer_hash. Other key types
// specialise this (or give the table their own hash functor).
template <typename K, typename = void>
struct RUSK_DEFAULT_HASH;

template <>
struct RUSK_DEFAULT_HASH<std::string> {
    uint32_t operator()(const std::string& s) const { return rusk_string_hash(s); }
};
template <>
struct RUSK_DEFAULT_HASH<std::string_view> {
    uint32_t operator()(std::string_view s) const { return rusk_string_hash(s); }
};
template <typename K>
struct RUSK_DEFAULT_HASH<K, std::enable_if_t<std::is_integral_v<K> || std::is_enum_v<K>>> {
    uint32_t operator()(K k) const { return static_cast<uint32_t>(k); }
};
template <typename K>
struct RUSK_DEFAULT_HASH<K*, void> {
    uint32_t operator()(const K* p) const { return rusk_pointer_hash(p); }
};

// ---------------------------------------------------------------------------
// Shared chain machinery
// ---------------------------------------------------------------------------

namespace rusk_detail {

template <typename K, typename V>
struct node {
    template <typename KK>
    explicit node(KK&& k) : kv(std::forward<KK>(k), V()) {}
    template <typename KK, typename VV>
    node(KK&& k, VV&& v) : kv(std::forward<KK>(k), std::forward<VV>(v)) {}
    std::pair<const K, V> kv;
    node* next = nullptr;
    node* prev = nullptr;
};

// Iterates buckets 0..n-1, each chain from its head.
template <typename K, typename V, bool Const>
class iterator {
public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = std::pair<const K, V>;
    using difference_type = std::ptrdiff_t;
    using pointer = std::conditional_t<Const, const value_type*, value_type*>;
    using reference = std::conditional_t<Const, const value_type&, value_type&>;
    using node_ptr = node<K, V>*;
    using bucket_ptr = std::conditional_t<Const, node_ptr const*, node_ptr const*>;

    iterator() = default;
    iterator(bucket_ptr buckets, uint32_t count, uint32_t index, node_ptr n)
        : m_buckets(buckets), m_count(count), m_index(index), m_node(n) {
        skip_empty();
    }
    template <bool C = Const, typename = std::enable_if_t<C>>
    iterator(const iterator<K, V, false>& other)
        : m_buckets(other.m_buckets), m_count(other.m_count), m_index(other.m_index), m_node(other.m_node) {}

    reference operator*() const { return m_node->kv; }
    pointer operator->() const { return &m_node->kv; }
    iterator& operator++() {
        m_node = m_node->next;
        if (!m_node) {
            ++m_index;
            skip_empty();
        }
        return *this;
    }
    iterator operator++(int) {
        iterator t = *this;
        ++*this;
        return t;
    }
    bool operator==(const iterator& o) const { return m_node == o.m_node; }
    bool operator!=(const iterator& o) const { return m_node != o.m_node; }
    node_ptr get_node() const { return m_node; }

private:
    template <typename, typename, bool>
    friend class iterator;
    void skip_empty() {
        while (!m_node && m_index < m_count) {
            m_node = m_buckets[m_index];
            if (!m_node) ++m_index;
        }
    }
    bucket_ptr m_buckets = nullptr;
    uint32_t m_count = 0;
    uint32_t m_index = 0;
    node_ptr m_node = nullptr;
};

// Bucket array with head insertion, unlinking and rehashing.
template <typename K, typename V, typename Hash, typename Eq>
class chains {
public:
    using node_t = node<K, V>;

    chains(uint32_t buckets, Hash h, Eq e) : m_hash(std::move(h)), m_eq(std::move(e)) {
        m_buckets.assign(buckets ? buckets : 1, nullptr);
    }
    chains(const chains& o) : m_hash(o.m_hash), m_eq(o.m_eq), m_collisions(o.m_collisions) { copy_from(o); }
    chains(chains&& o) noexcept
        : m_hash(std::move(o.m_hash)), m_eq(std::move(o.m_eq)), m_buckets(std::move(o.m_buckets)),
          m_size(o.m_size), m_collisions(o.m_collisions) {
        o.m_buckets.assign(1, nullptr);
        o.m_size = 0;
        o.m_collisions = 0;
    }
    chains& operator=(chains o) noexcept {
        swap(o);
        return *this;
    }
    ~chains() { free_nodes(); }

    void swap(chains& o) noexcept {
        std::swap(m_hash, o.m_hash);
        std::swap(m_eq, o.m_eq);
        m_buckets.swap(o.m_buckets);
        std::swap(m_size, o.m_size);
        std::swap(m_collisions, o.m_collisions);
    }

    uint32_t bucket_of(const K& k) const { return m_hash(k) % bucket_count(); }
    uint32_t bucket_count() const { return static_cast<uint32_t>(m_buckets.size()); }
    uint32_t size() const { return m_size; }
    uint32_t collisions() const { return m_collisions; }

    node_t* find(const K& k) const {
        if (m_size == 0) return nullptr;
        for (node_t* n = m_buckets[bucket_of(k)]; n; n = n->next)
            if (m_eq(n->kv.first, k)) return n;
        return nullptr;
    }

    // Links a new node at the head of its bucket's chain.
    template <typename KK, typename... VV>
    node_t* insert_new(KK&& k, VV&&... v) {
        auto* n = new node_t(std::forward<KK>(k), std::forward<VV>(v)...);
        node_t*& head = m_buckets[bucket_of(n->kv.first)];
        if (head) ++m_collisions;
        n->next = head;
        if (head) head->prev = n;
        head = n;
        ++m_size;
        return n;
    }

    void unlink(node_t* n) {
        if (n->prev) n->prev->next = n->next;
        else m_buckets[bucket_of(n->kv.first)] = n->next;
        if (n->next) n->next->prev = n->prev;
        delete n;
        --m_size;
    }

    // Moves every node, old bucket by old bucket and each chain from its
    // head, to the head of its bucket in a new array of new_count buckets.
    void rehash(uint32_t new_count) {
        std::vector<node_t*> fresh(new_count ? new_count : 1, nullptr);
        for (node_t* head : m_buckets) {
            for (node_t* n = head; n;) {
                node_t* following = n->next;
                node_t*& dest = fresh[m_hash(n->kv.first) % fresh.size()];
                n->prev = nullptr;
                n->next = dest;
                if (dest) dest->prev = n;
                dest = n;
                n = following;
            }
        }
        m_buckets.swap(fresh);
        m_collisions = 0;
    }

    void clear() {
        free_nodes();
        std::fill(m_buckets.begin(), m_buckets.end(), nullptr);
        m_size = 0;
        m_collisions = 0;
    }

    node_t* const* buckets() const { return m_buckets.data(); }

private:
    void free_nodes() {
        for (node_t* head : m_buckets) {
            while (head) {
                node_t* n = head->next;
                delete head;
                head = n;
            }
        }
    }
    // Same buckets, same chain order.
    void copy_from(const chains& o) {
        m_buckets.assign(o.m_buckets.size(), nullptr);
        for (size_t b = 0; b < o.m_buckets.size(); ++b) {
            node_t* tail = nullptr;
            for (node_t* n = o.m_buckets[b]; n; n = n->next) {
                auto* c = new node_t(n->kv.first, n->kv.second);
                c->prev = tail;
                if (tail) tail->next = c;
                else m_buckets[b] = c;
                tail = c;
            }
        }
        m_size = o.m_size;
    }

    Hash m_hash;
    Eq m_eq;
    std::vector<node_t*> m_buckets;
    uint32_t m_size = 0;
    uint32_t m_collisions = 0;
};

// What both tables share: the chains, lookup and removal by key, the counts
// and iteration in bucket order. The tables differ in kind in their growth
// rule and in what insert and find answer, which each keeps for itself.
template <typename K, typename V, typename Hash, typename Eq>
class table {
protected:
    using chains_t = chains<K, V, Hash, Eq>;

public:
    using key_type = K;
    using mapped_type = V;
    using value_type = std::pair<const K, V>;
    using iterator = rusk_detail::iterator<K, V, false>;
    using const_iterator = rusk_detail::iterator<K, V, true>;

    bool contains(const K& key) const { return m_chains.find(key) != nullptr; }
    size_t count(const K& key) const { return contains(key) ? 1 : 0; }
    // Removes the key; answers whether it was there. Never shrinks.
    bool erase(const K& key) {
        auto* n = m_chains.find(key);
        if (!n) return false;
        m_chains.unlink(n);
        return true;
    }
    void clear() { m_chains.clear(); }

    uint32_t size() const { return m_chains.size(); }
    bool empty() const { return m_chains.size() == 0; }
    uint32_t bucket_count() const { return m_chains.bucket_count(); }
    uint32_t collision_count() const { return m_chains.collisions(); }

    iterator begin() { return iterator(m_chains.buckets(), bucket_count(), 0, nullptr); }
    iterator end() { return iterator(); }
    const_iterator begin() const { return const_iterator(m_chains.buckets(), bucket_count(), 0, nullptr); }
    const_iterator end() const { return const_iterator(); }

protected:
    table(uint32_t buckets, Hash h, Eq e) : m_chains(buckets, std::move(h), std::move(e)) {}

    chains_t m_chains;
};

}  // namespace rusk_detail

// ---------------------------------------------------------------------------
// RUSK_HASH
// ---------------------------------------------------------------------------

template <typename K, typename V, typename Hash = RUSK_DEFAULT_HASH<K>, typename Eq = std::equal_to<K>>
class RUSK_HASH : public rusk_detail::table<K, V, Hash, Eq> {
    using base_t = rusk_detail::table<K, V, Hash, Eq>;
    using typename base_t::chains_t;
    using base_t::m_chains;

public:
    using typename base_t::const_iterator;
    using typename base_t::iterator;
    using base_t::begin;
    using base_t::bucket_count;
    using base_t::end;

    static constexpr uint32_t DEFAULT_BUCKETS = RUSK_HASH_DEFAULT_BUCKETS;

    explicit RUSK_HASH(uint32_t buckets = DEFAULT_BUCKETS, Hash h = Hash(), Eq e = Eq())
        : base_t(buckets, std::move(h), std::move(e)) {}

    // Find-or-insert: a missing key is inserted at the head of its chain
    // with a default value, then the table grows for the new count.
    V& operator[](const K& key) {
        if (auto* n = m_chains.find(key)) return n->kv.second;
        auto* n = m_chains.insert_new(key);
        grow_to_fit(m_chains.size());
        return n->kv.second;
    }
    // Inserts key -> value unless the key is present; answers whether it was
    // inserted and where the value is.
    std::pair<iterator, bool> insert(const K& key, V value) {
        if (auto* n = m_chains.find(key)) return {make_iterator(n), false};
        auto* n = m_chains.insert_new(key, std::move(value));
        grow_to_fit(m_chains.size());
        return {make_iterator(n), true};
    }

    V* find_value(const K& key) { auto* n = m_chains.find(key); return n ? &n->kv.second : nullptr; }
    const V* find_value(const K& key) const { auto* n = m_chains.find(key); return n ? &n->kv.second : nullptr; }
    iterator find(const K& key) { auto* n = m_chains.find(key); return n ? make_iterator(n) : end(); }
    const_iterator find(const K& key) const { auto* n = m_chains.find(key); return n ? make_citerator(n) : end(); }

    // Grows when (new_count / 4) * 5 exceeds the bucket count.
    void grow_to_fit(uint32_t new_count) {
        const uint64_t limit = static_cast<uint64_t>(new_count / 4) * 5;
        if (limit <= m_chains.bucket_count()) return;
        m_chains.rehash(rusk_hash_50_percent_increase_size(static_cast<uint32_t>(limit)));
    }

    uint32_t bucket_of(const K& key) const { return m_chains.bucket_of(key); }

    const_iterator cbegin() const { return begin(); }
    const_iterator cend() const { return end(); }

private:
    iterator make_iterator(typename chains_t::node_t* n) {
        return iterator(m_chains.buckets(), bucket_count(), m_chains.bucket_of(n->kv.first), n);
    }
    const_iterator make_citerator(typename chains_t::node_t* n) const {
        return const_iterator(m_chains.buckets(), bucket_count(), m_chains.bucket_of(n->kv.first), n);
    }
};

// ---------------------------------------------------------------------------
// RUSK_HASH_LITE
// ---------------------------------------------------------------------------

// Value type of a lite table used as a set.
struct RUSK_NONE {
    bool operator==(const RUSK_NONE&) const { return true; }
};

template <typename K, typename V = RUSK_NONE, typename Hash = RUSK_DEFAULT_HASH<K>, typename Eq = std::equal_to<K>>
class RUSK_HASH_LITE : public rusk_detail::table<K, V, Hash, Eq> {
    using base_t = rusk_detail::table<K, V, Hash, Eq>;
    using base_t::m_chains;

public:
    static constexpr uint32_t DEFAULT_SIZE_HINT = RUSK_HASH_LITE_DEFAULT_SIZE_HINT;

    explicit RUSK_HASH_LITE(uint32_t size_hint = DEFAULT_SIZE_HINT, Hash h = Hash(), Eq e = Eq())
        : base_t(rusk_hash_lite_get_next_prime(size_hint), std::move(h), std::move(e)) {
        m_limit = grow_limit(m_chains.bucket_count());
    }

    V& operator[](const K& key) { return *insert(key, V()).first; }
    // Inserts key -> value unless present; (value, inserted).
    std::pair<V*, bool> insert(const K& key, V value = V()) {
        if (auto* n = m_chains.find(key)) return {&n->kv.second, false};
        auto* n = m_chains.insert_new(key, std::move(value));
        if (m_chains.size() > m_limit) grow();
        return {&n->kv.second, true};
    }
    V* find(const K& key) { auto* n = m_chains.find(key); return n ? &n->kv.second : nullptr; }
    const V* find(const K& key) const { auto* n = m_chains.find(key); return n ? &n->kv.second : nullptr; }

    uint32_t grow_limit() const { return m_limit; }

private:
    static uint32_t grow_limit(uint32_t buckets) { return static_cast<uint32_t>(uint64_t(buckets) * 4 / 5); }
    void grow() {
        const uint32_t n = rusk_hash_lite_50_percent_increase_size(m_chains.bucket_count());
        m_chains.rehash(n);
        m_limit = grow_limit(n);
    }
    uint32_t m_limit = 0;
};

// A lite table used as a set of keys.
template <typename K, typename Hash = RUSK_DEFAULT_HASH<K>, typename Eq = std::equal_to<K>>
using RUSK_HASH_LITE_SET = RUSK_HASH_LITE<K, RUSK_NONE, Hash, Eq>;
