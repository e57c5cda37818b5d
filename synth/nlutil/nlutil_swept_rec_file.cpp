// The records database file built from the rows of the batch tables: the
// schema rows in the order of the records DDL, each table's B-tree and each
// index's B-tree laid down bottom-up from rows in key order, and empty
// tables for what finalisation adds through SQLite. Inserting row by row
// through SQLite costs a B-tree descent per row and per index entry; here a
// row costs its encoding and an index entry its share of one sort. The
// leaves go to the file as the batches come (a leaf holds no page number),
// so most of the file is written while the sweep still runs.
#include <fcntl.h>
#include <sqlite3.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <span>
#include <stdexcept>
#include <string_view>
#include <tuple>

#include "nlutil_swept_rec.h"
#include "sqdb/sqdb.h"

namespace {

// ---------------------------------------------------------------------------
// Encoding

int varint_len(uint64_t v) {
    if (v > 0x00ffffffffffffffULL) return 9;
    int n = 1;
    while (v >>= 7) ++n;
    return n;
}

// The big-endian variable-length integer of the file format.
inline uint8_t* put_varint(uint8_t* p, uint64_t v) {
    // Most values here (sizes of small records and cells) take one byte.
    if (v < 0x80) {
        *p = static_cast<uint8_t>(v);
        return p + 1;
    }
    // Row ids of up to about two million take two or three.
    if (v < 0x4000) {
        p[0] = static_cast<uint8_t>(0x80 | v >> 7);
        p[1] = static_cast<uint8_t>(v & 0x7f);
        return p + 2;
    }
    if (v < 0x200000) {
        p[0] = static_cast<uint8_t>(0x80 | v >> 14);
        p[1] = static_cast<uint8_t>(0x80 | (v >> 7 & 0x7f));
        p[2] = static_cast<uint8_t>(v & 0x7f);
        return p + 3;
    }
    if (v > 0x00ffffffffffffffULL) {
        p[8] = static_cast<uint8_t>(v);
        v >>= 8;
        for (int i = 7; i >= 0; --i) {
            p[i] = static_cast<uint8_t>((v & 0x7f) | 0x80);
            v >>= 7;
        }
        return p + 9;
    }
    const int n = varint_len(v);
    for (int i = n - 1; i >= 0; --i) {
        p[i] = static_cast<uint8_t>((v & 0x7f) | (i == n - 1 ? 0 : 0x80));
        v >>= 7;
    }
    return p + n;
}

// The low bytes of v, most significant first. The sizes of integer bodies
// and page fields are stored in one or two steps (a row writes several per
// record), in place where called.
[[gnu::always_inline]] inline void put_be(uint8_t* p, uint64_t v, int bytes) {
    switch (bytes) {
    case 1:
        p[0] = static_cast<uint8_t>(v);
        return;
    case 2: {
        const uint16_t x = __builtin_bswap16(static_cast<uint16_t>(v));
        std::memcpy(p, &x, 2);
        return;
    }
    case 3: {
        // Record ids from 32768 to about eight million.
        const uint16_t x = __builtin_bswap16(static_cast<uint16_t>(v >> 8));
        std::memcpy(p, &x, 2);
        p[2] = static_cast<uint8_t>(v);
        return;
    }
    case 4: {
        const uint32_t x = __builtin_bswap32(static_cast<uint32_t>(v));
        std::memcpy(p, &x, 4);
        return;
    }
    case 8: {
        const uint64_t x = __builtin_bswap64(v);
        std::memcpy(p, &x, 8);
        return;
    }
    default:
        for (int i = bytes - 1; i >= 0; --i) {
            p[i] = static_cast<uint8_t>(v);
            v >>= 8;
        }
    }
}

// A value of a record: an integer, a real, a text or NULL.
struct VALUE {
    enum KIND : uint8_t { NUL, INT, TEXT, REAL } kind = NUL;
    int64_t i = 0;
    std::string_view text;
    double r = 0;
};

// Serial type and body size of an integer (0 and 1 take no body).
[[gnu::always_inline]] inline std::pair<uint32_t, int> int_serial(int64_t v) {
    if (v == 0) return {8, 0};
    if (v == 1) return {9, 0};
    const uint64_t u = v < 0 ? ~static_cast<uint64_t>(v) : static_cast<uint64_t>(v);
    if (u <= 0x7f) return {1, 1};
    if (u <= 0x7fff) return {2, 2};
    if (u <= 0x7fffff) return {3, 3};
    if (u <= 0x7fffffff) return {4, 4};
    if (u <= 0x7fffffffffffULL) return {5, 6};
    return {6, 8};
}

// Appends the record of values to out.
void encode_record(std::vector<uint8_t>& out, const VALUE* values, size_t n) {
    uint32_t types[16];
    int bodies[16];
    if (n > 16) throw std::logic_error("a record of more than 16 columns");
    size_t header = 0, body = 0;
    for (size_t k = 0; k < n; ++k) {
        const VALUE& v = values[k];
        if (v.kind == VALUE::NUL) types[k] = 0, bodies[k] = 0;
        else if (v.kind == VALUE::INT) std::tie(types[k], bodies[k]) = int_serial(v.i);
        else if (v.kind == VALUE::REAL) types[k] = 7, bodies[k] = 8;
        else types[k] = static_cast<uint32_t>(v.text.size() * 2 + 13), bodies[k] = static_cast<int>(v.text.size());
        header += static_cast<size_t>(varint_len(types[k]));
        body += static_cast<size_t>(bodies[k]);
    }
    // The header size counts its own varint.
    size_t hsize = header + 1;
    if (varint_len(hsize) > 1) hsize = header + static_cast<size_t>(varint_len(header + 2));
    const size_t at = out.size();
    out.resize(at + hsize + body);
    uint8_t* p = put_varint(out.data() + at, hsize);
    for (size_t k = 0; k < n; ++k) p = put_varint(p, types[k]);
    for (size_t k = 0; k < n; ++k) {
        const VALUE& v = values[k];
        if (v.kind == VALUE::INT) {
            put_be(p, static_cast<uint64_t>(v.i), bodies[k]);
        } else if (v.kind == VALUE::REAL) {
            uint64_t bits;
            std::memcpy(&bits, &v.r, 8);
            put_be(p, bits, 8);
        } else if (v.kind == VALUE::TEXT && !v.text.empty()) {
            std::memcpy(p, v.text.data(), v.text.size());
        }
        p += bodies[k];
    }
}

// The record of n integers (after a NULL when null_first) into p, which has
// room for 2 + 9 * n bytes; its length. Every serial type of an integer
// takes one byte, so the header is one byte per column and its size.
size_t put_int_record(uint8_t* p, const int64_t* v, size_t n, bool null_first) {
    const size_t cols = n + (null_first ? 1 : 0);
    uint8_t* h = p + 1;
    uint8_t* b = p + 1 + cols;
    if (null_first) *h++ = 0;
    for (size_t k = 0; k < n; ++k) {
        const auto [type, bytes] = int_serial(v[k]);
        *h++ = static_cast<uint8_t>(type);
        put_be(b, static_cast<uint64_t>(v[k]), bytes);
        b += bytes;
    }
    p[0] = static_cast<uint8_t>(1 + cols);
    return static_cast<size_t>(b - p);
}

// ---------------------------------------------------------------------------
// Pages

constexpr uint8_t INDEX_INTERIOR = 2, TABLE_INTERIOR = 5, INDEX_LEAF = 10, TABLE_LEAF = 13;

// The file: page 1 (the schema table) is written last, every other page in
// the order it is finished.
class PAGE_FILE {
public:
    PAGE_FILE(std::FILE* f, uint32_t page_size) : m_file(f), m_size(page_size) {
        std::vector<uint8_t> zero(page_size, 0);
        write(zero.data());
    }
    uint32_t page_size() const { return m_size; }
    // The page's number: a page given back before, else a new one at the
    // end.
    uint32_t append(const uint8_t* page) {
        if (!m_free.empty()) {
            const uint32_t at = m_free.back();
            m_free.pop_back();
            write_at(at, page);
            return at;
        }
        write(page);
        // Every few megabytes the pages written so far start on their way
        // to the disk, while the sweep still runs: the sync when the
        // database is finished then finds little left to write.
        if (++m_unsent * static_cast<uint64_t>(m_size) >= (8u << 20)) start_writeback();
        return m_next++;
    }
    uint32_t num_pages() const { return m_next - 1; }
    // Pages written that no B-tree holds (a tree dropped half built): the
    // pages written next take their places.
    void give_back(const std::vector<uint32_t>& pages) { m_free.insert(m_free.end(), pages.begin(), pages.end()); }
    // Pages given back that no later page took: none in practice (every
    // key of a dropped tree is in the tree that replaces it, and the empty
    // tables' pages come after).
    size_t pages_given_back() const { return m_free.size(); }
    void write_first(const uint8_t* page) {
        if (std::fflush(m_file) != 0 || std::fseek(m_file, 0, SEEK_SET) != 0) throw std::runtime_error("cannot seek");
        write(page);
        // The last pages start to the disk too, while finalisation adds
        // its tables.
        start_writeback();
    }

private:
    void start_writeback() {
        m_unsent = 0;
        if (std::fflush(m_file) != 0) throw std::runtime_error("cannot write the database file");
#ifdef __linux__
        // Only a hint: a failure leaves the pages to the final sync.
        (void)sync_file_range(fileno(m_file), 0, 0, SYNC_FILE_RANGE_WRITE);
#endif
    }
    void write(const uint8_t* page) {
        if (std::fwrite(page, 1, m_size, m_file) != m_size) throw std::runtime_error("cannot write the database file");
    }
    // Writes page number at (written before) and comes back to the end.
    void write_at(uint32_t at, const uint8_t* page) {
        if (std::fseek(m_file, static_cast<long>(at - 1) * static_cast<long>(m_size), SEEK_SET) != 0)
            throw std::runtime_error("cannot seek");
        write(page);
        if (std::fseek(m_file, 0, SEEK_END) != 0) throw std::runtime_error("cannot seek");
    }
    std::FILE* m_file;
    uint32_t m_size;
    uint32_t m_next = 2;
    uint32_t m_unsent = 0;
    std::vector<uint32_t> m_free;
};

// One B-tree page being filled: cells from the end down, their offsets in
// the pointer array after the header.
class PAGE {
public:
    PAGE(uint32_t size, uint32_t offset) : m_data(size, 0), m_offset(offset) {}
    void start(uint8_t kind) {
        m_kind = kind;
        m_cells = 0;
        m_content = static_cast<uint32_t>(m_data.size());
    }
    uint32_t header_size() const { return m_kind == TABLE_LEAF || m_kind == INDEX_LEAF ? 8 : 12; }
    bool fits(size_t cell) const { return m_offset + header_size() + 2 * (m_cells + 1) + cell <= m_content; }
    size_t cells() const { return m_cells; }
    void add(const uint8_t* cell, size_t n) {
        if (!fits(n)) throw std::logic_error("a cell that does not fit its page");
        m_content -= static_cast<uint32_t>(n);
        std::memcpy(m_data.data() + m_content, cell, n);
        put_be(m_data.data() + m_offset + header_size() + 2 * m_cells, m_content, 2);
        ++m_cells;
    }
    // The finished page image (right child for an interior page); the
    // space between the pointers and the cells is zeros.
    const uint8_t* finish(uint32_t right = 0) {
        uint8_t* h = m_data.data() + m_offset;
        std::memset(h, 0, header_size());
        const size_t pointers = m_offset + header_size() + 2 * m_cells;
        std::memset(m_data.data() + pointers, 0, m_content - pointers);
        h[0] = m_kind;
        put_be(h + 3, m_cells, 2);
        put_be(h + 5, m_content == 65536 ? 0 : m_content, 2);
        if (header_size() == 12) put_be(h + 8, right, 4);
        return m_data.data();
    }
    uint8_t* data() { return m_data.data(); }
    // Adds a cell of size bytes made of head and body (zeros after them).
    void add_parts(const uint8_t* head, size_t head_n, const uint8_t* body, size_t body_n, size_t size) {
        if (!fits(size)) throw std::logic_error("a cell that does not fit its page");
        m_content -= static_cast<uint32_t>(size);
        uint8_t* p = m_data.data() + m_content;
        std::memcpy(p, head, head_n);
        std::memcpy(p + head_n, body, body_n);
        if (size > head_n + body_n) std::memset(p + head_n + body_n, 0, size - head_n - body_n);
        put_be(m_data.data() + m_offset + header_size() + 2 * m_cells, m_content, 2);
        ++m_cells;
    }
    // Room for a cell of n bytes, which the caller writes.
    [[gnu::always_inline]] uint8_t* add_room(size_t n) {
        if (!fits(n)) throw std::logic_error("a cell that does not fit its page");
        m_content -= static_cast<uint32_t>(n);
        put_be(m_data.data() + m_offset + header_size() + 2 * m_cells, m_content, 2);
        ++m_cells;
        return m_data.data() + m_content;
    }
    // Takes the last cell off again (its bytes become free space).
    void drop_last() {
        if (m_cells == 0) throw std::logic_error("no cell to take off");
        --m_cells;
        const uint8_t* ptr = m_data.data() + m_offset + header_size();
        m_content = m_cells ? static_cast<uint32_t>(ptr[2 * (m_cells - 1)] << 8 | ptr[2 * (m_cells - 1) + 1])
                            : static_cast<uint32_t>(m_data.size());
    }

private:
    std::vector<uint8_t> m_data;
    uint32_t m_offset;
    uint8_t m_kind = TABLE_LEAF;
    size_t m_cells = 0;
    uint32_t m_content = 0;
};

// The most a cell's payload may hold on its page without overflow pages
// (the rows written here are far below it; a larger one is an error).
size_t max_local(uint32_t usable, bool table_leaf) {
    return table_leaf ? usable - 35 : (static_cast<size_t>(usable) - 12) * 64 / 255 - 23;
}

// A page of a table B-tree and its largest rowid.
struct CHILD {
    uint32_t page;
    int64_t key;
};

// The leaves of a table B-tree from n rows in rowid order: next(out)
// appends the next row's record to out and returns its rowid. With no row,
// the one empty leaf.
template <typename NEXT>
std::vector<CHILD> table_leaves(PAGE_FILE& file, size_t n, NEXT&& next) {
    const uint32_t u = file.page_size();
    PAGE page(u, 0);
    std::vector<CHILD> children;
    std::vector<uint8_t> record, cell;
    page.start(TABLE_LEAF);
    int64_t last = 0;
    for (size_t k = 0; k < n; ++k) {
        record.clear();
        const int64_t rowid = next(record);
        if (k && rowid <= last) throw std::runtime_error("rows out of rowid order or repeated");
        if (record.size() > max_local(u, true)) throw std::runtime_error("a row too large for its page");
        cell.resize(18 + record.size());
        uint8_t* p = put_varint(cell.data(), record.size());
        p = put_varint(p, static_cast<uint64_t>(rowid));
        std::memcpy(p, record.data(), record.size());
        const size_t size = std::max<size_t>(4, static_cast<size_t>(p - cell.data()) + record.size());
        if (!page.fits(size)) {
            children.push_back({file.append(page.finish()), last});
            page.start(TABLE_LEAF);
        }
        page.add(cell.data(), size);
        last = rowid;
    }
    children.push_back({file.append(page.finish()), last});
    return children;
}

// The interior levels of a table B-tree over its leaves. The root page.
uint32_t table_root(PAGE_FILE& file, std::vector<CHILD> children) {
    PAGE page(file.page_size(), 0);
    // Interior levels: cells (child, its largest rowid) and the last child
    // as the right pointer; a page never ends up without a cell.
    while (children.size() > 1) {
        std::vector<CHILD> up;
        size_t i = 0;
        while (i < children.size()) {
            page.start(TABLE_INTERIOR);
            size_t j = i;
            uint8_t c[13];
            while (j + 1 < children.size()) {
                put_be(c, children[j].page, 4);
                const size_t size = static_cast<size_t>(put_varint(c + 4, static_cast<uint64_t>(children[j].key)) - c);
                if (!page.fits(size)) break;
                page.add(c, size);
                ++j;
            }
            if (j == i || (children.size() - (j + 1) == 1 && page.cells() < 2))
                throw std::logic_error("an interior page without room for two cells");
            if (children.size() - (j + 1) == 1) {
                // One child would be left alone: end this page one earlier.
                page.start(TABLE_INTERIOR);
                for (size_t k = i; k + 1 < j; ++k) {
                    put_be(c, children[k].page, 4);
                    page.add(c, static_cast<size_t>(put_varint(c + 4, static_cast<uint64_t>(children[k].key)) - c));
                }
                --j;
            }
            up.push_back({file.append(page.finish(children[j].page)), children[j].key});
            i = j + 1;
        }
        children.swap(up);
    }
    return children.front().page;
}

template <typename NEXT>
uint32_t build_table(PAGE_FILE& file, size_t n, NEXT&& next) {
    return table_root(file, table_leaves(file, n, std::forward<NEXT>(next)));
}

// A table B-tree written as its rows come, in rowid order: each leaf goes
// to the file when it is full, the interior levels at the end.
class TABLE_TREE {
public:
    explicit TABLE_TREE(PAGE_FILE& file) : m_file(file), m_page(file.page_size(), 0) { m_page.start(TABLE_LEAF); }
    size_t rows() const { return m_rows; }
    // repeated: the error text of a rowid given twice.
    void add(int64_t rowid, const uint8_t* record, size_t n, const char* repeated) {
        if (m_rows && rowid <= m_last)
            throw std::runtime_error(rowid == m_last ? repeated : "rows out of rowid order");
        if (n > max_local(m_file.page_size(), true)) throw std::runtime_error("a row too large for its page");
        uint8_t* p = put_varint(m_cell, n);
        p = put_varint(p, static_cast<uint64_t>(rowid));
        const size_t head = static_cast<size_t>(p - m_cell);
        const size_t size = std::max<size_t>(4, head + n);
        if (!m_page.fits(size)) {
            m_leaves.push_back({m_file.append(m_page.finish()), m_last});
            m_page.start(TABLE_LEAF);
        }
        m_page.add_parts(m_cell, head, record, n, size);
        m_last = rowid;
        ++m_rows;
    }
    // The root page.
    uint32_t finish() {
        m_leaves.push_back({m_file.append(m_page.finish()), m_last});
        return table_root(m_file, std::move(m_leaves));
    }

private:
    PAGE_FILE& m_file;
    PAGE m_page;
    std::vector<CHILD> m_leaves;
    uint8_t m_cell[18];
    int64_t m_last = 0;
    size_t m_rows = 0;
};

// The interior levels of an index B-tree over its leaves (children) and
// the entries between them (dividers[k] between children k and k + 1).
// The root page.
uint32_t index_interior(PAGE_FILE& file, std::vector<uint32_t> children, std::vector<std::vector<uint8_t>> dividers) {
    PAGE page(file.page_size(), 0);
    std::vector<uint8_t> cell;
    auto interior_cell = [&](uint32_t child, const std::vector<uint8_t>& e) {
        cell.resize(13 + e.size());
        put_be(cell.data(), child, 4);
        uint8_t* p = put_varint(cell.data() + 4, e.size());
        std::memcpy(p, e.data(), e.size());
        return static_cast<size_t>(p - cell.data()) + e.size();
    };
    while (children.size() > 1) {
        std::vector<uint32_t> up_children;
        std::vector<std::vector<uint8_t>> up_dividers;
        size_t a = 0;
        while (a < children.size()) {
            page.start(INDEX_INTERIOR);
            size_t b = a;
            while (b + 1 < children.size()) {
                const size_t size = interior_cell(children[b], dividers[b]);
                if (!page.fits(size)) break;
                page.add(cell.data(), size);
                ++b;
            }
            if (b == a || (children.size() - (b + 1) == 1 && page.cells() < 2))
                throw std::runtime_error("index entries too large for their pages");
            if (children.size() - (b + 1) == 1) {
                page.start(INDEX_INTERIOR);
                for (size_t k = a; k + 1 < b; ++k) page.add(cell.data(), interior_cell(children[k], dividers[k]));
                --b;
            }
            up_children.push_back(file.append(page.finish(children[b])));
            if (b + 1 < children.size()) up_dividers.push_back(std::move(dividers[b]));
            a = b + 1;
        }
        children.swap(up_children);
        dividers.swap(up_dividers);
    }
    return children.front();
}

// An index B-tree from n entries in key order: entry(k, out) appends the
// k-th entry's record to out. Every entry is in the tree once: a full leaf
// ends where an entry does not fit, and that entry goes up between it and
// the next leaf; when that is the last entry, the leaf's own last entry
// goes up instead and the last one starts the last leaf. With no entry,
// the one empty leaf.
template <typename ENTRY>
uint32_t build_index(PAGE_FILE& file, size_t n, ENTRY&& entry) {
    const uint32_t u = file.page_size();
    PAGE leaf(u, 0);
    leaf.start(INDEX_LEAF);
    std::vector<uint32_t> children;
    std::vector<std::vector<uint8_t>> dividers;
    std::vector<uint8_t> cur, prev, cell;
    auto leaf_cell = [&cell](const std::vector<uint8_t>& e) {
        cell.resize(9 + e.size());
        uint8_t* p = put_varint(cell.data(), e.size());
        std::memcpy(p, e.data(), e.size());
        return std::max<size_t>(4, static_cast<size_t>(p - cell.data()) + e.size());
    };
    for (size_t k = 0; k < n; ++k) {
        cur.clear();
        entry(k, cur);
        if (cur.size() > max_local(u, false)) throw std::runtime_error("an index entry too large for its page");
        const size_t size = leaf_cell(cur);
        if (leaf.fits(size)) {
            leaf.add(cell.data(), size);
            prev.swap(cur);
            continue;
        }
        if (leaf.cells() < 2) throw std::runtime_error("index entries too large for their pages");
        if (k + 1 < n) {
            children.push_back(file.append(leaf.finish()));
            dividers.push_back(cur);
            leaf.start(INDEX_LEAF);
            continue;
        }
        leaf.drop_last();
        children.push_back(file.append(leaf.finish()));
        dividers.push_back(prev);
        leaf.start(INDEX_LEAF);
        leaf.add(cell.data(), size);
    }
    children.push_back(file.append(leaf.finish()));
    return index_interior(file, std::move(children), std::move(dividers));
}

// An index B-tree of integer columns written as its entries come, in key
// order: every entry once, those between two leaves in the parent. A full
// leaf waits for the next entry: when the entry that did not fit is the
// last of all, the leaf's own last entry goes up instead and that one
// starts the last leaf.
template <size_t N>
class INDEX_TREE {
public:
    using KEY = std::array<int64_t, N>;
    explicit INDEX_TREE(PAGE_FILE& file) : m_file(file), m_cur(file.page_size(), 0), m_held(file.page_size(), 0) {
        m_cur.start(INDEX_LEAF);
    }
    const KEY& last() const { return m_last; }
    size_t entries() const { return m_entries; }
    void add(const KEY& key) {
        if (m_entries && !(m_last < key)) throw std::runtime_error("index entries out of order or repeated");
        // Every column is an integer: the entry's size comes from its
        // columns' serial types, and the entry is written in place on its
        // leaf (no copy through a buffer).
        uint8_t types[N];
        int bytes[N];
        size_t n = 1 + N;
        for (size_t k = 0; k < N; ++k) {
            const auto [type, body] = int_serial(key[k]);
            types[k] = static_cast<uint8_t>(type);
            bytes[k] = body;
            n += static_cast<size_t>(body);
        }
        // At most 1 + 10 * N bytes: its size takes one byte.
        static_assert(1 + 10 * N < 0x80);
        if (n > max_local(m_file.page_size(), false)) throw std::runtime_error("an index entry too large for its page");
        if (m_have_divider) {
            commit_held();
            m_cur.start(INDEX_LEAF);
        }
        const size_t size = std::max<size_t>(4, 1 + n);
        if (m_cur.fits(size)) {
            uint8_t* p = m_cur.add_room(size);
            p[0] = static_cast<uint8_t>(n);
            p[1] = static_cast<uint8_t>(1 + N);
            uint8_t* b = p + 2 + N;
            for (size_t k = 0; k < N; ++k) {
                p[2 + k] = types[k];
                put_be(b, static_cast<uint64_t>(key[k]), bytes[k]);
                b += bytes[k];
            }
            if (size > 1 + n) std::memset(p + 1 + n, 0, size - 1 - n);
            m_last = key;
            ++m_entries;
            return;
        }
        if (m_cur.cells() == 0) throw std::runtime_error("index entries too large for their pages");
        // The leaf's last entry is the key before this one.
        m_held_last.set(m_last);
        std::swap(m_cur, m_held);
        m_divider.set(key);
        m_have_divider = true;
        m_cur.start(INDEX_LEAF);
        m_last = key;
        ++m_entries;
    }
    // The pages of the leaves written so far, for a tree dropped before it
    // is finished (it is not used again).
    std::vector<uint32_t> drop() { return std::move(m_children); }
    // The root page.
    uint32_t finish() {
        if (m_have_divider) {
            if (m_held.cells() < 2) throw std::runtime_error("index entries too large for their pages");
            m_held.drop_last();
            // The held leaf's last entry goes up; the entry that did not
            // fit starts the last leaf.
            std::swap(m_held_last, m_divider);
            m_cur.start(INDEX_LEAF);
            m_cur.add(m_cell, leaf_cell(m_held_last.b, m_held_last.n));
            commit_held();
        }
        m_children.push_back(m_file.append(m_cur.finish()));
        return index_interior(m_file, std::move(m_children), std::move(m_dividers));
    }

private:
    size_t leaf_cell(const uint8_t* e, size_t n) {
        uint8_t* p = put_varint(m_cell, n);
        std::memcpy(p, e, n);
        return std::max<size_t>(4, static_cast<size_t>(p - m_cell) + n);
    }
    // The held leaf goes to the file and its divider to the parent.
    void commit_held() {
        m_children.push_back(m_file.append(m_held.finish()));
        m_dividers.emplace_back(m_divider.b, m_divider.b + m_divider.n);
        m_have_divider = false;
    }
    // One encoded entry (at most 2 + 9 * N bytes).
    struct ENTRY {
        uint8_t b[2 + 9 * N];
        size_t n = 0;
        void set(const KEY& key) { n = put_int_record(b, key.data(), N, false); }
    };
    PAGE_FILE& m_file;
    PAGE m_cur, m_held;
    ENTRY m_held_last, m_divider;
    bool m_have_divider = false;
    std::vector<uint32_t> m_children;
    std::vector<std::vector<uint8_t>> m_dividers;
    uint8_t m_cell[9 + 2 + 9 * N];
    KEY m_last{};
    size_t m_entries = 0;
};

// The schema rows the records DDL makes, in its order (type, name, table,
// sql), as SQLite itself stores them.
struct SCHEMA_ROW {
    std::string type, name, table, sql;
};
std::vector<SCHEMA_ROW> schema_rows() {
    std::string error;
    std::unique_ptr<SQLite::Database> db = sqdb_open(":memory:", SQDB_MODE::READ_WRITE_ONE_THREAD, &error);
    if (!db) throw std::runtime_error(error);
    for (const std::string& s : nlutil_sweep_records_ddl()) db->exec(s);
    std::vector<SCHEMA_ROW> out;
    SQLite::Statement q(*db, "SELECT type, name, tbl_name, sql FROM sqlite_schema ORDER BY rowid");
    while (q.executeStep())
        out.push_back({q.getColumn(0).getString(), q.getColumn(1).getString(), q.getColumn(2).getString(),
                       q.getColumn(3).getString()});
    return out;
}

}  // namespace

