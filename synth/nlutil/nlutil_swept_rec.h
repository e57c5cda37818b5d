// Swept records: why the sweep changed or removed each object. A change of
// one rule in one module is a group; it becomes one record per hierarchical
// occurrence of the module, linked to the records that caused it, and the
// records go to the SQLite database "sweep_records" in the design's run
// folder (written in batches, on the sweep's thread or a writer thread).
#pragma once

#include <boost/container/small_vector.hpp>
#include <boost/unordered/unordered_flat_map.hpp>

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <thread>
#include <tuple>
#include <unordered_map>
#include <utility>
#include <vector>

#include "ddm/ddm.h"
#include "dms/dms.h"
#include "mem/mem_large.h"
#include "nlutil_sweep.h"
#include "synth_nlutil.h"

namespace SQLite {
class Database;
}
class FIO_ATOMIC_FILE;

// Kinds of design-interface objects (display names in nlutil_dcl_object_type_name).
enum class DCL_OBJECT_TYPE : int32_t {
    UNKNOWN = 0,
    INSTANCE = 5,
    INSTANCE_BUS = 6,
    INST_PORT = 7,
    MOD_PORT = 8,
    PORT_BUS = 9,
    NET = 10,
    NET_BUS = 11,
};
NLUTIL_EXPORT const std::string& nlutil_dcl_object_type_name(int32_t type);

enum NLUTIL_SWEEP_TYPE : int32_t {
    NLUTIL_SWEEP_TYPE_MODIFIED = 0,
    NLUTIL_SWEEP_TYPE_STUCK_AT_CONSTANT = 1,
    NLUTIL_SWEEP_TYPE_WIRE = 2,
    NLUTIL_SWEEP_TYPE_LOST_FANOUT = 3,
    NLUTIL_SWEEP_TYPE_DISCONNECTED = 4,
};
NLUTIL_EXPORT const std::string& nlutil_sweep_type_name(int32_t type);

enum NLUTIL_HPATH_TYPE : uint8_t { NLUTIL_HPATH_USER = 0, NLUTIL_HPATH_PLEXUN = 1, NLUTIL_HPATH_CORVANT_IP = 2 };
NLUTIL_EXPORT const std::string& nlutil_hpath_type_name(int type);

using NLUTIL_ID_NAME_PAIRS = std::vector<std::pair<int32_t, int32_t>>;
// Storage of the group-id lists that outgrow their own room: blocks of a
// power of two bytes, 32 bytes to 16 KiB, carved from huge-page blocks and
// reused through a list of free blocks per size (kept for the process);
// larger ones from the heap. A sweep that removes most of a large design
// frees many small blocks of its own, and the heap sorts them at its next
// requests: the lists' requests paid for that. Safe from any thread.
NLUTIL_EXPORT void* nlutil_id_list_allocate(size_t bytes);
NLUTIL_EXPORT void nlutil_id_list_free(void* p, size_t bytes) noexcept;
template <typename T>
struct NLUTIL_ID_LIST_ALLOCATOR {
    using value_type = T;
    NLUTIL_ID_LIST_ALLOCATOR() noexcept = default;
    template <typename U>
    NLUTIL_ID_LIST_ALLOCATOR(const NLUTIL_ID_LIST_ALLOCATOR<U>&) noexcept {}
    T* allocate(size_t n) { return static_cast<T*>(nlutil_id_list_allocate(n * sizeof(T))); }
    void deallocate(T* p, size_t n) noexcept { nlutil_id_list_free(p, n * sizeof(T)); }
    template <typename U>
    bool operator==(const NLUTIL_ID_LIST_ALLOCATOR<U>&) const noexcept {
        return true;
    }
    template <typename U>
    bool operator!=(const NLUTIL_ID_LIST_ALLOCATOR<U>&) const noexcept {
        return false;
    }
};
// Group ids of the causes of a change and of a design object; most lists
// hold one or two ids and stay in place. A list that grows (the causes
// gathered on a net feeding many removed gates) doubles its room, so that
// it moves a few times only.
using NLUTIL_GROUP_IDS = boost::container::small_vector<
    int, 4, NLUTIL_ID_LIST_ALLOCATOR<int>,
    boost::container::small_vector_options<boost::container::growth_factor<boost::container::growth_factor_100>>::type>;
// A list that grows by a few bytes per record (to many megabytes on a large
// design): its large blocks are huge pages where the system grants them.
template <typename T>
using NLUTIL_RECORD_LIST = std::vector<T, MEM_LARGE_ALLOCATOR<T>>;
// The storage of a hash table that doubles as it grows, each time into new
// memory that it touches all over at once (its slots by hash): a block from
// a quarter of a huge page up to one is a whole huge page where the system
// grants them (one fault, not one per small page), smaller and larger ones
// as MEM_LARGE_ALLOCATOR gives them.
template <typename T>
struct NLUTIL_TABLE_ALLOCATOR {
    using value_type = T;
    NLUTIL_TABLE_ALLOCATOR() noexcept = default;
    template <typename U>
    NLUTIL_TABLE_ALLOCATOR(const NLUTIL_TABLE_ALLOCATOR<U>&) noexcept {}
    static bool one_page(size_t bytes) { return bytes >= MEM_LARGE_PAGE / 4 && bytes <= MEM_LARGE_PAGE; }
    T* allocate(size_t n) {
        if (one_page(n * sizeof(T))) return static_cast<T*>(mem_allocate_large(MEM_LARGE_PAGE));
        return MEM_LARGE_ALLOCATOR<T>().allocate(n);
    }
    void deallocate(T* p, size_t n) noexcept {
        if (one_page(n * sizeof(T))) mem_free_large(p, MEM_LARGE_PAGE);
        else MEM_LARGE_ALLOCATOR<T>().deallocate(p, n);
    }
    template <typename U>
    bool operator==(const NLUTIL_TABLE_ALLOCATOR<U>&) const noexcept {
        return true;
    }
    template <typename U>
    bool operator!=(const NLUTIL_TABLE_ALLOCATOR<U>&) const noexcept {
        return false;
    }
};

// Process-wide record counters (never reset; the first ids are 1).
NLUTIL_EXPORT uint32_t nlutil_last_group_id();
NLUTIL_EXPORT uint32_t nlutil_last_record_id();

struct NLUTIL_SWEPT_RECORD {
    uint32_t m_record_id = 0;
    uint32_t m_group_id = 0;
    int32_t m_obj_type = 0;
    int32_t m_sweep_type = 0;
    uint32_t m_reason_id = 0;
    uint32_t m_inst_type_id = 0;
    std::vector<uint32_t> m_related_records;
    uint32_t m_hpath_id = 0;
    int32_t m_object_name_id = -1;
    bool m_encrypted = false;
    int32_t m_bus_record_id = -1;

