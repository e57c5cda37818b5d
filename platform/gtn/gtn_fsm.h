// State-machine marks of the generic netlist on design-model objects.
#pragma once

#include <string>

#include "ddm/ddm.h"

// Recognised state machines: an instance bus of one-hot state flip-flops
// marked as a machine with its number of states; per flip-flop whether it
// is the reset state and its user encoding ("" when none).
bool gtn_get_is_fsm(const DDM_INSTANCE_BUS* bus);
void gtn_set_is_fsm(DDM_INSTANCE_BUS* bus, bool on = true);
int gtn_get_fsm_num_states(const DDM_INSTANCE_BUS* bus);
void gtn_set_fsm_num_states(DDM_INSTANCE_BUS* bus, int n);
std::string gtn_get_fsm_reset_state_name(const DDM_INSTANCE_BUS* bus);
void gtn_set_fsm_reset_state_name(DDM_INSTANCE_BUS* bus, const std::string& name);
bool gtn_get_fsm_is_reset_state(const DDM_INSTANCE* inst);
void gtn_set_fsm_is_reset_state(DDM_INSTANCE* inst, bool on);
std::string gtn_get_fsm_user_encoding(const DDM_INSTANCE* inst);
void gtn_set_fsm_user_encoding(DDM_INSTANCE* inst, const std::string& encoding);
