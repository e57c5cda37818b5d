// Regression-test dumps after uniquify: in regression-test mode, and when
// the harness asks for them in "General Section", the assignments of the
// design handed back as values, the name table of the design
// ("<compilation>.sgn_name", names filtered by their flags) and the source
// components of every partition ("src_comps.rout"). Outside regression-test
// mode nothing is read or written.
#include <cstdio>
#include <fstream>
#include <map>
#include <string>

#include "gen/gen.h"
#include "hdb/hdb.h"
#include "hdb/hdb_model.h"
#include "mirv/mirv.h"
#include "sgate/sgate_model.h"
#include "sutil/sutil_regtest.h"
#include "asgn/vesk_assignment_processor.h"
#include "partition/vesk_name_maintenance.h"
#include "presyn/vesk_post_uniquify.h"
#include "stage/vesk_rtl_stage_impl.h"
#include "stage/vesk_stage_services.h"
#include "stage/vesk_utils.h"
#include "tarn/tarn.h"
#include "tst/tst.h"

namespace {

constexpr char kSection[] = "General Section";
// Shared by the "CLO" filter word and the "CLO " tag, so that filter and listing test the same
// bit.
constexpr uint32_t kCloaked = 0x02000000;

// A value that is not set counts as off, and so does any text but "ON" in whatever letter case:
// "on" is accepted, "1" is not.
bool value_is_on(const char* name) {
    std::string value;
    return tst_get_value(kSection, name, value) && gen_stricmp(value.c_str(), "ON") == 0;
}

// Name-table filter: flag bits and one property test, possibly negated.
enum class PROPERTY { NONE, LOCATION, HDB_TYPE, GROUP_MEMBER };
// The flag mask and the property are two separate tests, and passing one is enough for a name to
// be listed. The default filter has neither and lists nothing.
struct NAME_FILTER {
    bool negate = false;
    uint32_t mask = 0;
    PROPERTY property = PROPERTY::NONE;
};

// Takes one keyword in any letter case, with an optional leading "!". For example "!reg" gives
// negate = true and mask 0x40. Blanks are not trimmed, and an unknown word leaves mask and
// property unset, so the table comes out with its header but no names.
NAME_FILTER parse_filter(std::string text) {
    NAME_FILTER f;
    if (!text.empty() && text[0] == '!') {
        f.negate = true;
        text.erase(0, 1);
    }
    struct KEYWORD {
        const char* word;
        uint32_t mask;
        PROPERTY property;
    };
    // "PIN" is the union of the three pin bits that entry_of prints: 0x4 (IN) + 0x8 (OUT) + 0x10
    // (BDR) = 0x1C. "BUS" is the one word with both a mask and a property; "OWN" and "LOC" mean
    // the same test.
    static const KEYWORD keywords[] = {
        {"ALL", 0xFFFFFFFFu, PROPERTY::NONE},    {"GEN", 0x4000, PROPERTY::NONE},
        {"SRC", 0x100, PROPERTY::NONE},          {"GRP", 0x200, PROPERTY::NONE},
        {"BUS", 0x200, PROPERTY::GROUP_MEMBER},  {"GMM", 0, PROPERTY::GROUP_MEMBER},
        {"REG", 0x40, PROPERTY::NONE},           {"CMB", 0x80, PROPERTY::NONE},
        {"USR", 0x1, PROPERTY::NONE},            {"MEM", 0x20, PROPERTY::NONE},
        {"MCH", 0x400, PROPERTY::NONE},          {"TAP", 0x80000000u, PROPERTY::NONE},
        {"CLO", kCloaked, PROPERTY::NONE},       {"PIN", 0x1C, PROPERTY::NONE},
        {"APR", 0x20000, PROPERTY::NONE},        {"OWN", 0, PROPERTY::LOCATION},
        {"LOC", 0, PROPERTY::LOCATION},          {"HTY", 0, PROPERTY::HDB_TYPE},
    };
    for (const KEYWORD& k : keywords)
        if (gen_stricmp(text.c_str(), k.word) == 0) {
            f.mask = k.mask;
            f.property = k.property;
        }
    return f;
}

// Names of this database carry no hierarchy-database type.
bool has_hdb_type(const HDB_INSTANCE_NAME*) { return false; }

// Gives the plain answer, before any negation. As has_hdb_type is false for every name, "HTY"
// lists no name and "!HTY" lists all of them.
bool property_holds(const NAME_FILTER& f, const HDB_INSTANCE_NAME* n) {
    switch (f.property) {
    case PROPERTY::LOCATION: return n->has_location();
    case PROPERTY::HDB_TYPE: return has_hdb_type(n);
    case PROPERTY::GROUP_MEMBER: return n->is_group_member();
    case PROPERTY::NONE: return false;
    }
    return false;
}

// The negation turns round each test by itself, not the combined answer. With "!REG" a name
// without bit 0x40 gives false != true and is listed, while one with the bit gives true != true
// and, having no property test to fall back on, is left out.
bool is_listed(const NAME_FILTER& f, const HDB_INSTANCE_NAME* n) {
    if (f.mask != 0 && n->test_flag(f.mask) != f.negate) return true;
    if (f.property == PROPERTY::NONE) return false;
    return property_holds(f, n) != f.negate;
}

// Builds the tags in a fixed order and puts the path after them, so the sorted table groups names
// by their tags first. A name "r" with the flags 0x100 and 0x40 becomes "SRC REG r". Each tag ends
// in a blank, which also separates the last one from the path; changing the order of the tags
// changes both the text and the sorting of the table.
std::string entry_of(const HDB_INSTANCE_NAME* n) {
    struct TAG {
        uint32_t bit;
        const char* text;
    };
    static const TAG flag_tags[] = {{0x100, "SRC"}, {0x1, "USR"},  {0x2, "DIS"},  {0x4000, "GEN"}, {0x20, "MEM"},
                                    {0x400, "MCH"}, {0x4, "IN"},   {0x8, "OUT"},  {0x10, "BDR"},   {0x40, "REG"},
                                    {0x80, "CMB"},  {0x200, "GRP"}};
    std::string tags;
    if (n->has_location()) tags += "OWN ";
    if (has_hdb_type(n)) tags += "HTY ";
    for (const TAG& t : flag_tags)
        if (n->test_flag(t.bit)) tags += std::string(t.text) + " ";
    if (n->is_group_member()) tags += "GMM ";
    for (const TAG& t : {TAG{0x1000, "PRE"}, TAG{0x20000, "APR"}, TAG{0x80000000u, "TAP"}})
        if (n->test_flag(t.bit)) tags += std::string(t.text) + " ";
    // "UNK " is written only when no other tag was, so a name that is merely cloaked reads "CLO "
    // and not "UNK CLO ".
    if (n->test_flag(kCloaked)) tags += "CLO ";
    else if (tags.empty()) tags = "UNK ";
    return tags + n->get_short_hpath();
}

// Entry texts compared with the letters folded to lower case.
struct FOLDED_LESS {
    // Serves as the order of the map of entries, so two texts that differ only in letter case are
    // one key. When one text is the beginning of the other the shorter comes first: "REG a" before
    // "REG ab".
    bool operator()(const std::string& a, const std::string& b) const {
        const size_t n = std::min(a.size(), b.size());
        for (size_t i = 0; i < n; ++i) {
            // Only A to Z are folded, by adding 32 ('A' 65 becomes 'a' 97), independent of the
            // locale. Other characters are compared as unsigned bytes, so those above 127 sort
            // after the ASCII ones even where char is signed.
            const int x = (a[i] >= 'A' && a[i] <= 'Z') ? a[i] + 32 : static_cast<unsigned char>(a[i]);
            const int y = (b[i] >= 'A' && b[i] <= 'Z') ? b[i] + 32 : static_cast<unsigned char>(b[i]);
            if (x != y) return x < y;
        }
        return a.size() < b.size();
    }
};

// The header is fixed text without a design name or the filter in use, so it is the same for every
// table.
void write_name_table_header(std::ofstream& out) {
    const std::string bar(46, '=');
    out << bar << "\n=======           Name Table           =======\n" << bar << "\n"
        << "++ This report is the name table show all its flags ++\n"
        << "++ Please see Legend for interpretation of Output ++\n\n\n** LEGEND **\n";
    for (const char* line :
         {"LOC = Location", "OWN = Schema Owns Location", "HTY = HDB Type", "SRC = From Source", "USR = User Entered",
          "DIS = Compiler Discovered", "GEN = Compiler Generated", "MEM = Memory", "MCH = Machine", "IN = Input Pin",
          "OUT = Output Pin", "BDR = Bidir Pin", "REG = NF Registered", "CMB = Combinatorial", "UNK = Unknown",
          "GRP = Group", "GMM = Group Member", "PRE = Pre Synthesis", "APR = Action Point Root", "TAP = Tappable",
          "CLO = Cloaked"})
        out << line << "\n";
    out << std::string(66, '=') << "\n\n\n";
}

// The open project's name comes first; the design's name stands in when no project name is set.
std::string compilation_name(const VESK_RTL_STAGE::IMPL& impl) {
    const std::string& project = TARN_ROOT::get().get_open_project_name();
    return project.empty() ? impl.get_current_design()->get_name() : project;
}

}  // namespace

