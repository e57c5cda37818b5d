// Per-partition tables of the stage: state, gate-level component, gate-level
// model and IP-generator command info, each kept by text key or by id
// depending on the stage's m_use_tarn_id_hash; the parent that skips
// dissolved partitions; the design's handles, root name and units; and the
// stage-independent helper on a design's flat block.
#include <string>
#include <unordered_map>

#include "basex/basex.h"
#include "cfg/cfg.h"
#include "fio/fio_atomic.h"
#include "hdb/hdb.h"
#include "hdb/hdb_model.h"
#include "mirv/mirv.h"
#include "msg/msg.h"
#include "tarn/tarn.h"
#include "analysis/vesk_analysis_internal.h"
#include "asgn/vesk_assignment_processor.h"
#include "dump/vesk_dump.h"
#include "partition/vesk_partition_internal.h"
#include "stage/vesk_rtl_stage_impl.h"
#include "stage/vesk_stage_internal.h"
#include "stage/vesk_utils.h"

namespace {

using STATE = VESK_RTL_STAGE::PARTITION_STATE;

// The overloads serve the text-keyed and the id-keyed tables. Reading goes through find_value so
// that a lookup does not add an entry, as operator[] would. V is deduced from both the table and
// the fallback, so callers must pass the exact type; this is why they cast nullptr to the pointer
// type.
template <typename V>
V find_or(const RUSK_HASH<std::string, V>& table, const std::string& key, V fallback) {
    const V* v = table.find_value(key);
    return v ? *v : fallback;
}
template <typename V>
V find_or(const RUSK_HASH<uint32_t, V>& table, uint32_t key, V fallback) {
    const V* v = table.find_value(key);
    return v ? *v : fallback;
}
// A non-null value is stored (inserted or replaced); null removes the entry.
template <typename K, typename V>
void store_or_erase(RUSK_HASH<K, V*>& table, const K& key, V* value) {
    // Erasing on null keeps the tables free of null pointers, and a reader gets nullptr from the
    // fallback just the same.
    if (value)
        table[key] = value;
    else
        table.erase(key);
}

}  // namespace

// ---------------------------------------------------------------------------
// The tables
// ---------------------------------------------------------------------------

std::string VESK_RTL_STAGE::IMPL::partition_text_key(const TARN_PARTITION* partition) {
    // The key is built from the instance path at each call, so an entry is found again only while
    // that path is unchanged. Partitions without an instance name share the empty key, and with it
    // one entry.
    const HDB_INSTANCE_NAME* iname = partition->get_instance_name();
    return iname ? iname->get_short_hpath() : std::string();
}

// A partition that was never given a state reads as NONE, which callers cannot tell from a stored
// NONE.
VESK_RTL_STAGE::PARTITION_STATE VESK_RTL_STAGE::IMPL::get_partition_state(TARN_PARTITION* partition) const {
    if (m_use_tarn_id_hash) return find_or(m_state_by_id, partition->get_id(), PARTITION_STATE::NONE);
    return find_or(m_state_by_text, partition_text_key(partition), PARTITION_STATE::NONE);
}

// Every agent hears the change, also when the state stays the same.
void VESK_RTL_STAGE::IMPL::set_partition_state(TARN_PARTITION* partition, PARTITION_STATE state) {
    // The old state must be read before the store overwrites it, as the agents are told both
    // values.
    PARTITION_STATE old_state = get_partition_state(partition);
    if (m_use_tarn_id_hash)
        m_state_by_id[partition->get_id()] = state;
    else
        m_state_by_text[partition_text_key(partition)] = state;
    // Agents are called after the store, so one that queries the partition's state during the
    // callback sees the new value.
    for_each_agent([&](AGENT& a) { a.partition_state_changed(*partition, old_state, state); });
}

