// The records database file built whole from the rows of the batch tables:
// the schema rows in the order of the records DDL, each table's B-tree and
// each index's B-tree laid down bottom-up from rows in key order, and empty
// tables for what finalisation adds through SQLite. Inserting row by row
// through SQLite costs a B-tree descent per row and per index entry; here a
// row costs its encoding and an index entry its share of one sort.
#include <sqlite3.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <map>
#include <stdexcept>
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
uint8_t* put_varint(uint8_t* p, uint64_t v) {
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

void put_be(uint8_t* p, uint64_t v, int bytes) {
    for (int i = bytes - 1; i >= 0; --i) {
        p[i] = static_cast<uint8_t>(v);
        v >>= 8;
    }
}

// A value of a record: an integer, a text or NULL.
struct VALUE {
    enum KIND : uint8_t { NUL, INT, TEXT } kind = NUL;
    int64_t i = 0;
    const std::string* text = nullptr;
};

// Serial type and body size of an integer (0 and 1 take no body).
std::pair<uint32_t, int> int_serial(int64_t v) {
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
        else types[k] = static_cast<uint32_t>(v.text->size() * 2 + 13), bodies[k] = static_cast<int>(v.text->size());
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
        } else if (v.kind == VALUE::TEXT && !v.text->empty()) {
            std::memcpy(p, v.text->data(), v.text->size());
        }
        p += bodies[k];
    }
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
    uint32_t append(const uint8_t* page) {
        write(page);
        return m_next++;
    }
    uint32_t num_pages() const { return m_next - 1; }
    void write_first(const uint8_t* page) {
        if (std::fflush(m_file) != 0 || std::fseek(m_file, 0, SEEK_SET) != 0) throw std::runtime_error("cannot seek");
        write(page);
        if (std::fflush(m_file) != 0) throw std::runtime_error("cannot write the database file");
    }

private:
    void write(const uint8_t* page) {
        if (std::fwrite(page, 1, m_size, m_file) != m_size) throw std::runtime_error("cannot write the database file");
    }
    std::FILE* m_file;
    uint32_t m_size;
    uint32_t m_next = 2;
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

// An index B-tree from n entries in key order, entry(k, out) encoding
// entry k into out: every entry once, those between two children in the
// parent. The root page.
template <typename ENTRY>
uint32_t build_index(PAGE_FILE& file, size_t n, ENTRY&& entry) {
    const uint32_t u = file.page_size();
    PAGE page(u, 0);
    std::vector<uint8_t> e, cell;
    auto encode = [&](size_t k) {
        e.clear();
        entry(k, e);
        if (e.size() > max_local(u, false)) throw std::runtime_error("an index entry too large for its page");
    };
    auto leaf_cell = [&](size_t k) {
        encode(k);
        cell.resize(9 + e.size());
        uint8_t* p = put_varint(cell.data(), e.size());
        std::memcpy(p, e.data(), e.size());
        return std::max<size_t>(4, static_cast<size_t>(p - cell.data()) + e.size());
    };
    auto interior_cell = [&](uint32_t child, size_t k) {
        encode(k);
        cell.resize(13 + e.size());
        put_be(cell.data(), child, 4);
        uint8_t* p = put_varint(cell.data() + 4, e.size());
        std::memcpy(p, e.data(), e.size());
        return static_cast<size_t>(p - cell.data()) + e.size();
    };
    // children[k] and, between children k and k+1, the entry dividers[k].
    std::vector<uint32_t> children;
    std::vector<size_t> dividers;
    size_t i = 0;
    page.start(INDEX_LEAF);
    while (i < n) {
        page.start(INDEX_LEAF);
        size_t j = i;
        while (j < n) {
            const size_t size = leaf_cell(j);
            if (!page.fits(size)) break;
            page.add(cell.data(), size);
            ++j;
        }
        if (j == i || (j + 1 == n && page.cells() < 2))
            throw std::runtime_error("index entries too large for their pages");
        if (j + 1 == n) {
            // The entry that did not fit is the last: the leaf's own last
            // entry goes up instead and that one starts the next leaf.
            page.start(INDEX_LEAF);
            for (size_t k = i; k + 1 < j; ++k) page.add(cell.data(), leaf_cell(k));
            --j;
        }
        children.push_back(file.append(page.finish()));
        if (j < n) dividers.push_back(j);
        i = j + 1;
    }
    if (children.empty()) return file.append(page.finish());
    while (children.size() > 1) {
        std::vector<uint32_t> up_children;
        std::vector<size_t> up_dividers;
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
            if (b + 1 < children.size()) up_dividers.push_back(dividers[b]);
            a = b + 1;
        }
        children.swap(up_children);
        dividers.swap(up_dividers);
    }
    return children.front();
}

// Encodes an index entry of integer columns (the key columns, the rowid).
template <size_t N>
void encode_ints(std::vector<uint8_t>& out, const std::array<int64_t, N>& values) {
    VALUE v[N];
    for (size_t c = 0; c < N; ++c) v[c] = {VALUE::INT, values[c], nullptr};
    encode_record(out, v, N);
}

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

