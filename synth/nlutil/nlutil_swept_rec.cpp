// Swept records in memory: the record and its tables, the name manager and
// hierarchy paths, bus records, root-related records and the list texts of
// the debug lines.
#include "nlutil_swept_rec.h"

#include <algorithm>
#include <array>
#include <climits>
#include <mutex>
#include <unordered_set>

#include "cfg/cfg.h"
#include "gtn/gtn.h"
#include "msg/msg.h"
#include "synth_nlutil_helper_sys.h"

namespace {

// Replaces the cell types, reasons, names and paths of swept objects with ids into shared tables.
// A record takes its group id from a process-wide counter and resolves its place through the name
// manager, which links occurrences to their parents, and then through the record tables, which
// give path ids. A batch may postpone this: rows queue raw names, expand() unrolls the runs and
// name_rows() puts path ids in. Bus records group records that share a bus and an occurrence. Root
// records follow related ids back to records without causes, so a cause has to be added before the
// records that name it.
constexpr const char* k_src = "nlutil_sweep";

// The condition text and the line are separate arguments, so a caller can report a wording of its
// own instead of the expression tested, as the child look-up in set_hpath_and_name() does.
void rec_check(bool ok, const char* cond, int line) {
    if (!ok) MSG_INTERNAL_ERROR::report(cond, "NLUTIL", k_src, line);
}
// The condition is an ordinary function argument, so it is evaluated in every build; its source
// text becomes the message.
#define REC_CHECK(cond) rec_check(static_cast<bool>(cond), #cond, __LINE__)

// Holds the group id given out last: the constructors raise it before they use it, so the first
// record gets 1.
uint32_t g_next_group_id = 0;
// The record constructors leave their record id at 0 and do not touch this counter; it changes
// through the reference that nlutil_next_record_id_ref() hands out.
uint32_t g_next_record_id = 0;
// This pointer and g_tables are borrowed: nothing here deletes what they point to, so both objects
// must outlive the records built or printed while they are set.
NLUTIL_NAME_MANAGER* g_names = nullptr;
NLUTIL_SWEEP_RECORD_TABLES* g_tables = nullptr;

// Lets the functions that return a reference to a name answer an unknown number without the
// reference dangling.
const std::string& empty_string() {
    static const std::string s;
    return s;
}

long long max_array_print_length() {
    // Read at the first call and kept, so a change of the setting later in the process has no
    // effect on the list texts.
    static const long long limit = cfg_get_int_value("nlutil_max_array_print_length", 100);
    return limit;
}

// "[n] {a,b,...}": at most L elements, then "..." when more are left.
template <typename LIST, typename F>
std::string format_list(const LIST& v, F&& item) {
    // The number in brackets is the full length of the list, even when the elements after it are
    // cut.
    std::string out = "[" + std::to_string(v.size()) + "] {";
    const long long limit = max_array_print_length();
    for (size_t i = 0; i < v.size(); ++i) {
        // A limit below 1 prints the whole list. With a limit of 3, the ids 1 to 5 give "[5]
        // {1,2,3...}": the dots come before the comma would be added.
        if (limit >= 1 && static_cast<long long>(i) == limit) {
            out += "...";
            break;
        }
        if (i) out += ",";
        out += item(v[i]);
    }
    return out + "}";
}

}  // namespace

uint32_t nlutil_last_group_id() { return g_next_group_id; }
uint32_t nlutil_last_record_id() { return g_next_record_id; }
uint32_t& nlutil_next_record_id_ref();
// Returned by reference so that the caller can raise or set the counter in place.
uint32_t& nlutil_next_record_id_ref() { return g_next_record_id; }
uint32_t nlutil_peek_next_group_id();
uint32_t nlutil_peek_next_group_id() { return g_next_group_id; }

NLUTIL_NAME_MANAGER* nlutil_current_name_manager() { return g_names; }
NLUTIL_SWEEP_RECORD_TABLES* nlutil_current_record_tables() { return g_tables; }
// Both are set in one call because they must belong together: name ids taken from the name manager
// are handed to the tables, which look them up in the manager they were constructed with.
void nlutil_set_current_record_state(NLUTIL_NAME_MANAGER* names, NLUTIL_SWEEP_RECORD_TABLES* tables) {
    g_names = names;
    g_tables = tables;
}

// ---------------------------------------------------------------------------
// Name lists

const std::string& nlutil_dcl_object_type_name(int32_t type) {
    // The position in the list is the type's number, so the entries must keep their order: 5 gives
    // "instance", while -1 or 34 gives an empty text.
    static const std::vector<std::string> names = {
        "unknown", "design", "library", "netlist", "module", "instance", "instance_bus", "inst_port", "port",
        "port_bus", "net", "net_bus", "interface", "interface_module", "inst_interface", "interface_net",
        "unfolded_module", "unfolded_instance", "unfolded_instance_bus", "unfolded_inst_port",
        "unfolded_inst_port_bus", "unfolded_port", "unfolded_port_bus", "unfolded_net", "unfolded_net_bus",
        "relative_object", "sdc_clock", "constraint_stmt", "constraint_arg", "constraint", "object_set", "dms_path",
        "gui_command", "prop_name"};
    return type >= 0 && static_cast<size_t>(type) < names.size() ? names[static_cast<size_t>(type)] : empty_string();
}

const std::string& nlutil_sweep_type_name(int32_t type) {
    // Indexed by the sweep type number, 0 for "modified" up to 4 for "disconnected"; other numbers
    // give an empty text.
    static const std::vector<std::string> names = {"modified", "stuck_at_constant", "wire", "lost_fanout",
                                                   "disconnected"};
    return type >= 0 && static_cast<size_t>(type) < names.size() ? names[static_cast<size_t>(type)] : empty_string();
}

const std::string& nlutil_hpath_type_name(int type) {
    static const std::vector<std::string> names = {"USER", "PLEXUN", "CORVANT_IP"};
    return type >= 0 && static_cast<size_t>(type) < names.size() ? names[static_cast<size_t>(type)] : empty_string();
}

// ---------------------------------------------------------------------------
// Storage of id lists

namespace {

// Blocks run from 32 bytes to 16 KiB in powers of two. The smallest must be able to hold a
// pointer, as a free block stores the link to the next one.
constexpr size_t k_id_block_min_log2 = 5, k_id_block_max_log2 = 14;

// The state of a power-of-two block allocator shared by all threads. The free lists are indexed by
// the logarithm of the block size, so the entries below the least logarithm stay empty.
struct ID_BLOCKS {
    // Guards the free lists and the block being carved together, since one allocation may change
    // both.
    std::mutex mutex;
    // Free blocks of each size (a free block holds the next one's address).
    std::array<void*, k_id_block_max_log2 + 1> free{};
    // The huge-page block being carved.
    char* carve = nullptr;
    // Bytes from carve onwards that are not given out yet. It starts at 0, so the first request
    // that finds no free block fetches a large one.
    size_t left = 0;
};

// Never destroyed: lists may be given back while the process ends.
ID_BLOCKS& id_blocks() {
    static ID_BLOCKS* b = new ID_BLOCKS;
    return *b;
}

// Rounds up to the logarithm of a block size: 33 bytes give 6, a block of 64, and anything up to
// 32 bytes, 0 included, gives 5.
size_t id_block_log2(size_t bytes) {
    size_t k = k_id_block_min_log2;
    while ((size_t{1} << k) < bytes) ++k;
    return k;
}

}  // namespace

