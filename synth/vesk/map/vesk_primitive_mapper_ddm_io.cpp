// I/O primitives and WYSIWYG registers on the design model: the family's
// device cells replace them, their I/O settings become source assignments
// on the instance; and the device cells of the family in the design
// model's cell library.
#include <algorithm>
#include <string>
#include <vector>

#include "acf/acf.h"
#include "ddm/ddm.h"
#include "dev/dev.h"
#include "gen/gen.h"
#include "gtn/gtn.h"
#include "gtn/gtn_asgn.h"
#include "msg/msg.h"
#include "sgate/sgate_register_form.h"
#include "synth_nlutil.h"
#include "synth_ramcell.h"
#include "wys/wys.h"
#include "map/vesk_primitive_mapper_internal.h"
#include "stage/vesk_msg.h"
#include "stage/vesk_utils.h"

using SYNTH::VESK::set_instance_bool_property;

namespace {

// Port names are brought to capitals before they are compared, so "sdata" and "SData" both match
// "SDATA". The text is taken by value and the caller's string stays as it was.
std::string upper(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), ::toupper);
    return s;
}

// The stem comes from the base family, not the family itself, so the families that share a base
// also share their cell names.
std::string family_stem(DEV_FAMILY_ENUM family) {
    return gen_tolower(dstr_get_debug_string(DEV_FAMILY_MANAGER::get_base_family_enum(family)));
}

// A device cell of the WYSIWYG primitive library as a design-model cell
// named name: its inputs, then its outputs, with the primitive's name as
// the cell's user name (which tells its WYSIWYG type).
void define_cell(const std::string& name, CDB_WYSIWYG_TYPE type,
                 std::initializer_list<std::pair<const char*, DDM_PARAM_VALUE>> params) {
    DDM_LIBRARY_MANAGER* lib = dms_get_lib_manager();
    const WYS_PRIMITIVE* prim = WYS_INFO::find(type);
    // A cell already in the atom library is left alone, which lets the mapping functions ask for
    // the definitions again before each primitive. A type without a primitive is skipped without
    // an error.
    if (!prim || lib->is_cell_in_lib(DDM_LIBRARY_MANAGER::ATOM_LIBRARY, name)) return;
    std::vector<DDM_LIBRARY_MANAGER::ATOM_PORT> ports;
    // The order of this list is the order of the cell's ports. An input whose width is 0 is left
    // out of the cell.
    for (const WYS_PORT_MAP_ENTRY& e : prim->port_map)
        if (e.width > 0) ports.push_back({WYS_INFO::get_input_port_name(type, e.port_type), DDM_PORT::INPUT, e.width});
    for (const WYS_OUTPUT_PORT& o : prim->output_map) ports.push_back({o.name, DDM_PORT::OUTPUT, o.width});
    DDM_MODULE* cell = lib->define_atom_cell(name, type, ports);
    cell->set_user_name(prim->name);
    // The values given here are the ones the cell declares for its parameters, for an instance
    // that sets none of its own.
    for (const auto& [param, value] : params) cell->declare_param(param, value);
}

// Register ports that keep their name on the device cell. SDATA is not listed because it lands on
// a port of another name, and is tested for separately.
const char* const k_register_ports[] = {"CLRN", "CLK", "ALOAD", "SLOAD", "SCLR", "ENA", "D", "Q", "ASDATA"};

// The error is counted as well as posted, and control returns to the caller, so one bad value does
// not stop the mapping of the primitive.
void report_bad_value(VESK_PRIMITIVE_MAPPER_STATE& flow, DDM_INSTANCE* inst, const std::string& value,
                      const std::string& name) {
    ++flow.m_error_count;
    vesk_post_at_ddm_instance(VESK_MSG::EVESK_IO_PRIMITIVE_BAD_PARAM_VALUE(value, name, inst->get_name()), inst);
}

// The port is expected to exist, since the cells looked into here are the ones defined above. A
// port that is not found is therefore an internal error with missing_text as its message, not a
// message about the user's design.
DDM_INST_PORT* cell_port(const DDM_INSTANCE* cell, const char* name, const char* missing_text) {
    DDM_INST_PORT* p = vesk_find_cell_inst_port(cell, name);
    if (!p) VESK_INTERNAL_ERROR(missing_text);
    return p;
}