// Returns nullptr when no component is recorded. Only the table chosen by m_use_tarn_id_hash is
// searched, so entries written under the other setting are not seen.
CDB_SGATE_COMPONENT* VESK_RTL_STAGE::IMPL::get_sgate_component_for_partition(TARN_PARTITION* partition) const {
    if (m_use_tarn_id_hash)
        return find_or(m_sgate_component_by_id, partition->get_id(), static_cast<CDB_SGATE_COMPONENT*>(nullptr));
    return find_or(m_sgate_component_by_text, partition_text_key(partition), static_cast<CDB_SGATE_COMPONENT*>(nullptr));
}

// Passing nullptr removes the partition's entry.
void VESK_RTL_STAGE::IMPL::set_sgate_component_for_partition(TARN_PARTITION* partition,
                                                             CDB_SGATE_COMPONENT* component) {
    if (m_use_tarn_id_hash)
        store_or_erase(m_sgate_component_by_id, partition->get_id(), component);
    else
        store_or_erase(m_sgate_component_by_text, partition_text_key(partition), component);
}

// The table stores a plain pointer, and the model itself is kept elsewhere:
// vesk_create_child_partition, for one, puts it in the partition's state.
CDB_SGATE_LOMB_MODEL* VESK_RTL_STAGE::IMPL::get_sgate_model_for_partition(TARN_PARTITION* partition) const {
    if (m_use_tarn_id_hash)
        return find_or(m_sgate_model_by_id, partition->get_id(), static_cast<CDB_SGATE_LOMB_MODEL*>(nullptr));
    return find_or(m_sgate_model_by_text, partition_text_key(partition), static_cast<CDB_SGATE_LOMB_MODEL*>(nullptr));
}

// Passing nullptr drops the entry. Whoever destroys a model has to do this, or call
// clear_sgate_models, before the pointer is read again.
void VESK_RTL_STAGE::IMPL::set_sgate_model_for_partition(TARN_PARTITION* partition, CDB_SGATE_LOMB_MODEL* model) {
    if (m_use_tarn_id_hash)
        store_or_erase(m_sgate_model_by_id, partition->get_id(), model);
    else
        store_or_erase(m_sgate_model_by_text, partition_text_key(partition), model);
}

// An empty shared pointer means that no command info is known. The caller shares ownership of what
// it gets, so the info outlives a later replacement in the table.
std::shared_ptr<TAMXI_COMMAND_INFO> VESK_RTL_STAGE::IMPL::get_command_info_for_partition(
    TARN_PARTITION* partition) const {
    if (m_use_tarn_id_hash)
        return find_or(m_command_info_by_id, partition->get_id(), std::shared_ptr<TAMXI_COMMAND_INFO>());
    return find_or(m_command_info_by_text, partition_text_key(partition), std::shared_ptr<TAMXI_COMMAND_INFO>());
}

void VESK_RTL_STAGE::IMPL::set_command_info_for_partition(TARN_PARTITION* partition,
                                                          std::shared_ptr<TAMXI_COMMAND_INFO> info) {
    // Unlike the component and model setters, an empty info is stored rather than erased. Readers
    // see no difference, since a missing entry also yields an empty pointer.
    if (m_use_tarn_id_hash)
        m_command_info_by_id[partition->get_id()] = std::move(info);
    else
        m_command_info_by_text[partition_text_key(partition)] = std::move(info);
}

// Works without a partition object: the caller supplies both keys. by_name forces the text table
// even when the stage works with ids; otherwise the stage's setting decides. In text mode a name
// equal to a partition's text key reaches the same entry as get_command_info_for_partition.
std::shared_ptr<TAMXI_COMMAND_INFO> VESK_RTL_STAGE::IMPL::get_generator_command_info(uint32_t id,
                                                                                   const std::string& full_iname,
                                                                                   bool by_name) const {
    if (by_name || !m_use_tarn_id_hash)
        return find_or(m_command_info_by_text, full_iname, std::shared_ptr<TAMXI_COMMAND_INFO>());
    return find_or(m_command_info_by_id, id, std::shared_ptr<TAMXI_COMMAND_INFO>());
}

