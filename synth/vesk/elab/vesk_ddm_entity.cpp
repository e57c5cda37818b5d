// One design unit into the design model: HDL units through the HDL front
// end into the design's database, then the new modules' WYSIWYG cells,
// primitives, protected clock enables and names.
#include <algorithm>
#include <memory>

#include "basex/basex.h"
#include "dcl/dcl.h"
#include "ddm/ddm.h"
#include "dms/dms.h"
#include "basex/basex_elab_info.h"
#include "elab/vesk_ddm_elab.h"
#include "elab/vesk_ddm_panels.h"
#include "gen/gen.h"
#include "gtn/gtn.h"
#include "hdl/ddm_yosys_json.h"
#include "hdl/hdl_elaborate.h"
#include "map/vesk_ddm_wysiwyg.h"
#include "map/vesk_primitive_mapper.h"
#include "map/vesk_wysiwyg_mapper.h"
#include "sgate/sgate.h"
#include "stage/vesk_msg.h"
#include "stage/vesk_rtl_stage_impl.h"
#include "stage/vesk_utils.h"
#include "synth_nlutil.h"

namespace {

using IMPL = VESK_RTL_STAGE::IMPL;

void post_error(const std::string& text, const std::string& cause) {
    vesk_post(vesk_dcl_error_to_msg(DCL_ERROR(text, 0, cause.empty() ? nullptr : std::make_shared<DCL_ERROR>(cause))));
}

// The HDL front end: yosys elaborates the entity from its library's sources
// (VHDL units through ghdl first) and the modules of its netlist join the
// design's database. The hierarchies of the secondary top-level entities
// join it beside the top's. A black box named like the entity (its entity
// found after an earlier elaboration left it undefined) takes the
// definition in place, so that its instances stay.
bool elaborate_hdl_entity(IMPL& impl, DDM_MODULE* module, BASEX_ENTITY* entity,
                          const std::vector<BASEX_ENTITY*>& secondary_tops, std::vector<DDM_MODULE*>& new_modules,
                          DDM_MODULE** elaborated) {
    const std::string name = entity->get_name();
    DDM_DB* db = module ? module->get_db() : impl.get_dms_design().get_ddm_db();
    // A black box of the entity takes the definition in place: the one named
    // like it, or a copy for the parameter values its instances give (the
    // worklist made those, under names of their own).
    DDM_MODULE* fill = module && gtn_get_is_blackbox(module) &&
                               (db->find_local_module(name) == module || gtn_get_entity_name(module) == name)
                           ? module
                           : nullptr;
    // The instances' parameter values go to the front end; the worklist
    // grouped the instances by them, and an instance made since with other
    // values cannot share the module.
    std::vector<std::pair<std::string, std::string>> parameters;
    if (fill) {
        const DDM_INSTANCE* first = nullptr;
        for (DDM_INSTANCE* inst : fill->iter_instances_of()) {
            std::vector<std::pair<std::string, std::string>> values;
            for (const DDM_PARAM_HANDLE& p : inst->get_user_param_handles())
                if (p.is_valid() && !p.value_is_default()) values.emplace_back(p.get_name(), p.get_as_string().value_or(""));
            std::sort(values.begin(), values.end());
            if (!first) {
                first = inst;
                parameters = std::move(values);
            } else if (values != parameters) {
                post_error("Design-model elaboration of entity \"" + name + "\" failed",
                           "instances \"" + nlutil_get_first_hpath(first) + "\" and \"" + nlutil_get_first_hpath(inst) +
                               "\" of one module give different parameter values");
                return false;
            }
        }
    }
    auto load = [&](BASEX_ENTITY* unit, DDM_MODULE* into) {
        HDL_ELAB_REQUEST request;
        vesk_fill_elab_request_sources(request, unit);
        if (into) request.parameters = parameters;
        request.model_rams = vesk_ddm_ram_inference_on();
        request.device_cell_port = vesk_device_cell_port_direction;
        std::string error;
        const size_t first_new = new_modules.size();
        DDM_MODULE_SOURCE_ATTRIBUTES attributes;
        if (!ddm_load_hdl_into(request, *db, &new_modules, &error, into, &attributes)) {
            post_error("Design-model elaboration of entity \"" + unit->get_name() + "\" failed", error);
            return false;
        }
        for (const auto& [made, settings] : attributes) vesk_set_ddm_source_attribute_properties(made, settings);
        for (size_t i = first_new; i < new_modules.size(); ++i)
            if (!gtn_get_is_blackbox(new_modules[i]))
                new_modules[i]->set_property(VESK_DDM_SOURCE_FORMAT_PROPERTY, static_cast<int>(unit->get_type()));
        return true;
    };
    if (!load(entity, fill)) return false;
    for (BASEX_ENTITY* second : secondary_tops)
        if (second && !load(second, nullptr)) return false;
    *elaborated = fill ? fill : db->find_local_module(name);
    // A VHDL entity's module keeps the case of its declaration.
    if (!*elaborated && entity->get_type() == BASEX_DESIGN_UNIT_VHDL)
        for (DDM_MODULE* m : db->iter_modules())
            if (m->is_hierarchy() && gen_tolower(m->get_name()) == gen_tolower(name)) *elaborated = m;
    if (!module && !db->get_top_module()) db->set_top_module(*elaborated);
    return *elaborated != nullptr;
}

// A module whose instances are all design-model gates or user modules
// holds no WYSIWYG cell or HDL primitive to map.
bool has_cells_to_map(const DDM_MODULE* module) {
    DDM_LIBRARY_MANAGER* library = dms_get_lib_manager();
    for (DDM_INSTANCE* inst : module->iter_instances()) {
        const DDM_MODULE* cell = inst->get_module();
        if (cell && !cell->is_hierarchy() && !(library && library->is_lib_cell(cell))) return true;
    }
    return false;
}

// Registers whose clock enable the user drives keep it.
void mark_protected_clock_enables(DDM_MODULE* module) {
    for (DDM_INSTANCE* inst : module->iter_instances()) {
        if (gtn_get_sgate_type(inst) != CDB_SGATE_DFF_ENUM) continue;
        DDM_INST_PORT* enable = nlutil_get_dff_ena(inst);
        bool value = false;
        if (enable && enable->get_net() && !nlutil_is_const(enable, &value))
            gtn_set_has_protect_user_clock_enables(inst, true);
    }
}

bool post_process_new_ddm_modules(IMPL& impl, const std::vector<DDM_MODULE*>& new_modules) {
    std::unique_ptr<VESK_PRIMITIVE_MAPPER_FLOW> flow(VESK_PRIMITIVE_MAPPER_FLOW::create("default"));
    VESK_PRIMITIVE_MAPPER_CONTEXT context;
    context.family = static_cast<DEV_FAMILY_ENUM>(impl.get_family());
    context.from_design_model = true;
    flow->initialize(context);
    bool ok = true;
    for (DDM_MODULE* module : new_modules) {
        // A black box has no entity yet: the worklist looks for it.
        if (gtn_get_is_blackbox(module)) continue;
        BASEX_ENTITY* entity =
            BASEX_DDM_WRAPPER::get_entity(gtn_get_entity_name(module), gtn_get_library_name(module), false);
        const bool mapped = !has_cells_to_map(module) ||
                            vesk_process_ddm_wysiwygs_and_primitives(impl, module, flow.get(), entity);
        mark_protected_clock_enables(module);
        const bool names_ok = vesk_check_ddm_module_names(module);
        ok = ok && mapped && names_ok;
    }
    return ok;
}

// A design unit of a kind the model is not elaborated from: the error at its
// file, and the module becomes an undefined entity (without further messages).
bool refuse_source_kind(IMPL& impl, DDM_MODULE* module, BASEX_ENTITY* entity, const char* kind) {
    MSG_POST* message = VESK_MSG::EVESK_UNSUPPORTED_LANGUAGE_FOR_DNI_FLOW(entity->get_name(), kind);
    if (BASEX_SRC_FILE* file = entity->get_file()) nlutil_add_msg_location(message, file->get_filename(), 0);
    vesk_post(message);
    vesk_ddm_record_undefined_entity(impl, module, nullptr, false);
    return false;
}

}  // namespace

