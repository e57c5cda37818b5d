// Atom parameters of synth_nlutil: the accessors that read one parameter or
// find one port of a device-primitive (atom) instance of the design model,
// the legality base class of every atom parameter check, and the processing
// object that checks, normalises and carries atom parameters over to the
// gate-level node. The RAM library derives its own checks and routines from
// both classes and uses their protected members.
#pragma once

#include <cstdint>
#include <map>
#include <utility>
#include <string>
#include <vector>

#include "dbs/dbs.h"
#include "ddm/ddm.h"
#include "dev/dev.h"
#include "sgate/sgate.h"
#include "vesk_export.h"
#include "wys/wys.h"

class CDB_ATOM_DEFINITION_PARAM;
class HDB_NAMESPACE;
class HDB_INSTANCE_NAME;
class RUSK_BOOL_VECTOR;

// ---------------------------------------------------------------------------
// Accessors. A parameter counts as absent when the instance has none of that
// name, when it has no text, or when its text is "UNUSED" in any letter case.

// The parameter's text into value (true); false and value untouched when
// absent, false and value emptied for "UNUSED". An empty text is present.
NLUTIL_EXPORT bool nlutil_get_atom_param_value(const DDM_INSTANCE* inst, const char* name, std::string& value);
// The parameter's text, or default_text when absent.
NLUTIL_EXPORT std::string nlutil_get_atom_string_parameter(const DDM_INSTANCE* inst, const char* name,
                                                           const char* default_text);
// An unsigned decimal parameter. Absent, blank or equal to default_text
// (letter case ignored): default_value. No number: warning, default_value.
// A number followed by other text: warning, the number. A sign is no number.
NLUTIL_EXPORT unsigned nlutil_get_atom_param_uint(const DDM_INSTANCE* inst, const char* name,
                                                  const char* default_text, unsigned default_value);
// The port's offset within its port bus; 0 outside any bus.
NLUTIL_EXPORT unsigned nlutil_get_atom_port_bus_index(const DDM_PORT* port);
// The inst port of an input (DB_INPUT_PORT_TYPE) or output port type of the
// atom, member index of a port bus; module may be null (the instance's own
// module is asked). A missing port is an internal error.
NLUTIL_EXPORT DDM_INST_PORT* nlutil_get_iport_by_type(const DDM_MODULE* module, const DDM_INSTANCE* inst,
                                                      DB_INPUT_PORT_TYPE port_type, unsigned short index);
NLUTIL_EXPORT DDM_INST_PORT* nlutil_get_iport_by_type(const DDM_MODULE* module, const DDM_INSTANCE* inst,
                                                      DB_OUTPUT_PORT_TYPE port_type, unsigned short index);

// ---------------------------------------------------------------------------
// Legality base. A check lives for one instance: the result flag starts true
// and every error member clears it.

class NLUTIL_EXPORT NLUTIL_ATOM_PARAM_LEGALITY {
public:
    NLUTIL_ATOM_PARAM_LEGALITY() = default;
    ~NLUTIL_ATOM_PARAM_LEGALITY() = default;

    // Checks the parameters of the instance's atom type for the family;
    // returns the result flag.
    bool check_param(DDM_INSTANCE* inst, DEV_FAMILY_ENUM family);

    bool get_result() const { return m_result; }
    DEV_FAMILY_ENUM get_family() const { return m_family; }

protected:
    // The RAM-block parameter check of a Dravik block RAM (other types
    // return at once); the mode returned is always empty.
    CDB_WYSIWYG_MODE retrieve_atom_parameters(DDM_INSTANCE* inst);
    void missing_param_error(DDM_INSTANCE* inst, const std::string& name, const CDB_ATOM_DEFINITION_PARAM* def);
    // Note the order: the offending value comes before the parameter name.
    void bad_param_error(DDM_INSTANCE* inst, const std::string& value, const std::string& name,
                         const CDB_ATOM_DEFINITION_PARAM* def);
    // Appends "a, b or c" (lower case) of the definition's legal values.
    static void append_legal_param_values_for_error_message(const CDB_ATOM_DEFINITION_PARAM* def,
                                                            std::string* text);
    // A file-name parameter next to the design file; false (with a message)
    // when the named file is missing or a required name is empty. Does not
    // touch the result flag.
    bool check_hardcoded_param_file(DDM_INSTANCE* inst, std::string name, bool required);

