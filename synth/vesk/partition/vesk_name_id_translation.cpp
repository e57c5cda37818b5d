// Name-id translation: gate-netlist objects name hierarchy names by id;
// when a child namespace is merged into its parent's, every reference
// follows the map of old to new ids. Ids that the map does not hold are
// kept as they are (an absent id never turns into some other name).
#include "gen/gen.h"
#include "hdb/hdb.h"
#include "partition/vesk_uniquify.h"
#include "stage/vesk_utils.h"

namespace {

constexpr uint32_t kNoName = HDB_INSTANCE_NAME::NONE;
// Integer parameter of a generic device cell holding its LUT-RAM logical name id.
constexpr int kGenericLutramLogicalName = 9164;

// The new id of old; old itself when the map has none.
uint32_t translated(const VESK_NAME_ID_MAP& forward, uint32_t old_id) {
    auto it = forward.find(old_id);
    return it == forward.end() ? old_id : it->second;
}

// Both NONE and 0 stand for no name, so neither is looked up in the map.
bool has_name(uint32_t id) { return id != kNoName && id != 0; }

// A RAM cell's logical name id follows the map.
void rename_ram_logical_names(CDB_SGATE_NODE* node, const VESK_NAME_ID_MAP& forward) {
    switch (node->get_sgate_type()) {
    case CDB_SGATE_WYSIWYG_RAM_BLOCK_ENUM: {
        auto* ram = static_cast<CDB_SGATE_WYSIWYG_RAM_BLOCK*>(node);
        if (uint32_t id = ram->get_logical_name_id(); has_name(id)) ram->set_logical_name_id(translated(forward, id));
        return;
    }
    case CDB_SGATE_WYSIWYG_LUTRAM_ENUM: {
        auto* ram = static_cast<CDB_SGATE_WYSIWYG_LUTRAM*>(node);
        if (uint32_t id = ram->get_logical_name_id(); has_name(id)) ram->set_logical_name_id(translated(forward, id));
        return;
    }
    case CDB_SGATE_WYSIWYG_GENERIC_ENUM: {
        auto* cell = static_cast<CDB_SGATE_WYSIWYG*>(node);
        // A missing parameter and an id of 0 are treated alike: the cell is left as it is.
        long long id = cell->get_param_int(kGenericLutramLogicalName).value_or(0);
        if (id != 0) cell->set_param_int(kGenericLutramLogicalName, translated(forward, static_cast<uint32_t>(id)));
        return;
    }
    default:
        // Reached only if is_ram_cell accepts a type that has no case above, so the two lists must
        // be changed together.
        vesk_debug_msg(2, "RAM WYSIWYG %s %s is of unexpected type", node->get_string_type_name().c_str(),
                       node->get_debug_name().c_str());
        VESK_INTERNAL_ERROR("Unexpected RAM wysiwyg");
    }
}

// A generic cell counts as a RAM only if it has the logical name parameter; other generic cells
// are passed over without an error.
bool is_ram_cell(const CDB_SGATE_NODE* node) {
    CDB_SGATE_TYPE t = node->get_sgate_type();
    return t == CDB_SGATE_WYSIWYG_RAM_BLOCK_ENUM || t == CDB_SGATE_WYSIWYG_LUTRAM_ENUM ||
           (t == CDB_SGATE_WYSIWYG_GENERIC_ENUM &&
            static_cast<const CDB_SGATE_WYSIWYG*>(node)->get_param_int(kGenericLutramLogicalName).has_value());
}

}  // namespace

// Renames nodes, output terms and RAM logical names in one pass. Each id is looked up once: with 5
// to 9 and 9 to 12 in the map, 5 becomes 9. A second run would take that 9 on to 12, so a netlist
// must go through only once per map.
void vesk_rename_nodes(CDB_SGATE_NETLIST* netlist, const VESK_NAME_ID_MAP& forward, VESK_NAME_ID_MAP& reverse,
                       HDB_NAMESPACE* names) {
    GEN_PROFILER scope(VESK_COMPONENT_TAG, "rename_nodes", 0);
    auto rename = [&](uint32_t old_id, auto&& set) {
        if (old_id == kNoName) return;
        auto it = forward.find(old_id);
        if (it == forward.end()) return;
        // Only node and term ids met in this netlist are entered. If two old ids map to the same
        // new one, the last one met is kept for the way back.
        reverse[it->second] = old_id;
        set(it->second);
    };
    for (CDB_SGATE_NODE* node : netlist->nodes()) {
        if (node == nullptr) continue;
        rename(node->get_instance_name_id(), [&](uint32_t id) { node->set_instance_name_id(id, names); });
        for (CDB_SGATE_OTERM* out : node->oterms())
            if (out) rename(out->get_instance_name_id(), [&](uint32_t id) { out->set_instance_name_id(id, names); });
        if (is_ram_cell(node)) rename_ram_logical_names(node, forward);
    }
}

// Touches RAM names alone. vesk_rename_nodes already includes this step, so running both on one
// netlist with the same map could translate an id twice.
void vesk_rename_ram_logical_names(CDB_SGATE_NETLIST* netlist, const VESK_NAME_ID_MAP& forward) {
    for (CDB_SGATE_NODE* node : netlist->nodes())
        if (node != nullptr && is_ram_cell(node)) rename_ram_logical_names(node, forward);
}

// Undoes the renaming of nodes and output terms for a netlist that holds nothing but boundary
// pins, using the map that vesk_rename_nodes filled. Ids without an entry stay.
void vesk_restore_ori_name_ids_for_ports(CDB_SGATE_NETLIST* netlist, const VESK_NAME_ID_MAP& reverse,
                                         HDB_NAMESPACE* names) {
    GEN_PROFILER scope(VESK_COMPONENT_TAG, "restore_ori_name_ids_for_ports", 0);
    for (CDB_SGATE_NODE* node : netlist->nodes()) {
        if (node == nullptr) continue;
        if (node->get_sgate_type() != CDB_SGATE_IO_ENUM)
            VESK_INTERNAL_ERROR("node->get_sgate_type() == CDB_SGATE_IO_ENUM");
        if (auto it = reverse.find(node->get_instance_name_id()); it != reverse.end())
            node->set_instance_name_id(it->second, names);
        // A null term is given the end iterator and so counts as not found.
        for (CDB_SGATE_OTERM* out : node->oterms())
            if (auto it = out ? reverse.find(out->get_instance_name_id()) : reverse.end(); it != reverse.end())
                out->set_instance_name_id(it->second, names);
    }
}

// New ids are resolved in the hierarchy's own namespace, so the merged names must already be
// there. A machine without a name, or with an id outside the map, is left alone.
void vesk_rename_state_machines(CDB_SGATE_HIERARCHY* hierarchy, const VESK_NAME_ID_MAP& forward) {
    HDB_NAMESPACE* names = hierarchy ? hierarchy->get_namespace() : nullptr;
    if (names == nullptr || forward.empty()) return;
    for (auto& machine : hierarchy->get_machines()) {
        HDB_INSTANCE_NAME* iname = machine->get_instance_name();
        if (iname == nullptr) continue;
        if (auto it = forward.find(iname->get_id()); it != forward.end())
            machine->set_instance_name(names->get_instance_name(it->second));
    }
}