// Takes a free block of the rounded size when there is one, else carves the next piece of the
// current large block. A block carries no header, so whoever gives it back must pass the same byte
// count to nlutil_id_list_free().
void* nlutil_id_list_allocate(size_t bytes) {
    // Larger requests skip the lock and the pool; exactly 16384 bytes still come from the pool.
    // The free function has to make the same split.
    if (bytes > (size_t{1} << k_id_block_max_log2)) return ::operator new(bytes);
    const size_t k = id_block_log2(bytes), size = size_t{1} << k;
    ID_BLOCKS& b = id_blocks();
    std::lock_guard<std::mutex> lock(b.mutex);
    if (void* p = b.free[k]) {
        // The link lies in the block itself and must be read before the block is handed out,
        // because the caller will write over it.
        b.free[k] = *static_cast<void**>(p);
        return p;
    }
    if (b.left < size) {
        // What is left of the block goes to the free lists of the sizes
        // that fill it (its size and offset are multiples of the least).
        for (size_t j = k; j-- > k_id_block_min_log2 && b.left;) {
            // Going down the sizes once is enough, as less than one block of the wanted size is
            // left. With 224 bytes left and 256 wanted, the lists for 128, 64 and 32 get one block
            // each and nothing remains.
            if (b.left < (size_t{1} << j)) continue;
            *reinterpret_cast<void**>(b.carve) = b.free[j];
            b.free[j] = b.carve;
            b.carve += size_t{1} << j;
            b.left -= size_t{1} << j;
        }
        // The address of the large block is kept nowhere else: its pieces live on in the lists
        // that hold them and in the free lists, and are not returned to the system here.
        b.carve = static_cast<char*>(mem_allocate_large(MEM_LARGE_PAGE));
        b.left = MEM_LARGE_PAGE;
    }
    void* p = b.carve;
    // Every size is a multiple of 32, so the next piece again starts at a multiple of 32 from the
    // beginning of the large block.
    b.carve += size;
    b.left -= size;
    return p;
}

// The byte count alone decides where the block goes, so it must fall in the same size class as at
// the allocation. A null pointer is accepted and ignored.
void nlutil_id_list_free(void* p, size_t bytes) noexcept {
    if (!p) return;
    if (bytes > (size_t{1} << k_id_block_max_log2)) {
        ::operator delete(p, bytes);
        return;
    }
    // The same rounding as in the allocation finds the right list: a block asked for with 100
    // bytes is one of 128 and returns to list 7.
    const size_t k = id_block_log2(bytes);
    ID_BLOCKS& b = id_blocks();
    std::lock_guard<std::mutex> lock(b.mutex);
    *static_cast<void**>(p) = b.free[k];
    // The block goes to the head of its list, so the one freed last is the first to be used again.
    b.free[k] = p;
}

// ---------------------------------------------------------------------------
// The record

NLUTIL_SWEPT_RECORD::NLUTIL_SWEPT_RECORD(int8_t obj_type, int8_t sweep_type, const std::string& inst_type)
    : m_record_id(0), m_group_id(++g_next_group_id), m_obj_type(obj_type), m_sweep_type(sweep_type) {
    // The tables must be set before a record is constructed, because the record keeps its cell
    // type as an id into them and not as text.
    REC_CHECK(g_tables != nullptr);
    m_inst_type_id = g_tables->get_inst_type_id(inst_type);
}

NLUTIL_SWEPT_RECORD::NLUTIL_SWEPT_RECORD(int8_t obj_type, int8_t sweep_type, const DDM_INSTANCE* inst)
    : m_record_id(0), m_group_id(++g_next_group_id), m_obj_type(obj_type), m_sweep_type(sweep_type) {
    REC_CHECK(g_tables != nullptr);
    // This overload can answer from the cell's address without building the type text, which the
    // constructor taking a string always needs.
    m_inst_type_id = g_tables->get_inst_type_id(inst);
}

void NLUTIL_SWEPT_RECORD::set_reason(const std::string& reason) {
    REC_CHECK(g_tables != nullptr);
    // The text is stored once in the tables however many records give the same reason; the record
    // holds its id.
    m_reason_id = g_tables->get_reason_id(reason);
}

// Splits an object's place into a path and a name. Without s the path is occurrence h and the name
// is i, where -1 means the occurrence itself. With s, say i is "u2" and s is "A": use_child gives
// the path of u2 below h and the name "A", otherwise the path stays h and the name is "u2|A".
void NLUTIL_SWEPT_RECORD::set_hpath_and_name(uint32_t h, int32_t i, int32_t s, bool use_child) {
    REC_CHECK(g_names != nullptr && g_tables != nullptr);
    m_encrypted = g_names->instance_name(h).m_encrypted;
    uint32_t path = h;
    int32_t name_id = i;
    if (s != -1) {
        // A second name needs the instance it belongs to, since both branches below look up i.
        REC_CHECK(i != -1);
        if (use_child) {
            // Kept in 64 bits so that -1 for "no such child" can't be mistaken for an occurrence
            // id, which may use all 32 bits.
            int64_t c = g_names->child(h, i);
            if (c == -1) {
                std::string hs;
                // Printed ahead of the failed check so that the path and the names are in the log
                // when the check reports.
                nlutil_debug_msg(2,
                                 "Couldn't find child hpath id for hpath_id %d, inst id %d, hpath string %s inst "
                                 "string %s. Port = %s",
                                 static_cast<int>(h), i, g_names->get_hpath_string(hs, h).c_str(),
                                 g_names->name(i).c_str(), g_names->name(s).c_str());
                rec_check(false, "new_id != -1", __LINE__);
            }
            path = static_cast<uint32_t>(c);
            name_id = s;
        } else {
            // The joined text is entered in the name manager as one name of its own, so equal
            // pairs share one id.
            name_id = static_cast<int32_t>(g_names->get_name_id(g_names->name(i) + "|" + g_names->name(s)));
        }
    }
    m_hpath_id = g_tables->get_hier_hpath_id(path);
    // -1 marks a record without an object name and must not be passed on, as get_hpath_id() would
    // take it as a name id.
    m_object_name_id = name_id == -1 ? -1 : static_cast<int32_t>(g_tables->get_hpath_id(static_cast<uint32_t>(name_id)));
}

// Lists the unused memory at the end of each vector as address and byte count, for at most n more
// elements. No vector is resized here, and an address holds only until its vector reallocates.
void NLUTIL_RECORD_BATCH::room(size_t n, std::vector<std::pair<char*, size_t>>& out) {
    auto add = [n, &out](auto& list) {
        using T = typename std::decay_t<decltype(list)>::value_type;
        const size_t count = std::min(n, list.capacity() - list.size());
        // A vector that is full, or n of 0, adds no entry, so the caller can't tell from an
        // entry's position which vector it belongs to.
        if (count) out.emplace_back(reinterpret_cast<char*>(list.data() + list.size()), count * sizeof(T));
    };
    add(records);
    add(related);
    add(related_end);
    add(names);
    add(run_rows);
    add(runs);
}

// Queues a record in compressed form: what the rows of a run share is stored once in its key, and
// each row adds only its name, reason and cell type. expand() turns the runs back into rows.
void NLUTIL_RECORD_BATCH::push_later_slow(const NLUTIL_SWEPT_RECORD& r, NAME_REF ref) {
    if (continues_run(r, ref)) {
        // Nothing is stored here of the row's record id or related ids: expand() counts the id up
        // from the first one and gives the row the run's related_end. A row may therefore continue
        // a run only when that restores it exactly.
        ++runs.back().count;
        run_rows.push_back(RUN_ROW{ref.name, r.m_reason_id, r.m_inst_type_id});
        return;
    }
    if (!r.m_related_records.empty())
        related.insert(related.end(), r.m_related_records.begin(), r.m_related_records.end());
    // The related ids have to be appended before this point, because related_end below is the
    // length of the list after them.
    RUN& run = runs.emplace_back();
    key_of(r, run.key);
    run.hier = ref.hier;
    run.first_id = r.m_record_id;
    run.related_end = static_cast<uint32_t>(related.size());
    run.count = 1;
    run_rows.push_back(RUN_ROW{ref.name, r.m_reason_id, r.m_inst_type_id});
}

