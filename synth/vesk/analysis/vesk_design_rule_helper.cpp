/*
 * Gathers the partition settings of a design into one record per instance path and checks them for
 * targets and combinations that do not fit. collect_partition_assignments has to run first, since
 * it fills m_records and the pointer list m_list on which the checks and the dump rely.
 * check_assignment_targets judges the records by themselves and completes the output file path,
 * while check_partition_tree compares them with the partitions of the design. Messages go to the
 * origin of the assignment concerned or, when it has none, to the instance.
 */
#include "analysis/vesk_design_rule_helper.h"

#include <string>

#include "acf/acf.h"
#include "fio/fio.h"
#include "gen/gen.h"
#include "hdb/hdb.h"
#include "hdb/hdb_asgn_support.h"
#include "tarn/tarn.h"
#include "stage/vesk_msg_post.h"
#include "stage/vesk_msg.h"
#include "stage/vesk_utils.h"

using HPATH_INFO = VESK_DESIGN_RULE_HELPER::HPATH_INFO;
using ENTRIES = VESK_DESIGN_RULE_HELPER::ENTRIES;

namespace {

// Serves both as the path of the top and as the separator in front of each level of a path.
constexpr char TOP_HPATH[] = "|";

// The variables collected, by what they do to a record.
bool is_collected_variable(int var) {
    // A variable added here needs a case in collect_section_assignment too; without one it would
    // create a record but store nothing in it.
    switch (var) {
    case ACF_VARIABLE_TYPE_PARTITION:
    case ACF_VARIABLE_TYPE_LOMB_FILE_PARTITION:
    case ACF_VARIABLE_TYPE_ENTITY_REBINDING:
    case ACF_VARIABLE_TYPE_PRESERVE:
    case ACF_VARIABLE_TYPE_EMPTY:
    case ACF_VARIABLE_TYPE_OUTPUT_FILE: return true;
    default: return false;
    }
}

// Adds the value unless the list has it already (the first origin stays).
void add_entry(ENTRIES& entries, const std::string& value, const std::string& origin) {
    for (const auto& e : entries)
        if (e.value == value) return;
    // State 1 marks an entry in force; disable sets it to 0.
    entries.push_back({1, value, origin});
}

// Marks the entries as out of force but leaves them in their lists, so a later test of empty()
// still finds them. Only is_empty is really taken back.
void disable(HPATH_INFO& record) {
    record.is_empty = false;
    for (ENTRIES* list : {&record.lomb_file_partitions, &record.preserves, &record.entity_rebindings})
        for (auto& e : *list) e.state = 0;
}

// The origin of the first of the lists' entries, else fallback.
std::string first_origin(std::initializer_list<const ENTRIES*> lists, const std::string& fallback) {
    // The order of the lists is their priority: the first one that has entries supplies the
    // origin.
    for (const ENTRIES* list : lists)
        if (!list->empty()) return list->front().origin;
    return fallback;
}

// The top entity: the component of the namespace's root, else the
// project's top-level entity setting (the root gets its component at
// elaboration).
std::string top_entity_name(HDB_NAMESPACE* ns) {
    if (HDB_SOURCE_COMPONENT* c = ns->get_root()->get_source_component()) return c->get_name();
    HDB_OPTION* top = HDB_OPTION::get_global_option(ns, ACF_VARIABLE_TYPE_ROOT);
    // Without a component and without the setting the name is empty, and then any entity named in
    // a file partition assignment differs from it.
    return top ? top->get_value_str() : std::string();
}

// The record key of an assignment's target: "|" for the top, the short path
// of the instance it names, else the target read as a path (the design's
// instance names are made at elaboration, after analysis has checked the
// settings). Empty for a target that names nothing (wildcards included).
std::string target_key(HDB_NAMESPACE* ns, const HDB_ASSIGNMENT& a) {
    const std::string& target = a.get_target_str();
    if (target == TOP_HPATH) return TOP_HPATH;
    if (HDB_INSTANCE_NAME* inst = ns->get_root()->find_in_descendants(target, false, HDB_SCOPE_MEMBERS))
        return inst->get_short_hpath(HDB_HPATH_FORMAT_SHORT);
    // Comes after the lookup, so a target that names an existing instance is accepted even when it
    // contains one of these characters.
    if (a.test_flag(HDB_ASSIGNMENT::FLAG_WILDCARD_TARGET) || target.find_first_of("*?") != std::string::npos)
        return {};
    std::string key;
    // Levels a and b, which need no escaping, give "|a|b". A target without levels leaves the key
    // empty, and its assignment is passed over.
    for (const std::string& level : hdb_split_path(target)) key += TOP_HPATH + hdb_escape_level(level);
    return key;
}

void dump_entries(const char* title, const ENTRIES& entries) {
    vesk_debug_msg(2, "  %s:", title);
    for (const auto& e : entries) vesk_debug_msg(2, "    State: %d, %s", e.state, e.value.c_str());
}

}  // namespace

