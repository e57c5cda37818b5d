// The netlist dumper's hook before uniquify: the netlist-viewer data of the
// elaborated design (see vesk_viewer_data.h).
#include "report/vesk_viewer_data.h"

#include <memory>

#include "acf/acf.h"
#include "cfg/cfg.h"
#include "fio/fio_beside.h"
#include "hdb/hdb.h"
#include "hdb/hdb_asgn.h"
#include "lomb/lomb.h"
#include "report/vesk_netlist_dumper.h"
#include "sgate/sgate.h"
#include "sgate/sgate_model.h"
#include "sgate/sgate_reconstruct.h"
#include "stage/vesk_msg.h"
#include "stage/vesk_rtl_stage_impl.h"
#include "stage/vesk_utils.h"
#include "tarn/tarn.h"

namespace {

// Base names of the two models written for each chunk. Chunk 0 uses them bare and later chunks
// append their number, so chunk 0 has the same name whether or not the data was split.
constexpr const char* NETLIST_MODEL = "rtlv_netlist";
constexpr const char* NAMES_MODEL = "rtlv_names";
constexpr const char* PARTITIONED_SNAPSHOT = "partitioned";
// Used both when a record names its partition blocks and when stored models are matched to their
// owner, so the two must agree on this text.
constexpr const char* ROOT_PARTITION_NAME = "root_partition";

using CHUNK = std::pair<std::unique_ptr<CDB_SGATE_RECONSTRUCT_ENTRY>, std::unique_ptr<CDB_SGATE_RECONSTRUCT_HDB_INFO>>;

// The text key looked up in the set of pre-compiled paths. Choosing what to dump and removing old
// models both go through it, so they agree on which partitions are pre-compiled.
std::string hpath(const TARN_PARTITION& partition) { return VESK_RTL_STAGE::IMPL::partition_text_key(&partition); }

// The top is excluded even if it is a user partition. A partition being dumped can pass this test
// itself, so callers that mean "nested below it" also compare pointers.
bool is_nested_user_partition(const TARN_PARTITION& partition) {
    return !partition.is_top() && partition.is_user_partition();
}

// The partition field (location field 2) of a partition's database path;
// the top's is "root_partition" when its path names none.
std::string partition_field(const TARN_PARTITION& partition) {
    const std::string field = partition.get_db_path().get_field(LOMB_PATH::LOCATION_2);
    return field.empty() && partition.is_top() ? ROOT_PARTITION_NAME : field;
}

// A partition without an instance name, or whose option is not set, counts as not emptied.
bool is_emptied(const TARN_PARTITION& partition) {
    const HDB_INSTANCE_NAME* iname = partition.get_instance_name();
    return iname != nullptr &&
           HDB_DERIVED_OPTION<1>::get_single_option(iname, ACF_VARIABLE_TYPE_EMPTY).value_or(false);
}

// A hierarchy without a netlist counts as 0 nodes. Its member still gets an entry in the node
// counts, which keeps their positions matching the records.
uint64_t netlist_size(const CDB_SGATE_HIERARCHY* hierarchy) {
    const CDB_SGATE_NETLIST* netlist = hierarchy ? hierarchy->get_netlist() : nullptr;
    return netlist ? netlist->size() : 0;
}

// Where the viewer models of a partition go: its database path in the
// partitioned snapshot, at the iteration of the top partition, so every
// partition's data lies in one iteration.
LOMB_PATH viewer_model_path(const TARN_PARTITION& partition, const std::string& model) {
    // A partition outside a design stands in for the top and supplies its own iteration.
    const TARN_PARTITION* top = partition.get_design() ? partition.get_design()->get_top_partition() : &partition;
    const std::string iteration = top->get_db_path().get_field(LOMB_PATH::ITERATION);
    LOMB_PATH path = partition.get_db_path();
    path.set_field(LOMB_PATH::SNAPSHOT, PARTITIONED_SNAPSHOT);
    // An empty iteration field becomes "0", so the path always names a definite iteration.
    path.set_field(LOMB_PATH::ITERATION, iteration.empty() ? "0" : iteration);
    path.set_field(LOMB_PATH::MODEL, model);
    return path;
}

// Stores one model; a failed store is said and the next model is written.
// Nothing in the run reads the viewer data back: its file is synced beside
// the work that follows (synthesis waits for it before it reports
// success), and a sync or rename that fails there is said the same way.
template <typename MODEL, typename RECORD>
void store_viewer_model(LOMB_SERVICE& db, std::unique_ptr<RECORD> record, const LOMB_PATH& path) {
    // release() gives up the record here, so the caller's pointer is empty afterwards whether or
    // not the store succeeds.
    MODEL model(record.release());
    model.set_path(path);
    // The callback keeps its own copy of the path text, because a sync can fail after this
    // function has returned and the path object is gone.
    const auto not_written = [where = path.to_string()](const std::string& error) {
        vesk_post(VESK_MSG::WVESK_VIEWER_DATA_NOT_WRITTEN(where, error));
    };
    // Declared ahead of store_model so that it is in scope while the file is written. The same
    // callback then serves a failed store and a failed later sync.
    FIO_COMMITS_BESIDE beside(not_written);
    std::string error;
    if (!db.store_model(model, &error)) not_written(error);
}

// ---- Members and records ----

void collect_members(TARN_PARTITION& partition, std::list<TARN_PARTITION*>& members) {
    // Each visited partition goes to the front after its children, so parents end up before their
    // descendants and later children before earlier ones. For P with children A and B, where B has
    // child C, the list grows as A; C A; B C A; P B C A. A nested user partition is added without
    // recursion, as its subtree belongs to its own dump.
    for (TARN_PARTITION* child : partition.children()) {
        if (is_nested_user_partition(*child)) members.push_front(child);
        else collect_members(*child, members);
    }
    members.push_front(&partition);
}

// Chunk 0 of a dumped partition with every member; the node counts of the
// members in order. Members without an elaborated model are left out.
CHUNK build_records(const VESK_RTL_STAGE::IMPL& impl, TARN_PARTITION& dumped, std::vector<uint64_t>& node_counts) {
    // The record, namespace and node count vectors are parallel: entry i of each describes the
    // same member. The splitting relies on this, so a new push must go after the skip below and
    // happen once per kept member.
    CHUNK chunk{std::make_unique<CDB_SGATE_RECONSTRUCT_ENTRY>(), std::make_unique<CDB_SGATE_RECONSTRUCT_HDB_INFO>()};
    uint32_t block_index = 0;
    for (TARN_PARTITION* member : vesk_collect_viewer_members(dumped)) {
        CDB_SGATE_LOMB_MODEL* model = impl.get_sgate_model_for_partition(member);
        CDB_SGATE_HIERARCHY* hierarchy = model ? model->get_sgate_hierarchy() : nullptr;
        if (hierarchy == nullptr) {
            vesk_debug_msg(2, "No elaborated netlist for partition %s: left out of the viewer data",
                           hpath(*member).c_str());
            continue;
        }
        CDB_SGATE_COMPONENT* component = impl.get_sgate_component_for_partition(member);
        auto info = std::make_shared<CDB_SGATE_RECONSTRUCT_INFO>();
        // Without a component the id falls back to 0 and the member is still recorded.
        info->component_id = component ? component->get_position() : 0;
        // Only the dumped partition and the nested user partitions get a block name. block_index
        // advances with each push, so it equals the name's position in partition_vec; the other
        // members keep the default index of their info.
        if (member == &dumped || is_nested_user_partition(*member)) {
            const std::string name = partition_field(*member);
            chunk.first->partition_vec.push_back(name);
            vesk_debug_msg(2, "Add partition block name %s to partition_vec[%d] = %s", name.c_str(),
                           static_cast<int>(block_index), name.c_str());
            info->partition_block_index = block_index++;
        }
        // The pointer test is needed because the dumped partition may be a user partition below
        // the top, and it must not be marked as a boundary of its own dump.
        if (member != &dumped && is_nested_user_partition(*member)) {
            info->boundary = true;
            info->empty = is_emptied(*member);
        }
        info->sgate_hier = hierarchy;
        // A null namespace entry means that the component and the hierarchy have the same instance
        // name. Without a component nothing can be compared, so the hierarchy's namespace is
        // stored.
        const bool same_name = component && component->get_instance_name() == hierarchy->get_instance_name();
        chunk.first->reconstruct_vec.push_back(std::move(info));
        chunk.second->m_namespace_vec.push_back(same_name ? nullptr : hierarchy->get_namespace());
        node_counts.push_back(netlist_size(hierarchy));
    }
    return chunk;
}

// Moves the members of each range after the first into a chunk of its own.
std::vector<CHUNK> split_records(CHUNK chunk0, const std::vector<std::pair<size_t, size_t>>& ranges) {
    // Expects ranges[0] to start at member 0, since chunk 0 is made by cutting off its tail.
    // partition_vec is not divided: it stays whole in chunk 0, and the block indices of members in
    // later chunks still refer to it.
    std::vector<CHUNK> chunks;
    for (size_t c = 1; c < ranges.size(); ++c) {
        CHUNK chunk{std::make_unique<CDB_SGATE_RECONSTRUCT_ENTRY>(), std::make_unique<CDB_SGATE_RECONSTRUCT_HDB_INFO>()};
        const auto [first, end] = ranges[c];
        vesk_debug_msg(2, "Move elements %d-%d over to chunk %zu", static_cast<int>(first), static_cast<int>(end), c);
        auto& infos = chunk0.first->reconstruct_vec;
        auto& names = chunk0.second->m_namespace_vec;
        // The entries are copied out while chunk 0 is still full length. Shrinking it inside the
        // loop would invalidate the positions that later ranges use.
        chunk.first->reconstruct_vec.assign(infos.begin() + first, infos.begin() + end);
        chunk.second->m_namespace_vec.assign(names.begin() + first, names.begin() + end);
        chunks.push_back(std::move(chunk));
    }
    const size_t kept = ranges.empty() ? 0 : ranges.front().second;
    chunk0.first->reconstruct_vec.resize(kept);
    chunk0.second->m_namespace_vec.resize(kept);
    // Putting chunk 0 in front makes the position in the result equal the range index, which
    // becomes the number in the model names.
    chunks.insert(chunks.begin(), std::move(chunk0));
    return chunks;
}

// Both thresholds must be exceeded. With the default values 150000 members with 20000000 nodes are
// split, while 100000 members are not, whatever their node count.
bool should_split(size_t members, uint64_t nodes) {
    if (!cfg_is_on("vesk_netlist_dumper_allow_splitting", true)) return false;
    const auto hierarchy_threshold = static_cast<uint32_t>(cfg_get_int_value("vesk_netlist_dumper_hierarchy_threshold", 100000));
    const auto node_threshold = static_cast<uint32_t>(cfg_get_int_value("vesk_netlist_dumper_node_threshold", 10000000));
    return static_cast<uint32_t>(members) > hierarchy_threshold && static_cast<uint32_t>(nodes) > node_threshold;
}

void write_partition_viewer_data(const VESK_RTL_STAGE::IMPL& impl, LOMB_SERVICE& db, TARN_PARTITION& partition) {
    std::vector<uint64_t> node_counts;
    CHUNK chunk0 = build_records(impl, partition, node_counts);
    uint64_t total = 0;
    for (uint64_t n : node_counts) total += n;
    // Without a split this single range covers all members. It is also used when no member had an
    // elaborated model, so an empty chunk 0 is still written.
    std::vector<std::pair<size_t, size_t>> ranges{{0, node_counts.size()}};
    if (should_split(node_counts.size(), total)) {
        // The target is a tenth of the nodes: 25000000 nodes give 2500000 per chunk, so at most
        // ten chunks can be carved off beside chunk 0.
        const uint64_t component_size = total / 10;
        vesk_debug_msg(2, "Splitting the netlist viewer data into %d-sized components. Too many hierarchies (%d) "
                          "and nodes (%d)", static_cast<int>(component_size), static_cast<int>(node_counts.size()),
                       static_cast<int>(total));
        ranges = vesk_split_viewer_members(node_counts, component_size);
        if (cfg_is_on("vesk_splitter_sanity_check", false)) vesk_check_viewer_chunks(node_counts, ranges, component_size);
    }
    std::vector<CHUNK> chunks = split_records(std::move(chunk0), ranges);
    // Both models of a chunk are stored under the same number, which keeps the records and their
    // namespaces paired. A failed store does not end the loop.
    for (size_t c = 0; c < chunks.size(); ++c) {
        vesk_debug_msg(2, "Write sgate_info %zu into disk for partition %s", c, partition_field(partition).c_str());
        store_viewer_model<CDB_SGATE_RECONSTRUCT_ENTRY_LOMB_MODEL>(
            db, std::move(chunks[c].first), viewer_model_path(partition, vesk_viewer_netlist_model_name(c)));
        vesk_debug_msg(2, "Write hdb_info %zu into disk for partition %s", c, partition_field(partition).c_str());
        store_viewer_model<CDB_SGATE_RECONSTRUCT_HDB_INFO_LOMB_MODEL>(
            db, std::move(chunks[c].second), viewer_model_path(partition, vesk_viewer_names_model_name(c)));
    }
}

// Both writing forms call this before their first store of a viewer model.
void register_viewer_handlers(LOMB_SERVICE& db) {
    db.register_model_handler(std::make_unique<CDB_SGATE_RECONSTRUCT_ENTRY_MODEL_HANDLER>());
    db.register_model_handler(std::make_unique<CDB_SGATE_RECONSTRUCT_HDB_INFO_MODEL_HANDLER>());
}

// The partitions to dump: the top (unless pre-compiled) and every user
// partition that is not pre-compiled, in pre-order.
std::vector<TARN_PARTITION*> partitions_to_dump(TARN_PARTITION& top, const std::set<std::string>& precompiled) {
    std::vector<TARN_PARTITION*> out;
    for (TARN_PARTITION* p : top.sub_tree()) {
        // Tested before anything else, so a pre-compiled top is skipped too. Only this partition
        // is passed over; those below it are judged in their own turn.
        if (precompiled.count(hpath(*p)) != 0) {
            vesk_debug_msg(2, "Skip pre-compiled partition on hierarchical instance %s", hpath(*p).c_str());
            continue;
        }
        // A partition that is neither the top nor a user partition is not dumped by itself,
        // because it is a member of the dump of a partition above it.
        if (p->is_top()) {
            out.push_back(p);
        } else if (p->is_user_partition()) {
            vesk_debug_msg(2, "%s is a user partition.\n", hpath(*p).c_str());
            out.push_back(p);
        }
    }
    return out;
}

}  // namespace

