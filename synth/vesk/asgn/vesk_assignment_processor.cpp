/*
 * Copies settings from a design's flat names namespace into one partition's namespace, and keeps a
 * small set of default parameters on that partition's root. The imports share a pattern: find the
 * flat component, name or section that corresponds, list its assignments, fill an
 * HDB_CREATE_ASGN_INFO, create the copy and tie it to an instance name through an option. RTL
 * parameters also have a second route that writes straight to a DDM_MODULE. The steps meet only in
 * the namespaces they read and write, so order matters: family and chain settings must be in the
 * partition before its defaults are computed from them.
 */
#include "asgn/vesk_assignment_processor.h"

#include <algorithm>

#include "acf/acf.h"
#include "cfg/cfg.h"
#include "ddm/ddm.h"
#include "dev/dev.h"
#include "gen/gen.h"
#include "gtn/gtn.h"
#include "hdb/hdb.h"
#include "hdb/hdb_asgn_support.h"
#include "hdb/hdb_model.h"
#include "tarn/tarn.h"
#include "asgn/vesk_assignment_utils.h"
#include "stage/vesk_msg.h"
#include "stage/vesk_utils.h"

namespace {

// The creation record of a copy of a: same variable, section, arguments
// (the library among them), source, value, origin and parameter, on target.
HDB_CREATE_ASGN_INFO asgn_info_for_target(const HDB_ASSIGNMENT* a, const std::string& target) {
    // A missing section gives kind 0 and an empty name. Flags are left out of the record on
    // purpose of its two callers: import_entity_assignment adds the two wildcard bits itself, and
    // import_assignment_onto_name is reached only after wildcard assignments were filtered out.
    const HDB_SECTION* section = a->get_section();
    HDB_CREATE_ASGN_INFO info;
    info.variable = a->get_acf_type();
    info.section_kind = section ? section->get_kind() : 0;
    info.section_name = section ? section->get_name() : std::string();
    info.arguments = a->get_info_arguments();
    info.target = target;
    info.source = a->get_source_str();
    info.value = a->get_value_str();
    info.origin = a->get_origin_str();
    info.is_parameter = a->is_parameter();
    info.parameter_name = a->get_parameter_str();
    return info;
}

constexpr int k_arg_origin = ACF_ARGUMENT_TYPE_ORIGIN;
constexpr int k_arg_library = ACF_ARGUMENT_TYPE_LIBRARY;
// Marks the parameters created by set_default_parameters and make_zek_parameter.
// remove_default_parameter deletes nothing without it, and import_assignment_onto_name uses it to
// decide whether names count as user-entered.
constexpr int k_flag_system_made = HDB_ASSIGNMENT::FLAG_SYSTEM_MADE;
// Compile status CMP_BAK_IMPORT_TIMING_ANALYSIS_MODE_SUCCESS.
constexpr int k_compile_status_import_timing_success = 6;
constexpr int k_ddm_parameter_kind = 523;

const char* const k_no_names_model = "Partition must have a 'names' model";

// Changes only the profiler level used in import_entity_assignments_from_flat_block, not what gets
// imported.
bool single_hier_profile() {
    static const CFG_CACHED_SWITCH on("single_hier_profile", false);
    return on;
}

// A wildcard at either end counts. The callers use the answer in opposite ways: the chip import
// takes only such assignments, while import_assignments_from_name skips them.
bool has_wildcard(const HDB_ASSIGNMENT* a) {
    return a->test_flag(HDB_ASSIGNMENT::FLAG_WILDCARD_TARGET) || a->test_flag(HDB_ASSIGNMENT::FLAG_WILDCARD_SOURCE);
}

// Tests for presence rather than for a value, so a library argument with empty text still triggers
// the library comparison in the callers.
bool has_argument(const HDB_ASSIGNMENT* a, int type) {
    for (auto& [t, v] : a->get_info_arguments())
        if (t == type) return true;
    return false;
}

// Libraries differ: ignoring case for a component that is not case-sensitive.
bool library_differs(const std::string& root_library, const std::string& asgn_library,
                     const HDB_SOURCE_COMPONENT* component) {
    // An unknown root library matches any assignment library. Otherwise "work" and "WORK" are
    // equal for a component that is not case-sensitive, but differ for a case-sensitive one and
    // also when the component is null.
    if (root_library.empty()) return false;
    if (component && !component->get_is_case_sensitive()) return gen_stricmp(root_library, asgn_library) != 0;
    return root_library != asgn_library;
}

// Callers use the result without a null check. Code that may meet a partition without a namespace
// has to test has_hdb() before it gets here.
HDB_NAMESPACE* names_namespace(TARN_PARTITION& partition) {
    HDB_NAMESPACE* ns = partition.get_hdb();
    if (!ns) VESK_INTERNAL_ERROR(k_no_names_model);
    return ns;
}

// Attach a to t unless t already is one of its targets.
void attach(HDB_ASSIGNMENT* a, HDB_INSTANCE_NAME* t) {
    // The target check makes repeated calls harmless: set_default_parameters attaches its
    // parameters on each run and must not pile up options on the root. A null assignment or name
    // is ignored.
    if (a && t && !hdb_is_target_of(t, a)) a->create_option(nullptr, t);
}

// The name of a '|' path below parent, each missing level made; a flat
// name's text is a whole path.
HDB_INSTANCE_NAME* create_name_from_path(HDB_INSTANCE_NAME* parent, const std::string& path) {
    // With the path "a|b", the first pass makes "a" below parent and the second makes "b" below
    // "a". If a level cannot be made the result is null, and the levels made before it stay in the
    // tree.
    HDB_INSTANCE_NAME* n = parent;
    for (const std::string& level : hdb_split_path(path)) {
        n = n->get_namespace()->create_instance_name(n, level);
        if (n == nullptr) return nullptr;
    }
    // A path without levels leaves n at parent. Returning null then keeps the caller from putting
    // the assignments on the block root by mistake.
    return n == parent ? nullptr : n;
}

// The entity section with the empty name is where default, inherited and RTL parameters are all
// kept. remove_default_parameters looks up the same section, so the kind and name here must stay
// in step with it.
HDB_SECTION* find_or_create_default_section(HDB_NAMESPACE* ns) {
    if (HDB_SECTION* s = ns->find_section(ACF_SECTION_TYPE_ENTITY, "")) return s;
    return ns->create_section(ACF_SECTION_TYPE_ENTITY, "");
}

// The location of an assignment's origin relative to the project directory.
std::string relative_location(const std::string& origin) {
    // With the project directory "/p/proj", the origin "/p/proj/a/top.x:12" becomes "a/top.x:12".
    // Leading slashes are stripped afterwards, so it makes no difference whether the directory
    // text ends in one. An origin that does not begin with the directory, or an empty directory,
    // gives the text back unchanged.
    const std::string& dir = TARN_ROOT::get().get_project_dir();
    if (dir.empty() || origin.compare(0, dir.size(), dir) != 0) return origin;
    std::string rest = origin.substr(dir.size());
    while (!rest.empty() && rest.front() == '/') rest.erase(0, 1);
    return rest;
}

class VESK_ASSIGNMENT_PROCESSOR_IMPL final : public VESK_ASSIGNMENT_PROCESSOR {
public:
    // The design is held by reference and must outlive the processor. The verbose switch is read
    // once here, so changing it later has no effect on an existing processor.
    explicit VESK_ASSIGNMENT_PROCESSOR_IMPL(TARN_DESIGN& design)
        : m_design(design), m_verbose(cfg_is_on("vesk_assignment_processing_verbose", false)) {}