    bool m_result = true;
    DEV_FAMILY_ENUM m_family = 0;

private:
    void check_io_aux_files(DDM_INSTANCE* inst, bool skip);
};

// ---------------------------------------------------------------------------
// Processing object: one per entry-point call of the RAM library. It owns
// nothing; the namespaces belong to the hierarchy database.

class NLUTIL_EXPORT NLUTIL_ATOM_PARAM_PROCESSING {
public:
    NLUTIL_ATOM_PARAM_PROCESSING() = default;
    ~NLUTIL_ATOM_PARAM_PROCESSING() = default;

    // Per-type processing on the design-model instance; returns m_result.
    bool process_parameters(DDM_INSTANCE* inst);
    // False when a hidden parameter was set without its switch.
    bool preprocess_parameters(DDM_INSTANCE* inst);
    // Copies the user parameters onto the node (when given namespaces), then
    // the per-type step; returns m_result.
    bool post_process_parameters(DDM_INSTANCE* inst, CDB_SGATE_WYSIWYG* node, HDB_NAMESPACE* cap_inst,
                                 HDB_NAMESPACE* flat_namespace);

    bool m_result = true;
    HDB_NAMESPACE* m_cap_inst = nullptr;
    HDB_NAMESPACE* m_flat_namespace = nullptr;

protected:
    void set_param_int(DDM_INSTANCE* inst, WYS_PARAM_TYPE id, int value);
    void set_param_uint64(DDM_INSTANCE* inst, const char* name, uint32_t value);
    void set_param_str(DDM_INSTANCE* inst, WYS_PARAM_TYPE id, const std::string& value);
    void set_param_str(DDM_INSTANCE* inst, const char* name, const std::string& value);
    int get_param_int(DDM_INSTANCE* inst, WYS_PARAM_TYPE id);
    uint32_t get_param_uint64(DDM_INSTANCE* inst, const char* name);
    void get_param_str(DDM_INSTANCE* inst, CDB_WYSIWYG_TYPE type, const std::string& name, WYS_PARAM_TYPE id,
                       std::string& out);
    void get_param_str(DDM_INSTANCE* inst, WYS_PARAM_TYPE id, std::string& out);
    void get_param_str(DDM_INSTANCE* inst, const std::string& name, std::string& out);

    // Memory-initialisation files as design source files.
    void create_mif_source_file_gtn_if_needed(const std::string& path, bool record);
    void create_mif_source_file_hdb_if_needed(const std::string& path, bool record);
    HDB_INSTANCE_NAME* create_instance_name(HDB_NAMESPACE* name_space, const std::string& name,
                                            HDB_INSTANCE_NAME* parent);

    // On/off and true/false parameters as node mode bits.
    bool set_sgate_on_off_param(DDM_INSTANCE* inst, CDB_SGATE_WYSIWYG* node, const std::string& name, int bit,
                                bool invert);
    bool set_sgate_true_false_param(DDM_INSTANCE* inst, CDB_SGATE_WYSIWYG* node, const std::string& name, int bit,
                                    bool invert);
    // A bit-string parameter ("4'b1010", "8'hA5", "0110"), bit 0 first.
    bool store_bit_parameter_to_vector(DDM_INSTANCE* inst, const char* name, std::vector<bool>& bits);

