#include "host_dni.h"

#include <algorithm>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "acf/acf.h"
#include "basex/basex.h"
#include "cfg/cfg.h"
#include "dcl/dcl.h"
#include "ddm/ddm.h"
#include "ddm/ddm_constraints.h"
#include "dms/dms.h"
#include "dms/dms_partitions.h"
#include "gtn/gtn.h"
#include "gtn/gtn_asgn.h"
#include "hdb/hdb.h"
#include "hdb/hdb_asgn.h"
#include "hdl/ddm_verilog_writer.h"
#include "mirv/mirv.h"
#include "nlutil_sweep.h"
#include "sgate/sgate_model.h"
#include "synth_m2g.h"
#include "tarn/tarn.h"
#include "vesk_rtl_stage.h"

namespace {

// The design's model: made by the host, as the outside flow makes it, and
// kept until the process ends (the stage holds a handle to it).
std::unique_ptr<DDM_DB>& host_dni_model() {
    static auto* model = new std::unique_ptr<DDM_DB>();
    return *model;
}

VESK_RTL_STAGE* host_dni_stage() { return VESK_RTL_STAGE::get_current_rtl_stage(false, false, false); }

int host_dni_result(Tcl_Interp* interp, bool ok, const char* step) {
    if (ok) return TCL_OK;
    Tcl_SetObjResult(interp, Tcl_NewStringObj((std::string(step) + " failed; see the messages above").c_str(), -1));
    return TCL_ERROR;
}

int host_dni_elaborate_ddm(ClientData, Tcl_Interp* interp, int objc, Tcl_Obj* const[]) {
    if (objc != 1) {
        Tcl_WrongNumArgs(interp, 1, nullptr, "");
        return TCL_ERROR;
    }
    VESK_RTL_STAGE* stage = host_dni_stage();
    return host_dni_result(interp, stage && stage->elaborate_ddm(), "the design-model elaboration");
}

// The project's settings that the post-elaboration reads on the model reach
// it as constraints, once per database: tile-IP settings on the instances
// their paths name, output-port message levels on the ports of the one
// occurrence their paths name, and secondary top-level entities on the
// database, with their tag.
void host_dni_place_post_elab_assignments(const DMS_DESIGN_HANDLE& design) {
    static const DDM_DB* placed = nullptr;
    HDB_NAMESPACE* global = MIRV_FRAMEWORK::get_mirv_instance()->get_global_namespace();
    DDM_DB* db = design.get_ddm_db();
    if (!global || !db || !db->get_top_module() || placed == db) return;
    placed = db;
    const std::string top = db->get_top_module()->get_name();
    for (const auto& a : global->get_global_section()->all_assignments()) {
        const HDB_CREATE_ASGN_INFO& info = a->info();
        if (info.variable == ACF_VARIABLE_TYPE_TILE_IP && !info.target.empty()) {
            // A path may leave out the top level ("|u1" for "|top|u1").
            if (ddm_place_path_constraint(db, info.target, info.variable, info.value) == 0)
                ddm_place_path_constraint(db, "|" + top + (info.target.starts_with('|') ? "" : "|") + info.target,
                                          info.variable, info.value);
        } else if (info.variable == ACF_VARIABLE_TYPE_CONNECTED_OUTPUT_PORT_MESSAGE_LEVEL && !info.target.empty()) {
            if (ddm_place_occurrence_constraint(db, info.target, info.variable, info.value) == 0)
                ddm_place_occurrence_constraint(db, "|" + top + (info.target.starts_with('|') ? "" : "|") + info.target,
                                                info.variable, info.value);
        } else if (info.variable == ACF_VARIABLE_TYPE_SECONDARY_ROOT) {
            DDM_CONSTRAINT* c = ddm_add_db_constraint(db, info.variable, info.value);
            const std::string tag = a->get_argument_value(ACF_ARGUMENT_TYPE_ORIGIN);
            if (!tag.empty()) c->set_property(acf_get_argument_zek_name(ACF_ARGUMENT_TYPE_ORIGIN), tag);
        }
    }
}

int host_dni_post_elab_ddm(ClientData, Tcl_Interp* interp, int objc, Tcl_Obj* const[]) {
    if (objc != 1) {
        Tcl_WrongNumArgs(interp, 1, nullptr, "");
        return TCL_ERROR;
    }
    VESK_RTL_STAGE* stage = host_dni_stage();
    if (stage) host_dni_place_post_elab_assignments(stage->get_dms_design());
    return host_dni_result(interp, stage && stage->post_elab_ddm(false), "the post-elaboration of the design model");
}

// The formal-verification scripts and hints after a stage of the flow,
// named by the one argument ("elaborated", "swept", ...).
int host_dni_generate_zek_hints(ClientData, Tcl_Interp* interp, int objc, Tcl_Obj* const objv[]) {
    if (objc != 2) {
        Tcl_WrongNumArgs(interp, 1, objv, "STAGE");
        return TCL_ERROR;
    }
    VESK_RTL_STAGE* stage = host_dni_stage();
    DMS_DESIGN_HANDLE design = stage ? stage->get_dms_design() : DMS_DESIGN_HANDLE();
    if (!design.get_ddm_db() || !design.get_ddm_db()->get_top_module()) {
        Tcl_SetObjResult(interp, Tcl_NewStringObj("there is no elaborated design model to write hints for", -1));
        return TCL_ERROR;
    }
    return host_dni_result(interp, stage->generate_dni_zek_hints(design, Tcl_GetString(objv[1])),
                           "the formal-verification hints of the design model");
}

// Technology mapping on the model, as the outside flow runs it before the
// model-to-gate conversion. A model holding what the mapper does not take
// stays unmapped (the stage warns) and the road goes on with it.
int host_dni_prima_techmap(ClientData, Tcl_Interp* interp, int objc, Tcl_Obj* const[]) {
    if (objc != 1) {
        Tcl_WrongNumArgs(interp, 1, nullptr, "");
        return TCL_ERROR;
    }
    VESK_RTL_STAGE* stage = host_dni_stage();
    if (!stage) return host_dni_result(interp, false, "the technology mapping of the design model");
    stage->prima_techmap();
    return TCL_OK;
}

// The sweep mode of the road: --dni-sweep-mode, else the fullest mode (the
// sweep lowers it to cross-module propagation without replication when
// nlutil_allow_module_replication is off).
NLUTIL_SWEEP_MODE& host_dni_sweep_mode() {
    static NLUTIL_SWEEP_MODE mode = NLUTIL_SWEEP_MODE_CROSS_MODULES_ALLOW_REPLICATION;
    return mode;
}

// Primitive instances of the design's own modules.
size_t host_dni_primitive_instances(const DDM_DB& db) {
    size_t count = 0;
    for (const DDM_MODULE* module : db.iter_modules())
        if (module->is_hierarchy())
            for (const DDM_INSTANCE* inst : module->iter_instances()) count += !inst->get_module()->is_hierarchy();
    return count;
}

// The partitions whose contents were imported into a database of their
// own (the top module is that database's), in the design's order.
std::vector<DMS_PARTITION_HANDLE> host_dni_imported_partitions(const DMS_DESIGN_HANDLE& design) {
    std::vector<DMS_PARTITION_HANDLE> out;
    for (const DMS_PARTITION_HANDLE& partition : design.partitions()) {
        DDM_DB* db = partition.get_ddm_db();
        DDM_MODULE* top = db ? db->get_top_module() : nullptr;
        if (db && db != design.get_ddm_db() && top && top->get_db() == db && top->is_hierarchy() &&
            !gtn_get_is_blackbox(top))
            out.push_back(partition);
    }
    return out;
}

// The project's keep and preserve assignments with a target reach the model
// as constraints on the objects their paths name, where the sweep reads them.
// A path that goes below an imported partition's instance names objects of
// the partition's own database: it is placed there, from that database's
// top module (the deepest such partition holds the objects).
void host_dni_place_keep_assignments(const DMS_DESIGN_HANDLE& design) {
    static const int keep_variables[] = {416, 466, 467, 579, 580, 671, 1701, 1703};
    HDB_NAMESPACE* global = MIRV_FRAMEWORK::get_mirv_instance()->get_global_namespace();
    DDM_DB* db = design.get_ddm_db();
    if (!global || !db) return;
    const std::vector<DMS_PARTITION_HANDLE> imported = host_dni_imported_partitions(design);
    for (const auto& a : global->get_global_section()->all_assignments()) {
        const HDB_CREATE_ASGN_INFO& info = a->info();
        if (info.target.empty() || std::find(std::begin(keep_variables), std::end(keep_variables), info.variable) ==
                                       std::end(keep_variables))
            continue;
        // The path below the design's top level: "|top|u1|x" -> "u1|x", as
        // partition paths are written.
        const size_t below_top = info.target.find('|', info.target.starts_with('|') ? 1 : 0);
        const std::string inside = below_top == std::string::npos ? std::string() : info.target.substr(below_top + 1);
        const DMS_PARTITION_HANDLE* holder = nullptr;
        size_t held = 0;
        for (const DMS_PARTITION_HANDLE& partition : imported) {
            std::string_view hpath = partition.get_partition_hpath();
            if (hpath.starts_with('|')) hpath.remove_prefix(1);
            if (!hpath.empty() && inside.size() > hpath.size() && inside.starts_with(hpath) &&
                inside[hpath.size()] == '|' && hpath.size() > held) {
                holder = &partition;
                held = hpath.size();
            }
        }
        if (!holder) {
            ddm_place_path_constraint(db, info.target, info.variable, info.value);
            continue;
        }
        DDM_DB* contents = holder->get_ddm_db();
        ddm_place_path_constraint(contents, "|" + contents->get_top_module()->get_name() + inside.substr(held),
                                  info.variable, info.value);
    }
}

int host_dni_sweep_ddm(ClientData, Tcl_Interp* interp, int objc, Tcl_Obj* const[]) {
    if (objc != 1) {
        Tcl_WrongNumArgs(interp, 1, nullptr, "");
        return TCL_ERROR;
    }
    VESK_RTL_STAGE* stage = host_dni_stage();
    if (!stage || !host_dni_model() || !host_dni_model()->get_top_module()) {
        Tcl_SetObjResult(interp, Tcl_NewStringObj("there is no elaborated design model to sweep", -1));
        return TCL_ERROR;
    }
    DMS_DESIGN_HANDLE design = stage->get_dms_design();
    size_t before = host_dni_primitive_instances(*host_dni_model());
    size_t after = 0;
    // Records, when the switches ask for them, go beside the design database.
    nlutil_set_sweep_records_run_folder(design, TARN_ROOT::get().get_lomb_service().get_root_dir());
    host_dni_place_keep_assignments(design);
    nlutil_sweep(design, host_dni_sweep_mode(), false);
    // An imported partition's contents are a database of their own, which
    // the design's sweep does not enter: each is swept below its own top
    // module, whose ports are the partition's boundary and stay.
    for (const DMS_PARTITION_HANDLE& partition : host_dni_imported_partitions(design)) {
        DMS_DESIGN_HANDLE contents(partition.get_ddm_db());
        before += host_dni_primitive_instances(*contents.get_ddm_db());
        nlutil_sweep(contents, host_dni_sweep_mode(), false);
        after += host_dni_primitive_instances(*contents.get_ddm_db());
    }
    after += host_dni_primitive_instances(*host_dni_model());
    // Through the interpreter's channel, in its place among the flow's lines.
    const std::string line = "torvane_syn: sweep mode " + std::to_string(host_dni_sweep_mode()) + " (" +
                             nlutil_sweep_mode_name(host_dni_sweep_mode()) + "): " + std::to_string(before - after) +
                             " of " + std::to_string(before) + " primitive instances removed\n";
    if (Tcl_Channel out = Tcl_GetStdChannel(TCL_STDOUT)) Tcl_WriteChars(out, line.data(), static_cast<int>(line.size()));
    return TCL_OK;
}

// The conversion of the outside flow: the top partition's gate netlist from
// the top module and every module below it (each instance of the design's
// own modules replaced by its module's conversion), stored as its "sgate_netlist" model and uniquified as the
// gate road uniquifies a partition. A failure leaves the partition without
// names or netlist.
int host_dni_convert_ddm(ClientData, Tcl_Interp* interp, int objc, Tcl_Obj* const[]) {
    if (objc != 1) {
        Tcl_WrongNumArgs(interp, 1, nullptr, "");
        return TCL_ERROR;
    }
    auto fail = [interp](const std::string& why) {
        Tcl_SetObjResult(interp, Tcl_NewStringObj(why.c_str(), -1));
        return TCL_ERROR;
    };
    VESK_RTL_STAGE* stage = host_dni_stage();
    DDM_MODULE* module = host_dni_model() ? host_dni_model()->get_top_module() : nullptr;
    TARN_DESIGN* design = TARN_ROOT::get().get_design();
    TARN_PARTITION* top = design ? design->get_top_partition() : nullptr;
    if (!stage || !module || !top) return fail("there is no elaborated design model to convert");
    if (design->partitions().size() != 1)
        return fail("the design-model road converts a design of one partition; this design has " +
                    std::to_string(design->partitions().size()));
    HDB_NAMESPACE* names = stage->create_converted_partition_names(*top, module->get_name());
    if (!names) return fail("the top partition has no instance to name its netlist below");
    std::string error;
    std::unique_ptr<CDB_SGATE_HIERARCHY> hierarchy = m2g_build_partition_netlist(module, names, &error);
    if (!hierarchy) {
        top->get_state().remove(TARN_PARTITION::NAMES_MODEL);
        return fail(error);
    }
    auto model = std::make_unique<CDB_SGATE_LOMB_MODEL>(hierarchy.release());
    stage->set_sgate_model_for_partition(*top, model.get());
    top->get_state().add("sgate_netlist", std::move(model));
    stage->set_partition_state(*top, VESK_RTL_STAGE::PARTITION_STATE::SOURCE);
    if (!stage->uniquify(*top)) return fail("the converted netlist of the top partition could not be uniquified");
    return TCL_OK;
}

int host_dni_write_ddm_verilog(ClientData, Tcl_Interp* interp, int objc, Tcl_Obj* const objv[]) {
    if (objc != 2) {
        Tcl_WrongNumArgs(interp, 1, objv, "FILE");
        return TCL_ERROR;
    }
    const std::string file = Tcl_GetString(objv[1]);
    std::string error;
    if (!host_dni_model() || !ddm_write_verilog_file(*host_dni_model(), file, &error)) {
        if (!host_dni_model()) error = "there is no design model";
        Tcl_SetObjResult(interp, Tcl_NewStringObj(("cannot write \"" + file + "\": " + error).c_str(), -1));
        return TCL_ERROR;
    }
    return TCL_OK;
}

// The assignments of the model's partitions (with their RTL parameters),
// pre-compiled components and IP cache: the target is argument 2, without
// its leading '|' (the root stays "|"); a PRE_COMPILED_MODULE's entry is
// named by its value, the entity.
void host_dni_copy_partition_assignments(HDB_NAMESPACE* global, DDM_DB* db) {
    static const int variables[] = {
        ACF_VARIABLE_TYPE_IP_RECORD_DB_DIRECTORY, ACF_VARIABLE_TYPE_PRE_COMPILED_MODULES, ACF_VARIABLE_TYPE_PARTITION,
        ACF_VARIABLE_TYPE_LOMB_FILE_PARTITION,    ACF_VARIABLE_TYPE_PRE_COMPILED_MODULE,  ACF_VARIABLE_TYPE_ENTITY_REBINDING,
        ACF_VARIABLE_TYPE_PRESERVE,               ACF_VARIABLE_TYPE_PARTIAL_RECONFIGURATION_PARTITION,
        ACF_VARIABLE_TYPE_PERIPHERY_REUSE_CORE,   ACF_VARIABLE_TYPE_RTL_PARAMETER};
    HDB_SECTION* section = global ? global->get_global_section() : nullptr;
    if (!section) return;
    GTN_ASGN_CACHE* cache = GTN_ASGN_MANAGER::get().get_asgn_cache(db);
    for (const auto& a : section->all_assignments()) {
        const int variable = a->get_acf_type();
        if (std::find(std::begin(variables), std::end(variables), variable) == std::end(variables)) continue;
        std::string target = a->get_target_str();
        if (target.size() > 1 && target[0] == '|') target.erase(0, 1);
        const std::string key = variable == ACF_VARIABLE_TYPE_PRE_COMPILED_MODULE ? a->get_value_str() : target;
        cache->add_assignment(variable, key, GTN_ASGN_CACHE::ASGN_INFO(a->get_value_str(), {{2, target}}));
    }
}

}  // namespace