    bool import_entity_assignments_from_flat_block(TARN_PARTITION& partition, HDB_INSTANCE_NAME* root,
                                                   bool import_parameters, bool is_top, bool is_pre_compiled,
                                                   bool parent_is_pre_compiled) override;
    bool import_rtl_parameters_for_module(const std::string& partition_name, const std::string& hpath, bool is_top,
                                          bool is_pre_compiled, bool parent_is_pre_compiled, bool parent_is_top,
                                          DDM_MODULE* module, DDM_DB* db,
                                          const std::vector<const VESK_ASGN_STATEMENT*>& parameters,
                                          VESK_RTL_PARAMETER_STATEMENTS& rtl_parameters) override;
    void remove_default_parameters(TARN_PARTITION& partition, HDB_INSTANCE_NAME* root) override;
    bool import_instance_assignments_from_flat_block(TARN_PARTITION& partition,
                                                     HDB_INSTANCE_NAME* block_root) override;
    void set_default_parameters(TARN_PARTITION& partition) override;
    bool always_false() override { return false; }
    bool import_globals_into_partition(TARN_PARTITION& partition) override;
    void capture_invalid_design_source(TARN_PARTITION& partition) override;
    void import_location_assignments_width_wildcards(TARN_PARTITION& partition) override;
    void import_assignments_from_name(TARN_PARTITION& partition, HDB_INSTANCE_NAME* name,
                                      HDB_INSTANCE_NAME* source_name, HDB_INSTANCE_NAME* target_name) override;

private:
    // The arguments are evaluated before the switch is tested, so path and text lookups in a call
    // run even when verbose output is off. Keep them free of side effects.
    template <typename... A>
    void verbose(const char* format, const A&... args) const {
        if (!m_verbose) return;
        // The formatted text goes through "%s" so that a percent sign inside a name or value is
        // not read as a format.
        vesk_debug_msg(2, "%s", vesk_safe_sprintf(format, args...).c_str());
    }
    std::string text_of(const HDB_ASSIGNMENT* a) const { return vesk_assignment_to_string(a); }

    void import_entity_assignments(const std::string& root_path, HDB_INSTANCE_NAME* root, bool is_top);
    void import_entity_assignment(HDB_SOURCE_COMPONENT* component, HDB_INSTANCE_NAME* root,
                                  const HDB_ASSIGNMENT* a, bool is_top);
    bool import_default_and_rtl_parameters(TARN_PARTITION& partition, HDB_INSTANCE_NAME* root, bool is_top,
                                           bool is_pre_compiled, bool parent_is_pre_compiled);
    void make_zek_parameter(HDB_SECTION* section, HDB_INSTANCE_NAME* root, const std::string& name,
                            const std::string& value, int variable, const std::string& origin);
    void remove_default_parameter(const char* name, HDB_INSTANCE_NAME* root, HDB_SECTION* section);
    void import_globals_from_section(HDB_SECTION* s, HDB_NAMESPACE* ns);
    void import_assignment_onto_name(TARN_PARTITION& partition, HDB_INSTANCE_NAME* name,
                                     HDB_INSTANCE_NAME* target, const HDB_ASSIGNMENT* a);
    void import_flat_name(TARN_PARTITION& partition, HDB_INSTANCE_NAME* block_root, const std::string& unit,
                          HDB_INSTANCE_NAME* flat_name);
    void import_flat_paths_below(TARN_PARTITION& partition, HDB_INSTANCE_NAME* block_root, HDB_NAMESPACE* flat,
                                 const std::string& path);

