// Elaboration services: parameter and LPM_HINT assignments, block
// assignments and names models, report panels, small stage services.
#include <algorithm>
#include <cstdio>
#include <iterator>
#include <list>
#include <set>
#include <filesystem>
#include <fstream>
#include <map>
#include <tuple>

#include <unistd.h>

#include "acf/acf.h"
#include "basex/basex.h"
#include "cfg/cfg.h"
#include "gen/gen.h"
#include "gtn/gtn.h"
#include "hdb/hdb.h"
#include "hdb/hdb_asgn.h"
#include "hdb/hdb_asgn_support.h"
#include "hdb/hdb_hpath.h"
#include "hdb/hdb_model.h"
#include "mirv/mirv.h"
#include "msg/msg.h"
#include "rdb/rdb.h"
#include "ddm/ddm.h"
#include "sgate/sgate.h"
#include "sutil/sutil_flow_support.h"
#include "sutil/sutil_plexun.h"
#include "sutil/sutil_report_location.h"
#include "synth_nlutil.h"
#include "vesk_exe_interface.h"
#include "tamxi/tamxi.h"
#include "tarn/tarn.h"
#include "tst/tst.h"
#include "elab/vesk_elab_internal.h"
#include "elab/vesk_elab_support.h"
#include "stage/vesk_elaboration_helper.h"
#include "stage/vesk_msg.h"
#include "stage/vesk_rtl_stage_impl.h"
#include "stage/vesk_utils.h"

VESK_ELAB_INFO::VESK_ELAB_INFO() = default;
VESK_ELAB_INFO::~VESK_ELAB_INFO() = default;

// Takes ownership of the raw pointer through the hierarchy member's reset, which lets go of
// whatever was held before, so the caller must not delete it afterwards. The result is true for
// every argument, null included, and carries no information about the hierarchy.
bool VESK_ELAB_INFO::adopt_sgate_hierarchy(CDB_SGATE_HIERARCHY* elaborated) {
    hierarchy.reset(elaborated);
    return true;
}

namespace {

// Only spaces and tabs count as blanks here, so a newline at either end stays. A string made up of
// blanks alone gives an empty string, which the LPM_HINT parser relies on to spot a missing name
// or value.
std::string trim_blanks(const std::string& s) {
    size_t b = s.find_first_not_of(" \t");
    if (b == std::string::npos) return {};
    size_t e = s.find_last_not_of(" \t");
    return s.substr(b, e - b + 1);
}

// Split at one separator, each piece trimmed of blanks and tabs; empty
// pieces are kept.
std::vector<std::string> split_trimmed(const std::string& s, char sep) {
    std::vector<std::string> out;
    // The loop pushes one piece per separator plus one for the tail, so n separators give n + 1
    // pieces: "a, ,b" split at ',' gives "a", "" and "b". An empty string gives a single empty
    // piece, not an empty list.
    size_t start = 0;
    for (;;) {
        size_t p = s.find(sep, start);
        out.push_back(trim_blanks(s.substr(start, p == std::string::npos ? std::string::npos : p - start)));
        if (p == std::string::npos) break;
        start = p + 1;
    }
    return out;
}

// The instance's path relative to the root of its namespace.
std::string relative_target(HDB_INSTANCE_NAME* iname) {
    HDB_INSTANCE_NAME* root = iname->get_namespace()->get_root();
    // The root itself has the empty path as its target, and leaving here keeps it out of the
    // prefix arithmetic below.
    if (iname == root) return {};
    std::string root_path = root->get_short_hpath(HDB_HPATH_FORMAT_SHORT);
    std::string target = iname->get_short_hpath(HDB_HPATH_FORMAT_SHORT);
    // With no usable root path there is no prefix to cut, only the leading bar: "|a|b" becomes
    // "a|b". A lone "|" is returned as it is because of the size test.
    if (root_path.empty() || root_path == "|") return target.size() > 1 && target[0] == '|' ? target.substr(1) : target;
    if (target.find(root_path) != 0) VESK_INTERNAL_ERROR("target.find(root_path) == 0");
    // The extra 1 skips the bar after the root's path: with root "|top" and target "|top|u1" the
    // cut is at 5 and leaves "u1". The min keeps the position inside the string when both paths
    // are equal, where substr would otherwise throw out_of_range.
    return target.substr(std::min(target.size(), root_path.size() + 1));
}

// An assignment that src makes, marked as made by the system and applied to
// the instance (once).
HDB_ASSIGNMENT* make_system_assignment(HDB_SOURCE_COMPONENT* src, HDB_INSTANCE_NAME* iname,
                                       const HDB_CREATE_ASGN_INFO& info) {
    // A missing source component and a refused assignment end in the same internal error, so
    // callers use the returned pointer without testing it.
    HDB_ASSIGNMENT* a = src ? src->create_assignment(info) : nullptr;
    if (!a) VESK_INTERNAL_ERROR("assignment != nullptr");
    // The option is what ties the assignment to the instance. It is made only if the assignment
    // does not target the instance yet, since creating the assignment may already have done so.
    if (!hdb_is_target_of(iname, a)) a->create_option(nullptr, iname);
    a->set_flag(HDB_ASSIGNMENT::FLAG_SYSTEM_MADE);
    return a;
}

// An assignment made by src for the instance, with its option on the
// instance and flags 5 and 18.
void create_instance_parameter_assignment(HDB_SOURCE_COMPONENT* src, HDB_INSTANCE_NAME* iname, int variable,
                                          const std::string& name, const std::string& value,
                                          const std::string& target) {
    HDB_CREATE_ASGN_INFO info;
    info.section_kind = ACF_SECTION_TYPE_ENTITY;
    info.variable = variable;
    info.parameter_name = name;
    info.is_parameter = true;
    info.value = value;
    info.target = target;
    // FLAG_18 is added only on this path. Assignments made directly through
    // make_system_assignment, such as those for init_file and for generator parameters, carry the
    // system-made flag alone.
    make_system_assignment(src, iname, info)->set_flag(HDB_ASSIGNMENT::FLAG_18);
}

std::map<VESK_RTL_STAGE::IMPL*, std::vector<std::unique_ptr<VESK_UNDEFINED_ENTITY_INFO>>>& undefined_lists() {
    // One list per stage implementation, keyed by its address and built on first use. A std::map
    // keeps references to its elements valid while other keys are inserted, so a caller may hold
    // on to a list while another stage gets its own.
    static std::map<VESK_RTL_STAGE::IMPL*, std::vector<std::unique_ptr<VESK_UNDEFINED_ENTITY_INFO>>> lists;
    return lists;
}

}  // namespace

