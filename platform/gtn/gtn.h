// Generic netlist library: free functions over the design data model that
// read and write the "GTN:" facts of its objects (gate types of primitive
// cells, positional primitive ports, constants, inversion and initial
// values, entity and user marks).
#pragma once

#include <cstdint>
#include <string>

#include "ddm/ddm.h"

// Gate type (CDB_SGATE_TYPE code) of a module, or of an instance's module.
int gtn_get_sgate_type(const DDM_MODULE* module);
int gtn_get_sgate_type(const DDM_INSTANCE* inst);
bool gtn_has_sgate_sub_type(const DDM_MODULE* module);
int gtn_get_sgate_sub_type(const DDM_MODULE* module);

// Port index of the i-th input / output of a primitive module (its ports of
// that direction in port order); -1 when there is none.
int gtn_get_prim_input_index(const DDM_MODULE* module, unsigned i);
int gtn_get_prim_output_index(const DDM_MODULE* module, unsigned i);
unsigned gtn_get_prim_num_inputs(const DDM_MODULE* module);
unsigned gtn_get_prim_num_outputs(const DDM_MODULE* module);
// Connected by position (primitive cells and atoms).
bool gtn_get_has_ordered_ports(const DDM_MODULE* module);
bool gtn_is_non_primitive(const DDM_MODULE* module);

// State-machine flip-flop mark of an instance.
bool gtn_get_is_state_ff(const DDM_INSTANCE* inst);
void gtn_set_is_state_ff(DDM_INSTANCE* inst, bool on);

// Constant net test; *value gets 1 for power, 0 for ground.
bool gtn_is_const(const DDM_NET* net, bool* value);

// Mark of an instance port that the source left unconnected (a default
// value was tied to it later).
bool gtn_is_originally_unconnected(const DDM_INST_PORT* iport);
void gtn_set_originally_unconnected(DDM_INST_PORT* iport, bool on);

bool gtn_iport_is_inverted(const DDM_INST_PORT* iport);
void gtn_set_iport_invert(DDM_INST_PORT* iport, bool on);
void gtn_invert_iport(DDM_INST_PORT* iport);
bool gtn_port_is_inverted(const DDM_PORT* port);
void gtn_set_port_invert(DDM_PORT* port, bool on);
void gtn_invert_port(DDM_PORT* port);

bool gtn_has_initial_value(const DDM_NET* net, bool* value = nullptr);
bool gtn_has_initial_value(const DDM_PORT* port, bool* value = nullptr);
bool gtn_has_initial_value(const DDM_INSTANCE* inst, bool* value = nullptr);
// A register's power-up value: on the instance, else on the net its output
// (port index out_index) drives, through the output's inversion.
bool gtn_has_register_initial_value(const DDM_INSTANCE* inst, bool* value, int out_index = 0);
void gtn_set_initial_value(DDM_NET* net, bool value);
void gtn_set_initial_value(DDM_PORT* port, bool value);
void gtn_set_initial_value(DDM_INSTANCE* inst, bool value);
// A register whose power-up value, when it has no initial value, is a
// don't-care (one elaborated from HDL without an initial value); other
// registers without one power up low.
bool gtn_get_power_up_dont_care(const DDM_INSTANCE* inst);
void gtn_set_power_up_dont_care(DDM_INSTANCE* inst, bool on);

bool gtn_is_user_declared(const DDM_INSTANCE* inst);
void gtn_set_is_user_declared(DDM_INSTANCE* inst, bool on);

std::string gtn_get_entity_name(const DDM_MODULE* module);
void gtn_set_entity_name(DDM_MODULE* module, const std::string& name);
std::string gtn_get_library_name(const DDM_MODULE* module);
// A module parameter set from outside the HDL, with the code of the kind of
// setting that made it (523: an RTL parameter of a partition, 531: a hint);
// the kind reads back 0 for a parameter set without one.
void gtn_set_parameter(DDM_MODULE* module, const std::string& name, int kind, const std::string& value);
int gtn_get_parameter_kind(const DDM_MODULE* module, const std::string& name);
// Parameters the HDL front end keeps for itself (its key and the full
// instance, architecture and library names of the unit), never the user's:
// each name begins with a blank and is compared as written.
bool gtn_is_internal_parameter_name(const std::string& name);
// Drops the module's internal parameters with their kinds; how many went.
int gtn_remove_internal_parameters(DDM_MODULE* module);
// The module that stands for a hierarchical module: its entity's module,
// the first in model order (the others are copies of it); null when none.
DDM_MODULE* gtn_get_representative_module(const DDM_HIER_MODULE* hier_module);
bool gtn_get_is_from_user(const DDM_INSTANCE* inst);
void gtn_set_is_from_user(DDM_INSTANCE* inst, bool on);

