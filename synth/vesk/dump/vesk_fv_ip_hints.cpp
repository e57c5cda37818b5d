// Formal-verification hints of generated IP: for each partition, either the
// generator's verification snippet or, for generated and library-sourced
// instances, a listing as a generated instance (only the outermost of a nest).
#include <algorithm>
#include <unordered_set>

#include "analysis/vesk_analysis_internal.h"
#include "basex/basex.h"
#include "ddm/ddm.h"
#include "ddmunf/ddmunf.h"
#include "dump/vesk_dump.h"
#include "gen/gen.h"
#include "hdb/hdb.h"
#include "tamxi/tamxi.h"
#include "tarn/tarn.h"

namespace {

// Process-wide and false until set. While it is on, both hint writers below ignore a generator's
// request to skip verification.
bool g_structured_asic_flow = false;

struct HINTS {
    std::vector<std::string> tcl;
    std::vector<std::string> instances;
    std::unordered_set<std::string> recorded;

    // The key is stored even when the name is not listed, so that suppression passes down a nest.
    // With |a recorded and listed, |a|b is recorded but not listed, and |a|b|c is then left out
    // because |a|b is known. This works only if parents are recorded before their children.
    void record(const std::string& key, const std::string* parent_key, const std::string& name) {
        recorded.insert(key);
        if (parent_key == nullptr || recorded.count(*parent_key) == 0) instances.push_back(name);
    }
};

}  // namespace

void vesk_set_structured_asic_flow(bool on) { g_structured_asic_flow = on; }
bool vesk_in_structured_asic_flow() { return g_structured_asic_flow; }

// False means nothing was added, whether the command info is null or its snippet is empty, so the
// caller can try another kind of hint.
bool vesk_append_generated_ip_fv_tcl(std::vector<std::string>& tcl, std::shared_ptr<TAMXI_COMMAND_INFO> info,
                                     const std::string& instance_name) {
    if (!info) return false;
    std::string snippet = info->get_zek_verification_tcl(instance_name);
    if (snippet.empty()) return false;
    tcl.push_back(std::move(snippet));
    return true;
}

bool vesk_is_library_source_path(const std::string& path) {
    const std::string project = gen_get_project_dir_path();
    // This exclusion must come before the project test, which would accept the same paths. For
    // project "/w/p" and file "/w/p/tmp-tamsel/x.v" the first search looks for "/w/ptmp-tamsel"
    // and misses; the second adds the slash and matches.
    if (!project.empty() && path.find(project + "tmp-tamsel") != std::string::npos) return false;
    if (!project.empty() && path.find((project.back() == '/' ? project : project + "/") + "tmp-tamsel") != std::string::npos)
        return false;
    const std::string install = gen_get_torvane_path();
    if (!install.empty() && path.find(install) != std::string::npos) return true;
    if (!project.empty() && path.find(project) != std::string::npos) return true;
    const std::string libraries = gen_get_user_library_paths();
    size_t start = 0;
    // Splits the list at semicolons: "a;;b" gives "a", an empty entry and "b". Empty entries are
    // skipped because searching for an empty string succeeds in every path. An empty list makes
    // one pass and ends.
    while (start <= libraries.size()) {
        size_t end = libraries.find(';', start);
        if (end == std::string::npos) end = libraries.size();
        const std::string entry = libraries.substr(start, end - start);
        if (!entry.empty() && path.find(entry) != std::string::npos) return true;
        start = end + 1;
    }
    return false;
}

