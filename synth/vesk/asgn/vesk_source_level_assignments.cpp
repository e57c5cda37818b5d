/*
 * Turns the assignment records collected from HDL sources into hierarchy-database assignments,
 * with options on the names they target. The main path optionally merges per-bit records into
 * group records, then resolves each record's target below the block root, picks the component that
 * stores the assignment and attaches the option. Merging edits the same list that conversion then
 * reads, so it has to run first. Embedded SDC statements can also get a second copy with the
 * instance path written into them. A separate routine copies memory-initialisation files to the
 * flat namespace.
 */
#include "asgn/vesk_source_level_assignments.h"

#include <algorithm>
#include <map>
#include <tuple>
#include <vector>

#include "acf/acf.h"
#include "cfg/cfg.h"
#include "gen/gen.h"
#include "hdb/hdb.h"
#include "hdb/hdb_asgn_support.h"
#include "tarn/tarn.h"
#include "asgn/vesk_assignment_utils.h"
#include "stage/vesk_msg.h"
#include "stage/vesk_utils.h"

namespace {


bool verbose_on() {
    static const CFG_CACHED_SWITCH on("vesk_assignment_processing_verbose", false);
    return on;
}
// Merging of bit records is on unless the setting turns it off.
bool group_preprocessing_on() {
    static const CFG_CACHED_SWITCH on("vesk_preprocess_group_assignments", true);
    return on;
}
bool single_hier_profile() {
    static const CFG_CACHED_SWITCH on("single_hier_profile", false);
    return on;
}

template <typename... A>
void verbose(const char* format, const A&... args) {
    // The text is formatted first and then passed through "%s", so a percent sign inside a name or
    // value is not read as a format again. Callers still evaluate their arguments when the switch
    // is off.
    if (verbose_on()) vesk_debug_msg(2, "%s", vesk_safe_sprintf(format, args...).c_str());
}

// Falls back to the type's string form when the variable has no user name, so messages always have
// something to print.
std::string user_name(int var) {
    const char* n = acf_get_variable_user_name(var);
    return n ? n : acf_variable_type_to_string(var);
}

bool forbidden_source_level_variable(int var) {
    return var == ACF_VARIABLE_TYPE_PARTITION || var == ACF_VARIABLE_TYPE_LOMB_FILE_PARTITION ||
           var == ACF_VARIABLE_TYPE_PRESERVE || var == ACF_VARIABLE_TYPE_EMPTY;
}

// Section kind of a source-level assignment: the variable's usual section.
int section_type_for(int var) {
    // A variable without an info entry goes to the global section. The caller treats a section of
    // NONE as an internal error.
    const ACF_VARIABLE_INFO* info = acf_find_variable(var);
    return info ? info->section : ACF_SECTION_TYPE_GLOBAL;
}

// Inserts what at every occurrence of pattern, before offset `at` within it.
void insert_at_each(std::string& s, const std::string& pattern, size_t at, const std::string& what) {
    if (what.empty()) return;
    size_t pos = 0;
    while ((pos = s.find(pattern, pos)) != std::string::npos) {
        s.insert(pos + at, what);
        // Continues just past the whole pattern, so inserted text is not searched again. With what
        // "u1", "get_cells *" matches at 9, gets the insertion at 10 and becomes "get_cells u1*";
        // the search goes on at 9+1+2+1 = 13, its end.
        pos += at + what.size() + (pattern.size() - at);
    }
}

// Bits of one group that share a variable and a value. The checked flag makes the first record
// reached decide for the whole entry; created then tells the later records whether they are to be
// deleted.
struct GROUP_ENTRY {
    std::vector<HDB_INSTANCE_NAME*> bits;
    bool checked = false;
    bool created = false;
};
using GROUP_KEY = std::tuple<int, std::string, HDB_INSTANCE_NAME*>;

}  // namespace

HDB_INSTANCE_NAME* vesk_find_assignment_target(HDB_INSTANCE_NAME* block_root, const std::string& name,
                                               std::string* out) {
    // An empty name or a null root leaves out empty. A name that is merely not found comes back in
    // out unchanged, so the caller can tell "no target given" from "target not resolved".
    if (out) out->clear();
    if (name.empty() || !block_root) return nullptr;
    if (HDB_INSTANCE_NAME* n = block_root->find_in_descendants(name, false, HDB_SCOPE_MEMBERS)) {
        if (out) *out = name;
        return n;
    }
    // The escaped form is tried only after the plain lookup fails, and only among the direct
    // children of the block, not deeper. A name that already starts with a backslash is not
    // escaped twice.
    if (name[0] != '\\' && name.find(':') != std::string::npos) {
        std::string escaped = "\\" + name;
        if (HDB_INSTANCE_NAME* n = block_root->find_in_children(escaped, HDB_SCOPE_MEMBERS)) {
            if (out) *out = escaped;
            return n;
        }
    }
    if (out) *out = name;
    return nullptr;
}