namespace SYNTH::VESK {

// Appends the NAME=VALUE pairs of a hint to pairs in the order written. On a syntax error it posts
// a message and returns false, but the pairs read before the bad piece stay in the vector, so a
// caller must look at the result before using them.
bool parse_lpm_hint(const std::string& hint, std::vector<std::pair<std::string, std::string>>& pairs) {
    // Text without '=' or of at most four characters is taken as a hint that sets nothing: it
    // succeeds and adds no pair.
    if (hint.size() <= 4 || hint.find('=') == std::string::npos) return true;
    std::string text = hint;
    // Surrounding quotes go first, then the S"..." form, so a quoted S-string is unwrapped by both
    // steps. For S"A=1,B=2", ten characters long, the second step keeps the seven from position 2:
    // A=1,B=2.
    if (text.size() >= 2 && text.front() == '"' && text.back() == '"') text = text.substr(1, text.size() - 2);
    if (text.size() >= 2 && text[0] == 'S' && text[1] == '"' && text.back() == '"')
        text = text.substr(2, text.size() - 3);
    for (const std::string& piece : split_trimmed(text, ',')) {
        // The shortest valid piece is three characters, as in "A=1". A shorter one gets no parts
        // and so fails the test below, which makes a trailing comma a syntax error. "A=B=C" fails
        // too, with three parts, so a value can contain neither '=' nor ','.
        std::vector<std::string> parts = piece.size() > 2 ? split_trimmed(piece, '=') : std::vector<std::string>{};
        if (parts.size() != 2 || parts[0].empty() || parts[1].empty()) {
            vesk_post(VESK_MSG::EVESK_SYNTAX_ERROR_IN_LPM_HINT(hint));
            return false;
        }
        pairs.emplace_back(parts[0], parts[1]);
    }
    return true;
}

// The whole hint is parsed before the first assignment is made, so a malformed hint leaves none
// behind. The pairs are stored as ACF_VARIABLE_TYPE_PARAMETER, a type that create_parameter_report
// does not list.
bool register_lpm_hint_assignments(HDB_SOURCE_COMPONENT* src, HDB_INSTANCE_NAME* iname, const std::string& hint,
                                   const std::string& target) {
    std::vector<std::pair<std::string, std::string>> pairs;
    if (!parse_lpm_hint(hint, pairs)) return false;
    for (const auto& [name, value] : pairs)
        create_instance_parameter_assignment(src, iname, ACF_VARIABLE_TYPE_PARAMETER, name, value, target);
    return true;
}

// Turns each named parameter of the component into an assignment on the instance, and expands
// LPM_HINT twice: into assignments during the loop and into component parameters after it. The
// result is false only when a hint fails to parse, and the other parameters are still registered
// in that case.
bool register_component_parameters(CDB_SGATE_COMPONENT* component, HDB_INSTANCE_NAME* iname) {
    if (!component) VESK_INTERNAL_ERROR("component != nullptr");
    if (!iname) VESK_INTERNAL_ERROR("iname != nullptr");
    HDB_INSTANCE_NAME* root = iname->get_namespace()->get_root();
    // Assignments are made by the component of the namespace root where it has one, and by the
    // instance's own component otherwise. One of the two must exist.
    HDB_SOURCE_COMPONENT* src = root->get_source_component();
    if (!src) src = iname->get_source_component();
    VESK_ASSERT(src != nullptr);
    std::string target = relative_target(iname);
    // A single unnamed parameter stops registration for the whole component, named ones included,
    // and still counts as success.
    if (component->has_unnamed_parameter()) return true;
    bool result = true;
    bool hint_failed = false;
    std::string hint;
    bool has_hint = false;
    // Copy: LPM_HINT pairs are added to the table below.
    std::vector<CDB_SGATE_COMP_PARAM_ENTRY> rows(component->begin_const_parameter_table(),
                                                 component->end_const_parameter_table());
    for (const CDB_SGATE_COMP_PARAM_ENTRY& row : rows) {
        // Internal parameters are left out before the hint test, so they get neither an assignment
        // nor any other handling here.
        if (gtn_is_internal_parameter_name(row.get_name())) continue;
        if (gen_tolower(row.get_name()) == "lpm_hint") {
            hint = row.get_value();
            has_hint = true;
            // Once one hint has failed, later LPM_HINT rows are no longer expanded, though each is
            // still registered as a plain parameter below.
            if (!hint_failed && !register_lpm_hint_assignments(src, iname, hint, target)) {
                hint_failed = true;
                result = false;
            }
        }
        // A kind of 0 means the row states none, and the parameter then counts as an instantiation
        // parameter. LPM_HINT rows reach this point as well, so the hint is kept as a parameter in
        // its own right besides its expanded pairs.
        int variable = row.kind != 0 ? row.kind : ACF_VARIABLE_TYPE_INSTANTIATION_PARAMETER;
        create_instance_parameter_assignment(src, iname, variable, row.get_name(), row.get_value(), target);
    }
    // Runs after the loop because set_parameter changes the component's own table. If several rows
    // were hints, the text used here is that of the last one.
    if (has_hint) {
        std::vector<std::pair<std::string, std::string>> pairs;
        bool parsed = parse_lpm_hint(hint, pairs);
        if (parsed) {
            for (const auto& [name, value] : pairs) {
                if (vesk_debug_msg_enabled(2)) {
                    // The instance name serves only the debug text; a component without a name of
                    // its own is reported under the name passed in.
                    HDB_INSTANCE_NAME* at = component->get_instance_name() ? component->get_instance_name() : iname;
                    vesk_debug_msg(2, "Adding the lpm hint parameter (%s = %s) on component (%s)", name.c_str(),
                                   value.c_str(), at->get_short_hpath().c_str());
                }
                // These pairs go in as instantiation parameters, unlike the assignments made from
                // the same hint, which have the default-parameter type.
                component->set_parameter(name, value, ACF_VARIABLE_TYPE_INSTANTIATION_PARAMETER);
            }
        }
        result = result && parsed;
    }
    return result;
}

// Registers a ready list of names and values on an instance, choosing the source component and the
// target path as register_component_parameters does. Nothing is filtered or expanded: an internal
// name or an LPM_HINT in the list becomes an ordinary instantiation parameter.
void register_hierarchy_parameters(HDB_INSTANCE_NAME* iname,
                                   const std::vector<std::pair<std::string, std::string>>& parameters) {
    if (!iname) VESK_INTERNAL_ERROR("iname != nullptr");
    HDB_SOURCE_COMPONENT* src = iname->get_namespace()->get_root()->get_source_component();
    if (!src) src = iname->get_source_component();
    VESK_ASSERT(src != nullptr);
    std::string target = relative_target(iname);
    for (const auto& [name, value] : parameters)
        create_instance_parameter_assignment(src, iname, ACF_VARIABLE_TYPE_INSTANTIATION_PARAMETER, name, value, target);
}

// Gives a block's fresh namespace the settings it needs to stand on its own: device, family, top
// entity and two synthesis options. Device, family and naming are copied from the occurrence
// namespace. Most assignments are looked up again straight after being made, so one that was
// accepted but has no effect is caught here.
void set_block_assignments(HDB_NAMESPACE* occurrence, HDB_NAMESPACE* block, std::string top_entity) {
    HDB_SECTION* block_options = block->create_section(ACF_SECTION_TYPE_GLOBAL, "");
    HDB_CHIP* chip = block->create_chip(HDB_CHIP_TYPE_DEVICE);
    // The device is copied only if the occurrence has a chip; the block gets a chip of its own
    // either way.
    if (HDB_CHIP* occurrence_chip = occurrence->get_chip()) chip->set_device(occurrence_chip->get_device());
    HDB_OPTION* family = HDB_OPTION::get_global_option(occurrence, ACF_VARIABLE_TYPE_FAMILY);
    // A family is required, unlike the device and the naming option: without one in the occurrence
    // namespace the block cannot be set up.
    if (!family) VESK_INTERNAL_ERROR("family_opt");
    HDB_CREATE_ASGN_INFO info;
    info.variable = ACF_VARIABLE_TYPE_FAMILY;
    info.value = family->get_value_str();
    if (!block->get_global_section()->create_assignment(info)) VESK_INTERNAL_ERROR("family_assignment != 0");
    if (!HDB_OPTION::get_global_option(block, ACF_VARIABLE_TYPE_FAMILY))
        VESK_INTERNAL_ERROR("block_cap_inst->find_single_option(ACF_VARIABLE_TYPE_FAMILY) != 0");
    // The same info object is used for all four assignments with only variable and value replaced,
    // so any other field set on it would carry over to the later ones.
    info.variable = ACF_VARIABLE_TYPE_ROOT;
    info.value = top_entity;
    if (!block->get_global_section()->create_assignment(info)) VESK_INTERNAL_ERROR("top_level_entity_assignment");
    if (!HDB_OPTION::get_global_option(block, ACF_VARIABLE_TYPE_ROOT))
        VESK_INTERNAL_ERROR("block_cap_inst->find_single_option(ACF_VARIABLE_TYPE_ROOT) != 0");
    // From here on assignments go into the section created at the top, while family and root went
    // into the namespace's global section. The checks that follow search the matching place.
    info.variable = ACF_VARIABLE_TYPE_ENABLE_LLIS;
    info.value = "on";
    if (!block_options->create_assignment(info)) VESK_INTERNAL_ERROR("enable_llis_assignment");
    if (!block_options->find_assignment(ACF_VARIABLE_TYPE_ENABLE_LLIS))
        VESK_INTERNAL_ERROR("block_default_logic_options->find_single_option(ACF_VARIABLE_TYPE_ENABLE_LLIS)");
    HDB_OPTION* naming = HDB_OPTION::get_global_option(occurrence, ACF_VARIABLE_TYPE_BLOCK_DESIGN_NAMING);
    info.variable = ACF_VARIABLE_TYPE_BLOCK_DESIGN_NAMING;
    // Without a naming option in the occurrence the block is given "auto" explicitly, so the
    // assignment exists in every block.
    info.value = naming ? naming->get_value_str() : "auto";
    if (!block_options->create_assignment(info)) VESK_INTERNAL_ERROR("block_design_naming_assignment");
    if (!block_options->find_assignment(ACF_VARIABLE_TYPE_BLOCK_DESIGN_NAMING))
        VESK_INTERNAL_ERROR("block_default_logic_options->find_single_option(ACF_VARIABLE_TYPE_BLOCK_DESIGN_NAMING)");
}

// Builds a separate namespace whose root stands for the partition's entity, sets it up through
// set_block_assignments and stores its model in the partition's state. The partition's own root is
// changed too: it takes over the entity's case sensitivity and library, so that both namespaces
// agree.
HDB_MODEL* get_partition_names_model(TARN_PARTITION& partition, BASEX_ENTITY* entity) {
    HDB_INSTANCE_NAME* I = partition.get_root_iname();
    VESK_ASSERT(I != nullptr);
    HDB_NAMESPACE* O = I->get_namespace();
    HDB_NAMESPACE* N = HDB_NAMESPACE::create();
    auto model = std::make_unique<HDB_MODEL>(N);
    // The namespace gets a plain pointer while the unique_ptr remains the owner. Moving that
    // unique_ptr into the partition state below does not move the model itself, so this pointer
    // stays valid.
    N->set_lomb_model(model.get());
    // Both namespaces share the occurrence's model linker.
    N->set_model_linker(O->get_model_linker());
    HDB_INSTANCE_NAME* R = N->get_root();
    HDB_SOURCE_COMPONENT* rc = N->create_component(entity->get_name(), "work");
    R->set_source_component(rc);
    // Only Verilog entities are case-sensitive; every other design unit type gets case-insensitive
    // names.
    rc->set_is_case_sensitive(entity->get_type() == BASEX_DESIGN_UNIT_VERILOG);
    if (HDB_SOURCE_COMPONENT* ic = I->get_source_component()) ic->set_is_case_sensitive(rc->get_is_case_sensitive());
    std::string library = entity->get_library();
    if (!library.empty()) {
        N->set_iname_library(R, library);
        O->set_iname_library(I, library);
    }
    // Needs the occurrence namespace to hold a family option, which set_block_assignments insists
    // on.
    set_block_assignments(O, N, entity->get_name());
    // The partition state owns the model from here on, and the returned pointer is only a view of
    // it.
    return static_cast<HDB_MODEL*>(partition.get_state().add(TARN_PARTITION::NAMES_MODEL, std::move(model)));
}

// Brings two roots, the partition's and the elaborated one, in line with the entity, by the same
// rules as get_partition_names_model. A root without a source component is passed over for case
// sensitivity but still gets the library.
void apply_entity_case_and_library(HDB_INSTANCE_NAME* partition_root, HDB_INSTANCE_NAME* elab_root,
                                   BASEX_ENTITY* entity) {
    bool case_sensitive = entity->get_type() == BASEX_DESIGN_UNIT_VERILOG;
    if (HDB_SOURCE_COMPONENT* c = elab_root->get_source_component()) c->set_is_case_sensitive(case_sensitive);
    if (HDB_SOURCE_COMPONENT* c = partition_root->get_source_component()) c->set_is_case_sensitive(case_sensitive);
    std::string library = entity->get_library();
    // An empty library name leaves the libraries already set on both instances in place. Case
    // sensitivity has been applied by then and does not depend on it.
    if (library.empty()) return;
    elab_root->get_namespace()->set_iname_library(elab_root, library);
    partition_root->get_namespace()->set_iname_library(partition_root, library);
}

const char* get_ignored_assignment_reason(unsigned reason) {
    // The position in the table is the reason code, so entries must keep their order and a new one
    // belongs at the end: code 0 gives "None" and code 14 the last text.
    static const char* const texts[] = {"None",
                                        "Unknown",
                                        "Invalid assignment name",
                                        "Invalid assignment value",
                                        "Illegal multistyle",
                                        "Target of multistyle not multiplier or user instance",
                                        "Could not parse list of pin assignments",
                                        "Invalid brennic_attribute assignment",
                                        "Could not parse entity encoding attribute",
                                        "Could not parse state machine encoding attribute",
                                        "Invalid ramstyle or target",
                                        "Encoding style not on state machine",
                                        "Attribute illegal on multi-dimensional port",
                                        "Pin list size does not match port width",
                                        "Preserve attribute not on a DFF"};
    // The bound comes from the table itself and follows it when a text is added. Codes of 15 and
    // above read as "Unknown"; a negative value passed by a caller becomes a large unsigned one
    // and lands there too.
    return reason < sizeof(texts) / sizeof(texts[0]) ? texts[reason] : "Unknown";
}

void create_undefined_entities_report(const std::vector<std::unique_ptr<VESK_UNDEFINED_ENTITY_INFO>>& list) {
    // No table is created for an empty list, so a run without undefined entities shows no empty
    // panel.
    if (list.empty()) return;
    RDB_FOLDER_OBJECT* folder = mirv_get_current_synthesis_sub_folder();
    if (!folder) VESK_INTERNAL_ERROR("synth_folder");
    RDB_TABLE_OBJECT* table =
        rdb_create_rdb_tcl_table(folder, "Undefined Entities", {"Instance", "Entity Name", "Instance Location"});
    if (!table) VESK_INTERNAL_ERROR("entities_table");
    table->set_first_flag(true);
    // Locations here are always made project-relative.
    auto add = [table](const std::string& instance, const std::string& entity, const MSG_LOCATION_SCHEMA* location) {
        RDB_ROW row;
        row.push_back(std::make_unique<RDB_TABLE_STRING_ELEMENT>(instance));
        row.push_back(std::make_unique<RDB_TABLE_STRING_ELEMENT>(entity));
        row.push_back(create_report_location_cell(location, true));
        table->add_row(std::move(row));
    };
    for (const auto& record : list) {
        if (record->module) {
            // One row per instance of the missing module in the design model.
            for (DDM_INSTANCE* inst : record->module->iter_instances_of()) {
                DDM_SRC_LOCATION where = inst->get_src_location();
                // The location lives on the stack and is handed over by address just for the call
                // to add. An instance without a source file passes null instead, and the row is
                // still written.
                MSG_TEXT_LOCATION_SCHEMA location(where.file, where.line, 0);
                add(nlutil_get_first_hpath(inst), record->entity_name, where.file.empty() ? nullptr : &location);
            }
            continue;
        }
        // The place the front end gave, else the node's own location.
        std::unique_ptr<MSG_LOCATION_SCHEMA> location;
        // A record with neither a file nor a node leaves location null, and its row still names
        // the instance and the entity.
        if (!record->file.empty())
            location = std::make_unique<MSG_TEXT_LOCATION_SCHEMA>(record->file, record->line);
        else if (record->node)
            location = sutil_get_location_schema(record->node);
        add(record->instance, record->entity_name, location.get());
    }
}

}  // namespace SYNTH::VESK

