// Elaboration of a Verilog/SystemVerilog entity into a gate netlist.
//
// The yosys program (run as a child process from an argument vector, never
// through a shell) elaborates the entity with its parameter values:
//   hierarchy -top <top> [-chparam <name> <value>]...; proc (steps on the
//   modules holding a process, hdl_elab_front.h); tribuf; memory_collect;
//   write_json
// and its JSON netlist becomes the gate netlist of one hierarchy
// (CDB_SGATE_*). The instances below the top are flattened into it, their
// nodes named by '|' paths relative to the block root ("u_sub|state[2]").
//
// Node kinds made from the yosys cells:
//   bitwise and reduction logic  -> COMB (AND / OR / XOR / NOT; inverted input terms for NAND-like forms)
//   $pos, wire copies            -> BUFFER
//   arithmetic, compares, shifts -> OPERATOR (ADDITION, ADDSUB, MULTIPLY, DIV, MOD, LESS_THAN, EQUAL,
//                                   LEFT_SHIFT, RIGHT_SHIFT); operands are extended to the operator width
//   $mux, $pmux                  -> MUX per bit (a priority chain for $pmux)
//   flip-flops                   -> DFF with D, CLK, ENA, CLRN, PRN (polarities as inverted input terms)
//   latches                      -> LATCH (D, enable)
//   $tribuf                      -> IO_BUF (TRI); several drivers of one bit meet in a TRI_BUS
//   memories ($mem_v2)           -> SYNCHRONOUS_RAM with the initial contents: one per read port (write
//                                   port A, read port B; a ROM without a write port), or one
//                                   bidirectional dual-port RAM for two write ports that read where
//                                   they write; registers and logic when no RAM fits
//   ports                        -> IO pins numbered in port order
//   child partitions, black boxes and instances of missing modules -> COMPONENT
// State registers (found as yosys' fsm_detect finds them: hdl_yosys_fsm.h)
// become state machines of the hierarchy.
//
// Operator port semantics (the Verilog dump writes exactly these): all data
// ports of one operator have the operator's width W; OUT = A op B computed
// at W bits (signed when the node is signed); ADDSUB: SELECT 1 adds, 0
// subtracts; shifts: B is an unsigned amount of its own width; compares have
// a 1-bit OUT.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>


#include "basex/basex_elab_info.h"
#include "hdl/hdl_elab_front.h"
#include "hdl/hdl_tools.h"

class HDB_NAMESPACE;
class HDL_YOSYS_VALUE;
class HDL_YOSYS_DOC;
class HDB_INSTANCE_NAME;
class CDB_SGATE_HIERARCHY;
class CDB_SGATE_NODE;
class IPC_TOOL_RUNNER;

struct HDL_ELAB_LOCATION {
    std::string file;
    int line = 0;
    bool empty() const { return file.empty(); }
};

struct HDL_ELAB_MESSAGE {
    enum KIND { ERROR, WARNING, INFO };
    KIND kind = ERROR;
    std::string text;
    HDL_ELAB_LOCATION location;
};

// A bus the front end found (port, register or wire with more than one bit),
// named by its '|' path relative to the block root.
struct HDL_ELAB_GROUP {
    std::string name;
    int left = 0;
    int right = 0;
};

// An instance whose module is not defined (it became a component).
struct HDL_ELAB_UNDEFINED {
    std::string instance_path;  // '|' path relative to the block root
    std::string entity;
    HDL_ELAB_LOCATION location;
    CDB_SGATE_NODE* component = nullptr;
};

// A VHDL file of the design with the library it was analyzed into.
struct HDL_ELAB_VHDL_SOURCE {
    std::string path;
    std::string library;
};

// Asked by the front end about an instantiated entity it did not analyze:
// one that exists anyway (a primitive, a design file found on the library
// paths, a partition stored elsewhere) becomes a component with its ports
// as written and is no undefined entity.
class HDL_ENTITY_EXISTENCE_CHECKER {
public:
    virtual ~HDL_ENTITY_EXISTENCE_CHECKER() = default;
    // instance: the instance's '|' path below the elaborated top; verilog:
    // the instantiating source is Verilog.
    virtual bool entity_exists(const std::string& entity, const std::string& instance, bool verilog) = 0;
    virtual bool is_primitive(const std::string& name, bool verilog) = 0;
};

