// Exchange of pieces through the design database: the names and paths of
// the exchanged models, their saving and loading, and the pooler whose
// serialization thread writes the main process's pieces while helpers
// already work.
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include "fio/fio_read.h"
#include "fio/fio_unsynced.h"
#include "gen/gen.h"
#include "hdb/hdb_model.h"
#include "lomb/lomb.h"
#include "parallel/vesk_parallel_internal.h"
#include "parallel/vesk_parallel_pooler.h"
#include "sgate/sgate_model.h"
#include "sgate/sgate_removed_regs_pdb.h"
#include "stage/vesk_msg.h"
#include "stage/vesk_utils.h"
#include "tarn/tarn.h"
#include "thr/thr.h"

namespace SYNTH::VESK {

namespace {
constexpr uint32_t PROFILE_MASK = 0x7FFFFFFF;
constexpr const char* EXCHANGE_SNAPSHOT = "partitioned";

LOMB_SERVICE& database() { return TARN_ROOT::get().get_lomb_service(); }

// The exchanged models live only while the stage runs (the reading side
// deletes them): stored whole or not at all, but not synced to the disk.
bool store_transient(const LOMB_MODEL& model, std::string* error) {
    FIO_UNSYNCED_WRITES unsynced;
    return database().store_model(model, error);
}

// Saves a model under another path, keeping its own.
bool store_as(LOMB_MODEL& model, const LOMB_PATH& path, std::string* error) {
    const LOMB_PATH own = model.get_path();
    model.set_path(path);
    const bool ok = store_transient(model, error);
    model.set_path(own);
    return ok;
}

void report_database_issue(const std::string& detail) {
    vesk_debug_msg(2, "Parallel synthesis exchange: %s", detail.c_str());
    vesk_post(VESK_MSG::EVESK_PARALLEL_HELPER_FAILED_DUE_TO_DATABASE_ISSUE());
}

// Registers the record handler of payload T under its name unless it is.
template <typename T>
void register_handler(const char* handler) {
    if (!database().is_registered(handler))
        database().register_model_handler(std::make_unique<LOMB_PDB_MODEL_HANDLER<T>>(handler));
}

// Saves payload (still the caller's) as a model of the handler's kind.
template <typename T>
bool save_through_handler(const LOMB_PATH& path, T* payload, const char* handler) {
    if (payload == nullptr) VESK_INTERNAL_ERROR("database != nullptr");
    register_handler<T>(handler);
    LOMB_PDB_MODEL<T> model(handler, payload, false);
    model.set_path(path);
    std::string error;
    const bool ok = store_transient(model, &error);
    if (!ok) vesk_debug_msg(2, "Failed to save %s: %s", path.get_field(LOMB_PATH::MODEL).c_str(), error.c_str());
    return ok;
}

// The payload of the model at path (the caller's from now on), null when
// there is none; the model is deleted from the database when asked.
template <typename T>
std::unique_ptr<T> load_through_handler(const LOMB_PATH& path, const char* handler, bool remove) {
    register_handler<T>(handler);
    std::string error;
    std::unique_ptr<LOMB_MODEL> model = database().load_model(path, &error);
    if (model == nullptr) {
        vesk_debug_msg(2, "%s", error.c_str());
        return nullptr;
    }
    if (model->get_type() != handler) VESK_INTERNAL_ERROR("pdb_model != nullptr");
    std::unique_ptr<T> payload(static_cast<LOMB_PDB_MODEL<T>*>(model.get())->orphan_payload());
    if (remove) database().delete_model(path);
    return payload;
}
}  // namespace

std::string removed_regs_model_name(OPTIMIZATION_STAGE stage, size_t process_id) {
    return "post_" + stage_name(stage) + "_removed_regs_process_" + std::to_string(process_id);
}

bool AUTO_PARTITION_MANAGER::serialize_removed_reg_db_to_disk(OPTIMIZATION_STAGE stage, size_t process_id) {
    GEN_PROFILER scope(VESK_COMPONENT_TAG, "AUTO_PARTITION_MANAGER::serialize_removed_reg_db_to_disk", PROFILE_MASK);
    CDB_SGATE_REMOVED_REGISTERS_MANAGER* manager = CDB_SGATE_REMOVED_REGISTERS_MANAGER::get_instance();
    if (manager == nullptr) VESK_INTERNAL_ERROR("reg_manager != nullptr");
    CDB_SGATE_REMOVED_REGISTERS_DB* db = manager->get_current_removed_reg_db();
    if (db == nullptr) VESK_INTERNAL_ERROR("reg_db != nullptr");
    return save_through_handler(create_pdb_model_path(removed_regs_model_name(stage, process_id)), db,
                                REMOVED_REGS_HANDLER);
}

bool AUTO_PARTITION_MANAGER::deserialize_removed_reg_db_from_disk(OPTIMIZATION_STAGE stage, size_t process_id) {
    GEN_PROFILER scope(VESK_COMPONENT_TAG, "AUTO_PARTITION_MANAGER::deserialize_removed_reg_db_from_disk",
                       PROFILE_MASK);
    std::unique_ptr<CDB_SGATE_REMOVED_REGISTERS_DB> loaded = load_through_handler<CDB_SGATE_REMOVED_REGISTERS_DB>(
        create_pdb_model_path(removed_regs_model_name(stage, process_id)), REMOVED_REGS_HANDLER,
        m_delete_transient_models);
    if (loaded == nullptr) return false;
    CDB_SGATE_REMOVED_REGISTERS_MANAGER* manager = CDB_SGATE_REMOVED_REGISTERS_MANAGER::get_instance();
    if (manager == nullptr) VESK_INTERNAL_ERROR("reg_manager != nullptr");
    CDB_SGATE_REMOVED_REGISTERS_DB* main_db = manager->get_current_removed_reg_db();
    if (main_db == nullptr) VESK_INTERNAL_ERROR("main_reg_db != nullptr");
    vesk_debug_msg(2, "Printing removed register stats for process %zu", process_id);
    // This build's sweeps record no merged registers.
    vesk_debug_msg(2, "fanoutless registers %d, stuck registers %d, merged registers %d",
                   static_cast<int>(loaded->count(CDB_REMOVED_REGISTER_REASON::LOST_FANOUT)),
                   static_cast<int>(loaded->count(CDB_REMOVED_REGISTER_REASON::STUCK_AT_GND) +
                                    loaded->count(CDB_REMOVED_REGISTER_REASON::STUCK_AT_VCC)),
                   0);
    main_db->merge_with(*loaded);
    return true;
}

std::string names_model_name(OPTIMIZATION_STAGE stage, bool flat) {
    return "pre_" + stage_name(stage) + (flat ? "_flat_names" : "_names");
}

std::string piece_model_name(OPTIMIZATION_STAGE stage, size_t index, bool pre) {
    // The optimised piece's name has no underscore after "post".
    return (pre ? "pre_" : "post") + stage_name(stage) + "_sgate_" + std::to_string(index);
}

LOMB_PATH vesk_parallel_partition_base_path(const std::string& partition_name) {
    LOMB_PATH path;
    TARN_DESIGN* design = TARN_ROOT::get().get_design();
    if (design != nullptr && design->get_top_partition() != nullptr) {
        path = design->get_top_partition()->get_db_path();
    } else {
        // No design in this process: the location every top partition starts with.
        TARN_DESIGN scratch(partition_name);
        path = scratch.create_partition(nullptr, partition_name)->get_db_path();
    }
    path.set_field(LOMB_PATH::LOCATION_2, partition_name);
    return path;
}

std::shared_ptr<HDB_MODEL> vesk_parallel_partition_names(TARN_PARTITION* partition) {
    if (partition == nullptr) return nullptr;
    auto* names = lomb_model_cast<HDB_MODEL>(partition->get_state(TARN_PARTITION::s_unspecified).find(
        TARN_PARTITION::NAMES_MODEL));
    return std::shared_ptr<HDB_MODEL>(names, [](HDB_MODEL*) {});
}

LOMB_PATH AUTO_PARTITION_MANAGER::create_pdb_model_path(const std::string& model_name) const {
    LOMB_PATH path = m_base_path;
    path.set_field(LOMB_PATH::SNAPSHOT, EXCHANGE_SNAPSHOT);
    path.set_field(LOMB_PATH::MODEL, model_name);
    path.set_iteration(std::max(0, database().current_iteration(path)));
    return path;
}

bool AUTO_PARTITION_MANAGER::serialize_hdb_to_disk(OPTIMIZATION_STAGE stage) {
    GEN_PROFILER scope(VESK_COMPONENT_TAG, "AUTO_PARTITION_MANAGER::serialize_hdb_to_disk", PROFILE_MASK);
    if (m_tarn_partition == nullptr) VESK_INTERNAL_ERROR("m_tarn_partition");
    std::string error;
    std::shared_ptr<HDB_MODEL> names = vesk_parallel_partition_names(m_tarn_partition);
    if (names == nullptr || !store_as(*names, create_pdb_model_path(names_model_name(stage, false)), &error)) {
        vesk_debug_msg(2, "Failed to save the partition's names: %s", error.c_str());
        return false;
    }
    TARN_DESIGN* design = TARN_ROOT::get().get_design();
    auto* flat = design != nullptr ? lomb_model_cast<HDB_MODEL>(design->get_flat_block().find(TARN_PARTITION::NAMES_MODEL))
                                   : nullptr;
    if (flat == nullptr || !store_as(*flat, create_pdb_model_path(names_model_name(stage, true)), &error)) {
        vesk_debug_msg(2, "Failed to save the design's flat names: %s", error.c_str());
        return false;
    }
    return true;
}

std::shared_ptr<HDB_MODEL> AUTO_PARTITION_MANAGER::deserialize_hdb_from_disk(OPTIMIZATION_STAGE stage,
                                                                             bool flat) const {
    std::string error;
    std::unique_ptr<LOMB_MODEL> model = database().load_model(create_pdb_model_path(names_model_name(stage, flat)), &error);
    if (lomb_model_cast<HDB_MODEL>(model.get()) == nullptr) {
        if (!error.empty()) vesk_debug_msg(2, "%s", error.c_str());
        return nullptr;
    }
    return std::shared_ptr<HDB_MODEL>(static_cast<HDB_MODEL*>(model.release()));
}

bool AUTO_PARTITION_MANAGER::hdb_on_disk(OPTIMIZATION_STAGE stage, bool flat, std::string* error) const {
    const std::string file = database().path_to_file(create_pdb_model_path(names_model_name(stage, flat)));
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat st {};
    const bool ok = fd >= 0 && ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    if (fd >= 0) ::close(fd);
    if (!ok && error != nullptr)
        *error = "Cannot read design database model \"" + file + "\": file does not exist or cannot be opened";
    return ok;
}

std::string names_model_file(const AUTO_PARTITION_MANAGER& manager, OPTIMIZATION_STAGE stage) {
    return database().path_to_file(manager.create_pdb_model_path(names_model_name(stage, false)));
}

// ---- names read ahead ----------------------------------------------------------

namespace {
// Whether the file holds exactly these bytes. It is read in small blocks
// into one buffer: a copy of a whole names model would fault in fresh pages
// only to be compared once and given back.
bool file_holds(const std::string& file, const std::string& bytes) {
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat st {};
    bool same = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && static_cast<uint64_t>(st.st_size) == bytes.size();
    constexpr size_t BLOCK = 64 * 1024;
    std::vector<char> block(same ? BLOCK : 0);
    size_t at = 0;
    while (same && at < bytes.size()) {
        const ssize_t got = ::read(fd, block.data(), std::min(BLOCK, bytes.size() - at));
        if (got < 0 && errno == EINTR) continue;
        same = got > 0 && std::memcmp(block.data(), bytes.data() + at, static_cast<size_t>(got)) == 0;
        if (same) at += static_cast<size_t>(got);
    }
    // ... and nothing after them (the file may have grown since its size was read).
    if (same) {
        ssize_t got = 0;
        do got = ::read(fd, block.data(), 1);
        while (got < 0 && errno == EINTR);
        same = got == 0;
    }
    ::close(fd);
    return same;
}
}  // namespace

NAMES_READ_AHEAD::NAMES_READ_AHEAD(std::string earlier_file, std::string own_file)
    : m_earlier_file(std::move(earlier_file)), m_own_file(std::move(own_file)) {
    m_thread = std::thread([this] { watch_and_read(); });
}

NAMES_READ_AHEAD::~NAMES_READ_AHEAD() {
    m_abandoned = true;
    stop();
}

void NAMES_READ_AHEAD::stop() {
    m_stop = true;
    if (m_thread.joinable()) m_thread.join();
}

void NAMES_READ_AHEAD::watch_and_read() {
    // A file that is there is read even when the watch is stopped meanwhile:
    // the wait for it is no longer than a load of the later names.
    constexpr unsigned WATCH_MS = 2;
    auto found = [this]() -> std::string {
        for (const std::string* file : {&m_earlier_file, &m_own_file}) {
            struct stat st {};
            if (!file->empty() && ::stat(file->c_str(), &st) == 0 && S_ISREG(st.st_mode)) return *file;
        }
        return {};
    };
    std::string file = found();
    while (file.empty()) {
        if (m_stop) return;
        thr_msleep(WATCH_MS);
        file = found();
    }
    if (m_abandoned) return;
    // The running stage's helpers decode the same names at the same time:
    // the earlier stage's names are read on the processors they leave, and
    // the read finishes in the gap between the stages.
    constexpr int NICENESS = 10;
    if (file == m_earlier_file) (void)::setpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()), NICENESS);
    std::string bytes;
    if (!fio_read_file(file, bytes)) return;
    // Checked as a load checks a stored model: its kind, version and checksum,
    // and a payload that decodes to its end.
    std::string type, error;
    bool read_only = false;
    size_t offset = 0;
    if (!LOMB_SERVICE::decode_header(bytes, &type, &read_only, &offset, &error) ||
        type != HDB_MODEL::s_model_type_string)
        return;
    auto names = std::make_unique<HDB_MODEL>();
    LOMB_READER reader(bytes.data() + offset, bytes.size() - offset);
    if (!names->read_payload(reader, LOMB_LOAD_CONTEXT{}, &error) || !reader.ok() || !reader.at_end()) return;
    names->meta()->set_read_only(read_only);
    m_names = std::move(names);
    m_bytes = std::move(bytes);
}

