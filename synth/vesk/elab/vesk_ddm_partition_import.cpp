// Partitions whose contents come from partition database files (and
// PRESERVE assignments, recorded only): rounds of parameter application,
// incremental elaboration, extraction and import until no partition of the
// design is a black box; then the partition names are checked against the
// assignments and the partitions' RTL parameters applied.
#include <filesystem>
#include <memory>
#include <set>

#include "acf/acf.h"
#include "asgn/vesk_assignment_processor.h"
#include "ddm/ddm_constraint.h"
#include "ddm/ddm.h"
#include "dal/dal.h"
#include "elab/vesk_ddm_elab.h"
#include "elab/vesk_ddm_partitions.h"
#include "elab/vesk_ddm_partitions_internal.h"
#include "gen/gen.h"
#include "gtn/gtn.h"
#include "ndump/ndump.h"
#include "stage/vesk_msg.h"
#include "stage/vesk_msg_post.h"
#include "synth_nlutil.h"

namespace {

using IMPL = VESK_RTL_STAGE::IMPL;

// A new assignment processor for the stage's design; the caller deletes it.
VESK_ASSIGNMENT_PROCESSOR* new_assignment_processor(IMPL& impl) {
    TARN_DESIGN* design = impl.get_current_design();
    if (!design) VESK_INTERNAL_ERROR("design");
    return VESK_ASSIGNMENT_PROCESSOR::create(*design);
}

DDM_MODULE* top_of(const DMS_PARTITION_HANDLE& partition) {
    DDM_DB* db = partition.get_ddm_db();
    return db ? db->get_top_module() : nullptr;
}

// A partition without a top module counts as not being a black box. It therefore neither receives
// parameters nor keeps the rounds in vesk_process_pre_compiled_partitions going.
bool is_black_box_partition(const DMS_PARTITION_HANDLE& partition) {
    DDM_MODULE* top = top_of(partition);
    return top && gtn_get_is_blackbox(top);
}

// The names of the partitions whose top module is a black box.
std::set<std::string> black_box_partitions(const DMS_DESIGN_HANDLE& design) {
    std::set<std::string> names;
    for (const DMS_PARTITION_HANDLE& p : design.partitions())
        if (is_black_box_partition(p)) names.insert(p.get_partition_name());
    return names;
}

// What the assignment processor applies to a partition's top module: the
// design's parameter statements, and the RTL_PARAMETER assignments
// ("NAME=VALUE") grouped by target, each group applied at most once per call.
struct PARTITION_PARAMETERS {
    std::vector<VESK_ASGN_STATEMENT> statements;
    std::vector<VESK_ASGN_STATEMENT> rtl_parameters;
    // These pointers, and those in groups, aim at elements of the two vectors above. Moving the
    // struct keeps them valid because the vectors hand over their storage; copying it, or adding
    // to the vectors later, would leave them aimed at the wrong or at freed elements.
    std::vector<const VESK_ASGN_STATEMENT*> parameters;  // into statements
    VESK_RTL_PARAMETER_STATEMENTS groups;                 // into rtl_parameters
};

PARTITION_PARAMETERS collect_partition_parameters(DDM_DB* db) {
    PARTITION_PARAMETERS out;
    for (const DDM_CONSTRAINT_STMT* stmt : ddm_iter_constraint_stmts(db)) {
        if (stmt->get_type() != DCL_CONSTRAINT_STMT_PARAMETER) continue;
        VESK_ASGN_STATEMENT s;
        s.type = stmt->get_type();
        std::string value;
        if (stmt->get_string_arg("value", &value)) s.value = value;
        stmt->get_string_arg("-name", &s.name);
        stmt->get_string_arg("-to", &s.to);
        s.file = stmt->get_file_name();
        s.line = stmt->get_file_lineno();
        out.statements.push_back(std::move(s));
    }
    vesk_foreach_assignment(db, ACF_VARIABLE_TYPE_RTL_PARAMETER,
                            [&](const std::string&, const GTN_ASGN_CACHE::ASGN_INFO& info) {
                                VESK_ASGN_STATEMENT s;
                                s.value = info.get_string_value();
                                s.to = vesk_assignment_target(info);
                                out.rtl_parameters.push_back(std::move(s));
                                return true;
                            });
    // The vectors are complete: the pointers into them stay valid.
    for (const VESK_ASGN_STATEMENT& s : out.statements) out.parameters.push_back(&s);
    // Statements are grouped by target path, so two assignments to u1 and one to u2 give two
    // groups, holding two pointers and one. An assignment without a target lands in the group of
    // the empty path. The first half of a group is the flag that
    // apply_partition_parameter_assignments tests before it applies the group.
    for (const VESK_ASGN_STATEMENT& s : out.rtl_parameters) out.groups[s.to].second.push_back(&s);
    return out;
}

// Fills the stage's table of sources, keyed by hierarchy path. The PRESERVE pass comes second and
// adds only paths that are still free, so a database file wins when both name the same path. Of
// two database files for one path, the later replaces the earlier.
void collect_partition_source_assignments(IMPL& impl) {
    const DMS_DESIGN_HANDLE design = vesk_ddm_design(impl);
    DDM_DB* db = design.get_ddm_db();
    auto& sources = vesk_ddm_partition_tables(impl).partition_sources;
    vesk_foreach_assignment(db, ACF_VARIABLE_TYPE_LOMB_FILE_PARTITION,
                            [&](const std::string&, const GTN_ASGN_CACHE::ASGN_INFO& info) {
                                const std::string target = vesk_assignment_target(info);
                                const std::string& file = info.get_string_value();
                                bool done = false;
                                // The root partition needs no import in the rounds: its file is
                                // only registered and set on the top partition, and done is set so
                                // that import_lomb_file_partitions passes the record by.
                                if (target == "|") {
                                    vesk_post(VESK_MSG::IVESK_USING_LOMB_SOURCE_FILE_FOR_ROOT_PARTITION(file));
                                    vesk_register_imported_lomb_db(db, file);
                                    design.get_top_partition().set_lomb_file(file);
                                    done = true;
                                }
                                vesk_debug_msg(2, "Found LOMB_FILE_PARTITION assignment %s for hpath %s",
                                               file.c_str(), target.c_str());
                                sources[target] = {VESK_PARTITION_SOURCE_LOMB_FILE_PARTITION, target, file, done};
                                return true;
                            });
    vesk_foreach_assignment(db, ACF_VARIABLE_TYPE_PRESERVE, [&](const std::string&, const GTN_ASGN_CACHE::ASGN_INFO& info) {
        const std::string target = vesk_assignment_target(info);
        const std::string& value = info.get_string_value();
        vesk_debug_msg(2, "Found PRESERVE partition assignment %s for hpath %s", value.c_str(), target.c_str());
        vesk_post(VESK_MSG::WVESK_PRESERVE_NOT_SUPPORTED_IN_DNI(target));
        if (!sources.count(target)) {
            // Recorded as done, so no import is tried for it. The record still matters:
            // apply_black_box_partition_parameters takes a partition as imported when its path has
            // a record of either kind.
            sources[target] = {VESK_PARTITION_SOURCE_PRESERVE, target, value, true};
        } else {
            vesk_debug_msg(2,
                           "Skip setting partition PRESERVE for partition %s hpath %s because it already is recorded "
                           "with a different assignment",
                           value.c_str(), target.c_str());
        }
        return true;
    });
}

void apply_black_box_partition_parameters(IMPL& impl, PARTITION_PARAMETERS& parameters) {
    const DMS_DESIGN_HANDLE design = vesk_ddm_design(impl);
    const auto& sources = vesk_ddm_partition_tables(impl).partition_sources;
    const DMS_PARTITION_HANDLE top_partition = design.get_top_partition();
    std::unique_ptr<VESK_ASSIGNMENT_PROCESSOR> processor;
    for (const DMS_PARTITION_HANDLE& p : design.partitions()) {
        DDM_MODULE* top = top_of(p);
        if (!top || !gtn_get_is_blackbox(top)) continue;
        const std::string hpath = nlutil_get_first_hpath(top);
        const bool is_top = p == top_partition;
        const DMS_PARTITION_HANDLE parent = is_top ? DMS_PARTITION_HANDLE() : p.get_parent();
        const bool parent_imported = !is_top && parent.is_valid() && parent.get_convert_from().has_value();
        // A partition counts as imported once its contents were converted from a file, and also
        // before that, when a source is merely recorded for its path. In a first round the record
        // can be the only sign, since import_lomb_file_partitions runs at the end of the round.
        const bool imported = p.get_convert_from().has_value() || sources.count(hpath);
        const bool parent_is_top = !is_top && parent.is_valid() && parent == top_partition;
        vesk_debug_msg(2, "Parameters of black-box partition %s at %s (top %d, imported %d, parent imported %d)",
                       p.get_partition_name().c_str(), hpath.c_str(), is_top, imported, parent_imported);
        if (!processor) processor.reset(new_assignment_processor(impl));
        // The groups object is the same one through all the rounds, so what is noted in it for a
        // group in one round is still there in the next and in the final
        // apply_partition_parameter_assignments.
        processor->import_rtl_parameters_for_module(p.get_partition_name(), hpath, is_top, imported, parent_imported,
                                                    parent_is_top, top, design.get_ddm_db(), parameters.parameters,
                                                    parameters.groups);
    }
}

DCL_RESULT import_one_lomb_file(IMPL& impl, VESK_PARTITION_SOURCE_RECORD& record, const std::string& name) {
    const DMS_DESIGN_HANDLE design = vesk_ddm_design(impl);
    // The scope closes the sandbox on each return below, the early ones included. It must outlive
    // import_partition, because source names a path inside the sandbox.
    VESK_SANDBOX_SCOPE sandbox;
    DCL_RESULT made = sandbox.create();
    if (!made) return made;
    // The comparison is exact, dot and case included: ip/a.lomb passes, while ip/a.LOMB and
    // a.lomb.bak are refused before anything is unpacked.
    if (std::filesystem::path(record.value).extension() != ".lomb")
        return DCL_ERROR("Invalid lomb_file_partition specified");
    vesk_post(VESK_MSG::IVESK_USING_LOMB_SOURCE_FILE_FOR_NON_ROOT_PARTITION(record.value, name));
    DMS_PATH source;
    DCL_RESULT converted = vesk_unpack_and_convert_lomb(sandbox, record.value, false, &source);
    if (!converted) return converted;
    DCL_RESULT imported = CDMS::import_partition(CDMS::get_sandbox(design), source, name, "", {});
    if (!imported) return imported;
    DCL_RESULT verified = design.verify_setup();
    if (!verified) return verified;
    // Set only after the import and the check of the setup have both succeeded; an error on the
    // way leaves the record open.
    record.done = true;
    DMS_PARTITION_HANDLE partition = design.get_partition(name);
    partition.set_lomb_file(record.value);
    vesk_register_imported_lomb_db(partition.get_ddm_db(), record.value);
    return DCL_RESULT::success();
}

DCL_RESULT import_lomb_file_partitions(IMPL& impl) {
    const DMS_DESIGN_HANDLE design = vesk_ddm_design(impl);
    VESK_DDM_PARTITION_TABLES& tables = vesk_ddm_partition_tables(impl);
    for (auto& [hpath, record] : tables.partition_sources) {
        if (record.done) continue;
        // run_round calls the extraction before this step, and a recorded path that still has no
        // name in the table ends the whole step with an error rather than being passed over.
        auto named = tables.partition_name_by_hpath.find(record.hpath);
        if (named == tables.partition_name_by_hpath.end())
            return vesk_dcl_error_from_msg(VESK_MSG::EVESK_INVALID_TARGET_OF_LOMB_PRESERVE_EMPTY(record.hpath));
        const std::string name = named->second;
        DMS_PARTITION_HANDLE partition = design.get_partition(name);
        if (!partition.is_valid()) continue;
        DDM_MODULE* top = top_of(partition);
        // Contents that were already converted and are no black box are kept, and the assignment
        // is ignored with a warning. Marking the record done keeps the warning from being repeated
        // in later rounds.
        if (partition.get_convert_from() && top && !gtn_get_is_blackbox(top)) {
            MSG_POST* warning = VESK_MSG::WVESK_IGNORE_LOMB_FILE_PARTITION_ASSIGNMENT(record.value, record.hpath);
            if (warning) vesk_add_module_msg_location(warning, top);
            vesk_post(warning);
            record.done = true;
            continue;
        }
        DCL_RESULT imported = import_one_lomb_file(impl, record, name);
        if (!imported) return imported;
    }
    return DCL_RESULT::success();
}

DCL_RESULT check_partition_names_against_assignments(IMPL& impl) {
    const DMS_DESIGN_HANDLE design = vesk_ddm_design(impl);
    const auto& names = vesk_ddm_partition_tables(impl).partition_name_by_hpath;
    for (const DMS_PARTITION_HANDLE& p : design.partitions()) {
        // A path without a table entry is accepted. If the table holds u1 under the name a and the
        // design has a partition b at u1, the names differ and the error names both, b first.
        auto it = names.find(p.get_partition_hpath());
        if (it == names.end() || it->second == p.get_partition_name()) continue;
        return DCL_ERROR("The partitions: '" + p.get_partition_name() + "' and '" + it->second +
                         "' target the same hpath: '" + p.get_partition_hpath() +
                         "'. Rename the partition in the implementation revision to match the base revision.");
    }
    return DCL_RESULT::success();
}

bool is_root_of_partition(const DMS_DESIGN_HANDLE& design, const std::string& hpath) {
    const DCL_HIER_OBJECT_STRING_REP wanted(5, "", hpath, '|');
    for (const DMS_PARTITION_HANDLE& p : design.partitions())
        if (DCL_HIER_OBJECT_STRING_REP(5, "", p.get_partition_hpath(), '|').get_levels() == wanted.get_levels())
            return true;
    return false;
}

DCL_RESULT apply_partition_parameter_assignments(IMPL& impl, PARTITION_PARAMETERS& parameters) {
    const DMS_DESIGN_HANDLE design = vesk_ddm_design(impl);
    DDM_DB* db = design.get_ddm_db();
    if (!db->get_top_module()) return DCL_RESULT::success();
    const std::string top = db->get_top_module()->get_name();
    DAL_NETLIST netlist = DAL_MANAGER().find_or_init_netlist(design);
    for (const auto& [hpath, name] : vesk_ddm_partition_tables(impl).partition_name_by_hpath) {
        const std::optional<DAL_OBJECT> object = netlist.find_object(vesk_instance_id(top, hpath));
        // Each path in the table must name an instance in the netlist and also be the root of a
        // partition; the first that fails either test ends the step. The test comes before the
        // search for parameters, so a path without any parameters is checked as well.
        if (!object || !is_root_of_partition(design, hpath)) {
            vesk_post(VESK_MSG::EVESK_NO_MATCH_PARTITION_ASSIGNMENT(hpath));
            return DCL_ERROR("Failed to extract hpath '" + hpath + "'");
        }
        auto group = parameters.groups.find(hpath);
        if (group == parameters.groups.end() || group->second.first) continue;
        DDM_MODULE* module = object->get_instance()->get_module();
        // The processor is a temporary, deleted at the end of this statement, so each partition
        // gets its own. The empty list leaves out the design's parameter statements: only the
        // RTL_PARAMETER groups count in this final pass.
        std::unique_ptr<VESK_ASSIGNMENT_PROCESSOR>(new_assignment_processor(impl))
            ->import_rtl_parameters_for_module(name, hpath, false, false, false, false, module,
                                               module ? module->get_db() : nullptr, {}, parameters.groups);
    }
    return DCL_RESULT::success();
}

std::string joined(const std::set<std::string>& names) {
    std::string text;
    for (const std::string& n : names) text += (text.empty() ? "" : ", ") + n;
    return text;
}

// One round: parameters, incremental elaboration, extraction, import.
DCL_RESULT run_round(IMPL& impl, PARTITION_PARAMETERS& parameters) {
    // Parameters go first so that the elaboration that follows works with them. The import comes
    // last because it finds partitions by the names in the table. The first failing step ends the
    // round.
    apply_black_box_partition_parameters(impl, parameters);
    DCL_RESULT step = vesk_incremental_elaborate(impl);
    if (!step) return step;
    step = vesk_extract_partitions(impl);
    if (!step) return step;
    return import_lomb_file_partitions(impl);
}

}  // namespace

