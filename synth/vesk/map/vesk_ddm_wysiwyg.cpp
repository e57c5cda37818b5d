// WYSIWYG cells and HDL primitives on the design model: one module's
// instances are walked and decided first (existing device cells named at
// once), then replaced (old deleted, new named after it, its outputs
// named), then nets renamed, instances rebuilt out of gates deleted, and
// wires in front of user-declared nets shorted.
#include "map/vesk_ddm_wysiwyg.h"

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "basex/basex.h"
#include "big/big.h"
#include "cfg/cfg.h"
#include "ddm/ddm.h"
#include "dev/dev.h"
#include "gen/gen.h"
#include "gtn/gtn.h"
#include "msg/msg.h"
#include "sutil/sutil_wysiwyg.h"
#include "synth_nlutil.h"
#include "synth_ramcell.h"
#include "map/vesk_ddm_wysiwyg_naming.h"
#include "map/vesk_lmf_mapper.h"
#include "map/vesk_primitive_mapper.h"
#include "map/vesk_primitive_mapper_internal.h"
#include "stage/vesk_msg.h"
#include "stage/vesk_rtl_stage_impl.h"
#include "stage/vesk_utils.h"

namespace {

bool module_flag(const DDM_MODULE* m, const char* name) {
    const DDM_PROP_VALUE* v = m->find_property_ptr(name);
    return v && std::get<bool>(*v);
}

std::string upper(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), ::toupper);
    return s;
}

const char* language_text(int kind) {
    switch (kind) {
    case BASEX_DESIGN_UNIT_TDF: return "TDF";
    case BASEX_DESIGN_UNIT_VERILOG: return "Verilog";
    case BASEX_DESIGN_UNIT_VHDL: return "VHDL";
    default: return "other";
    }
}

bool is_wysiwyg_marked(const DDM_MODULE* m) {
    std::optional<GTN_PARAMETER> p = gtn_get_parameter(m, "IS_WYSIWYG");
    return p && (gen_stricmp(p->value.c_str(), "on") == 0 || gen_stricmp(p->value.c_str(), "true") == 0);
}

// The declared type of a cell parameter as an attribute type: 1 int, 2
// unsigned, 3 64-bit signed, 4 64-bit unsigned (the integer alternatives),
// 0 any other.
int attribute_type(const DDM_PARAM_VALUE& declared) { return ddm_param_attribute_type(declared); }

// A logic cell's truth table given as a number (a binary literal of up to
// 64 bits, 4'h6 among them, or a decimal): the mask of 16 hexadecimal
// digits the atom check reads, with the bits not given 0, as the gate
// netlist's mapper takes it. A mask of 64 binary digits (the check's own
// form), a text and a number of more than 64 bits stay as written.
std::string lut_mask_text(const GTN_PARAMETER& param) {
    std::optional<uint64_t> mask;
    switch (param.kind) {
    case GTN_PARAMETER_KIND_BINARY: case GTN_PARAMETER_KIND_SIGNED_BINARY:
        if (param.value.size() == 64) return param.value;
        mask = sutil_parse_lut_mask("'b" + param.value);
        break;
    case GTN_PARAMETER_KIND_HEX: case GTN_PARAMETER_KIND_SIGNED_HEX:
        mask = sutil_parse_lut_mask("'h" + param.value);
        break;
    case GTN_PARAMETER_KIND_DECIMAL: mask = sutil_parse_lut_mask(param.value); break;
    default: break;
    }
    if (!mask) return param.value;
    return vesk_safe_sprintf("%016llX", static_cast<unsigned long long>(*mask));
}

// The new instance's port of a name: through its cell's port, else by name.
DDM_INST_PORT* find_new_port(const DDM_INSTANCE* inst, const std::string& name) {
    return vesk_find_cell_inst_port(inst, name);
}

// Whether a connection of ip matters: its net reaches something else.
bool connection_matters(const DDM_INST_PORT* ip) {
    const DDM_NET* net = ip->get_net();
    return net && (net->inst_ports().size() > 1 || net->num_ports() > 0);
}