    NLUTIL_SWEPT_RECORD() = default;
    // A new record of a new group (takes the next group id).
    NLUTIL_SWEPT_RECORD(int8_t obj_type, int8_t sweep_type, const std::string& inst_type);
    // The same, with the type name of inst.
    NLUTIL_SWEPT_RECORD(int8_t obj_type, int8_t sweep_type, const DDM_INSTANCE* inst);
    void set_reason(const std::string& reason);
    void set_hpath_and_name(uint32_t hpath_id, int32_t name_id, int32_t sub_id, bool use_child);
    std::string& to_string(std::string& out, const NLUTIL_ID_NAME_PAIRS& pairs) const;
};

class NLUTIL_NAME_MANAGER;
struct NLUTIL_RECORD_BATCH;
struct NLUTIL_BUS_RECORD;

// Path ids: the hierarchy paths and plain names the records name, numbered
// in the order they are first asked for (path 0 is no path). A sweep that
// hands its batches to a writer thread leaves its records' paths to be
// named there (see name_rows): the paths are then the writer's from the
// hand-over of a batch with unnamed rows until the sweep takes them back.
// The sweep's calls below take them back first (waiting for the writer to
// name what it was handed, then naming the rows not handed over yet).
class NLUTIL_SWEEP_RECORD_TABLES {
public:
    explicit NLUTIL_SWEEP_RECORD_TABLES(NLUTIL_NAME_MANAGER& names);
    uint32_t get_hier_hpath_id(uint32_t hpath_id);
    uint32_t get_hpath_id(uint32_t unit_name_id);
    std::string& get_hpath_string(std::string& out, uint32_t path_id) const;
    // The rows of rows not named yet, in their order, and the bus records
    // made with them: each row's hierarchy path (its occurrence, or the
    // plain text given for it) and object name become path ids, then the
    // name of each bus record made before the row that follows. Only the
    // paths' own lists are touched (the name manager is not).
    void name_rows(NLUTIL_RECORD_BATCH& rows, std::vector<NLUTIL_BUS_RECORD>& buses);
    // take_back() is called before the paths are used while lent.
    void set_take_back(std::function<void()> take_back) { m_take_back = std::move(take_back); }
    void lend() { m_lent = true; }
    bool lent() const { return m_lent; }
    void take_back() {
        if (!m_lent) return;
        m_lent = false;
        m_take_back();
    }
    uint32_t get_reason_id(const std::string& text) { return intern(m_reasons, m_reason_map, m_last_reason, text); }
    uint32_t get_inst_type_id(const std::string& text) {
        return intern(m_inst_types, m_inst_type_map, m_last_inst_type, text);
    }
    // The id of the instance's type name (nlutil_get_string_type_name),
    // kept per primitive cell whose name does not depend on the instance.
    uint32_t get_inst_type_id(const DDM_INSTANCE* inst);
    const std::vector<std::string>& reasons() const { return m_reasons; }
    const std::vector<std::string>& inst_types() const { return m_inst_types; }
    size_t num_paths() const;
    static constexpr uint32_t first_id_to_write = 1;

private:
    using TEXT_IDS = boost::unordered_flat_map<std::string, uint32_t>;
    // The id of text in list (added when new); last, the id found before,
    // is tried first (records of one rule come in runs of one reason).
    static uint32_t intern(std::vector<std::string>& list, TEXT_IDS& map, uint32_t& last, const std::string& text);
    // A hierarchy path (id: its hpath id) or a plain name (id: its index
    // in m_plain_texts).
    struct PATH {
        uint32_t id;
        bool hier;
    };
    NLUTIL_NAME_MANAGER& m_names;
    // The path id of each hierarchy path id and of each unit name id (both
    // dense, from 0): 0 where none is given yet (path 0 is no path). The
    // plain names are found by their text (m_plain_ids holds what the
    // sweep's own calls found, by unit name id).
    static uint32_t& slot(std::vector<uint32_t>& ids, uint32_t at) {
        if (at >= ids.size()) ids.resize(std::max<size_t>(at + 1, ids.size() * 2), 0);
        return ids[at];
    }
    std::vector<uint32_t> m_hier_ids, m_plain_ids;
    std::vector<PATH> m_paths;
    uint32_t hier_path(uint32_t hpath_id);
    uint32_t plain_path(std::string_view text);
    // The same for a name's text ending in a zero byte: names of up to 7
    // bytes (most object names) are found by their bytes and length packed
    // into one word, without hashing or comparing the text.
    uint32_t plain_path_of(const char* text);
    boost::unordered_flat_map<uint64_t, uint32_t> m_short_plain_ids;
    // The texts of the plain names, kept in blocks that never move.
    std::vector<std::unique_ptr<char[]>> m_text_blocks;
    size_t m_text_left = 0;
    char* m_text_at = nullptr;
    std::vector<std::string_view> m_plain_texts;
    boost::unordered_flat_map<std::string_view, uint32_t, boost::hash<std::string_view>> m_plain_map;
    std::function<void()> m_take_back;
    bool m_lent = false;
    std::vector<std::string> m_reasons;
    TEXT_IDS m_reason_map;
    std::vector<std::string> m_inst_types;
    TEXT_IDS m_inst_type_map;
    uint32_t m_last_reason = UINT32_MAX, m_last_inst_type = UINT32_MAX;
    boost::unordered_flat_map<const DDM_MODULE*, uint32_t> m_cell_type_ids;
    // Cells found in m_cell_type_ids lately, by address, and the hierarchy
    // path asked for last, with their ids.
    struct RECENT_CELL {
        const DDM_MODULE* cell = nullptr;
        uint32_t id = 0;
    };
    std::array<RECENT_CELL, 16> m_recent_cells{};
    uint32_t m_last_hier = 0, m_last_hier_path = 0;
    uint32_t find_hier_hpath_id(uint32_t hpath_id);
};

struct NLUTIL_PAIR_HASH {
    size_t operator()(const std::pair<int64_t, int64_t>& p) const {
        return std::hash<int64_t>()(p.first * 1000003 ^ p.second);
    }
};