// The choice of table mirrors get_generator_command_info. In id mode, info stored with by_name set
// is found only by a lookup that sets it too, because the id table is not touched.
void VESK_RTL_STAGE::IMPL::set_generator_command_info(uint32_t id, const std::string& full_iname,
                                                      std::shared_ptr<TAMXI_COMMAND_INFO> info, bool by_name) {
    if (by_name || !m_use_tarn_id_hash)
        m_command_info_by_text[full_iname] = std::move(info);
    else
        m_command_info_by_id[id] = std::move(info);
}

// Both tables are emptied whatever the mode, so no stale model pointer remains under either kind
// of key.
void VESK_RTL_STAGE::IMPL::clear_sgate_models() {
    m_sgate_model_by_text.clear();
    m_sgate_model_by_id.clear();
}

// Clears components independently of models: after this call a partition may still have a model
// entry but no component.
void VESK_RTL_STAGE::IMPL::clear_sgate_components() {
    m_sgate_component_by_text.clear();
    m_sgate_component_by_id.clear();
}

// ---------------------------------------------------------------------------
// Queries over the design
// ---------------------------------------------------------------------------

TARN_PARTITION* vesk_get_parent_partition(const VESK_RTL_STAGE::IMPL& impl, TARN_PARTITION& partition) {
    // The search begins at the direct parent, so the partition's own state plays no part. If C
    // lies in B and B in A, and B is dissolved, the parent of C is A. An ancestor with no recorded
    // state reads as NONE and is accepted.
    for (TARN_PARTITION* candidate = partition.get_parent(); candidate; candidate = candidate->get_parent())
        if (impl.get_partition_state(candidate) != STATE::DISSOLVED) return candidate;
    // Reached when there is no ancestor left, which includes a call on the top partition. Callers
    // must not ask for the parent of a root.
    VESK_INTERNAL_ERROR("potential_parent_p != nullptr");
}

DDM_DB* vesk_get_ddm_db(const VESK_RTL_STAGE::IMPL& impl) {
    const DMS_DESIGN_HANDLE& handle = impl.get_dms_design();
    // Availability is asked first, so a handle without a database gives nullptr instead of a call
    // to get_ddm_db.
    return handle.ddm_db_available() ? handle.get_ddm_db() : nullptr;
}

// Returns nullptr when there is no current design or no top partition yet, so it can be called
// before the design is set up.
HDB_INSTANCE_NAME* vesk_get_root_iname(const VESK_RTL_STAGE::IMPL& impl) {
    TARN_DESIGN* design = impl.get_current_design();
    TARN_PARTITION* top = design ? design->get_top_partition() : nullptr;
    return top ? top->get_instance_name() : nullptr;
}

HDB_ENTITY* vesk_find_design_unit(const VESK_RTL_STAGE::IMPL& impl, const std::string& name,
                                  const std::string& library) {
    HDB_NAMESPACE* ns = vesk_get_top_namespace(impl);
    if (ns == nullptr) return nullptr;
    std::vector<HDB_ENTITY*> candidates;
    // The second search, with the flag turned off, runs only when the first finds nothing, so a
    // match of the first kind takes precedence. If several units match, the first in the list is
    // returned.
    ns->find_entity(name, true, library.c_str(), candidates);
    if (candidates.empty()) ns->find_entity(name, false, library.c_str(), candidates);
    return candidates.empty() ? nullptr : candidates.front();
}

bool vesk_record_design_checksum(HDB_NAMESPACE& ns, const std::string& checksum) {
    // The comparison has to come before the new checksum is stored. A namespace with no checksum
    // yet counts as unchanged. With "a1" stored, recording "b2" returns false and leaves "b2", so
    // a second call with "b2" returns true.
    const bool unchanged = ns.get_design_checksum().empty() || ns.get_design_checksum() == checksum;
    ns.set_design_checksum(checksum);
    return unchanged;
}