std::shared_ptr<HDB_MODEL> NAMES_READ_AHEAD::take_if_same(const std::string& file, const LOMB_PATH& path) {
    stop();
    if (m_names == nullptr) return nullptr;
    if (!file_holds(file, m_bytes)) return nullptr;
    m_bytes.clear();
    m_names->set_path(path);
    return std::shared_ptr<HDB_MODEL>(m_names.release());
}

void AUTO_PARTITION_MANAGER::delete_hdb_from_disk(OPTIMIZATION_STAGE stage) {
    database().delete_model(create_pdb_model_path(names_model_name(stage, false)));
    database().delete_model(create_pdb_model_path(names_model_name(stage, true)));
}

void AUTO_PARTITION_MANAGER::delete_pieces_from_disk(OPTIMIZATION_STAGE stage) {
    for (size_t i = 0; i < m_partitions.size(); ++i)
        for (bool pre : {true, false}) database().delete_model(create_pdb_model_path(piece_model_name(stage, i, pre)));
    for (size_t p = 0; p < m_num_helpers; ++p)
        database().delete_model(create_pdb_model_path(removed_regs_model_name(stage, p)));
}

void AUTO_PARTITION_MANAGER::prepare_pieces_for_saving() {
    // The nodes of a piece that stands in for its hierarchy's netlist are
    // numbered and owned as they are in that place; the hierarchy's own
    // netlist is prepared as it is when it takes its place back.
    std::vector<CDB_SGATE_HIERARCHY*> stood_in;
    for (CDB_SGATE_NETLIST* piece : m_partitions) {
        if (piece == nullptr) VESK_INTERNAL_ERROR("netlist");
        CDB_SGATE_HIERARCHY* hierarchy = hierarchy_of_netlist(piece);
        if (hierarchy == nullptr) VESK_INTERNAL_ERROR("hierarchy");
        if (hierarchy->get_netlist() == piece) continue;
        piece->set_hierarchy(hierarchy);
        piece->prepare_for_use();
        if (std::find(stood_in.begin(), stood_in.end(), hierarchy) == stood_in.end()) stood_in.push_back(hierarchy);
    }
    for (CDB_SGATE_HIERARCHY* hierarchy : stood_in)
        if (CDB_SGATE_NETLIST* own = hierarchy->get_netlist(); own != nullptr) own->prepare_for_use();
}