// Folds the path into 32 bits one character at a time, with unsigned wrap-around. For "ab": 'a'
// gives 97, then 97 ^ (3104 + 24 + 98) = 3323, or cfb in hex. An empty path gives 0. Partition
// names are built from this value, so changing the arithmetic renames partitions.
uint32_t vesk_partition_path_hash(const std::string& path) {
    uint32_t h = 0;
    for (char ch : path) {
        // The cast to signed char fixes the sign whatever the platform's plain char is, so a byte
        // of 0x80 or above adds the same negative number everywhere.
        int32_t c = static_cast<signed char>(ch);
        h ^= (h << 5) + (h >> 2) + static_cast<uint32_t>(c);
    }
    return h;
}

// The path hash tells apart instances of one component: component "fifo" at path "ab" becomes
// "fifo_cfb". With 41 characters of the name, the underscore and at most eight hex digits, the
// result is no longer than 50 characters. Two paths with the same hash and the same name prefix
// would share a name.
std::string vesk_partition_name_for_component(const std::string& component_name, const std::string& short_hpath) {
    char hex[16];
    std::snprintf(hex, sizeof hex, "%x", vesk_partition_path_hash(short_hpath));
    return component_name.substr(0, 41) + "_" + hex;
}

std::vector<std::unique_ptr<VESK_UNDEFINED_ENTITY_INFO>>& vesk_undefined_entities(VESK_RTL_STAGE::IMPL& impl) {
    // Indexing creates an empty list on the first request for a stage, so callers always get a
    // list they can append to.
    return undefined_lists()[&impl];
}