DDM_MODULE* vesk_elaborate_ddm_entity(IMPL& impl, DDM_MODULE* module, BASEX_ENTITY* entity,
                                      const std::vector<BASEX_ENTITY*>& secondary_tops,
                                      std::vector<DDM_MODULE*>& new_modules, bool* ok_out) {
    if (impl.get_dms_design().expired()) VESK_INTERNAL_ERROR("!dms_design.expired()");
    bool ok = true;
    DDM_MODULE* elaborated = nullptr;
    std::vector<DDM_MODULE*> made;
    switch (entity->get_type()) {
    case BASEX_DESIGN_UNIT_VHDL:
    case BASEX_DESIGN_UNIT_VERILOG:
        ok = elaborate_hdl_entity(impl, module, entity, secondary_tops, made, &elaborated);
        break;
    case BASEX_DESIGN_UNIT_BLOCK_DIAGRAM:
        ok = refuse_source_kind(impl, module, entity, "BDF");
        break;
    case BASEX_DESIGN_UNIT_TDF:
        // TRELL text design files have no parser here (analysis already
        // refuses them in design-interface mode).
        ok = refuse_source_kind(impl, module, entity, "TDF");
        break;
    case BASEX_DESIGN_UNIT_LOMB: VESK_INTERNAL_ERROR("LOMB is not supported for DDM flow");
    default: VESK_INTERNAL_ERROR("Unexpected entity type");
    }
    DDM_MODULE* result = ok ? elaborated : nullptr;
    new_modules.insert(new_modules.end(), made.begin(), made.end());
    if (ok) {
        ok = post_process_new_ddm_modules(impl, made);
        if (ok && !impl.lint() && !result) VESK_INTERNAL_ERROR("!success || get_lint_flag() || module");
    }
    *ok_out = ok;
    return result;
}