std::string vesk_viewer_netlist_model_name(size_t chunk) {
    return chunk == 0 ? NETLIST_MODEL : NETLIST_MODEL + std::to_string(chunk);
}

std::string vesk_viewer_names_model_name(size_t chunk) {
    return chunk == 0 ? NAMES_MODEL : NAMES_MODEL + std::to_string(chunk);
}

// The rest after the prefix must be empty or a number. "rtlv_netlist12" matches, while
// "rtlv_netlist_old" does not, which keeps the stale removal from deleting models that merely
// share the prefix.
bool vesk_is_viewer_model_name(const std::string& model) {
    for (const std::string prefix : {NETLIST_MODEL, NAMES_MODEL}) {
        if (model.compare(0, prefix.size(), prefix) != 0) continue;
        const std::string chunk = model.substr(prefix.size());
        if (chunk.empty() || LOMB_PATH::is_numeric(chunk)) return true;
    }
    return false;
}

std::list<TARN_PARTITION*> vesk_collect_viewer_members(TARN_PARTITION& partition) {
    std::list<TARN_PARTITION*> members;
    collect_members(partition, members);
    return members;
}

// Adds members from the end until a chunk reaches component_size, then starts the next one before
// it. Counts {5, 3, 4, 6, 2} with size 7 carve [3,5) with 8 nodes and [1,3) with 7; the 5 left
// over cannot fill a chunk, so the result is [0,1), [3,5), [1,3).
std::vector<std::pair<size_t, size_t>> vesk_split_viewer_members(const std::vector<uint64_t>& node_counts,
                                                                 uint64_t component_size) {
    std::vector<std::pair<size_t, size_t>> carved;
    auto i = static_cast<long long>(node_counts.size());
    while (i >= 0) {
        uint64_t sum = 0;
        long long j = i - 1;
        for (; j >= 0; --j) {
            sum += node_counts[static_cast<size_t>(j)];
            if (sum >= component_size) break;
        }
        if (j >= i) VESK_INTERNAL_ERROR("j < i");
        // A run that reaches member 0, full or not, is not carved: it becomes chunk 0. Empty input
        // also ends here, giving the single range [0,0).
        if (j > 0) carved.emplace_back(static_cast<size_t>(j), static_cast<size_t>(i));
        if (j <= 0) break;
        i = j;
    }
    // The last carved range lies nearest the start, so chunk 0 ends where it begins.
    const size_t chunk0_end = carved.empty() ? node_counts.size() : carved.back().first;
    carved.insert(carved.begin(), {0, chunk0_end});
    return carved;
}