// Unrolls the queued runs behind the rows already in the batch, in the order they were queued. The
// vectors records, related_end and names grow in step, so one index serves all three.
void NLUTIL_RECORD_BATCH::expand() {
    if (runs.empty()) return;
    const size_t n = records.size() + run_rows.size();
    records.reserve(n);
    related_end.reserve(n);
    names.reserve(n);
    // One pointer walks the rows of all runs without an offset for each run, so the counts of the
    // runs must add up to the number of queued rows.
    const RUN_ROW* own = run_rows.data();
    for (const RUN& run : runs) {
        NLUTIL_RECORD_ROW row{};
        row.m_record_id = run.first_id;
        // The first key word holds the path id in its low half and the object name id in its high
        // half. The second holds the bus record id in bits 0 to 31, the object type from bit 32,
        // the sweep type from bit 40 and the encrypted flag in bit 48. key_of() has to pack in the
        // same layout.
        row.m_hpath_id = static_cast<uint32_t>(run.key[0]);
        // Narrowed to 32 unsigned bits first and then made signed, so a half with all bits set
        // comes back as -1, meaning no name.
        row.m_object_name_id = static_cast<int32_t>(static_cast<uint32_t>(run.key[0] >> 32));
        row.m_bus_record_id = static_cast<int32_t>(static_cast<uint32_t>(run.key[1]));
        row.m_obj_type = static_cast<int8_t>(static_cast<uint8_t>(run.key[1] >> 32));
        row.m_sweep_type = static_cast<int8_t>(static_cast<uint8_t>(run.key[1] >> 40));
        row.m_encrypted = (run.key[1] >> 48 & 1) != 0;
        // The record ids of a run are consecutive: a first id of 7 and a count of 3 give 7, 8 and
        // 9.
        for (uint32_t k = 0; k < run.count; ++k, ++row.m_record_id, ++own) {
            row.m_reason_id = own->reason_id;
            row.m_inst_type_id = own->inst_type_id;
            records.push_back(row);
            related_end.push_back(run.related_end);
            names.push_back(NAME_REF{run.hier, own->name});
        }
    }
    // Emptied so that a second call returns at once and nlutil_add_batch_root_records() accepts
    // the batch.
    runs.clear();
    run_rows.clear();
}

// Resolves the ids through the current tables at the time of the call, so the tables that were
// current when the record was built must still be set. Without tables the location, reason and
// type print as empty text.
std::string& NLUTIL_SWEPT_RECORD::to_string(std::string& out, const NLUTIL_ID_NAME_PAIRS& pairs) const {
    out.clear();
    std::string location;
    if (g_tables) {
        g_tables->get_hpath_string(location, m_hpath_id);
        if (m_object_name_id != -1) {
            std::string name;
            g_tables->get_hpath_string(name, static_cast<uint32_t>(m_object_name_id));
            // The path of the top occurrence is an empty text, so the separator is left out and
            // the name stands alone.
            if (!location.empty()) location += "|";
            location += name;
        }
    }
    const std::string& reason = g_tables && m_reason_id < g_tables->reasons().size() ? g_tables->reasons()[m_reason_id]
                                                                                    : empty_string();
    const std::string& type = g_tables && m_inst_type_id < g_tables->inst_types().size()
                                  ? g_tables->inst_types()[m_inst_type_id]
                                  : empty_string();
    std::vector<uint32_t> related = m_related_records;
    out = nlutil_safe_sprintf("SWEPT_RECORD %d grp %d: Swept %s:%s, type %s, reason %s. %s. Bus record %d. Related ids "
                              "%s, group ids %s",
                              static_cast<int>(m_record_id), static_cast<int>(m_group_id),
                              nlutil_dcl_object_type_name(m_obj_type), location, nlutil_sweep_type_name(m_sweep_type),
                              reason, type, m_bus_record_id, nlutil_format_uint_array(related),
                              nlutil_format_id_name_pair_array(pairs));
    return out;
}

// ---------------------------------------------------------------------------
// Record tables

NLUTIL_SWEEP_RECORD_TABLES::NLUTIL_SWEEP_RECORD_TABLES(NLUTIL_NAME_MANAGER& names) : m_names(names) {
    // Takes path id 0 out of use, because 0 means "no id yet" in the id slots and in the
    // remembered path of get_hier_hpath_id().
    m_paths.push_back({0, false});
    // Reasons and cell types start with an empty entry as well, so the first text added to either
    // list takes id 1.
    m_reasons.emplace_back();
    m_inst_types.emplace_back();
}

// Gives equal texts one id, which is the text's index in the list. The caller's last holds the id
// found before, so a repeated text costs one comparison and no hashing.
uint32_t NLUTIL_SWEEP_RECORD_TABLES::intern(std::vector<std::string>& list, TEXT_IDS& map, uint32_t& last,
                                            const std::string& text) {
    if (last < list.size() && list[last] == text) return last;
    // The list's length is offered as the new id and is used only when the text is new; the push
    // that follows puts the text at exactly that index.
    auto [it, added] = map.try_emplace(text, static_cast<uint32_t>(list.size()));
    if (added) list.push_back(text);
    last = it->second;
    return last;
}

uint32_t NLUTIL_SWEEP_RECORD_TABLES::get_inst_type_id(const DDM_INSTANCE* inst) {
    const DDM_MODULE* cell = inst->get_module();
    // Records come in runs of a few cell types: a small table by cell
    // address holds the ids found last.
    RECENT_CELL& recent = m_recent_cells[(reinterpret_cast<uintptr_t>(cell) >> 4) % m_recent_cells.size()];
    // Two cells may share a slot, so the full address is compared; a clash costs a look-up in the
    // map and can't give a wrong id.
    if (recent.cell == cell) return recent.id;
    auto it = m_cell_type_ids.find(cell);
    if (it != m_cell_type_ids.end()) {
        recent = {cell, it->second};
        return it->second;
    }
    // The slow way: the type text is built from the instance and interned by the overload that
    // takes a string.
    const uint32_t id = get_inst_type_id(nlutil_get_string_type_name(inst));
    // A state register, a device cell and a component name their instances
    // one by one; a hierarchy's module may go away in the sweep.
    const int type = gtn_get_sgate_type(cell);
    // A cell kept out of the map stays out of the recent table too, as that is filled from the map
    // alone. Its type text is thus built anew for each instance.
    if (!cell->is_hierarchy() && type != CDB_SGATE_DFF_ENUM && type != CDB_SGATE_WYSIWYG_ENUM &&
        type != CDB_SGATE_COMPONENT_ENUM)
        m_cell_type_ids.emplace(cell, id);
    return id;
}

// Gives each distinct text one path id. The characters go to blocks that don't move, so the list
// of texts and the map can both hold views of the same copy.
uint32_t NLUTIL_SWEEP_RECORD_TABLES::plain_path(std::string_view text) {
    auto it = m_plain_map.find(text);
    if (it != m_plain_map.end()) return it->second;
    // The rest of the old block is given up when a text doesn't fit. With 100 bytes left, a text
    // of 150 starts a new block of 65536 and leaves 65386 in it; a text longer than 64 KiB gets a
    // block of its own size.
    if (m_text_left < text.size()) {
        const size_t bytes = std::max<size_t>(text.size(), 64 * 1024);
        m_text_blocks.push_back(std::make_unique<char[]>(bytes));
        m_text_at = m_text_blocks.back().get();
        m_text_left = bytes;
    }
    std::copy(text.begin(), text.end(), m_text_at);
    const std::string_view kept(m_text_at, text.size());
    m_text_at += text.size();
    m_text_left -= text.size();
    const uint32_t id = static_cast<uint32_t>(m_paths.size());
    // For a plain path the entry holds the text's index, so the length of the list is read before
    // the text is added.
    m_paths.push_back({static_cast<uint32_t>(m_plain_texts.size()), false});
    m_plain_texts.push_back(kept);
    m_plain_map.emplace(kept, id);
    return id;
}

// Looks short names up by an integer that packs their characters, without hashing the text. The
// text must be a null-terminated string and not null, which name_rows() tests first.
uint32_t NLUTIL_SWEEP_RECORD_TABLES::plain_path_of(const char* text) {
    uint64_t key = 0;
    size_t n = 0;
    for (; n < 8 && text[n]; ++n) key |= uint64_t{static_cast<uint8_t>(text[n])} << (8 * n);
    // Eight characters would fill the byte kept for the length, so names of eight or more take the
    // ordinary way.
    if (n == 8) return plain_path(std::string_view(text));
    // The length in the top byte completes the key: "ab" becomes 0x0200000000006261, with the
    // first character in the lowest byte.
    key |= uint64_t{n} << 56;
    auto it = m_short_plain_ids.find(key);
    if (it != m_short_plain_ids.end()) return it->second;
    const uint32_t id = plain_path(std::string_view(text, n));
    m_short_plain_ids.emplace(key, id);
    return id;
}

// Gives an occurrence one path id and stores the occurrence id in place of text; the text is put
// together each time get_hpath_string() is asked for it.
uint32_t NLUTIL_SWEEP_RECORD_TABLES::hier_path(uint32_t h) {
    uint32_t& id = slot(m_hier_ids, h);
    if (id == 0) {
        id = static_cast<uint32_t>(m_paths.size());
        m_paths.push_back({h, true});
    }
    return id;
}

