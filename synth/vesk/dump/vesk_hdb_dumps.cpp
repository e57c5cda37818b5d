// Debug dumps of the hierarchy database: names, options and assignments as
// text, the assignment listing of a partition, the statistics summary, the
// JSON dumps of the flat and partition namespaces and the partition tree.
#include <nlohmann/json.hpp>

#include <cstdio>
#include <fstream>
#include <unordered_map>

#include "acf/acf.h"
#include "asgn/vesk_assignment_processor.h"
#include "asgn/vesk_assignment_utils.h"
#include "dump/vesk_dump.h"
#include "gen/gen.h"
#include "hdb/hdb.h"
#include "hdb/hdb_asgn.h"
#include "hdb/hdb_asgn_support.h"
#include "msg/msg.h"
#include "sgate/sgate.h"
#include "sgate/sgate_model.h"
#include "stage/vesk_utils.h"
#include "tarn/tarn.h"
#include "tarn/tarn_debug.h"

namespace {

// A dump file, or a reported failure: a dump that cannot be created is
// skipped with a warning instead of being written through a dead handle.
class DUMP_FILE {
public:
    // An existing file of that name is emptied. When the open fails, the warning is posted here,
    // once, and stream() gives null from then on, so the caller can carry on with its walk and its
    // counts.
    explicit DUMP_FILE(const std::string& name) : m_name(name), m_out(name, std::ios::out | std::ios::trunc) {
        if (!m_out.is_open()) warn("cannot be created");
    }
    // The close comes before the test because buffered text may reach the disk only then, and a
    // full disk shows up only at that point. Failures of earlier writes are still set on the
    // stream, so this one test covers them too. A file that never opened has had its warning
    // already.
    ~DUMP_FILE() {
        if (!m_out.is_open()) return;
        m_out.close();
        if (m_out.fail()) warn("was not written whole");
    }
    std::ostream* stream() { return m_out.is_open() ? &m_out : nullptr; }

private:
    // The text completes the sentence "The debug dump <name> ...", so it has to start with a verb,
    // as "cannot be created" does.
    void warn(const char* what) {
        MSG_W msg;
        msg.fill("The debug dump %1!s! %2!s!/WVESK_DEBUG_DUMP", m_name, std::string(what));
        msg.post();
    }
    std::string m_name;
    std::ofstream m_out;
};

// Visits the section itself before its sub-sections, depth first: a section A with sub-sections B
// and C, where B holds D, is visited as A, B, D, C.
void each_section(const HDB_SECTION* section, const std::function<void(const HDB_SECTION*)>& visit) {
    visit(section);
    for (const HDB_SECTION* sub : section->subsections(0)) each_section(sub, visit);
}

// Every assignment of the namespace, sections and their sub-sections in order.
template <typename F>
void each_assignment(const HDB_NAMESPACE& ns, F&& visit) {
    // Null assignment entries are skipped here, so visit can take a reference and its callers need
    // no test of their own.
    for (const auto& section : ns.sections())
        each_section(section.get(), [&](const HDB_SECTION* s) {
            for (const auto& a : s->all_assignments())
                if (a) visit(*a);
        });
}

// The namespace's JSON as the dumps write it: members in the library's
// order, one tab per level, non-ASCII as it is, invalid UTF-8 replaced (so a
// stray byte does not end the run).
std::string namespace_json(const HDB_NAMESPACE& ns) {
    const std::string raw = ns.debug_dump();
    // Parsing with exceptions off gives a discarded value for text that is not valid JSON. The raw
    // text is then returned as it came, so the dump still shows what the library produced.
    nlohmann::ordered_json value = nlohmann::ordered_json::parse(raw, nullptr, false);
    if (value.is_discarded()) return raw;
    return value.dump(1, '\t', false, nlohmann::ordered_json::error_handler_t::replace) + "\n";
}

// A partition without an instance name gives an empty path, which keeps this usable in the debug
// lines for any partition.
std::string path_of(const TARN_PARTITION& p) {
    const HDB_INSTANCE_NAME* iname = p.get_instance_name();
    return iname ? iname->get_short_hpath(HDB_HPATH_FORMAT_SHORT) : std::string();
}

}  // namespace