bool vesk_suppress_debug_messages() {
    // The answer is worked out inside a cached setting. Outside regression mode
    // synth_less_debug_messages is asked with a default of true, in regression mode with false.
    // Only if that setting is off does debug_msg decide.
    static const CFG_CACHED<bool> suppress([] {
        static const bool regtest = tst_is_regtest_mode();
        if (cfg_is_on("synth_less_debug_messages", !regtest)) return true;
        return !static_cast<bool>(cfg_is_on("debug_msg"));
    });
    return suppress;
}

// Writes an empty JSON object as the IP instance file and returns whether every step worked. For
// project directory "/p/d" and no output name the file is "/p/d/support_logic/top_instances.json".
// Directory, write and copy failures all come together in ok, so one message at the end covers
// them.
bool vesk_create_empty_ip_instance_output() {
    namespace fs = std::filesystem;
    std::string project = gen_get_project_dir_path();
    if (!project.empty() && project.back() != '/') project += '/';
    std::string dir = project + "support_logic/";
    std::error_code ec;
    // The error_code form does not throw, and a directory that already exists is no error. The
    // outcome is read from ec further down.
    fs::create_directories(dir, ec);
    // The compilation's output name, as the readers of the file know it.
    std::string output = MIRV_FACADE_UTIL::get_instance()->get_facade()->get_output_name();
    if (output.empty()) output = "top";
    std::string file = dir + output + "_instances.json";
    vesk_debug_msg(2, "Creating empty IP instance output to %s", file.c_str());
    bool ok = !ec;
    if (ok) {
        std::ofstream out(file, std::ios::trunc);
        // std::endl flushes the stream, so the test on the next line sees a failed write to disk
        // and not just a filled buffer.
        out << "{\n}" << std::endl;
        ok = out.good();
    }
    if (ok && cfg_is_on("vrfx2_support_old_tile_ip_filename", false)) {
        // The old-style copy goes into the project directory itself, not into support_logic, and
        // replaces a file already there.
        std::string old_name = project + output + "_tile_ip_instances.json";
        vesk_debug_msg(2, "Copying json file over to old filename %s", old_name.c_str());
        fs::copy_file(file, old_name, fs::copy_options::overwrite_existing, ec);
        ok = !ec;
    }
    // A write that fails is said, not passed over.
    if (!ok) {
        MSG_E msg;
        msg.fill("Cannot write the IP instance file %1!s!/EVESK_IP_INSTANCE_OUTPUT", file);
        msg.post();
    }
    return ok;
}