HPATH_INFO& VESK_DESIGN_RULE_HELPER::get_or_create_hpath_info(const std::string& hpath) {
    if (HPATH_INFO* found = m_records.find_value(hpath)) return *found;
    // m_list later holds the addresses of these records, so they must stay where they are while
    // that list is in use.
    HPATH_INFO& record = m_records[hpath];
    record.hpath = hpath;
    // Only the top is a partition from the start. Other paths become one through a partition
    // assignment, which may come after their other settings, so this flag can be judged only once
    // everything is collected.
    record.is_top = record.is_partition = hpath == TOP_HPATH;
    return record;
}

// Each step may yield null, and then the result is null: callers have to reckon with a design that
// has no top partition or no root instance yet.
HDB_NAMESPACE* VESK_DESIGN_RULE_HELPER::get_namespace() const {
    TARN_PARTITION* top = m_design ? m_design->get_top_partition() : nullptr;
    HDB_INSTANCE_NAME* root = top ? top->get_instance_name() : nullptr;
    return root ? root->get_namespace() : nullptr;
}

HDB_INSTANCE_NAME* VESK_DESIGN_RULE_HELPER::find_instance(const std::string& hpath) const {
    HDB_NAMESPACE* ns = get_namespace();
    if (!ns) return nullptr;
    // The top is answered directly, as the search below covers only the descendants of the root.
    if (hpath == TOP_HPATH) return ns->get_root();
    return ns->get_root()->find_in_descendants(hpath, false, HDB_SCOPE_MEMBERS);
}

void VESK_DESIGN_RULE_HELPER::post_at(MSG_POST* msg, const std::string& origin, const HPATH_INFO& record) const {
    if (origin.empty()) {
        HDB_INSTANCE_NAME* iname = find_instance(record.hpath);
        vesk_post_msg_at_iname(msg, &iname, nullptr);
        return;
    }
    std::string file;
    int line = 0;
    vesk_split_assignment_origin(origin.c_str(), file, line);
    vesk_post_at(msg, file, line);
}

// ---------------------------------------------------------------------------
// Collection
// ---------------------------------------------------------------------------

void VESK_DESIGN_RULE_HELPER::collect_section_assignment(HDB_NAMESPACE* ns, const HDB_ASSIGNMENT& a, bool& result) {
    const int var = a.get_acf_type();
    if (!is_collected_variable(var)) return;
    const std::string key = target_key(ns, a);
    if (key.empty()) return;
    HPATH_INFO& record = get_or_create_hpath_info(key);
    const std::string& value = a.get_value_str();
    const std::string& origin = a.get_origin_str();
    switch (var) {
    case ACF_VARIABLE_TYPE_PARTITION:
        record.is_partition = true;
        record.partition_name = value;
        break;
    case ACF_VARIABLE_TYPE_LOMB_FILE_PARTITION: {
        // An assignment without an entity argument is made on the top entity.
        const std::string& entity = a.get_entity_str();
        // An error here does not stop the collection: the entry is still added below, so that the
        // later checks see the record as it was set.
        if (!entity.empty() && entity != top_entity_name(ns)) {
            post_at(VESK_MSG::EVESK_INCORRECT_ENTITY_IN_LOMB_FILE_PARTITION_ASSIGNMENT_ERROR(entity, origin), origin,
                    record);
            result = false;
        }
        add_entry(record.lomb_file_partitions, value, origin);
        break;
    }
    case ACF_VARIABLE_TYPE_ENTITY_REBINDING: add_entry(record.entity_rebindings, value, origin); break;
    case ACF_VARIABLE_TYPE_PRESERVE: add_entry(record.preserves, value, origin); break;
    case ACF_VARIABLE_TYPE_EMPTY:
        // is_empty still tells of the assignments before this one, so the origin kept is that of
        // the first, as in add_entry. The test must therefore come before the flag is set.
        if (!record.is_empty) record.empty_origin = origin;
        record.is_empty = true;
        break;
    case ACF_VARIABLE_TYPE_OUTPUT_FILE:
        // A later assignment replaces an earlier one here, unlike in the lists. The origin is
        // replaced along with it, so that a message points to the value in use.
        record.output_file = value;
        record.output_file_origin = origin;
        break;
    default: break;
    }
}