// The atom check of a new cell's parameters; what it refuses (reported
// there) counts as an error of the mapping.
void check_atom_params(VESK_PRIMITIVE_MAPPER_STATE& flow, DDM_INSTANCE* cell) {
    if (!ramcell_check_and_process_atom_params(cell, false)) ++flow.m_error_count;
}

// Leaves two properties on the cell: a flag that it came from an I/O primitive, and which kind.
// The kind is that of the primitive, not of the cell, so both cells of a bidirectional buffer read
// "IOBUF".
void mark_io_cell(DDM_INSTANCE* cell, const char* io_type) {
    set_instance_bool_property(cell, "GTN:APP:is_brennic_io_primitive", true, false);
    cell->set_property("GTN:APP:io_type", std::string(io_type));
}

}  // namespace

// The definition of the cell and the creation of its instances both take the name from here. A
// name built anywhere else could miss the cell in the library.
std::string vesk_family_register_cell_name(DEV_FAMILY_ENUM family) { return family_stem(family) + "_ff"; }

std::string vesk_family_io_cell_name(DEV_FAMILY_ENUM family, bool input) {
    // The cells of this family do not follow the pattern of stem and suffix, so their names are
    // written out.
    if (family == DEV_FAMILY_ZINDLE) return input ? "zindle_ph2_io_ibuf" : "zindle_ph2_io_obuf";
    return family_stem(family) + (input ? "_io_ibuf" : "_io_obuf");
}

// Has to run before an instance of a device cell is created by name, which is why each mapping
// function below begins with it. Repeated calls add nothing, as define_cell skips names it finds
// in the library. The generic family has no device cells and returns at once.
void vesk_define_ddm_device_cells(DEV_FAMILY_ENUM family) {
    if (family == DEV_FAMILY_GENERIC) return;
    wys_register_device_cells();
    // The truth table is a mask text (16 hexadecimal or 64 binary digits),
    // not a number: it is passed as written.
    const std::initializer_list<std::pair<const char*, DDM_PARAM_VALUE>> logic = {
        {"lut_mask", std::string("0000000000000000")}, {"dont_touch", std::string("off")}};
    // A register's power-up value not given reads as "unused": the atom
    // check takes only "high" and "low", and the register powers up low.
    const std::initializer_list<std::pair<const char*, DDM_PARAM_VALUE>> reg = {
        {"power_up", std::string("unused")}, {"dont_touch", std::string("off")}};
    for (CDB_WYSIWYG_TYPE type : {WYS_TYPE_LGCELL, WYS_TYPE_FFCELL}) {
        const WYS_PRIMITIVE* prim = WYS_INFO::find(type);
        // A logic cell or register is defined only when the family may use it, under the
        // primitive's own name in lower case. The two kinds differ in their parameters: a mask for
        // the logic cell, a power-up value for the register.
        if (prim && WYS_INFO::is_wysiwyg_family_legal(type, family))
            define_cell(gen_tolower(prim->name), type, type == WYS_TYPE_LGCELL ? logic : reg);
    }
    // The family's own register cell comes in addition to the one named after its primitive. Both
    // start from the same parameter values.
    if (WYS_INFO::is_wysiwyg_family_legal(sgate_register_cell_type(), family))
        define_cell(vesk_family_register_cell_name(family), sgate_register_cell_type(), reg);
    CDB_WYSIWYG_TYPE input = 0, output = 0;
    // A family without I/O cell types ends here with its logic and register cells already defined.
    if (!vesk_family_io_cell_types(family, &input, &output)) return;
    define_cell(vesk_family_io_cell_name(family, true), input, {});
    define_cell(vesk_family_io_cell_name(family, false), output, {});
}

// ---------------------------------------------------------------------------
// I/O parameters