void vesk_write_partition_generated_ip_fv_hints(VESK_RTL_STAGE::IMPL& impl, TARN_PARTITION& root) {
    const bool by_id = impl.use_tarn_id_hash();
    // Only the table that matches the id mode is asked. When it is empty the writer is still
    // called, with two empty lists.
    const bool none = by_id ? impl.command_info_by_id().size() == 0 : impl.command_info_by_text().size() == 0;
    if (none) {
        SYNTH::SFV::write_zek_tamsel_hints({}, {});
        return;
    }
    HINTS hints;
    std::string scratch;
    for (TARN_PARTITION* q : root.sub_tree()) {
        CDB_SGATE_COMPONENT* component = impl.get_sgate_component_for_partition(q);
        HDB_INSTANCE_NAME* iname = q->get_instance_name();
        BASEX_ENTITY* entity = iname ? vesk_get_entity(impl, iname, component) : nullptr;
        BASEX_SRC_FILE* file = entity ? entity->get_file() : nullptr;
        const bool hdl = file != nullptr && vesk_is_vrfx_hdl_file(file);
        // The key keeps the short path for comparing with parent keys, while name is the copy
        // handed to the calls below and used in the hints.
        const std::string key = iname ? iname->get_short_hpath() : std::string();
        std::string name = key;
        std::shared_ptr<TAMXI_COMMAND_INFO> info = impl.get_generator_command_info(q->get_id(), name, false);
        SYNTH::SFV::compute_verification_hierarchy_names(*q, name, scratch);
        std::string parent_key;
        const std::string* parent = nullptr;
        if (!q->is_top() && q->get_parent()->get_instance_name()) {
            parent_key = q->get_parent()->get_instance_name()->get_short_hpath();
            parent = &parent_key;
        }
        // A skipped partition is not recorded either, so its children can still be listed on their
        // own.
        if (info && !vesk_in_structured_asic_flow() && info->skip_verification()) continue;
        if (info && !hdl && (info->is_generated_ip() || info->is_encrypted_ip() || info->is_memory_ip())) {
            hints.record(key, parent, name);
            continue;
        }
        if (vesk_append_generated_ip_fv_tcl(hints.tcl, info, name)) continue;
        std::string path;
        // The order of the tests matters: get_fullpath fills the path that the library test then
        // reads.
        if (!hdl && file != nullptr && file->get_type() == 7 && file->get_fullpath(path) && vesk_is_library_source_path(path))
            hints.record(key, parent, name);
    }
    SYNTH::SFV::write_zek_tamsel_hints(hints.tcl, hints.instances);
}

void vesk_write_generated_ip_fv_hints(VESK_RTL_STAGE::IMPL& impl, const std::string&, DDM_DB* db) {
    // Every occurrence of the design's modules, outer ones first, so that
    // an occurrence inside a listed one is left out.
    struct OCCURRENCE {
        std::vector<std::string> levels;
        std::string key;
    };
    std::vector<OCCURRENCE> occurrences;
    // Without a database the list stays empty and the hints are still written, with nothing in
    // them.
    if (db) {
        const DDM_UNFOLDING_UTIL unfolding(db);
        for (const DDM_MODULE* m : db->iter_modules()) {
            if (!m->is_hierarchy()) continue;
            unfolding.foreach_unfolded_instance(m, [&](const DDM_UNFOLDING_PATH& path) {
                if (!path.empty()) occurrences.push_back({ddm_unfolding_path_get_names(path), "|" + ddm_unfolding_path_get_name(path)});
                return true;
            });
        }
    }
    // Sorting by depth puts each parent ahead of its children, which the record step relies on;
    // the stable sort keeps the gathered order within a depth.
    std::stable_sort(occurrences.begin(), occurrences.end(),
                     [](const OCCURRENCE& a, const OCCURRENCE& b) { return a.levels.size() < b.levels.size(); });
    HINTS hints;
    for (const OCCURRENCE& o : occurrences) {
        std::shared_ptr<TAMXI_COMMAND_INFO> info = impl.get_generator_command_info(0, o.key, true);
        if (!info || (!vesk_in_structured_asic_flow() && info->skip_verification())) continue;
        std::string name;
        for (const std::string& level : o.levels) name += (name.empty() ? "" : "/") + level;
        // Cutting at the last bar turns "|a|b" into "|a", the form in which the parent was
        // recorded. An occurrence one level deep has no parent to check, so it gets a null
        // pointer.
        const std::string parent_key = o.key.substr(0, o.key.rfind('|'));
        const std::string* parent = o.levels.size() > 1 ? &parent_key : nullptr;
        if (info->is_generated_ip() || info->is_encrypted_ip() || info->is_memory_ip()) {
            hints.record(o.key, parent, name);
            continue;
        }
        vesk_append_generated_ip_fv_tcl(hints.tcl, info, name);
    }
    SYNTH::SFV::write_zek_tamsel_hints(hints.tcl, hints.instances);
}