void NLUTIL_RECORD_ROWS::take(std::vector<NLUTIL_SWEPT_RECORD>& records, std::vector<NLUTIL_BUS_RECORD>& bus_records,
                              std::vector<std::pair<uint32_t, uint32_t>>& root_pairs) {
    if (!records.empty()) batches.push_back(std::move(records));
    records.clear();
    if (buses.empty()) buses.swap(bus_records);
    else buses.insert(buses.end(), bus_records.begin(), bus_records.end());
    bus_records.clear();
    if (roots.empty()) roots.swap(root_pairs);
    else roots.insert(roots.end(), root_pairs.begin(), root_pairs.end());
    root_pairs.clear();
}

namespace {

void check_page_size(uint32_t page_size) {
    if (page_size < 512 || page_size > 65536 || (page_size & (page_size - 1)))
        throw std::runtime_error("page size " + std::to_string(page_size) + " is not a power of two in 512-65536");
}

std::FILE* checked_start(std::FILE* out, uint32_t page_size) {
    check_page_size(page_size);
    if (!out || std::fseek(out, 0, SEEK_SET) != 0) throw std::runtime_error("cannot seek");
    return out;
}

int64_t u32(uint32_t v) { return static_cast<int64_t>(v); }
int64_t i32(uint32_t v) { return static_cast<int32_t>(v); }

// Texts of one table keyed by consecutive ids from first, back to back.
struct TEXTS {
    int64_t first = 0;
    std::string blob;
    std::vector<size_t> ends;
    size_t longest = 0;
    size_t size() const { return ends.size(); }
    std::string_view at(size_t k) const {
        const size_t b = k ? ends[k - 1] : 0;
        return {blob.data() + b, ends[k] - b};
    }
    void add(std::string_view text) {
        blob += text;
        ends.push_back(blob.size());
        longest = std::max(longest, text.size());
    }
    // Whether the longest text's index entry (text, id), the largest of
    // the table's rows and entries, fits its page without overflow pages.
    bool fits(uint32_t page_size) const {
        if (ends.empty()) return true;
        const int64_t last = first + static_cast<int64_t>(size()) - 1;
        const size_t entry = 2 + static_cast<size_t>(varint_len(longest * 2 + 13)) + longest +
                             static_cast<size_t>(int_serial(last).second);
        return entry <= max_local(page_size, false);
    }
    // The rows (id, NULL, text) in id order.
    uint32_t table(PAGE_FILE& file) const {
        size_t k = 0;
        return build_table(file, size(), [&](std::vector<uint8_t>& rec) {
            VALUE v[2] = {{}, {VALUE::TEXT, 0, at(k)}};
            encode_record(rec, v, 2);
            return first + static_cast<int64_t>(k++);
        });
    }
    // The entries (text, id) in text order (bytes compared, a prefix
    // first), ids breaking ties.
    uint32_t index(PAGE_FILE& file) const {
        struct KEY {
            std::string_view text;
            int64_t id;
        };
        std::vector<KEY> order;
        order.reserve(size());
        for (size_t k = 0; k < size(); ++k) order.push_back({at(k), first + static_cast<int64_t>(k)});
        std::sort(order.begin(), order.end(), [](const KEY& a, const KEY& b) {
            const int c = a.text.compare(b.text);
            return c < 0 || (c == 0 && a.id < b.id);
        });
        return build_index(file, order.size(), [&](size_t k, std::vector<uint8_t>& out) {
            VALUE v[2] = {{VALUE::TEXT, 0, order[k].text}, {VALUE::INT, order[k].id, {}}};
            encode_record(out, v, 2);
        });
    }
};

// The values the instance type column (declared int) keeps of the type
// names as SQLite stores a bound text there: a text that reads as a number
// becomes that number. Only a text with a digit can; those are put through
// SQLite itself.
std::vector<VALUE> inst_type_values(const std::vector<std::string>& types, size_t first) {
    std::vector<VALUE> out;
    bool digits = false;
    for (size_t k = first; k < types.size(); ++k) {
        out.push_back({VALUE::TEXT, 0, types[k], 0});
        digits = digits || types[k].find_first_of("0123456789") != std::string::npos;
    }
    if (!digits) return out;
    std::string error;
    std::unique_ptr<SQLite::Database> db = sqdb_open(":memory:", SQDB_MODE::READ_WRITE_ONE_THREAD, &error);
    if (!db) throw std::runtime_error(error);
    db->exec("CREATE TABLE T ( V int )");
    SQLite::Statement put(*db, "INSERT INTO T ( rowid, V ) values (?, ?)");
    SQLite::Statement get(*db, "SELECT typeof(V), V FROM T WHERE rowid = ?");
    for (size_t k = 0; k < out.size(); ++k) {
        if (out[k].text.find_first_of("0123456789") == std::string_view::npos) continue;
        put.bind(1, static_cast<int64_t>(k));
        put.bind(2, types[first + k]);
        put.exec();
        put.reset();
        get.bind(1, static_cast<int64_t>(k));
        if (!get.executeStep()) throw std::runtime_error("an instance type name was not kept");
        const std::string kind = get.getColumn(0).getString();
        if (kind == "integer") out[k] = {VALUE::INT, get.getColumn(1).getInt64(), {}, 0};
        else if (kind == "real") out[k] = {VALUE::REAL, 0, {}, get.getColumn(1).getDouble()};
        get.reset();
    }
    return out;
}

// The rows of the tables finalisation fills (instance type names,
// hierarchy sizes, path strings, reason strings) and their B-trees.
struct FINAL_ROWS {
    std::vector<VALUE> types;
    std::span<const NLUTIL_HIER_SIZE> sizes;
    TEXTS strings, reasons;