uint32_t NLUTIL_SWEEP_RECORD_TABLES::get_hpath_id(uint32_t u) {
    take_back();
    uint32_t& id = slot(m_plain_ids, u);
    // 0 means that this name has no path id yet. plain_path() doesn't touch m_plain_ids, so the
    // reference stays good while the id is made.
    if (id == 0) id = plain_path(m_names.name(static_cast<int32_t>(u)));
    return id;
}

// Remembers the last occurrence and its path id. Path id 0 belongs to no occurrence, so a
// remembered 0 means nothing is stored yet, which keeps occurrence 0 from matching by accident.
uint32_t NLUTIL_SWEEP_RECORD_TABLES::get_hier_hpath_id(uint32_t h) {
    take_back();
    // Records come in runs of one occurrence; a path id once given stays.
    if (h == m_last_hier && m_last_hier_path != 0) return m_last_hier_path;
    m_last_hier = h;
    m_last_hier_path = find_hier_hpath_id(h);
    return m_last_hier_path;
}

// An occurrence directly below the top has a path of just its own name, so it shares the plain
// path id of that name. The top itself and deeper occurrences get a hierarchical path: "u1" is
// plain, "u1|u2" is not.
uint32_t NLUTIL_SWEEP_RECORD_TABLES::find_hier_hpath_id(uint32_t h) {
    const NLUTIL_NAME_MANAGER::INSTANCE_NAME& n = m_names.instance_name(h);
    if (n.m_parent_id != -1 && m_names.instance_name(static_cast<uint32_t>(n.m_parent_id)).m_name_id == -1)
        return get_hpath_id(static_cast<uint32_t>(n.m_name_id));
    return hier_path(h);
}

size_t NLUTIL_SWEEP_RECORD_TABLES::num_paths() const {
    REC_CHECK(!m_lent);
    return m_paths.size();
}

// Path ids come in two kinds: a plain one copies its stored text, a hierarchical one is built by
// the name manager, which must therefore outlive the tables. An id outside the list makes at()
// throw.
std::string& NLUTIL_SWEEP_RECORD_TABLES::get_hpath_string(std::string& out, uint32_t path_id) const {
    REC_CHECK(!m_lent);
    const PATH& p = m_paths.at(path_id);
    if (p.hier) return m_names.get_hpath_string(out, p.id);
    out = m_plain_texts[p.id];
    return out;
}

// Replaces what the rows carry until now, occurrence ids or raw texts, with path ids. It goes on
// from rows.named, so it can be called again as the batch grows and converts no row twice.
void NLUTIL_SWEEP_RECORD_TABLES::name_rows(NLUTIL_RECORD_BATCH& rows, std::vector<NLUTIL_BUS_RECORD>& buses) {
    rows.expand();
    const size_t n = rows.names.size();
    if (rows.named >= n) return;
    // Rows come in runs of one occurrence.
    const char* last_hier = nullptr;
    // The run is recognised by the address of the text. The same text at another address costs one
    // more look-up and gives the same id.
    uint32_t last_hier_path = 0;
    for (size_t k = rows.named; k < n; ++k) {
        NLUTIL_RECORD_ROW& row = rows.records[k];
        const NLUTIL_RECORD_BATCH::NAME_REF& ref = rows.names[k];
        if (!ref.hier) {
            // Without a path text, m_hpath_id holds an occurrence id up to here and a path id
            // afterwards; converting it twice would read the path id as an occurrence.
            row.m_hpath_id = hier_path(row.m_hpath_id);
        } else {
            if (ref.hier != last_hier) {
                last_hier = ref.hier;
                last_hier_path = plain_path(ref.hier);
            }
            row.m_hpath_id = last_hier_path;
        }
        row.m_object_name_id = ref.name ? static_cast<int32_t>(plain_path_of(ref.name)) : -1;
        // Until it is named, a bus record holds the number of its row in m_hpath_id and an index
        // into bus_names in m_name_id. The buses must stand in the order of their rows, as this
        // loop only moves forward; several may wait for one row.
        for (; rows.buses_named < buses.size() && buses[rows.buses_named].m_hpath_id == k; ++rows.buses_named) {
            NLUTIL_BUS_RECORD& b = buses[rows.buses_named];
            // Takes the row's final path id, so this has to follow the conversion of the row
            // above.
            b.m_hpath_id = row.m_hpath_id;
            b.m_name_id = plain_path(rows.bus_names.at(b.m_name_id));
        }
    }
    rows.named = static_cast<uint32_t>(n);
    // Fails when a bus waits for a row that was not queued, or when the buses are out of row
    // order.
    REC_CHECK(rows.buses_named == buses.size());
}

// ---------------------------------------------------------------------------
// Name manager

NLUTIL_NAME_MANAGER::~NLUTIL_NAME_MANAGER() {
    if (!m_instance_names.empty())
        nlutil_format_name_manager_stats(m_instance_names.size(), static_cast<unsigned>(m_module_cache.size()),
                                         m_unit_names.size());
}

// Gives equal texts one id, the index into m_unit_names. Names below eight characters are looked
// up by a packed integer first, longer ones go straight to the map of texts.
uint32_t NLUTIL_NAME_MANAGER::get_name_id(std::string_view text) {
    if (text.size() >= 8) return add_name_id(text);
    // The length sits in the top byte and the characters fill the bytes from the bottom: "A" gives
    // 0x0100000000000041. At most seven characters fit beside it, hence the limit above.
    uint64_t key = uint64_t{text.size()} << 56;
    for (size_t k = 0; k < text.size(); ++k) key |= uint64_t{static_cast<uint8_t>(text[k])} << (8 * k);
    auto it = m_short_name_ids.find(key);
    if (it != m_short_name_ids.end()) return it->second;
    const uint32_t id = add_name_id(text);
    m_short_name_ids.emplace(key, id);
    return id;
}

uint32_t NLUTIL_NAME_MANAGER::add_name_id(std::string_view text) {
    auto it = m_unit_name_map.find(text);
    if (it != m_unit_name_map.end()) return it->second;
    const uint32_t id = static_cast<uint32_t>(m_unit_names.size());
    m_unit_names.resize(m_unit_names.size() + 1);
    m_unit_names.back().assign(text.data(), text.size());
    // The map gets its own copy of the text, as the caller's view may not live as long as the
    // entry.
    m_unit_name_map.emplace(std::string(text), id);
    return id;
}

std::string& NLUTIL_NAME_MANAGER::get_name(std::string& out, int32_t name_id) const {
    out = m_unit_names.at(static_cast<size_t>(name_id));
    return out;
}

// Climbs from the occurrence to the top and puts each name in front. The top has name id -1 and
// adds nothing, so u2 inside u1 inside the top gives "u1|u2" and the top itself an empty text.
std::string& NLUTIL_NAME_MANAGER::get_hpath_string(std::string& out, uint32_t h) const {
    out.clear();
    int64_t cur = h;
    while (true) {
        const INSTANCE_NAME& n = m_instance_names.at(static_cast<size_t>(cur));
        if (n.m_name_id == -1) break;
        // A named occurrence must have a parent: this is tested before cur takes the parent id for
        // the next step.
        REC_CHECK(n.m_parent_id != -1);
        const std::string& nm = m_unit_names.at(static_cast<size_t>(n.m_name_id));
        out = out.empty() ? nm : nm + "|" + out;
        cur = n.m_parent_id;
    }
    return out;
}

NLUTIL_HPATH_TYPE NLUTIL_NAME_MANAGER::get_module_hpath_type(const DDM_MODULE* module) {
    // The design model here marks no source file as a library function's or
    // as the maker's IP: every module with or without a source file is the
    // user's own.
    if (module->get_src_location().file.empty())
        nlutil_debug_msg(2, "Module %s doesn't have a source file", module->get_name().c_str());
    return NLUTIL_HPATH_USER;
}

// Also remembers the module and the address of its list. That address is good only while the cache
// entry exists, so whoever erases the entry must clear m_last_module.
const std::vector<uint32_t>& NLUTIL_NAME_MANAGER::find_module_hpath_ids(const DDM_MODULE* module) {
    auto it = m_module_cache.find(module);
    const std::vector<uint32_t>& ids = it != m_module_cache.end() ? it->second : compute_module_hpath_ids(module);
    m_last_module = module;
    m_last_module_ids = &ids;
    return ids;
}