class NLUTIL_NAME_MANAGER {
public:
    struct INSTANCE_NAME {
        int32_t m_name_id;
        int32_t m_parent_id;
        bool m_encrypted;
        uint8_t m_type;
    };
    ~NLUTIL_NAME_MANAGER();
    uint32_t get_name_id(std::string_view text);
    std::string& get_name(std::string& out, int32_t name_id) const;
    const std::string& name(int32_t name_id) const { return m_unit_names.at(static_cast<size_t>(name_id)); }
    std::string& get_hpath_string(std::string& out, uint32_t hpath_id) const;
    NLUTIL_HPATH_TYPE get_module_hpath_type(const DDM_MODULE* module);
    const std::vector<uint32_t>& get_module_hpath_ids(const DDM_MODULE* module) {
        // Records come in runs of one module.
        return module == m_last_module ? *m_last_module_ids : find_module_hpath_ids(module);
    }
    const std::vector<uint32_t>& compute_module_hpath_ids(const DDM_MODULE* module);
    const std::vector<uint32_t>& update_module_hpath_ids(const DDM_MODULE* module);
    void set_group_record_id(uint32_t group_id, uint32_t record_id, uint32_t hpath_id) {
        // Most groups come right after the one before, in their first
        // occurrence, into room reserved for them.
        if (group_id - m_group_base == m_group_first.size() && record_id != 0 && !m_group_first.empty() &&
            group_id >= m_group_base && m_group_first.size() < m_group_first.capacity()) {
            // The room is there (checked above): the list does not move, and
            // the append needs none of the code that would move it.
            if (m_group_first.size() == m_group_first.capacity()) __builtin_unreachable();
            m_group_first.push_back(GROUP_RECORD{hpath_id, record_id});
            return;
        }
        set_group_record_id_slow(group_id, record_id, hpath_id);
    }
    int64_t get_group_record_id(uint32_t group_id, uint32_t hpath_id) const;
    // Room for the first records of about n groups from the next group id.
    void reserve_groups(size_t n) { m_group_first.reserve(m_group_first.size() + n); }
    // The reserved room of that list not used yet ([begin, end)) and the
    // bytes of one entry.
    std::tuple<const void*, const void*, size_t> group_room() const {
        return {m_group_first.data() + m_group_first.size(), m_group_first.data() + m_group_first.capacity(),
                sizeof(GROUP_RECORD)};
    }
    const INSTANCE_NAME& instance_name(uint32_t hpath_id) const { return m_instance_names.at(hpath_id); }
    int64_t child(uint32_t parent_hpath, int32_t name_id) const;
    size_t num_instance_names() const { return m_instance_names.size(); }
    size_t num_unit_names() const { return m_unit_names.size(); }
    size_t num_modules() const { return m_module_cache.size(); }

private:
    // f(unit name id of the instance, hpath id of the parent occurrence) for
    // every instance of module and every occurrence of its parent module.
    void for_each_parent_occurrence(const DDM_MODULE* module, const std::function<void(int32_t, uint32_t)>& f);
    std::unordered_map<const DDM_MODULE*, std::vector<uint32_t>> m_module_cache;
    // The module asked for last and its entry there (entries stay in place
    // until their module's is updated).
    const DDM_MODULE* m_last_module = nullptr;
    const std::vector<uint32_t>* m_last_module_ids = nullptr;
    std::vector<INSTANCE_NAME> m_instance_names;
    boost::unordered_flat_map<std::pair<int64_t, int64_t>, uint32_t, NLUTIL_PAIR_HASH> m_child_map;
    // A name's text stays where it is made while the manager lives (the
    // writer thread reads the texts it is handed).
    std::deque<std::string> m_unit_names;
    // Looked up by string_view: no string is made for a name seen before.
    struct TEXT_HASH {
        using is_transparent = void;
        size_t operator()(std::string_view t) const { return boost::hash<std::string_view>()(t); }
    };
    struct TEXT_EQ {
        using is_transparent = void;
        bool operator()(std::string_view a, std::string_view b) const { return a == b; }
    };
    boost::unordered_flat_map<std::string, uint32_t, TEXT_HASH, TEXT_EQ> m_unit_name_map;
    // The ids of names of up to 7 bytes (most instance names) by their
    // bytes and length packed into one word: looked up without hashing or
    // comparing the text.
    boost::unordered_flat_map<uint64_t, uint32_t> m_short_name_ids;
    uint32_t add_name_id(std::string_view text);
    void set_group_record_id_slow(uint32_t group_id, uint32_t record_id, uint32_t hpath_id);
    const std::vector<uint32_t>& find_module_hpath_ids(const DDM_MODULE* module);
    // The record of each group in each occurrence. A group's records are
    // made together, one per occurrence of its module, and most modules
    // occur once: a group's first (occurrence, record) pair sits in a list
    // indexed by group id from the first group id this manager saw; the
    // group's records in further occurrences, and groups the list does not
    // reach, are in the map, keyed by group id (high half) and hpath id
    // (low half).
    struct GROUP_RECORD {
        uint32_t hpath_id;
        uint32_t record_id;  // 0: none (record ids start at 1)
    };
    NLUTIL_RECORD_LIST<GROUP_RECORD> m_group_first;
    uint32_t m_group_base = 0;
    boost::unordered_flat_map<uint64_t, uint32_t> m_group_records;
};

// The running sweep's name manager and record tables (null without a sweep
// that keeps records).
NLUTIL_NAME_MANAGER* nlutil_current_name_manager();
NLUTIL_SWEEP_RECORD_TABLES* nlutil_current_record_tables();
void nlutil_set_current_record_state(NLUTIL_NAME_MANAGER* names, NLUTIL_SWEEP_RECORD_TABLES* tables);

// ---- Bus records

class NLUTIL_BUS_RECORD_KEY {
public:
    explicit NLUTIL_BUS_RECORD_KEY(const NLUTIL_SWEPT_RECORD& sample) : m_record(sample) {
        m_record.m_related_records.clear();
    }
    virtual ~NLUTIL_BUS_RECORD_KEY() = default;
    virtual std::string get_name() const = 0;
    virtual const std::string& get_type_name() const = 0;
    virtual std::string get_parent_name() const = 0;
    virtual uint32_t get_width() const = 0;
    virtual const void* get_bus() const = 0;
    virtual int32_t type_code() const = 0;
    NLUTIL_SWEPT_RECORD m_record;
};

template <typename T>
class NLUTIL_BUS_RECORD_KEY_IMPL final : public NLUTIL_BUS_RECORD_KEY {
public:
    NLUTIL_BUS_RECORD_KEY_IMPL(const NLUTIL_SWEPT_RECORD& sample, T* bus) : NLUTIL_BUS_RECORD_KEY(sample), m_bus(bus) {}
    std::string get_name() const override {
        return m_bus->get_name() + "[" + std::to_string(m_bus->get_left_index()) + ":" +
               std::to_string(m_bus->get_right_index()) + "]";
    }
    const std::string& get_type_name() const override { return nlutil_dcl_object_type_name(type_code()); }
    std::string get_parent_name() const override {
        return m_bus->find_parent() ? m_bus->find_parent()->get_name() : std::string();
    }
    uint32_t get_width() const override {
        int d = m_bus->get_left_index() - m_bus->get_right_index();
        return static_cast<uint32_t>(d < 0 ? -d : d) + 1;
    }
    const void* get_bus() const override { return m_bus; }
    int32_t type_code() const override;

private:
    T* m_bus;
};

