// Elaboration support around one partition's block: the assignment that
// marks an instance as a partial-reconfiguration partition or periphery
// reuse core, default values of an elaborated netlist's boundary pins, and
// the parameters of an instance that its entity does not declare.
#include "elab/vesk_elab_block_assignments.h"

#include <set>
#include <string>

#include "acf/acf.h"
#include "gen/gen.h"
#include "hdb/hdb.h"
#include "hdb/hdb_asgn.h"
#include "hdb/hdb_asgn_support.h"
#include "msg/msg.h"
#include "sgate/sgate.h"
#include "stage/vesk_utils.h"

namespace SYNTH::VESK {

void create_partition_assignment(HDB_INSTANCE_NAME* iname, int type) {
    if (type != ACF_VARIABLE_TYPE_PARTIAL_RECONFIGURATION_PARTITION && type != ACF_VARIABLE_TYPE_PERIPHERY_REUSE_CORE)
        VESK_INTERNAL_ERROR(
            "type == ACF_VARIABLE_TYPE_PARTIAL_RECONFIGURATION_PARTITION || type == "
            "ACF_VARIABLE_TYPE_PERIPHERY_REUSE_CORE");
    // The instance must be non-null, as its path becomes the target and its namespace leads to the
    // root component that holds the assignment.
    VESK_ASSERT(iname != nullptr);
    HDB_CREATE_ASGN_INFO info;
    info.section_kind = ACF_SECTION_TYPE_COMPONENT;
    info.variable = type;
    info.value = "ON";
    info.target = iname->get_short_hpath(HDB_HPATH_FORMAT_SHORT);
    HDB_SOURCE_COMPONENT* root_component = iname->get_namespace()->get_root()->get_source_component();
    VESK_ASSERT(root_component != nullptr);
    HDB_ASSIGNMENT* assignment = hdb_component_create_assignment_in_subsection(root_component, info);
    if (!assignment) VESK_INTERNAL_ERROR("assignment != 0");
    // The assignment handed back may already have this instance as a target; a further option
    // would then name it twice.
    if (hdb_is_target_of(iname, assignment)) return;
    if (!assignment->create_option(nullptr, iname)) VESK_INTERNAL_ERROR("option != 0");
}

// A null information, hierarchy or netlist ends like a netlist without pins: the function returns
// before it touches the list.
void set_default_pin_values(VESK_ELAB_INFO* info, std::list<int>& values, bool clone_netlists) {
    CDB_SGATE_HIERARCHY* hierarchy = info ? info->hierarchy.get() : nullptr;
    CDB_SGATE_NETLIST* netlist = hierarchy ? hierarchy->get_netlist() : nullptr;
    std::vector<CDB_SGATE_IO*> pins;
    if (netlist)
        for (CDB_SGATE_NODE* n : netlist->nodes())
            if (n && n->get_sgate_type() == CDB_SGATE_IO_ENUM) pins.push_back(static_cast<CDB_SGATE_IO*>(n));
    if (pins.empty()) {
        vesk_debug_msg(2, "Netlist has no pins, skipping setup of default pin values.");
        return;
    }
    // Without cloning, successive calls share one list: from {1, 0, 2, 2} a netlist with two pins
    // takes 1 and 0 and leaves {2, 2} for the next. With cloning each call starts at the front
    // again. Values left over are not an error here.
    auto next = values.begin();
    for (CDB_SGATE_IO* pin : pins) {
        // The shortage shows only when a pin finds no value, so the pins before it have already
        // been changed.
        if (next == values.end()) VESK_INTERNAL_ERROR("Default Value has not been set up completely");
        pin->set_flags(CDB_NODE_FLAG_BOUNDARY_PIN);  // bit 3: the pin has a default
        uint8_t bits = 0;
        switch (*next) {
        case 0: break;
        case 1: bits = 0x1; break;
        case 2: bits = 0x2; break;
        default: VESK_INTERNAL_ERROR("Unexpected Pin default value");
        }
        // The low three bits are replaced and the others kept: flags 0x17 with value 2 become
        // 0x12, and value 0 gives 0x10, which clears an earlier default.
        pin->set_io_flags(static_cast<uint8_t>((pin->get_io_flags() & ~0x7u) | bits));
        // Without cloning each netlist takes its values off the front.
        if (clone_netlists) ++next;
        else next = values.erase(next);
    }
}

std::vector<VESK_RELEVANT_PARAMETER> undeclared_component_parameters(const CDB_SGATE_COMPONENT* component,
                                                                     const HDB_COMPONENT_SCHEMA* schema) {
    std::vector<VESK_RELEVANT_PARAMETER> out;
    if (!component) return out;
    // Upper-case names form the set, and without a schema it stays empty, so every named parameter
    // not starting with a blank is listed.
    std::set<std::string> declared;
    if (schema)
        for (auto it = schema->begin_parameter(); it != schema->end_parameter(); ++it)
            declared.insert(gen_toupper((*it)->get_name()));
    for (size_t i = 0; i < component->get_number_of_parameter(); ++i) {
        const CDB_SGATE_COMP_PARAM_ENTRY* p = component->get_parameter_at_pos(i);
        if (!p || p->get_name().empty()) continue;
        // Names beginning with a blank are the HDL parser's own.
        if (p->get_name()[0] == ' ' || declared.count(gen_toupper(p->get_name()))) continue;
        // The entry keeps the component's own spelling. With "Width" declared, a component holding
        // "WIDTH" and "Depth" yields only "Depth".
        out.push_back({p->get_name(), p->get_value(), p->kind});
    }
    return out;
}

}  // namespace SYNTH::VESK
