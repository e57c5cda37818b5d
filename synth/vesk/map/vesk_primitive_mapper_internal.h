// Inside the primitive mapper flow: its state, the name tables, port
// resolution and routing, and the conversions of one component.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "map/vesk_primitive_mapper.h"
#include "nbase/nbase.h"

class CDB_SGATE_COMPONENT;
class MSG_POST;
class CDB_SGATE_ITERM;
class CDB_SGATE_NODE;
class CDB_SGATE_WYSIWYG;
struct CDB_SGATE_COMP_PORT_ENTRY;

// Answers kept by the exact bytes of short names (a run asks for the same
// few names again and again): open addressing over 256 slots, filled to
// half at most; a name longer than KEY_MAX is never kept.
template <typename VALUE>
class VESK_EXACT_NAME_CACHE {
public:
    static constexpr size_t KEY_MAX = 14;
    // The answer kept for the name; null when none is.
    const VALUE* find(std::string_view name) const {
        if (name.size() > KEY_MAX || m_slots.empty()) return nullptr;
        for (size_t probe = 0, h = hash(name); probe < PROBES; ++probe) {
            const SLOT& s = m_slots[(h + probe) % SLOTS];
            if (!s.size) return nullptr;
            if (s.size == name.size() + 1 && name.compare(0, name.size(), s.key, name.size()) == 0) return &s.value;
        }
        return nullptr;
    }
    void keep(std::string_view name, const VALUE& value) {
        if (name.size() > KEY_MAX || m_kept >= SLOTS / 2) return;
        if (m_slots.empty()) m_slots.resize(SLOTS);
        for (size_t probe = 0, h = hash(name); probe < PROBES; ++probe) {
            SLOT& s = m_slots[(h + probe) % SLOTS];
            if (s.size) continue;
            name.copy(s.key, name.size());
            s.size = static_cast<uint8_t>(name.size() + 1);
            s.value = value;
            ++m_kept;
            return;
        }
    }
    void clear() {
        if (!m_kept) return;
        m_slots.assign(SLOTS, SLOT{});
        m_kept = 0;
    }

private:
    static constexpr size_t SLOTS = 256, PROBES = 8;
    struct SLOT {
        char key[KEY_MAX] = {};
        uint8_t size = 0;  // name length + 1; 0 = empty
        VALUE value{};
    };
    static size_t hash(std::string_view name) {
        uint32_t h = 2166136261u;
        for (char c : name) h = (h ^ static_cast<unsigned char>(c)) * 16777619u;
        return h;
    }
    std::vector<SLOT> m_slots;
    size_t m_kept = 0;
};

// A case-insensitive hash map from a table name (the library's own text,
// not a copy) to its number. Hash: h ^= s(lower(c)) + (h << 5) + (h >> 2)
// over the signed bytes; 61 buckets to start, grown by half to the next
// prime when the entries exceed four fifths of the buckets; a new name
// goes to the front of its chain. Answers for exact names are kept in
// front of the chains until the table changes.
class VESK_PRIMITIVE_NAME_TABLE {
public:
    VESK_PRIMITIVE_NAME_TABLE();
    void insert(const char* name, int number);
    std::optional<int> find(const char* name) const;
    void clear();
    size_t bucket_count() const { return m_buckets.size(); }
    static uint32_t hash(const char* name);
    // Counts the table's changes (answers kept elsewhere check it).
    uint32_t version() const { return m_version; }

private:
    struct ENTRY {
        const char* name;
        int number;
    };
    std::optional<int> find_in_chains(const char* name) const;
    void changed();
    void grow();
    std::vector<std::vector<ENTRY>> m_buckets;
    size_t m_count = 0;
    uint32_t m_version = 0;
    mutable VESK_EXACT_NAME_CACHE<std::optional<int>> m_cache;
};

struct VESK_PRIMITIVE_TABLES {
    VESK_PRIMITIVE_NAME_TABLE types;
    VESK_PRIMITIVE_NAME_TABLE input_ports;
    VESK_PRIMITIVE_NAME_TABLE output_ports;
    // Both ports of a port name as vesk_resolve_port found them, kept while
    // the two port tables are at these versions.
    struct NAMED_PORTS {
        int input;
        int output;
    };
    mutable VESK_EXACT_NAME_CACHE<NAMED_PORTS> named_ports;
    mutable uint32_t named_ports_versions[2] = {};
};