struct NLUTIL_BUS_RECORD_KEY_HASH {
    NLUTIL_BUS_RECORD_KEY_HASH();
    bool m_use_sweep_type_info = false;
    uint32_t hash(const NLUTIL_BUS_RECORD_KEY* k) const;
    bool equal(const NLUTIL_BUS_RECORD_KEY* a, const NLUTIL_BUS_RECORD_KEY* b) const;
};

// A bus record waiting to be written (row of BUS_RECORD).
struct NLUTIL_BUS_RECORD {
    uint32_t m_id, m_hpath_id, m_name_id, m_obj_type;
};

// A swept record as it waits for writing: its row of SWEEP_RECORD. The
// object and sweep types are small codes (a record is made from 8-bit
// ones); held in a byte each beside the flag, a row takes 28 bytes.
struct NLUTIL_RECORD_ROW {
    uint32_t m_record_id, m_hpath_id, m_reason_id, m_inst_type_id;
    int32_t m_object_name_id, m_bus_record_id;
    int8_t m_obj_type, m_sweep_type;
    bool m_encrypted;
    static NLUTIL_RECORD_ROW of(const NLUTIL_SWEPT_RECORD& r) {
        return {r.m_record_id,    r.m_hpath_id,      r.m_reason_id,
                r.m_inst_type_id, r.m_object_name_id, r.m_bus_record_id,
                static_cast<int8_t>(r.m_obj_type), static_cast<int8_t>(r.m_sweep_type), r.m_encrypted};
    }
};
static_assert(sizeof(NLUTIL_RECORD_ROW) == 28);

// Swept records queued for writing, as rows, their related record ids in
// one list of the batch: queueing a record allocates nothing once the
// batch's lists have grown.
struct NLUTIL_RECORD_BATCH {
    NLUTIL_RECORD_LIST<NLUTIL_RECORD_ROW> records;
    NLUTIL_RECORD_LIST<uint32_t> related;
    // The end in related of each record's ids.
    NLUTIL_RECORD_LIST<uint32_t> related_end;
    // Rows queued before their paths are named: the texts that name them,
    // one entry per row from the batch's first. A row's m_hpath_id holds
    // its occurrence's hpath id until named (hier null), or stands for the
    // plain name hier (a key that is equal for rows of one path); name is
    // its object's name, null for none. The texts stay in place and
    // unchanged until the batch is named.
    struct NAME_REF {
        const char* hier;
        const char* name;
    };
    NLUTIL_RECORD_LIST<NAME_REF> names;
    // The names of the bus records made with unnamed rows (a bus record's
    // m_hpath_id then holds the index of the row it was made for, its
    // m_name_id the index of its name here).
    std::vector<std::string> bus_names;
    // Rows and bus records named so far.
    uint32_t named = 0, buses_named = 0;
    // Rows queued to be named later, after those above, held compactly
    // until expand() makes them rows: a run is a row (with its related ids
    // and name texts) followed by rows without related ids that differ from
    // it only in their record ids (one up each time), reasons, instance
    // types and object names. A swept module's records mostly come as one
    // run: a row then costs its entry in run_rows.
    struct RUN {
        // What the rows of the run share, packed (key_of).
        uint64_t key[2];
        const char* hier;
        // The first row's record id and the end in related of its ids
        // (that of every row of the run); the rows in the run.
        uint32_t first_id, related_end, count;
    };
    // What a row of a run has of its own.
    struct RUN_ROW {
        const char* name;
        uint32_t reason_id, inst_type_id;
    };
    NLUTIL_RECORD_LIST<RUN> runs;
    // The rows of the runs, in their order.
    NLUTIL_RECORD_LIST<RUN_ROW> run_rows;
    // The fields of r's row that the rows of a run share, packed.
    static void key_of(const NLUTIL_SWEPT_RECORD& r, uint64_t (&key)[2]) {
        key[0] = r.m_hpath_id | uint64_t{static_cast<uint32_t>(r.m_object_name_id)} << 32;
        key[1] = static_cast<uint32_t>(r.m_bus_record_id) | uint64_t{static_cast<uint8_t>(r.m_obj_type)} << 32 |
                 uint64_t{static_cast<uint8_t>(r.m_sweep_type)} << 40 | uint64_t{r.m_encrypted} << 48;
    }
    // Whether r's row (to be named by ref) continues the last run.
    bool continues_run(const NLUTIL_SWEPT_RECORD& r, NAME_REF ref) const {
        if (runs.empty() || !r.m_related_records.empty()) return false;
        const RUN& last = runs.back();
        uint64_t key[2];
        key_of(r, key);
        return last.hier == ref.hier && last.first_id + last.count == r.m_record_id &&
               ((key[0] ^ last.key[0]) | (key[1] ^ last.key[1])) == 0;
    }
    // Appends r's row, to be named later by ref, to the runs.
    void push_later(const NLUTIL_SWEPT_RECORD& r, NAME_REF ref) {
        // Mostly the run goes on, into room reserved for it.
        if (run_rows.size() < run_rows.capacity() && continues_run(r, ref)) {
            ++runs.back().count;
            // The room is there (checked above): the list does not move,
            // and the append needs none of the code that would move it.
            if (run_rows.size() == run_rows.capacity()) __builtin_unreachable();
            run_rows.push_back(RUN_ROW{ref.name, r.m_reason_id, r.m_inst_type_id});
            return;
        }
        push_later_slow(r, ref);
    }
    // The same where the run does not go on or the list must grow.
    void push_later_slow(const NLUTIL_SWEPT_RECORD& r, NAME_REF ref);
    // Makes the runs rows (appended to the rows above, their name entries
    // too), in their order.
    void expand();
    // Appends r's row and its related ids.
    void push(const NLUTIL_SWEPT_RECORD& r) {
        records.push_back(NLUTIL_RECORD_ROW::of(r));
        if (!r.m_related_records.empty())
            related.insert(related.end(), r.m_related_records.begin(), r.m_related_records.end());
        related_end.push_back(static_cast<uint32_t>(related.size()));
    }
    // The same for a row whose paths are named later.
    void push(const NLUTIL_SWEPT_RECORD& r, NAME_REF ref) {
        push(r);
        names.push_back(ref);
    }
    // r's related ids: related[begin(k), related_end[k]) (k a row).
    uint32_t begin(size_t k) const { return k ? related_end[k - 1] : 0; }
    // The records queued: the rows and those of the runs.
    size_t size() const { return records.size() + run_rows.size(); }
    bool empty() const { return records.empty() && run_rows.empty(); }
    // Empties the lists and keeps their storage.
    void clear() {
        records.clear();
        related.clear();
        related_end.clear();
        names.clear();
        runs.clear();
        run_rows.clear();
        bus_names.clear();
        named = buses_named = 0;
    }
    // Room for n records (their name entries and runs too when with_names).
    void reserve(size_t n, bool with_names = false) {
        records.reserve(n);
        related.reserve(n);
        related_end.reserve(n);
        if (with_names) {
            names.reserve(n);
            run_rows.reserve(n);
            runs.reserve(n / k_rows_per_run + 1);
        }
    }
    // Room for runs is reserved for this many rows each (more runs grow
    // the list).
    static constexpr size_t k_rows_per_run = 16;
    // Appends the byte ranges of the room not used yet for the next n
    // records (one related id each) to out.
    void room(size_t n, std::vector<std::pair<char*, size_t>>& out);
};

