// Elaboration support around one partition's block: partition assignments
// on instances, default values of boundary pins, undeclared parameters.
#pragma once

#include <list>
#include <string>
#include <vector>

#include "elab/vesk_elab_support.h"

class CDB_SGATE_COMPONENT;
class HDB_COMPONENT_SCHEMA;
class HDB_INSTANCE_NAME;

// A parameter of an instance that its entity does not declare.
struct VESK_RELEVANT_PARAMETER {
    std::string name;
    std::string value;
    int variable = 0;
    bool operator==(const VESK_RELEVANT_PARAMETER&) const = default;
};

namespace SYNTH::VESK {

// PARTIAL_RECONFIGURATION_PARTITION (1934) or PERIPHERY_REUSE_CORE (1936)
// "ON" on the instance, made in the component section of its namespace's
// root; any other variable is an internal error. An instance that is
// already a target gets no second option.
void create_partition_assignment(HDB_INSTANCE_NAME* iname, int type);

// Pairs the boundary pins of the information's netlist, in order, with the
// values of the list (0 none, 1 and 2 the two defaults): each pin gets the
// default flag and the value's bit. Without cloning the values used are
// taken off the list; with cloning the list is kept. Too few values or an
// unknown value is an internal error; a netlist without pins is skipped.
void set_default_pin_values(VESK_ELAB_INFO* info, std::list<int>& values, bool clone_netlists);

// The component's parameters that the schema does not declare (compared
// without letter case), in table order; names beginning with a blank are
// the HDL parser's own and never listed. Null component: none.
std::vector<VESK_RELEVANT_PARAMETER> undeclared_component_parameters(const CDB_SGATE_COMPONENT* component,
                                                                     const HDB_COMPONENT_SCHEMA* schema);

}  // namespace SYNTH::VESK
