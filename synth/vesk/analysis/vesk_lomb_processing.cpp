/*
 * Imports one pre-compiled partition into the design around it, working from the atom netlist that
 * the constructor fetches and the later steps share. Interface creation turns the boundary atoms
 * into named ports and crosses them off against the component's ports; whatever is left on either
 * side is an interface port to add, a port to ignore or an error to post. Black-box creation walks
 * the same atoms and builds a component for each black box it does not skip, named below the given
 * parent. Broken preconditions, such as a missing atom netlist, end in an internal error, while
 * mismatches are posted and reported as false.
 */
#include "analysis/vesk_lomb_processing.h"

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "acf/acf.h"
#include "atom/atom.h"
#include "atom/atom_kinds.h"
#include "cfg/cfg.h"
#include "gen/gen.h"
#include "hdb/hdb.h"
#include "hdb/hdb_asgn.h"
#include "hdb/hdb_if.h"
#include "hdb/hdb_model.h"
#include "sgate/sgate.h"
#include "stage/vesk_msg.h"
#include "stage/vesk_msg_post.h"
#include "stage/vesk_utils.h"
#include "tarn/tarn.h"
#include "tarn/tarn_checks.h"

namespace {

bool ipri_flow_debug() { return cfg_is_on("vesk_ipri_flow_debug", false); }

HDB_NAMESPACE* flat_names() {
    TARN_DESIGN* design = TARN_ROOT::get().get_design();
    auto* names = design ? lomb_model_cast<HDB_MODEL>(design->get_flat_block().find(TARN_PARTITION::NAMES_MODEL)) : nullptr;
    if (!names) VESK_INTERNAL_ERROR("flat_names != nullptr");
    return names->get_namespace();
}

// Direction of a black-box port from its terminals.
CDB_SGATE_COMPONENT::PORT_DIR blackbox_port_direction(const CDB_ATOM_NODE& box, size_t index) {
    // The index is looked for among all input and output terminals: found on both sides, the port
    // is bidirectional. A port with no terminal at all is an internal error, so callers may pass
    // only ports that have one.
    bool in = false, out = false;
    for (const auto& t : box.iterms()) in = in || t->get_port_index() == index;
    for (const auto& t : box.oterms()) out = out || t->get_port_index() == index;
    if (in && out) return CDB_SGATE_COMPONENT::PORT_BIDIR;
    if (in) return CDB_SGATE_COMPONENT::PORT_INPUT;
    if (out) return CDB_SGATE_COMPONENT::PORT_OUTPUT;
    VESK_INTERNAL_ERROR("Can't determine direction of port");
}

}  // namespace

VESK_ATOM_BOUNDARY_PORT vesk_atom_boundary_port(const CDB_ATOM_NODE& atom) {
    // The ports of a stored partition are its boundary ports, or the I/O
    // atoms of a partition synthesized as a top.
    VESK_ATOM_BOUNDARY_PORT port;
    const CDB_ATOM_TYPE t = atom.get_atom_type();
    if (atom.is_bidir_boundary_port() || t == CDB_ATOM_IO_BIDIR) port.direction = 2;
    else if (atom.is_output_boundary_port() || t == CDB_ATOM_IO_OUTPUT) port.direction = 1;
    else if (atom.is_input_boundary_port() || t == CDB_ATOM_IO_INPUT) port.direction = 0;
    else return port;
    // With port parameter data and bit parameter 3 the name is data[3]; without a bit it is just
    // data. An atom with no port parameter takes its instance name, and if it has none either, the
    // name stays empty although the direction is set.
    std::optional<std::string> name = cdb_atom_parameter(atom, CDB_ATOM_PARAM_PORT);
    std::optional<std::string> bit = cdb_atom_parameter(atom, CDB_ATOM_PARAM_BIT);
    if (name && !name->empty()) port.name = *name + (bit && !bit->empty() ? "[" + *bit + "]" : std::string());
    else if (atom.get_instance_name()) port.name = atom.get_instance_name()->get_instance_name();
    return port;
}

VESK_LOMB_PROCESSOR::VESK_LOMB_PROCESSOR(HDB_ENTITY* self_entity, TARN_PARTITION* partition, bool& rebinding,
                                         bool check_rebinding)
    : m_self_entity(self_entity), m_atom_netlist(nullptr), m_partition(partition) {
    if (!m_self_entity) VESK_INTERNAL_ERROR("self_entity");
    m_atom_netlist = partition ? TARN_DATABASE_UTILS::get_atom_netlist(*partition) : nullptr;
    if (!m_atom_netlist) VESK_INTERNAL_ERROR("m_atom_netlist");
    // The check stands left of the && so that it runs, and posts its messages, even when rebinding
    // is already false.
    if (check_rebinding) rebinding = check_entity_rebindings() && rebinding;
}