struct HDL_ELAB_REQUEST {
    std::vector<std::string> sources;  // Verilog (.v) and SystemVerilog (.sv) files
    // VHDL files in analysis order; with any, ghdl turns the VHDL entities into
    // Verilog first (hdl_elaborate_vhdl.cpp). top_is_vhdl: top names a VHDL
    // entity (any case) of top_library, and parameters are its generics.
    std::vector<HDL_ELAB_VHDL_SOURCE> vhdl_sources;
    bool top_is_vhdl = false;
    std::string top_library = "work";
    std::string top;                   // entity to elaborate
    // Parameter values of the top entity (name, Verilog constant: 8, 'h1F, 4'b1010, "text").
    std::vector<std::pair<std::string, std::string>> parameters;
    // Instances (paths relative to the top, '|'-separated, no leading bar) that
    // stand for child partitions: they become components and are not elaborated here.
    std::set<std::string> partition_instances;
    // Names every node in the namespace below the block root (else string names only).
    bool create_instance_names = true;
    // Marks state registers (state machines of the hierarchy).
    bool detect_state_machines = true;
    // Source locations also go on bus members and derived names (else only
    // on plain node names and on bus groups).
    bool locations_on_derived_names = false;
    // The result's locations are filled for a netlist named here too (else
    // its names take their places without them).
    bool keep_locations = false;
    // Lint mode of the stage: the front end checks the design for the linter
    // (its findings are its messages); the netlist is built the same way.
    bool lint_mode = false;
    // The tool time limit setting unless the caller sets one.
    double time_limit_seconds = hdl_tool_time_limit();
    // The passes after the hierarchy is made (the design model's road asks
    // for its own).
    HDL_ELAB_PASSES passes = HDL_ELAB_FOR_GATE_NETLIST;
    // The design model's passes keep memories whole for RAM cells (else
    // every memory becomes registers); hdl_elab_model_memory_passes.
    bool model_rams = true;
    // Device cells the sources instantiate without declaring them: for a
    // cell name it knows, gives the direction of a port (0 input, 1 output,
    // 2 bidirectional) and returns true; such an instance becomes a
    // component with its ports as written and is no undefined entity.
    std::function<bool(const std::string& cell, const std::string& port, int* direction)> device_cell_port;
    // Consulted for instances of entities the sources do not define (not owned; may be null).
    HDL_ENTITY_EXISTENCE_CHECKER* existence_checker = nullptr;
};

struct HDL_ELAB_RESULT {
    bool success = false;
    std::vector<HDL_ELAB_MESSAGE> messages;
    std::vector<HDL_ELAB_UNDEFINED> undefined;
    std::vector<HDL_ELAB_GROUP> groups;
    // Source location by node string name or bus group name; for a netlist
    // named by the elaboration only with the request's keep_locations.
    std::unordered_map<std::string, HDL_ELAB_LOCATION> locations;
    // Parameter values the top entity was elaborated with (name -> value text), from the netlist.
    std::map<std::string, std::string> top_parameters;
    // Parameter values of every instance flattened into the netlist (its
    // '|' path below the root, then (name, value text) pairs); instances
    // whose module has no parameters are left out.
    std::vector<std::pair<std::string, std::vector<std::pair<std::string, std::string>>>> instance_parameters;
    // Settings the sources carry as attributes (hdl_elab_attributes.cpp):
    // exported, front-end-only and ignored source assignments.
    BASEX_ELAB_INFO_CORE source_assignments;
    size_t error_count() const;
    // All messages as text lines ("Error (file:line): text").
    std::string messages_text() const;
};

// Runs yosys and writes its JSON netlist to json_path. False with an error
// message in result when yosys is missing (naming the Debian package), a
// name or parameter value is not acceptable, or yosys reports errors (its
// errors become messages with their file and line). The tools run through
// runner when one is given (its scratch folder then holds the work files).
bool hdl_elaborate_write_json(const HDL_ELAB_REQUEST& request, const std::string& json_path,
                              HDL_ELAB_RESULT* result, IPC_TOOL_RUNNER* runner = nullptr);