    // Takes the rows of t; false when a text of theirs is too long for a
    // page (the tables are then left to SQLite).
    bool take(const NLUTIL_FINAL_TABLES& t, uint32_t page_size) {
        const size_t first = NLUTIL_SWEEP_RECORD_TABLES::first_id_to_write;
        const std::vector<std::string>& type_names = t.tables->inst_types();
        for (size_t k = first; k < type_names.size(); ++k)
            if (2 + static_cast<size_t>(varint_len(type_names[k].size() * 2 + 13)) + type_names[k].size() >
                max_local(page_size, true))
                return false;
        sizes = t.sizes;
        strings.first = reasons.first = static_cast<int64_t>(first);
        std::string text;
        const size_t paths = t.tables->num_paths();
        for (size_t id = first; id < paths; ++id) {
            t.tables->get_hpath_string(text, static_cast<uint32_t>(id));
            // The top's own path has no text.
            strings.add(text.empty() ? std::string_view("top-level") : std::string_view(text));
        }
        const std::vector<std::string>& reason_texts = t.tables->reasons();
        for (size_t id = first; id < reason_texts.size(); ++id) reasons.add(reason_texts[id]);
        if (!strings.fits(page_size) || !reasons.fits(page_size)) return false;
        types = inst_type_values(type_names, first);
        return true;
    }