bool AUTO_PARTITION_MANAGER::serialize_partition_to_disk(size_t index, OPTIMIZATION_STAGE stage, bool pre) {
    GEN_PROFILER scope(VESK_COMPONENT_TAG, "AUTO_PARTITION_MANAGER::serialize_partition_to_disk", PROFILE_MASK);
    if (index >= m_partitions.size()) VESK_INTERNAL_ERROR("index < m_partitions.size()");
    CDB_SGATE_NETLIST* piece = m_partitions[index];
    if (piece == nullptr) VESK_INTERNAL_ERROR("netlist");
    CDB_SGATE_HIERARCHY* hierarchy = hierarchy_of_netlist(piece);
    if (hierarchy == nullptr) VESK_INTERNAL_ERROR("hierarchy");
    // The stored model is a hierarchy with its netlist: a piece cut from the
    // hierarchy's netlist is written in its place, the hierarchy untouched.
    CDB_SGATE_LOMB_MODEL model(hierarchy, piece);
    model.set_path(create_pdb_model_path(piece_model_name(stage, index, pre)));
    std::string error;
    const bool ok = store_transient(model, &error);
    if (!ok) vesk_debug_msg(2, "Failed to save piece %zu: %s", index, error.c_str());
    return ok;
}

bool AUTO_PARTITION_MANAGER::deserialize_partition_from_disk(size_t index, OPTIMIZATION_STAGE stage, bool pre,
                                                             HDB_MODEL* names) {
    GEN_PROFILER scope(VESK_COMPONENT_TAG, "AUTO_PARTITION_MANAGER::deserialize_partition_from_disk", PROFILE_MASK);
    if (m_partitions.size() <= index) m_partitions.resize(index + 1, nullptr);
    const LOMB_PATH path = create_pdb_model_path(piece_model_name(stage, index, pre));
    std::string error;
    LOMB_LOAD_CONTEXT context;
    context.ns = names != nullptr ? names->get_namespace() : nullptr;
    std::unique_ptr<LOMB_MODEL> model = database().load_model(path, &error, context);
    if (model == nullptr) {
        report_database_issue(error);
        return false;
    }
    auto* sgate = lomb_model_cast<CDB_SGATE_LOMB_MODEL>(model.get());
    if (sgate == nullptr) VESK_INTERNAL_ERROR("sgate_model.get() != nullptr");
    std::unique_ptr<CDB_SGATE_HIERARCHY> loaded(sgate->orphan_payload());
    CDB_SGATE_NETLIST* netlist = loaded != nullptr ? loaded->orphan_netlist() : nullptr;
    if (m_delete_transient_models) database().delete_model(path);
    // The piece that was sent is replaced by the one that came back.
    if (m_partitions[index] != nullptr && m_partitions[index] != m_netlist) delete m_partitions[index];
    m_partitions[index] = netlist;
    if (netlist == nullptr) return false;
    // The nodes belong to the hierarchy the piece was cut from (the main
    // process's), else to the one they came with, which the helper keeps.
    CDB_SGATE_HIERARCHY* owner = m_hierarchy;
    if (owner == nullptr) {
        owner = loaded.release();
        m_loaded_hierarchies.emplace_back(owner);
    }
    netlist->set_hierarchy(owner);
    for (CDB_SGATE_NODE* node : netlist->nodes())
        if (node != nullptr) node->set_hierarchy(owner);
    return true;
}