bool VESK_LOMB_PROCESSOR::check_entity_rebindings() {
    HDB_NAMESPACE* flat = flat_names();
    TARN_DESIGN* design = TARN_ROOT::get().get_design();
    bool ok = true;
    for (const auto& section : flat->sections())
        for (const auto& a : section->all_assignments()) {
            if (a->get_acf_type() != ACF_VARIABLE_TYPE_ENTITY_REBINDING) continue;
            vesk_debug_msg(2, "Found entity_rebinding entity in flat %s",
                           (a->get_target_str() + " = " + a->get_value_str()).c_str());
            HDB_INSTANCE_NAME* target = flat->get_root()->find_in_descendants(a->get_target_str(), false, 1);
            // A target that names no instance leaves p null and so counts as a mismatch, the same
            // as a partition that is no rebinding target. The loop goes on after a message, so one
            // run reports each bad assignment.
            TARN_PARTITION* p = target && design ? design->get_partition_by_iname(target) : nullptr;
            if (p && p->is_rebinding_target()) continue;
            vesk_post_msg_at_iname(
                VESK_MSG::EVESK_ENTITY_REBINDING_DOES_NOT_MATCH_ANY_PARTITION(a->get_value_str(), a->get_target_str()),
                &target, nullptr);
            ok = false;
        }
    return ok;
}

// The name data[3] gives data; a name without a bracket is returned whole, since find then yields
// npos and substr takes everything.
std::string VESK_LOMB_PROCESSOR::get_port_base_name(const std::string& name) { return name.substr(0, name.find('[')); }

// Searching backwards from position 0 can match only at the start, so this is a prefix test:
// emif_clk passes, my_emif_clk does not.
bool VESK_LOMB_PROCESSOR::is_emif_port(const std::string& name) { return name.rfind("emif_", 0) == 0; }

CDB_SGATE_COMPONENT* VESK_LOMB_PROCESSOR::create_interface_component(CDB_SGATE_COMPONENT** component,
                                                                     const HDB_IF_INTERFACES& interfaces, bool& ok) {
    GEN_PROFILER profile(VESK_COMPONENT_TAG, "Pre-compiled Partition:Interface component");
    if (!component || !*component) return nullptr;
    CDB_SGATE_COMPONENT* comp = *component;
    // Set only once a component exists: without one, ok keeps the value the caller gave it.
    ok = true;
    const uint8_t kind = comp->get_component_kind();
    // A component of kind 0 is handed back unchecked, with ok true; only kind 1 has its ports
    // compared.
    if (kind == 0) return comp;
    if (kind != 1) VESK_INTERNAL_ERROR("Unknown type of component");

    std::set<std::string> stub_ports;
    for (const CDB_SGATE_COMP_PORT_ENTRY& e : comp->port_entries()) {
        if (ipri_flow_debug()) vesk_debug_msg(1, "bp found in component: %s", e.get_name().c_str());
        stub_ports.insert(e.get_name());
    }
    std::vector<std::pair<VESK_ATOM_BOUNDARY_PORT, const CDB_ATOM_NODE*>> unmatched;
    for (const CDB_ATOM_NODE* atom : m_atom_netlist->nodes(CDB_TRAVERSE_FLAT)) {
        VESK_ATOM_BOUNDARY_PORT port = vesk_atom_boundary_port(*atom);
        if (port.direction < 0) continue;
        if (ipri_flow_debug()) vesk_debug_msg(1, "bp found from atom: %s", port.name.c_str());
        // Each match is erased, so what stays in stub_ports has no atom behind it and is reported
        // at the end. The erase also finds nothing for a second atom with the same port name,
        // which then counts as unmatched.
        if (stub_ports.erase(port.name) == 0) unmatched.emplace_back(std::move(port), atom);
    }
    std::vector<std::pair<std::string, const CDB_ATOM_NODE*>> missing;
    for (const auto& [port, atom] : unmatched) {
        if (!atom) VESK_INTERNAL_ERROR("node");
        const std::string base = get_port_base_name(port.name);
        // The interfaces are asked by base name, but the port is made with its full name: for
        // data[3] the lookup uses data and the component gets data[3].
        if (interfaces.port_exists(base, false)) {
            if (!atom->get_instance_name()) VESK_INTERNAL_ERROR("node_iname != nullptr");
            CDB_SGATE_ITERM* in = nullptr;
            CDB_SGATE_OTERM* out = nullptr;
            if (port.direction == 0) comp->retrieve_known_port(port.name, CDB_SGATE_COMPONENT::PORT_INPUT, &in, &out, true);
            else if (port.direction == 1)
                comp->retrieve_known_port(port.name, CDB_SGATE_COMPONENT::PORT_OUTPUT, &in, &out, true);
        } else if (is_emif_port(base)) {
            if (ipri_flow_debug()) vesk_debug_msg(1, "The Emif port \"%s\" is ignored in synthesis.", base.c_str());
        } else {
            missing.emplace_back(port.name, atom);
        }
    }
    // Keyed by lower-case name so that a missing port can be paired with a stub port that differs
    // only in case: Data[0] is found for data[0]. Missing names that share a key overwrite each
    // other, and the last one is kept.
    std::unordered_map<std::string, std::string> by_lower_case;
    for (const auto& [name, atom] : missing) by_lower_case[gen_tolower(name)] = name;
    for (const auto& [name, atom] : missing) {
        HDB_INSTANCE_NAME* at = atom->get_instance_name();
        vesk_post_msg_at_iname(VESK_MSG::EVESK_MISSING_PORT_IN_STUB_FILE(name), &at, nullptr);
        ok = false;
    }
    for (const std::string& stub : stub_ports) {
        HDB_INSTANCE_NAME* at = comp->get_instance_name();
        auto it = by_lower_case.find(gen_tolower(stub));
        if (it != by_lower_case.end()) {
            vesk_post_msg_at_iname(VESK_MSG::EVESK_CASE_MISMATCH_BETWEEN_LOMB_AND_STUB(it->second, stub), &at, nullptr);
            // Removed so that one netlist port explains at most one stub port; a further stub port
            // with the same lower-case name is posted as extra.
            by_lower_case.erase(it);
        } else {
            vesk_post_msg_at_iname(VESK_MSG::EVESK_EXTRA_PORT_IN_STUB_FILE(stub), &at, nullptr);
        }
        ok = false;
    }
    return comp;
}