// Rebuilds the path from root down to iname under the target's root and returns the last name
// made. Source components are matched by name in the target, because those of the source belong to
// another namespace.
HDB_INSTANCE_NAME* vesk_copy_instance_name_to_namespace(HDB_NAMESPACE& target, const HDB_INSTANCE_NAME* root,
                                                        const HDB_INSTANCE_NAME* iname) {
    std::vector<const HDB_INSTANCE_NAME*> levels;  // below root, outermost last
    const HDB_INSTANCE_NAME* n = iname;
    // Climbs from iname towards root. For a path r|a|b with root r the vector holds b, then a.
    for (; n && n != root; n = n->get_parent()) levels.push_back(n);
    // Gives nullptr when iname does not lie below root, when it is null, and when it is root
    // itself. With a null root the climb ends at the top and the whole chain is copied.
    if (n != root || levels.empty()) return nullptr;
    HDB_INSTANCE_NAME* made = target.get_root();
    // Walked in reverse because each name needs its parent made first: a under the target's root,
    // then b under a.
    for (auto it = levels.rbegin(); it != levels.rend(); ++it) {
        made = target.create_instance_name(made, (*it)->name());
        const HDB_SOURCE_COMPONENT* from = (*it)->get_source_component();
        if (from == nullptr) continue;
        HDB_SOURCE_COMPONENT* to = made->get_source_component();
        // A level that already has a component in the target keeps it. Otherwise a component of
        // the same name is reused before a new one is made.
        if (to == nullptr) {
            to = target.get_component(from->get_component_name_str());
            if (to == nullptr) to = target.create_component(from->get_component_name_str());
            made->set_source_component(to);
        }
        // Applied to reused components as well, so a component shared by several levels ends up
        // with the case setting copied last.
        to->set_is_case_sensitive(from->get_is_case_sensitive());
    }
    return made;
}

// True for the partition where a region that is not precompiled begins: either the top, or one
// whose direct parent is precompiled. A child of such a partition is not a root itself, since its
// parent is not precompiled.
bool vesk_is_non_precompiled_root(const VESK_RTL_STAGE::IMPL& impl, TARN_PARTITION& partition) {
    if (impl.get_partition_state(&partition) == STATE::PRECOMPILED) return false;
    TARN_PARTITION* parent = partition.get_parent();
    return parent == nullptr || impl.get_partition_state(parent) == STATE::PRECOMPILED;
}

void vesk_dump_hdb(const VESK_RTL_STAGE::IMPL& impl, const std::string& tag) {
    TARN_DESIGN* design = impl.get_current_design();
    if (design == nullptr) return;
    // The dump helpers take a non-const stage, while this function is offered to callers that hold
    // a const one.
    auto& stage = const_cast<VESK_RTL_STAGE::IMPL&>(impl);
    // The flat dump does not depend on partitions, so it is written even when the design has no
    // top partition.
    vesk_dump_flat_hdb(stage, *design, tag);
    TARN_PARTITION* top = design->get_top_partition();
    if (top == nullptr) return;
    for (TARN_PARTITION* p : top->sub_tree()) {
        STATE state = impl.get_partition_state(p);
        // Precompiled and dissolved partitions are left out individually; the walk still goes on
        // to the partitions after them.
        if (state == STATE::PRECOMPILED || state == STATE::DISSOLVED) continue;
        vesk_dump_partition_hdb(stage, *p, tag);
    }
}

// ---------------------------------------------------------------------------
// Exported operations
// ---------------------------------------------------------------------------

VESK_RTL_STAGE::PARTITION_STATE VESK_RTL_STAGE::get_partition_state(const TARN_PARTITION& partition) const {
    // The implementation takes a non-const pointer, but the lookup only reads the partition's id
    // or instance path, so the cast changes nothing in it.
    return m_impl->get_partition_state(const_cast<TARN_PARTITION*>(&partition));
}

void VESK_RTL_STAGE::set_partition_state(TARN_PARTITION& partition, PARTITION_STATE state) {
    m_impl->set_partition_state(&partition, state);
}

CDB_SGATE_COMPONENT* VESK_RTL_STAGE::get_sgate_component_for_partition(TARN_PARTITION* partition) const {
    return m_impl->get_sgate_component_for_partition(partition);
}