    TARN_DESIGN& m_design;
    bool m_verbose;
};

// ---------------------------------------------------------------------------
// Entity assignments
// ---------------------------------------------------------------------------

bool VESK_ASSIGNMENT_PROCESSOR_IMPL::import_entity_assignments_from_flat_block(
    TARN_PARTITION& partition, HDB_INSTANCE_NAME* root, bool import_parameters, bool is_top, bool is_pre_compiled,
    bool parent_is_pre_compiled) {
    // The defaults come last because set_default_parameters looks parameters up by name in the
    // section the parameter import has just filled, and then corrects their values. Only the
    // parameter import can turn the result false; entity assignments that could not be copied are
    // not reported through it.
    GEN_PROFILER scope(VESK_COMPONENT_TAG, "import_entity_assignments_from_flat_block",
                       single_hier_profile() ? 0x7FFFFEFF : 0);
    bool result = true;
    // Without a root there is no component to look up, but the parameter step still runs: it
    // accepts a null root and then creates its parameters without an option.
    if (root) import_entity_assignments(root->get_short_hpath(), root, is_top);
    if (import_parameters)
        result = import_default_and_rtl_parameters(partition, root, is_top, is_pre_compiled, parent_is_pre_compiled);
    // Tested first because set_default_parameters raises an internal error for a partition that
    // has no namespace.
    if (partition.has_hdb()) set_default_parameters(partition);
    return result;
}

void VESK_ASSIGNMENT_PROCESSOR_IMPL::import_entity_assignments(const std::string& root_path,
                                                               HDB_INSTANCE_NAME* root, bool is_top) {
    // The path goes from the root's component to the flat entity of the same name and then to that
    // entity's section. A gap at any point means there is nothing to import and is not an error.
    HDB_SOURCE_COMPONENT* component = root->get_source_component();
    verbose("Partition %s, iname %s, entity %s. Looking for entity assignments", root_path.c_str(),
            root->get_short_hpath().c_str(),
            component ? component->get_component_name_str().c_str() : "<none>");
    if (!component) return;
    HDB_SOURCE_COMPONENT* flat_entity = vesk_asgn_get_flat_entity(m_design, component);
    if (!flat_entity) return;
    HDB_SECTION* own = hdb_find_component_section(flat_entity);
    if (!own) return;
    for (HDB_SUBSECTION_ITERATOR it(own, 0); !it.done(); ++it) {
        // Copy the list: importing into the flat entity's own namespace must not move it.
        std::vector<const HDB_ASSIGNMENT*> list;
        for (auto& a : (*it)->all_assignments()) list.push_back(a.get());
        for (const HDB_ASSIGNMENT* a : list) import_entity_assignment(component, root, a, is_top);
    }
}

void VESK_ASSIGNMENT_PROCESSOR_IMPL::import_entity_assignment(HDB_SOURCE_COMPONENT* component,
                                                              HDB_INSTANCE_NAME* root, const HDB_ASSIGNMENT* a,
                                                              bool is_top) {
    const std::string& target_text = a->get_target_str();
    bool library = has_argument(a, k_arg_library);
    if (library) {
        // The library compared is the one of this instance, while the case rule comes from its
        // component. An assignment meant for the same entity name in another library is dropped
        // here.
        std::string root_library = root->get_namespace()->get_iname_library(root);
        if (library_differs(root_library, a->get_argument_value(k_arg_library), component)) return;
    }

    HDB_INSTANCE_NAME* target = nullptr;
    if (!target_text.empty()) {
        // In the top level, an assignment that names an exact target is treated as an instance
        // assignment and skipped. One with a wildcard, or with no target at all, still goes
        // through.
        if (is_top && !has_wildcard(a)) {
            verbose("Not importing instance assignment as entity assignment in top-level: %s", text_of(a).c_str());
            return;
        }
        target = root->find_in_descendants(target_text, false, HDB_SCOPE_MEMBERS);
        // A target that is not found does not stop the import: the copy keeps its target text but
        // gets no option.
        if (!target) verbose("Couldn't find target name %s. Importing assignment anyway", target_text.c_str());
    } else if (acf_variable_takes_target(a->get_acf_type())) {
        // Without target text the assignment concerns the entity itself, so it goes on the root,
        // but only when its variable takes a target. For other variables target stays null and the
        // copy exists on the component alone.
        target = root;
    }

    HDB_CREATE_ASGN_INFO info = asgn_info_for_target(a, target_text);
    // Only the two wildcard marks survive the copy; the system-made mark, for one, is dropped. The
    // flag constants are bit positions, hence the shifts here, while test_flag takes the position
    // itself.
    info.flags = a->info().flags & ((1u << HDB_ASSIGNMENT::FLAG_WILDCARD_TARGET) |
                                    (1u << HDB_ASSIGNMENT::FLAG_WILDCARD_SOURCE));

    verbose("Importing entity assignment %s, component %s", text_of(a).c_str(),
            component->get_component_name_str().c_str());
    HDB_ASSIGNMENT* copy = hdb_component_create_assignment_in_subsection(component, info);
    if (copy && target) attach(copy, target);
}

// ---------------------------------------------------------------------------
// Default parameters
// ---------------------------------------------------------------------------

struct DEFAULT_PARAMETER_ROW {
    // The value of a row comes from the first source that applies: the fixed text, then the chain
    // variable, then the family text. DEVICE_FAMILY has neither of the first two and so gets the
    // family. A new row with a null text and a zero variable would get the family text as well.
    const char* name;
    const char* fixed;  // null: computed
    int chain_variable; // 0: not a chain row
};

const DEFAULT_PARAMETER_ROW k_default_parameters[] = {
    {"DEVICE_FAMILY", nullptr, 0},
    {"OPTIMIZE_FOR_SPEED", "5", 0},
    {"CARRY_CHAIN", nullptr, ACF_VARIABLE_TYPE_CARRY_CHAIN},
    {"CASCADE_CHAIN", nullptr, ACF_VARIABLE_TYPE_CASCADE_CHAIN},
    {"STYLE", "FAST", 0},
    {"ENABLE_CLK_LATENCY", "OFF", 0},
};

// Holds the same six names as k_default_parameters in a different order. A parameter added only to
// that table would be created by set_default_parameters but left behind by
// remove_default_parameters.
const char* const k_removal_order[] = {"DEVICE_FAMILY", "STYLE", "OPTIMIZE_FOR_SPEED",
                                       "CARRY_CHAIN", "CASCADE_CHAIN", "ENABLE_CLK_LATENCY"};

// The setting is read from the partition's own global section. "ON" in any letter case gives
// "IGNORE"; another value, a missing assignment or a missing section gives "MANUAL".
std::string chain_value(HDB_NAMESPACE* ns, int variable) {
    HDB_SECTION* global = ns->find_section(ACF_SECTION_TYPE_GLOBAL, "");
    if (!global) return "MANUAL";
    HDB_ASSIGNMENT* a = global->find_assignment(variable);
    if (a && gen_stricmp(a->get_value_str(), "ON") == 0) return "IGNORE";
    return "MANUAL";
}

// Can be run again on the same partition: a parameter found by name is updated instead of created
// twice. The family must be resolvable at the partition's root, and the chain rows read its global
// section, so these settings have to be in the partition's namespace beforehand.
// import_globals_into_partition is the step here that copies untargeted settings into it.
void VESK_ASSIGNMENT_PROCESSOR_IMPL::set_default_parameters(TARN_PARTITION& partition) {
    HDB_NAMESPACE* ns = names_namespace(partition);
    HDB_INSTANCE_NAME* root = ns->get_root();
    HDB_SECTION* section = find_or_create_default_section(ns);
    auto family = HDB_DERIVED_OPTION<6, 0>::get_single_option(root, ACF_VARIABLE_TYPE_FAMILY, ns);
    if (!family) VESK_INTERNAL_ERROR("family != nullptr");
    // The user name of the family the setting names (its text when the device
    // library does not know it).
    auto family_enum = dstr_get_dev_family_enum_by_string(*family);
    const std::string family_text = family_enum ? dstr_get_user_string(*family_enum) : *family;

    for (const DEFAULT_PARAMETER_ROW& row : k_default_parameters) {
        std::string value = row.fixed ? row.fixed
                          : row.chain_variable ? chain_value(ns, row.chain_variable)
                                               : family_text;
        HDB_ASSIGNMENT* p = hdb_find_parameter(section, row.name);
        if (!p) {
            HDB_CREATE_ASGN_INFO info;
            info.section_kind = ACF_SECTION_TYPE_ENTITY;
            info.variable = ACF_VARIABLE_TYPE_PARAMETER;
            info.parameter_name = row.name;
            info.is_parameter = true;
            info.value = value;
            // The origin argument tells these parameters from the inherited and RTL ones, which
            // carry "ZEK". The removal code does not look at it and goes by the system-made flag.
            info.add_argument(k_arg_origin, "VESK");
            p = section->create_assignment(info);
            p->set_flag(k_flag_system_made);
        } else {
            // The family text is compared exactly, the other rows without regard to case. A stored
            // STYLE of "fast" is therefore left alone, while a family that differs only in case is
            // rewritten. An existing parameter gets a new value but no system-made flag, so one
            // that lacked the flag also survives remove_default_parameters.
            bool differs = row.fixed || row.chain_variable ? gen_stricmp(p->get_value_str(), value) != 0
                                                           : p->get_value_str() != value;
            if (differs) p->set_value(value);
        }
        attach(p, root);
    }
}

void VESK_ASSIGNMENT_PROCESSOR_IMPL::remove_default_parameters(TARN_PARTITION& partition, HDB_INSTANCE_NAME* root) {
    // A partition without a namespace, or a null root, has nothing to remove. Once past this test
    // the default section must exist, which holds after set_default_parameters has run on the same
    // namespace.
    if (!partition.has_hdb() || !root) return;
    HDB_SECTION* section = root->get_namespace()->find_section(ACF_SECTION_TYPE_ENTITY, "");
    if (!section) VESK_INTERNAL_ERROR("default_params");
    for (const char* name : k_removal_order) remove_default_parameter(name, root, section);
}

void VESK_ASSIGNMENT_PROCESSOR_IMPL::remove_default_parameter(const char* name, HDB_INSTANCE_NAME* root,
                                                              HDB_SECTION* section) {
    HDB_ASSIGNMENT* p = hdb_find_parameter(section, name);
    // Parameters without the system-made flag stay, even when their name is in the removal list.
    // Those made by make_zek_parameter carry the flag too, so one with a listed name can be
    // removed here.
    if (!p || !p->test_flag(k_flag_system_made)) return;
    // The root's options that refer to this parameter go before the parameter itself; otherwise
    // the root would be left with options pointing at a destroyed assignment.
    for (HDB_OPTION* o : hdb_options_of(root))
        if (o->get_assignment() == p) p->destroy_option(o);
    section->destroy_assignment(p);
}

// ---------------------------------------------------------------------------
// Inherited and RTL parameters
// ---------------------------------------------------------------------------

void VESK_ASSIGNMENT_PROCESSOR_IMPL::make_zek_parameter(HDB_SECTION* section, HDB_INSTANCE_NAME* root,
                                                        const std::string& name, const std::string& value,
                                                        int variable, const std::string& origin) {
    // An empty name makes an ordinary assignment of the given variable instead of a parameter.
    // There is no search for an existing entry of the same name, so callers must not rely on this
    // to update one. The option is created directly, without the duplicate check in attach().
    HDB_CREATE_ASGN_INFO info;
    info.section_kind = ACF_SECTION_TYPE_ENTITY;
    info.variable = variable;
    info.parameter_name = name;
    info.is_parameter = !name.empty();
    info.value = value;
    info.origin = origin;
    info.add_argument(k_arg_origin, "ZEK");
    HDB_ASSIGNMENT* a = section->create_assignment(info);
    a->set_flag(k_flag_system_made);
    if (root) a->create_option(nullptr, root);
}

// Works in two stages. The first copies the untargeted flat defaults when the partition inherits
// them, the second turns RTL_PARAMETER settings on the matching flat name into real parameters.
// Malformed RTL values are the only cause of a false result.
bool VESK_ASSIGNMENT_PROCESSOR_IMPL::import_default_and_rtl_parameters(TARN_PARTITION& partition,
                                                                       HDB_INSTANCE_NAME* root, bool is_top,
                                                                       bool is_pre_compiled,
                                                                       bool parent_is_pre_compiled) {
    bool result = true;
    HDB_NAMESPACE* flat = vesk_asgn_get_flat_namespace(m_design);
    if (is_top && is_pre_compiled) return true;
    bool parent_is_top = partition.get_parent() && partition.get_parent()->is_top();
    // Two kinds of partition inherit: a top that is not precompiled, and a direct child of a
    // precompiled top when the child itself is not precompiled. A child whose parent is not
    // precompiled, or whose parent is not the top, does not inherit here.
    bool inherit = (is_top && !is_pre_compiled) || (!is_top && parent_is_top && parent_is_pre_compiled && !is_pre_compiled);
    if (inherit) {
        HDB_SECTION* section = find_or_create_default_section(names_namespace(partition));
        if (HDB_SECTION* flat_defaults = flat->find_section(ACF_SECTION_TYPE_ENTITY, "")) {
            std::vector<const HDB_ASSIGNMENT*> list;
            for (auto& a : flat_defaults->all_assignments()) list.push_back(a.get());
            for (const HDB_ASSIGNMENT* a : list) {
                // A default that names a target does not apply to the partition as a whole, so
                // only untargeted ones are copied.
                if (!a->get_target_str().empty()) continue;
                // For an assignment that is not a parameter the name is passed as empty, which
                // makes make_zek_parameter create it under its own variable type.
                make_zek_parameter(section, root, a->is_parameter() ? a->get_name() : std::string(),
                                   a->get_value_str(), a->get_type(), a->get_origin_str());
            }
        }
    }
    // RTL parameters apply to child partitions only, and the lookup that follows needs the root's
    // path.
    if (is_top || !root) return result;

    HDB_INSTANCE_NAME* flat_name = flat->get_root()->find_in_descendants(root->get_short_hpath(), false,
                                                                        HDB_SCOPE_LOCAL);
    if (!flat_name) return result;
    std::vector<HDB_OPTION*> options = HDB_OPTION::get_multi_options(flat_name, ACF_VARIABLE_TYPE_RTL_PARAMETER);
    if (options.empty() || !partition.has_hdb()) return result;
    HDB_SECTION* section = find_or_create_default_section(partition.get_hdb());
    const std::string root_path = root->get_short_hpath();

    for (HDB_OPTION* o : options) {
        HDB_ASSIGNMENT* a = o->get_assignment();
        if (!a) VESK_INTERNAL_ERROR("assignment");
        // An RTL parameter takes effect only when this partition is not precompiled and its parent
        // is. In the other combinations each option brings a warning, whatever its target, and the
        // result is left as it was.
        if (is_pre_compiled || !parent_is_pre_compiled) {
            vesk_post_at_iname(VESK_MSG::WVESK_RTL_PARAMETER_ASSIGNMENT_WARNING(
                                   a->get_value_str(), partition.get_name(), relative_location(a->get_origin_str())),
                               root);
            continue;
        }
        // The target must equal the partition root's path exactly. Settings that reached the flat
        // name through an empty or different target are passed over.
        if (a->get_target_str().empty() || a->get_target_str() != root_path) continue;
        std::string name, value;
        // The outcome of the last value parsed: an earlier malformed value
        // has had its own error message.
        bool parsed = vesk_parse_rtl_parameter_value(a->get_value_str(), a->get_origin_str(), name, value);
        result = parsed;
        if (parsed) make_zek_parameter(section, root, name, value, ACF_VARIABLE_TYPE_PARAMETER, a->get_origin_str());
    }
    return result;
}

// The DDM counterpart of import_default_and_rtl_parameters: the same rules for inheriting and for
// RTL parameters, but the values are set on the module instead of in a names section. A null
// module is accepted; values are then still parsed and warnings still posted, but nothing is set.
bool VESK_ASSIGNMENT_PROCESSOR_IMPL::import_rtl_parameters_for_module(
    const std::string& partition_name, const std::string& hpath, bool is_top, bool is_pre_compiled,
    bool parent_is_pre_compiled, bool parent_is_top, DDM_MODULE* module, DDM_DB*,
    const std::vector<const VESK_ASGN_STATEMENT*>& parameters, VESK_RTL_PARAMETER_STATEMENTS& rtl_parameters) {
    bool result = true;
    if (is_top) return true;
    if (parent_is_top && parent_is_pre_compiled && !is_pre_compiled) {
        for (const VESK_ASGN_STATEMENT* s : parameters) {
            if (!s->value) VESK_INTERNAL_ERROR("value_arg_opt");
            if (module) gtn_set_parameter(module, s->name, k_ddm_parameter_kind, *s->value);
        }
    }
    auto it = rtl_parameters.find(hpath);
    if (it == rtl_parameters.end()) return result;
    // The flag records that the entry for this path has been used. Each path may be handled once,
    // and a second call that finds the same entry trips the assertion.
    VESK_ASSERT(!it->second.first);
    it->second.first = true;
    for (const VESK_ASGN_STATEMENT* s : it->second.second) {
        // Checked before the target, so a statement without a value is an internal error even if
        // it would have been skipped.
        if (!s->value) VESK_INTERNAL_ERROR("value_arg_opt");
        if (s->to != hpath) continue;
        // Builds a "file:line" text, for example "top.x:12", which serves as the origin in parse
        // errors and, cut down by relative_location, in the warning.
        std::string location = s->file + ":" + std::to_string(s->line);
        // The reverse of the test in import_default_and_rtl_parameters, with the branches swapped
        // to match. The two conditions must be changed together, or the two routes would disagree
        // on when an RTL parameter applies.
        if (!is_pre_compiled && parent_is_pre_compiled) {
            std::string name, value;
            bool parsed = vesk_parse_rtl_parameter_value(*s->value, location, name, value);
            result = parsed;  // the last value's outcome, as above
            if (!parsed) continue;
            if (module) gtn_set_parameter(module, name, k_ddm_parameter_kind, value);
            // Depends on the debug level and not on the verbose switch. The test avoids formatting
            // the text when it would not be shown.
            if (vesk_debug_msg_enabled(2))
                vesk_debug_msg(2, "%s",
                               vesk_safe_format("Setting parameter {}={} on module {} for hpath {} for RTL_PARAMETER setting",
                                                name, value, module ? module->get_name() : std::string(), hpath)
                                   .c_str());
        } else {
            MSG_W* w = VESK_MSG::WVESK_RTL_PARAMETER_ASSIGNMENT_WARNING(*s->value, partition_name,
                                                                         relative_location(location));
            if (module)
                vesk_post_at(w, module->get_src_location().file, module->get_src_location().line);
            else
                vesk_post(w);
        }
    }
    return result;
}

// ---------------------------------------------------------------------------
// Globals, chip wildcards, INVALID_DESIGN_SOURCE
// ---------------------------------------------------------------------------

bool VESK_ASSIGNMENT_PROCESSOR_IMPL::import_globals_into_partition(TARN_PARTITION& partition) {
    GEN_PROFILER scope(VESK_COMPONENT_TAG, "import_globals_into_partition", 0x7FFFFFFF);
    HDB_NAMESPACE* flat = vesk_asgn_get_flat_namespace(m_design);
    HDB_NAMESPACE* ns = names_namespace(partition);
    verbose("Importing globals into partition %s",
            partition.get_root_iname() ? partition.get_root_iname()->get_short_hpath().c_str() : "");
    // The section of the flat namespace itself comes first, followed by its subsections. Each is
    // copied on its own, and the function returns true whatever the single copies did.
    std::vector<HDB_SECTION*> sections{hdb_namespace_section(flat)};
    for (HDB_SECTION* s : hdb_namespace_subsections(flat)) sections.push_back(s);
    for (HDB_SECTION* s : sections) import_globals_from_section(s, ns);
    return true;
}

void VESK_ASSIGNMENT_PROCESSOR_IMPL::import_globals_from_section(HDB_SECTION* s, HDB_NAMESPACE* ns) {
    const char* kind_name = acf_get_section_name(s->get_kind());
    if (!kind_name) kind_name = "";
    // When the switch is on, named sections are left out except those of the partition kind, which
    // hold compiler settings. It is off by default, so normally every listed section is read.
    if (cfg_is_on("vesk_skip_global_import_from_names_sections", false) && !s->get_name().empty() &&
        s->get_kind() != ACF_SECTION_TYPE_PARTITION) {
        verbose("Skipping globals from section %s of type %s", s->get_name().c_str(), kind_name);
        return;
    }
    verbose("Importing globals from section %s of type %s", s->get_name().c_str(), kind_name);
    std::vector<const HDB_ASSIGNMENT*> list;
    for (auto& a : s->all_assignments()) list.push_back(a.get());
    for (const HDB_ASSIGNMENT* a : list) {
        // Only settings without a target are global. Those with one are left to the imports that
        // work on entities and names.
        if (!a->get_target_str().empty()) {
            verbose("Skipping assignment with non-emtpy target %s", text_of(a).c_str());
            continue;
        }
        // Filled by hand instead of through asgn_info_for_target: variable, section, value, origin
        // and parameter data are carried over, while arguments, source and flags are not.
        HDB_CREATE_ASGN_INFO info;
        info.variable = a->get_acf_type();
        info.value = a->get_value_str();
        info.section_kind = s->get_kind();
        info.section_name = s->get_name();
        info.origin = a->get_origin_str();
        info.is_parameter = a->is_parameter();
        info.parameter_name = a->get_parameter_str();
        HDB_ASSIGNMENT* copy;
        // Settings from a section of the partition kind land in the partition's main namespace
        // section. The others go to a section of the same kind and name as the one they came from.
        if (s->get_kind() == ACF_SECTION_TYPE_PARTITION) {
            copy = hdb_namespace_section(ns)->create_assignment(info);
            verbose("Importing compiler setting assignment %s", text_of(copy).c_str());
        } else {
            copy = ns->create_section(s->get_kind(), s->get_name())->create_assignment(info);
            verbose("Imported into section %s assignment %s", s->get_name().c_str(), text_of(copy).c_str());
        }
        if (!copy) continue;
        hdb_attach_to_holding_section(copy);
        // The kind is taken from the section that now holds the copy, not from s, because the
        // branch above may have placed the copy in a different section.
        int kind = copy->get_section()->get_kind();
        if (acf_get_resolution(copy->get_acf_type()) == 2 || kind == ACF_SECTION_TYPE_ENTITY ||
            kind == ACF_SECTION_TYPE_GLOBAL || kind == ACF_SECTION_TYPE_INSTANCE) {
            // The root of the namespace can itself have a parent name, so the loop climbs to the
            // topmost one before attaching. A null root is ignored by attach().
            HDB_INSTANCE_NAME* root = ns->get_root();
            while (root && root->get_parent_data_member()) root = root->get_parent_data_member();
            attach(copy, root);
        }
    }
}

void VESK_ASSIGNMENT_PROCESSOR_IMPL::import_location_assignments_width_wildcards(TARN_PARTITION& partition) {
    GEN_PROFILER scope(VESK_COMPONENT_TAG, "import_location_assignments_width_wildcards", 0x7FFFFFFF);
    // The chip's wildcard assignments go onto the root component of the top partition only;
    // calling this for a child is a programming error. A flat namespace without a chip section has
    // nothing to copy.
    if (!partition.is_top()) VESK_INTERNAL_ERROR("partition.is_top()");
    HDB_NAMESPACE* flat = vesk_asgn_get_flat_namespace(m_design);
    HDB_SECTION* chip = hdb_chip_section(flat);
    if (!chip) return;
    std::vector<const HDB_ASSIGNMENT*> list;
    for (auto& a : chip->all_assignments()) list.push_back(a.get());
    for (const HDB_ASSIGNMENT* a : list) {
        // Chip assignments without a wildcard are not handled by this step.
        if (!has_wildcard(a)) continue;
        verbose("Found chip assignment with wildcard: %s", text_of(a).c_str());
        HDB_SOURCE_COMPONENT* component = names_namespace(partition)->get_root()->get_source_component();
        const HDB_SECTION* section = a->get_section();
        HDB_CREATE_ASGN_INFO info;
        info.variable = a->get_acf_type();
        info.section_kind = section->get_kind();
        info.section_name = section->get_name();
        info.target = a->get_target_str();
        info.source = a->get_source_str();
        info.value = a->get_value_str();
        info.origin = a->get_origin_str();
        info.is_parameter = a->is_parameter();
        info.parameter_name = a->get_parameter_str();
        info.flags = a->info().flags;  // the copy keeps its wildcard marks
        // Adds the arguments in ascending order of type, and in their original order within one
        // type: types 3, 1, 3 are added as 1, 3, 3. An argument whose type lies outside 0 to
        // ACF_ARGUMENT_TYPE_LAST is not copied.
        for (int kind = 0; kind <= ACF_ARGUMENT_TYPE_LAST; ++kind)
            for (auto& [t, v] : a->get_info_arguments())
                if (t == kind) info.add_argument(t, v);
        HDB_ASSIGNMENT* copy = component ? hdb_component_create_assignment_in_subsection(component, info) : nullptr;
        // Stricter than the entity import, which lets a failed copy pass: here a root without a
        // component, or a copy that could not be made, is an internal error.
        if (!copy) VESK_INTERNAL_ERROR("block_assignment != nullptr");
    }
}

void VESK_ASSIGNMENT_PROCESSOR_IMPL::capture_invalid_design_source(TARN_PARTITION& partition) {
    HDB_NAMESPACE* flat = vesk_asgn_get_flat_namespace(m_design);
    HDB_NAMESPACE* ns = names_namespace(partition);
    verbose("Capturing INVALID_DESIGN_SOURCE assignment");
    // Reads the flat namespace's own section directly, so it does not depend on
    // import_globals_into_partition having run. The value must be exactly "ON", in capitals.
    // Without such an assignment both compile statuses stay as they were.
    for (auto& a : hdb_namespace_section(flat)->all_assignments()) {
        if (a->get_acf_type() != ACF_VARIABLE_TYPE_INVALID_DESIGN_SOURCE || a->get_value_str() != "ON") continue;
        flat->set_compile_status(k_compile_status_import_timing_success);
        ns->set_compile_status(k_compile_status_import_timing_success);
        verbose("Set CMP_BAK_IMPORT_TIMING_ANALYSIS_MODE_SUCCESS to flat and %s", partition.get_name().c_str());
    }
}

// ---------------------------------------------------------------------------
// Re-import onto rebuilt names
// ---------------------------------------------------------------------------

void VESK_ASSIGNMENT_PROCESSOR_IMPL::import_assignments_from_name(TARN_PARTITION& partition,
                                                                  HDB_INSTANCE_NAME* name,
                                                                  HDB_INSTANCE_NAME* source_name,
                                                                  HDB_INSTANCE_NAME* target_name) {
    // source_name is the flat name that is read and target_name the partition name that receives
    // the options. With the same name for both, the loop would add options to the very name it is
    // reading.
    if (source_name == target_name) VESK_INTERNAL_ERROR("flat_iname != iname");
    for (HDB_OPTION* o : hdb_options_of(source_name)) {
        if (!o) VESK_INTERNAL_ERROR("option != 0");
        HDB_ASSIGNMENT* a = o->get_assignment();
        if (!a) VESK_INTERNAL_ERROR("assignment != 0");
        if (has_wildcard(a)) {
            verbose("Not importing assignment with wildcard: %s", text_of(a).c_str());
            continue;
        }
        verbose("   * Importing assignment %s", text_of(a).c_str());
        import_assignment_onto_name(partition, name, target_name, a);
    }
}

// Makes the copy on the partition's root component with a target path relative to that root, then
// ties it to the target and, if possible, to its source name. A library that does not match, a
// root without a component or a copy that cannot be made ends the import of this one assignment
// without an error.
void VESK_ASSIGNMENT_PROCESSOR_IMPL::import_assignment_onto_name(TARN_PARTITION&, HDB_INSTANCE_NAME* name,
                                                                 HDB_INSTANCE_NAME* target,
                                                                 const HDB_ASSIGNMENT* a) {
    HDB_NAMESPACE* ns = name->get_namespace();
    HDB_INSTANCE_NAME* root = ns->get_root();
    HDB_SOURCE_COMPONENT* root_component = root->get_source_component();
    HDB_SOURCE_COMPONENT* component = name->get_source_component();
    if (has_argument(a, k_arg_library)) {
        // The library is taken from the target, while the case rule comes from the component of
        // name. Both callers in this file pass the same instance for the two.
        std::string library = target->get_namespace()->get_iname_library(target);
        if (library_differs(library, a->get_argument_value(k_arg_library), component)) return;
    }
    std::string root_path = root->get_short_hpath(HDB_HPATH_FORMAT_NO_LEADING_BAR);
    std::string target_path = target->get_short_hpath(HDB_HPATH_FORMAT_NO_LEADING_BAR);
    // Cuts the root's path and the bar after it. With the root "top|u1" (6 characters) and the
    // target "top|u1|ff", 7 characters go and "ff" remains. If the target is the root itself, the
    // limit stops at 6 and the path becomes empty. An empty root path leaves the target path
    // whole.
    if (!root_path.empty()) {
        if (target_path.find(root_path) != 0) VESK_INTERNAL_ERROR("target.find(root_path) == 0");
        target_path.erase(0, std::min(target_path.size(), root_path.size() + 1));
    }
    HDB_CREATE_ASGN_INFO info = asgn_info_for_target(a, target_path);
    HDB_ASSIGNMENT* copy = root_component ? hdb_component_create_assignment_in_subsection(root_component, info)
                                          : nullptr;
    if (!copy) return;

    HDB_INSTANCE_NAME* source = nullptr;
    // The source text is looked up from the root of the top partition, because the "from" end may
    // lie outside this partition. If it is not found, source stays null and the assignment is tied
    // to its target alone.
    if (!a->get_source_str().empty()) {
        TARN_DESIGN* design = TARN_ROOT::get().get_design();
        TARN_PARTITION* top = design ? design->get_top_partition() : nullptr;
        HDB_NAMESPACE* top_ns = top ? top->get_hdb() : nullptr;
        if (top_ns)
            source = top_ns->get_rooted_at(top_ns->get_root())
                         ->find_in_descendants(a->get_source_str(), false, HDB_SCOPE_MEMBERS);
    }
    // Creating the copy may already have tied it to the names. When the target, and the source if
    // one was found, are both covered, nothing is left to do, and the user-entered marks below are
    // skipped too.
    if (hdb_is_target_of(target, copy) && (!source || hdb_is_src_of(source, copy))) return;
    // An option is not made across two namespaces. The source is dropped and the assignment is
    // kept for its target only. The general notice appears once per process, the verbose line for
    // each assignment.
    if (source && source->get_namespace() != target->get_namespace()) {
        static bool notice_reported = false;
        if (!notice_reported) {
            notice_reported = true;
            vesk_debug_msg(2, "%s",
                           "Known hack in synth/vesk/vesk_assignment_processor line 1716 (case 322339): Don't ignore "
                           "cross-partition P2Ps...we need a plan to address them.");
        }
        const std::string var_name = acf_variable_type_to_string(a->get_acf_type());
        verbose("Ignoring 'from' part of cross-partition P2P assignment %s from '%s' to '%s'.", var_name.c_str(),
                source->get_short_hpath().c_str(), target->get_short_hpath().c_str());
        source = nullptr;
    }
    // With a usable source an option is made even if the target is already attached, because the
    // pair of names has to be recorded. Without one, an option is needed only when the target has
    // none yet for this copy.
    if (!hdb_is_target_of(target, copy) || source) copy->create_option(source, target);
    // Asks the original, because the copy was created without its flags. Names that receive only
    // system-made settings must not appear as entered by the user.
    if (!a->test_flag(k_flag_system_made)) {
        vesk_set_user_entered_flag(source, m_verbose);
        vesk_set_user_entered_flag(target, m_verbose);
    }
}

bool VESK_ASSIGNMENT_PROCESSOR_IMPL::import_instance_assignments_from_flat_block(TARN_PARTITION& partition,
                                                                                 HDB_INSTANCE_NAME* block_root) {
    GEN_PROFILER scope(VESK_COMPONENT_TAG, "import_instance_assignments_from_flat_block", 0x7FFFFEFF);
    HDB_INSTANCE_NAME* partition_root = partition.get_root_iname();
    verbose("**** Importing instance assignments in partition %s block root name %s *************",
            block_root->get_short_hpath().c_str(), partition_root ? partition_root->get_short_hpath().c_str() : "");
    // The copies are placed on names of the block's tree, so that tree has to be linked before
    // this runs.
    if (!block_root->get_namespace()->get_model_linker())
        VESK_INTERNAL_ERROR("Importing a partition's instance assignments requires a linked name tree");
    HDB_NAMESPACE* flat = vesk_asgn_get_flat_namespace(m_design);
    std::string path = block_root->get_short_hpath();
    HDB_INSTANCE_NAME* flat_hier = partition.is_top() ? flat->get_root()
                                                      : flat->get_root()->find_in_descendants(path, false, 1);
    // Must come before the test for flat_hier. A child's settings may exist only as whole-path
    // names below the flat root, with no flat name for the child's own hierarchy, and the early
    // return would then lose them.
    if (!partition.is_top())
        import_flat_paths_below(partition, block_root, flat,
                                partition_root ? partition_root->get_short_hpath() : path);
    if (!flat_hier) {
        verbose(" * No equivalent name for hierarchy %s found in flat namespace. No assignments to import",
                path.c_str());
        return true;
    }
    if (flat_hier->get_namespace() != flat) VESK_INTERNAL_ERROR("flat_hier_name->get_namespace() == flat_namespace");
    verbose("Importing instance assignments for hierarchy %s", path.c_str());
    // Assignments on the hierarchy name itself are imported for the top partition only. For a
    // child, only those on names below it are taken here.
    if (partition.is_top()) {
        verbose(" -> Doing top-level name %s", flat_hier->get_short_hpath().c_str());
        import_assignments_from_name(partition, block_root, flat_hier, block_root);
    }
    // Goes one level down and does not recurse. A deeper setting is reached when the flat name's
    // text holds a whole path, which import_flat_name can rebuild level by level.
    for (HDB_INSTANCE_NAME* child : flat_hier->children())
        import_flat_name(partition, block_root, child->get_instance_name(), child);
    return true;
}

// unit is the name relative to block_root and may be a path of several levels. The options are
// checked first, so a flat name without settings does not create an empty name in the partition.
void VESK_ASSIGNMENT_PROCESSOR_IMPL::import_flat_name(TARN_PARTITION& partition, HDB_INSTANCE_NAME* block_root,
                                                      const std::string& unit, HDB_INSTANCE_NAME* flat_name) {
    verbose(" -> Found name %s in flat hierarchy", unit.c_str());
    if (!hdb_has_options(flat_name)) {
        verbose("   Name has no options");
        return;
    }
    HDB_INSTANCE_NAME* t = block_root->find_in_children(unit, HDB_SCOPE_MEMBERS);
    if (t) {
        verbose("   -> Also found in block root");
    } else {
        // Creates the name only when the block has none, so that a setting can be kept for an
        // object not in the tree yet. If the path cannot be built, this name's settings are
        // skipped and the import goes on.
        t = create_name_from_path(block_root, unit);
        if (!t) {
            verbose("Not importing the previous assignement because of incompatible name.");
            return;
        }
        verbose("   -> Created new name %s for it in block root", t->get_short_hpath().c_str());
    }
    import_assignments_from_name(partition, t, flat_name, t);
}

// The project's targeted settings sit on names that hold their whole path,
// straight below the flat root: a child partition takes those below its
// path in the design (its root instance's), relative to its block root.
void VESK_ASSIGNMENT_PROCESSOR_IMPL::import_flat_paths_below(TARN_PARTITION& partition,
                                                             HDB_INSTANCE_NAME* block_root, HDB_NAMESPACE* flat,
                                                             const std::string& path) {
    // The path "|top|u1" becomes the prefix "top|u1|". The flat name "top|u1|a|b" then matches and
    // is imported as "a|b", while "top|u10|x" does not, thanks to the closing bar.
    std::string prefix = path;
    while (!prefix.empty() && prefix.front() == '|') prefix.erase(0, 1);
    if (prefix.empty()) return;
    prefix += '|';
    for (HDB_INSTANCE_NAME* flat_name : flat->get_root()->children()) {
        const std::string text = flat_name->get_instance_name();
        // The text must be longer than the prefix, so that something is left to name an object
        // below the block root.
        if (text.size() > prefix.size() && text.compare(0, prefix.size(), prefix) == 0)
            import_flat_name(partition, block_root, text.substr(prefix.size()), flat_name);
    }
}

}  // namespace

