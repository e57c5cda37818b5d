// Verilog dump of gate netlists: one structural/behavioural Verilog module
// per hierarchy that yosys and iverilog read, so an elaborated netlist can be
// checked against its source. A comment line before the module gives the
// number of node inputs left open (unconnected).
//
// Ports are the hierarchy's I/O pins in pin-number order; pins whose
// instance names are members of a bus group form one vector port with the
// group's range, other pins are scalar ports named by their leaf name
// (escaped where it is no plain identifier). Every node kind of the
// generic netlist is written with the semantics the HDL elaborator gives it
// (platform/hdl/hdl_elaborate.h); device (WYSIWYG) cells are refused.
// Components become instances of the module named by their source
// component (else their string name up to the first ':').
#pragma once

#include <ostream>
#include <string>
#include <vector>

class CDB_SGATE_HIERARCHY;
class CDB_SGATE_NETLIST;

// Writes the module; false with *error for a node kind it cannot write.
bool vdump_write_sgate_verilog(const CDB_SGATE_HIERARCHY& hierarchy, const std::string& module_name,
                               std::ostream& out, std::string* error);
// The same into a file, written whole or not at all (the previous file stays
// when anything fails).
bool vdump_write_sgate_verilog_file(const CDB_SGATE_HIERARCHY& hierarchy, const std::string& module_name,
                                    const std::string& path, std::string* error);

// The inverted sequential instances the writer met since they were last
// cleared: registers with an inverted output term, whose reg holds the
// stored value while their readers get its complement; each once, in the
// order written. The nodes must outlive the list (clear it before they go).
class CDB_SGATE_NODE;
std::vector<CDB_SGATE_NODE*> vdump_get_inverted_seq_instances();
void vdump_clear_inverted_seq_instances();

// Debug dump under a tag: writes "<directory>/<module>_<tag>.v" where the
// directory is the configuration value "vdump_directory" (default the
// current directory; made with its parents when missing) and the module is
// the hierarchy's root instance's unit name (else "top"). The fourth
// argument (formal-verification form) is kept for callers; both forms write
// the same text here. Failures post a warning.
void vdump_sgate_netlist(CDB_SGATE_HIERARCHY* hierarchy, CDB_SGATE_NETLIST* netlist, const std::string& tag,
                         bool fv_form = true);

// ---------------------------------------------------------------------------
// Hand-off dumps (formal verification, structured ASIC): partitions written
// as modules of one or more files, with the hierarchy of the written
// partitions as JSON.
// ---------------------------------------------------------------------------

#include <iosfwd>
#include <map>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

class CDB_SGATE_COMPONENT;

// The argument record of a hand-off dump.
struct VDUMP_SGATE_DUMPER_ARGS {
    explicit VDUMP_SGATE_DUMPER_ARGS(bool formal_verification_form) : fv_form(formal_verification_form) {}
    // Set for the formal-verification dumps, clear for the structured-ASIC hand-off files.
    bool fv_form;
    // Write the modules of black-box partitions too (set by the dump library's
    // callers' options; false unless set).
    bool write_all_definitions = false;
    // Module name per partition component of a hierarchical dump (workspace names).
    std::unordered_map<const CDB_SGATE_COMPONENT*, std::string> hierarchy_to_workspace_naming;
};

// The module name the dump gives a component's module: the unit name of its
// instance name, else its leaf name up to the first ':' (the name the
// writer instantiates). Empty when the component has neither.
std::string vdump_generate_component_module_name(const CDB_SGATE_COMPONENT* component);
// The entity name of a component as the dump knows it (same rule); empty
// for a null component.
std::string vdump_get_component_entity_name(const CDB_SGATE_COMPONENT* component);
// The entity the writer instantiates for a component (never empty).
std::string vdump_component_entity(const CDB_SGATE_COMPONENT* component);
// Whether the hand-off writes the component's module (it has a workspace
// name, or a live interface manager lists it), and the name it then has.
bool vdump_is_dumped_component(const VDUMP_SGATE_DUMPER_ARGS& args, const CDB_SGATE_COMPONENT* component);
std::string vdump_component_module_name(const VDUMP_SGATE_DUMPER_ARGS& args, const CDB_SGATE_COMPONENT* component);
// vdump_write_sgate_verilog for a hand-off: components the hand-off writes
// are instantiated by their dump module names.
bool vdump_write_sgate_verilog_with_args(const CDB_SGATE_HIERARCHY& hierarchy, const std::string& module_name,
                                         const VDUMP_SGATE_DUMPER_ARGS& args, std::ostream& out, std::string* error);

// Writes the hierarchy's netlist as the module into the stream. A netlist
// the dump cannot write (a device cell, say) posts a warning and leaves a
// comment saying so in place of the module; the result says which happened.
// The directory is where the stream's file lies.
bool vdump_sgate_netlist(const CDB_SGATE_HIERARCHY& hierarchy, std::ostream& out, const std::string& module_name,
                         const VDUMP_SGATE_DUMPER_ARGS& args, const std::string& directory);

namespace SYNTH::VDUMP {

// Whether the dumped netlists are elaborated ones (set by the caller around a dump).
void set_elaboration_status(bool elaborated);
bool get_elaboration_status();

// The components of a dump whose modules the dump writes, known while the
// manager lives (one at a time).
class COMPONENT_INTERFACE_MANAGER {
public:
    explicit COMPONENT_INTERFACE_MANAGER(const std::vector<std::pair<CDB_SGATE_COMPONENT*, CDB_SGATE_NETLIST*>>& pairs);
    ~COMPONENT_INTERFACE_MANAGER();
    COMPONENT_INTERFACE_MANAGER(const COMPONENT_INTERFACE_MANAGER&) = delete;
    COMPONENT_INTERFACE_MANAGER& operator=(const COMPONENT_INTERFACE_MANAGER&) = delete;
    static bool lists(const CDB_SGATE_COMPONENT* component);
};

// One written partition of a hierarchical dump.
struct HIER_ENTRY {
    std::string partition;      // partition name
    std::string instance_path;  // short hierarchy path of its instance ("|" for the top)
    std::string parent_path;    // the parent's, empty for the top
    std::string entity;
    std::string library;
    std::string module;
    std::string file;                               // the Verilog file of the module
    std::vector<std::pair<std::string, std::string>> parameters;
};
// Entries by instance path.
using HIER_ENTRIES = std::map<std::string, HIER_ENTRY>;

namespace UTIL {
void generate_hierarchy_dump_info(HIER_ENTRIES& entries, HIER_ENTRY entry);
// The entries as one JSON document: {"top": path, "hierarchies": [{...,
// "children": [paths]}]} in path order; false when the stream fails.
bool write_hiers(std::ostream& out, const HIER_ENTRIES& entries);
}  // namespace UTIL

}  // namespace SYNTH::VDUMP