// ---------------------------------------------------------------------------
// IP generation of an instance or a module.

namespace {

namespace fs = std::filesystem;

// The generic netlist library's kind of a module parameter set by a hint.
constexpr int tamsel_parameter_kind = 531;

// Extensions of the files a generator run registers, in this order.
constexpr const char* tamsel_file_extensions[] = {".v", ".vhdl", ".tdf", ".vhd", ".sv"};

// The process's IP directory: the project's folder of generated IP files
// for the first caller's parent directory, then this process's own folder.
const std::string& tamsel_directory(const CMP_FACADE* facade, const std::string& parent_dir) {
    // The static is set by the first call, and the arguments of later calls have no effect. All
    // generator runs of a process therefore share one folder, which is why generate_tamsel_files
    // compares listings taken before and after a run. The process id keeps parallel processes
    // apart.
    static const std::string directory = sutil_get_tamsel_dir(facade, parent_dir) + std::to_string(getpid()) + "/";
    return directory;
}

// What a bit of a port is tied to, as the generator is told.
enum class TAMSEL_TIE { USED, VCC, GND };

TAMSEL_TIE constant_of(const CDB_SGATE_ITERM& term) {
    if (term.is_vcc()) return TAMSEL_TIE::VCC;
    if (term.is_gnd()) return TAMSEL_TIE::GND;
    return TAMSEL_TIE::USED;
}

// A node that passes a constant on unchanged: a tri-state bus, or a gate of
// comb type 0 or 1 with at most one input (not inverted) and one output
// that does not invert.
bool passes_constant_on(const CDB_SGATE_NODE& node) {
    if (node.get_sgate_type() == CDB_SGATE_TRI_BUS_ENUM) return true;
    // The sub type check limits this to the two simplest comb types; any other gate could compute
    // something from its input.
    if (node.get_sgate_type() != CDB_SGATE_COMB_ENUM || node.get_sub_type() > 1) return false;
    // A gate without inputs passes as well. It does no harm, because tie_of_bit then finds no
    // constant among its inputs and answers USED.
    if (node.num_iterms() > 1 || node.num_oterms() != 1) return false;
    if (node.num_iterms() == 1 && node.get_iterm(0)->is_inverted()) return false;
    return (node.get_oterm(0)->get_flags() & CDB_TERM_INVERTED) == 0;
}

// Finds the constant behind one port bit, either directly on the input or one node further back. A
// constant that arrives through two gates in a row is reported as USED, and so is every doubtful
// case, since USED claims nothing about the value.
TAMSEL_TIE tie_of_bit(const CDB_SGATE_ITERM* in) {
    if (in == nullptr) return TAMSEL_TIE::USED;
    if (in->is_vcc() || in->is_gnd()) return constant_of(*in);
    const CDB_SGATE_OTERM* source = in->get_source();
    // An inverted connection would turn the constant into its opposite, so it is not followed.
    if (source == nullptr || in->is_inverted()) return TAMSEL_TIE::USED;
    const CDB_SGATE_NODE* node = source->get_owner();
    if (node == nullptr || !passes_constant_on(*node)) return TAMSEL_TIE::USED;
    // A connected input without a source terminal can only be tied, so the first such input
    // decides the answer.
    for (const CDB_SGATE_ITERM* term : node->iterms())
        if (term != nullptr && term->is_connected() && term->get_source() == nullptr) return constant_of(*term);
    return TAMSEL_TIE::USED;
}

// A port name is in at most one of the three sets, which merge_bit maintains. The sets also give
// the generator each name once and in sorted order, however many bits the port has.
struct TAMSEL_PORT_LISTS {
    std::set<std::string> used, vcc, gnd;
};

// A port is tied only when every bit considered is tied to the same
// constant; one used bit, or bits tied both ways, make it used.
void merge_bit(TAMSEL_PORT_LISTS& lists, const std::string& port, TAMSEL_TIE tie) {
    // USED is final: the port leaves both constant sets and later bits cannot bring it back,
    // because of the test on the used set below.
    if (tie == TAMSEL_TIE::USED) {
        lists.vcc.erase(port);
        lists.gnd.erase(port);
        lists.used.insert(port);
        return;
    }
    if (lists.used.count(port) != 0) return;
    std::set<std::string>& same = tie == TAMSEL_TIE::VCC ? lists.vcc : lists.gnd;
    std::set<std::string>& other = tie == TAMSEL_TIE::VCC ? lists.gnd : lists.vcc;
    // Finding the port in the opposite set means its bits disagree. With d[0] on VCC and d[1] on
    // GND, the second bit removes d from vcc and puts it in used.
    if (other.erase(port) != 0) lists.used.insert(port);
    else same.insert(port);
}

// The used, VCC and GND ports of a component instance, by port base name;
// a port neither connected nor read is in no list. False for a port entry
// whose name is no hierarchy level.
bool vesk_collect_tamsel_port_usage(const CDB_SGATE_COMPONENT& component, TAMSEL_PORT_LISTS& lists) {
    for (const CDB_SGATE_COMP_PORT_ENTRY& entry : component.port_entries()) {
        const bool read = entry.output_port != nullptr && entry.output_port->has_fanout();
        const bool driven = entry.input_port != nullptr && entry.input_port->is_connected();
        // An entry passed over here has no say in its port: if one bit is tied to GND and the
        // other is unconnected, the port still counts as GND.
        if (!read && !driven) continue;
        HDB_HPATH path(entry.get_name());
        if (!path.is_valid() || path.get_num_levels() != 1) return false;
        // Merging works on the base name, so the entries for the bits of one port meet under a
        // single name. An entry that is read but not driven passes null, which tie_of_bit answers
        // with USED; one that is both is judged by its input.
        merge_bit(lists, path.levels().front().base, tie_of_bit(driven ? entry.input_port : nullptr));
    }
    return true;
}

std::string vesk_join_port_names(const std::vector<std::string>& names) {
    std::string text;
    for (const std::string& name : names) text += name + " ";
    return text;
}

void vesk_dump_tamsel_port_lists(const TAMXI_INFO& info) {
    vesk_debug_msg(2, "Used ports: %s", vesk_join_port_names(info.used_ports).c_str());
    vesk_debug_msg(2, "VCC ports: %s", vesk_join_port_names(info.vcc_ports).c_str());
    vesk_debug_msg(2, "GND ports: %s", vesk_join_port_names(info.gnd_ports).c_str());
}

// The generated-file kinds below the directory, by full path.
std::set<std::string> list_tamsel_files(const std::string& directory) {
    std::set<std::string> files;
    std::error_code ec;
    // With the error_code overloads a missing or unreadable directory ends the walk instead of
    // throwing, and the files found so far are returned.
    for (fs::recursive_directory_iterator it(directory, ec), end; !ec && it != end; it.increment(ec)) {
        if (!it->is_regular_file(ec)) continue;
        // Extensions are compared in lower case, so "X.SV" is found as well, while the path is
        // stored with its original spelling.
        const std::string extension = gen_tolower(it->path().extension().string());
        for (const char* kind : tamsel_file_extensions)
            if (extension == kind) files.insert(it->path().string());
    }
    return files;
}

// The files of after that were not there before. Full paths are compared,
// so a file of the same name in another folder, or a file deleted by the
// run, does not hide a new one.
std::vector<std::string> vesk_drop_preexisting_files(const std::set<std::string>& after,
                                                     const std::set<std::string>& before) {
    std::vector<std::string> fresh;
    // set_difference needs both ranges sorted in the same order, which std::set provides. Only
    // paths are compared, so a file that a run overwrites does not count as new.
    std::set_difference(after.begin(), after.end(), before.begin(), before.end(), std::back_inserter(fresh));
    return fresh;
}

// Source-file flags of a file an IP generator wrote.
constexpr uint32_t k_generated_file_flags = 4096;

void vesk_debug_tamsel_parameter(const std::string& name, const std::string& value) {
    vesk_debug_msg(2, "Tamsel parameter %s = %s", name.c_str(), value.c_str());
}

// A parameter the generator reports, as a default-parameter assignment made
// by the namespace root's component for the instance.
void vesk_add_tamsel_parameter_assignment(HDB_INSTANCE_NAME* iname, const std::string& relative_path,
                                          const std::string& name, const std::string& value) {
    HDB_CREATE_ASGN_INFO info;
    info.section_kind = ACF_SECTION_TYPE_ENTITY;
    info.variable = ACF_VARIABLE_TYPE_PARAMETER;
    info.target = relative_path;
    info.parameter_name = name;
    info.is_parameter = true;
    info.value = value;
    info.add_argument(ACF_ARGUMENT_TYPE_ORIGIN, VESK_COMPONENT_TAG);
    // Only the namespace root's component is used here, with no fallback to the instance's own as
    // in register_component_parameters, so a root without a component ends in an internal error.
    make_system_assignment(iname->get_namespace()->get_root()->get_source_component(), iname, info);
}

void write_tamsel_parameter(HDB_INSTANCE_NAME* iname, DDM_MODULE* module, const std::string& relative_path,
                            const std::string& name, const std::string& value) {
    // The instance takes precedence when both are given. Without an instance the module must be
    // set, which generate_tamsel_files checks on entry.
    if (iname != nullptr) vesk_add_tamsel_parameter_assignment(iname, relative_path, name, value);
    else gtn_set_parameter(module, name, tamsel_parameter_kind, value);
}

}  // namespace