class NLUTIL_BUS_RECORD_TABLE {
public:
    NLUTIL_BUS_RECORD_TABLE();
    ~NLUTIL_BUS_RECORD_TABLE();
    // The bus record of the record's object (-1 when it is no member of a
    // bus, as most objects are: answered here, without a call).
    template <typename T>
    int get_bus_record_id(const NLUTIL_SWEPT_RECORD& r, const T* object, bool verbose,
                          NLUTIL_SWEEP_RECORD_TABLES& tables) {
        if (!m_enabled || !object || !object->get_bus()) return -1;
        return bus_record_id(r, object->get_bus(), verbose, tables);
    }
    void print_statistics(bool verbose) const;
    void clear();
    std::vector<NLUTIL_BUS_RECORD>& waiting() { return m_waiting; }
    bool enabled() const { return m_enabled; }
    // New bus records wait for their paths to be named with the rows of
    // rows (see NLUTIL_RECORD_BATCH::bus_names): the records' m_hpath_id
    // are path keys then, not path ids.
    void name_later(NLUTIL_RECORD_BATCH* rows) { m_rows = rows; }

private:
    int bus_record_id(const NLUTIL_SWEPT_RECORD& r, DDM_PORT_BUS* bus, bool verbose, NLUTIL_SWEEP_RECORD_TABLES& tables);
    int bus_record_id(const NLUTIL_SWEPT_RECORD& r, DDM_NET_BUS* bus, bool verbose, NLUTIL_SWEEP_RECORD_TABLES& tables);
    int bus_record_id(const NLUTIL_SWEPT_RECORD& r, DDM_INSTANCE_BUS* bus, bool verbose,
                      NLUTIL_SWEEP_RECORD_TABLES& tables);
    int lookup(std::unique_ptr<NLUTIL_BUS_RECORD_KEY> key, bool verbose, NLUTIL_SWEEP_RECORD_TABLES& tables);
    struct KEY_HASH {
        const NLUTIL_BUS_RECORD_KEY_HASH* h;
        size_t operator()(const NLUTIL_BUS_RECORD_KEY* k) const { return h->hash(k); }
    };
    struct KEY_EQ {
        const NLUTIL_BUS_RECORD_KEY_HASH* h;
        bool operator()(const NLUTIL_BUS_RECORD_KEY* a, const NLUTIL_BUS_RECORD_KEY* b) const {
            return h->equal(a, b);
        }
    };
    struct ENTRY {
        uint32_t id, count;
    };
    NLUTIL_BUS_RECORD_KEY_HASH m_hash;
    std::unordered_map<const NLUTIL_BUS_RECORD_KEY*, ENTRY, KEY_HASH, KEY_EQ> m_map;
    std::vector<NLUTIL_BUS_RECORD> m_waiting;
    NLUTIL_RECORD_BATCH* m_rows = nullptr;
    uint32_t m_next_id = 1;
    bool m_enabled = true;
};

// ---- Root-related records

struct NLUTIL_ROOT_RECORD_STATE {
    NLUTIL_RECORD_LIST<uint32_t> m_root_record_index;
    NLUTIL_RECORD_LIST<uint32_t> m_root_record_vec;
    NLUTIL_RECORD_LIST<int32_t> m_record_to_bus;
    uint64_t m_max_roots = 0;
    uint32_t m_max_roots_record = 0;
};
NLUTIL_EXPORT NLUTIL_ID_NAME_PAIRS nlutil_pair_related_records(const std::vector<int>& related_records,
                                                                std::vector<int> related_insts);
NLUTIL_ID_NAME_PAIRS nlutil_pair_related_ids(std::span<const int> related_records, std::span<const int> related_insts);
// The same into out (its storage kept).
void nlutil_pair_related_ids(std::span<const int> related_records, std::span<const int> related_insts,
                             NLUTIL_ID_NAME_PAIRS& out);
NLUTIL_EXPORT void nlutil_prune_root_related_records(const NLUTIL_ROOT_RECORD_STATE& state,
                                                     std::vector<uint32_t>& roots);
// Adds the root records of record id to the state: itself when it has no
// related records (with its bus record, -1 for none), else the pruned roots
// of its related records (added before it). roots is left holding them.
// False when id is out of range or its related records have no roots.
NLUTIL_EXPORT bool nlutil_add_root_records(NLUTIL_ROOT_RECORD_STATE& state, uint32_t id, int32_t bus_record_id,
                                           std::span<const uint32_t> related, std::vector<uint32_t>& roots);
// The same for each record of the batch in its order, and the batch's root
// pairs (record, each root other than itself) appended to pairs: what adding
// the records one by one and collecting the pairs from the batch's first
// record gives. roots is scratch. Empty on success, else the error text.
NLUTIL_EXPORT std::string nlutil_add_batch_root_records(NLUTIL_ROOT_RECORD_STATE& state,
                                                        const NLUTIL_RECORD_BATCH& batch, std::vector<uint32_t>& roots,
                                                        std::vector<std::pair<uint32_t, uint32_t>>& pairs);
NLUTIL_EXPORT void nlutil_collect_root_related_pairs(const NLUTIL_ROOT_RECORD_STATE& state, uint32_t first,
                                                     std::vector<std::pair<uint32_t, uint32_t>>& out);
NLUTIL_EXPORT void nlutil_print_root_related_stats(const NLUTIL_ROOT_RECORD_STATE& state);

// ---- List texts for debug lines