std::unique_ptr<CDB_SGATE_HIERARCHY> VESK_LOMB_PROCESSOR::create_blackbox_components(HDB_INSTANCE_NAME* parent) {
    GEN_PROFILER profile(VESK_COMPONENT_TAG, "Pre-compiled Partition:Blackboxs component");
    auto hierarchy = std::make_unique<CDB_SGATE_HIERARCHY>();
    auto* netlist = new CDB_SGATE_NETLIST();
    for (const CDB_ATOM_NODE* atom : m_atom_netlist->nodes(CDB_TRAVERSE_FLAT)) {
        const CDB_ATOM_BLACKBOX* box = atom->as_blackbox();
        if (!box) continue;
        // The path below the parent, level names without their entities.
        std::string path = atom->get_instance_name()
                               ? atom->get_instance_name()->get_hierarchy_path(parent, false, HDB_HPATH_FORMAT_SHORT)
                               : "";
        if (cfg_is_on("vesk_skip_sld_partition_in_lomb", false) && path.find(":auto_fab") != std::string::npos) continue;
        if (!path.empty() && path.front() == '|') path.erase(0, 1);
        const size_t bar = path.rfind('|');
        const std::string leaf = bar == std::string::npos ? path : path.substr(bar + 1);
        auto* comp = new CDB_SGATE_COMPONENT(nullptr, true);
        comp->set_string_name(leaf);
        vesk_debug_msg(2, "blackbox found: %s -- create a node with iname: %s", leaf.c_str(), path.c_str());
        netlist->add_node(comp, true);
        // Starts at the parent and descends level by level, each name made under the one before:
        // u1|u2 yields u2 below u1 below the parent. A null at one level carries through to the
        // internal error.
        HDB_INSTANCE_NAME* iname = parent;
        for (const std::string& level : hdb_split_path(path))
            iname = iname ? iname->create_name(level) : nullptr;
        if (!iname) VESK_INTERNAL_ERROR("HDB_INSTANCE_NAME::create_name(&req, &single_iname, 0)");
        iname->set_flag(HDB_INSTANCE_NAME_FLAG_USER_ENTERED);
        comp->set_instance_name(iname);
        vesk_debug_msg(2, "instance name hpath: %s", iname->get_short_hpath().c_str());
        for (size_t k = 0; k < box->num_ports(); ++k) {
            CDB_SGATE_ITERM* in = nullptr;
            CDB_SGATE_OTERM* out = nullptr;
            comp->retrieve_known_port(box->get_port_by_index(k), blackbox_port_direction(*atom, k), &in, &out, true);
        }
        // Skips just the parameters: the component is already in the netlist with its name and
        // ports.
        if (!cfg_is_on("vesk_passing_lomb_param_to_pr_region", true)) continue;
        const std::vector<std::pair<std::string, std::string>> params = box->get_parameter_vector();
        for (const auto& [name, value] : params) {
            // Stored atom parameters carry no type of their own: text.
            const std::string type = "STRING";
            vesk_debug_msg(2, "Insert param %s with value %s of type %s into sgate component", name.c_str(),
                           value.c_str(), type.c_str());
            comp->set_parameter(name, value, acf_string_to_variable_type_enum(type));
        }
    }
    hierarchy->set_netlist(netlist);
    return hierarchy;
}