// Whether the cell has a one-bit port of the name (upper case).
bool one_bit_cell_port(const DDM_INSTANCE* made, const std::string& name) {
    const DDM_MODULE* cell = made->get_module();
    return cell && !cell->find_port_bus(name) && cell->find_port(name);
}

// A bus of the old instance on a one-bit port of the cell: its right member
// alone connects (move_wysiwyg_port); one width warning per such bus at the
// instance, naming its last member, as the gate netlist's mapper gives it.
void warn_buses_on_one_bit_ports(const DDM_INSTANCE* old_inst, const DDM_INSTANCE* made) {
    for (const DDM_PORT_BUS* bus : old_inst->get_module()->iter_port_buses()) {
        if (!one_bit_cell_port(made, upper(bus->get_name()))) continue;
        const int width = bus->get_size();
        const std::string last =
            bus->get_name() + "[" + std::to_string(std::max(bus->get_left_index(), bus->get_right_index())) + "]";
        const std::string unit = gtn_get_entity_name(old_inst->get_module());
        const DDM_PORT* first = (*bus)[bus->get_right_index()];
        MSG_POST* msg = first && first->get_dir() == DDM_PORT::OUTPUT
                            ? VESK_MSG::WVESK_WIDTH_MISMATCH_OUTPUT_PORT(nullptr, last, unit, width, 1)
                            : VESK_MSG::WVESK_WIDTH_MISMATCH_INPUT_PORT_TOO_NARROW(nullptr, last, unit, width, 1);
        vesk_post_at_ddm_instance(msg, old_inst);
    }
}

// Moves one user port of the old instance onto the new instance.
void move_wysiwyg_port(DDM_INSTANCE* old_inst, DDM_INST_PORT* ip, DDM_INSTANCE* made, const DDM_SRC_LOCATION& where) {
    const DDM_PORT* port = ip->get_port();
    const DDM_PORT_BUS* bus = port ? port->get_bus() : nullptr;
    if (bus && one_bit_cell_port(made, upper(bus->get_name())) && vesk_discard_wide_bus_member(ip)) return;
    if (!ip->get_net() && !gtn_iport_is_inverted(ip)) return;
    std::string nm = upper(ip->get_name());
    DDM_INST_PORT* np = find_new_port(made, nm);
    if (!np) np = find_new_port(made, bus ? upper(bus->get_name()) : nm + "[0]");
    if (np) {
        if (gtn_iport_is_inverted(ip)) gtn_invert_iport(np);
        if (DDM_NET* net = ip->get_net()) {
            if (np->get_net()) {
                vesk_debug_msg(2, "ATOMWYS: Disconnect net %s from inst_port %s:%s and connect to new net %s",
                               np->get_net()->get_name().c_str(), old_inst->get_name().c_str(), ip->get_name().c_str(),
                               net->get_name().c_str());
                np->disconnect();
            }
            np->connect(net);
        }
    } else if (connection_matters(ip)) {
        const DDM_MODULE* cell = made->get_module();
        const DDM_PORT_BUS* cell_bus = bus ? cell->find_port_bus(upper(bus->get_name())) : nullptr;
        if (cell_bus) {
            if (vesk_debug_msg_enabled(2))
                vesk_debug_msg(2, "%s",
                               vesk_safe_format("Dropping connection to port {} on wysiwyg {} {} because it is outside "
                                                "the legal width of the port bus {}[{}:{}]",
                                                ip->get_name(), cell->get_user_name(), made->get_name(),
                                                upper(bus->get_name()), cell_bus->get_left_index(),
                                                cell_bus->get_right_index())
                                   .c_str());
        } else {
            MSG_POST* msg =
                VESK_MSG::EVESK_NON_EXISTENT_PRIMITIVE_PORT(ip->get_name(), cell->get_user_name(), made->get_name());
            if (!where.file.empty()) nlutil_add_msg_location(msg, where.file, where.line);
            vesk_post(msg);
        }
    }
    ip->disconnect();
}

}  // namespace

bool vesk_register_param_not_given(const std::string& name, const std::string& value) {
    return name == "power_up" && gen_stricmp(value.c_str(), "dont_care") == 0;
}