void vesk_add_ddm_io_parameter_assignment(VESK_PRIMITIVE_MAPPER_STATE& flow, int variable, const std::string& name,
                                          const std::string& value, int direction, DDM_INSTANCE* inst) {
    // The verdict settles everything: nothing happens for an ignored parameter, a refused one adds
    // one to the error count and posts at the instance, and an accepted one becomes source
    // assignments.
    VESK_IO_PARAMETER_VERDICT verdict = vesk_judge_io_parameter(variable, value, direction);
    const std::string type_name = gtn_get_entity_name(inst->get_module());
    switch (verdict.kind) {
    case VESK_IO_PARAMETER_VERDICT::IGNORED: return;
    case VESK_IO_PARAMETER_VERDICT::BAD_VALUE: return report_bad_value(flow, inst, value, name);
    case VESK_IO_PARAMETER_VERDICT::EXACT_PIN:
        ++flow.m_error_count;
        return vesk_post_at_ddm_instance(VESK_MSG::EVESK_EXACT_PIN_LOCATION_NOT_SUPPORTED_FOR_FAMILY(
                                             inst->get_name(), dstr_get_user_string(flow.m_family)),
                                         inst);
    case VESK_IO_PARAMETER_VERDICT::NOT_SUPPORTED:
        ++flow.m_error_count;
        return vesk_post_at_ddm_instance(VESK_MSG::EVESK_IO_PRIMITIVE_PARAM_NOT_SUPPORTED_FOR_FAMILY(
                                             name, type_name, dstr_get_user_string(flow.m_family)),
                                         inst);
    case VESK_IO_PARAMETER_VERDICT::RECORD:
        // One parameter can stand for several assignment variables. Each of them gets the same
        // value text, so two variables give two assignments on the instance.
        for (int v : verdict.variables) {
            if (v == ACF_VARIABLE_TYPE_NONE) VESK_INTERNAL_ERROR("acf_type != ACF_VARIABLE_TYPE_NONE");
            // The assignment is made in the parent module and refers to the instance by name. It
            // still fits after the primitive is replaced, because the new buffer cell, or the
            // output cell of a bidirectional one, is created under that same name.
            GTN_ASGN_MANAGER::get().create_source_assignment(inst->get_parent(), nullptr, inst->get_name(), v, value,
                                                             "", 0);
        }
        return;
    }
}

void vesk_check_ddm_io_parameter(VESK_PRIMITIVE_MAPPER_STATE& flow, DDM_INSTANCE* inst, const std::string& name,
                                 const std::string& value, int direction) {
    // Only the directions from input to bidirectional are accepted. VESK_DDM_DIR_REGISTER is for
    // registers, which have no I/O parameters to check.
    if (direction < VESK_DDM_DIR_INPUT || direction > VESK_DDM_DIR_BIDIR)
        VESK_INTERNAL_ERROR("Unexpected primitive direction!");
    const int variable = acf_user_name_to_variable_type_enum(name);
    // A parameter that is known but does not apply to this direction falls through and is reported
    // like an unknown name.
    if (vesk_io_direction_takes(variable, direction))
        return vesk_add_ddm_io_parameter_assignment(flow, variable, name, value, direction, inst);
    // lpm_type is let through in any mix of capitals, since it is no I/O setting and yet no
    // mistake in the design.
    if (gen_stricmp(name.c_str(), "lpm_type") == 0) return;
    ++flow.m_error_count;
    vesk_post_at_ddm_instance(VESK_MSG::EVESK_IO_PRIMITIVE_BAD_PARAMETER(name, inst->get_name(),
                                                                         gtn_get_entity_name(inst->get_module())),
                              inst);
}

// ---------------------------------------------------------------------------
// I/O primitives

DDM_INSTANCE* vesk_map_ddm_io_primitive(VESK_PRIMITIVE_MAPPER_STATE& flow, DDM_INSTANCE* inst, int type) {
    // Null without an error counted: the generic family keeps its primitives as they are. A null
    // from the default case below does come with an error.
    if (flow.m_family == DEV_FAMILY_GENERIC) return nullptr;
    // Types 78 and 83 are input buffers, 79, 80 and 84 output buffers, and 81 the bidirectional
    // buffer. Any other number, 82 among them, is reported as not available for the family.
    switch (type) {
    case 78: case 83: return vesk_map_ddm_input_buffer(flow, inst, type);
    case 79: case 80: case 84: return vesk_map_ddm_output_buffer(flow, inst, type);
    case 81: return vesk_map_ddm_bidir_buffer(flow, inst, type);
    default:
        ++flow.m_error_count;
        vesk_post_at_ddm_instance(VESK_MSG::EVESK_IO_PRIMITIVE_BAD_FAMILY(gtn_get_entity_name(inst->get_module()),
                                                                          dstr_get_user_string(flow.m_family)),
                                  inst);
        return nullptr;
    }
}

