// Formal verification hints library: where the hand-off files for the
// formal tool lie, and the scripts and hint files it reads.
//
// Every file lies below one folder, the setting "sfv_directory" (default
// "verification", relative to the working folder), in a sub-folder per
// verification state: "post_elab" (2), "hier" (3), "sasic" (4, 5),
// "post_techmap" (9), and "post_synth" for the post-synthesis files.
// Folders are made when a file is written into them. A file that cannot be
// written posts an error and the operation answers false.
//
// Scripts are Tcl for the formal tool: each sets the variables
// zek_top, zek_revised_files (and zek_revised_encrypted_files), zek_golden_files
// and then calls zek_compare_designs, so a test can source it with stubs.
#pragma once

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

class TARN_PARTITION;
class DDM_DB;
class CDB_SGATE_COMPONENT;
class CDB_SGATE_NETLIST;
class CDB_ATOM_NETLIST;
class DDM_INSTANCE;

namespace SYNTH::SFV {

enum class VERIFICATION_STATE : int {
    NONE = 0,
    POST_ELAB = 2,
    POST_ELAB_HIER = 3,
    SASIC_HANDOFF = 4,
    SASIC_FV = 5,
    SYNTHESIZED = 6,
    INSTRUMENTED = 7,
    SWEPT = 8,
    POST_TECHMAP = 9,
};

// The folder of a state's files.
std::string verification_directory(VERIFICATION_STATE state);
std::string post_synthesis_directory();

// "<folder>/<module>.v", "<folder>/<module>.sealed.v" and "<folder>/<base>.json".
std::string get_verilog_file_name_for_module(VERIFICATION_STATE state, const std::string& module, bool unused);
std::string get_encrypted_verilog_file_name_for_module(VERIFICATION_STATE state, const std::string& module,
                                                       bool unused);
std::string get_hier_dump_json_file_path(VERIFICATION_STATE state, const std::string& base, bool unused);

// The script that compares the written netlist of the top module with the
// sources: "zek_post_elab.tcl", "zek_post_techmap.tcl", "zek_post_synth.tcl".
bool write_post_elab_zek_tcl(const std::string& module, const TARN_PARTITION& root);
bool write_post_techmap_zek_tcl(const std::string& module, const TARN_PARTITION& root);
bool write_post_synthesis_zek_tcl(const std::string& module);

// The structured-ASIC scripts, in the "sasic" folder. After uniquify and
// anchor insertion, "zek_sasic_post_uniquify.tcl" compares the sources with
// the written netlist of the tree (state 4). At the hand-off,
// "zek_sasic_handoff.tcl" compares that post-uniquify netlist (the sources
// when it was not written) with the hand-off netlist "<entity>.sv" (and its
// sealed part "<entity>_enc.sv") of the hand-off folder, named by the top's
// entity (the module when it has none), with the black-box
// interface modules "bcm_declarations.v" of state 5 as further revised files.
bool write_sasic_post_uniquify_zek_tcl(const std::string& module, const TARN_PARTITION& root);
bool write_sasic_handoff_zek_tcl(const std::string& module, const TARN_PARTITION& top);
// The structured-ASIC hint file of one partition after anchor insertion,
// "hints_sasic_post_uniquify_<partition>.txt": its name, its instance path
// and one "anchor NAME" line per anchor point of its netlist.
bool write_sasic_post_uniquify_hints(const TARN_PARTITION& partition);

// The structured-ASIC hint file of the hand-off, "hints_sasic_handoff.txt"
// in the folder of state 5: one "partition NAME PATH" line per partition of
// the tree, the anchors of the last merge of core and periphery ("anchor
// CORE PERIPHERY"), the registered inverted sequential instances
// ("inverted PATH") and the state-machine hints ("fsm PARTITION REGISTER").
bool write_sasic_handoff_hints(const TARN_PARTITION& top);

// The post-elaboration hint file "hints_post_elab.txt": one line per
// partition of the tree ("partition NAME PATH") and one per collected
// state-machine hint ("fsm PARTITION REGISTER").
bool get_hint_file_names_and_write_post_elaborate_hints(const TARN_PARTITION& root, VERIFICATION_STATE state);
// Hint files after technology mapping and after synthesis of one partition:
// "hints_post_techmap_<partition>.txt", "hints_post_synth_<partition>.txt".
bool write_post_techmap_hints(const TARN_PARTITION& partition);
bool write_post_synthesis_hints(const TARN_PARTITION& partition, const CDB_ATOM_NETLIST* atoms);

// The hierarchical dump's script: one part per written partition, gathered
// into "zek_hier.tcl" by the set-up call, which also writes "zek_hier_setup.tcl".
bool write_hier_dump_post_elab_zek_tcl(const TARN_PARTITION& partition, const CDB_SGATE_COMPONENT* component,
                                       const std::unordered_map<const CDB_SGATE_COMPONENT*, std::string>& names);
bool write_hier_dump_post_elab_zek_setup_tcl();

// The generated-IP hints "zek_tamsel_hints.tcl": the generators' snippets,
// then the generated instances as zek_generated_instance lines.
bool write_zek_tamsel_hints(const std::vector<std::string>& tcl, const std::vector<std::string>& instances);

// Design-model forms, for a design elaborated into a design-model database.
// The golden sources are the files of the database's modules (the ordered
// list when formal verification made one); partitions are the database and
// its sub-databases; the hierarchical dump has one part per occurrence of a
// module (each path of instances from the top), named by that path.
bool write_post_elab_zek_tcl(const std::string& module, const DDM_DB& db);
bool get_hint_file_names_and_write_post_elaborate_hints(const DDM_DB& db, VERIFICATION_STATE state);
bool write_hier_dump_post_elab_zek_tcl(const DDM_DB& db);
// The script comparing the top module's netlist file of one state with that
// of an earlier state: "zek_<state folder>_vs_<earlier folder>.tcl" in the
// state's folder.
bool write_zek_tcl_for_inter_stage_comparison(const std::string& module, VERIFICATION_STATE earlier,
                                              VERIFICATION_STATE state);

// The verification hierarchy name of a partition: its hierarchy path with
// "/" between levels and no leading separator ("|a|b" -> "a/b").
void compute_verification_hierarchy_names(const TARN_PARTITION& partition, std::string& name, std::string& unused);

namespace UTILITY {
// The formal tool's name of an unfolded design-model instance (the chain of
// instances from below the top down to it): the instance names joined by
// "/", a "/" or a backslash inside a name escaped with a backslash. The name
// is replaced, and also given in escaped.
void get_escaped_name_ddm(const std::vector<DDM_INSTANCE*>& unfolded, std::string& name, std::string& escaped);
}  // namespace UTILITY

// The state-machine encoding hints of the post-elaboration hint file.
class FSM_ENCODING_FV_HINT_MANAGER {
public:
    static std::shared_ptr<FSM_ENCODING_FV_HINT_MANAGER> get_instance();
    bool enabled = true;           // collects hints
    bool collected_since_reset = false;
    // Records the state-machine registers of the partition's netlist.
    void collect_post_elaborated_hints(const TARN_PARTITION& partition, const CDB_SGATE_NETLIST& netlist);
    // Design-model form: the model marks no state machines, so a database
    // adds no hint; the call counts as a collection.
    void collect_post_elaborated_hints(const DDM_DB& db);
    const std::vector<std::string>& hints() const { return m_hints; }
    void clear() {
        m_hints.clear();
        m_partitions.clear();
        m_registers.clear();
    }
    // Whether hint files write a state register's name as a Verilog
    // identifier (escaped when it is no plain one) or as it is; on until set.
    void set_escape_state_verilog_names_if_needed(bool on) { m_escape_state_verilog_names = on; }
    bool escapes_state_verilog_names() const { return m_escape_state_verilog_names; }
    // A hint as its hint-file line: "fsm PARTITION REGISTER".
    std::string hint_line(size_t index) const;

private:
    std::vector<std::string> m_hints;
    std::vector<std::string> m_registers;  // the register of each hint
    std::vector<std::string> m_partitions;  // the partition of each hint
    bool m_escape_state_verilog_names = true;
};

// Every file this library wrote in the process, in order (tests and the
// run's closing list).
const std::vector<std::string>& written_files();

}  // namespace SYNTH::SFV
