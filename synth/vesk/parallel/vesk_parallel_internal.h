// Parallel synthesis inside synth_vesk: the per-piece stage runner, the
// helper count, the pipe protocol's texts and the exchange's model names.
#pragma once

#include <atomic>
#include <cstddef>
#include <memory>
#include <string>
#include <thread>

#include "vesk_parallel_helper_export.h"

class CMP_FACADE;
class HDB_MODEL;
class TARN_PARTITION;

namespace SYNTH::VESK {

// The helper processes of one stage (vesk_parallel_helpers.cpp).
class HELPER_GROUP;

// Runs a stage's middle step on one piece (both processes use it).
class PARTITION_OPTIMIZER {
public:
    explicit PARTITION_OPTIMIZER(OPTIMIZATION_STAGE stage);
    bool run(CDB_SGATE_HIERARCHY* hierarchy, CDB_SGATE_NETLIST* netlist);

private:
    OPTIMIZATION_STAGE m_stage;
    CMP_FACADE* m_facade = nullptr;
};

// ---- helper count ---------------------------------------------------------------

// Memory figures the helper count is decided from (mebibytes for the
// allocator's, bytes for the process's virtual memory).
struct PARALLEL_MEMORY {
    bool allocator_figures = true;  // switch vesk_check_tcmalloc_for_helper_count
    uint64_t allocated_mb = 0;      // "generic.current_allocated_bytes"
    uint64_t heap_mb = 0;           // "generic.heap_size"
    uint64_t unmapped_mb = 0;       // "tcmalloc.pageheap_unmapped_bytes"
    uint64_t virtual_bytes = 0;     // the process's current virtual memory
    uint64_t limit_gb = 64;         // vesk_parallel_syn_max_gb_parallel_memory
};
// This process's figures and switches now.
PARALLEL_MEMORY parallel_memory_now();
// How many of the requested helpers fit in the memory limit (at least 1).
size_t choose_helper_count(size_t requested, const std::string& stage_name, const PARALLEL_MEMORY& memory);
size_t helper_count_from_process_memory(size_t requested, const std::string& stage_name,
                                        const PARALLEL_MEMORY& memory);

// ---- protocol texts -----------------------------------------------------------------

inline constexpr const char* HDB_READY_MESSAGE = "HDB is ready";
inline constexpr const char* FINISHED_MESSAGE = "Finished all partitions";
// Every message is shorter than this; a reader's buffer holds it with a NUL.
inline constexpr size_t PIPE_MESSAGE_BUFFER = 512;
std::string helper_ready_message(int process_id, double peak_gb);
std::string piece_ready_message(int piece);

// ---- exchange ----------------------------------------------------------------------

// The database path of a partition known by name only (in a helper): the
// top partition's path with the name replaced.
LOMB_PATH vesk_parallel_partition_base_path(const std::string& partition_name);
// The partition's "names" model (the main process's, not owned).
std::shared_ptr<HDB_MODEL> vesk_parallel_partition_names(TARN_PARTITION* partition);
// Model names of the exchange.
std::string names_model_name(OPTIMIZATION_STAGE stage, bool flat);
std::string piece_model_name(OPTIMIZATION_STAGE stage, size_t index, bool pre);
std::string removed_regs_model_name(OPTIMIZATION_STAGE stage, size_t process_id);
// The handler (model type) the removed-registers models are stored through.
inline constexpr const char* REMOVED_REGS_HANDLER = "vesk_removed_regs";

// The file a stage's names model of the partition is stored in.
std::string names_model_file(const AUTO_PARTITION_MANAGER& manager, OPTIMIZATION_STAGE stage);

// Names a helper reads before its first piece asks for them. While it
// waits for its stage, a helper of a later stage reads the names an earlier
// stage saved (earlier_file; "" for none): the stages' names are most often
// the same bytes, which are then decoded once, and that read takes only the
// processors the running stage leaves. When its own stage's names (own_file)
// are stored before it finds the earlier ones (a helper of the first stage,
// or one that starts once the earlier stage's names are gone), it reads
// those as soon as they are there, while the main process still stores the
// pieces. A thread watches for the files and reads the first found (checked
// as a load checks it).
class NAMES_READ_AHEAD {
public:
    NAMES_READ_AHEAD(std::string earlier_file, std::string own_file);
    // Stops the watch, reads no file it has not begun to read, and waits
    // for a read under way.
    ~NAMES_READ_AHEAD();
    NAMES_READ_AHEAD(const NAMES_READ_AHEAD&) = delete;
    NAMES_READ_AHEAD& operator=(const NAMES_READ_AHEAD&) = delete;
    // Stops the watch, waits for a read under way, and gives the names read
    // ahead when the model in file holds exactly the bytes they were read
    // from (as a model at path); null otherwise, and the caller loads it.
    std::shared_ptr<HDB_MODEL> take_if_same(const std::string& file, const LOMB_PATH& path);

private:
    void watch_and_read();
    void stop();

    const std::string m_earlier_file;
    const std::string m_own_file;
    std::atomic<bool> m_stop{false};
    // The names are not wanted (the helper finishes).
    std::atomic<bool> m_abandoned{false};
    std::string m_bytes;  // the bytes read ahead, when read and decoded
    std::unique_ptr<HDB_MODEL> m_names;
    std::thread m_thread;
};

}  // namespace SYNTH::VESK