void vesk_check_viewer_chunks(const std::vector<uint64_t>& node_counts,
                              const std::vector<std::pair<size_t, size_t>>& ranges, uint64_t component_size) {
    size_t total_hierarchies = 0;
    for (size_t i = 0; i < ranges.size(); ++i) {
        const auto [first, end] = ranges[i];
        uint64_t cur_nodes = 0;
        for (size_t m = first; m < end; ++m) cur_nodes += node_counts[m];
        vesk_debug_msg(2, "Number of hierarchies in chunk %zu: %zu", i, end - first);
        vesk_debug_msg(2, "Number of nodes in chunk %zu: %llu", i, static_cast<unsigned long long>(cur_nodes));
        // Chunk 0 is exempt because it takes whatever is left, which may be less than a full
        // chunk.
        if (i > 0 && cur_nodes < component_size) VESK_INTERNAL_ERROR("cur_nodes >= component_size");
        // Checks that a chunk was closed as soon as it was full. With size 7, a chunk of 6 and 2
        // nodes passes: it holds 8, and 2 without its first member.
        if ((i > 0 || cur_nodes >= component_size) && first < end && cur_nodes - node_counts[first] >= component_size)
            VESK_INTERNAL_ERROR("cur_nodes - first member's nodes < component_size");
        total_hierarchies += end - first;
    }
    // Chunk 0 holds the members up to the last cut; later chunks run back from the end.
    for (size_t i = 1; i < ranges.size(); ++i) {
        // For the ranges [0,1), [3,5), [1,3) over five members, chunk 1 must end at 5 and chunk 2
        // at 3, where chunk 1 begins.
        const size_t expected_end = i == 1 ? node_counts.size() : ranges[i - 1].first;
        if (ranges[i].second != expected_end) VESK_INTERNAL_ERROR("chunks are contiguous from the end");
    }
    if (!ranges.empty() && ranges[0].first != 0) VESK_INTERNAL_ERROR("chunk 0 starts at member 0");
    // Also fixes the end of chunk 0, which has no check of its own: the later chunks are
    // contiguous and chunk 0 starts at 0, so the sum is right only if it ends where the last
    // carved chunk begins.
    if (total_hierarchies != node_counts.size()) VESK_INTERNAL_ERROR("total_hierarchies == num_members");
}