// ---- the pooler ------------------------------------------------------------------

PARTITION_POOLER::PARTITION_POOLER(OPTIMIZATION_STAGE stage, AUTO_PARTITION_MANAGER* manager)
    : m_names_future(m_names_promise.get_future()), m_written(m_written_promise.get_future().share()) {
    if (manager == nullptr) VESK_INTERNAL_ERROR("partition_manager");
    const size_t count = manager->num_partitions();
    m_piece_promises.resize(count);
    for (std::promise<bool>& promise : m_piece_promises) m_piece_futures.push_back(promise.get_future());
    m_piece_written.assign(count, PIECE_PENDING);
    m_thread = std::thread([this, stage, manager] { serialize(stage, manager); });
}

PARTITION_POOLER::~PARTITION_POOLER() {
    m_abort = true;
    if (m_thread.joinable()) m_thread.join();
}

// The pieces are prepared for saving first (that touches the pieces and
// their hierarchies, not the names). Then the names are written on this
// thread while writer threads write the pieces, each taking the next piece
// in order: both only read the names, and no helper is given the names
// (so no piece either) before they are there, so the first pieces wait for
// the longer of the two writes, not for both. The pieces are told in order,
// and a save that fails stops the writing at once, so that the piece and
// every later one (written or not) are reported as failed; names that
// cannot be written fail every piece.
void PARTITION_POOLER::serialize(OPTIMIZATION_STAGE stage, AUTO_PARTITION_MANAGER* manager) {
    const size_t count = m_piece_promises.size();
    manager->prepare_pieces_for_saving();
    const size_t writers = std::min(count, MAX_PIECE_WRITERS);
    std::vector<std::thread> threads;
    threads.reserve(writers);
    for (size_t i = 0; i < writers; ++i) threads.emplace_back([this, stage, manager] { write_pieces(stage, manager); });
    const bool names = manager->serialize_hdb_to_disk(stage);
    m_names_promise.set_value(names);
    {
        // The pieces written meanwhile are told now: as failed, every one,
        // when the names could not be written.
        std::lock_guard<std::mutex> lock(m_write_mutex);
        m_names_told = true;
        if (!names) {
            m_stop_writing = true;
            m_failed_before = true;
        }
        tell_written_pieces();
    }
    for (std::thread& thread : threads) thread.join();
    {
        // What no writer took (the writing stopped) is not written.
        std::lock_guard<std::mutex> lock(m_write_mutex);
        for (PIECE_STATE& state : m_piece_written)
            if (state == PIECE_PENDING) state = PIECE_FAILED;
        tell_written_pieces();
    }
    m_written_promise.set_value();
}