std::string vesk_expand_current_instance(const std::string& statement, const std::string& instance_path) {
    // A path from HDL identifiers may hold '[', '$', ';' or braces: escaped,
    // it stays part of the word it is spliced into.
    const std::string path = vesk_tcl_escape_chars(instance_path);
    std::string s = statement;
    // An empty path makes both insertions do nothing, while the token replacement below still
    // removes "$current_instance" from the statement.
    insert_at_each(s, " *", 1, path);
    insert_at_each(s, "{*", 1, path);
    const std::string token = "$current_instance";
    size_t pos = 0;
    while ((pos = s.find(token, pos)) != std::string::npos) {
        s.replace(pos, token.size(), path);
        // Skips the inserted path, so the loop ends even if the path itself contained the token.
        pos += path.size();
    }
    return s;
}

void vesk_preprocess_group_assignments(HDB_INSTANCE_NAME* block_root, VESK_SOURCE_ASGN_LIST& records,
                                       const VESK_REGISTER_SOURCE_ASSIGNMENT& register_assignment) {
    // Each round first collects the bits of every group and then replaces the complete ones. A
    // group record made in one round can count as a member in the next, if its own name belongs to
    // a further group. The loop ends when no record addresses a group member or a round creates
    // nothing.
    for (int iteration = 0;; ++iteration) {
        std::map<GROUP_KEY, GROUP_ENTRY> table;
        for (const VESK_SOURCE_ASGN_RECORD& r : records) {
            // Records with a source or without a value do not take part in merging and stay in the
            // list as they are.
            if (!r.from.empty() || !r.value) continue;
            HDB_INSTANCE_NAME* target = vesk_find_assignment_target(block_root, r.to);
            HDB_INSTANCE_NAME* group = target ? target->get_group() : nullptr;
            if (!group) continue;
            verbose("Found assignment %s=%s on bit %s of a bus %s", user_name(r.variable).c_str(), r.value->c_str(),
                    r.to.c_str(), group->get_instance_name().c_str());
            // The value is part of the key, so bits of one bus with different values are counted
            // apart and neither set passes for full coverage.
            table[GROUP_KEY{r.variable, *r.value, group}].bits.push_back(target);
        }
        if (table.empty()) return;

        int created = 0, removed = 0;
        // A second pass is needed because coverage is known only once all records have been
        // counted. The iterator is advanced by hand since entries are erased on the way.
        for (auto it = records.begin(); it != records.end();) {
            const VESK_SOURCE_ASGN_RECORD& r = *it;
            HDB_INSTANCE_NAME* target = r.from.empty() && r.value ? vesk_find_assignment_target(block_root, r.to)
                                                                  : nullptr;
            HDB_INSTANCE_NAME* group = target ? target->get_group() : nullptr;
            // Reading the value here is safe because a group is found only for a record that has
            // one.
            auto entry = group ? table.find(GROUP_KEY{r.variable, *r.value, group}) : table.end();
            if (entry == table.end()) {
                ++it;
                continue;
            }
            GROUP_ENTRY& g = entry->second;
            if (!g.checked) {
                g.checked = true;
                // Several records may name the same bit. Sorting and removing duplicates makes the
                // count one of distinct bits, so two records on bit 0 of a 2-bit bus do not look
                // like full coverage.
                std::sort(g.bits.begin(), g.bits.end());
                g.bits.erase(std::unique(g.bits.begin(), g.bits.end()), g.bits.end());
                if (g.bits.size() >= 2) {
                    size_t members = group->get_members().size();
                    verbose("Group assignment %s=%s for group %s is covering %zu bits out of %zu",
                            user_name(r.variable).c_str(), r.value->c_str(), group->get_instance_name().c_str(),
                            g.bits.size(), members);
                    // Four distinct bits of a 4-member group give one group record and the four
                    // bit records go; three out of four leave the list untouched. Groups with a
                    // single covered bit never get here.
                    if (g.bits.size() == members) {
                        g.created = true;
                        VESK_SOURCE_ASGN_RECORD group_record;
                        group_record.to = group->get_hierarchy_path(block_root, false);
                        group_record.variable = r.variable;
                        group_record.value = r.value;
                        // The group record takes the location of the first bit record reached, so
                        // later messages point at one of the original source lines.
                        group_record.file = r.file;
                        group_record.line = r.line;
                        // The callback appends to the list being walked. List iterators stay valid
                        // through that, and the new record is counted as a bit only in the next
                        // round's table.
                        if (register_assignment) register_assignment(std::move(group_record));
                        ++created;
                        verbose(".... created group assignment");
                    } else {
                        verbose(".... no group assignment");
                    }
                }
            }
            if (g.created) {
                verbose("Deleting bit assignment %s=%s on %s", user_name(r.variable).c_str(), r.value->c_str(),
                        r.to.c_str());
                // Every record of a merged entry is deleted, duplicates included. The message
                // above has to come first, because r refers to the element erased here.
                it = records.erase(it);
                ++removed;
            } else {
                ++it;
            }
        }
        if (verbose_on() || created > 0)
            vesk_debug_msg(2, "Iteration %d. Created %d group assignments to replace %d bit assignments", iteration,
                           created, removed);
        if (created == 0) return;
    }
}