// Finds occurrences that compute_module_hpath_ids() has created; for one not listed yet the answer
// is -1 even if the design has such an instance.
int64_t NLUTIL_NAME_MANAGER::child(uint32_t parent, int32_t name_id) const {
    auto it = m_child_map.find({parent, name_id});
    return it == m_child_map.end() ? -1 : static_cast<int64_t>(it->second);
}

// Calls f once for each instance of the module in each occurrence of the instance's parent: two
// instances in a parent that occurs three times make six calls.
void NLUTIL_NAME_MANAGER::for_each_parent_occurrence(const DDM_MODULE* module,
                                                     const std::function<void(int32_t, uint32_t)>& f) {
    for (DDM_INSTANCE* inst : module->iter_instances_of()) {
        // A copy of the list, so the loop doesn't depend on the cache entry staying in place while
        // f runs.
        const std::vector<uint32_t> parents = get_module_hpath_ids(inst->get_parent());
        // Even a module without instances gets one occurrence, so an empty list means that
        // something is wrong.
        REC_CHECK(!parents.empty());
        const int32_t n = static_cast<int32_t>(get_name_id(inst->name_cstr()));
        for (uint32_t p : parents) f(n, p);
    }
}

// Creates the occurrences of a module, one for each occurrence of a parent and instance in it, and
// caches their ids. It may run only once for a module, as each call would add new occurrences;
// update_module_hpath_ids() serves later changes.
const std::vector<uint32_t>& NLUTIL_NAME_MANAGER::compute_module_hpath_ids(const DDM_MODULE* module) {
    const bool hidden = module->is_encrypted();
    const NLUTIL_HPATH_TYPE t = get_module_hpath_type(module);
    std::vector<uint32_t> ids;
    for_each_parent_occurrence(module, [&](int32_t n, uint32_t p) {
        // Copied and not referenced: the push below may move the elements of m_instance_names.
        const INSTANCE_NAME pn = m_instance_names.at(p);
        uint8_t type = t;
        // A user module takes over the type of the occurrence it sits in, so the same module can
        // have different types in different places.
        if (t == NLUTIL_HPATH_USER) type = pn.m_type;
        else if (t == NLUTIL_HPATH_PLEXUN) type = NLUTIL_HPATH_PLEXUN;
        else if (t == NLUTIL_HPATH_CORVANT_IP)
            type = pn.m_type == NLUTIL_HPATH_PLEXUN ? NLUTIL_HPATH_PLEXUN : NLUTIL_HPATH_CORVANT_IP;
        const uint32_t id = static_cast<uint32_t>(m_instance_names.size());
        // Encryption is inherited downwards: an occurrence counts as encrypted when its own module
        // or the one around it does.
        m_instance_names.push_back({n, static_cast<int32_t>(p), hidden || pn.m_encrypted, type});
        ids.push_back(id);
        // Lets child() find this occurrence from its parent and instance name, which
        // set_hpath_and_name() and update_module_hpath_ids() rely on.
        m_child_map[{p, n}] = id;
    });
    if (ids.empty()) {
        ids.push_back(static_cast<uint32_t>(m_instance_names.size()));
        // A module without instances is a top. Its single occurrence has neither name nor parent,
        // and the -1 in the name is where the climb in get_hpath_string() ends.
        m_instance_names.push_back({-1, -1, hidden, static_cast<uint8_t>(t)});
    }
    auto [it, added] = m_module_cache.emplace(module, std::move(ids));
    REC_CHECK(added);
    return it->second;
}

// Rebuilds a module's list from occurrences that already exist, without creating any, so the ids
// held by records keep their meaning. An instance whose occurrence was not listed before fails the
// check.
const std::vector<uint32_t>& NLUTIL_NAME_MANAGER::update_module_hpath_ids(const DDM_MODULE* module) {
    // Cleared before the erase, because m_last_module_ids may point to the list that goes away.
    m_last_module = nullptr;
    m_module_cache.erase(module);
    REC_CHECK(module->num_instances_of() != 0);
    std::vector<uint32_t> ids;
    for_each_parent_occurrence(module, [&](int32_t n, uint32_t p) {
        int64_t id = child(p, n);
        REC_CHECK(id != -1);
        ids.push_back(static_cast<uint32_t>(id));
    });
    REC_CHECK(!ids.empty());
    auto [it, added] = m_module_cache.emplace(module, std::move(ids));
    REC_CHECK(added);
    return it->second;
}

namespace {
// Each number has its own half of the key, so two different pairs can't give the same key.
uint64_t group_record_key(uint32_t group_id, uint32_t hpath_id) {
    return static_cast<uint64_t>(group_id) << 32 | hpath_id;
}
}  // namespace

// Stores one record id for a group and occurrence. The list indexed by group id holds one
// occurrence for each group; further occurrences, far jumps and groups below the base go to the
// map.
void NLUTIL_NAME_MANAGER::set_group_record_id_slow(uint32_t group_id, uint32_t record_id, uint32_t hpath_id) {
    if (m_group_first.empty()) m_group_base = group_id;
    // A record id of 0 marks an empty entry in the list, so such a value has to go to the map. The
    // first test also keeps the subtraction below from wrapping.
    if (group_id >= m_group_base && record_id != 0) {
        // Group ids rise through a sweep; a far jump (ids taken meanwhile by
        // another sweep of the process) goes to the map instead of a list
        // of empty entries.
        const size_t i = group_id - m_group_base;
        // Most groups come right after the one before.
        if (i == m_group_first.size()) {
            m_group_first.push_back(GROUP_RECORD{hpath_id, record_id});
            return;
        }
        // Bounds the gap the list may be stretched by: with 1000 entries an index up to 5595 is
        // accepted (1000 + 4096 + 500), and anything beyond goes to the map.
        if (i < m_group_first.size() + 4096 + m_group_first.size() / 2) {
            if (i >= m_group_first.size()) m_group_first.resize(i + 1, GROUP_RECORD{0, 0});
            GROUP_RECORD& g = m_group_first[i];
            // The first occurrence stored for a group keeps the entry; the same occurrence
            // overwrites its record id, and another one falls through to the map.
            if (g.record_id == 0 || g.hpath_id == hpath_id) {
                g = GROUP_RECORD{hpath_id, record_id};
                return;
            }
        }
    }
    m_group_records[group_record_key(group_id, hpath_id)] = record_id;
}

// Asks the list first and then the map, and gives -1 when neither has the pair. An entry in the
// list for another occurrence doesn't end the search, as the pair may be in the map.
int64_t NLUTIL_NAME_MANAGER::get_group_record_id(uint32_t group_id, uint32_t hpath_id) const {
    if (group_id >= m_group_base && group_id - m_group_base < m_group_first.size()) {
        const GROUP_RECORD& g = m_group_first[group_id - m_group_base];
        if (g.record_id != 0 && g.hpath_id == hpath_id) return g.record_id;
    }
    if (m_group_records.empty()) return -1;
    auto it = m_group_records.find(group_record_key(group_id, hpath_id));
    return it == m_group_records.end() ? -1 : static_cast<int64_t>(it->second);
}

// ---------------------------------------------------------------------------
// Related records of design objects

NLUTIL_GROUP_IDS& NLUTIL_RELATED_MAP::find_or_add(const void* o, RECENT& r) {
    // The bit has to be set for every address in the map, or maybe() would deny an object that has
    // ids.
    if (!maybe(o)) mark(o);
    const size_t before = m_map.size();
    NLUTIL_GROUP_IDS& ids = m_map[o];
    // A change in size shows that the address was new. The caller's entry is filled after this, so
    // it holds where the ids lie once the insertion is done.
    if (m_map.size() != before) forget();
    r = RECENT{o, &ids, m_age};
    return ids;
}

void NLUTIL_RELATED_MAP::mark(const void* o) {
    // Keeps at most a 16th of the bits set. With 1024 bits, 64 may be set, and the next mark lays
    // the bits down anew.
    if (m_set + 1 > num_bits() / 16) {
        // Bits of removed addresses are dropped; more bits when the map
        // itself fills a 32nd of them. Every set bit sends the objects
        // that hash to it (mostly objects that never had ids, going away)
        // to a look-up in the map: few set bits keep those rare.
        unsigned log2 = 64 - m_shift;
        while ((m_map.size() + 1) * 32 > (size_t{1} << log2)) ++log2;
        // With 1024 bits the number doubles once the map holds 32 objects. Afterwards at most
        // about a 32nd of the bits are set, so the next rebuild is many marks away.
        lay_down(log2);
        // The rebuild may have set this very bit for another object, and counting it again would
        // make m_set too high.
        if (maybe(o)) return;
    }
    const size_t b = bit(o);
    m_bits[b >> 6] |= uint64_t{1} << (b & 63);
    ++m_set;
}