NLUTIL_EXPORT std::string nlutil_format_int_array(const std::vector<int>& ids);
std::string nlutil_format_ids(std::span<const int> ids);
NLUTIL_EXPORT std::string nlutil_format_uint_array(const std::vector<uint32_t>& ids);
NLUTIL_EXPORT std::string nlutil_format_string_id_array(const NLUTIL_NAME_MANAGER& names, const std::vector<int>& ids);
std::string nlutil_format_name_ids(const NLUTIL_NAME_MANAGER& names, std::span<const int> ids);
NLUTIL_EXPORT std::string nlutil_format_id_name_pair(const NLUTIL_NAME_MANAGER* names, std::pair<int32_t, int32_t> p);
NLUTIL_EXPORT std::string nlutil_format_id_name_pair_array(const NLUTIL_ID_NAME_PAIRS& pairs);
NLUTIL_EXPORT std::string nlutil_format_root_related_records(size_t count, const std::string& list);
void nlutil_format_group_sanity_fail(size_t count, uint32_t group_id, size_t related);
void nlutil_format_name_manager_stats(size_t instance_names, unsigned modules, size_t unit_names);

// ---- Hierarchy sizes

struct NLUTIL_HIER_SIZE {
    int m_unused = -1;
    uint32_t m_hpath = 0, m_entity = 0;
    int32_t m_local_percent = 0, m_full_percent = 0, m_local_pre = 0, m_full_pre = 0, m_local_post = 0,
            m_full_post = 0;
    uint32_t m_hpath_type = 0;
    bool m_encrypted = false;
};
// (pre - post) * 100 / pre in 64 bits (a top module's full size can pass the
// range where a 32-bit product overflows); 0 when pre is not above 0.
NLUTIL_EXPORT int32_t nlutil_removed_percent(int64_t pre, int64_t post);

// ---- The database

struct NLUTIL_FINAL_TABLES;
// The database object of one sweep: written under a temporary name beside
// "<run folder>/sweep_records.sqlite" and renamed over it when finalised, so
// a reader sees the previous complete database or the new one.
class NLUTIL_SQL_HANDLE {
public:
    NLUTIL_SQL_HANDLE() = default;
    // Creates the temporary file of a new database for path; a damaged file
    // at path is set aside (path + ".damaged") with a warning.
    static NLUTIL_SQL_HANDLE create(const std::string& path, std::string* error);
    bool is_valid() const { return m_state != nullptr; }
    // The file the writers open (the temporary file until closed).
    const std::string& get_filename() const;
    const std::string& target() const;
    // Renames the finished database over the target; false with the reason.
    bool close(std::string* error);
    // Discards the unfinished database.
    void discard();
    // Rows were lost (a failed batch or finalisation): close then marks
    // the database as incomplete.
    void mark_incomplete(const std::string& why) const;
    // The batch tables' rows go to the file from start_rows() on; build()
    // finishes it (once; what comes after goes through SQLite), with the
    // tables finalisation fills when given them. close() builds a file not
    // built yet. All return the error text, empty on success.
    std::string start_rows() const;
    // Takes the lists over (they are left empty).
    std::string add_rows(NLUTIL_RECORD_BATCH& records, std::vector<NLUTIL_BUS_RECORD>& bus_records,
                         std::vector<std::pair<uint32_t, uint32_t>>& root_pairs) const;
    std::string build(const NLUTIL_FINAL_TABLES* final_tables = nullptr) const;
    // Lays down the batch tables ahead of build() (every batch is in).
    std::string finish_rows() const;
    // Whether build() wrote the final tables' rows into the file.
    bool final_tables_written() const;
    // About n records are to come: the lists that grow with them are sized
    // for them at once (nothing is written; a hint only).
    void expect_rows(size_t n) const;

private:
    struct STATE;
    std::shared_ptr<STATE> m_state;
};

NLUTIL_EXPORT const std::vector<std::string>& nlutil_sweep_records_ddl();
// The schema version of the records database (its user_version).
NLUTIL_EXPORT int nlutil_sweep_records_schema_version();

// The rows of the batch tables as they were handed over (the batches of
// records, the bus records and root pairs), kept until the database file is
// built from them.
struct NLUTIL_RECORD_ROWS {
    std::vector<std::vector<NLUTIL_SWEPT_RECORD>> batches;
    std::vector<NLUTIL_BUS_RECORD> buses;
    std::vector<std::pair<uint32_t, uint32_t>> roots;
    // Takes the lists over (they are left empty).
    void take(std::vector<NLUTIL_SWEPT_RECORD>& records, std::vector<NLUTIL_BUS_RECORD>& bus_records,
              std::vector<std::pair<uint32_t, uint32_t>>& root_pairs);
};
// Writes a whole new records database into out (from its start): the schema
// of nlutil_sweep_records_ddl in its order, the batch tables with rows and
// indexes, the other tables empty. Empty on success, else the error text.
NLUTIL_EXPORT std::string nlutil_build_sweep_records_file(std::FILE* out, const NLUTIL_RECORD_ROWS& rows,
                                                          uint32_t page_size = 65536);
// The records database file written as the batches come, into out from its
// start: the rows of a batch go to their tables' leaf pages at once, and
// so do the index entries keyed by record id (the batches come in record-id
// order, as a sweep hands them over); the other index entries are sorted
// batch by batch. finish() lays down what is left: the remaining indexes,
// the upper levels of every B-tree, the empty tables and the schema.
// Errors are kept: after one, add and finish return it.
class NLUTIL_RECORDS_FILE_BUILDER {
public:
    explicit NLUTIL_RECORDS_FILE_BUILDER(std::FILE* out, uint32_t page_size = 65536);
    ~NLUTIL_RECORDS_FILE_BUILDER();
    // Empty on success, else the error text.
    std::string add(const NLUTIL_RECORD_BATCH& records, const std::vector<NLUTIL_BUS_RECORD>& bus_records,
                    const std::vector<std::pair<uint32_t, uint32_t>>& root_pairs);
    std::string add(const std::vector<NLUTIL_SWEPT_RECORD>& records, const std::vector<NLUTIL_BUS_RECORD>& bus_records,
                    const std::vector<std::pair<uint32_t, uint32_t>>& root_pairs);
    // Lays down what is left of the batch tables (every row has come):
    // finish then adds only the other tables and the schema. Optional.
    std::string finish_rows();
    // final_tables: the rows of the tables finalisation fills (instance
    // types, hierarchy sizes, strings, reasons), written with the rest;
    // null leaves those tables empty.
    std::string finish(const NLUTIL_FINAL_TABLES* final_tables = nullptr);
    // Whether finish wrote the final tables' rows (not when a text of
    // theirs is too long for a page: they are then SQLite's to insert).
    bool final_tables_written() const { return m_final_tables; }
    // About n records are to come (a hint: the list of path-index keys,
    // which grows with every record, is sized for them once instead of
    // growing and copying itself on the way).
    void expect(size_t n);
    struct IMPL;

private:
    std::unique_ptr<IMPL> m;
    std::string m_error;
    bool m_final_tables = false;
};
// Empty on success, else the error text.
NLUTIL_EXPORT std::string nlutil_create_sweep_records_tables(const NLUTIL_SQL_HANDLE& handle);
// Hands a batch to the database (the lists are left empty).
NLUTIL_EXPORT std::string nlutil_write_sweep_records(const NLUTIL_SQL_HANDLE& handle, NLUTIL_RECORD_BATCH& records,
                                                     std::vector<NLUTIL_BUS_RECORD>& bus_records,
                                                     std::vector<std::pair<uint32_t, uint32_t>>& root_pairs);