namespace {

// Shared path of the input and output buffers: define the cells, create one instance under the
// primitive's name, move the ports over by name, then check and mark the cell. The caller gets the
// new cell, or null if it could not be created.
DDM_INSTANCE* map_ddm_buffer(VESK_PRIMITIVE_MAPPER_STATE& flow, DDM_INSTANCE* inst, int type, bool input) {
    vesk_define_ddm_device_cells(flow.m_family);
    DDM_INSTANCE* cell = vesk_create_wysiwyg_instance(flow, inst, vesk_family_io_cell_name(flow.m_family, input),
                                                      inst->get_name(),
                                                      input ? VESK_DDM_DIR_INPUT : VESK_DDM_DIR_OUTPUT);
    if (!cell) return nullptr;
    // The ports that may move to the cell under their own name. The inverted pad is IBAR on an
    // input and OBAR on an output, and only an output has an enable.
    static const std::vector<std::string> input_ports = {"I", "O", "IBAR"};
    static const std::vector<std::string> output_ports = {"I", "O", "OBAR", "OE"};
    vesk_move_ports_by_name(flow, inst, input ? input_ports : output_ports, cell,
                            gtn_get_entity_name(inst->get_module()), type);
    check_atom_params(flow, cell);
    mark_io_cell(cell, input ? "INBUF" : "OUTBUF");
    return cell;
}

}  // namespace

DDM_INSTANCE* vesk_map_ddm_input_buffer(VESK_PRIMITIVE_MAPPER_STATE& flow, DDM_INSTANCE* inst, int type) {
    return map_ddm_buffer(flow, inst, type, true);
}

DDM_INSTANCE* vesk_map_ddm_output_buffer(VESK_PRIMITIVE_MAPPER_STATE& flow, DDM_INSTANCE* inst, int type) {
    return map_ddm_buffer(flow, inst, type, false);
}

// The bidirectional primitive's I and OE drive the output cell, its O is
// read from the input cell, and its pad IO joins the output cell's O and
// the input cell's I. An inverted connection keeps its inversion on the
// cell port it lands on.
DDM_INSTANCE* vesk_map_ddm_bidir_buffer(VESK_PRIMITIVE_MAPPER_STATE& flow, DDM_INSTANCE* inst, int) {
    vesk_define_ddm_device_cells(flow.m_family);
    const std::string name = inst->get_name(), type_name = gtn_get_entity_name(inst->get_module());
    // Both cells stand in the same parent and need different names. For a primitive "pad" the
    // input cell is asked for as "pad_ibuf", while the output cell keeps "pad", the name that the
    // source assignments refer to.
    DDM_INSTANCE* in_cell = vesk_create_wysiwyg_instance(flow, inst, vesk_family_io_cell_name(flow.m_family, true),
                                                         name + "_ibuf", VESK_DDM_DIR_BIDIR);
    DDM_INSTANCE* out_cell = vesk_create_wysiwyg_instance(flow, inst, vesk_family_io_cell_name(flow.m_family, false),
                                                          name, VESK_DDM_DIR_BIDIR);
    // Both cells are needed before a port is moved. Returning here leaves the primitive's
    // connections untouched.
    if (!in_cell || !out_cell) return nullptr;
    auto land = [](DDM_INST_PORT* from, DDM_INST_PORT* to) {
        to->connect(from->get_net());
        if (gtn_iport_is_inverted(from)) gtn_invert_iport(to);
    };
    for (DDM_INST_PORT* p : inst->iter_inst_ports()) {
        if (vesk_discard_wide_bus_member(p)) continue;
        const std::string port = upper(vesk_ddm_primitive_port_name(p));
        // An open port is skipped only if it is not inverted. An inversion on a port without a net
        // still carries meaning and has to reach the cell.
        if (!p->get_net() && !gtn_iport_is_inverted(p)) continue;
        if (port == "I") land(p, cell_port(out_cell, "I", "iport_i"));
        else if (port == "OE") land(p, cell_port(out_cell, "OE", "iport_oe"));
        else if (port == "O") land(p, cell_port(in_cell, "O", "iport_o"));
        else if (port == "IO") {
            // The pad net lands twice, driven by the output cell and read by the input cell. This
            // is what joins the two cells into one buffer.
            land(p, cell_port(out_cell, "O", "output_iport"));
            land(p, cell_port(in_cell, "I", "input_iport"));
        } else {
            ++flow.m_error_count;
            vesk_post_at_ddm_instance(VESK_MSG::EVESK_NON_EXISTENT_PRIMITIVE_PORT(port, type_name, name), inst);
        }
        // Comes after the landing, which still reads the net and the inversion from this port.
        // Ports that were reported are disconnected too.
        p->disconnect();
    }
    // Posted at the output cell, since the primitive's own ports have been disconnected by now.
    // The mapping still goes on and returns the cell; the error count tells of the failure.
    auto missing = [&](const char* port) {
        ++flow.m_error_count;
        vesk_post_at_ddm_instance(
            VESK_MSG::EVESK_IO_PRIMITIVE_MISSING_PORT_CONNECTION(port, out_cell->get_name(), type_name), out_cell);
    };
    if (!cell_port(out_cell, "I", "inport")->get_net()) missing("I");
    if (!cell_port(out_cell, "OE", "oe_port")->get_net()) missing("OE");
    // The pad is tested by what its net reaches, not by the presence of a net: an O that leads
    // nowhere counts as missing too.
    if (!nlutil_has_fanout(cell_port(out_cell, "O", "outport"))) missing("O");
    check_atom_params(flow, in_cell);
    check_atom_params(flow, out_cell);
    mark_io_cell(out_cell, "IOBUF");
    mark_io_cell(in_cell, "IOBUF");
    // The output cell stands for the whole primitive from here on, as it bears the primitive's
    // name.
    return out_cell;
}