bool VESK_DESIGN_RULE_HELPER::collect_partition_assignments() {
    bool result = true;
    HDB_NAMESPACE* ns = get_namespace();
    if (ns) {
        // The global section comes first. Its origins therefore stay when a component's section
        // repeats a list value, while a partition name or output file set in a component's section
        // replaces the global one.
        std::vector<HDB_SECTION*> sections{ns->get_global_section()};
        for (HDB_SOURCE_COMPONENT* c : ns->get_components())
            if (HDB_SECTION* own = hdb_find_component_section(c)) sections.push_back(own);
        for (HDB_SECTION* section : sections)
            for (const auto& a : section->all_assignments()) collect_section_assignment(ns, *a, result);
    }
    // The list is rebuilt from all records, so a repeated call does not enter one twice.
    m_list.clear();
    // Inserting at the front reverses the order: records visited as A, B, C are listed as C, B, A,
    // and the checks post their messages in that order.
    for (auto& [key, record] : m_records) m_list.insert(m_list.begin(), &record);
    return result;
}

// ---------------------------------------------------------------------------
// Checks
// ---------------------------------------------------------------------------

bool VESK_DESIGN_RULE_HELPER::check_assignment_targets() {
    bool result = true;
    for (HPATH_INFO* r : m_list) {
        HPATH_INFO& record = *r;
        // Both flags are taken once and are not affected by disable. A record that is no partition
        // but has a preserve and a rebinding thus gets two messages, from the first and the third
        // test.
        const bool lomb_or_preserve = !record.lomb_file_partitions.empty() || !record.preserves.empty();
        const bool rebinding = !record.entity_rebindings.empty();
        // A rebinding alone on a path that is no partition passes here; check_partition_tree deals
        // with it.
        if (!record.is_partition && (lomb_or_preserve || record.is_empty)) {
            const std::string origin =
                first_origin({&record.lomb_file_partitions, &record.preserves}, record.empty_origin);
            post_at(VESK_MSG::EVESK_INVALID_TARGET_OF_LOMB_PRESERVE_EMPTY(record.hpath), origin, record);
            disable(record);
            result = false;
        }
        // is_empty is read afresh: a record that failed the test above has lost the flag and gets
        // no second message about being empty.
        if (record.is_empty && (lomb_or_preserve || rebinding)) {
            post_at(VESK_MSG::EVESK_INVALID_TO_EMPTY_PARTITION(record.partition_name, record.hpath),
                    record.empty_origin, record);
            disable(record);
            result = false;
        }
        if (rebinding && lomb_or_preserve) {
            post_at(VESK_MSG::EVESK_INVALID_ENTITY_REBINDING(record.hpath), record.entity_rebindings.front().origin,
                    record);
            disable(record);
            result = false;
        }
        // Gives only a warning, so it has no bearing on the result.
        if (!record.output_file.empty()) check_output_file(record);
    }
    return result;
}