bool vesk_convert_wysiwyg_param_value(const std::string& value, std::string& out, int value_kind, int attribute_type) {
    static const CFG_CACHED_SWITCH convert("vesk_dni_atom_convert_param_value", true);
    if (!convert) return false;
    out = value;
    int radix = 0;
    switch (value_kind) {
    case GTN_PARAMETER_KIND_HEX: case GTN_PARAMETER_KIND_SIGNED_HEX: radix = BIG_RADIX_HEX; break;
    case GTN_PARAMETER_KIND_BINARY: case GTN_PARAMETER_KIND_SIGNED_BINARY: radix = BIG_RADIX_BIN; break;
    case GTN_PARAMETER_KIND_OCTAL: case GTN_PARAMETER_KIND_SIGNED_OCTAL: radix = BIG_RADIX_OCT; break;
    default: return false;
    }
    if (attribute_type < 1 || attribute_type > 4) return false;
    if (big_radix_conversion(value, out, radix, BIG_RADIX_UNSIGNED_DEC, 0) != 0) return false;
    return out != value;
}

DDM_INSTANCE* vesk_convert_ddm_wysiwyg_instance(VESK_RTL_STAGE::IMPL&, DDM_INSTANCE* instance, const std::string& cell,
                                                bool* params_legal) {
    DDM_LIBRARY_MANAGER* lib = dms_get_lib_manager();
    if (!lib->is_cell_in_lib(DDM_LIBRARY_MANAGER::ATOM_LIBRARY, cell)) {
        vesk_post_at_ddm_instance(VESK_MSG::EVESK_WRONG_WYS_FAMILY(instance->get_name()), instance);
        return nullptr;
    }
    DDM_LIBRARY_MANAGER::CREATE_OPTS opts;
    opts.parent = instance->get_parent();
    opts.instance_name = instance->get_name();
    opts.cell_name = cell;
    for (const auto& [name, param] : gtn_get_parameters(instance->get_module(), true)) {
        const std::string pn = gen_tolower(name);
        if (gen_tolower(param.value) == "unused") continue;
        if (vesk_register_param_not_given(pn, param.value)) continue;
        std::string value = pn == "lut_mask" ? lut_mask_text(param) : param.value, converted;
        if (const DDM_PARAM_VALUE* declared = lib->get_param_attributes(DDM_LIBRARY_MANAGER::ATOM_LIBRARY, cell, pn))
            if (vesk_convert_wysiwyg_param_value(param.value, converted, param.kind, attribute_type(*declared))) {
                if (vesk_debug_msg_enabled(2))
                    vesk_debug_msg(2, "%s",
                                   vesk_safe_format("Converted parameter {} on wysiwyg {} {} module {} from value {} "
                                                    "to value {}",
                                                    pn, cell, instance->get_name(), opts.parent->get_name(),
                                                    param.value, converted)
                                       .c_str());
                value = converted;
            }
        opts.params.set(pn, value);
    }
    DDM_INSTANCE* made = lib->create_prim_instance(opts, DDM_LIBRARY_MANAGER::ATOM_LIBRARY);
    if (!made) {
        vesk_post_at_ddm_module(VESK_MSG::EVESK_DDM_WYSIWYG_ASSERT_ERROR(opts.error), opts.parent);
        return nullptr;
    }
    gtn_copy_flags(instance, made);
    gtn_set_is_from_user(made, true);
    const DDM_SRC_LOCATION where = instance->get_src_location();
    made->set_src_location(where);
    warn_buses_on_one_bit_ports(instance, made);
    for (DDM_INST_PORT* ip : instance->iter_inst_ports()) move_wysiwyg_port(instance, ip, made, where);
    nlutil_set_input_port_default_for_wysiwyg(made);
    const bool legal = ramcell_check_and_process_atom_params(made, false);
    if (params_legal) *params_legal = legal;
    return made;
}