void vesk_dump_name_table_for_regtests(VESK_RTL_STAGE::IMPL& impl) {
    std::string filter_text;
    if (!tst_is_regtest_mode() || !tst_get_value(kSection, "SGN_NAME_FILTER", filter_text) || filter_text.empty()) {
        vesk_debug_msg(2, "%s", "Skipping name regtest");
        return;
    }
    vesk_debug_msg(2, "%s", "Running name regtest");
    // Binary mode keeps "\n" as a single byte on Windows too, so the file has the same line ends
    // on every platform. The file of an earlier run is replaced.
    std::ofstream out(compilation_name(impl) + ".sgn_name", std::ios::binary | std::ios::trunc);
    if (!out) return;
    const NAME_FILTER filter = parse_filter(filter_text);
    write_name_table_header(out);
    TARN_PARTITION* top = impl.get_current_design()->get_top_partition();
    // Only the top partition's namespace is walked. Without a top partition, a namespace or a root
    // name the file still appears, with just its header.
    HDB_NAMESPACE* ns = top ? top->get_hdb() : nullptr;
    // Used as a sorted set: the key is the whole entry, tags included, and the bool is never read.
    std::map<std::string, bool, FOLDED_LESS> entries;
    if (ns != nullptr && ns->get_root() != nullptr) {
        for (HDB_INSTANCE_NAME* n : ns->get_root()->descendants()) {
            if (n == nullptr) VESK_INTERNAL_ERROR("name");
            if (!is_listed(filter, n)) continue;
            const std::string entry = entry_of(n);
            // Notes about duplicates are written during the walk, so they stand above the sorted
            // entries, which follow once the walk is over. After "REG Foo", an entry "REG foo" is
            // reported and dropped, and the first spelling stays in the table; the same path with
            // other tags is a different entry.
            if (!entries.emplace(entry, true).second) out << "A possible duplicate is found while inserting " << entry << "\n";
        }
    }
    for (const auto& [entry, unused] : entries) out << entry << "\n";
}