CDB_SGATE_COMPONENT* VESK_RTL_STAGE::get_sgate_component_for_partition(const TARN_PARTITION& partition) const {
    return m_impl->get_sgate_component_for_partition(const_cast<TARN_PARTITION*>(&partition));
}

void VESK_RTL_STAGE::set_sgate_component_for_partition(TARN_PARTITION& partition, CDB_SGATE_COMPONENT* component) {
    m_impl->set_sgate_component_for_partition(&partition, component);
}

void VESK_RTL_STAGE::set_sgate_components_for_partitions(
    std::unordered_map<TARN_PARTITION*, CDB_SGATE_COMPONENT*>& components) {
    // Goes through the single setter, so a null component in the map removes that partition's
    // entry. Partitions absent from the map keep what they have; the map's keys must not be null.
    for (auto& [partition, component] : components) set_sgate_component_for_partition(*partition, component);
}

CDB_SGATE_LOMB_MODEL* VESK_RTL_STAGE::get_sgate_model_for_partition(const TARN_PARTITION& partition) const {
    return m_impl->get_sgate_model_for_partition(const_cast<TARN_PARTITION*>(&partition));
}

void VESK_RTL_STAGE::set_sgate_model_for_partition(const TARN_PARTITION& partition, CDB_SGATE_LOMB_MODEL* model) {
    m_impl->set_sgate_model_for_partition(const_cast<TARN_PARTITION*>(&partition), model);
}

TARN_PARTITION* VESK_RTL_STAGE::get_parent_partition(TARN_PARTITION& partition) const {
    return vesk_get_parent_partition(*m_impl, partition);
}

// Returned by value: the caller holds its own handle object, not a reference into the stage.
DMS_DESIGN_HANDLE VESK_RTL_STAGE::get_dms_design() const { return m_impl->get_dms_design(); }

DDM_DB* VESK_RTL_STAGE::get_ddm_db() const { return vesk_get_ddm_db(*m_impl); }

HDB_INSTANCE_NAME* VESK_RTL_STAGE::get_root_iname() const { return vesk_get_root_iname(*m_impl); }

HDB_ENTITY* VESK_RTL_STAGE::get_entity(const std::string& name, const std::string& library) const {
    return vesk_find_design_unit(*m_impl, name, library);
}

BASEX_ENTITY* VESK_RTL_STAGE::get_entity(TARN_PARTITION& partition) {
    // The component comes from the stage's table and may be nullptr if none was recorded, in which
    // case only the instance name identifies the entity.
    return vesk_get_entity(*m_impl, partition.get_instance_name(), m_impl->get_sgate_component_for_partition(&partition));
}

BASEX_ENTITY* VESK_RTL_STAGE::get_entity(HDB_INSTANCE_NAME* iname, CDB_SGATE_COMPONENT* component) {
    return vesk_get_entity(*m_impl, iname, component);
}

bool VESK_RTL_STAGE::update_progress_bar(int percent) {
    // Without a compiler facade nothing is reported, and the result is true either way, so it does
    // not tell whether progress was shown.
    if (CMP_FACADE* facade = get_compiler_facade()) facade->progress(percent);
    return true;
}

// ---------------------------------------------------------------------------
// Stage-independent helper
// ---------------------------------------------------------------------------

HDB_NAMESPACE* VESK_RTL_STAGE_HELPER::get_flat_namespace(TARN_DESIGN& design) {
    // The result is null both when the flat block has no such model and when the cast does not
    // accept the one found; either is an internal error.
    auto* names = lomb_model_cast<HDB_MODEL>(design.get_flat_block().find(TARN_PARTITION::NAMES_MODEL));
    if (names == nullptr) VESK_INTERNAL_ERROR("Flat block must have a 'names' model");
    return names->get_namespace();
}

HDB_SOURCE_COMPONENT* VESK_RTL_STAGE_HELPER::get_flat_entity(TARN_DESIGN& design, HDB_SOURCE_COMPONENT* component) {
    return vesk_asgn_get_flat_entity(design, component);
}