// Runs the IP generator for one instance or one module and registers the files it writes. True
// means an error that has been posted; false covers success as well as entities no generator
// handles, so a caller learns of new files from the files vector, which is only appended to.
bool SYNTH::VESK::generate_tamsel_files(BASEX_ENTITY* entity, BASEX_ENTITY* anchor_entity, HDB_INSTANCE_NAME* iname,
                                        CDB_SGATE_COMPONENT* component, DDM_MODULE* module,
                                        const std::string& parent_dir, std::vector<std::string>& files,
                                        VESK_RTL_STAGE::PARTITION_STATE state, HDB_NAMESPACE* source_namespace) {
    static const CFG_CACHED_SWITCH full_profile("single_hier_profile", false);
    static const CFG_CACHED_SWITCH dump_info("vesk_tamx_dump_info", false);
    GEN_PROFILER profile(VESK_COMPONENT_TAG, "generate_tamsel_files", full_profile ? 0x7ffffeffu : 0u);
    if (!entity) VESK_INTERNAL_ERROR("entity != nullptr");
    // Either a module or an instance name together with its component is needed; half of the
    // second pair is not enough.
    if (!module && !(iname && component)) VESK_INTERNAL_ERROR("(iname != nullptr && component != nullptr) || (module != nullptr)");
    if (parent_dir.empty()) VESK_INTERNAL_ERROR("!parent_dir.empty()");
    if (!tamxi_dll_list_path_initialized()) tamxi_init_dll_list_path();
    // The middle argument tells whether the partition is still in a state before UNIQUIFIED.
    if (sutil_skip_plexun(entity->get_name(), state < VESK_RTL_STAGE::PARTITION_STATE::UNIQUIFIED, false)) return false;

    // Whether a component is an IP candidate is not a component flag here:
    // the gate netlist's flag 0x10 marks a primitive or black-box instance,
    // and only the design-model converter sets it, so testing it would turn
    // generation off for every instance the front end makes. An instance is
    // an IP candidate when a generator handles its entity's design file, and
    // that test comes before anything is made for the instance. An entity
    // made without a design file has no generator either.
    BASEX_SRC_FILE* file = entity->get_file();
    if (!file) return false;
    fs::path design_file = file->get_filename();
    // A relative file name is taken from the project directory, not from the process's current
    // directory.
    if (design_file.is_relative()) design_file = fs::path(gen_get_project_dir_path()) / design_file;
    if (!tamxi_relevant(design_file.string())) return false;
    VESK_EXE_INTERFACE* exe_interface = SYNTH::VESK::vesk_get_exe_interface();
    if (exe_interface == nullptr) VESK_INTERNAL_ERROR("exe_interface != nullptr");
    CMP_FACADE* facade = exe_interface->get_compiler_facade();
    if (facade == nullptr) VESK_INTERNAL_ERROR("facade != nullptr");
    tamxi_init_project_settings(facade, false);
    const std::string& directory = tamsel_directory(facade, parent_dir);
    std::error_code ec;
    // create_directories also returns false for a directory that is already there, so existence is
    // tested first. Otherwise the second run in a process would be reported as a failure.
    if (!fs::is_directory(directory, ec) && !fs::create_directories(directory, ec)) {
        vesk_post(VESK_MSG::EVESK_FAILED_TO_CREATE_FILE(directory));
        return true;
    }

    TAMXI_INFO info;
    info.entity_name = entity->get_name();
    info.directory = directory;
    if (component) {
        vesk_resolve_init_file_parameter(iname, anchor_entity);
        if (component->has_ordered_port_connections()) {
            vesk_post(VESK_MSG::EVESK_ORDERED_PORT_IN_TAMSEL(entity->get_name()));
            return true;
        }
        // The generator is told about ports by name, so each entry must have one. Catching a
        // nameless entry here gives the user a message, whereas the port collection below treats a
        // bad name as an internal error.
        for (const CDB_SGATE_COMP_PORT_ENTRY& entry : component->port_entries()) {
            if (!entry.get_name().empty()) continue;
            vesk_post(VESK_MSG::EVESK_ORDERED_PORT_IN_TAMSEL(entity->get_name()));
            return true;
        }
        TAMSEL_PORT_LISTS lists;
        if (!vesk_collect_tamsel_port_usage(*component, lists)) VESK_INTERNAL_ERROR("curr_port.is_valid()");
        info.used_ports.assign(lists.used.begin(), lists.used.end());
        info.vcc_ports.assign(lists.vcc.begin(), lists.vcc.end());
        info.gnd_ports.assign(lists.gnd.begin(), lists.gnd.end());
        // The instance as the design names it (a partition's own names start at its root).
        info.instance_name = component->get_string_hpath();
        for (const CDB_SGATE_COMP_PARAM_ENTRY& p : component->parameters()) info.parameters.emplace_back(p.name, p.value);
    } else if (const DDM_INSTANCE* first = nlutil_get_first_instance_of(module)) {
        // A design-model module: the ports as its first instance uses them.
        BASEX_STRING_TABLE strings;
        std::list<BASEX_PORT_ENTRY> entries;
        SYNTH::VESK::get_port_entries_of_instance(first, &strings, entries);
        // In the module case only the port lists are filled in; the instance name and the
        // parameters of info stay empty. For a module without instances this branch is not entered
        // and the lists stay empty too.
        for (const BASEX_PORT_ENTRY& entry : entries) {
            std::vector<std::string>& list =
                entry.kind == 2 ? info.vcc_ports : entry.kind == 1 ? info.gnd_ports : info.used_ports;
            // The name becomes a std::string of its own here, so info does not depend on the
            // string table, which goes away at the end of this branch.
            list.emplace_back(entry.name);
        }
    }
    if (dump_info) {
        vesk_debug_msg(2, "Tamsel entity %s instance %s", entity->get_name().c_str(),
                       component ? info.instance_name.c_str() : nlutil_get_first_hpath(module).c_str());
        vesk_dump_tamsel_port_lists(info);
    }

    // Must be taken before the generator runs: the folder already holds the output of earlier runs
    // in this process, and only the difference belongs to this one.
    const std::set<std::string> before = list_tamsel_files(directory);
    std::unique_ptr<std::vector<TAMXI_PARAMETER_ENTRY>> parameters = tamxi_process(design_file.string(), info);
    const std::string relative_path = iname ? relative_target(iname) : std::string();
    // A run that reports no parameters leaves a single marker parameter on the instance or module
    // and returns before any file is registered.
    if (parameters == nullptr || parameters->empty()) {
        vesk_debug_msg(2, "%s", "Adding TAMXI_PARAMETER");
        write_tamsel_parameter(iname, module, relative_path, TAMXI_PARAMETER_NAME, TAMXI_PARAMETER_NOTHING);
        return false;
    }
    for (const TAMXI_PARAMETER_ENTRY& parameter : *parameters) {
        write_tamsel_parameter(iname, module, relative_path, parameter.get_parameter_name(),
                               parameter.get_parameter_value());
        if (gen_tolower(parameter.get_parameter_name()) == gen_tolower(TAMXI_PARAMETER_NAME))
            vesk_debug_tamsel_parameter(parameter.get_parameter_name(), parameter.get_parameter_value());
    }
    // The new files become source files of the design, with the flags a
    // generated file carries (4096), so that elaboration finds them as the
    // design's own.
    HDB_NAMESPACE* ns = source_namespace;
    if (ns == nullptr) ns = facade->get_global_namespace();
    // Elements are taken by non-const reference from the temporary vector, which lives until the
    // loop ends, so each path can be moved out of it.
    for (std::string& fresh : vesk_drop_preexisting_files(list_tamsel_files(directory), before)) {
        const int fio_type = hdb_type_to_fio_type(HDB_SOURCE_FILE::path_to_file_type(fresh));
        if (!BASEX_DDM_WRAPPER::create_and_add_source_file(ns, fresh, fio_type, "", "", "", k_generated_file_flags))
            VESK_INTERNAL_ERROR("src_file");
        // The move comes last because the path is needed for the file type and the registration
        // above.
        files.push_back(std::move(fresh));
    }
    return false;
}

