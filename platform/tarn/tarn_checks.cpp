#include "tarn/tarn_checks.h"

#include <cctype>
#include <set>
#include <string_view>

bool TARN_CHECK_DESIGN::syn_post_uniquify_design_check(TARN_DESIGN& design, uint32_t) {
    std::set<const HDB_INSTANCE_NAME*> inames;
    for (TARN_PARTITION* p : design.partitions()) {
        if (!p->is_top() && !p->get_parent()) return false;
        const HDB_INSTANCE_NAME* iname = p->get_instance_name();
        if (iname && !inames.insert(iname).second) return false;
    }
    return true;
}

bool TARN_CHECK_DESIGN::has_valid_partition_options_for_pr(TARN_PARTITION&, uint32_t, bool) { return true; }

bool TARN_CHECK_DESIGN::check_root_partition_is_not_pr(TARN_DESIGN&) { return true; }

bool TARN_DATABASE_UTILS::valid_partition_name(TARN_PARTITION& partition, bool) {
    const std::string& name = partition.get_vlnv().name;
    if (name.empty()) return false;
    // The name is a folder of the design database.
    for (char c : name)
        if (std::iscntrl(static_cast<unsigned char>(c)) || std::string_view("/\\|:*?\"<>").find(c) != std::string_view::npos)
            return false;
    return name != "." && name != "..";
}

bool TARN_DATABASE_UTILS::check_for_bad_preserve_or_lomb_file_partition_directives(TARN_DESIGN&,
                                                                                  TARN_SNAPSHOT_BASE::TYPE, bool) {
    return true;
}

void TARN_DATABASE_UTILS::invalidate_stale_snapshots(TARN_DESIGN& design, const LOMB_PATH& path,
                                                     TARN_SNAPSHOT_BASE::TYPE snapshot) {
    for (TARN_PARTITION* p : design.partitions()) {
        LOMB_PATH own = p->get_db_path();
        bool same = true;
        for (int f = LOMB_PATH::LOCATION_0; f <= LOMB_PATH::LOCATION_3; ++f)
            same = same && own.get_field(f) == path.get_field(f);
        if (!same) continue;
        for (TARN_PARTITION::STATE_ENUM s : p->states())
            if (s >= snapshot) p->discard_state(s);
    }
}