// Primitive port numbers the mapper names (DB_INPUT_PORT_TYPE / DB_OUTPUT_PORT_TYPE).
enum : int {
    VESK_PORT_CLK = 0, VESK_PORT_CLRN = 1, VESK_PORT_PRN = 2, VESK_PORT_ENA = 3, VESK_PORT_NLOAD = 4,
    VESK_PORT_ASDATA = 5, VESK_PORT_ALOAD = 6, VESK_PORT_D = 8,
    VESK_PORT_J = 9, VESK_PORT_K = 10, VESK_PORT_S = 11, VESK_PORT_R = 12, VESK_PORT_T = 13,
    VESK_PORT_OE = 14, VESK_PORT_IN = 15, VESK_PORT_CIN = 16, VESK_PORT_SIN = 17,
    VESK_PORT_SCLR = 29, VESK_PORT_SLOAD = 30, VESK_PORT_SDATA = 31,
    VESK_NO_INPUT_PORT = 34,
};
enum : int { VESK_PORT_Q = 0, VESK_PORT_OUT = 1, VESK_PORT_COUT = 2, VESK_PORT_SOUT = 3, VESK_NO_OUTPUT_PORT = 10 };

// Input and output port of a component port; 34 / 10 when it is not one.
struct VESK_PRIMITIVE_PORTS {
    int input = VESK_NO_INPUT_PORT;
    int output = VESK_NO_OUTPUT_PORT;
};
// A node input index and whether the moved input is inverted.
struct VESK_ROUTE {
    int index;
    bool invert;
};

int vesk_lookup_input_port(const VESK_PRIMITIVE_TABLES& t, const char* name);
int vesk_lookup_output_port(const VESK_PRIMITIVE_TABLES& t, const char* name);
VESK_PRIMITIVE_PORTS vesk_port_by_position(int type, uint32_t position);
// By name through the tables, or by position when the entry has no name.
VESK_PRIMITIVE_PORTS vesk_resolve_port(const VESK_PRIMITIVE_TABLES& t, int type, const CDB_SGATE_COMP_PORT_ENTRY& e);
std::optional<VESK_ROUTE> vesk_route_input_port(int type, int port);
std::optional<int> vesk_route_output_port(int type, int port);

// What the conversions read and count.
struct VESK_PRIMITIVE_MAPPER_STATE {
    uint64_t m_error_count = 0;
    CDB_SGATE_HIERARCHY* m_sgates = nullptr;
    DEV_FAMILY_ENUM m_family = DEV_FAMILY_GENERIC;
    VESK_PRIMITIVE_TABLES m_tables;
    VESK_NAME_LOCATION_MAP* m_name_locations = nullptr;
    BASEX_STRING_TABLE* m_string_table = nullptr;
    VESK_PRIMITIVE_ASSIGNMENT_LIST* m_assignment_list = nullptr;
    BASEX_ENTITY* m_source_entity = nullptr;
    HDB_NAMESPACE* m_flat_namespace = nullptr;
    bool m_mark_new_nodes = false;
    bool m_from_design_model = false;
    bool m_register_wysiwyg_family = false;
    // The component being converted: its name, and its port entries as
    // vesk_unique_port_entries leaves them (kept to reuse their storage).
    std::string m_component_name;
    std::vector<CDB_SGATE_COMP_PORT_ENTRY*> m_entries;
    std::vector<VESK_PRIMITIVE_PORTS> m_ports;  // the entries' ports, resolved once
    // Names of the nodes that replace it (kept to reuse their storage).
    std::string m_replacement_name;
    std::string m_gate_name;
};

// The name of the node that replaces the component (flow.m_component_name):
// the component's, its last level cut to the instance part when it reads
// entity:instance.
const std::string& vesk_replacement_name(VESK_PRIMITIVE_MAPPER_STATE& flow);

// Whether the project has any constraint: without one there is nothing
// for a replacement to take over or drop.
bool vesk_constraints_present();

// The node's name into out, reusing out's storage.
void vesk_read_node_name(const CDB_SGATE_NODE* node, std::string& out);

// Conversions of one component; each marks the component for deletion and
// returns its replacement.
CDB_SGATE_NODE* vesk_map_gate_primitive(VESK_PRIMITIVE_MAPPER_STATE& flow, CDB_SGATE_COMPONENT* comp, int type);
CDB_SGATE_NODE* vesk_emulate_flip_flop(VESK_PRIMITIVE_MAPPER_STATE& flow, CDB_SGATE_COMPONENT* comp, int type);
CDB_SGATE_WYSIWYG* vesk_map_register_to_wysiwyg(VESK_PRIMITIVE_MAPPER_STATE& flow, CDB_SGATE_COMPONENT* comp);

