/*
 * Walks the partition tree from the top and sums up each partition's name database on one line of
 * text, counting as it visits the sections and their assignments. A design without a top partition
 * gives the header line alone.
 */
#include "tarn/tarn_debug.h"

#include "hdb/hdb.h"
#include "hdb/hdb_asgn.h"
#include "tarn/tarn.h"

void TARN_DEBUG::dump_design_stat(const TARN_DESIGN& design, const std::string& tag, std::ostream& out) {
    out << "Hierarchy database statistics (" << tag << ")\n";
    TARN_PARTITION* top = design.get_top_partition();
    if (top == nullptr) return;
    for (TARN_PARTITION* p : top->sub_tree()) {
        const HDB_INSTANCE_NAME* iname = p->get_instance_name();
        out << "partition " << p->get_name() << " path " << (iname ? iname->get_short_hpath() : std::string("|"));
        const HDB_NAMESPACE* ns = p->get_hdb();
        if (ns == nullptr) {
            out << " no names\n";
            continue;
        }
        size_t names = 0, assignments = 0, options = 0;
        // The 1 added is the root itself: a root with 4 descendants counts as 5 names, a namespace
        // without a root as 0.
        if (const HDB_INSTANCE_NAME* root = ns->get_root()) names = root->descendants().size() + 1;
        for (const auto& section : ns->sections())
            for (const auto& a : section->all_assignments()) {
                ++assignments;
                options += a->options().size();
            }
        out << " names " << names << " assignments " << assignments << " options " << options << "\n";
    }
}