bool vesk_process_ddm_wysiwygs_and_primitives(VESK_RTL_STAGE::IMPL& impl, DDM_MODULE* module,
                                               VESK_PRIMITIVE_MAPPER_FLOW* flow, BASEX_ENTITY* entity) {
    GEN_PROFILER scope(VESK_COMPONENT_TAG, "process_ddm_wysiwygs_and_primitives", 0);
    const int language = entity ? entity->get_type() : BASEX_DESIGN_UNIT_UNKNOWN;
    const int lookup_language = vesk_primitive_language_of(entity);
    VESK_LMF_MAPPER lmf(nullptr, nullptr);
    const auto family = static_cast<DEV_FAMILY_ENUM>(impl.get_family());
    const bool register_trait =
        family != DEV_FAMILY_GENERIC && DEV_FAMILY_MANAGER::test_trait_of(family, DEV_FAMILY_TRAIT_WYSIWYG_REGISTERS);
    vesk_define_ddm_device_cells(family);
    bool result = true;
    std::vector<std::pair<DDM_INSTANCE*, DDM_INSTANCE*>> replacements;
    std::vector<DDM_INSTANCE*> to_delete;
    VESK_WYS_NET_RENAME_LIST renames;
    // An error the mapper reports (a port the cell lacks, a parameter the
    // atom check refuses) fails the module, though its replacement stays.
    const uint64_t errors_before = flow->get_error_count();

    // Instances made during the walk are the mapper's, not the user's: the
    // walk takes the instances as they stand when it starts.
    std::vector<DDM_INSTANCE*> instances;
    for (DDM_INSTANCE* inst : module->iter_instances()) instances.push_back(inst);
    for (DDM_INSTANCE* inst : instances) {
        DDM_MODULE* m = inst->get_module();
        if (module_flag(m, "GTN:APP:is_wysiwyg")) {
            vesk_name_wysiwyg_outputs(inst, renames);
            continue;
        }
        if (gtn_get_sgate_type(m) != CDB_SGATE_COMPONENT_ENUM) continue;
        if (language != BASEX_DESIGN_UNIT_TDF && !gtn_get_is_blackbox(m)) continue;
        if (module_flag(m, "GTN:APP:is_brennic_primitive")) continue;
        const std::string n = gtn_get_entity_name(m);
        if (sutil_check_is_wysiwyg(n)) {
            vesk_debug_msg(3, "Module %s represents a wysiwyg %s", m->get_name().c_str(), n.c_str());
            bool legal = true;
            DDM_INSTANCE* made = vesk_convert_ddm_wysiwyg_instance(impl, inst, gen_tolower(n), &legal);
            if (made) replacements.emplace_back(inst, made);
            result = result && made && legal;
            continue;
        }
        if (!flow->is_primitive(n, lookup_language)) {
            flow->apply_lmf_mapping(inst, entity, &lmf);
            continue;
        }
        vesk_debug_msg(3, "Module %s represents a primitive %s", m->get_name().c_str(), n.c_str());
        const int t = flow->get_primitive_type(n, lookup_language);
        DDM_INSTANCE* made = nullptr;
        if (register_trait && t == 12 && is_wysiwyg_marked(m)) {
            made = flow->map_ddm_register_to_wysiwyg(inst);
        } else if (flow->is_io_primitive_type(t)) {
            made = flow->map_ddm_io_primitive(inst, t);
        } else {
            if (flow->map_ddm_primitive(inst, entity, &lmf)) to_delete.push_back(inst);
            continue;
        }
        if (made) replacements.emplace_back(inst, made);
        else result = false;
    }

    for (auto& [old_inst, made] : replacements) {
        const std::string name = old_inst->get_name();
        old_inst->deallocate();
        made->set_name(name, false);
        vesk_name_wysiwyg_outputs(made, renames);
    }
    vesk_rename_wysiwyg_output_nets(module, renames);
    for (DDM_INSTANCE* inst : to_delete) inst->deallocate();
    const size_t converted = to_delete.size();
    vesk_short_comb_wires_for_wysiwyg_naming(module);
    if (flow->get_error_count() != errors_before) result = false;
    if (converted)
        vesk_debug_msg(2, "Module %s (type %s): converted %d primitives to sgates. Renamed %ld nets",
                       module->get_name().c_str(), language_text(language), static_cast<int>(converted),
                       static_cast<long>(renames.size()));
    return result;
}
