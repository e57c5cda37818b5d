// What the parts of the model-to-gate direction share: the table of
// primitive kinds (how a design-model primitive's ports map onto the gate
// node's terminals), internal-error reporting and the messages.
#pragma once

#include <string>

#include "ddm/ddm.h"
#include "msg/msg.h"
#include "sgate/sgate.h"
#include "sgate/sgate_register_form.h"
#include "synth_m2g.h"

inline constexpr const char* M2G_SGATE_WRITER_FILE = "synth/m2g/m2g_sgate_writer";
inline constexpr const char* M2G_DDM_WRITER_FILE = "synth/m2g/m2g_ddm_writer";

#define M2G_INTERNAL_ERROR(text) MSG_INTERNAL_ERROR::report((text), "M2G", M2G_SGATE_WRITER_FILE, __LINE__)
#define M2G_CHECK(cond) \
    do {                \
        if (!(cond)) M2G_INTERNAL_ERROR(#cond); \
    } while (0)
#define M2G_DDM_INTERNAL_ERROR(text) MSG_INTERNAL_ERROR::report((text), "M2G", M2G_DDM_WRITER_FILE, __LINE__)

// Below this many nodes the gate-to-model walks take a netlist as staying
// in cache and fetch nothing ahead (the model-to-gate walks always fetch).
inline constexpr size_t M2G_FETCH_AHEAD_MIN = 16384;

// From this many instances (nodes) a netlist's new memory is made ready
// beside the walks that fill it (mem_large.h): below it the memory of
// earlier netlists, reused, is most of it.
inline constexpr size_t M2G_MEMORY_AHEAD_MIN = size_t{1} << 18;

// Input of a design-model primitive with no terminal on the gate node.
inline constexpr int M2G_NO_TERM = -1;

// One primitive kind of the design model and its gate node: the gate
// terminal of each primitive input (by input number: the inputs follow the
// outputs in the cell's port order) and of each output. The flip-flop has
// no fixed row: its inputs go through the one register form.
struct M2G_PRIM_KIND {
    int gate_type;
    const char* cell;          // the primitive cell's basic type
    int8_t inputs[9];          // gate input position per input number
    int8_t outputs[2];         // gate output position per output number
    bool named_by_instance;    // the preferred output takes the node's own name
};

// The row of a gate type, null for a kind without fixed positions (comb,
// tri-bus: input k at position k; operator: by bus name; flip-flop: by role).
const M2G_PRIM_KIND* m2g_prim_kind(int gate_type);

// Flip-flop inputs of the design model by input number, in the register
// form's roles, and the level at which each acts in the design model.
struct M2G_DFF_INPUT {
    SGATE_REGISTER_ROLE role;
    bool active_low;
};
inline constexpr int M2G_DFF_INPUTS = 9;
const M2G_DFF_INPUT& m2g_dff_input(int number);
// The design-model flip-flop input number of a role (-1 when none).
int m2g_dff_input_of_role(SGATE_REGISTER_ROLE role);

// Operator buses by name: the gate operator's port kind and direction, in
// the order the gate operator lays its ports out.
struct M2G_OPER_PORT {
    const char* name;
    CDB_OPER_PORT_TYPE type;
    bool is_output;
};
const M2G_OPER_PORT* m2g_oper_port(const std::string& name);
const M2G_OPER_PORT* m2g_oper_ports(size_t* count);

// Whether the gate flip-flop has a terminal for a role.
bool m2g_gate_dff_has_role(SGATE_REGISTER_ROLE role);
// The role of the gate flip-flop's input at a position (-1 when none).
int m2g_gate_dff_role_at(uint32_t position);

// Input number of an inst port of a primitive (-1 for an output).
int m2g_input_number(const DDM_INST_PORT* iport);
// Whether the gate terminal of an input acts at the other level than the
// design-model port (a flip-flop's clear and preset are active low on the
// gate node): its inversion and constants are flipped on the way.
bool m2g_input_level_flipped(const DDM_INST_PORT* iport);
bool m2g_iport_is_prim_input(const DDM_INST_PORT* iport, unsigned k);

// The node and its preferred output take the name (shared-name flag set).
void m2g_set_node_name(CDB_SGATE_NODE* node, HDB_INSTANCE_NAME* iname);

// Terminals of a synchronous RAM by the cell's port names; m2g_to_upper
// upper-cases ASCII letters in place.
// The gate port type and bit of a synchronous-RAM cell's port by its name;
// false for a name the cell does not have.
bool m2g_syncram_port_type(const std::string& name, bool is_output, uint16_t* port_type, unsigned* index);
CDB_SGATE_OTERM* m2g_syncram_oterm(CDB_SGATE_NODE* node, const DDM_INST_PORT* iport);
CDB_SGATE_ITERM* m2g_syncram_iterm(CDB_SGATE_NODE* node, const DDM_INST_PORT* iport);
void m2g_to_upper(std::string& text);

// The net name a device primitive's inst port asks for (true for a device
// primitive, the text then "" when none); false for other instances.
bool m2g_get_primitive_net_name(const DDM_INST_PORT* p, std::string* text);
// Whether a cell's instances are device primitives (an atom, or marked so).
bool m2g_module_is_primitive(const DDM_MODULE* module);
// Output terminals that carry the node's name are flagged as sharing it;
// the preferred one takes the name as its own.
void m2g_fix_preferred_oterm_name(CDB_SGATE_NODE* node);

// The input terminal of an inst port whose instance's node the caller has
// looked up already (DDM_SGATE::get_iterm without the second look-up).
CDB_SGATE_ITERM* m2g_get_iterm_of_node(DDM_INST_PORT* iport, CDB_SGATE_NODE* node, DTU::OBJECT_MAPPER& mapper);
// The same for the output terminal (DDM_SGATE::get_oterm).
CDB_SGATE_OTERM* m2g_get_oterm_of_node(DDM_INST_PORT* iport, CDB_SGATE_NODE* node, DTU::OBJECT_MAPPER& mapper);

// Posts a conversion error naming the instance and what stops it.
void m2g_post_conversion_error(const std::string& instance, const std::string& module, const std::string& why);

// m2g_make_instance_names with the names made below root instead of the
// namespace's root (a child module's occurrence below its instance's name).
void m2g_make_instance_names_below(DDM_MODULE* module, HDB_NAMESPACE* ns, HDB_INSTANCE_NAME* root,
                                   DTU::OBJECT_MAPPER& name_mapper);
// Whether an instance's module is one of the design's own modules (or the
// contents of an imported partition), which the partition's netlist holds
// in place of the instance.
bool m2g_is_user_module_instance(const DDM_INSTANCE* inst);
// Replaces, in the converted netlist of module (objects: its object
// mapper), every component that stands for an instance of the design's own
// modules by the conversion of that module, named below the instance, down
// to the leaves. False, with errors posted, when a child does not convert
// or has a port the replacement cannot join (bidirectional).
bool m2g_inline_child_modules(CDB_SGATE_HIERARCHY* hierarchy, DDM_MODULE* module, HDB_NAMESPACE* ns,
                              DTU::OBJECT_MAPPER& objects);