VESK_DDM_PARTITION_TABLES& vesk_ddm_partition_tables(IMPL& impl) {
    if (!impl.m_ddm_partition_tables) impl.m_ddm_partition_tables = std::make_shared<VESK_DDM_PARTITION_TABLES>();
    return *impl.m_ddm_partition_tables;
}

DCL_RESULT vesk_unpack_and_convert_lomb(VESK_SANDBOX_SCOPE& sandbox, const std::string& file, bool sgate,
                                        DMS_PATH* source) {
    const std::string name = "_lomb_root";
    // A relative file name is taken from the project's folder.
    std::filesystem::path path(file);
    const std::string project = gen_get_project_dir_path();
    // With the project in /work, ip/a.lomb becomes /work/ip/a.lomb. An absolute name is kept, and
    // so is a relative one when there is no project folder.
    if (path.is_relative() && !project.empty()) path = std::filesystem::path(project) / path;
    // Each step runs only if the one before succeeded, so step ends up holding the first failure,
    // whose text and identity go into the returned error. The output source is written only on
    // success.
    DCL_RESULT step = sandbox.get().unarchive(path.string(), name);
    if (step) step = DTU::open_lomb(sandbox.get(), name);
    if (step) step = sgate ? DTU::convert_sgate_lomb(sandbox.get(), name) : DTU::convert_lomb(sandbox.get(), name, true);
    if (!step)
        return DCL_ERROR("Cannot import partition database file " + path.string() + ": " + step.error().get_message(),
                         step.error().get_identity());
    const DMS_DESIGN_HANDLE converted = sandbox.get().get_design();
    if (vesk_imported_db_dumps_on()) dump_ddm_db(converted.get_ddm_db(), "lomb_abstract.ddm", true);
    *source = DMS_PATH(sandbox.get().get_path(), "design");
    return DCL_RESULT::success();
}

