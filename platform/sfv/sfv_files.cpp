/*
 * Writes the Tcl scripts and text hints that let a formal tool compare the design at one stage
 * with the design at another. Writers compose their text in memory and pass it to write_file,
 * which creates the folder, writes atomically and records the path. Some state lasts between
 * calls: the golden sources of the latest script, the collected hierarchical parts and the
 * state-machine hints. Hence the order counts: hints and parts must be gathered before the writer
 * that prints them runs, and netlists must exist before the script that names them is made.
 */
#include "sfv/sfv_files.h"

#include <algorithm>
#include <filesystem>
#include <map>
#include <sstream>

#include "acf/acf.h"
#include "atom/atom.h"
#include "cfg/cfg.h"
#include "ddm/ddm.h"
#include "ddmunf/ddmunf.h"
#include "fio/fio.h"
#include "fio/fio_atomic.h"
#include "gen/gen.h"
#include "hdb/hdb.h"
#include "hdb/hdb_asgn.h"
#include "hdb/hdb_model.h"
#include "lomb/lomb.h"
#include "gen/gen_verilog_name.h"
#include "msg/msg.h"
#include "sasic/sasic.h"
#include "sfv/sfv_source_file_list.h"
#include "sgate/sgate.h"
#include "sgate/sgate_model.h"
#include "tarn/tarn.h"