// A file that exists must be writable; else its directory must be writable
// and searchable. A status that cannot be read counts as not writable.
void VESK_DESIGN_RULE_HELPER::check_output_file(HPATH_INFO& record) const {
    // A copy is needed, because record.output_file is overwritten with the full path before the
    // message shows the value as it was set.
    const std::string value = record.output_file;
    FIO_PATH path(value);
    // A bare name such as "out.x" goes to the project's output directory; "sub/out.x" already has
    // a directory and is left as it is.
    if (!path.has_directory()) path = FIO_PATH(gen_get_project_output_directory()) / value;
    bool writable = false;
    bool executable = false;
    if (FIO_FILE_SYSTEM::exists(path)) {
        FIO_FILE_SYSTEM::get_permissions(path, &writable, nullptr);
    } else if (FIO_FILE_SYSTEM::get_permissions(FIO_PATH(path.full_directory()), &writable, &executable)) {
        writable = writable && executable;
    }
    // The completed path is stored whether or not it is writable. As it now has a directory, a
    // further check leaves it unchanged.
    record.output_file = path.to_string();
    if (writable) return;
    post_at(VESK_MSG::WVESK_ACCESS_PERMISSION_FOR_ACF_FILENAME_LOCATION(
                acf_variable_type_to_string(ACF_VARIABLE_TYPE_OUTPUT_FILE), value),
            record.output_file_origin, record);
}

void VESK_DESIGN_RULE_HELPER::dump() const {
    const std::string rule(42, '=');
    vesk_debug_msg(2, "%s", rule.c_str());
    vesk_debug_msg(2, "%s", "======== VESK_DESIGN_RULE_HELPER ==========");
    vesk_debug_msg(2, "%s", rule.c_str());
    // Entries put out of force are listed too and can be told by their state 0.
    for (const HPATH_INFO* r : m_list) {
        vesk_debug_msg(2, "hpath: %s, partition %s: %d, empty: %d", r->hpath.c_str(), r->partition_name.c_str(),
                       r->is_partition, r->is_empty);
        dump_entries("LOMB_FILE_PARTITION", r->lomb_file_partitions);
        dump_entries("PRESERVE", r->preserves);
        dump_entries("ENTITY_REBINDING", r->entity_rebindings);
    }
}

bool VESK_DESIGN_RULE_HELPER::check_partition_tree() {
    bool result = true;
    for (const HPATH_INFO* r : m_list) {
        if (r->entity_rebindings.empty()) continue;
        HDB_INSTANCE_NAME* iname = find_instance(r->hpath);
        // The partition is null when the instance is not found or there is no design, and the
        // rebinding then counts as matching nothing.
        TARN_PARTITION* p = iname && m_design ? m_design->get_partition_by_iname(iname) : nullptr;
        if (p && p->is_rebinding_target()) continue;
        // One message per record, made from its first rebinding even when there are several.
        post_at(VESK_MSG::EVESK_ENTITY_REBINDING_DOES_NOT_MATCH_ANY_PARTITION(r->entity_rebindings.front().value,
                                                                             r->hpath),
                r->entity_rebindings.front().origin, *r);
        result = false;
    }
    TARN_PARTITION* top = m_design ? m_design->get_top_partition() : nullptr;
    // Without a tree the second check has nothing to walk, and the outcome of the rebindings
    // stands.
    if (!top) return result;
    // Every user partition preserved or imported. The top, the design's own
    // partition, counts as one: a design whose top is compiled is not all
    // imported.
    for (TARN_PARTITION* p : top->tree()) {
        if (!p->is_top() && !p->is_user_partition()) continue;
        HDB_INSTANCE_NAME* iname = p->get_instance_name();
        // A partition without an instance name is looked up as the top.
        const HPATH_INFO* r = m_records.find_value(iname ? iname->get_short_hpath(HDB_HPATH_FORMAT_SHORT) : TOP_HPATH);
        // Each return inside this loop means that a partition was found which is neither preserved
        // nor imported, so the message at the end does not apply.
        if (!r) return result;
        if (!r->preserves.empty()) continue;
        // An imported partition that is the target of a rebinding does not count as imported here,
        // so reaching one ends the search.
        if (!r->lomb_file_partitions.empty() && !p->is_rebinding_target()) continue;
        return result;
    }
    vesk_post(VESK_MSG::EVESK_DESIGN_IS_ALL_IMPROTED_OR_PRESERVE());
    return result;
}
