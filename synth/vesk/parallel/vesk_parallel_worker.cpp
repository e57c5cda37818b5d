// The helper process's side of parallel synthesis: the handshake, then one
// piece at a time (load, optimise, save, say ready) until the main process
// has no more.
#include <cstdio>
#include <cstring>

#include "cfg/cfg.h"
#include "engines/engines.h"
#include "gen/gen.h"
#include "hdb/hdb_model.h"
#include "mem/mem.h"
#include "parallel/vesk_parallel_internal.h"
#include "sgate/sgate.h"
#include "sgate/sgate_removed_regs.h"
#include "stage/vesk_msg.h"
#include "stage/vesk_utils.h"
#include "sutil/sutil_flow_support.h"
#include "thr/thr.h"
#include "thr/thr_named_pipe.h"

namespace SYNTH::VESK {

NAMED_PIPES_PAIR PARALLEL_HELPER::s_pipes;

namespace {

constexpr uint32_t PROFILE_MASK = 0x7FFFFFFF;

// One message from the down-link; "" with ok false when the pipe ended or
// the message does not fit the protocol's buffer.
std::string read_message(THR_NAMED_PIPE& pipe, bool& ok) {
    char buffer[PIPE_MESSAGE_BUFFER];
    const int got = pipe.read(buffer, sizeof buffer - 1);  // room for the NUL of the protocol
    ok = got > 0;
    if (got == -2) vesk_debug_msg(2, "%s", "A message longer than the protocol allows came from the main process");
    if (got == -1) vesk_debug_msg(2, "%s", "The main process closed the pipe before it said it had finished");
    return ok ? std::string(buffer, static_cast<size_t>(got)) : std::string();
}

double peak_gb() { return static_cast<double>(mem_info_get_process_peak_virtual_used()) / 1e9; }

}  // namespace

HELPER_MESSAGE parse_helper_message(const std::string& text) {
    HELPER_MESSAGE message;
    const bool finished = text.find(FINISHED_MESSAGE) != std::string::npos;
    if (text == FINISHED_MESSAGE || (finished && text.rfind(HDB_READY_MESSAGE, 0) == 0)) {
        message.kind = HELPER_MESSAGE::FINISHED;
    } else if (text == HDB_READY_MESSAGE) {
        message.kind = HELPER_MESSAGE::HDB_READY;
    } else if (text.rfind("Partition ", 0) == 0) {
        int piece = -1;
        int used = 0;
        if (std::sscanf(text.c_str(), "Partition %4d is ready%n", &piece, &used) == 1 && used > 0 && piece >= 0) {
            const std::string rest = text.substr(static_cast<size_t>(used));
            if (rest.empty() || rest == FINISHED_MESSAGE) {
                message.kind = HELPER_MESSAGE::PIECE;
                message.piece = piece;
                message.finished_too = !rest.empty();
            }
        }
    }
    return message;
}

PARALLEL_HELPER::PARALLEL_HELPER(const std::string& partition, int process_id, const std::string&, const std::string&,
                                 const std::string& stage)
    : m_partition(partition), m_stage(stage_from_name(stage)), m_process_id(process_id) {
    const std::string debug_wait = "debug_parallel_" + stage + "_in_torvane_syn";
    if (cfg_is_on(debug_wait.c_str(), false))
        while (true) thr_msleep(1);  // for a debugger to attach
    if (m_stage == OPTIMIZATION_STAGE::INVALID) VESK_INTERNAL_ERROR("m_stage != OPTIMIZATION_STAGE::INVALID");
}

PARALLEL_HELPER::~PARALLEL_HELPER() = default;

void PARALLEL_HELPER::set_named_pipes(NAMED_PIPES_PAIR pipes) {
    if (s_pipes.down_link != nullptr) VESK_INTERNAL_ERROR("s_pipes.down_link == nullptr");
    if (s_pipes.up_link != nullptr) VESK_INTERNAL_ERROR("s_pipes.up_link == nullptr");
    s_pipes = pipes;
}

bool PARALLEL_HELPER::send_ready() {
    return s_pipes.up_link->write(helper_ready_message(m_process_id, peak_gb()));
}

bool PARALLEL_HELPER::work() {
    GEN_PROFILER scope(VESK_COMPONENT_TAG, "PARALLEL_HELPER::work", PROFILE_MASK);
    if (s_pipes.down_link == nullptr) VESK_INTERNAL_ERROR("pipes.down_link");
    if (s_pipes.up_link == nullptr) VESK_INTERNAL_ERROR("pipes.up_link");

    AUTO_PARTITION_MANAGER manager(m_partition);
    // A helper of the mapping stage waits while the stage before it runs:
    // meanwhile it reads the names that stage saved, the same bytes as its
    // own stage's most often. Else (a helper of the first stage, or one that
    // starts once those are gone) it reads its own stage's names as soon as
    // they are stored.
    const bool first_stage = m_stage == OPTIMIZATION_STAGE::RTL;
    auto ahead = std::make_unique<NAMES_READ_AHEAD>(
        first_stage ? std::string() : names_model_file(manager, OPTIMIZATION_STAGE::RTL),
        names_model_file(manager, m_stage));

    bool ok = false;
    const std::string first = read_message(*s_pipes.down_link, ok);
    if (!ok) return false;
    const HELPER_MESSAGE handshake = parse_helper_message(first);
    if (handshake.kind == HELPER_MESSAGE::FINISHED) return true;  // nothing for this helper
    if (handshake.kind != HELPER_MESSAGE::HDB_READY) {
        vesk_debug_msg(2, "buffer actually reads as: %s", first.c_str());
        return false;
    }
    if (!send_ready()) return false;

    open_removed_registers_db();
    // The names are taken with the first piece: a helper that comes too late
    // to get one is told to finish at once and gives up the names read ahead
    // (a read under way ends first).
    std::shared_ptr<HDB_MODEL> names;
    auto load_names = [&] {
        if (ahead != nullptr) {
            names = ahead->take_if_same(names_model_file(manager, m_stage),
                                        manager.create_pdb_model_path(names_model_name(m_stage, false)));
            ahead.reset();
        }
        if (names == nullptr) names = manager.deserialize_hdb_from_disk(m_stage, false);
        // The flat names are not read here: only that they are there.
        std::string error;
        const bool flat = manager.hdb_on_disk(m_stage, true, &error);
        if (!flat) vesk_debug_msg(2, "%s", error.c_str());
        if (names == nullptr) vesk_debug_msg(2, "%s", "Failed to get partitioned HDB in helper. Stop processing");
        if (!flat) vesk_debug_msg(2, "%s", "Failed to get flat HDB in helper. Stop processing");
        if (names != nullptr && flat) return true;
        vesk_post(VESK_MSG::EVESK_PARALLEL_HELPER_FAILED_DUE_TO_DATABASE_ISSUE());
        return false;
    };

    bool more = true;
    while (ok && more) {
        const std::string text = read_message(*s_pipes.down_link, ok);
        if (!ok) break;
        const HELPER_MESSAGE message = parse_helper_message(text);
        if (message.kind == HELPER_MESSAGE::FINISHED) break;
        if (message.kind != HELPER_MESSAGE::PIECE) {
            vesk_debug_msg(2, "buffer actually reads as: %s", text.c_str());
            ok = false;
            break;
        }
        more = !message.finished_too;
        ok = (names != nullptr || load_names()) && process_piece(manager, message.piece, names.get());
    }
    // The main process merges what this helper removed; a save that fails
    // fails the helper at once.
    if (ok) ok = manager.serialize_removed_reg_db_to_disk(m_stage, static_cast<size_t>(m_process_id));
    sutil_print_memory_message("end of parallel " + stage_name(m_stage) + " helper " + std::to_string(m_process_id));
    return ok;
}

// The registers this helper removes are recorded in a database of its own,
// which the main process merges into the partition's.
void PARALLEL_HELPER::open_removed_registers_db() {
    CDB_SGATE_REMOVED_REGISTERS_MANAGER* manager = CDB_SGATE_REMOVED_REGISTERS_MANAGER::get_instance();
    if (manager == nullptr) VESK_INTERNAL_ERROR("reg_manager != nullptr");
    const std::string name = removed_regs_model_name(m_stage, static_cast<size_t>(m_process_id));
    constexpr uint32_t RECORDS_SIZE = 5000;
    if (manager->create_removed_reg_db(name, RECORDS_SIZE, RECORDS_SIZE) == nullptr ||
        !manager->set_current_removed_reg_db(name))
        VESK_INTERNAL_ERROR("reg_db");
}

// Loads, optimises and saves one piece, then says it is ready for the
// next; a piece that cannot be saved fails the helper at once.
bool PARALLEL_HELPER::process_piece(AUTO_PARTITION_MANAGER& manager, int piece, HDB_MODEL* names) {
    const auto index = static_cast<size_t>(piece);
    // The piece's mapping takes an ABC process started ahead: the first
    // piece's started with the helper; a later one's starts here and builds
    // its tables while the piece is read and prepared for ABC (a mapping
    // that starts its own ABC pays for the tables in its first request).
    if (m_stage == OPTIMIZATION_STAGE::MLS && manager.can_optimize_in_helper()) engines_prestart_abc();
    if (!manager.deserialize_partition_from_disk(index, m_stage, true, names)) return false;
    CDB_SGATE_NETLIST* netlist = manager.get_partition(index);
    CDB_SGATE_HIERARCHY* hierarchy = AUTO_PARTITION_MANAGER::hierarchy_of_netlist(netlist);
    if (hierarchy == nullptr) VESK_INTERNAL_ERROR("hierarchy");
    // The piece is its hierarchy's netlist while it is worked on (the
    // hierarchy came with it and holds no other).
    hierarchy->set_netlist(netlist);
    netlist->set_hierarchy(hierarchy);
    hierarchy->set_namespace(names->get_namespace());
    netlist->prepare_for_use();
    if (manager.can_optimize_in_helper() && !PARTITION_OPTIMIZER(m_stage).run(hierarchy, netlist)) {
        vesk_debug_msg(2, "The %s stage failed on piece %d", stage_name(m_stage).c_str(), piece);
        return false;
    }
    if (!manager.serialize_partition_to_disk(index, m_stage, false)) return false;
    hierarchy->orphan_netlist();
    manager.delete_partition(index);
    return send_ready();
}

}  // namespace SYNTH::VESK