NLUTIL_EXPORT std::string nlutil_write_sweep_records(const NLUTIL_SQL_HANDLE& handle,
                                                     std::vector<NLUTIL_SWEPT_RECORD>& records,
                                                     std::vector<NLUTIL_BUS_RECORD>& bus_records,
                                                     std::vector<std::pair<uint32_t, uint32_t>>& root_pairs);
NLUTIL_EXPORT void nlutil_get_col_as_vector(SQLite::Database& db, const std::string& table, const std::string& column,
                                            int32_t limit, std::vector<std::string>& out);

// One batch for the writer: its records, bus records and root pairs.
struct NLUTIL_WRITE_BATCH {
    NLUTIL_RECORD_BATCH records;
    std::vector<NLUTIL_BUS_RECORD> buses;
    std::vector<std::pair<uint32_t, uint32_t>> roots;
    // Empties the lists and keeps their storage.
    void clear() {
        records.clear();
        buses.clear();
        roots.clear();
    }
};

// The hand-over record of the writer thread. The sweep queues each batch
// as it is full: a writer behind the sweep finds several batches queued
// and takes them all. Each written batch comes back emptied in the free
// list at once and its storage holds a later batch (no batch grows and
// copies itself while the writer is busy). The sweep makes at most
// k_max_batches batches: with that many out it waits for one to come back
// (new storage, touched for the first time page by page, costs more than
// the wait for a writer that is behind anyway). The queues are touched
// only under the mutex; the thread waits on m_cv (woken by a hand-over or
// by done), the sweep on m_free_cv (woken by a batch coming back).
struct NLUTIL_PARALLEL_WRITING_DATA {
    static constexpr size_t k_max_batches = 4;
    std::atomic<bool> m_done{false};
    std::vector<NLUTIL_WRITE_BATCH> m_queue, m_free;
    // Batches made so far (the sweep's count).
    size_t m_batches = 0;
    // Lists the sweep fills a few bytes per record, reserved for the
    // records it expects ([begin, end), per_record bytes a record): the
    // writer makes their pages present a little ahead of the records it is
    // handed (the contents are not touched), so that the sweep's thread does
    // not stop at its first touch of each page.
    struct AHEAD {
        char* begin;
        char* end;
        size_t per_record;
    };
    std::vector<AHEAD> m_ahead;
    // Byte ranges the writer makes present once, as soon as it finds them
    // (the batches made ahead for the sweep to fill), the contents not
    // touched: the sweep's thread then does not stop at its first touch of
    // each page.
    std::vector<std::pair<char*, size_t>> m_present;
    NLUTIL_SQL_HANDLE m_sql_handle;
    std::mutex m_mutex;
    std::condition_variable m_cv, m_free_cv;
    // Batches whose write failed (their rows are lost).
    std::atomic<unsigned> m_failed_batches{0};
    // The root records' state when the writer finds each batch's root
    // records and pairs as it takes the batch (null when the sweep finds
    // them as it queues each record): only the writer touches it until it
    // is joined. Its first error there is kept for the sweep to report
    // once it has joined the writer.
    NLUTIL_ROOT_RECORD_STATE* m_roots = nullptr;
    std::string m_roots_error;
    // Set by the writer under the mutex (m_free_cv notified) once every
    // batch is written and the batch tables laid down (m_rows_written: the
    // sweep may take its lists back), and once the file is built (m_built:
    // the sweep may go on with the file before it joins the thread).
    bool m_rows_written = false, m_built = false;
    // With m_await_final (set before the thread starts) the writer builds
    // the file once the sweep hands it the final tables' rows (m_final,
    // under the mutex, m_final_given set and m_cv woken; null gives none)
    // and writes them into it; without, it builds the file at once.
    bool m_await_final = false, m_final_given = false;
    const NLUTIL_FINAL_TABLES* m_final = nullptr;
    // The record tables when the writer names the rows it is handed (null
    // when the sweep names each row as it is queued): the writer names each
    // batch it takes before writing any, then counts them in m_named (under
    // the mutex, m_named_cv woken); the sweep counts the batches it hands
    // over in m_handed. The writer has named every batch it took when
    // m_named is m_handed less the batches still queued.
    NLUTIL_SWEEP_RECORD_TABLES* m_tables = nullptr;
    size_t m_handed = 0, m_named = 0;
    std::condition_variable m_named_cv;
};
NLUTIL_EXPORT void nlutil_sweep_records_writing_thread(NLUTIL_PARALLEL_WRITING_DATA* data);
// The writer's naming of the batches it took (nothing without m_tables).
void nlutil_name_handed_batches(NLUTIL_PARALLEL_WRITING_DATA* data, std::vector<NLUTIL_WRITE_BATCH>& work);

// Finishes the database with the tables finalisation adds: the rows of
// the strings, reasons, instance types and hierarchy sizes go into the file
// as it is built (build(&t); SQLite inserts them when the file was built
// without them) and, with reports, the views, report tables and locations
// (locate gives the source location of each sample path) through SQLite,
// in one transaction; errors are returned (empty on success). Used by the
// sweep's finalisation.
struct NLUTIL_FINAL_TABLES {
    const NLUTIL_SWEEP_RECORD_TABLES* tables = nullptr;
    std::vector<NLUTIL_HIER_SIZE> sizes;
    bool reports = true;
    long long report_size = 100;
    std::function<std::unordered_map<std::string, std::string>(const std::vector<std::string>&)> locate;
};
NLUTIL_EXPORT std::string nlutil_write_final_tables(const NLUTIL_SQL_HANDLE& handle, const NLUTIL_FINAL_TABLES& t);