    // The root page of the named table or index (0 for a name not here).
    uint32_t tree(PAGE_FILE& file, const std::string& name) const {
        if (name == "INST_TYPE_NAME") {
            size_t k = 0;
            return build_table(file, types.size(), [&](std::vector<uint8_t>& rec) {
                VALUE v[2] = {{}, types[k]};
                encode_record(rec, v, 2);
                return static_cast<int64_t>(++k);
            });
        }
        // The sizes from the last to the first.
        if (name == "HIER_SIZE") {
            size_t k = 0;
            return build_table(file, sizes.size(), [&](std::vector<uint8_t>& rec) {
                const NLUTIL_HIER_SIZE& z = sizes[sizes.size() - 1 - k];
                const int64_t v[10] = {u32(z.m_hpath), u32(z.m_entity), z.m_local_percent, z.m_full_percent,
                                       z.m_local_pre, z.m_full_pre, z.m_local_post, z.m_full_post,
                                       u32(z.m_hpath_type), z.m_encrypted ? 1 : 0};
                rec.resize(2 + 9 * 11);
                rec.resize(put_int_record(rec.data(), v, 10, true));
                return static_cast<int64_t>(++k);
            });
        }
        if (name == "IDX_HIERARCHY_BEFORE_AFTER_SIZE") {
            std::vector<std::array<int64_t, 2>> keys;
            keys.reserve(sizes.size());
            for (size_t k = 0; k < sizes.size(); ++k)
                keys.push_back({u32(sizes[sizes.size() - 1 - k].m_hpath), static_cast<int64_t>(k + 1)});
            std::sort(keys.begin(), keys.end());
            INDEX_TREE<2> tree(file);
            for (const auto& key : keys) tree.add(key);
            return tree.finish();
        }
        if (name == "STRING_TABLE") return strings.table(file);
        if (name == "IDX_NLUTIL_STRING_TABLE") return strings.index(file);
        if (name == "REASON_STRING_TABLE") return reasons.table(file);
        if (name == "IDX_NLUTIL_REASON_STRING_TABLE") return reasons.index(file);
        return 0;
    }
};

}  // namespace