DCL_RESULT vesk_process_pre_compiled_partitions(IMPL& impl) {
    GEN_PROFILER profile(VESK_COMPONENT_TAG, "process_pre_compiled_partitions");
    const DMS_DESIGN_HANDLE design = vesk_ddm_design(impl);
    collect_partition_source_assignments(impl);
    PARTITION_PARAMETERS parameters = collect_partition_parameters(design.get_ddm_db());
    // A round must resolve some black box: a partition left as one by a
    // round that changed nothing (a PRESERVE on a black box, a database
    // file for a partition the design does not have) would never resolve.
    std::set<std::string> before = black_box_partitions(design);
    // At least one round runs even when no partition is a black box at the start, since extraction
    // and the import of recorded files happen inside it.
    for (;;) {
        DCL_RESULT round = run_round(impl, parameters);
        if (!round) return round;
        const std::set<std::string> after = black_box_partitions(design);
        // Tested before the comparison below, since a design with no black boxes before and after
        // the round has two equal, empty sets and would otherwise end in the error. With {a, b}
        // before and {b} after there is another round; if {b} is left again, the error names b.
        if (after.empty()) break;
        if (after == before)
            return DCL_ERROR("Partition(s) " + joined(after) +
                             " still have no contents: they are neither elaborated from source nor imported from a "
                             "partition database file");
        before = after;
    }
    DCL_RESULT checked = check_partition_names_against_assignments(impl);
    if (!checked) return checked;
    return apply_partition_parameter_assignments(impl, parameters);
}
