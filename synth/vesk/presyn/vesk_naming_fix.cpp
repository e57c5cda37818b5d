// Naming fix of component ports: a partition stands in its parent as a
// component whose port entries carry names, and as its own netlist whose
// pins carry names. Text and schematic design files may write one port in
// another letter case on the two sides, or as a plain name on one side and
// a one-bit bus member on the other; the component's ports take the exact
// form of the child's pins, so both sides can be joined by name.
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "cfg/cfg.h"
#include "gen/gen.h"
#include "hdb/hdb.h"
#include "partition/vesk_name_maintenance.h"
#include "presyn/vesk_post_uniquify.h"
#include "sgate/sgate.h"
#include "sgate/sgate_model.h"
#include "stage/vesk_legacy_compiler_interface.h"
#include "stage/vesk_rtl_stage_impl.h"
#include "stage/vesk_stage_internal.h"
#include "stage/vesk_utils.h"
#include "tarn/tarn.h"

namespace {

using STATE = VESK_RTL_STAGE::PARTITION_STATE;
using PIN_NAMES = std::unordered_map<std::string, std::string>;

// Lower-cased pin name -> pin name as written; a later pin wins.
PIN_NAMES pin_names_of(const CDB_SGATE_NETLIST* child) {
    PIN_NAMES pins;
    if (!child) return pins;
    for (CDB_SGATE_NODE* node : child->nodes()) {
        if (!node || node->get_sgate_type() != CDB_SGATE_IO_ENUM || !node->get_instance_name()) continue;
        std::string pin = node->get_instance_name()->get_instance_name();  // the pin's leaf name
        pins[gen_tolower(pin)] = pin;
    }
    return pins;
}

bool group_checking() {
    static const CFG_CACHED_SWITCH on("vesk_bdf_name_fixing_check_group_names", true);
    return on;
}

bool is_group(const HDB_INSTANCE_NAME* name) { return !name->get_members().empty(); }

// The name the port should have; empty when it is correct or has no match.
std::string fixed_port_name(const std::string& port, const HDB_INSTANCE_NAME* component_iname,
                            const std::string& component_path, const CDB_SGATE_NETLIST* child,
                            std::optional<PIN_NAMES>& pins) {
    const HDB_INSTANCE_NAME* found = component_iname ? component_iname->find_in_children(port, HDB_SCOPE_MEMBERS) : nullptr;
    if (found && (!group_checking() || !is_group(found))) return {};
    if (found) vesk_debug_msg(2, "Name %s found in component %s is bus name", port.c_str(), component_path.c_str());
    else vesk_debug_msg(2, "Can't find name %s in component %s", port.c_str(), component_path.c_str());
    if (!pins) pins = pin_names_of(child);
    std::string key = gen_tolower(port);
    if (auto it = pins->find(key); it != pins->end()) {
        vesk_debug_msg(2, "Found match: pin name = %s, port name is %s", it->second.c_str(), port.c_str());
        return it->second;
    }
    if (group_checking()) {
        if (auto it = pins->find(key + "[0]"); it != pins->end()) {
            vesk_debug_msg(2, "Found match: pin name = %s, port name is %s, modified port name is %s",
                           it->second.c_str(), port.c_str(), (key + "[0]").c_str());
            return it->second;
        }
    }
    vesk_debug_msg(2, "Didn't find a match for port name %s on component %s", port.c_str(), component_path.c_str());
    return {};
}

void fix_component_ports(CDB_SGATE_COMPONENT* component, const CDB_SGATE_NETLIST* child) {
    VESK_ASSERT(component->is_port_prototype_known());
    const HDB_INSTANCE_NAME* iname = component->get_instance_name();
    std::string component_path = iname ? iname->get_short_hpath() : std::string();
    std::optional<PIN_NAMES> pins;
    std::vector<std::string> ports;
    for (const CDB_SGATE_COMP_PORT_ENTRY& entry : component->port_entries()) ports.push_back(entry.get_name());
    for (const std::string& port : ports) {
        std::string fixed = fixed_port_name(port, iname, component_path, child, pins);
        if (!fixed.empty()) component->update_port_name(port, fixed);
    }
}

}  // namespace

void vesk_fixup_tdf_bdf_naming_issues(VESK_RTL_STAGE::IMPL& impl) {
    VESK_LEGACY_COMPILER_INTERFACE legacy(vesk_get_top_namespace(impl), false);
    for (TARN_PARTITION* p : impl.get_current_design()->partitions()) {
        STATE state = impl.get_partition_state(p);
        if (state == STATE::PRECOMPILED) continue;
        if (state == STATE::DISSOLVED) {
            const HDB_INSTANCE_NAME* iname = p->get_instance_name();
            vesk_debug_msg(2, "Unexpected: Partition %s is dissolved", iname ? iname->get_short_hpath().c_str() : "");
            continue;
        }
        vesk_reregister_names_model(*p);
        CDB_SGATE_LOMB_MODEL* current_sgate_model = vesk_current_sgate_model(*p);
        VESK_ASSERT(current_sgate_model);
        CDB_SGATE_COMPONENT* component = impl.get_sgate_component_for_partition(p);
        if (!component) continue;
        fix_component_ports(component, current_sgate_model->get_sgate_netlist());
    }
}