// The same for a request with VHDL sources: ghdl analyzes them into a
// private work library and converts the VHDL top (with its generics) or the
// VHDL entities that Verilog instantiates into Verilog, which yosys then
// elaborates with the Verilog sources. Source locations in the JSON point at
// the VHDL files. A missing ghdl is an error naming its Debian package.
bool hdl_elaborate_vhdl_write_json(const HDL_ELAB_REQUEST& request, const std::string& json_path,
                                   HDL_ELAB_RESULT* result, IPC_TOOL_RUNNER* runner = nullptr);

// The request the netlist of a VHDL request is built with: VHDL instance
// labels come back lowercase, so partition instances match in lowercase too.
HDL_ELAB_REQUEST hdl_vhdl_netlist_request(const HDL_ELAB_REQUEST& request);


// Builds the gate netlist of the request's top from yosys JSON text
// (hdl_sgate_builder.cpp, through the reader of hdl_yosys_json.h) into
// hierarchy (which gets a new netlist, root as its instance name and root's
// namespace). False with messages for malformed input, unsupported cells,
// multiple drivers and undefined modules outside the partition instances.
bool hdl_build_sgate_from_json(std::string_view json_text, const HDL_ELAB_REQUEST& request,
                               HDB_INSTANCE_NAME* root, CDB_SGATE_HIERARCHY* hierarchy, HDL_ELAB_RESULT* result);
// The same from a netlist document (hdl_yosys_json.h), read from JSON or
// from RTLIL with public wires only; the document is cleared on the way.
bool hdl_build_sgate_from_doc(HDL_YOSYS_DOC& doc, const HDL_ELAB_REQUEST& request, HDB_INSTANCE_NAME* root,
                              CDB_SGATE_HIERARCHY* hierarchy, HDL_ELAB_RESULT* result);

// Sends the elaboration of the top an analysis just made in the run's
// shared yosys process (hdl_yosys_session.h) ahead, with no parameters, so
// that yosys elaborates while the analysis finishes; the elaboration that
// follows takes its result. In design-interface mode that is the design
// model's elaboration (ddm_yosys_json.h), else the gate netlist's. Nothing
// when the sources name primitives (their declarations join the design
// first).
void hdl_elaborate_send_ahead(const std::vector<std::string>& sources, const std::string& top);

// The elaborated netlist as yosys writes it for the gate netlist: RTLIL
// (hdl_yosys_rtlil.h), which it writes faster, unless a source may hold a z
// constant (RTLIL writes one of only x and z bits as all x) or the request
// has VHDL sources: then JSON. The file goes into folder.
struct HDL_ELAB_NETLIST {
    std::string path;
    bool rtlil = false;
    bool shared = false;  // written by the run's shared yosys process
};
bool hdl_elaborate_write_netlist(const HDL_ELAB_REQUEST& request, const std::string& folder, HDL_ELAB_NETLIST* netlist,
                                 HDL_ELAB_RESULT* result, IPC_TOOL_RUNNER* runner = nullptr);
// The gate netlist from such a file (one cut short is a write error).
bool hdl_build_sgate_from_netlist(const HDL_ELAB_REQUEST& request, const HDL_ELAB_NETLIST& netlist,
                                  HDB_INSTANCE_NAME* root, CDB_SGATE_HIERARCHY* hierarchy, HDL_ELAB_RESULT* result);

// Both steps; the netlist goes to a scratch folder removed afterwards.
bool hdl_elaborate(const HDL_ELAB_REQUEST& request, HDB_INSTANCE_NAME* root, CDB_SGATE_HIERARCHY* hierarchy,
                   HDL_ELAB_RESULT* result);