// Sets the bits again from the map alone, which drops those of removed addresses. The shift is
// changed first because the loop needs bit positions for the new size.
void NLUTIL_RELATED_MAP::lay_down(unsigned bits_log2) {
    m_shift = 64 - bits_log2;
    m_bits.assign((size_t{1} << bits_log2) / 64, 0);
    m_set = 0;
    for (const auto& e : m_map) {
        const size_t b = bit(e.first);
        uint64_t& w = m_bits[b >> 6];
        // Objects can share a bit, so it is counted when it is first set and m_set may end up
        // below the size of the map.
        if (!(w >> (b & 63) & 1)) ++m_set;
        w |= uint64_t{1} << (b & 63);
    }
}

// ---------------------------------------------------------------------------
// Bus records

template <>
int32_t NLUTIL_BUS_RECORD_KEY_IMPL<DDM_INSTANCE_BUS>::type_code() const {
    return static_cast<int32_t>(DCL_OBJECT_TYPE::INSTANCE_BUS);
}
template <>
int32_t NLUTIL_BUS_RECORD_KEY_IMPL<DDM_PORT_BUS>::type_code() const {
    return static_cast<int32_t>(DCL_OBJECT_TYPE::PORT_BUS);
}
template <>
int32_t NLUTIL_BUS_RECORD_KEY_IMPL<DDM_NET_BUS>::type_code() const {
    return static_cast<int32_t>(DCL_OBJECT_TYPE::NET_BUS);
}

// The switch is read once for each object: if it changed while keys are in the table, the same key
// would hash differently and not be found.
NLUTIL_BUS_RECORD_KEY_HASH::NLUTIL_BUS_RECORD_KEY_HASH()
    : m_use_sweep_type_info(cfg_is_on("nlutil_bus_records_use_sweep_type_info", false)) {
    // Every bus table constructs a hash, but the message is wanted once in the process.
    static bool first = true;
    if (first) {
        first = false;
        nlutil_debug_msg(2, "Bus hash is %susing sweep type info", m_use_sweep_type_info ? "" : "not ");
    }
}

// May mix in only what equal() compares, since keys that are equal must have equal hashes. That is
// why the last three fields depend on the same switch in both.
uint32_t NLUTIL_BUS_RECORD_KEY_HASH::hash(const NLUTIL_BUS_RECORD_KEY* k) const {
    uint32_t seed = 0;
    auto combine = [&seed](uint32_t v) { seed ^= v + 0x9e3779b9u + (seed << 6) + (seed >> 2); };
    combine(static_cast<uint32_t>(k->m_record.m_obj_type));
    combine(k->m_record.m_hpath_id);
    // The address is shortened to 32 bits, which may make two buses clash; equal() compares the
    // full address.
    combine(static_cast<uint32_t>(reinterpret_cast<uintptr_t>(k->get_bus()) >> 3));
    if (m_use_sweep_type_info) {
        combine(static_cast<uint32_t>(k->m_record.m_sweep_type));
        combine(k->m_record.m_reason_id);
        combine(k->m_record.m_inst_type_id);
    }
    return seed;
}

// With the switch off, a bus has one bus record for each object type and path. With it on, records
// that differ in sweep type, reason or cell type get bus records of their own.
bool NLUTIL_BUS_RECORD_KEY_HASH::equal(const NLUTIL_BUS_RECORD_KEY* a, const NLUTIL_BUS_RECORD_KEY* b) const {
    const NLUTIL_SWEPT_RECORD &x = a->m_record, &y = b->m_record;
    if (x.m_obj_type != y.m_obj_type || x.m_hpath_id != y.m_hpath_id || a->get_bus() != b->get_bus()) return false;
    return !m_use_sweep_type_info || (x.m_sweep_type == y.m_sweep_type && x.m_reason_id == y.m_reason_id &&
                                      x.m_inst_type_id == y.m_inst_type_id);
}

// The map's hash and comparison hold the address of this table's own m_hash, so they depend on the
// table staying where it was built.
NLUTIL_BUS_RECORD_TABLE::NLUTIL_BUS_RECORD_TABLE()
    : m_map(16, KEY_HASH{&m_hash}, KEY_EQ{&m_hash}), m_enabled(cfg_is_on("nlutil_bus_record_info", true)) {}

NLUTIL_BUS_RECORD_TABLE::~NLUTIL_BUS_RECORD_TABLE() {
    // The map holds raw pointers but owns the keys, so they are deleted by hand before the entries
    // go.
    for (auto& e : m_map) delete e.first;
    m_map.clear();
}

// Finds or creates the bus record of a key and returns its id. A key that is already known is
// freed on return and only raises the count; a new one passes to the map.
int NLUTIL_BUS_RECORD_TABLE::lookup(std::unique_ptr<NLUTIL_BUS_RECORD_KEY> key, bool verbose,
                                    NLUTIL_SWEEP_RECORD_TABLES& tables) {
    auto it = m_map.find(key.get());
    if (it != m_map.end()) {
        ++it->second.count;
        return static_cast<int>(it->second.id);
    }
    const uint32_t id = m_next_id++;
    // The bus record id takes no part in hash or comparison, so setting it doesn't change where
    // the key belongs. print_statistics() sorts by it.
    key->m_record.m_bus_record_id = static_cast<int32_t>(id);
    NLUTIL_BUS_RECORD_KEY* k = key.release();
    m_map.emplace(k, ENTRY{id, 1});
    std::string name = k->get_name();
    // With a row batch attached, the entry gets the number of the coming row and an index into
    // bus_names in place of path ids. The caller must queue that row next, and name_rows() then
    // puts the real ids in.
    if (m_rows) {
        // Named with the row it is made for (queued next).
        m_waiting.push_back({id, static_cast<uint32_t>(m_rows->size()), static_cast<uint32_t>(m_rows->bus_names.size()),
                             static_cast<uint32_t>(k->type_code())});
        // Added after the entry above has read the length of bus_names as this name's index.
        m_rows->bus_names.push_back(std::move(name));
        return static_cast<int>(id);
    }
    REC_CHECK(g_names != nullptr);
    // Two steps: the bus name gets an id in the name manager, and that id gets a path id in the
    // tables.
    const uint32_t name_id = tables.get_hpath_id(g_names->get_name_id(name));
    m_waiting.push_back({id, k->m_record.m_hpath_id, name_id, static_cast<uint32_t>(k->type_code())});
    if (verbose && nlutil_debug_msg_enabled(2)) {
        std::string hs;
        nlutil_debug_msg(2, "%s",
                         nlutil_safe_format("Created bus record {} bus name {} bus type {} hpath {}", id, name,
                                            k->get_type_name(), tables.get_hpath_string(hs, k->m_record.m_hpath_id))
                             .c_str());
    }
    return static_cast<int>(id);
}

int NLUTIL_BUS_RECORD_TABLE::bus_record_id(const NLUTIL_SWEPT_RECORD& r, DDM_PORT_BUS* bus, bool verbose,
                                           NLUTIL_SWEEP_RECORD_TABLES& tables) {
    return lookup(std::make_unique<NLUTIL_BUS_RECORD_KEY_IMPL<DDM_PORT_BUS>>(r, bus), verbose, tables);
}
int NLUTIL_BUS_RECORD_TABLE::bus_record_id(const NLUTIL_SWEPT_RECORD& r, DDM_NET_BUS* bus, bool verbose,
                                           NLUTIL_SWEEP_RECORD_TABLES& tables) {
    return lookup(std::make_unique<NLUTIL_BUS_RECORD_KEY_IMPL<DDM_NET_BUS>>(r, bus), verbose, tables);
}
int NLUTIL_BUS_RECORD_TABLE::bus_record_id(const NLUTIL_SWEPT_RECORD& r, DDM_INSTANCE_BUS* bus, bool verbose,
                                           NLUTIL_SWEEP_RECORD_TABLES& tables) {
    return lookup(std::make_unique<NLUTIL_BUS_RECORD_KEY_IMPL<DDM_INSTANCE_BUS>>(r, bus), verbose, tables);
}