void vesk_process_source_level_assignments(TARN_PARTITION& partition, HDB_INSTANCE_NAME* block_root,
                                           VESK_SOURCE_ASGN_LIST& records,
                                           const VESK_REGISTER_SOURCE_ASSIGNMENT* register_assignment,
                                           bool keep_records) {
    GEN_PROFILER scope(VESK_COMPONENT_TAG, "process_source_level_assignments",
                       single_hier_profile() ? 0x7FFFFFFF : 0x7FFFFEFF);
    // Nothing to convert, so the block root is not touched at all.
    if (records.empty()) return;
    if (group_preprocessing_on() && register_assignment)
        vesk_preprocess_group_assignments(block_root, records, *register_assignment);

    HDB_SOURCE_COMPONENT* entity = block_root->get_source_component();
    if (!entity) VESK_INTERNAL_ERROR("entity");
    HDB_NAMESPACE* ns = block_root->get_namespace();
    HDB_SOURCE_COMPONENT* root_component = ns->get_root()->get_source_component();

    for (const VESK_SOURCE_ASGN_RECORD& r : records) {
        if (forbidden_source_level_variable(r.variable)) {
            // Reported and left out: a partition or preservation setting from
            // inside an HDL source would otherwise change the partitioning.
            // The error is the whole outcome: elaboration goes on.
            vesk_post_at(VESK_MSG::EVESK_INVALID_SOURCE_LEVEL_ASSIGNMENT(user_name(r.variable)), r.file, r.line);
            continue;
        }
        int section_type = section_type_for(r.variable);
        // Both the variable's section and the record's value are required; a record lacking either
        // is an internal error rather than a user error.
        if (section_type == ACF_SECTION_TYPE_NONE) VESK_INTERNAL_ERROR("section_type != ACF_SECTION_TYPE_NONE");

        HDB_CREATE_ASGN_INFO info;
        info.section_kind = section_type;
        info.section_name = r.section_id;
        info.variable = r.variable;
        // The lookup also fills info.target, even when no name is found. The assignment is then
        // still created, only without an option.
        HDB_INSTANCE_NAME* option_target = vesk_find_assignment_target(block_root, r.to, &info.target);
        // A record without a target, whose variable takes one, applies to the block itself.
        if (info.target.empty() && acf_variable_takes_target(r.variable)) option_target = block_root;
        HDB_INSTANCE_NAME* source = nullptr;
        if (!r.from.empty()) {
            // The source text is kept even if no name is found for it; the option is then created
            // with a null source.
            info.source = r.from;
            source = block_root->find_in_descendants(r.from, false, HDB_SCOPE_MEMBERS);
        }
        if (!r.value) VESK_INTERNAL_ERROR("opt_info.value");
        info.value = *r.value;
        if (!r.file.empty()) info.origin = vesk_safe_sprintf("%s:%d", r.file.c_str(), r.line);

        HDB_SOURCE_COMPONENT* destination = entity;
        // A targeted assignment of a block below the namespace root is stored in the root's
        // component, so its target and source must be rewritten relative to that root. Other
        // assignments stay with the block's own entity.
        if (entity != root_component && root_component && acf_variable_takes_target(r.variable)) {
            destination = root_component;
            std::string root_path = ns->get_root()->get_short_hpath(HDB_HPATH_FORMAT_NO_LEADING_BAR);
            std::string current_path = block_root->get_short_hpath(HDB_HPATH_FORMAT_NO_LEADING_BAR);
            if (current_path.find(root_path) != 0) VESK_INTERNAL_ERROR("current_path.find(root_path) == 0");
            // The extra 1 skips the separator after the root path. With root "top" and block
            // "top|u1|u2" the relative path is "u1|u2", and target "q" becomes "u1|u2|q"; an empty
            // target becomes "u1|u2".
            std::string relative = root_path.empty() ? current_path : current_path.substr(root_path.size() + 1);
            info.target = info.target.empty() ? relative : relative + "|" + info.target;
            if (!info.source.empty()) info.source = relative + "|" + info.source;
        }
        HDB_ASSIGNMENT* a = hdb_component_create_assignment_in_subsection(destination, info);
        if (!a) VESK_INTERNAL_ERROR("assignment");
        a->set_flag(HDB_ASSIGNMENT::FLAG_SYSTEM_MADE);
        verbose("Processing source-level assignment %s for instance %s of entity %s. Put in entity %s",
                vesk_assignment_to_string(a).c_str(), block_root->get_short_hpath().c_str(),
                entity->get_component_name_str().c_str(), destination->get_component_name_str().c_str());

        // The original statement is kept as it is and the expanded one is added beside it under
        // its own variable. This copy goes to the block's entity, whatever destination was chosen
        // above, and gets no option.
        if (r.variable == ACF_VARIABLE_TYPE_SDC_STATEMENT && cfg_is_on("s_sta_use_uniquified_sdc", false)) {
            HDB_CREATE_ASGN_INFO uniq = info;
            verbose("Expanding embedded SDC_STATEMENT: %s", info.value.c_str());
            uniq.variable = ACF_VARIABLE_TYPE_SDC_UNIQUIFIED_STATEMENT;
            std::string path;
            // For the top partition, or one without a root name, the path stays empty and the
            // wildcards in the statement are left as written.
            if (!partition.is_top() && partition.get_root_iname())
                path = partition.get_root_iname()->get_short_hpath();
            uniq.value = vesk_expand_current_instance(info.value, path);
            verbose("Expanded new SDC_UNIQUIFIED_STATEMENT: %s", uniq.value.c_str());
            HDB_ASSIGNMENT* u = hdb_component_create_assignment_in_subsection(entity, uniq);
            if (!u) VESK_INTERNAL_ERROR("uniquified_assignment");
            u->set_flag(HDB_ASSIGNMENT::FLAG_SYSTEM_MADE);
        }
        if (option_target) {
            verbose("  - creating option on target %s", option_target->get_short_hpath().c_str());
            a->create_option(source, option_target);
        }
    }
    // Callers that keep the records get the list as preprocessing left it, with merged bits
    // already replaced by group records.
    if (!keep_records) records.clear();
}