// Writes the names and options files in one walk over the partitions, then the assignments file in
// a second one. The counters go up whether or not the files could be opened, so the closing debug
// line holds for the design even when a dump was skipped.
void vesk_dump_names_assignments_options(VESK_RTL_STAGE::IMPL& impl, const std::string& tag) {
    GEN_PROFILER scope(VESK_COMPONENT_TAG, "dump_names_assignments_options", 0x7fffffff);
    TARN_DESIGN* design = impl.get_current_design();
    const std::string names_file = "hdb_names_" + tag + ".txt";
    vesk_debug_msg(2, "Dumping hdb names to file %s", names_file.c_str());
    uint32_t names = 0, options = 0, assignments = 0;
    {
        // Both files live in this block, so they are closed, and a failed write is reported,
        // before the assignments file is opened.
        DUMP_FILE names_out(names_file);
        const std::string options_file = "hdb_options_" + tag + ".txt";
        DUMP_FILE options_out(options_file);
        vesk_debug_msg(2, "Dumping hdb options to file %s", options_file.c_str());
        if (design != nullptr)
            for (TARN_PARTITION* p : design->partitions()) {
                if (!p->has_hdb()) continue;
                const HDB_NAMESPACE& ns = *p->get_hdb();
                // Options hang on assignments, while the listing goes by name. Grouping them by
                // target first makes each name a single lookup instead of a new scan of all
                // assignments. Options whose target is not an instance name are left out, and so
                // are not in the option count.
                std::unordered_map<const HDB_INSTANCE_NAME*, std::vector<const HDB_OPTION*>> by_target;
                each_assignment(ns, [&](const HDB_ASSIGNMENT& a) {
                    for (const auto& o : a.options())
                        if (o && o->cast_target_to_iname()) by_target[o->cast_target_to_iname()].push_back(o.get());
                });
                // Without a root there are no names to walk, so the partition adds nothing to
                // these two files. Its assignments are still listed by the second walk, which
                // needs no root.
                const HDB_INSTANCE_NAME* root = ns.get_root();
                if (root == nullptr) continue;
                for (const HDB_INSTANCE_NAME* n : root->descendants()) {
                    if (n == nullptr) continue;
                    const auto it = by_target.find(n);
                    // A name no option points to is still written, with 0. A name with two options
                    // gives one line ending in "#options 2" in the names file and two lines in the
                    // options file.
                    const size_t count = it == by_target.end() ? 0 : it->second.size();
                    const std::string path = n->get_short_hpath(HDB_HPATH_FORMAT_SHORT);
                    if (std::ostream* out = names_out.stream())
                        *out << "Name " << path << " - #options " << count << "\n";
                    ++names;
                    // Options are counted through the names reached from the root, so an option on
                    // any other name is in neither the file nor this total.
                    options += static_cast<uint32_t>(count);
                    if (it == by_target.end()) continue;
                    if (std::ostream* out = options_out.stream())
                        for (const HDB_OPTION* o : it->second) *out << "Name " << path << " - option " << o->get_name() << "\n";
                }
            }
    }
    const std::string assignments_file = "hdb_assignments_" + tag + ".txt";
    {
        DUMP_FILE out(assignments_file);
        vesk_debug_msg(2, "Dumping hdb assignments to file %s", assignments_file.c_str());
        if (design != nullptr)
            for (TARN_PARTITION* p : design->partitions()) {
                if (!p->has_hdb()) continue;
                each_assignment(*p->get_hdb(), [&](const HDB_ASSIGNMENT& a) {
                    // Only the write depends on the file; the count below it does not.
                    if (std::ostream* s = out.stream()) *s << a.debug_repr() << "\n";
                    ++assignments;
                });
            }
    }
    vesk_debug_msg(2, "Wrote %d names, %d options, and %d assignments for dump %s", static_cast<int>(names),
                   static_cast<int>(options), static_cast<int>(assignments), tag.c_str());
}

// The assignments come from the namespace of the model's hierarchy, not from the partition's own.
// The partition only supplies the path in the first and last debug lines, and these two are
// written even when there is no namespace to list.
void vesk_dump_partition_assignments(VESK_RTL_STAGE::IMPL& /*impl*/, TARN_PARTITION& partition,
                                     CDB_SGATE_LOMB_MODEL& model) {
    const std::string path = path_of(partition);
    vesk_debug_msg(2, "----- Assignments for partition %s", path.c_str());
    CDB_SGATE_HIERARCHY* hierarchy = model.get_sgate_hierarchy();
    HDB_NAMESPACE* ns = hierarchy ? hierarchy->get_namespace() : nullptr;
    if (ns != nullptr)
        for (HDB_SOURCE_COMPONENT* component : ns->get_source_components()) {
            vesk_debug_msg(2, "--> Assignments for source component %s", component->get_component_name_str().c_str());
            // The component's sections: the sub-sections of its own section.
            const HDB_SECTION* own = hdb_find_component_section(component);
            // A component without a section of its own leaves just its heading line in the debug
            // output.
            if (own == nullptr) continue;
            // The section's own assignments are not listed, only those of the sections the
            // iterator gives.
            for (HDB_SUBSECTION_ITERATOR it(own, 0); !it.done(); ++it) {
                HDB_SECTION* ss = *it;
                if (ss == nullptr) VESK_INTERNAL_ERROR("ss");
                vesk_debug_msg(2, "----> Assignments for section %s", acf_get_section_name(ss->get_kind()));
                for (auto a = ss->begin_assignment(); a != ss->end_assignment(); ++a)
                    vesk_debug_msg(2, "------> * Found assignment (%p) %s", static_cast<const void*>(a->get()),
                                   vesk_assignment_to_string(a->get()).c_str());
            }
        }
    vesk_debug_msg(2, "----- End assignments for partition %s", path.c_str());
}