// The caller owns the returned object and must keep the design alive for as long as it is used.
VESK_ASSIGNMENT_PROCESSOR* VESK_ASSIGNMENT_PROCESSOR::create(TARN_DESIGN& design) {
    return new VESK_ASSIGNMENT_PROCESSOR_IMPL(design);
}

// A flat block without a names model is an internal error rather than a null result, which is why
// the callers use the namespace unchecked.
HDB_NAMESPACE* vesk_asgn_get_flat_namespace(TARN_DESIGN& design) {
    auto* model = lomb_model_cast<HDB_MODEL>(design.get_flat_block().find(TARN_PARTITION::NAMES_MODEL));
    HDB_NAMESPACE* ns = model ? model->get_namespace() : nullptr;
    if (!ns) VESK_INTERNAL_ERROR("Flat block must have a 'names' model");
    return ns;
}

HDB_SOURCE_COMPONENT* vesk_asgn_get_flat_entity(TARN_DESIGN& design, HDB_SOURCE_COMPONENT* component) {
    if (!component) VESK_INTERNAL_ERROR("block_entity != nullptr");
    HDB_NAMESPACE* flat = vesk_asgn_get_flat_namespace(design);
    // The exact spelling is tried first, and lower case only for a component that is not
    // case-sensitive: "MyUnit" is then also looked up as "myunit". Null means the flat namespace
    // has no such entity, which import_entity_assignments takes as nothing to import.
    if (HDB_SOURCE_COMPONENT* c = flat->get_component(component->get_component_name_str())) return c;
    if (!component->get_is_case_sensitive()) return flat->get_component(gen_tolower(component->get_component_name_str()));
    return nullptr;
}