// ---------------------------------------------------------------------------
// Registers marked as WYSIWYG registers

DDM_INSTANCE* vesk_map_ddm_register_to_wysiwyg(VESK_PRIMITIVE_MAPPER_STATE& flow, DDM_INSTANCE* inst) {
    // Moves a register's ports one by one onto the family's register cell. Unlike the buffers it
    // gets no I/O properties, and a port that the cell cannot take is reported while the rest are
    // still moved.
    vesk_define_ddm_device_cells(flow.m_family);
    const std::string entity = gtn_get_entity_name(inst->get_module()), name = inst->get_name();
    DDM_INSTANCE* cell = vesk_create_wysiwyg_instance(flow, inst, vesk_family_register_cell_name(flow.m_family), name,
                                                      VESK_DDM_DIR_REGISTER);
    if (!cell) return nullptr;
    auto report = [&](MSG_POST* msg) {
        ++flow.m_error_count;
        vesk_post_at_ddm_instance(msg, inst);
    };
    for (DDM_INST_PORT* p : inst->iter_inst_ports()) {
        if (vesk_discard_wide_bus_member(p)) continue;
        const std::string port = upper(vesk_ddm_primitive_port_name(p));
        if (!p->get_net() && !gtn_iport_is_inverted(p)) continue;
        // True for a port that is tied off or has no net. The control ports which the cell lacks
        // are accepted in that state and reported only when a real signal drives them.
        const bool powered_or_open = !p->get_net() || p->get_net()->is_power();
        if (port == "ASDATA") {
            // The primitive has no asynchronous load: its ASDATA is not read.
        } else if (port == "SDATA" ||
                   std::find(std::begin(k_register_ports), std::end(k_register_ports), port) != std::end(k_register_ports)) {
            // The cell takes its synchronous load's data on ASDATA.
            DDM_INST_PORT* target = cell_port(cell, port == "SDATA" ? "ASDATA" : port.c_str(), "port");
            // The inversion is carried over even when there is no net to connect, as an open port
            // gets this far only if it is inverted.
            if (gtn_iport_is_inverted(p)) gtn_invert_iport(target);
            if (p->get_net()) target->connect(p->get_net());
        } else if (port == "PRN") {
            // A preset driven by a signal has no port to go to on the cell. For example, PRN on a
            // power net is dropped quietly, while PRN on a reset signal is an error.
            if (!powered_or_open) report(VESK_MSG::EVESK_ILLEGAL_WYS_DFFEAS_PORT(port, entity, name));
        } else if (port == "DEVPOR" || port == "DEVCLRN") {
            if (!powered_or_open) report(VESK_MSG::EVESK_NON_EXISTENT_PRIMITIVE_PORT(port, entity, name));
        } else {
            report(VESK_MSG::EVESK_NON_EXISTENT_PRIMITIVE_PORT(port, entity, name));
        }
        // Done for every port that gets here, whether moved, dropped or reported, so that the old
        // register no longer hangs on the nets.
        p->disconnect();
    }
    check_atom_params(flow, cell);
    return cell;
}