void host_dni_enter_mode() { DCL_ENV::set_dni_mode(true); }

int host_dni_open_design(Tcl_Interp* interp, const std::string& ddm_verilog) {
    VESK_RTL_STAGE* stage = host_dni_stage();
    if (!stage) {
        Tcl_SetObjResult(interp, Tcl_NewStringObj("no synthesis stage for the design-model road", -1));
        return TCL_ERROR;
    }
    host_dni_model() = std::make_unique<DDM_DB>("design");
    DDM_DB* db = host_dni_model().get();
    // The outside flow hands over the project's top-level entity through
    // the model's assignment cache.
    HDB_NAMESPACE* global = MIRV_FRAMEWORK::get_mirv_instance()->get_global_namespace();
    if (HDB_OPTION* top = HDB_OPTION::get_global_option(global, ACF_VARIABLE_TYPE_ROOT))
        GTN_ASGN_MANAGER::get().get_asgn_cache(db)->add_assignment(ACF_VARIABLE_TYPE_ROOT, "",
                                                                   GTN_ASGN_CACHE::ASGN_INFO(top->get_value_str()));
    host_dni_copy_partition_assignments(global, db);
    // ... and its secondary top-level entities, each with its tag.
    for (const auto& a : global->get_global_section()->all_assignments())
        if (a->get_acf_type() == ACF_VARIABLE_TYPE_SECONDARY_ROOT) {
            std::map<int, std::string> args;
            if (std::string tag = a->get_argument_value(ACF_ARGUMENT_TYPE_ORIGIN); !tag.empty())
                args.emplace(ACF_ARGUMENT_TYPE_ORIGIN, tag);
            GTN_ASGN_MANAGER::get().get_asgn_cache(db)->add_assignment(
                ACF_VARIABLE_TYPE_SECONDARY_ROOT, "", GTN_ASGN_CACHE::ASGN_INFO(a->get_value_str(), std::move(args)));
        }
    stage->set_dms_design(DMS_DESIGN_HANDLE(db));
    // ... and the project's source files through the model, where the
    // analysis of this mode finds them.
    for (const auto& file : global->source_files())
        BASEX_DDM_WRAPPER::create_and_add_source_file(nullptr, file->get_filename(), hdb_type_to_fio_type(file->get_type()),
                                                      "", file->get_argument_value(BASEX_ARGUMENT_LIBRARY), "",
                                                      file->get_flags());
    Tcl_CreateObjCommand(interp, "elaborate_ddm", host_dni_elaborate_ddm, nullptr, nullptr);
    Tcl_CreateObjCommand(interp, "post_elab_ddm", host_dni_post_elab_ddm, nullptr, nullptr);
    Tcl_CreateObjCommand(interp, "prima_techmap", host_dni_prima_techmap, nullptr, nullptr);
    Tcl_CreateObjCommand(interp, "generate_dni_zek_hints", host_dni_generate_zek_hints, nullptr, nullptr);
    Tcl_CreateObjCommand(interp, "write_ddm_verilog", host_dni_write_ddm_verilog, nullptr, nullptr);
    Tcl_CreateObjCommand(interp, "sweep_ddm", host_dni_sweep_ddm, nullptr, nullptr);
    Tcl_CreateObjCommand(interp, "convert_ddm", host_dni_convert_ddm, nullptr, nullptr);
    Tcl_SetVar2Ex(interp, "::torvane_syn_ddm_verilog", nullptr, Tcl_NewStringObj(ddm_verilog.c_str(), -1),
                  TCL_GLOBAL_ONLY);
    return TCL_OK;
}

void host_dni_set_sweep_mode(int mode) { host_dni_sweep_mode() = static_cast<NLUTIL_SWEEP_MODE>(mode); }

std::string host_dni_flow_script(const std::string& step_procedure, const std::string& synthesis_steps,
                                 bool write_model, bool prima) {
    std::string script = step_procedure;
    script += "    step analyze_files\n    step elaborate_ddm\n    step post_elab_ddm\n    step sweep_ddm\n";
    if (prima) script += "    step prima_techmap\n";
    // The file name is data: it reaches the command through a variable.
    if (write_model) script += "    step write_ddm_verilog $::torvane_syn_ddm_verilog\n";
    script += "    step convert_ddm\n";
    script += "    step post_process_and_save_tarn_design -snapshot partitioned\n";
    script += synthesis_steps;
    return script;
}