// An index from its keys (sorted here unless they already are): to_ints(key)
// gives the entry's integer columns.
template <typename KEY, typename TO_INTS>
uint32_t index_of(PAGE_FILE& file, std::vector<KEY>& keys, TO_INTS&& to_ints) {
    if (!std::is_sorted(keys.begin(), keys.end())) std::sort(keys.begin(), keys.end());
    return build_index(file, keys.size(),
                       [&](size_t k, std::vector<uint8_t>& out) { encode_ints(out, to_ints(keys[k])); });
}

}  // namespace

std::string nlutil_build_sweep_records_file(std::FILE* out, const NLUTIL_RECORD_ROWS& rows, uint32_t page_size) {
    try {
        if (page_size < 512 || page_size > 65536 || (page_size & (page_size - 1)))
            throw std::runtime_error("page size " + std::to_string(page_size) + " is not a power of two in 512-65536");
        if (std::fseek(out, 0, SEEK_SET) != 0) throw std::runtime_error("cannot seek");
        PAGE_FILE file(out, page_size);
        const std::vector<SCHEMA_ROW> schema = schema_rows();

        // The records in the order they were handed over, and in record-id
        // order (a repeated id fails as its insert would).
        using REC = const NLUTIL_SWEPT_RECORD*;
        std::vector<REC> handed;
        size_t num_related = 0;
        for (const auto& batch : rows.batches)
            for (const NLUTIL_SWEPT_RECORD& r : batch) {
                handed.push_back(&r);
                num_related += r.m_related_records.size();
            }
        auto id_of = [](REC r) { return static_cast<int32_t>(r->m_record_id); };
        auto by_id = [&](REC a, REC b) { return id_of(a) < id_of(b); };
        std::vector<REC> sorted_copy;
        const std::vector<REC>* by_record = &handed;
        if (!std::is_sorted(handed.begin(), handed.end(), by_id)) {
            sorted_copy = handed;
            std::stable_sort(sorted_copy.begin(), sorted_copy.end(), by_id);
            by_record = &sorted_copy;
        }
        for (size_t k = 1; k < by_record->size(); ++k)
            if (id_of((*by_record)[k]) == id_of((*by_record)[k - 1]))
                throw std::runtime_error("UNIQUE constraint failed: SWEEP_RECORD.RECORD_ID");

        // The autoincrement tables with rows: (rank, last rowid). Their
        // sequence rows follow the order a batch fills them in.
        std::map<std::string, std::pair<size_t, int64_t>> sequence;
        if (num_related) sequence["RELATED_RECORD"] = {0, static_cast<int64_t>(num_related)};
        if (!rows.buses.empty()) sequence["BUS_RECORD"] = {1, static_cast<int64_t>(rows.buses.size())};
        if (!rows.roots.empty()) sequence["ROOT_RELATED_RECORD"] = {2, static_cast<int64_t>(rows.roots.size())};

        VALUE v[9];
        auto table = [&](const std::string& name) -> uint32_t {
            if (name == "SWEEP_RECORD") {
                size_t k = 0;
                return build_table(file, by_record->size(), [&](std::vector<uint8_t>& rec) {
                    const NLUTIL_SWEPT_RECORD& r = *(*by_record)[k++];
                    v[0] = {};
                    v[1] = {VALUE::INT, static_cast<uint32_t>(r.m_obj_type), nullptr};
                    v[2] = {VALUE::INT, static_cast<int32_t>(r.m_hpath_id), nullptr};
                    v[3] = {VALUE::INT, r.m_object_name_id, nullptr};
                    v[4] = {VALUE::INT, static_cast<uint32_t>(r.m_sweep_type), nullptr};
                    v[5] = {VALUE::INT, r.m_reason_id, nullptr};
                    v[6] = {VALUE::INT, r.m_inst_type_id, nullptr};
                    v[7] = {VALUE::INT, r.m_encrypted ? 1 : 0, nullptr};
                    v[8] = {VALUE::INT, r.m_bus_record_id, nullptr};
                    encode_record(rec, v, 9);
                    return static_cast<int64_t>(id_of(&r));
                });
            }
            // The tables keyed by an autoincrement PK take rowids 1, 2, ...
            // in the order their rows were handed over, as a new table's
            // inserts do.
            if (name == "RELATED_RECORD") {
                size_t rec_at = 0, rel_at = 0, k = 0;
                return build_table(file, num_related, [&](std::vector<uint8_t>& rec) {
                    while (rel_at >= handed[rec_at]->m_related_records.size()) ++rec_at, rel_at = 0;
                    v[0] = {};
                    v[1] = {VALUE::INT, id_of(handed[rec_at]), nullptr};
                    v[2] = {VALUE::INT, static_cast<int32_t>(handed[rec_at]->m_related_records[rel_at++]), nullptr};
                    encode_record(rec, v, 3);
                    return static_cast<int64_t>(++k);
                });
            }
            if (name == "ROOT_RELATED_RECORD") {
                size_t k = 0;
                return build_table(file, rows.roots.size(), [&](std::vector<uint8_t>& rec) {
                    v[0] = {};
                    v[1] = {VALUE::INT, rows.roots[k].first, nullptr};
                    v[2] = {VALUE::INT, rows.roots[k].second, nullptr};
                    encode_record(rec, v, 3);
                    return static_cast<int64_t>(++k);
                });
            }
            if (name == "BUS_RECORD") {
                size_t k = 0;
                return build_table(file, rows.buses.size(), [&](std::vector<uint8_t>& rec) {
                    const NLUTIL_BUS_RECORD& b = rows.buses[k];
                    v[0] = {};
                    v[1] = {VALUE::INT, static_cast<int32_t>(b.m_hpath_id), nullptr};
                    v[2] = {VALUE::INT, static_cast<int32_t>(b.m_name_id), nullptr};
                    v[3] = {VALUE::INT, b.m_obj_type, nullptr};
                    encode_record(rec, v, 4);
                    return static_cast<int64_t>(++k);
                });
            }
            return build_table(file, 0, [](std::vector<uint8_t>&) { return int64_t(0); });
        };
        using KEY4 = std::tuple<int32_t, int32_t, uint32_t, int32_t>;
        auto ints4 = [](const KEY4& k) {
            return std::array<int64_t, 4>{std::get<0>(k), std::get<1>(k), std::get<2>(k), std::get<3>(k)};
        };
        auto ints2 = [](const auto& k) { return std::array<int64_t, 2>{k.first, k.second}; };
        auto index = [&](const std::string& name) -> uint32_t {
            if (name == "IDX_HPATH_OBJECT_TYPE") {
                std::vector<KEY4> keys;
                keys.reserve(handed.size());
                for (REC r : *by_record)
                    keys.emplace_back(static_cast<int32_t>(r->m_hpath_id), r->m_object_name_id,
                                      static_cast<uint32_t>(r->m_obj_type), id_of(r));
                return index_of(file, keys, ints4);
            }
            if (name == "IDX_BUS_ID") {
                std::vector<std::pair<int32_t, int32_t>> keys;
                keys.reserve(handed.size());
                for (REC r : *by_record) keys.emplace_back(r->m_bus_record_id, id_of(r));
                return index_of(file, keys, ints2);
            }
            if (name == "IDX_RELATED_RECORD_ID") {
                std::vector<std::pair<int32_t, uint32_t>> keys;
                keys.reserve(num_related);
                for (REC r : handed)
                    for (size_t j = 0; j < r->m_related_records.size(); ++j)
                        keys.emplace_back(id_of(r), static_cast<uint32_t>(keys.size() + 1));
                return index_of(file, keys, ints2);
            }
            if (name == "IDX_ROOT_RELATED_RECORD_ID") {
                std::vector<std::pair<uint32_t, uint32_t>> keys;
                keys.reserve(rows.roots.size());
                for (const auto& p : rows.roots) keys.emplace_back(p.first, static_cast<uint32_t>(keys.size() + 1));
                return index_of(file, keys, ints2);
            }
            if (name == "IDX_BUS_HPATH_OBJECT_TYPE") {
                std::vector<KEY4> keys;
                keys.reserve(rows.buses.size());
                for (const NLUTIL_BUS_RECORD& b : rows.buses)
                    keys.emplace_back(static_cast<int32_t>(b.m_hpath_id), static_cast<int32_t>(b.m_name_id),
                                      b.m_obj_type, static_cast<int32_t>(keys.size() + 1));
                return index_of(file, keys, ints4);
            }
            return build_index(file, 0, [](size_t, std::vector<uint8_t>&) {});
        };
        std::map<std::string, uint32_t> roots;
        for (const SCHEMA_ROW& s : schema) {
            if (s.name == "sqlite_sequence") continue;
            roots[s.name] = s.type == "table" ? table(s.name) : index(s.name);
        }
        std::vector<std::pair<size_t, std::string>> seq_order;
        for (const auto& [name, e] : sequence) seq_order.emplace_back(e.first, name);
        std::sort(seq_order.begin(), seq_order.end());
        size_t seq_at = 0;
        roots["sqlite_sequence"] = build_table(file, seq_order.size(), [&](std::vector<uint8_t>& rec) {
            const std::string& name = seq_order[seq_at++].second;
            VALUE s[2] = {{VALUE::TEXT, 0, &name}, {VALUE::INT, sequence.at(name).second, nullptr}};
            encode_record(rec, s, 2);
            return static_cast<int64_t>(seq_at);
        });

        // Page 1: the file header, then the schema table: its one leaf, or
        // the parent of its leaves when the rows take more than the page.
        std::vector<uint8_t> record;
        size_t schema_at = 0;
        auto schema_row = [&](std::vector<uint8_t>& rec) {
            const SCHEMA_ROW& s = schema[schema_at++];
            VALUE c[5] = {{VALUE::TEXT, 0, &s.type},
                          {VALUE::TEXT, 0, &s.name},
                          {VALUE::TEXT, 0, &s.table},
                          {VALUE::INT, roots.at(s.name), nullptr},
                          {VALUE::TEXT, 0, &s.sql}};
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
    } catch (const std::exception& e) {
        return std::string("Fail to write the sweep records database because: ") + e.what();
    }
    return {};
}