// ---------------------------------------------------------------------------
// "Parameter Settings" panel of one elaborated entity instance. The
// instance's parameters are the instantiation-parameter assignments on its
// instance name (what its component gave it); project-wide default
// parameters are not the instance's.

void SYNTH::VESK::create_parameter_report(TARN_PARTITION* partition, BASEX_ENTITY* entity, BASEX_ENTITY* parent_entity,
                                          HDB_INSTANCE_NAME* instance, bool inferred, bool to_ascii) {
    static const CFG_CACHED_SWITCH verbose("vesk_parameter_report_verbose", false);
    static const CFG_CACHED_SWITCH library_files("vesk_report_library_file_params", true);
    static const CFG_CACHED_SWITCH full_profile("single_hier_profile", false);
    GEN_PROFILER profile(VESK_COMPONENT_TAG, "create_parameter_report", full_profile ? 0x7ffffeffu : 0u);
    // Missing input ends the report quietly. A missing source file, by contrast, is an internal
    // error further down, but only once there is something to report.
    if (!partition || !entity || !instance) return;
    std::vector<std::tuple<std::string, std::string, int>> params;
    // Assignments may sit at any depth, so each top-level section is searched together with all
    // its subsections.
    for (const auto& top : instance->get_namespace()->sections()) {
        std::vector<HDB_SECTION*> all{top.get()};
        for (HDB_SECTION* sub : hdb_all_subsections(top.get())) all.push_back(sub);
        for (HDB_SECTION* sec : all)
            for (const auto& a : sec->all_assignments()) {
                // The type test leaves out the default-parameter assignments that LPM_HINT pairs
                // and generator runs create.
                if (!a->is_parameter() || a->get_type() != ACF_VARIABLE_TYPE_INSTANTIATION_PARAMETER) continue;
                for (const auto& o : a->options())
                    if (o->cast_target_to_iname() == instance) {
                        params.emplace_back(a->get_parameter_str(), a->get_value_str(), a->get_type());
                        // One matching option is enough; without the break an assignment with
                        // several options on the instance would appear in several rows.
                        break;
                    }
            }
    }
    HDB_INSTANCE_NAME* root = partition->get_root_iname();
    std::string root_path = root ? root->get_short_hpath() : std::string();
    BASEX_SRC_FILE* file = entity->get_file();
    if (verbose)
        vesk_debug_msg(2, "Visiting parameters in occurrence root %s. There are %zu. Filename %s", root_path.c_str(),
                       params.size(), file ? file->get_filename().c_str() : "");
    if (instance->is_from_encrypted_file() || instance->is_from_encrypted_brennic_ip()) {
        if (verbose) vesk_debug_msg(2, "Can't report - encrypted file");
        return;
    }
    if (params.empty()) {
        if (verbose) vesk_debug_msg(2, "No parameters to report");
        return;
    }
    if (!file) VESK_INTERNAL_ERROR("source_file");
    if (file->test_flag(12)) {
        if (verbose) vesk_debug_msg(2, "Can't report - compiler generated file %s", file->get_filename().c_str());
        return;
    }
    if (BASEX_SRC_FILE* parent_file = parent_entity ? parent_entity->get_file() : nullptr) {
        // Flag 12 marks compiler-generated files and flag 5 library files, as the debug texts
        // show. An entity below either kind of parent is not reported, whatever the library
        // setting says.
        if (parent_file->test_flag(12) || parent_file->test_flag(5)) {
            if (verbose)
                vesk_debug_msg(2, parent_file->test_flag(12) ? "Can't report - parent is compiler generated file %s"
                                                             : "Can't report - parent is torvane library file %s",
                               parent_file->get_filename().c_str());
            return;
        }
    }
    // An entity that itself comes from a library file is reported by default, and only turning
    // vesk_report_library_file_params off hides it.
    if (file->test_flag(5) && !library_files) {
        if (verbose) vesk_debug_msg(2, "Can't report - torvane library file %s", file->get_filename().c_str());
        return;
    }
    // The top partition has a fixed title and ignores inferred. Elsewhere the path in the title is
    // that of the partition's root, not of the instance argument.
    std::string title = partition->is_top() ? std::string("Parameter Settings for Top-Level Entity")
                                            : std::string("Parameter Settings for ") + (inferred ? "Inferred" : "User") +
                                                  " Entity Instance: " + root_path;
    RDB_FOLDER_OBJECT* synth_folder = mirv_get_current_synthesis_sub_folder();
    if (!synth_folder) VESK_INTERNAL_ERROR("synth_folder");
    RDB_FOLDER_OBJECT* folder = rdb_get_folder_by_name(synth_folder, RDB_SYNTH_PARAMETERS_PER_ENTITY_INSTANCE, true);
    RDB_TABLE_OBJECT* table = rdb_create_table(folder, title, {RDB_SYNTH_PARAMETER_NAME, RDB_VALUE, RDB_TBLE_HDR_TYPE});
    if (!table) VESK_INTERNAL_ERROR("table");
    for (const auto& [name, value, var] : params)
        table->add_row({name, value.empty() ? std::string("-") : value, acf_variable_type_to_string(var)});
    // The mark is put on the folder, so it covers the panels of other instances there and not just
    // this table.
    if (!to_ascii) folder->set_not_ascii_writable(not_ascii_notice("REPORT_PARAMETER_SETTINGS_TO_ASCII_MERIDIAN"));
}