// Building blocks shared by the conversions.
// A new node for the primitive type in the flow's netlist; a gate is made
// with fanin inputs.
CDB_SGATE_NODE* vesk_create_gate_node(VESK_PRIMITIVE_MAPPER_STATE& flow, std::string_view name, int type, int fanin = 0);
// Moves a connected entry input onto the node's input at index, or onto
// into when given; false when the entry input has nothing to move.
bool vesk_move_input_term(CDB_SGATE_NODE* node, int index, const CDB_SGATE_COMP_PORT_ENTRY& e, bool invert,
                          CDB_SGATE_ITERM* into = nullptr);
void vesk_move_output_term(CDB_SGATE_NODE* node, int index, const CDB_SGATE_COMP_PORT_ENTRY& e);
void vesk_detach_port_entry(CDB_SGATE_COMP_PORT_ENTRY& e);
// Moves the entry's ports onto the node by the routing tables and detaches
// it; a port with no place there is reported. fanin counts the inputs made
// ahead on a gate that the moved inputs have taken.
void vesk_move_entry(VESK_PRIMITIVE_MAPPER_STATE& flow, CDB_SGATE_COMPONENT* comp, CDB_SGATE_NODE* node, int type,
                     CDB_SGATE_COMP_PORT_ENTRY& e, VESK_PRIMITIVE_PORTS ports, uint32_t* fanin = nullptr);
// Registers and latches with a control the plain node has no input for
// (vesk_primitive_mapper_controls.cpp): whether the resolved entries use
// one, and the gates that give the node the primitive's behaviour (every
// entry moved or reported, as vesk_move_entry does).
bool vesk_uses_extra_controls(const VESK_PRIMITIVE_MAPPER_STATE& flow, int type);
void vesk_build_extra_controls(VESK_PRIMITIVE_MAPPER_STATE& flow, CDB_SGATE_COMPONENT* comp, CDB_SGATE_NODE* node,
                               int type, std::string_view name);
// The component's port entries with the duplicates (same name, or same
// position when unnamed, as the last entry before) detached and left out,
// and the ports left open left out.
const std::vector<CDB_SGATE_COMP_PORT_ENTRY*>& vesk_unique_port_entries(VESK_PRIMITIVE_MAPPER_STATE& flow,
                                                                        CDB_SGATE_COMPONENT* comp);

// Reporters: each posts at the component's place and counts one error.
void vesk_report_nonexistent_port(VESK_PRIMITIVE_MAPPER_STATE& flow, const CDB_SGATE_COMPONENT* comp,
                                  const std::string& port);
void vesk_report_io_bad_family(VESK_PRIMITIVE_MAPPER_STATE& flow, const CDB_SGATE_COMPONENT* comp);
void vesk_report_illegal_register_port(VESK_PRIMITIVE_MAPPER_STATE& flow, const CDB_SGATE_COMPONENT* comp,
                                       const std::string& port);
void vesk_report_bad_param_value(VESK_PRIMITIVE_MAPPER_STATE& flow, const CDB_SGATE_COMPONENT* comp,
                                 const std::string& value, const std::string& parameter);

void vesk_report_missing_port_connection(VESK_PRIMITIVE_MAPPER_STATE& flow, const CDB_SGATE_COMPONENT* comp,
                                         const std::string& port);
void vesk_report_multiple_fanouts(VESK_PRIMITIVE_MAPPER_STATE& flow, const CDB_SGATE_COMPONENT* comp,
                                  const std::string& port, const std::string& pin_kind);
void vesk_report_bad_parameter(VESK_PRIMITIVE_MAPPER_STATE& flow, const CDB_SGATE_COMPONENT* comp,
                               const std::string& parameter);
void vesk_report_param_not_supported(VESK_PRIMITIVE_MAPPER_STATE& flow, const CDB_SGATE_COMPONENT* comp,
                                     const std::string& parameter);
void vesk_report_exact_pin_location(VESK_PRIMITIVE_MAPPER_STATE& flow, const CDB_SGATE_COMPONENT* comp);
void vesk_report_multiple_terminations(VESK_PRIMITIVE_MAPPER_STATE& flow, const CDB_SGATE_COMPONENT* comp);

