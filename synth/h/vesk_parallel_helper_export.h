// Parallel synthesis: one phase of a partition's gate netlist spread over
// helper processes of this executable. In the main process the
// AUTO_PARTITION_MANAGER cuts the netlist into pieces, hands them to helper
// processes through the design database and a pair of named pipes per
// helper, reads the optimised pieces back and merges them. A helper process
// runs PARALLEL_HELPER::work.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "lomb_path_sys.h"
#include "vesk_export.h"

class CDB_SGATE_HIERARCHY;
class CDB_SGATE_NETLIST;
class HDB_MODEL;
class SUTIL_PARTITION_BOUNDARIES;
class TARN_PARTITION;
class THR_NAMED_PIPE;

namespace SYNTH::VESK {

enum class OPTIMIZATION_STAGE { RTL = 0, MLS = 1, INVALID = 2 };
// "rtl", "mls", or "" for INVALID: part of every model name, pipe name,
// command line and message of parallel synthesis.
VESK_EXPORT std::string stage_name(OPTIMIZATION_STAGE stage);
// The stage of a name in any letter case ("RTL", "mls"); INVALID otherwise.
VESK_EXPORT OPTIMIZATION_STAGE stage_from_name(const std::string& name);

// One helper's pipes: down_link carries main -> helper, up_link helper -> main.
struct VESK_EXPORT NAMED_PIPES_PAIR {
    THR_NAMED_PIPE* down_link = nullptr;
    THR_NAMED_PIPE* up_link = nullptr;
};

class VESK_EXPORT AUTO_PARTITION_MANAGER {
public:
    // The main process's manager of one partition's netlist.
    AUTO_PARTITION_MANAGER(CDB_SGATE_HIERARCHY* hierarchy, CDB_SGATE_NETLIST* netlist, TARN_PARTITION* partition);
    // A helper process's manager of the named partition.
    explicit AUTO_PARTITION_MANAGER(const std::string& partition_name);
    ~AUTO_PARTITION_MANAGER();
    AUTO_PARTITION_MANAGER(const AUTO_PARTITION_MANAGER&) = delete;
    AUTO_PARTITION_MANAGER& operator=(const AUTO_PARTITION_MANAGER&) = delete;

    void set_hierarchy(CDB_SGATE_HIERARCHY* hierarchy);
    void set_netlist(CDB_SGATE_NETLIST* netlist);
    void set_rapid_recompile_causes_disable(bool on) { m_rapid_recompile_causes_disable = on; }

    // Cuts the netlist; true when it was cut into pieces (else the one piece
    // is the netlist itself).
    bool partition();
    size_t num_partitions() const { return m_partitions.size(); }
    CDB_SGATE_NETLIST* get_partition(size_t index) const;
    void delete_partition(size_t index);
    bool can_optimize_in_helper() const { return !m_helper_do_no_optimization; }
    // Optimises every piece for the stage (in helper processes); distributed
    // is not supported.
    bool optimize_partitions_in_parallel(OPTIMIZATION_STAGE stage, bool distributed);
    // Merges the pieces back into the netlist; false when a piece is missing.
    bool dissolve_partitions();

    // Exchange through the design database.
    LOMB_PATH create_pdb_model_path(const std::string& model_name) const;
    bool serialize_hdb_to_disk(OPTIMIZATION_STAGE stage);
    std::shared_ptr<HDB_MODEL> deserialize_hdb_from_disk(OPTIMIZATION_STAGE stage, bool flat) const;
    // Whether the names model is stored and can be opened, without reading
    // it; false with the reason a load would give, naming the file.
    bool hdb_on_disk(OPTIMIZATION_STAGE stage, bool flat, std::string* error) const;
    void delete_hdb_from_disk(OPTIMIZATION_STAGE stage);
    // The pieces' models of both directions (after a failed stage, whose
    // pieces were not all read back).
    void delete_pieces_from_disk(OPTIMIZATION_STAGE stage);
    // Saves a piece without changing it or its hierarchy (pieces of one
    // hierarchy may be saved on several threads at once); a piece cut from
    // its hierarchy's netlist is saved as that netlist, once
    // prepare_pieces_for_saving has numbered its nodes in that place.
    bool serialize_partition_to_disk(size_t index, OPTIMIZATION_STAGE stage, bool pre);
    void prepare_pieces_for_saving();
    // names: the namespace the piece's names are read in.
    bool deserialize_partition_from_disk(size_t index, OPTIMIZATION_STAGE stage, bool pre, HDB_MODEL* names);
    // The registers a helper process removed: saved by the helper at its
    // end ("post_<stage>_removed_regs_process_<id>"), merged by the main
    // process into its current removed-registers database; false when
    // missing or not saved.
    bool serialize_removed_reg_db_to_disk(OPTIMIZATION_STAGE stage, size_t process_id);
    bool deserialize_removed_reg_db_from_disk(OPTIMIZATION_STAGE stage, size_t process_id);