// ---------------------------------------------------------------------------
// The init_file parameter of a component that stays in its parent
// ---------------------------------------------------------------------------

namespace {

bool is_init_file(const std::string& name) { return gen_tolower(name) == "init_file"; }

}  // namespace

// Copies a component's init_file parameter into an assignment on its instance, where
// vesk_resolve_init_file_parameter can find and rewrite it. A component with FLAG_2 set, or one
// without the parameter, is left alone.
void vesk_add_init_file_assignment(CDB_SGATE_NODE* node) {
    if (!node || node->get_sgate_type() != CDB_SGATE_COMPONENT_ENUM)
        VESK_INTERNAL_ERROR("node->get_sgate_type() == CDB_SGATE_COMPONENT_ENUM");
    auto* component = static_cast<CDB_SGATE_COMPONENT*>(node);
    if (component->get_component_flags() & CDB_SGATE_COMPONENT::FLAG_2) return;
    HDB_INSTANCE_NAME* iname = node->get_instance_name();
    if (!iname) VESK_INTERNAL_ERROR("iname != nullptr");
    const std::string target = relative_target(iname);
    for (const CDB_SGATE_COMP_PARAM_ENTRY& row : component->parameters()) {
        if (!is_init_file(row.get_name())) continue;
        HDB_CREATE_ASGN_INFO info;
        info.section_kind = ACF_SECTION_TYPE_ENTITY;
        info.variable = row.kind != 0 ? row.kind : ACF_VARIABLE_TYPE_INSTANTIATION_PARAMETER;
        info.parameter_name = row.get_name();
        info.is_parameter = true;
        info.value = row.get_value();
        info.target = target;
        make_system_assignment(iname->get_namespace()->get_root()->get_source_component(), iname, info);
        // Only the first init_file row counts.
        return;
    }
}

// Replaces the file name in the instance's init_file assignment with the path where the file is
// found. The search starts from the folder of the anchor entity's source file. If the file is not
// found, the value stays as written and only a debug message says so.
void vesk_resolve_init_file_parameter(HDB_INSTANCE_NAME* iname, BASEX_ENTITY* anchor) {
    HDB_OPTION* option = nullptr;
    // The loop has no break, so the last matching option wins if the instance has more than one.
    for (HDB_OPTION* o : hdb_options_of(iname))
        if (o->get_assignment() && o->get_assignment()->is_parameter() && is_init_file(o->get_assignment()->get_name()))
            option = o;
    if (!option) return;
    const std::string value = option->get_value_str();
    BASEX_SRC_FILE* file = anchor ? anchor->get_file() : nullptr;
    // Two folders are offered to the search: that of the file name in use and, below, that of its
    // unmodified form. A name without a folder part, such as "top.v", gives an empty string, which
    // is passed on as null.
    const std::string from = file ? std::filesystem::path(file->get_filename()).parent_path().string() : std::string();
    const std::string as_written =
        file ? std::filesystem::path(file->get_unmodified_filename()).parent_path().string() : std::string();
    std::string resolved, directory;
    const bool found = gen_find_include_file(value, from.empty() ? nullptr : from.c_str(),
                                             as_written.empty() ? nullptr : as_written.c_str(), resolved, directory);
    if (found && !resolved.empty() && resolved != value) {
        // The new value is set on the assignment, not on the option, so other targets of the same
        // assignment see the resolved path too.
        option->get_assignment()->set_value(resolved);
        vesk_debug_msg(2, "Resolved init_file parameter %s to %s", value.c_str(), resolved.c_str());
    } else if (found) {
        vesk_debug_msg(2, "Found init_file in absolute path %s. Not need to change parameter", value.c_str());
    } else {
        vesk_debug_msg(2, "Couldn't find init_file %s", value.c_str());
    }
}