    // Initial contents of a RAM or ROM from its memory-initialisation file:
    // content bit i x (last - first + 1) + k is data bit i of address first + k.
    bool set_ram_content(RUSK_BOOL_VECTOR* content, const char* file_name, uint32_t first_address,
                         uint32_t last_address, uint32_t bit_offset, uint32_t depth, uint32_t word_width,
                         DDM_INSTANCE* inst, uint32_t data_width, uint32_t group_size, uint32_t group_stride,
                         bool is_rom, bool exact_depth, std::string* resolved_file);

    // Per-type routines of logic cells and flip-flops.
    void process_dravik_lgcell_comb_params(DDM_INSTANCE* inst);
    void post_process_dravik_lgcell_comb_params(DDM_INSTANCE* inst, CDB_SGATE_WYSIWYG* node);
    void process_lgcell_ff_params(DDM_INSTANCE* inst);
    void post_process_lgcell_ff_params(DDM_INSTANCE* inst, CDB_SGATE_WYSIWYG* node);
    void post_process_fenwyr_ff_params(DDM_INSTANCE* inst, CDB_SGATE_WYSIWYG* node);
    void process_fenwyr_lgcell_comb_params(DDM_INSTANCE* inst);
    void post_process_fenwyr_lgcell_comb_params(DDM_INSTANCE* inst, CDB_SGATE_WYSIWYG* node);
    void process_fenwyr_logic_module_params(DDM_INSTANCE* inst);
    void post_process_fenwyr_logic_module_params(DDM_INSTANCE* inst, CDB_SGATE_WYSIWYG* node);
    void process_ombrel_logic_module_params(DDM_INSTANCE* inst);
    void post_process_ombrel_logic_module_params(DDM_INSTANCE* inst, CDB_SGATE_WYSIWYG* node);

private:
    bool set_sgate_two_value_param(DDM_INSTANCE* inst, CDB_SGATE_WYSIWYG* node, const std::string& name, int bit,
                                   bool invert, const char* on_text, const char* off_text, const char* expected);
    void run_post_process_step(DDM_INSTANCE* inst, CDB_SGATE_WYSIWYG* node);
    void check_ff_load_ports(DDM_INSTANCE* inst);
    void check_lgcell_comb_inputs(DDM_INSTANCE* inst, uint64_t mask, bool shared);
    int get_param_int_of_bad_value(DDM_INSTANCE* inst, WYS_PARAM_TYPE id, const DDM_PARAM_HANDLE& handle);
};

// Copies the instance's user parameters that the atom type defines onto the
// node's parameter holder (nothing for a node without a generic view).
// Values the holder rejects are left out silently.
NLUTIL_EXPORT void nlutil_copy_atom_params_to_node(DDM_INSTANCE* inst, CDB_SGATE_WYSIWYG* node);

// ---------------------------------------------------------------------------
// The engines' atoms. A LUT or register atom goes through the processing
// above as the family's own logic cell or flip-flop (by base family:
// Fenwyr, Ombrel, Dravik) and takes back the mask and power-up value the
// cell then holds; false, with the messages posted and *error the first of
// them, when the cell refuses it (the atom is left as it was). Other atoms,
// and atoms of a family without cells of its own, pass untouched. Fit to be
// the engines' cell hook.
class CDB_ATOM_NODE;
class CDB_ATOM_ITERM;
class CDB_ATOM_OTERM;
NLUTIL_EXPORT bool nlutil_process_engine_cell_atom(CDB_ATOM_NODE& atom, const std::string& family, std::string* error);

// The net of a scratch design model that stands for an engines' atom: the
// net, in parent, an atom input reads, one per distinct source and sense
// (kept in nets); a constant source (a LUT of no inputs) is the power or
// ground net, and an input without a source reads the ground net.
using NLUTIL_ATOM_SOURCE_NETS = std::map<std::pair<const CDB_ATOM_OTERM*, bool>, DDM_NET*>;
NLUTIL_EXPORT DDM_NET* nlutil_get_atom_source_net(DDM_MODULE* parent, NLUTIL_ATOM_SOURCE_NETS& nets,
                                                  const CDB_ATOM_ITERM* term);