size_t vesk_remove_stale_viewer_models(LOMB_SERVICE& db, TARN_DESIGN& design,
                                       const std::set<std::string>& precompiled_hpaths) {
    LOMB_PATH pattern;
    // The wildcards let one listing find viewer models of any partition and iteration, not just
    // those at the paths this run will write.
    for (int field : {0, 1, 2, 3, 5, 6}) pattern.set_field(field, "*");
    pattern.set_field(LOMB_PATH::SNAPSHOT, PARTITIONED_SNAPSHOT);
    size_t removed = 0;
    for (const LOMB_PATH& path : db.list_models(pattern)) {
        if (!vesk_is_viewer_model_name(path.get_field(LOMB_PATH::MODEL))) continue;
        const std::string& owner_field = path.get_field(LOMB_PATH::LOCATION_2);
        const TARN_PARTITION* owner = nullptr;
        // The top is also matched by the fallback name, since its own database path may leave this
        // field empty.
        for (const TARN_PARTITION* p : design.partitions())
            if (p->get_db_path().get_field(LOMB_PATH::LOCATION_2) == owner_field ||
                (p->is_top() && owner_field == ROOT_PARTITION_NAME))
                owner = p;
        // Models of pre-compiled partitions stay because the dump skips those partitions and would
        // not write them again. A model whose field matches no partition of the design has no
        // owner and is deleted.
        if (owner != nullptr && precompiled_hpaths.count(hpath(*owner)) != 0) continue;
        // Only successful deletions are counted; a failed one is passed over.
        if (db.delete_model(path)) ++removed;
    }
    return removed;
}