// Value checks of I/O parameters.
bool vesk_is_decimal_digits(const std::string& text);
// A termination value: a legal value of the termination classes, or an
// on-chip termination impedance-matching value.
bool vesk_is_legal_termination_value(const std::string& value);
// What the value rule of an I/O setting makes of a value for a direction:
// nothing ("none"), assignments of these variables, or one of the reports.
struct VESK_IO_PARAMETER_VERDICT {
    enum KIND { IGNORED, RECORD, BAD_VALUE, EXACT_PIN, NOT_SUPPORTED } kind;
    std::vector<int> variables;
};
VESK_IO_PARAMETER_VERDICT vesk_judge_io_parameter(int variable, const std::string& value, int direction);
// Whether a direction (0 input, 1 output, 2 bidirectional) takes the variable.
bool vesk_io_direction_takes(int variable, int direction);
// The assignment variables of an I/O direction (0 input, 1 output, 2 both).
void vesk_io_direction_variables(int direction, std::vector<int>& variables);

// I/O primitives (vesk_primitive_mapper_io.cpp). The flow's family has
// I/O-buffer cells, and the type is one the gate netlist maps (the
// bidirectional buffer with a core-side port only with the switch
// support_bidir_buf on, outside design-interface mode).
bool vesk_is_io_primitive_supported(const VESK_PRIMITIVE_MAPPER_STATE& flow, int type);
// Replaces an I/O primitive by the family's I/O-buffer cells, wires its
// ports onto them, checks its I/O parameters (recording the assignments)
// and marks it for deletion; returns the cell that drives the pad (the
// input cell of an input buffer).
CDB_SGATE_NODE* vesk_map_io_primitive(VESK_PRIMITIVE_MAPPER_STATE& flow, CDB_SGATE_COMPONENT* comp, int type);
// A static I/O cell of the type named name, in the given WYSIWYG mode, with
// the terms of its type's port map (input port types 51-54 get none).
CDB_SGATE_WYSIWYG* vesk_create_io_wysiwyg(VESK_PRIMITIVE_MAPPER_STATE& flow, const std::string& name,
                                          CDB_WYSIWYG_TYPE type, int mode);
// Input and output terms of a new cell from its type's port map; input
// port types 51-54 get none.
void vesk_make_cell_terms(CDB_SGATE_WYSIWYG* cell, CDB_WYSIWYG_TYPE type);
// A dynamic atom of the type for the component, with a term for every
// ordered input of its atom definition and its outputs.
CDB_SGATE_WYSIWYG* vesk_create_dynamic_atom(VESK_PRIMITIVE_MAPPER_STATE& flow, const CDB_SGATE_COMPONENT* comp,
                                            CDB_WYSIWYG_TYPE type);
std::string vesk_format_unexpected_io_cell_port(const std::string& cell_type, const std::string& port);
// The I/O parameters of the component checked against its direction
// (vesk_primitive_mapper_io_params.cpp): the legal ones are recorded as
// assignments on the component's instance, the others reported.
void vesk_check_io_parameters(VESK_PRIMITIVE_MAPPER_STATE& flow, const CDB_SGATE_COMPONENT* comp, int type);

// ---- The design model (vesk_primitive_mapper_ddm*.cpp) ----
class DDM_INSTANCE;
class DDM_INST_PORT;
class DDM_MODULE;

// Direction class of a new design-model device cell: 0 input buffer, 1
// output buffer, 2 bidirectional; 3 a register (no I/O parameter checks).
enum : int { VESK_DDM_DIR_INPUT = 0, VESK_DDM_DIR_OUTPUT = 1, VESK_DDM_DIR_BIDIR = 2, VESK_DDM_DIR_REGISTER = 3 };

// Defines the family's device cells in the design model's cell library
// (the logic and register cells, the family's register and I/O-buffer
// cells by the names the mappers ask for); once per family and process.
void vesk_define_ddm_device_cells(DEV_FAMILY_ENUM family);
// The design-model cell names of the family: its register cell and its
// input- and output-buffer cells.
std::string vesk_family_register_cell_name(DEV_FAMILY_ENUM family);
std::string vesk_family_io_cell_name(DEV_FAMILY_ENUM family, bool input);
// The family's input- and output-buffer cell types; false for a family without them.
bool vesk_family_io_cell_types(DEV_FAMILY_ENUM family, CDB_WYSIWYG_TYPE* input, CDB_WYSIWYG_TYPE* output);

// Posts a message at an instance's source location (or a module's).
void vesk_post_at_ddm_instance(MSG_POST* msg, const DDM_INSTANCE* inst);
void vesk_post_at_ddm_module(MSG_POST* msg, const DDM_MODULE* module);

