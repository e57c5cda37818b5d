/*
 * Describes two built-in cells, a six-input logic cell and a register, and enters them in the
 * primitive registry unless their types are already taken. It also holds the WYS_INFO queries on
 * port names, variable-width inputs and outputs. These read whatever primitive is registered, not
 * just the two cells built here, and give empty or false answers for unknown types.
 */
#include "wys/wys.h"

#include <algorithm>

namespace {

// Atom types of the device cells (port names are looked up by atom type):
// this base plus the WYSIWYG type.
constexpr int k_atom_type_base = 3000;

// An input of one bit with its default, named in the primitive.
void input(WYS_PRIMITIVE& p, int type, const char* name, bool default_0, bool default_1) {
    // Call order fixes the position of an input in the port map, while its name is found by port
    // type; both must be filled for each input.
    p.port_map.push_back(WYS_PORT_MAP_ENTRY{type, 1, default_0, default_1});
    p.input_port_names[type] = name;
}

WYS_PRIMITIVE logic_cell() {
    WYS_PRIMITIVE p;
    p.name = "LGCELL";
    p.wysiwyg_type = WYS_TYPE_LGCELL;
    // 3000 + 45 gives atom type 3045; the register cell gets 3046 in the same way.
    p.atom_type = k_atom_type_base + WYS_TYPE_LGCELL;
    p.has_explicit_default_values = true;
    const char* names[] = {"DATAA", "DATAB", "DATAC", "DATAD", "DATAE", "DATAF"};
    // Relies on the DATAA to DATAF port types being consecutive, 12 to 17, in the same order as
    // the names.
    for (int i = 0; i < 6; ++i) input(p, WYS_PORT_DATAA + i, names[i], true, false);
    p.output_map = {WYS_OUTPUT_PORT{WYS_OPORT_COMBOUT, 1, "COMBOUT"}};
    p.parameters = {"LUT_MASK", "DONT_TOUCH"};
    return p;
}

WYS_PRIMITIVE register_cell() {
    WYS_PRIMITIVE p;
    p.name = "FFCELL";
    p.wysiwyg_type = WYS_TYPE_FFCELL;
    p.atom_type = k_atom_type_base + WYS_TYPE_FFCELL;
    p.has_explicit_default_values = true;
    input(p, WYS_PORT_FF_D, "D", true, false);
    input(p, WYS_PORT_FF_CLK, "CLK", true, false);
    // An unconnected ENA, CLRN or PRN must read 1: the clock stays enabled, and the clear and
    // preset, which act at 0, stay idle. The remaining inputs default to 0.
    input(p, WYS_PORT_FF_ENA, "ENA", false, true);
    input(p, WYS_PORT_FF_CLRN, "CLRN", false, true);
    input(p, WYS_PORT_FF_PRN, "PRN", false, true);
    input(p, WYS_PORT_FF_ASDATA, "ASDATA", true, false);
    input(p, WYS_PORT_FF_ALOAD, "ALOAD", true, false);
    input(p, WYS_PORT_FF_SCLR, "SCLR", true, false);
    input(p, WYS_PORT_FF_SLOAD, "SLOAD", true, false);
    p.output_map = {WYS_OUTPUT_PORT{WYS_OPORT_Q, 1, "Q"}};
    p.parameters = {"POWER_UP", "DONT_TOUCH"};
    return p;
}

}  // namespace

void wys_register_device_cells() {
    for (const WYS_PRIMITIVE& p : {logic_cell(), register_cell()})
        if (!WYS_INFO::find(p.wysiwyg_type)) WYS_INFO::register_primitive(p);
}

std::string WYS_INFO::get_input_port_name(CDB_WYSIWYG_TYPE type, int port_type, int) {
    const WYS_PRIMITIVE* p = find(type);
    if (!p) return {};
    auto it = p->input_port_names.find(port_type);
    return it == p->input_port_names.end() ? std::string() : it->second;
}

bool WYS_INFO::is_variable_width_input(CDB_WYSIWYG_TYPE type, int port_type, int) {
    const WYS_PRIMITIVE* p = find(type);
    return p && std::find(p->variable_width_inputs.begin(), p->variable_width_inputs.end(), port_type) !=
                    p->variable_width_inputs.end();
}

const std::vector<WYS_OUTPUT_PORT>& WYS_INFO::get_output_port_map(CDB_WYSIWYG_TYPE type, int) {
    static const std::vector<WYS_OUTPUT_PORT> none;
    const WYS_PRIMITIVE* p = find(type);
    return p ? p->output_map : none;
}

int WYS_INFO::get_max_add_output(CDB_WYSIWYG_TYPE type, int phys) {
    // Number of output entries; their widths are not added up.
    return static_cast<int>(get_output_port_map(type, phys).size());
}

std::string WYS_INFO::get_wysiwyg_string_name(CDB_WYSIWYG_TYPE type, int family, int phys) {
    // Unknown types also fail this check, so the "WYSIWYG_<type>" fallback of get_string_name does
    // not appear here.
    if (!is_wysiwyg_family_legal(type, family)) return {};
    return get_string_name(type, phys);
}