void vesk_dump_source_components_for_regtests(VESK_RTL_STAGE::IMPL& impl) {
    if (!tst_is_regtest_mode() || !value_is_on("TST_SOURCE_COMPONENTS")) return;
    vesk_debug_msg(2, "%s", "Dumping source component info to file src_comps.rout");
    std::FILE* out = std::fopen("src_comps.rout", "w");
    if (out == nullptr) {
        vesk_debug_msg(2, "%s", "Could not write src_comps.rout");
        return;
    }
    const char* dashes = "-----------------------\n";
    for (TARN_PARTITION* p : impl.get_current_design()->partitions()) {
        HDB_NAMESPACE* ns = p->get_hdb();
        // A partition without a namespace gets no block at all, not even its heading.
        if (ns == nullptr) continue;
        HDB_INSTANCE_NAME* iname = p->get_instance_name();
        // The temporary path string lives until the end of the fprintf statement, so its c_str()
        // is valid for the call; it must not be moved into a pointer variable beforehand.
        std::fprintf(out, "Partition %s\n%s", iname ? iname->get_short_hpath(0).c_str() : "", dashes);
        for (HDB_SOURCE_COMPONENT* c : ns->get_components())
            if (c != nullptr && !c->get_name().empty())
                std::fprintf(out, "- Source component %s: case sensitive: %s\n", c->get_name().c_str(),
                             c->get_is_case_sensitive() ? "Yes" : "No");
        std::fputs(dashes, out);
    }
    std::fclose(out);
}

// ---------------------------------------------------------------------------
// Assignments

namespace {

// The header goes out under the same name as the lines. "TST_ASSIGNMENTS" carries two lists one
// after the other, and the header is what marks the start of each; an empty list still yields its
// header.
void hand_back(const std::string& name, const char* header, const SUTIL_REGTEST_LINES& lines) {
    tst_set_value(kSection, name, header);
    for (const std::string& line : lines) tst_set_value(kSection, name, line);
}

// Every partition below (and with) p in pre-order: its nodes' assignments
// into with_names, its namespace's into all.
void collect_partition_assignments(TARN_PARTITION& p, SUTIL_REGTEST_LINES& with_names, SUTIL_REGTEST_LINES& all) {
    // Every partition in the tree must have a current model with a hierarchy; one without it is an
    // internal error, not a partition to pass over.
    CDB_SGATE_LOMB_MODEL* model = vesk_current_sgate_model(p);
    if (!model || !model->get_sgate_hierarchy())
        VESK_INTERNAL_ERROR(vesk_safe_sprintf("missing expected sgate model for partition %s", p.get_name().c_str()));
    sutil_collect_assignments_on_nodes(model->get_sgate_hierarchy(), with_names, p.get_hdb());
    vesk_collect_partition_cap_inst_assignments(p, all);
    for (TARN_PARTITION* child : p.children()) collect_partition_assignments(*child, with_names, all);
}

}  // namespace