// ---------------------------------------------------------------------------
// The dumper's hook
// ---------------------------------------------------------------------------

bool VESK_NETLIST_DUMPER::before_uniquify(const std::set<std::string>& precompiled_hpaths) {
    // This form is independent of the choice below: when switched on, it runs first and one of the
    // other two forms still follows.
    if (cfg_is_on("vesk_udm_dump_netlist_for_rtlv", false)) before_uniquify_ddm();
    if (cfg_is_on("new_tarn_netlist_for_rtlv", true)) before_uniquify_new(precompiled_hpaths);
    else write_legacy_viewer_data();
    // The result is true even when the dump was skipped or a store failed, so it does not tell
    // whether viewer data was written.
    return true;
}

void VESK_NETLIST_DUMPER::before_uniquify_new(const std::set<std::string>& precompiled_hpaths) {
    if (get_stage() == nullptr || cfg_is_on("vesk_skip_dump_netlist_for_rtlv", false)) return;
    TARN_DESIGN* design = get_stage()->get_current_design();
    TARN_PARTITION* top = design ? design->get_top_partition() : nullptr;
    if (top == nullptr) return;
    LOMB_SERVICE& db = TARN_ROOT::get().get_lomb_service();
    // Must precede the writing, because it matches by name and snapshot and would delete the
    // models just written as well.
    const size_t removed = vesk_remove_stale_viewer_models(db, *design, precompiled_hpaths);
    vesk_debug_msg(2, "Removed %zu stale netlist viewer models", removed);
    register_viewer_handlers(db);
    for (TARN_PARTITION* partition : partitions_to_dump(*top, precompiled_hpaths))
        write_partition_viewer_data(*get_stage()->get_impl(), db, *partition);
}