struct NLUTIL_RECORDS_FILE_BUILDER::IMPL {
    // in_order: the rows come in record-id order from batch to batch (as
    // a sweep hands them over), so the indexes keyed by record id go to
    // their pages as the rows come; otherwise every index is sorted at the
    // end.
    IMPL(std::FILE* out, uint32_t page_size, bool ordered)
        : file(checked_start(out, page_size), page_size),
          schema(schema_rows()),
          in_order(ordered),
          records(file),
          related(file),
          roots(file),
          buses(file),
          related_idx(file),
          roots_idx(file),
          bus_id_idx(file),
          hpath_idx(file),
          bus_hpath_idx(file) {
        if (in_order) hpath_ahead = std::make_unique<INDEX_TREE<4>>(file);
    }

    using KEY2 = std::array<int64_t, 2>;
    // HPATH, OBJECT_NAME, OBJECT_TYPE, rowid, compared as the columns hold
    // them (two signed, one unsigned, one signed 32-bit value): packed into
    // two unsigned words whose order is the columns' order (the signed
    // values with their sign bit flipped), so a comparison is two word
    // compares.
    struct KEY4 {
        uint64_t hi, lo;
        KEY4(int32_t hpath, int32_t name, uint32_t type, int32_t id)
            : hi(uint64_t{flip(hpath)} << 32 | flip(name)), lo(uint64_t{type} << 32 | flip(id)) {}
        static uint32_t flip(int32_t v) { return static_cast<uint32_t>(v) ^ 0x80000000u; }
        static int64_t unflip(uint64_t v) { return static_cast<int32_t>(static_cast<uint32_t>(v) ^ 0x80000000u); }
        bool operator<(const KEY4& o) const { return hi < o.hi || (hi == o.hi && lo < o.lo); }
        bool operator==(const KEY4& o) const = default;
    };
    static std::array<int64_t, 4> ints(const KEY4& k) {
        return {KEY4::unflip(k.hi >> 32), KEY4::unflip(k.hi), static_cast<int64_t>(k.lo >> 32), KEY4::unflip(k.lo)};
    }