    // The helper command line of helper process_id, one word per element
    // (started without a shell, so no character of a word is special).
    std::vector<std::string> create_helper_command_line(OPTIMIZATION_STAGE stage, size_t process_id) const;

    // The hierarchy a piece belongs to: its link, else that of its first
    // node that names one; null when none does.
    static CDB_SGATE_HIERARCHY* hierarchy_of_netlist(CDB_SGATE_NETLIST* netlist);

    // Design partition's name field of the database path.
    std::string partition_name() const;
    // Helper count, and the peaks the helpers reported (after a stage).
    uint64_t num_helpers() const { return m_num_helpers; }

private:
    bool optimize_on_same_machine(OPTIMIZATION_STAGE stage);
    bool optimize_in_main_process(OPTIMIZATION_STAGE stage);
    bool optimize_in_helper_proccesses(OPTIMIZATION_STAGE stage);
    bool create_pipes(OPTIMIZATION_STAGE stage);
    void destroy_pipes();

    CDB_SGATE_HIERARCHY* m_hierarchy = nullptr;
    CDB_SGATE_NETLIST* m_netlist = nullptr;
    TARN_PARTITION* m_tarn_partition = nullptr;
    LOMB_PATH m_base_path;
    std::unique_ptr<SUTIL_PARTITION_BOUNDARIES> m_boundaries;
    std::vector<CDB_SGATE_NETLIST*> m_partitions;
    std::vector<NAMED_PIPES_PAIR> m_named_pipes;
    // Hierarchies that came with loaded pieces when there is no hierarchy of
    // our own (a helper process).
    std::vector<std::unique_ptr<CDB_SGATE_HIERARCHY>> m_loaded_hierarchies;
    uint64_t m_num_helpers = 0;
    bool m_first_partitioning = true;
    bool m_partitioned = false;
    bool m_rapid_recompile_causes_disable = false;
    bool m_helper_do_no_optimization = false;
    bool m_delete_transient_models = true;
};

// The work of a helper process: the helper side of the pipe protocol.
class VESK_EXPORT PARALLEL_HELPER {
public:
    PARALLEL_HELPER(const std::string& partition, int process_id, const std::string& down_link_pipe,
                    const std::string& up_link_pipe, const std::string& stage_name);
    PARALLEL_HELPER(const PARALLEL_HELPER&) = default;
    PARALLEL_HELPER& operator=(const PARALLEL_HELPER&) = default;
    ~PARALLEL_HELPER();

    // Handshake, then pieces until the main process says it has no more;
    // true when every piece given was optimised and saved.
    bool work();

    // The helper's ends of its pipes, installed once before work runs.
    static void set_named_pipes(NAMED_PIPES_PAIR pipes);
    static NAMED_PIPES_PAIR get_named_pipes() { return s_pipes; }

private:
    bool process_piece(AUTO_PARTITION_MANAGER& manager, int piece, HDB_MODEL* names);
    void open_removed_registers_db();
    bool send_ready();

    std::string m_partition;
    OPTIMIZATION_STAGE m_stage = OPTIMIZATION_STAGE::INVALID;
    int m_process_id = 0;
    static NAMED_PIPES_PAIR s_pipes;
};

// Starts the helpers of the partition's parallel stages first to last ahead
// of them (when parallel synthesis is on), so that their start-up overlaps
// the main process's work until a stage takes them; does nothing for a
// stage whose helpers are started already.
VESK_EXPORT void start_parallel_helpers_ahead(const std::string& partition,
                                              OPTIMIZATION_STAGE first = OPTIMIZATION_STAGE::RTL,
                                              OPTIMIZATION_STAGE last = OPTIMIZATION_STAGE::MLS);
// Tells the helpers no stage took to finish, and waits for them (also done
// at exit).
VESK_EXPORT void finish_parallel_helpers_started_ahead();

// What a helper makes of one message read from its down-link.
struct VESK_EXPORT HELPER_MESSAGE {
    enum KIND { HDB_READY, PIECE, FINISHED, UNKNOWN } kind = UNKNOWN;
    int piece = -1;             // PIECE: the piece number
    bool finished_too = false;  // PIECE: "Finished all partitions" came in the same read
};
VESK_EXPORT HELPER_MESSAGE parse_helper_message(const std::string& text);
// The peak memory (gigabytes) of a helper's ready message, read after
// "use "; 0 when the message holds none.
VESK_EXPORT float peak_memory_of_ready_message(const std::string& text);

}  // namespace SYNTH::VESK