void NLUTIL_BUS_RECORD_TABLE::print_statistics(bool verbose) const {
    if (m_map.empty()) return;
    size_t n = 0;
    uint64_t total = 0;
    uint32_t most = 0;
    std::vector<const NLUTIL_BUS_RECORD_KEY*> keys;
    for (const auto& e : m_map) {
        ++n;
        total += e.second.count;
        most = std::max(most, e.second.count);
        if (verbose) keys.push_back(e.first);
    }
    if (verbose) {
        // The order of a hash map is arbitrary; sorting by id prints the bus records in the order
        // they were created.
        std::sort(keys.begin(), keys.end(), [](auto* a, auto* b) {
            return a->m_record.m_bus_record_id < b->m_record.m_bus_record_id;
        });
        for (const NLUTIL_BUS_RECORD_KEY* k : keys) {
            const ENTRY& e = m_map.at(k);
            std::string hs;
            if (g_tables) g_tables->get_hpath_string(hs, k->m_record.m_hpath_id);
            if (!hs.empty()) hs += "|";
            if (nlutil_debug_msg_enabled(2)) {
                std::string sample;
                k->m_record.to_string(sample, {});
                // The percentage compares the records counted with the width of the bus, in whole
                // numbers: 3 records on a bus of width 8 print as 37.
                nlutil_debug_msg(2, "%s",
                                 nlutil_safe_format("BUS_RECORD: id {} bus {}{} type {} count {}/{} ({}%) sample record {}",
                                                    e.id, hs, k->get_name(), k->get_type_name(), e.count,
                                                    k->get_width(), e.count * 100 / k->get_width(), sample)
                                     .c_str());
            }
        }
    }
    if (nlutil_debug_msg_enabled(2))
        nlutil_debug_msg(2, "%s",
                         nlutil_safe_format("Total bus records {} average records per bus {} max records per bus {}", n,
                                            total / n, most)
                             .c_str());
}

// Drops the keys and their counts but leaves m_next_id alone, so bus records made afterwards get
// ids that were not used before.
void NLUTIL_BUS_RECORD_TABLE::clear() {
    if (!m_map.empty() && nlutil_debug_msg_enabled(2))
        nlutil_debug_msg(2, "%s", nlutil_safe_format("Clearing bus records {}", m_map.size()).c_str());
    for (auto& e : m_map) delete e.first;
    m_map.clear();
    // The waiting bus records must have been taken out by now, since they are the only form in
    // which new bus records leave the table.
    REC_CHECK(m_waiting.empty());
    m_waiting.shrink_to_fit();
}

// ---------------------------------------------------------------------------
// Root-related records

NLUTIL_ID_NAME_PAIRS nlutil_pair_related_records(const std::vector<int>& related, std::vector<int> insts) {
    return nlutil_pair_related_ids(related, insts);
}

NLUTIL_ID_NAME_PAIRS nlutil_pair_related_ids(std::span<const int> related, std::span<const int> insts) {
    NLUTIL_ID_NAME_PAIRS pairs;
    nlutil_pair_related_ids(related, insts, pairs);
    return pairs;
}

// Pairs each related id with its instance name id, or with -1 when no instances are given, then
// sorts and drops duplicates. The ids 7, 3, 7 without instances give (3,-1) and (7,-1).
void nlutil_pair_related_ids(std::span<const int> related, std::span<const int> insts, NLUTIL_ID_NAME_PAIRS& pairs) {
    const bool use_insts = !insts.empty();
    // Either no instances or one for each related id: the loop below reads both lists with the
    // same index.
    rec_check(!use_insts || insts.size() == related.size(), "!use_insts || related_insts.size() == related_records.size()",
              __LINE__);
    pairs.clear();
    if (related.empty()) return;
    pairs.reserve(related.size());
    for (size_t k = 0; k < related.size(); ++k) pairs.emplace_back(related[k], use_insts ? insts[k] : -1);
    std::sort(pairs.begin(), pairs.end());
    pairs.erase(std::unique(pairs.begin(), pairs.end()), pairs.end());
}

// Removes duplicate roots and, above the threshold, keeps a few that stand for different buses.
// The survivors are then ordered by bus and not by id.
void nlutil_prune_root_related_records(const NLUTIL_ROOT_RECORD_STATE& state, std::vector<uint32_t>& roots) {
    std::sort(roots.begin(), roots.end());
    roots.erase(std::unique(roots.begin(), roots.end()), roots.end());
    // One root stays whatever the threshold: the switch is read only when
    // it can matter (most records have one root).
    if (roots.size() <= 1) return;
    const long long t = cfg_get_int_value("nlutil_sweep_root_record_threshold", 3);
    // A threshold below 1 switches the limit off; a list no longer than the threshold stays whole.
    if (t < 1 || static_cast<long long>(roots.size()) <= t) return;
    auto bus_of = [&](uint32_t r) -> int32_t {
        return r < state.m_record_to_bus.size() ? state.m_record_to_bus[r] : -1;
    };
    std::stable_sort(roots.begin(), roots.end(), [&](uint32_t a, uint32_t b) {
        const int32_t x = bus_of(a), y = bus_of(b);
        // Puts roots without a bus first, as theirs is -1, and roots of one bus side by side, so
        // the loop needs to compare only with the bus before. With a threshold of 3, roots 2 (no
        // bus), 5 and 6 (bus 0), 9 and 12 (bus 1) leave 2, 5 and 9.
        return x != y ? x < y : a < b;
    });
    std::vector<uint32_t> kept;
    int32_t last_bus = -1;
    bool have_last = false;
    for (uint32_t r : roots) {
        if (static_cast<long long>(kept.size()) == t) break;
        const int32_t b = bus_of(r);
        // Roots without a bus are not merged with each other. Fewer roots than the threshold may
        // remain: when all share one bus, one is left.
        if (b != -1 && have_last && b == last_bus) continue;
        kept.push_back(r);
        last_bus = b;
        have_last = true;
    }
    rec_check(static_cast<long long>(kept.size()) <= t, "i <= threshold", __LINE__);
    roots = std::move(kept);
}

// Finds the roots of a record from the stored roots of its causes and stores them under its id. On
// false the state is unchanged, though roots may hold part of the answer. Ids have to come in
// rising order, as each range ends where that of the next id begins.
bool nlutil_add_root_records(NLUTIL_ROOT_RECORD_STATE& st, uint32_t id, int32_t bus_record_id,
                             std::span<const uint32_t> related, std::vector<uint32_t>& roots) {
    roots.clear();
    if (static_cast<int32_t>(id) < 0) return false;
    if (related.empty()) {
        roots.push_back(id);
        // The bus is noted for records that are their own root, because pruning asks for the bus
        // of roots and of nothing else.
        if (bus_record_id >= 0) {
            if (st.m_record_to_bus.size() < id + 1) st.m_record_to_bus.resize(id + 1, -1);
            st.m_record_to_bus[id] = bus_record_id;
        }
    } else {
        const size_t size = st.m_root_record_vec.size(), known = st.m_root_record_index.size();
        for (uint32_t x : related) {
            // The index gives where a record's roots begin in the vector. An id not stored yet
            // gets the empty range at the end and adds no roots.
            const size_t begin = x < known ? st.m_root_record_index[x] : size;
            const size_t end = x + 1 < known ? st.m_root_record_index[x + 1] : size;
            if (end > size) return false;
            roots.insert(roots.end(), st.m_root_record_vec.begin() + static_cast<std::ptrdiff_t>(begin),
                         st.m_root_record_vec.begin() + static_cast<std::ptrdiff_t>(std::max(begin, end)));
        }
        if (roots.empty()) return false;
        // Causes can lead to the same root, so the joined list is cleaned of duplicates and cut
        // before it is stored.
        nlutil_prune_root_related_records(st, roots);
    }
    const uint32_t here = static_cast<uint32_t>(st.m_root_record_vec.size());
    // Skipped ids are filled with the current end, which gives them empty ranges. With 3 index
    // entries, id 5 and 10 roots stored, ids 3 and 4 both get 10, the same as where id 5 begins.
    if (st.m_root_record_index.size() < id + 1) st.m_root_record_index.resize(id + 1, here);
    st.m_root_record_index[id] = here;
    st.m_root_record_vec.insert(st.m_root_record_vec.end(), roots.begin(), roots.end());
    // Only a strictly longer list replaces the maximum, so the first record to reach it is the one
    // reported.
    if (roots.size() > st.m_max_roots) {
        st.m_max_roots = roots.size();
        st.m_max_roots_record = id;
    }
    return true;
}