// The model is only checked here; the lines come from the partition's namespace. The prefix tells
// the partitions apart in the joint list: one named "core" gives lines that start with "P:core -
// ".
void vesk_collect_partition_cap_inst_assignments(TARN_PARTITION& partition, SUTIL_REGTEST_LINES& lines) {
    CDB_SGATE_LOMB_MODEL* model = vesk_current_sgate_model(partition);
    if (!model || !model->get_sgate_hierarchy())
        VESK_INTERNAL_ERROR(
            vesk_safe_sprintf("missing expected sgate model for partition %s", partition.get_name().c_str()));
    sutil_collect_cap_inst_assignments(partition.get_hdb(), "P:" + partition.get_name() + " - ", lines);
}

// The namespace is passed on unchecked; vesk_dump_assignments_for_regtests makes sure that it
// exists before calling this.
void vesk_collect_flat_cap_inst_assignments(TARN_DESIGN& design, SUTIL_REGTEST_LINES& lines) {
    sutil_collect_cap_inst_assignments(vesk_asgn_get_flat_namespace(design), "FLAT - ", lines);
}

void vesk_dump_assignments_for_regtests(TARN_DESIGN& design) {
    if (!tst_is_regtest_mode() || !value_is_on("TST_ASSIGNMENTS")) {
        vesk_debug_msg(2, "Skipping assignment regtest");
        return;
    }
    vesk_debug_msg(2, "Running assignment regtest");
    SUTIL_REGTEST_LINES with_names, all;
    // Without a top partition the partition lists stay empty, and the flat namespace alone
    // supplies the lines.
    if (TARN_PARTITION* top = design.get_top_partition()) collect_partition_assignments(*top, with_names, all);
    HDB_NAMESPACE* flat = vesk_asgn_get_flat_namespace(design);
    if (flat == nullptr) VESK_INTERNAL_ERROR("flat_names != nullptr");
    sutil_collect_global_assignments(flat, with_names);
    // Skipping the flat namespace shortens only the second list; its global assignments have
    // already gone into the first.
    if (!value_is_on("TST_ASSIGNMENTS_SKIP_FLAT")) vesk_collect_flat_cap_inst_assignments(design, all);
    hand_back("TST_ASSIGNMENTS", "Begin names with assignments", with_names);
    hand_back("TST_ASSIGNMENTS", "Begin all assignments", all);
}

void vesk_dump_parallel_assignments_for_regtests(CDB_SGATE_HIERARCHY* hierarchy, const std::string& stage,
                                                 CMP_FACADE* facade) {
    // One name is both the switch and the place of the answer: for stage "RTL" the harness sets
    // "TST_PARALLEL_RTL_ASSIGNMENTS" to ON and gets the lines back under that name.
    const std::string name = "TST_PARALLEL_" + stage + "_ASSIGNMENTS";
    if (!tst_is_regtest_mode() || !value_is_on(name.c_str())) return;
    vesk_debug_msg(2, "Running parallel %s assignment regtest", stage.c_str());
    SUTIL_REGTEST_LINES lines;
    sutil_collect_assignments_on_nodes(hierarchy, lines);
    // Without a facade there is no global namespace to name, and the collector is given a null
    // one.
    sutil_collect_global_assignments(facade ? facade->get_global_namespace() : nullptr, lines);
    hand_back(name, "Begin names with assignments", lines);
}

void VESK_RTL_STAGE::dump_assignments_for_regtests(TARN_DESIGN& design) { vesk_dump_assignments_for_regtests(design); }

namespace {
// Parallel helpers reach the dump through the stage's service table.
[[maybe_unused]] const bool s_stage_service_registered = [] {
    // The entry is set as a side effect of initialising the constant during static initialisation;
    // the constant itself is never read, hence maybe_unused. Callers that go through the table
    // depend on this having run, and the function must keep the signature of the table's entry.
    vesk_stage_services().dump_parallel_assignments_for_regtests = &vesk_dump_parallel_assignments_for_regtests;
    return true;
}();
}  // namespace