// The group ids of design objects by object address. Most objects the
// sweep asks about have none: a bit per hashed address, set for every
// address given ids since the bits were last laid down, answers those
// without a look into the map. Bits of addresses whose ids were removed
// stay set (such an address is looked up in the map) until the set bits
// pass a 16th of all, when the bits are laid down again from the map's
// addresses, twice as many of them once the map holds more addresses than
// a 32nd of the bits. The lists of the objects asked for lately through
// operator[] are kept by address (a net feeding many removed gates is
// asked for again and again): an entry stays until the map adds an object
// (its table may move) or removes that object.
class NLUTIL_RELATED_MAP {
    using MAP = boost::unordered_flat_map<const void*, NLUTIL_GROUP_IDS, boost::hash<const void*>,
                                          std::equal_to<const void*>,
                                          NLUTIL_TABLE_ALLOCATOR<std::pair<const void* const, NLUTIL_GROUP_IDS>>>;

public:
    using iterator = MAP::iterator;
    using const_iterator = MAP::const_iterator;
    NLUTIL_RELATED_MAP() { lay_down(k_min_bits_log2); }
    // A copy or a moved map starts with no recent lists.
    NLUTIL_RELATED_MAP(const NLUTIL_RELATED_MAP& o) : m_map(o.m_map), m_bits(o.m_bits), m_shift(o.m_shift), m_set(o.m_set) {}
    NLUTIL_RELATED_MAP(NLUTIL_RELATED_MAP&& o) noexcept
        : m_map(std::move(o.m_map)), m_bits(std::move(o.m_bits)), m_shift(o.m_shift), m_set(o.m_set) {
        o.forget();
    }
    NLUTIL_RELATED_MAP& operator=(NLUTIL_RELATED_MAP o) noexcept {
        m_map = std::move(o.m_map);
        m_bits = std::move(o.m_bits);
        m_shift = o.m_shift;
        m_set = o.m_set;
        forget();
        return *this;
    }
    iterator find(const void* o) { return maybe(o) ? m_map.find(o) : m_map.end(); }
    const_iterator find(const void* o) const { return maybe(o) ? m_map.find(o) : m_map.end(); }
    size_t count(const void* o) const { return maybe(o) ? m_map.count(o) : 0; }
    // The list of o when it is among the lists asked for lately (null when
    // it is not, whether or not o has ids).
    NLUTIL_GROUP_IDS* recent(const void* o) {
        RECENT& r = m_recent[recent_slot(o)];
        return r.obj == o && r.age == m_age ? r.ids : nullptr;
    }
    // The ids of o, an empty list added when it has none.
    NLUTIL_GROUP_IDS& operator[](const void* o) {
        RECENT& r = m_recent[recent_slot(o)];
        if (r.obj == o && r.age == m_age) return *r.ids;
        return find_or_add(o, r);
    }
    size_t erase(const void* o) {
        if (!maybe(o)) return 0;
        forget(o);
        return m_map.erase(o);
    }
    void erase(iterator it) {
        forget(it->first);
        m_map.erase(it);
    }
    iterator begin() { return m_map.begin(); }
    iterator end() { return m_map.end(); }
    const_iterator begin() const { return m_map.begin(); }
    const_iterator end() const { return m_map.end(); }
    size_t size() const { return m_map.size(); }
    bool empty() const { return m_map.empty(); }
    // False when o has no ids (true: it may have).
    bool may_have(const void* o) const { return maybe(o); }
    // The bits kept and how many are set (for tests).
    size_t num_bits() const { return m_bits.size() * 64; }
    size_t num_set_bits() const { return m_set; }

private:
    static constexpr unsigned k_min_bits_log2 = 16;
    size_t bit(const void* o) const {
        return static_cast<size_t>((reinterpret_cast<uintptr_t>(o) >> 3) * 0x9E3779B97F4A7C15ull >> m_shift);
    }
    bool maybe(const void* o) const {
        const size_t b = bit(o);
        return m_bits[b >> 6] >> (b & 63) & 1;
    }
    void mark(const void* o);
    void lay_down(unsigned bits_log2);
    // An entry holds while its age is the map's: forgetting them all is
    // a new age.
    struct RECENT {
        const void* obj = nullptr;
        NLUTIL_GROUP_IDS* ids = nullptr;
        uint64_t age = 0;
    };
    // operator[] for an object not among the recent lists (r: its slot
    // there).
    NLUTIL_GROUP_IDS& find_or_add(const void* o, RECENT& r);
    static size_t recent_slot(const void* o) {
        return static_cast<size_t>((reinterpret_cast<uintptr_t>(o) >> 3) * 0x9E3779B97F4A7C15ull >> 58);
    }
    void forget() { ++m_age; }
    void forget(const void* o) {
        RECENT& r = m_recent[recent_slot(o)];
        if (r.obj == o) r = RECENT{};
    }
    std::array<RECENT, 64> m_recent{};
    uint64_t m_age = 1;
    MAP m_map;
    std::vector<uint64_t> m_bits;
    unsigned m_shift = 64 - k_min_bits_log2;
    size_t m_set = 0;
};

// The record state of one sweep object that keeps records.
struct NLUTIL_SWEEP_RECORDS {
    NLUTIL_NAME_MANAGER names;
    NLUTIL_SWEEP_RECORD_TABLES tables{names};
    NLUTIL_BUS_RECORD_TABLE buses;
    NLUTIL_RELATED_MAP related;
    NLUTIL_ROOT_RECORD_STATE roots;
    NLUTIL_RECORD_BATCH pending;
    // The root records of the record being queued and the related pairs of
    // the group being added (kept between records).
    std::vector<uint32_t> roots_scratch;
    NLUTIL_ID_NAME_PAIRS pairs_scratch;
    uint32_t queued = 0;
    // The reason id of "lost fanout" (0 until first asked for).
    uint32_t lost_fanout_reason = 0;
    bool write_sql = false, parallel = false, sanity_check = false, check_related = false;
    // roots is the writer thread's (see NLUTIL_PARALLEL_WRITING_DATA).
    bool roots_on_writer = false;
    // The writer names the records' paths (the same sweeps).
    bool names_on_writer = false;
    // The occurrence whose key and text were found last for a row to be
    // named (see NLUTIL_RECORD_BATCH::NAME_REF).
    uint32_t key_hpath = UINT32_MAX, key = 0;
    const char* key_text = nullptr;
    bool key_encrypted = false;
    int sanity_failures = 0;
    long long threshold = 100000;
    NLUTIL_PARALLEL_WRITING_DATA pw;
    std::thread writer;
    std::vector<NLUTIL_HIER_SIZE> sizes;
    std::unordered_map<uint32_t, size_t> size_rows;
    bool finalized = false;
};