    void add_record(const NLUTIL_SWEPT_RECORD& r) {
        add_record(NLUTIL_RECORD_ROW::of(r));
    }
    void add_record(const NLUTIL_RECORD_ROW& r) {
        const int64_t v[8] = {u32(static_cast<uint32_t>(r.m_obj_type)), i32(r.m_hpath_id), r.m_object_name_id,
                              u32(static_cast<uint32_t>(r.m_sweep_type)), u32(r.m_reason_id), u32(r.m_inst_type_id),
                              r.m_encrypted ? 1 : 0, r.m_bus_record_id};
        uint8_t rec[2 + 9 * 8];
        const int32_t id = static_cast<int32_t>(r.m_record_id);
        records.add(id, rec, put_int_record(rec, v, 8, true), "UNIQUE constraint failed: SWEEP_RECORD.RECORD_ID");
        hpath_keys.emplace_back(static_cast<int32_t>(r.m_hpath_id), r.m_object_name_id,
                                static_cast<uint32_t>(r.m_obj_type), id);
        const KEY2 bus_key{r.m_bus_record_id, id};
        // With the rows in order the entries without a bus (-1, below every
        // bus record id) come in order too; the others wait for the end.
        if (in_order && r.m_bus_record_id == -1) bus_id_idx.add(bus_key);
        else bus_id_keys.push_back(bus_key);
    }
    void add_related(uint32_t id, uint32_t related_id) {
        const int64_t v[2] = {i32(id), i32(related_id)};
        uint8_t rec[2 + 9 * 2];
        const int64_t pk = static_cast<int64_t>(related.rows()) + 1;
        related.add(pk, rec, put_int_record(rec, v, 2, true), "");
        index2(related_idx, related_keys, {i32(id), pk});
    }
    void add_root(uint32_t id, uint32_t root) {
        const int64_t v[2] = {u32(id), u32(root)};
        uint8_t rec[2 + 9 * 2];
        const int64_t pk = static_cast<int64_t>(roots.rows()) + 1;
        roots.add(pk, rec, put_int_record(rec, v, 2, true), "");
        index2(roots_idx, roots_keys, {u32(id), pk});
    }
    void add_bus(const NLUTIL_BUS_RECORD& b) {
        const int64_t v[3] = {i32(b.m_hpath_id), i32(b.m_name_id), u32(b.m_obj_type)};
        uint8_t rec[2 + 9 * 3];
        const int64_t pk = static_cast<int64_t>(buses.rows()) + 1;
        buses.add(pk, rec, put_int_record(rec, v, 3, true), "");
        bus_hpath_keys.emplace_back(static_cast<int32_t>(b.m_hpath_id), static_cast<int32_t>(b.m_name_id),
                                    b.m_obj_type, static_cast<int32_t>(pk));
    }
    void index2(INDEX_TREE<2>& tree, NLUTIL_RECORD_LIST<KEY2>& keys, const KEY2& key) {
        if (in_order) tree.add(key);
        else keys.push_back(key);
    }
    // The keys of the last batch are sorted into a run of their own, and
    // the last run is merged into the one before while it is at least half
    // as long (all runs at the end): the sort of the whole index is spread
    // over the batches, every key is moved a logarithmic number of times,
    // and runs already in order (batches in path order) merge for nothing.
    void end_batch(bool last = false) {
        if (hpath_sorted < hpath_keys.size()) {
            // A batch's records mostly come in path and name order already.
            const auto first = hpath_keys.begin() + static_cast<std::ptrdiff_t>(hpath_sorted);
            if (!std::is_sorted(first, hpath_keys.end())) std::sort(first, hpath_keys.end());
            if (hpath_ahead) {
                // While every batch's keys come after those before, the
                // index is built as they come, its leaves written with the
                // rows; a batch that reaches back ends that, and the pages
                // of its leaves go to the pages written after.
                if (hpath_ahead->entries() && !(hpath_ahead->last() < ints(*first))) {
                    file.give_back(hpath_ahead->drop());
                    hpath_ahead.reset();
                } else
                    for (auto k = first; k != hpath_keys.end(); ++k) hpath_ahead->add(ints(*k));
            }
            hpath_runs.push_back(hpath_sorted);
            hpath_sorted = hpath_keys.size();
        }
        while (hpath_runs.size() > 1) {
            const size_t top = hpath_runs.back(), below = hpath_runs[hpath_runs.size() - 2];
            if (!last && 2 * (hpath_keys.size() - top) < top - below) break;
            const auto mid = hpath_keys.begin() + static_cast<std::ptrdiff_t>(top);
            if (*mid < *(mid - 1))
                std::inplace_merge(std::upper_bound(hpath_keys.begin() + static_cast<std::ptrdiff_t>(below), mid, *mid),
                                   mid, hpath_keys.end());
            hpath_runs.pop_back();
        }
    }