// Creates the hierarchy-database names of a built netlist below root: bus
// groups first, then one instance name per node from its '|' string name
// (bus members become members of their group). A node whose name is taken
// by another node gets a "~<n>" suffix. Returns the number of nodes named.
// With locations (by node or group name), groups and node names get their
// source locations; bus members and derived names only with
// locations_on_derived_names.
size_t hdl_create_instance_names(CDB_SGATE_HIERARCHY* hierarchy, HDB_INSTANCE_NAME* root,
                                 const std::vector<HDL_ELAB_GROUP>& groups,
                                 const std::unordered_map<std::string, HDL_ELAB_LOCATION>* locations = nullptr,
                                 bool locations_on_derived_names = false);
// The same with the locations given by a function of the node or group name
// (its file null for a name without one).
struct HDL_ELAB_PLACE {
    const std::string* file = nullptr;
    int line = 0;
};
size_t hdl_create_located_instance_names(CDB_SGATE_HIERARCHY* hierarchy, HDB_INSTANCE_NAME* root,
                                         const std::vector<HDL_ELAB_GROUP>& groups,
                                         const std::function<HDL_ELAB_PLACE(std::string_view)>& place_of,
                                         bool locations_on_derived_names);

// Collects the settings that the attributes of the elaborated design carry
// (modules, wires, memories and instances below top, partition instances
// and black boxes excluded) into result->source_assignments. Targets are
// '|' paths relative to the block root, as the netlist names them.
void hdl_collect_source_attributes(const HDL_YOSYS_VALUE& modules, const HDL_YOSYS_VALUE& top,
                                   const HDL_ELAB_REQUEST& request, HDL_ELAB_RESULT* result);
// The same for one module of the netlist alone (its instances' modules not
// entered), targets relative to the module. Throws HDL_YOSYS_FORMAT_ERROR
// for a body it cannot read.
void hdl_collect_module_source_attributes(const HDL_YOSYS_VALUE& body, BASEX_ELAB_INFO_CORE& out);

// Posts the result's messages through the message library (errors as
// errors, with their text locations).
void hdl_post_messages(const HDL_ELAB_RESULT& result);

// Parameter values (hdl_parameter_values.cpp).
// True for a Verilog constant the elaborator passes to yosys unchanged.
bool hdl_is_acceptable_parameter_value(const std::string& value);
// A parameter value as yosys takes it: numbers and based literals as they
// are, any other text as a string constant; "" when it cannot be one.
std::string hdl_parameter_value(const std::string& value);
// What a Verilog module's parameter holds, as its declaration shows it: a
// number (an integer, real, bit or vector type, or no type and a numeric
// default), a string (type string, or no type and a string default), or
// unknown (a type parameter, a type of the user's, an array, a default the
// source alone cannot tell, or no declaration found).
enum class HDL_PARAMETER_KIND { UNKNOWN, NUMBER, STRING };
// The kind of parameter `parameter` of module `module` in a source text
// (the first module of that name; comments and strings are stepped over).
HDL_PARAMETER_KIND hdl_verilog_parameter_kind(std::string_view text, const std::string& module,
                                              const std::string& parameter);
// The same from a source file; unknown when it cannot be read.
HDL_PARAMETER_KIND hdl_verilog_parameter_kind_in_file(const std::string& path, const std::string& module,
                                                      const std::string& parameter);
// The default of parameter `parameter` of module `module` in a source text
// when the declaration gives it as one string literal (without its quotes;
// none for any other default, a literal with escapes, or no declaration).
std::optional<std::string> hdl_verilog_parameter_text_default(std::string_view text, const std::string& module,
                                                              const std::string& parameter);
// The same from a source file; none when it cannot be read.
std::optional<std::string> hdl_verilog_parameter_text_default_in_file(const std::string& path,
                                                                      const std::string& module,
                                                                      const std::string& parameter);
// A generic value as ghdl's -g option takes it, from a VHDL or Verilog
// constant text (8, 16#1F#, true, '1', "1010", x"1F", 4'b1010, 'hFF, "text");
// "" when the text cannot be one.
std::string hdl_vhdl_generic_value(const std::string& text);

// The black-box declarations of the primitives the sources spell as a word
// (all of them when a source includes another file), one a line; "" when
// the sources name none.
std::string hdl_used_primitive_declarations(const std::vector<std::string>& sources);