// The primitive instance replaced by the one instance of its type, its
// connections moved onto it (flip-flops JK, SR and T are emulated by a
// register and gates); false, with nothing changed, for a type that has no
// replacement. The old instance stays, unconnected, for the caller.
bool vesk_replace_ddm_primitive(VESK_PRIMITIVE_MAPPER_STATE& flow, DDM_INSTANCE* inst, int type);
DDM_INSTANCE* vesk_create_ddm_replacement(VESK_PRIMITIVE_MAPPER_STATE& flow, DDM_INSTANCE* inst, int type);
void vesk_copy_latch_emulation_mode(const DDM_INSTANCE* old_inst, int type, DDM_INSTANCE* new_inst);
// A new device-cell instance in the old instance's parent that carries the
// old module's parameters (lower-case names; "unused" values left out; I/O
// parameters checked unless the direction is a register's); null after an
// error message.
DDM_INSTANCE* vesk_create_wysiwyg_instance(VESK_PRIMITIVE_MAPPER_STATE& flow, DDM_INSTANCE* inst,
                                           const std::string& cell, const std::string& name, int direction);
// Moves every connection of the old instance onto the new instance's port
// of the same upper-case name when that name is accepted (a port that is
// not is reported), then checks the new I/O cell's required connections.
void vesk_move_ports_by_name(VESK_PRIMITIVE_MAPPER_STATE& flow, DDM_INSTANCE* old_inst,
                             const std::vector<std::string>& accepted, DDM_INSTANCE* new_inst,
                             const std::string& type_name, int type);
void vesk_check_io_cell_connections(VESK_PRIMITIVE_MAPPER_STATE& flow, DDM_INSTANCE* cell,
                                    const std::string& type_name, int type);
// The member of a port bus other than the one at the bus's right index
// (a wide bus on a one-bit port): disconnected with a debug line; true then.
bool vesk_discard_wide_bus_member(DDM_INST_PORT* iport);
// The name a port of a primitive instance is looked up by: its bus's name
// for a bus member, else its own.
std::string vesk_ddm_primitive_port_name(const DDM_INST_PORT* iport);
// The new instance's port of a name: through its cell's port, else by name.
DDM_INST_PORT* vesk_find_cell_inst_port(const DDM_INSTANCE* inst, const std::string& name);

// I/O primitives, I/O parameters and WYSIWYG registers on the design model
// (vesk_primitive_mapper_ddm_io.cpp). Each returns the new cell (the output
// cell for a bidirectional primitive) or null when none could be made.
DDM_INSTANCE* vesk_map_ddm_io_primitive(VESK_PRIMITIVE_MAPPER_STATE& flow, DDM_INSTANCE* inst, int type);
DDM_INSTANCE* vesk_map_ddm_input_buffer(VESK_PRIMITIVE_MAPPER_STATE& flow, DDM_INSTANCE* inst, int type);
DDM_INSTANCE* vesk_map_ddm_output_buffer(VESK_PRIMITIVE_MAPPER_STATE& flow, DDM_INSTANCE* inst, int type);
DDM_INSTANCE* vesk_map_ddm_bidir_buffer(VESK_PRIMITIVE_MAPPER_STATE& flow, DDM_INSTANCE* inst, int type);
DDM_INSTANCE* vesk_map_ddm_register_to_wysiwyg(VESK_PRIMITIVE_MAPPER_STATE& flow, DDM_INSTANCE* inst);
// One parameter of an I/O primitive checked for its direction: a legal one
// becomes a source assignment on the instance, the others are reported.
void vesk_check_ddm_io_parameter(VESK_PRIMITIVE_MAPPER_STATE& flow, DDM_INSTANCE* inst, const std::string& name,
                                 const std::string& value, int direction);
void vesk_add_ddm_io_parameter_assignment(VESK_PRIMITIVE_MAPPER_STATE& flow, int variable, const std::string& name,
                                          const std::string& value, int direction, DDM_INSTANCE* inst);

// Name and port utilities on the design model.
namespace SYNTH::VESK {
// Moves from's net onto to; to's inversion becomes from's XOR invert.
void move_ddm_connection_with_inversion(DDM_INST_PORT* from, DDM_INST_PORT* to, bool invert);
// Moves from's net onto to, merging it with the net to has.
void move_ddm_connection_merging(DDM_INST_PORT* from, DDM_INST_PORT* to);
// Stores only a value that differs from the default.
void set_instance_bool_property(DDM_INSTANCE* inst, const std::string& name, bool value, bool default_value);
// The text of the primitive input port a symbol names, in the
// representation asked for (0 as the table writes it, 1 lower case).
std::string io_port_symbol_to_string(const std::string& symbol, int representation);
}  // namespace SYNTH::VESK