    // The batch tables' B-trees: their last leaves, the indexes sorted at
    // the end and every upper level (the rows have all come).
    void finish_rows() {
        if (rows_finished) return;
        end_batch(true);
        auto sorted_into = [](auto& tree, auto& keys, auto&& to_ints) {
            if (!std::is_sorted(keys.begin(), keys.end())) std::sort(keys.begin(), keys.end());
            for (const auto& k : keys) tree.add(to_ints(k));
            keys.clear();
            keys.shrink_to_fit();
            return tree.finish();
        };
        auto same = [](const KEY2& k) { return k; };
        for (const SCHEMA_ROW& s : schema) {
            const std::string& n = s.name;
            uint32_t page = 0;
            if (n == "SWEEP_RECORD") page = records.finish();
            else if (n == "RELATED_RECORD") page = related.finish();
            else if (n == "ROOT_RELATED_RECORD") page = roots.finish();
            else if (n == "BUS_RECORD") page = buses.finish();
            else if (n == "IDX_HPATH_OBJECT_TYPE")
                page = hpath_ahead ? hpath_ahead->finish() : sorted_into(hpath_idx, hpath_keys, ints);
            else if (n == "IDX_BUS_ID") page = sorted_into(bus_id_idx, bus_id_keys, same);
            else if (n == "IDX_RELATED_RECORD_ID") page = sorted_into(related_idx, related_keys, same);
            else if (n == "IDX_ROOT_RELATED_RECORD_ID") page = sorted_into(roots_idx, roots_keys, same);
            else if (n == "IDX_BUS_HPATH_OBJECT_TYPE") page = sorted_into(bus_hpath_idx, bus_hpath_keys, ints);
            else continue;
            root_pages[n] = page;
        }
        rows_finished = true;
    }

    // The rest after the batch tables: the tables finalisation fills (from
    // t, or empty without it or when a text of theirs does not fit a page),
    // the sequence rows and the schema.
    void finish(const NLUTIL_FINAL_TABLES* t) {
        finish_rows();
        FINAL_ROWS f;
        finals = t && f.take(*t, file.page_size());
        for (const SCHEMA_ROW& s : schema) {
            const std::string& n = s.name;
            if (n == "sqlite_sequence" || root_pages.count(n)) continue;
            uint32_t page = finals ? f.tree(file, n) : 0;
            if (!page) page = s.type == "table" ? TABLE_TREE(file).finish() : INDEX_TREE<1>(file).finish();
            root_pages[n] = page;
        }
        // The autoincrement tables with rows, in the order a batch fills
        // them in and finalisation after, and their last rowids.
        std::vector<std::pair<std::string, int64_t>> sequence;
        if (related.rows()) sequence.emplace_back("RELATED_RECORD", static_cast<int64_t>(related.rows()));
        if (buses.rows()) sequence.emplace_back("BUS_RECORD", static_cast<int64_t>(buses.rows()));
        if (roots.rows()) sequence.emplace_back("ROOT_RELATED_RECORD", static_cast<int64_t>(roots.rows()));
        if (finals && !f.types.empty()) sequence.emplace_back("INST_TYPE_NAME", static_cast<int64_t>(f.types.size()));
        if (finals && !f.sizes.empty()) sequence.emplace_back("HIER_SIZE", static_cast<int64_t>(f.sizes.size()));
        size_t seq_at = 0;
        root_pages["sqlite_sequence"] = build_table(file, sequence.size(), [&](std::vector<uint8_t>& rec) {
            const auto& [name, last] = sequence[seq_at++];
            VALUE s[2] = {{VALUE::TEXT, 0, name}, {VALUE::INT, last, {}}};
            encode_record(rec, s, 2);
            return static_cast<int64_t>(seq_at);
        });
        if (file.pages_given_back()) throw std::logic_error("pages of a dropped index are left over in the file");
        write_first_page(root_pages);
    }

    // Page 1: the file header, then the schema table: its one leaf, or the
    // parent of its leaves when the rows take more than the page.
    void write_first_page(const std::map<std::string, uint32_t>& root_pages) {
        const uint32_t page_size = file.page_size();
        std::vector<uint8_t> record;
        size_t schema_at = 0;
        auto schema_row = [&](std::vector<uint8_t>& rec) {
            const SCHEMA_ROW& s = schema[schema_at++];
            VALUE c[5] = {{VALUE::TEXT, 0, s.type},
                          {VALUE::TEXT, 0, s.name},
                          {VALUE::TEXT, 0, s.table},
                          {VALUE::INT, root_pages.at(s.name), {}},
                          {VALUE::TEXT, 0, s.sql}};
            encode_record(rec, c, 5);
            return static_cast<int64_t>(schema_at);
        };
        PAGE first(page_size, 100);
        first.start(TABLE_LEAF);
        std::vector<uint8_t> cell;
        bool one_leaf = true;
        for (size_t k = 0; k < schema.size() && one_leaf; ++k) {
            record.clear();
            schema_row(record);
            cell.resize(18 + record.size());
            uint8_t* p = put_varint(cell.data(), record.size());
            p = put_varint(p, k + 1);
            std::memcpy(p, record.data(), record.size());
            const size_t size = static_cast<size_t>(p - cell.data()) + record.size();
            if (first.fits(size)) first.add(cell.data(), size);
            else one_leaf = false;
        }
        if (one_leaf) {
            first.finish();
        } else {
            schema_at = 0;
            const std::vector<CHILD> leaves = table_leaves(file, schema.size(), schema_row);
            first.start(TABLE_INTERIOR);
            uint8_t c[13];
            for (size_t k = 0; k + 1 < leaves.size(); ++k) {
                put_be(c, leaves[k].page, 4);
                const size_t size = static_cast<size_t>(put_varint(c + 4, static_cast<uint64_t>(leaves[k].key)) - c);
                if (!first.fits(size)) throw std::runtime_error("the schema does not fit the first page");
                first.add(c, size);
            }
            first.finish(leaves.back().page);
        }
        uint8_t* h = first.data();
        std::memcpy(h, "SQLite format 3", 16);
        put_be(h + 16, page_size == 65536 ? 1 : page_size, 2);
        h[18] = 1;  // rollback journal, both versions
        h[19] = 1;
        h[20] = 0;  // no reserved bytes
        h[21] = 64;
        h[22] = 32;
        h[23] = 32;
        put_be(h + 24, 1, 4);                 // change counter
        put_be(h + 28, file.num_pages(), 4);  // pages
        put_be(h + 40, 1, 4);                 // schema cookie
        put_be(h + 44, 4, 4);                 // schema format
        put_be(h + 56, 1, 4);                 // UTF-8
        put_be(h + 60, static_cast<uint32_t>(nlutil_sweep_records_schema_version()), 4);
        put_be(h + 92, 1, 4);  // the page count is valid for change 1
        put_be(h + 96, static_cast<uint32_t>(sqlite3_libversion_number()), 4);
        file.write_first(h);
    }

