// WYSIWYG cells and HDL primitives on the design model. Once a module of the
// design model is elaborated, some of its instances stand for device cells
// rather than user modules: instances of WYSIWYG cells become instances of
// the primitive library's cell (parameters converted, connections moved
// port by port); instances of HDL primitives go to the primitive mapper
// flow, which builds a device atom, rebuilds them out of design-model gates
// or renames them through a library mapping file. The outputs of WYSIWYG
// instances are then named after the module ports they drive.
#pragma once

#include <string>

#include "vesk_rtl_stage.h"

class BASEX_ENTITY;
class DDM_INSTANCE;
class DDM_MODULE;
class VESK_PRIMITIVE_MAPPER_FLOW;

// Replaces the WYSIWYG and primitive instances of one module. The flow is
// the caller's (created "default" and initialised); entity is the module's
// design unit, whose language decides how black boxes are treated. False
// when a replacement that was attempted failed; the other instances are
// processed either way.
bool vesk_process_ddm_wysiwygs_and_primitives(VESK_RTL_STAGE::IMPL& impl, DDM_MODULE* module,
                                               VESK_PRIMITIVE_MAPPER_FLOW* flow, BASEX_ENTITY* entity);

// A new instance of the primitive library's cell (name in lower case) with
// the old instance's name, converted parameters and connections; null after
// an error message. The old instance is left for the caller to delete.
// *params_legal (when given) is false when the atom check refused a
// parameter of the new instance (reported; the instance stays).
DDM_INSTANCE* vesk_convert_ddm_wysiwyg_instance(VESK_RTL_STAGE::IMPL& impl, DDM_INSTANCE* instance,
                                                const std::string& cell, bool* params_legal = nullptr);

// Converts a user parameter value of the given value kind to the cell's
// declared attribute type; true when out holds a text that differs from value.
bool vesk_convert_wysiwyg_param_value(const std::string& value, std::string& out, int value_kind, int attribute_type);

// Whether a register cell's parameter (name in lower case) as written means
// "not given": a power-up value of "dont_care" (any case), the default of the
// HDL register primitives, which leaves the register powering up low.
bool vesk_register_param_not_given(const std::string& name, const std::string& value);