void PARTITION_POOLER::write_pieces(OPTIMIZATION_STAGE stage, AUTO_PARTITION_MANAGER* manager) {
    while (true) {
        size_t piece = 0;
        {
            std::lock_guard<std::mutex> lock(m_write_mutex);
            if (m_stop_writing || m_abort || m_next_to_write >= m_piece_written.size()) return;
            piece = m_next_to_write++;
        }
        const bool ok = manager->serialize_partition_to_disk(piece, stage, true) && !m_abort;
        std::lock_guard<std::mutex> lock(m_write_mutex);
        m_piece_written[piece] = ok ? PIECE_SAVED : PIECE_FAILED;
        if (!ok) m_stop_writing = true;
        tell_written_pieces();
    }
}

// Tells the pieces written so far in order, once the names are written.
void PARTITION_POOLER::tell_written_pieces() {
    if (!m_names_told) return;
    while (m_told < m_piece_written.size() && m_piece_written[m_told] != PIECE_PENDING) {
        const bool saved = !m_failed_before && m_piece_written[m_told] == PIECE_SAVED;
        if (!saved) m_failed_before = true;
        m_piece_promises[m_told++].set_value(saved);
    }
}

bool PARTITION_POOLER::wait_for_names_models() {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_names_taken) {
        m_names_ok = m_names_future.get();
        m_names_taken = true;
    }
    return m_names_ok;
}

PARTITION_POOLER::NEXT PARTITION_POOLER::next_partition() {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_next >= m_piece_futures.size()) return {-1, true};
    const int piece = static_cast<int>(m_next++);
    return {piece, m_piece_futures[static_cast<size_t>(piece)].get()};
}

void PARTITION_POOLER::wait_until_written() { m_written.wait(); }

void PARTITION_POOLER::wait_for_everything() {
    wait_for_names_models();
    std::lock_guard<std::mutex> lock(m_mutex);
    for (const std::future<bool>& future : m_piece_futures) future.wait();
}

}  // namespace SYNTH::VESK