void VESK_NETLIST_DUMPER::write_legacy_viewer_data() {
    if (get_stage() == nullptr || cfg_is_on("vesk_skip_dump_netlist_for_rtlv", false)) return;
    TARN_DESIGN* design = get_stage()->get_current_design();
    TARN_PARTITION* top = design ? design->get_top_partition() : nullptr;
    if (top == nullptr) return;
    const VESK_RTL_STAGE::IMPL& impl = *get_stage()->get_impl();
    auto entry = std::make_unique<CDB_SGATE_RECONSTRUCT_ENTRY>();
    auto names = std::make_unique<CDB_SGATE_RECONSTRUCT_HDB_INFO>();
    // Unlike the partition form, this walks the whole tree into one record pair, pre-compiled
    // partitions included, and sets no block names or boundary marks.
    for (TARN_PARTITION* p : top->sub_tree()) {
        CDB_SGATE_LOMB_MODEL* model = impl.get_sgate_model_for_partition(p);
        CDB_SGATE_HIERARCHY* hierarchy = model ? model->get_sgate_hierarchy() : nullptr;
        if (hierarchy == nullptr) continue;
        CDB_SGATE_COMPONENT* component = impl.get_sgate_component_for_partition(p);
        auto info = std::make_shared<CDB_SGATE_RECONSTRUCT_INFO>();
        info->component_id = component ? component->get_position() : 0;
        info->sgate_hier = hierarchy;
        entry->reconstruct_vec.push_back(std::move(info));
        // The namespace is stored for each member, without the null shortcut for equal names, and
        // stays in step with reconstruct_vec.
        names->m_namespace_vec.push_back(hierarchy->get_namespace());
    }
    LOMB_SERVICE& db = TARN_ROOT::get().get_lomb_service();
    register_viewer_handlers(db);
    LOMB_PATH path = top->get_db_path();
    const std::optional<TARN_SNAPSHOT_BASE::TYPE> snapshot = design->get_current_snapshot();
    // Without a current snapshot the path keeps the one from the top's database path.
    if (snapshot) path.set_field(LOMB_PATH::SNAPSHOT, TARN_SNAPSHOT::to_string(*snapshot));
    path.set_field(LOMB_PATH::MODEL, NETLIST_MODEL);
    store_viewer_model<CDB_SGATE_RECONSTRUCT_ENTRY_LOMB_MODEL>(db, std::move(entry), path);
    // The same path serves both stores with only the model field changed, so the two models lie
    // side by side.
    path.set_field(LOMB_PATH::MODEL, NAMES_MODEL);
    store_viewer_model<CDB_SGATE_RECONSTRUCT_HDB_INFO_LOMB_MODEL>(db, std::move(names), path);
}