namespace SYNTH::SFV {
namespace {

namespace fs = std::filesystem;

// Grows for the life of the process and holds successful writes only, in order; a file written
// twice is listed twice.
std::vector<std::string>& written() {
    static std::vector<std::string> files;
    return files;
}

// The golden sources of the last script, kept for the post-synthesis one.
std::vector<std::string>& golden_sources() {
    static std::vector<std::string> files;
    return files;
}

// Hierarchical dump: the script parts in walk order.
std::vector<std::string>& hier_parts() {
    // Both forms of write_hier_dump_post_elab_zek_tcl append here, and
    // write_hier_dump_post_elab_zek_setup_tcl writes the parts out and empties the list.
    static std::vector<std::string> parts;
    return parts;
}

// The folder of every file; a relative one lies in the project folder.
std::string root_directory() {
    fs::path root(cfg_get_string_value("sfv_directory", "verification"));
    const std::string project = TARN_ROOT::get().get_project_dir();
    // With project folder "/p" and the default setting the result is "/p/verification". When no
    // project folder is known the path stays relative, so it then depends on the working
    // directory.
    if (root.is_relative() && !project.empty()) root = fs::path(project) / root;
    return root.string();
}

// A Tcl word that stands for the text exactly, whatever it holds.
std::string tcl_word(const std::string& text) {
    std::string out = "\"";
    for (char c : text) {
        // Inside double quotes Tcl still substitutes variables, commands and backslashes, so those
        // characters get a backslash: a$b[0] becomes "a\$b\[0\]". A line break is written as
        // backslash and n, which keeps the command on one line of the script.
        if (c == '\\' || c == '"' || c == '$' || c == '[' || c == ']') out += '\\';
        if (c == '\n') {
            out += "\\n";
            continue;
        }
        out += c;
    }
    return out + "\"";
}

// "partition <name> <path of its instance>" (the top's path is "|").
std::string partition_line(const TARN_PARTITION& partition) {
    const HDB_INSTANCE_NAME* in = partition.get_instance_name();
    return "partition " + partition.get_name() + " " + (in ? in->get_short_hpath() : std::string("|")) + "\n";
}

// The state-machine hints, one "fsm" line each.
std::string fsm_hint_lines() {
    std::string lines;
    const auto manager = FSM_ENCODING_FV_HINT_MANAGER::get_instance();
    // The hint count serves as the index range for hint_line, which reads other lists; this works
    // because the collector appends to all of them together.
    for (size_t k = 0; k < manager->hints().size(); ++k) lines += manager->hint_line(k) + "\n";
    return lines;
}

// No items gives "[list]", which Tcl evaluates to an empty list, so a script stays valid when a
// kind of file is absent.
std::string tcl_list(const std::vector<std::string>& items) {
    std::string out = "[list";
    for (const std::string& s : items) {
        out += ' ';
        out += tcl_word(s);
    }
    return out + "]";
}

// Makes a path independent of where the script is later run. The file need not exist, as
// normalising is done on the text alone: "/p/a/../b.v" becomes "/p/b.v". If the system reports an
// error the path is returned as it came.
std::string absolute(const std::string& path) {
    std::error_code ec;
    fs::path p = fs::absolute(fs::path(path), ec);
    return ec ? path : p.lexically_normal().string();
}

// The single way to disk for the writers here. A failure to create the folder or to write posts
// one message carrying the reason and returns false; the path is recorded only after success.
bool write_file(const std::string& path, const std::string& text) {
    std::string error;
    const std::string dir = fs::path(path).parent_path().string();
    if (!dir.empty() && !FIO_FILE_SYSTEM::create(dir)) error = "cannot create the folder \"" + dir + "\"";
    else if (fio_write_file_atomically(path, text, &error)) {
        written().push_back(path);
        return true;
    }
    MSG_E msg;
    msg.fill("Cannot write the formal-verification file %1!s!: %2!s!/ESFV_CANNOT_WRITE", path, error);
    msg.post();
    return false;
}

// The design's Verilog sources, as registered in the root's namespace (the
// ordered list when formal verification made one).
std::vector<std::string> sources_of(const TARN_PARTITION& root) {
    std::vector<std::string> files;
    // A non-empty ordered list replaces the namespace's files entirely; the two are not mixed.
    if (SOURCE_FILE_ORDERED_LIST* list = SOURCE_FILE_ORDERED_LIST::get_instance(); list && !list->files().empty()) {
        for (const std::string& f : list->files()) files.push_back(absolute(f));
        return files;
    }
    const HDB_INSTANCE_NAME* iname = root.get_instance_name();
    const HDB_NAMESPACE* ns = iname ? iname->get_namespace() : nullptr;
    if (ns == nullptr) return files;
    for (const auto& f : ns->source_files()) {
        // Files of other types are skipped, since the script hands the list to the tool as Verilog
        // sources.
        if (f->get_type() != HDB_SOURCE_FILE::VERILOG_FILE && f->get_type() != HDB_SOURCE_FILE::SYSTEMVERILOG_FILE)
            continue;
        fs::path p(f->get_filename());
        // Relative names are meant from the project folder, not the working directory, so they are
        // joined to it before being made absolute.
        if (p.is_relative() && root.get_design()) p = fs::path(TARN_ROOT::get().get_project_dir()) / p;
        files.push_back(absolute(p.string()));
    }
    return files;
}

// Lists go into Tcl variables first and the compare command refers to those. Names and paths are
// quoted by tcl_word, but the what text lands bare in a Tcl comment and so has to be a single
// line.
std::string compare_script(const char* what, const std::string& module, const std::vector<std::string>& golden,
                           const std::vector<std::string>& revised, const std::vector<std::string>& sealed) {
    std::ostringstream s;
    s << "# Formal verification script (" << what << ") written by Torvane\n"
      << "set zek_top " << tcl_word(module) << "\n"
      << "set zek_golden_files " << tcl_list(golden) << "\n"
      << "set zek_revised_files " << tcl_list(revised) << "\n"
      << "set zek_revised_encrypted_files " << tcl_list(sealed) << "\n"
      << "zek_compare_designs -top $zek_top -golden $zek_golden_files -revised $zek_revised_files"
      << " -revised_encrypted $zek_revised_encrypted_files\n";
    return s.str();
}

// Drops files that are not on disk at the moment of the call. Netlists must therefore be written
// before the script that compares them, or their list comes out empty.
std::vector<std::string> existing(std::initializer_list<std::string> paths) {
    std::vector<std::string> out;
    for (const std::string& p : paths)
        if (fs::exists(p)) out.push_back(absolute(p));
    return out;
}

// Replaces whatever is not a letter, digit, '_' or '-', so a name such as "u1|alu:x" can serve as
// the file name "u1_alu_x". The cast is needed because isalnum is undefined for negative char
// values.
std::string safe_file_part(const std::string& name) {
    std::string s;
    for (char c : name) s += std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-' ? c : '_';
    return s;
}

}  // namespace

// The script comparing the sources with the netlist file of the state.
static bool write_compare_script(VERIFICATION_STATE state, const char* file, const char* what, const std::string& module,
                          const TARN_PARTITION& root) {
    // Replaced on each call, so the post-synthesis script later compares against the sources of
    // the most recent script.
    golden_sources() = sources_of(root);
    return write_file((fs::path(verification_directory(state)) / file).string(),
                      compare_script(what, module, golden_sources(),
                                     existing({get_verilog_file_name_for_module(state, module, false)}),
                                     existing({get_encrypted_verilog_file_name_for_module(state, module, false)})));
}

// Maps a state to its subfolder. The two structured-ASIC states share "sasic", so files written
// for them must differ by name; NONE falls to "other".
std::string verification_directory(VERIFICATION_STATE state) {
    const char* sub = "other";
    switch (state) {
        case VERIFICATION_STATE::POST_ELAB: sub = "post_elab"; break;
        case VERIFICATION_STATE::POST_ELAB_HIER: sub = "hier"; break;
        case VERIFICATION_STATE::SASIC_HANDOFF:
        case VERIFICATION_STATE::SASIC_FV: sub = "sasic"; break;
        case VERIFICATION_STATE::SYNTHESIZED: sub = "synthesized"; break;
        case VERIFICATION_STATE::INSTRUMENTED: sub = "instrumented"; break;
        case VERIFICATION_STATE::SWEPT: sub = "swept"; break;
        case VERIFICATION_STATE::POST_TECHMAP: sub = "post_techmap"; break;
        case VERIFICATION_STATE::NONE: break;
    }
    return (fs::path(root_directory()) / sub).string();
}

// Kept apart from verification_directory because no state stands for this stage.
std::string post_synthesis_directory() { return (fs::path(root_directory()) / "post_synth").string(); }

// The state picks the folder and the module the file: "top" after elaboration gives
// "post_elab/top.v" below the root folder. Dump and script both have to use this function to agree
// on the place. The last argument has no effect.
std::string get_verilog_file_name_for_module(VERIFICATION_STATE state, const std::string& module, bool) {
    return (fs::path(verification_directory(state)) / (safe_file_part(module) + ".v")).string();
}

// Lies beside the plain netlist and differs by its ending, so both kinds can exist for one module
// and a script can list them separately.
std::string get_encrypted_verilog_file_name_for_module(VERIFICATION_STATE state, const std::string& module, bool) {
    return (fs::path(verification_directory(state)) / (safe_file_part(module) + ".sealed.v")).string();
}

// The base is used as given, without safe_file_part, so it has to be a valid file name already.
std::string get_hier_dump_json_file_path(VERIFICATION_STATE state, const std::string& base, bool) {
    return (fs::path(verification_directory(state)) / (base + ".json")).string();
}

bool write_post_elab_zek_tcl(const std::string& module, const TARN_PARTITION& root) {
    return write_compare_script(VERIFICATION_STATE::POST_ELAB, "zek_post_elab.tcl", "after elaboration", module, root);
}

bool write_post_techmap_zek_tcl(const std::string& module, const TARN_PARTITION& root) {
    return write_compare_script(VERIFICATION_STATE::POST_TECHMAP, "zek_post_techmap.tcl", "after technology mapping",
                                module, root);
}

// The design's top-level entity: the unit name of the top partition's name,
// else (a design loaded from a saved snapshot) the project's top-level
// entity setting in the design's flat names.
std::string top_entity_of(TARN_DESIGN& design, const TARN_PARTITION& root) {
    if (const HDB_INSTANCE_NAME* iname = root.get_instance_name(); iname && !iname->get_unit_name_str().empty())
        return iname->get_unit_name_str();
    const auto* model = lomb_model_cast<HDB_MODEL>(design.get_flat_block().find(TARN_PARTITION::NAMES_MODEL));
    const HDB_NAMESPACE* flat = model ? model->get_namespace() : nullptr;
    const HDB_OPTION* top = flat ? HDB_OPTION::get_global_option(flat, ACF_VARIABLE_TYPE_ROOT) : nullptr;
    // Empty when neither the partition's name nor the setting gives an entity; the post-synthesis
    // script then falls back on its module argument.
    return top ? top->get_value_str() : std::string();
}

// Works without a design too: a null root leaves the golden list as it is and the module name
// stands in for the top entity.
bool write_post_synthesis_zek_tcl(const std::string& module) {
    TARN_DESIGN* design = TARN_ROOT::get().get_design();
    TARN_PARTITION* root = design ? design->get_top_partition() : nullptr;
    // The golden design is the sources the earlier scripts of this run
    // named; a run that wrote none (it loaded a saved design) takes the
    // design's sources as the post-elaboration script would.
    if (golden_sources().empty() && root != nullptr) golden_sources() = sources_of(*root);
    // The revised design is the atom netlist the run writes: the setting
    // "sfv_post_synthesis_netlist" names it, else the default name.
    std::string netlist = cfg_get_string_value("sfv_post_synthesis_netlist", "");
    if (netlist.empty()) {
        // The host's default: "<top entity>_netlist.v" in the project folder.
        std::string top = root ? top_entity_of(*design, *root) : std::string();
        if (top.empty()) top = module;
        // For a top entity "cpu" this is "cpu_netlist.v" in the project folder.
        netlist = (fs::path(TARN_ROOT::get().get_project_dir()) / (top + "_netlist.v")).string();
    }
    // The netlist is named without the test that existing makes, so the script can be written
    // before the netlist is on disk. There is no sealed form at this stage, hence the empty last
    // list.
    return write_file((fs::path(post_synthesis_directory()) / "zek_post_synth.tcl").string(),
                      compare_script("after synthesis", module, golden_sources(), {absolute(netlist)}, {}));
}

bool write_sasic_post_uniquify_zek_tcl(const std::string& module, const TARN_PARTITION& root) {
    return write_compare_script(VERIFICATION_STATE::SASIC_HANDOFF, "zek_sasic_post_uniquify.tcl",
                                "structured ASIC after uniquify", module, root);
}

// The golden side is the netlist dumped after uniquify, plain or sealed, and the design's sources
// only if neither file exists. The revised side is the hand-off file, plus the declarations file
// when there is one, with the encrypted hand-off passed separately.
bool write_sasic_handoff_zek_tcl(const std::string& module, const TARN_PARTITION& top) {
    const VERIFICATION_STATE before = VERIFICATION_STATE::SASIC_HANDOFF;
    std::vector<std::string> golden = existing({get_verilog_file_name_for_module(before, module, false),
                                                get_encrypted_verilog_file_name_for_module(before, module, false)});
    if (golden.empty()) golden = sources_of(top);
    // The hand-off files are named by the top's entity, else by the module.
    const HDB_INSTANCE_NAME* top_name = top.get_instance_name();
    // This choice must match the name under which the hand-off was written, or existing finds no
    // file and the revised list lacks it.
    std::string base = top_name ? top_name->get_unit_name() : std::string();
    if (base.empty()) base = module;
    const std::string handoff = gen_get_sasic_handoff_directory().fullpath();
    std::vector<std::string> revised =
        existing({(fs::path(handoff) / (base + ".sv")).string(),
                  get_verilog_file_name_for_module(VERIFICATION_STATE::SASIC_FV, "bcm_declarations", false)});
    return write_file((fs::path(verification_directory(VERIFICATION_STATE::SASIC_FV)) / "zek_sasic_handoff.tcl").string(),
                      compare_script("structured ASIC hand-off", module, golden, revised,
                                     existing({(fs::path(handoff) / (base + "_enc.sv")).string()})));
}

// Writes the partition line followed by one "anchor" line with the path of each matching node. A
// partition without a netlist still gets a file, holding the heading and the partition line.
bool write_sasic_post_uniquify_hints(const TARN_PARTITION& partition) {
    std::ostringstream s;
    s << "# Formal verification hints of the structured-ASIC core after anchor insertion\n" << partition_line(partition);
    auto* model = lomb_model_cast<CDB_SGATE_LOMB_MODEL>(
        const_cast<TARN_PARTITION&>(partition).get_state().find("sgate_netlist"));
    CDB_SGATE_HIERARCHY* hierarchy = model ? model->get_sgate_hierarchy() : nullptr;
    if (hierarchy != nullptr && hierarchy->get_netlist() != nullptr)
        for (const CDB_SGATE_NODE* n : hierarchy->get_netlist()->live_nodes()) {
            const HDB_INSTANCE_NAME* name = n->get_instance_name();
            const std::string leaf = name ? name->get_instance_name() : std::string();
            // The searched text is common to the input and output endings. A node without a name
            // has an empty leaf, which cannot match, so name is never null where it is used.
            if (leaf.find("~sasic_anchor_") != std::string::npos) s << "anchor " << name->get_short_hpath() << "\n";
        }
    return write_file((fs::path(verification_directory(VERIFICATION_STATE::SASIC_HANDOFF)) /
                       ("hints_sasic_post_uniquify_" + safe_file_part(partition.get_name()) + ".txt"))
                          .string(),
                      s.str());
}

// Lists each partition of the tree with its path and then the state-machine hints, so those must
// have been collected before the call.
bool get_hint_file_names_and_write_post_elaborate_hints(const TARN_PARTITION& root, VERIFICATION_STATE state) {
    std::ostringstream s;
    s << "# Formal verification hints after elaboration\n";
    for (TARN_PARTITION* p : const_cast<TARN_PARTITION&>(root).sub_tree()) s << partition_line(*p);
    s << fsm_hint_lines();
    return write_file((fs::path(verification_directory(state)) / "hints_post_elab.txt").string(), s.str());
}

// Gathers what the merge left behind: partitions, anchor pairs, inverted registers and state
// machines, in that order. It has to run after the merge hints are extracted and before
// reset_zek_hints, which would leave the anchor and inverted lines out.
bool write_sasic_handoff_hints(const TARN_PARTITION& top) {
    std::ostringstream s;
    s << "# Formal verification hints of the structured-ASIC hand-off\n";
    for (TARN_PARTITION* p : const_cast<TARN_PARTITION&>(top).sub_tree()) s << partition_line(*p);
    for (const std::string& h : SYNTH::SASIC::hints_of_last_merge()) s << h << "\n";
    for (const std::string& path : SYNTH::SASIC::registered_inverted_seq_instances()) s << "inverted " << path << "\n";
    s << fsm_hint_lines();
    return write_file((fs::path(verification_directory(VERIFICATION_STATE::SASIC_FV)) / "hints_sasic_handoff.txt")
                          .string(),
                      s.str());
}

bool write_post_techmap_hints(const TARN_PARTITION& partition) {
    std::ostringstream s;
    s << "# Formal verification hints after technology mapping\npartition " << partition.get_name() << "\n";
    return write_file((fs::path(verification_directory(VERIFICATION_STATE::POST_TECHMAP)) /
                       ("hints_post_techmap_" + safe_file_part(partition.get_name()) + ".txt"))
                          .string(),
                      s.str());
}

// A null atom netlist is allowed and is reported as "atoms 0".
bool write_post_synthesis_hints(const TARN_PARTITION& partition, const CDB_ATOM_NETLIST* atoms) {
    std::ostringstream s;
    s << "# Formal verification hints after synthesis\npartition " << partition.get_name() << "\natoms "
      << (atoms ? atoms->size() : 0) << "\n";
    return write_file((fs::path(post_synthesis_directory()) /
                       ("hints_post_synth_" + safe_file_part(partition.get_name()) + ".txt"))
                          .string(),
                      s.str());
}

// Writes no file itself: it adds one command for the partition to the collected parts, and the
// set-up writer puts them on disk. The result is therefore always true.
bool write_hier_dump_post_elab_zek_tcl(const TARN_PARTITION& partition, const CDB_SGATE_COMPONENT* component,
                                       const std::unordered_map<const CDB_SGATE_COMPONENT*, std::string>& names) {
    auto it = names.find(component);
    const std::string module = it == names.end() ? std::string() : it->second;
    const VERIFICATION_STATE st = VERIFICATION_STATE::POST_ELAB_HIER;
    std::ostringstream s;
    std::string name;
    std::string unused;
    // The name is passed in empty on purpose, which makes the function derive it from the
    // partition.
    compute_verification_hierarchy_names(partition, name, unused);
    s << "zek_hier_module -instance " << tcl_word(name) << " -module " << tcl_word(module) << " -file "
      << tcl_word(absolute(get_verilog_file_name_for_module(st, module, false))) << "\n";
    hier_parts().push_back(s.str());
    return true;
}

// Call this once, after all parts are collected. It writes the parts to one script, then a second
// script that names the JSON dump and sources the first.
bool write_hier_dump_post_elab_zek_setup_tcl() {
    const VERIFICATION_STATE st = VERIFICATION_STATE::POST_ELAB_HIER;
    std::string parts = "# Hierarchical formal verification: the written modules\n";
    for (const std::string& p : hier_parts()) parts += p;
    // Emptied even if the write below fails, so the next hierarchical run starts without the
    // modules of this one.
    hier_parts().clear();
    const std::string dir = verification_directory(st);
    bool ok = write_file((fs::path(dir) / "zek_hier.tcl").string(), parts);
    std::ostringstream s;
    s << "# Hierarchical formal verification set-up written by Torvane\n"
      << "set zek_hier_json " << tcl_word(absolute(get_hier_dump_json_file_path(st, "hier_dump", false))) << "\n"
      << "source " << tcl_word(absolute((fs::path(dir) / "zek_hier.tcl").string())) << "\n";
    // The write stands left of the && so that it is tried even when the first file failed; the
    // result is true only if both succeeded.
    return write_file((fs::path(dir) / "zek_hier_setup.tcl").string(), s.str()) && ok;
}

bool write_zek_tamsel_hints(const std::vector<std::string>& tcl, const std::vector<std::string>& instances) {
    std::ostringstream s;
    s << "# Generated IP for formal verification\n";
    // Commands are copied as they are, and a line break is added only where one is missing, so
    // none run together. The empty test guards back(), which must not be called on an empty
    // string.
    for (const std::string& t : tcl) s << t << (t.empty() || t.back() != '\n' ? "\n" : "");
    for (const std::string& i : instances) s << "zek_generated_instance " << tcl_word(i) << "\n";
    return write_file((fs::path(verification_directory(VERIFICATION_STATE::POST_ELAB)) / "zek_tamsel_hints.tcl")
                          .string(),
                      s.str());
}

namespace UTILITY {
// Separators inside the instance names are escaped as the names are joined, so a "/" between two
// levels can be told from one within a name. Both outputs receive the same text.
void get_escaped_name_ddm(const std::vector<DDM_INSTANCE*>& unfolded, std::string& name, std::string& escaped) {
    name = ddm_join_escaping_separator(ddm_unfolding_path_get_names(unfolded), "/");
    escaped = name;
}
}  // namespace UTILITY

// The name is both input and output: a non-empty one is converted, an empty one is first taken
// from the partition. Bars become slashes and leading slashes go, so "|cpu|alu" turns into
// "cpu/alu" and a lone "|" into an empty name. The last argument is left untouched.
void compute_verification_hierarchy_names(const TARN_PARTITION& partition, std::string& name, std::string&) {
    const HDB_INSTANCE_NAME* in = partition.get_instance_name();
    std::string path = name.empty() && in ? in->get_short_hpath() : name;
    std::string out;
    for (char c : path) out += c == '|' ? '/' : c;
    while (!out.empty() && out.front() == '/') out.erase(out.begin());
    name = out;
}

// One manager serves the whole process, so hints collected in one step are seen by the writers of
// later steps.
std::shared_ptr<FSM_ENCODING_FV_HINT_MANAGER> FSM_ENCODING_FV_HINT_MANAGER::get_instance() {
    static std::shared_ptr<FSM_ENCODING_FV_HINT_MANAGER> manager = std::make_shared<FSM_ENCODING_FV_HINT_MANAGER>();
    return manager;
}

// Adds a hint for each state node to what is already there, so collecting the same netlist twice
// doubles its lines.
void FSM_ENCODING_FV_HINT_MANAGER::collect_post_elaborated_hints(const TARN_PARTITION& partition,
                                                                 const CDB_SGATE_NETLIST& netlist) {
    // Set before the search, so it tells that collection took place even when the netlist holds no
    // state machine.
    collected_since_reset = true;
    for (const CDB_SGATE_NODE* n : netlist.live_nodes())
        if (n->get_sgate_type() == CDB_SGATE_STATE_ENUM) {
            // The three lists are parallel: entry k of each describes the same register. An
            // addition to one needs an addition to the others, or hint_line pairs the wrong names.
            m_hints.push_back(partition.get_name() + " " + n->get_string_name());
            m_partitions.push_back(partition.get_name());
            m_registers.push_back(n->get_string_name());
        }
}

// An index past the end gives an empty string. For partition "top" and register "st" the line is
// "fsm top st"; when the flag is set only the register is rewritten as a Verilog identifier, not
// the partition.
std::string FSM_ENCODING_FV_HINT_MANAGER::hint_line(size_t index) const {
    if (index >= m_registers.size()) return {};
    const std::string& reg = m_registers[index];
    return "fsm " + m_partitions[index] + " " + (m_escape_state_verilog_names ? gen_verilog_identifier(reg) : reg);
}

const std::vector<std::string>& written_files() { return written(); }

// ---- Design-model forms ----------------------------------------------------

namespace {

// The database's source files: the ordered list when there is one, else the
// files of its modules in module order, each once.
std::vector<std::string> sources_of(const DDM_DB& db) {
    std::vector<std::string> files;
    if (SOURCE_FILE_ORDERED_LIST* list = SOURCE_FILE_ORDERED_LIST::get_instance(); list && !list->files().empty()) {
        for (const std::string& f : list->files()) files.push_back(absolute(f));
        return files;
    }
    for (const DDM_MODULE* m : db.iter_modules()) {
        // Modules without a hierarchy, or without a recorded source file, add nothing to the list.
        if (!m->is_hierarchy()) continue;
        const std::string file = m->get_src_location().file;
        if (file.empty()) continue;
        fs::path p(file);
        if (p.is_relative() && !TARN_ROOT::get().get_project_dir().empty())
            p = fs::path(TARN_ROOT::get().get_project_dir()) / p;
        const std::string full = absolute(p.string());
        // Compared after the path is absolute and normalised, so "a.v" and "./a.v" count as one
        // file. The search through the list keeps module order, which a sorted set would lose.
        if (std::find(files.begin(), files.end(), full) == files.end()) files.push_back(full);
    }
    return files;
}

// The path of the first occurrence of a database's top module, or "|".
std::string first_path_of(const DDM_DB& db) {
    const DDM_MODULE* top = db.get_top_module();
    std::string path = "|";
    if (!top) return path;
    // Only the first instance is used, hence the break; a top module that is not instantiated
    // keeps "|".
    for (const DDM_INSTANCE* inst : top->iter_instances_of()) {
        path = "|" + DDM_UNFOLDING_UTIL(inst->get_db()).get_one_full_path_name(inst);
        break;
    }
    return path;
}

}  // namespace

// The counterpart of the partition form for a design model: it writes the same file name and
// replaces the same golden sources, so whichever form runs last decides both.
bool write_post_elab_zek_tcl(const std::string& module, const DDM_DB& db) {
    const VERIFICATION_STATE state = VERIFICATION_STATE::POST_ELAB;
    golden_sources() = sources_of(db);
    return write_file((fs::path(verification_directory(state)) / "zek_post_elab.tcl").string(),
                      compare_script("after elaboration", module, golden_sources(),
                                     existing({get_verilog_file_name_for_module(state, module, false)}),
                                     existing({get_encrypted_verilog_file_name_for_module(state, module, false)})));
}

// The database itself is listed at "|", and each sub-database at the path of its first occurrence
// only, even if it is instantiated more often.
bool get_hint_file_names_and_write_post_elaborate_hints(const DDM_DB& db, VERIFICATION_STATE state) {
    std::ostringstream s;
    s << "# Formal verification hints after elaboration\n";
    s << "partition " << db.get_name() << " |\n";
    for (const DDM_DB* sub : db.iter_sub_dbs(false)) s << "partition " << sub->get_name() << " " << first_path_of(*sub) << "\n";
    s << fsm_hint_lines();
    return write_file((fs::path(verification_directory(state)) / "hints_post_elab.txt").string(), s.str());
}

// Adds one part for each occurrence and not for each module: a module reached by three paths gives
// three commands that name the same file. As in the partition form, nothing reaches the disk until
// the set-up writer runs.
bool write_hier_dump_post_elab_zek_tcl(const DDM_DB& db) {
    const VERIFICATION_STATE st = VERIFICATION_STATE::POST_ELAB_HIER;
    const DDM_UNFOLDING_UTIL unfolding(const_cast<DDM_DB*>(&db));
    for (const DDM_MODULE* m : db.iter_modules()) {
        if (!m->is_hierarchy()) continue;
        unfolding.foreach_unfolded_instance(m, [&](const DDM_UNFOLDING_PATH& path) {
            // A module of the design that no path reaches from the top has
            // no occurrence and no part.
            if (path.empty() && m != db.get_top_module()) return true;
            std::ostringstream s;
            s << "zek_hier_module -instance " << tcl_word(ddm_unfolding_path_get_name(path, '/')) << " -module "
              << tcl_word(m->get_name()) << " -file "
              << tcl_word(absolute(get_verilog_file_name_for_module(st, m->get_name(), false))) << "\n";
            hier_parts().push_back(s.str());
            return true;
        });
    }
    return true;
}

// Compares two dumped netlists with each other, without the sources, and leaves the remembered
// golden sources alone. The script lies in the later stage's folder and is named from both
// folders: SYNTHESIZED against POST_ELAB gives "zek_synthesized_vs_post_elab.tcl".
bool write_zek_tcl_for_inter_stage_comparison(const std::string& module, VERIFICATION_STATE earlier,
                                              VERIFICATION_STATE state) {
    const std::string dir = verification_directory(state);
    const std::string file = "zek_" + fs::path(dir).filename().string() + "_vs_" +
                             fs::path(verification_directory(earlier)).filename().string() + ".tcl";
    return write_file((fs::path(dir) / file).string(),
                      compare_script("between stages", module,
                                     existing({get_verilog_file_name_for_module(earlier, module, false)}),
                                     existing({get_verilog_file_name_for_module(state, module, false)}),
                                     existing({get_encrypted_verilog_file_name_for_module(state, module, false)})));
}

// Only notes that collection took place; this form adds no hints.
void FSM_ENCODING_FV_HINT_MANAGER::collect_post_elaborated_hints(const DDM_DB&) { collected_since_reset = true; }

}  // namespace SYNTH::SFV