void vesk_copy_mif_assignments_to_flat(HDB_NAMESPACE* flat, HDB_INSTANCE_NAME* block_root) {
    if (!flat) VESK_INTERNAL_ERROR("flat_names != nullptr");
    for (auto& f : block_root->get_namespace()->source_files()) {
        if (f->get_type() != HDB_SOURCE_FILE::MIF_FILE && f->get_type() != HDB_SOURCE_FILE::HEX_FILE) continue;
        // The unmodified name is preferred on both sides of the comparison, so a file is matched
        // by the name it was given where that is known.
        std::string name = f->get_unmodified_filename() ? f->get_unmodified_filename() : f->get_filename();
        bool present = false;
        // The flat files are scanned again for each block file, so a copy made earlier in this
        // loop also counts as present.
        for (auto& g : flat->source_files()) {
            std::string other = g->get_unmodified_filename() ? g->get_unmodified_filename() : g->get_filename();
            present = present || other == name;
        }
        if (present) {
            vesk_debug_msg(2, "mif file assignment already in flat for %s", name.c_str());
            continue;
        }
        HDB_SOURCE_FILE* copy = flat->create_source_file(name, f->get_type());
        // Setting the unmodified name lets a later call for another block recognise this copy by
        // the same comparison.
        copy->set_unmodified_filename(name);
        copy->set_flag(HDB_SOURCE_FILE::FLAG_AUTO_DISCOVERED);
        vesk_debug_msg(2, "Copying mif file assignment to flat for %s", name.c_str());
    }
}