// Elaboration marks of modules (gtn_elab_marks.cpp): an instantiated module
// no source has defined yet is marked a black box (gtn_get_is_blackbox);
// an undefined entity is one whose design unit elaboration could not find.
// Both are module properties, absent = false.
void gtn_set_is_blackbox(DDM_MODULE* module, bool on);
bool gtn_get_is_undefined_entity(const DDM_MODULE* module);
void gtn_set_is_undefined_entity(DDM_MODULE* module, bool on);
// The hierarchy (non-primitive) modules reachable from module, module first,
// each once, in depth-first pre-order of the instances.
std::vector<DDM_MODULE*> gtn_get_non_primitive_modules_rooted_at(DDM_MODULE* module);
// A register whose clock enable the user drives: later passes keep it.
bool gtn_get_has_protect_user_clock_enables(const DDM_INSTANCE* inst);
void gtn_set_has_protect_user_clock_enables(DDM_INSTANCE* inst, bool on);
// ---- Parameters, black boxes, flags and instance buses (gtn_params.cpp) ----
// Kinds of a parameter's value as the HDL wrote it: text, a plain number,
// and the based literals (hexadecimal 517/518, binary 519/520, octal
// 521/522; the second of each pair is the signed form).
enum GTN_PARAMETER_KIND : int {
    GTN_PARAMETER_KIND_NONE = 0,
    GTN_PARAMETER_KIND_TEXT = 512,
    GTN_PARAMETER_KIND_DECIMAL = 513,
    GTN_PARAMETER_KIND_HEX = 517,
    GTN_PARAMETER_KIND_SIGNED_HEX = 518,
    GTN_PARAMETER_KIND_BINARY = 519,
    GTN_PARAMETER_KIND_SIGNED_BINARY = 520,
    GTN_PARAMETER_KIND_OCTAL = 521,
    GTN_PARAMETER_KIND_SIGNED_OCTAL = 522,
};
struct GTN_PARAMETER {
    int kind = GTN_PARAMETER_KIND_NONE;
    std::string value;
};
// The module's parameters by name (ascending), each with its kind and its
// value as text; user_only leaves out those the design model made itself.
std::map<std::string, GTN_PARAMETER> gtn_get_parameters(const DDM_MODULE* module, bool user_only);
// One parameter by exact name; none when the module has no such parameter.
std::optional<GTN_PARAMETER> gtn_get_parameter(const DDM_MODULE* module, const std::string& name);
// A module that stands for a cell whose body the design does not hold: a
// cell declared without a body, or a module marked by gtn_set_is_blackbox.
bool gtn_get_is_blackbox(const DDM_MODULE* module);
// Copies the generic netlist's marks ("GTN:APP:" bool properties) of one
// instance onto another.
void gtn_copy_flags(const DDM_INSTANCE* from, DDM_INSTANCE* to);
// Puts to in from's place in from's instance bus (nothing when from is in none).
void gtn_replace_instance_in_instance_bus(DDM_INSTANCE* from, DDM_INSTANCE* to);
// ---- Partition marks of modules and instances (gtn_partition_marks.cpp) ----
// Module properties, absent = false: the module came from a netlist file,
// or is IP inside one.
bool gtn_get_is_from_klem(const DDM_MODULE* module);
void gtn_set_is_from_klem(DDM_MODULE* module, bool on);
bool gtn_get_is_from_ip(const DDM_MODULE* module);
void gtn_set_is_from_ip(DDM_MODULE* module, bool on);
// Names of the module compared with letter case ("GTN:APP:is_case_sensitive",
// absent = true).
bool gtn_get_case_sensitivity(const DDM_MODULE* module);
void gtn_set_case_sensitivity(DDM_MODULE* module, bool on);
// Source format (GTN_ENTITY::TYPE) the module was made from
// ("GTN:APP:source_format", absent = 0).
int gtn_get_source_format(const DDM_MODULE* module);