// Adds the rows of a batch to the root state and collects a pair of record and root for each root
// that isn't the record itself. An empty text means success; after an error the rows and pairs
// handled before it remain.
std::string nlutil_add_batch_root_records(NLUTIL_ROOT_RECORD_STATE& st, const NLUTIL_RECORD_BATCH& batch,
                                          std::vector<uint32_t>& roots,
                                          std::vector<std::pair<uint32_t, uint32_t>>& pairs) {
    // Rows still queued in runs are missing from batch.records and would be passed over, so
    // expand() has to come first.
    if (!batch.runs.empty()) return "swept records queued to be named were not named";
    const std::span<const uint32_t> related(batch.related);
    for (size_t k = 0; k < batch.records.size(); ++k) {
        const NLUTIL_RECORD_ROW& row = batch.records[k];
        const uint32_t begin = batch.begin(k);
        const uint32_t id = row.m_record_id;
        // An empty range means no causes. Ids with the top bit set skip this shortcut and go to
        // the general function, which refuses them.
        if (begin == batch.related_end[k] && static_cast<int32_t>(id) >= 0) {
            // A record without causes is its own root (no pair): what
            // nlutil_add_root_records does for it, without the list of
            // roots.
            if (row.m_bus_record_id >= 0) {
                if (st.m_record_to_bus.size() < id + 1) st.m_record_to_bus.resize(id + 1, -1);
                st.m_record_to_bus[id] = row.m_bus_record_id;
            }
            // Must be kept in step with the storing part of nlutil_add_root_records(), since both
            // write the same index and vector.
            const uint32_t here = static_cast<uint32_t>(st.m_root_record_vec.size());
            if (st.m_root_record_index.size() < id + 1) st.m_root_record_index.resize(id + 1, here);
            st.m_root_record_index[id] = here;
            st.m_root_record_vec.push_back(id);
            if (st.m_max_roots < 1) {
                st.m_max_roots = 1;
                st.m_max_roots_record = id;
            }
            continue;
        }
        if (!nlutil_add_root_records(st, row.m_record_id, row.m_bus_record_id,
                                     related.subspan(begin, batch.related_end[k] - begin), roots))
            return "swept record " + std::to_string(row.m_record_id) + " has no root records";
        for (uint32_t r : roots)
            if (r != row.m_record_id) pairs.emplace_back(row.m_record_id, r);
    }
    return {};
}

// Reads the pairs back from the stored state for record ids from first on and appends them to out.
// Records that are their own root give no pair, and skipped ids have empty ranges.
void nlutil_collect_root_related_pairs(const NLUTIL_ROOT_RECORD_STATE& s, uint32_t first,
                                       std::vector<std::pair<uint32_t, uint32_t>>& out) {
    const size_t n = s.m_root_record_index.size();
    for (size_t r = first; r < n; ++r) {
        const size_t begin = s.m_root_record_index[r];
        const size_t end = r + 1 < n ? s.m_root_record_index[r + 1] : s.m_root_record_vec.size();
        for (size_t k = begin; k < end; ++k)
            if (s.m_root_record_vec[k] != r) out.emplace_back(static_cast<uint32_t>(r), s.m_root_record_vec[k]);
    }
}

void nlutil_print_root_related_stats(const NLUTIL_ROOT_RECORD_STATE& s) {
    // Both lines are debug lines: the walk over every record is made only
    // when they print.
    if (!nlutil_debug_msg_enabled(2)) return;
    const size_t n = s.m_root_record_index.size(), v = s.m_root_record_vec.size();
    if (nlutil_debug_msg_enabled(2))
        nlutil_debug_msg(2, "%s",
                         nlutil_safe_format("Root-related records stats 1: Num root-related records {}, max roots per "
                                            "record = {}, avg roots per record = {}, record with max roots = {}",
                                            v, s.m_max_roots, n <= 1 ? 0 : v / (n - 1), s.m_max_roots_record)
                             .c_str());
    size_t root_records = 0;
    std::unordered_map<uint32_t, size_t> uses;
    size_t most = 0;
    uint32_t most_root = 0;
    for (size_t r = 0; r < n; ++r) {
        const size_t begin = s.m_root_record_index[r];
        const size_t end = r + 1 < n ? s.m_root_record_index[r + 1] : v;
        rec_check(begin <= end, "start <= end", __LINE__);
        // A record whose single root is itself counts as a root and not as a use of one. Skipped
        // ids have an empty range and count as neither.
        if (end - begin == 1 && s.m_root_record_vec[begin] == r) {
            ++root_records;
            continue;
        }
        for (size_t k = begin; k < end; ++k) {
            // Counts for each root the records that lead to it; with equal counts the root that
            // got there first stays the maximum.
            const size_t c = ++uses[s.m_root_record_vec[k]];
            if (c > most) {
                most = c;
                most_root = s.m_root_record_vec[k];
            }
        }
    }
    if (nlutil_debug_msg_enabled(2))
        nlutil_debug_msg(2, "%s",
                         nlutil_safe_format("Root-related records stats 2: Num roots = {}, num used roots = {}, max "
                                            "records per root = {}, avg records per root = {}, root record with max "
                                            "records = {}",
                                            root_records, uses.size(), most, root_records ? v / root_records : 0,
                                            most_root)
                             .c_str());
}

// ---------------------------------------------------------------------------
// List texts

std::string nlutil_format_int_array(const std::vector<int>& ids) { return nlutil_format_ids(ids); }
std::string nlutil_format_ids(std::span<const int> ids) {
    return format_list(ids, [](int x) { return std::to_string(x); });
}
std::string nlutil_format_uint_array(const std::vector<uint32_t>& ids) {
    return format_list(ids, [](uint32_t x) { return std::to_string(x); });
}
std::string nlutil_format_string_id_array(const NLUTIL_NAME_MANAGER& names, const std::vector<int>& ids) {
    return nlutil_format_name_ids(names, ids);
}
std::string nlutil_format_name_ids(const NLUTIL_NAME_MANAGER& names, std::span<const int> ids) {
    return format_list(ids, [&](int x) { return names.name(x); });
}
// The name is added when there is one: (12, name id of "u3") gives "(12,u3)", while a name id of
// -1 or no name manager gives "12".
std::string nlutil_format_id_name_pair(const NLUTIL_NAME_MANAGER* names, std::pair<int32_t, int32_t> p) {
    if (p.second == -1 || !names) return std::to_string(p.first);
    return "(" + std::to_string(p.first) + "," + names->name(p.second) + ")";
}
std::string nlutil_format_id_name_pair_array(const NLUTIL_ID_NAME_PAIRS& pairs) {
    // Names come from the current name manager, so the pairs must hold name ids of that one.
    return format_list(pairs, [](const std::pair<int32_t, int32_t>& p) { return nlutil_format_id_name_pair(g_names, p); });
}
std::string nlutil_format_root_related_records(size_t count, const std::string&) {
    return nlutil_safe_format(" -> root-related-records: {}", count);
}
// Prints straight to the debug log and returns nothing. The casts match the printf conversions,
// which the compiler can't adjust for variable arguments.
void nlutil_format_group_sanity_fail(size_t count, uint32_t group_id, size_t related) {
    nlutil_debug_msg(2,
                     "SANITY_FAIL: all %lu swept records for group %d have no related sweep records. Number of "
                     "related group ids = %lu",
                     static_cast<unsigned long>(count), static_cast<int>(group_id), static_cast<unsigned long>(related));
}
void nlutil_format_name_manager_stats(size_t instance_names, unsigned modules, size_t unit_names) {
    nlutil_debug_msg(2, "Name Manager: Stored %lu instances names (%u modules) and %lu unit names",
                     static_cast<unsigned long>(instance_names), modules, static_cast<unsigned long>(unit_names));
}

// The share removed in whole percent, rounded towards zero: 200 before and 150 after give 25, 3
// and 2 give 33. Growth gives a negative number: 100 to 130 is -30.
int32_t nlutil_removed_percent(int64_t pre, int64_t post) {
    // Covers an empty design as well, where the division below would be by zero.
    if (pre <= 0) return 0;
    return static_cast<int32_t>((pre - post) * 100 / pre);
}
