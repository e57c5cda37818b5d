/*
 * Checks partitions and their names, discards states in memory that an earlier snapshot makes
 * stale, and carries SDC constraint files into the design. The SDC steps share the SDC state of
 * TARN_ROOT's current design and run in a fixed order: collect the file list, read the texts, then
 * turn the texts into models. Each step consumes what the one before it left there.
 */
#include "tarn/tarn_checks.h"

#include <cctype>
#include <filesystem>
#include <set>
#include <string_view>

#include "fio/fio_read.h"
#include "hdb/hdb.h"
#include "msg/msg.h"

bool TARN_CHECK_DESIGN::syn_post_uniquify_design_check(TARN_DESIGN& design, uint32_t) {
    std::set<const HDB_INSTANCE_NAME*> inames;
    for (TARN_PARTITION* p : design.partitions()) {
        if (!p->is_top() && !p->get_parent()) return false;
        const HDB_INSTANCE_NAME* iname = p->get_instance_name();
        // insert() reports false for a name already seen, so two partitions on one instance fail
        // the check. Partitions without an instance name are skipped and may be many.
        if (iname && !inames.insert(iname).second) return false;
    }
    return true;
}

bool TARN_CHECK_DESIGN::has_valid_partition_options_for_pr(TARN_PARTITION&, uint32_t, bool) { return true; }

bool TARN_CHECK_DESIGN::check_root_partition_is_not_pr(TARN_DESIGN&) { return true; }

// Returns a phrase that completes the message in valid_partition_name(), or an empty string for a
// usable name. "a/b" gives: holds '/'. A single dot inside a name, as in "cpu.1", passes.
std::string tarn_partition_name_fault(const std::string& name) {
    if (name.empty()) return "is empty";
    for (char c : name) {
        if (std::string_view("/\\|:*?\"<>").find(c) != std::string_view::npos) return std::string("holds '") + c + "'";
        // The cast matters where char is signed: iscntrl() is undefined for negative values.
        if (std::iscntrl(static_cast<unsigned char>(c))) return "holds a control character";
    }
    if (name == ".") return "is \".\"";
    if (name.find("..") != std::string::npos) return "holds \"..\"";
    return {};
}

bool TARN_DATABASE_UTILS::valid_partition_name(TARN_PARTITION& partition, bool) {
    // Checks the name in the database identity, since that one becomes part of the storage path;
    // it can differ from get_name().
    const std::string& name = partition.get_vlnv().name;
    const std::string fault = tarn_partition_name_fault(name);
    if (fault.empty()) return true;
    const HDB_INSTANCE_NAME* iname = partition.get_instance_name();
    MSG_E msg;
    msg.fill("Partition name \"%1!s!\" of instance \"%2!s!\" %3!s!: a partition name names a folder of the design "
             "database and cannot hold / \\ | : * ? \" < >, control characters or \"..\". Rename the "
             "partition/ETARN_PARTITION_NAME",
             name, iname ? iname->get_hierarchy_path() : std::string(), fault);
    msg.post();
    return false;
}

bool TARN_DATABASE_UTILS::check_for_bad_preserve_or_lomb_file_partition_directives(TARN_DESIGN&,
                                                                                  TARN_SNAPSHOT_BASE::TYPE, bool) {
    return true;
}

// Works on memory only. A partition is affected when all four location fields of its database path
// equal those of path; its states at or after the snapshot are dropped and earlier ones stay.
void TARN_DATABASE_UTILS::invalidate_stale_snapshots(TARN_DESIGN& design, const LOMB_PATH& path,
                                                     TARN_SNAPSHOT_BASE::TYPE snapshot) {
    for (TARN_PARTITION* p : design.partitions()) {
        LOMB_PATH own = p->get_db_path();
        bool same = true;
        for (int f = LOMB_PATH::LOCATION_0; f <= LOMB_PATH::LOCATION_3; ++f)
            same = same && own.get_field(f) == path.get_field(f);
        if (!same) continue;
        // states() returns a copy, so discarding inside the loop is fine.
        for (TARN_PARTITION::STATE_ENUM s : p->states())
            if (s >= snapshot) p->discard_state(s);
    }
}

bool TARN_DATABASE_UTILS::create_dynamic_reconfig_model_for_partition(TARN_PARTITION& partition) {
    partition.get_state().set_dynamic_reconfig(TARN_STATE::DYNAMIC_RECONFIG::CREATED);
    return true;
}

bool TARN_DATABASE_UTILS::populate_dynamic_reconfig_model_for_partition(TARN_PARTITION& partition) {
    TARN_STATE& state = partition.get_state();
    // The model must have been created first; creating it again sets a filled one back to CREATED.
    if (state.get_dynamic_reconfig() == TARN_STATE::DYNAMIC_RECONFIG::NONE) return false;
    state.set_dynamic_reconfig(TARN_STATE::DYNAMIC_RECONFIG::POPULATED);
    return true;
}

namespace {

TARN_DESIGN* current_design() { return TARN_ROOT::get().get_design(); }

}  // namespace

void TARN_SDC_DIR_MODEL_UTILS::read_sdc_read_order(HDB_NAMESPACE* flat_namespace) {
    TARN_DESIGN* design = current_design();
    if (design == nullptr) return;
    std::vector<std::string>& order = design->get_sdc_state().read_order;
    // Cleared before the namespace test, so a null namespace leaves an empty order and not the
    // previous one.
    order.clear();
    if (flat_namespace == nullptr) return;
    for (const auto& file : flat_namespace->source_files())
        if (static_cast<int>(file->get_type()) == SDC_FILE_TYPE) order.push_back(file->get_filename());
}

// All or nothing: one unreadable file posts an error and empties the sources, so no partial set
// reaches the models.
bool TARN_SDC_DIR_MODEL_UTILS::create_sdc_read_order_and_src() {
    TARN_DESIGN* design = current_design();
    if (design == nullptr) return false;
    TARN_DESIGN::SDC_STATE& sdc = design->get_sdc_state();
    sdc.sources.clear();
    const std::filesystem::path project = TARN_ROOT::get().get_project_dir();
    for (const std::string& file : sdc.read_order) {
        std::filesystem::path path(file);
        // With project folder /w/p, "top.sdc" is read from /w/p/top.sdc, while an absolute path is
        // used unchanged.
        if (path.is_relative()) path = project / path;
        std::string text;
        if (!fio_read_file(path.string(), text)) {
            MSG_E msg;
            msg.fill("SDC file \"%1!s!\" cannot be read; check that it exists and is readable/ETARN_SDC_FILE_UNREADABLE",
                     file);
            msg.post();
            sdc.sources.clear();
            return false;
        }
        // Stored under the name as listed, not the resolved path.
        sdc.sources.emplace_back(file, std::move(text));
    }
    return true;
}

bool TARN_SDC_DIR_MODEL_UTILS::move_from_src_to_models() {
    TARN_DESIGN* design = current_design();
    if (design == nullptr) return false;
    TARN_DESIGN::SDC_STATE& sdc = design->get_sdc_state();
    // Replaces the earlier models. A second call without reading the sources again therefore
    // leaves the models empty.
    sdc.models = std::move(sdc.sources);
    // A moved-from vector has unspecified contents, so it is emptied explicitly.
    sdc.sources.clear();
    return true;
}