// Does nothing for a design without a top partition, whose name starts the file name: top "cpu"
// with tag "final" gives "cpu_final_stats_summary.hdb".
void vesk_dump_hdb_stats_summary(VESK_RTL_STAGE::IMPL& /*impl*/, TARN_DESIGN& design, const std::string& tag) {
    TARN_PARTITION* top = design.get_top_partition();
    if (top == nullptr) return;
    const std::string file = top->get_name() + "_" + tag + "_stats_summary.hdb";
    vesk_debug_msg(2, "Dumping all partitions from %s HDB to %s", path_of(*top).c_str(), file.c_str());
    DUMP_FILE out(file);
    if (std::ostream* s = out.stream()) TARN_DEBUG::dump_design_stat(design, tag, *s);
}

// The flat namespace has to exist before this is called: its absence is an internal error, while
// vesk_dump_partition_hdb just returns when it finds no namespace.
void vesk_dump_flat_hdb(VESK_RTL_STAGE::IMPL& /*impl*/, TARN_DESIGN& design, const std::string& tag) {
    HDB_NAMESPACE* flat = vesk_asgn_get_flat_namespace(design);
    if (flat == nullptr) VESK_INTERNAL_ERROR("flat_names != nullptr");
    const std::string file = "flat_names_" + tag + ".hdb";
    vesk_debug_msg(2, "Dumping flat HDB to %s", file.c_str());
    vesk_debug_msg(2, "Flat namespace = %p", static_cast<const void*>(flat));
    DUMP_FILE out(file);
    if (std::ostream* s = out.stream()) *s << namespace_json(*flat);
}

// The file is named after the partition asked for, even when the namespace written into it belongs
// to an ancestor.
void vesk_dump_partition_hdb(VESK_RTL_STAGE::IMPL& /*impl*/, TARN_PARTITION& partition, const std::string& tag) {
    const std::string file = partition.get_name() + "_" + tag + ".hdb";
    vesk_debug_msg(2, "Dumping partition %s HDB to %s", path_of(partition).c_str(), file.c_str());
    TARN_PARTITION* q = &partition;
    // Climbs to the nearest partition that has a namespace. The top ends the climb whether it has
    // one or not, so the parent is asked for only below the top.
    while (!q->is_top() && !q->has_hdb()) {
        vesk_debug_msg(2, "Partition %s doesn't have hdb...", path_of(*q).c_str());
        q = q->get_parent();
    }
    HDB_NAMESPACE* ns = q->get_hdb();
    vesk_debug_msg(2, "Partition %s namespace = %p", path_of(*q).c_str(), static_cast<const void*>(ns));
    const HDB_INSTANCE_NAME* iname = q->get_instance_name();
    vesk_debug_msg(2, "Partition iname is %s in namespace %p", path_of(*q).c_str(),
                   static_cast<const void*>(iname ? iname->get_namespace() : nullptr));
    // Leaving before the file is opened means no empty dump is made when not even the top has a
    // namespace; the debug lines above still tell where the climb ended.
    if (ns == nullptr) return;
    DUMP_FILE out(file);
    if (std::ostream* s = out.stream()) *s << namespace_json(*ns);
}

void vesk_dump_rtl_hierarchy(VESK_RTL_STAGE::IMPL& impl) {
    vesk_debug_msg(2, "%s", "Synthesis dumping all hierarchies in design");
    TARN_DESIGN* design = impl.get_current_design();
    // The file is opened before the design is looked at, so a run without a top partition leaves
    // an empty file and not the listing of an earlier run.
    DUMP_FILE out("RTL_hierarchy.out");
    TARN_PARTITION* top = design ? design->get_top_partition() : nullptr;
    std::ostream* s = out.stream();
    if (top == nullptr || s == nullptr) return;
    for (TARN_PARTITION* p : top->sub_tree()) *s << p->get_name() << "\n";
}