    PAGE_FILE file;
    std::vector<SCHEMA_ROW> schema;
    bool in_order;
    TABLE_TREE records, related, roots, buses;
    INDEX_TREE<2> related_idx, roots_idx, bus_id_idx;
    INDEX_TREE<4> hpath_idx, bus_hpath_idx;
    NLUTIL_RECORD_LIST<KEY4> hpath_keys, bus_hpath_keys;
    // The hpath index built batch by batch while the batches come in its
    // order (hpath_keys are kept for the case that ends it).
    std::unique_ptr<INDEX_TREE<4>> hpath_ahead;
    size_t hpath_sorted = 0;
    // Where each sorted run of hpath_keys starts.
    std::vector<size_t> hpath_runs;
    NLUTIL_RECORD_LIST<KEY2> related_keys, roots_keys, bus_id_keys;
    // The root pages of the trees laid down so far.
    std::map<std::string, uint32_t> root_pages;
    bool rows_finished = false;
    // Whether finish wrote the tables finalisation fills.
    bool finals = false;
};

namespace {

std::string build_error(const std::exception& e) {
    return std::string("Fail to write the sweep records database because: ") + e.what();
}

}  // namespace

NLUTIL_RECORDS_FILE_BUILDER::NLUTIL_RECORDS_FILE_BUILDER(std::FILE* out, uint32_t page_size) {
    try {
        m = std::make_unique<IMPL>(out, page_size, true);
    } catch (const std::exception& e) {
        m_error = build_error(e);
    }
}

NLUTIL_RECORDS_FILE_BUILDER::~NLUTIL_RECORDS_FILE_BUILDER() = default;

std::string NLUTIL_RECORDS_FILE_BUILDER::add(const std::vector<NLUTIL_SWEPT_RECORD>& records,
                                             const std::vector<NLUTIL_BUS_RECORD>& bus_records,
                                             const std::vector<std::pair<uint32_t, uint32_t>>& root_pairs) {
    NLUTIL_RECORD_BATCH batch;
    for (const NLUTIL_SWEPT_RECORD& r : records) batch.push(r);
    return add(batch, bus_records, root_pairs);
}

std::string NLUTIL_RECORDS_FILE_BUILDER::add(const NLUTIL_RECORD_BATCH& records,
                                             const std::vector<NLUTIL_BUS_RECORD>& bus_records,
                                             const std::vector<std::pair<uint32_t, uint32_t>>& root_pairs) {
    if (!m_error.empty()) return m_error;
    if (!m) return m_error = "Fail to write the sweep records database because: it is already written";
    if (!records.runs.empty())
        return m_error = "Fail to write the sweep records database because: records queued to be named were not named";
    try {
        for (const NLUTIL_RECORD_ROW& r : records.records) m->add_record(r);
        for (size_t k = 0; k < records.records.size(); ++k)
            for (uint32_t at = records.begin(k); at < records.related_end[k]; ++at)
                m->add_related(records.records[k].m_record_id, records.related[at]);
        for (const NLUTIL_BUS_RECORD& b : bus_records) m->add_bus(b);
        for (const auto& [id, root] : root_pairs) m->add_root(id, root);
        m->end_batch();
    } catch (const std::exception& e) {
        m_error = build_error(e);
        m.reset();
    }
    return m_error;
}

void NLUTIL_RECORDS_FILE_BUILDER::expect(size_t n) {
    if (!m || n <= m->hpath_keys.capacity()) return;
    try {
        m->hpath_keys.reserve(n);
    } catch (const std::bad_alloc&) {
        // The list grows as the records come.
    }
}

std::string NLUTIL_RECORDS_FILE_BUILDER::finish_rows() {
    if (!m_error.empty()) return m_error;
    if (!m) return m_error = "Fail to write the sweep records database because: it is already written";
    try {
        m->finish_rows();
    } catch (const std::exception& e) {
        m_error = build_error(e);
        m.reset();
    }
    return m_error;
}

std::string NLUTIL_RECORDS_FILE_BUILDER::finish(const NLUTIL_FINAL_TABLES* final_tables) {
    if (!m_error.empty()) return m_error;
    if (!m) return m_error = "Fail to write the sweep records database because: it is already written";
    try {
        m->finish(final_tables);
        m_final_tables = m->finals;
    } catch (const std::exception& e) {
        m_error = build_error(e);
    }
    m.reset();
    return m_error;
}

std::string nlutil_build_sweep_records_file(std::FILE* out, const NLUTIL_RECORD_ROWS& rows, uint32_t page_size) {
    try {
        NLUTIL_RECORDS_FILE_BUILDER::IMPL b(out, page_size, false);
        // The records in record-id order (a repeated id fails as its insert
        // would); the rows of the tables keyed by an autoincrement PK in the
        // order they were handed over, as a new table's inserts number them.
        std::vector<const NLUTIL_SWEPT_RECORD*> by_id;
        for (const auto& batch : rows.batches)
            for (const NLUTIL_SWEPT_RECORD& r : batch) by_id.push_back(&r);
        std::stable_sort(by_id.begin(), by_id.end(), [](const NLUTIL_SWEPT_RECORD* a, const NLUTIL_SWEPT_RECORD* c) {
            return static_cast<int32_t>(a->m_record_id) < static_cast<int32_t>(c->m_record_id);
        });
        for (const NLUTIL_SWEPT_RECORD* r : by_id) b.add_record(*r);
        for (const auto& batch : rows.batches)
            for (const NLUTIL_SWEPT_RECORD& r : batch)
                for (uint32_t id : r.m_related_records) b.add_related(r.m_record_id, id);
        for (const NLUTIL_BUS_RECORD& bus : rows.buses) b.add_bus(bus);
        for (const auto& [id, root] : rows.roots) b.add_root(id, root);
        b.finish(nullptr);
    } catch (const std::exception& e) {
        return build_error(e);
    }
    return {};
}
