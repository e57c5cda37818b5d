// Running one parallel stage in helper processes: how many helpers, their
// pipes and command lines, the job that runs each helper to its end, and
// the control thread that feeds it piece numbers.
#include <algorithm>
#include <atomic>
#include <climits>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <mutex>

#include "cfg/cfg.h"
#include "gen/gen.h"
#include "ipc/ipc.h"
#include "job/put.h"
#include "mem/mem.h"
#include "parallel/vesk_parallel_internal.h"
#include "parallel/vesk_parallel_pooler.h"
#include "stage/vesk_msg.h"
#include "stage/vesk_utils.h"
#include "sutil/sutil_flow_support.h"
#include "tarn/tarn.h"
#include "mirv/mirv.h"
#include "thr/thr.h"
#include "thr/thr_named_pipe.h"
#include "tst/tst.h"
#include "vesk_exe_interface.h"
#include "vesk_rtl_stage.h"

namespace SYNTH::VESK {

namespace {

constexpr uint32_t PROFILE_MASK = 0x7FFFFFFF;

// One helper: made by the flow thread, run by a job worker (the process)
// and a control thread (the protocol).
struct HELPER_JOB {
    HELPER_GROUP* group = nullptr;
    size_t process_id = 0;
    std::vector<std::string> command_line;
    std::string program;  // what runs the command line
    NAMED_PIPES_PAIR pipes;
    float peak_memory_gb = 0;
    std::atomic<bool> process_ended{false};
    // How the helper failed, for the flow thread to report ("" = it did
    // not): its process (written by the job worker) and the feeding of its
    // pieces (written by the control thread).
    std::string failure;
    std::string feed_failure;
};

// The synthesis executable the helpers run: switch
// parallel_synthesis_helper_program when set, else this process's own
// program when it is torvane_syn, else torvane_syn on the PATH.
std::string helper_program() {
    const std::string set = cfg_get_string_value("parallel_synthesis_helper_program");
    if (!set.empty()) return set;
    std::error_code error;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
    if (!error && self.filename() == "torvane_syn") return self.string();
    return "torvane_syn";
}

void launch_helper_process(void* argument);

// The helper's command line as one text, for messages.
std::string command_text(const HELPER_JOB& job) {
    std::string text;
    for (const std::string& word : job.command_line) text += (text.empty() ? "" : " ") + word;
    return text;
}

}  // namespace

// The helpers of one stage of one partition: their pipes, their processes
// (a job of the parallel job library, run on a launcher thread, runs each
// to its end) and a control thread each. The stage starts them, or they
// are started ahead of it while the main process still reads the design,
// so that their start-up (program load, project open) overlaps its work:
// each control thread connects its helper and then waits for the stage.
class HELPER_GROUP {
public:
    HELPER_GROUP(OPTIMIZATION_STAGE stage, std::string partition) : m_stage(stage), m_partition(std::move(partition)) {}
    // Helpers the stage did not begin with are told to finish; waits for
    // every helper to end.
    ~HELPER_GROUP() {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_finished = true;
        }
        m_changed.notify_all();
        if (m_launcher.joinable()) m_launcher.join();
        for (NAMED_PIPES_PAIR& pair : m_pipes) {
            delete pair.down_link;
            delete pair.up_link;
        }
    }
    HELPER_GROUP(const HELPER_GROUP&) = delete;
    HELPER_GROUP& operator=(const HELPER_GROUP&) = delete;

    OPTIMIZATION_STAGE stage() const { return m_stage; }
    const std::string& partition() const { return m_partition; }
    size_t size() const { return m_jobs.size(); }
    const std::vector<std::unique_ptr<HELPER_JOB>>& jobs() const { return m_jobs; }

    // Starts one helper per pipe pair (owned from now on) with its command
    // line.
    void start(std::vector<NAMED_PIPES_PAIR> pipes, std::vector<std::vector<std::string>> command_lines) {
        if (m_launcher.joinable()) VESK_INTERNAL_ERROR("!m_launcher.joinable()");
        if (pipes.size() != command_lines.size()) VESK_INTERNAL_ERROR("pipes.size() == command_lines.size()");
        m_pipes = std::move(pipes);
        const std::string program = helper_program();
        for (size_t i = 0; i < m_pipes.size(); ++i) {
            auto job = std::make_unique<HELPER_JOB>();
            job->group = this;
            job->process_id = i;
            job->command_line = std::move(command_lines[i]);
            job->program = program;
            job->pipes = m_pipes[i];
            // Said here, by the thread that writes the run's output, so
            // that the line never falls among that thread's own.
            vesk_debug_msg(2, "Launching: %s", command_text(*job).c_str());
            m_jobs.push_back(std::move(job));
        }
        m_launcher = std::thread([this] {
            PUT_SPMD_JOB_VOID_PTR* run = PUT_SPMD_JOB_VOID_PTR::create_job(launch_helper_process, m_jobs.size());
            for (const std::unique_ptr<HELPER_JOB>& job : m_jobs) run->add_argument(job.get());
            run->run_and_wait();
            PUT_SPMD_JOB_VOID_PTR::delete_job(run);
        });
    }

    // The stage of `pieces` pieces begins: the first `used` helpers get its
    // pieces from the pooler, the others are told to finish.
    void begin(std::shared_ptr<PARTITION_POOLER> pooler, size_t used, size_t pieces) {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_pooler = std::move(pooler);
            m_used = used;
            m_saved.assign(pieces, false);
            m_begun = true;
        }
        m_changed.notify_all();
    }
    // A helper has saved the optimised piece (said by its control thread
    // when the helper asks for the next one).
    void piece_saved(size_t piece) {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            if (piece < m_saved.size()) m_saved[piece] = true;
        }
        m_changed.notify_all();
    }
    // Waits until the optimised piece is saved or no helper can save it any
    // more (every helper has ended); false when the group failed first.
    bool wait_for_piece(size_t piece) {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_changed.wait(lock, [&] {
            return !m_success || m_ended == m_jobs.size() || (piece < m_saved.size() && m_saved[piece]);
        });
        return m_success;
    }
    // Waits until helper i has ended; true when it ended well and no helper
    // failed.
    bool wait_for_helper(size_t i) {
        if (i >= m_jobs.size()) VESK_INTERNAL_ERROR("i < m_jobs.size()");
        const HELPER_JOB& job = *m_jobs[i];
        std::unique_lock<std::mutex> lock(m_mutex);
        m_changed.wait(lock, [&] { return !m_success || job.process_ended; });
        return m_success && job.failure.empty();
    }
    // Waits until every helper has ended; true when each ended well.
    bool wait() {
        if (m_launcher.joinable()) m_launcher.join();
        return success();
    }

    // True while no helper has failed.
    bool success() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_success;
    }
    void set_failed() {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_success = false;
        }
        m_changed.notify_all();
    }
    // A control thread's wait for the stage: the pooler when its helper is
    // to get pieces; null when the helper is to finish (not used, the
    // group failed or is given up) or has ended already.
    std::shared_ptr<PARTITION_POOLER> wait_for_stage(const HELPER_JOB& job) {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_changed.wait(lock, [&] { return m_begun || m_finished || !m_success || job.process_ended; });
        if (!m_begun || !m_success || job.process_ended || job.process_id >= m_used) return nullptr;
        return m_pooler;
    }
    void process_ended(HELPER_JOB& job) {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            job.process_ended = true;
            ++m_ended;
        }
        m_changed.notify_all();
    }

private:
    const OPTIMIZATION_STAGE m_stage;
    const std::string m_partition;
    std::vector<NAMED_PIPES_PAIR> m_pipes;
    std::vector<std::unique_ptr<HELPER_JOB>> m_jobs;
    std::thread m_launcher;
    std::mutex m_mutex;  // guards what follows
    std::condition_variable m_changed;
    std::shared_ptr<PARTITION_POOLER> m_pooler;
    size_t m_used = 0;
    std::vector<bool> m_saved;  // per piece: its helper has saved it
    size_t m_ended = 0;         // helpers whose process has ended
    bool m_begun = false;
    bool m_finished = false;
    bool m_success = true;
};

namespace {

void helper_control_thread(HELPER_JOB& job) {
    HELPER_GROUP& group = *job.group;
    NAMED_PIPES_PAIR& pipes = job.pipes;
    // A helper that never starts, or ends before it connects, must not hold
    // this thread; one that runs is connected even when the stage has
    // failed, so that it is told to finish (else it would wait for ever).
    auto keep_waiting = [&job] { return !job.process_ended; };
    const bool connected = pipes.down_link->connect(keep_waiting) && pipes.up_link->connect_r();
    if (!connected) return;
    const std::shared_ptr<PARTITION_POOLER> pooler = group.wait_for_stage(job);
    if (pooler == nullptr) {
        pipes.down_link->write(std::string(FINISHED_MESSAGE));
        return;
    }
    const bool names_ok = pooler->wait_for_names_models();
    if (!names_ok) {
        job.feed_failure = "could not be given the names: they were not saved";
        group.set_failed();
    }
    if (names_ok && !pipes.down_link->write(std::string(HDB_READY_MESSAGE))) return;

    char buffer[PIPE_MESSAGE_BUFFER];
    bool more = names_ok;
    int given = -1;  // the piece the helper works on
    // A failure of the group is seen within this time while no message comes.
    constexpr unsigned WAIT_MS = 10;
    while (more && group.success()) {
        const int got = pipes.up_link->read(buffer, sizeof buffer - 1);
        if (got > 0) {
            const std::string message(buffer, static_cast<size_t>(got));
            job.peak_memory_gb = std::max(job.peak_memory_gb, peak_memory_of_ready_message(message));
            // A helper asks for the next piece once it has saved the last.
            if (given >= 0) group.piece_saved(static_cast<size_t>(given));
            given = -1;
            const PARTITION_POOLER::NEXT next = pooler->next_partition();
            if (next.piece >= 0 && !next.saved) {
                // A piece that could not be written fails the stage at once.
                job.feed_failure = "could not be given piece " + std::to_string(next.piece) + ": it was not saved";
                group.set_failed();
                break;
            }
            if (next.piece >= 0 && pipes.down_link->write(piece_ready_message(next.piece)))
                given = next.piece;
            else if (next.piece < 0)
                more = false;
        } else if (got < 0 && job.process_ended) {
            break;  // the helper is gone; its exit status tells the job
        } else if (got == -2) {
            job.feed_failure = "sent a message longer than the protocol allows";
            group.set_failed();
            break;
        }
        // A message is answered as soon as it comes; a helper whose pipe
        // has ended is looked at again until its end is known.
        if (more && got == 0)
            pipes.up_link->wait_for_message(WAIT_MS);
        else if (more && got < 0)
            thr_msleep(1);
    }
    pipes.down_link->write(std::string(FINISHED_MESSAGE));
}

// ": " and the last line a helper printed, which says why it failed.
std::string last_line(const std::string& text) {
    const size_t end = text.find_last_not_of("\n ");
    if (end == std::string::npos) return {};
    const size_t begin = text.rfind('\n', end);
    return ": " + text.substr(begin == std::string::npos ? 0 : begin + 1, end - (begin == std::string::npos ? 0 : begin + 1) + 1);
}

void launch_helper_process(void* argument) {
    GEN_PROFILER scope(VESK_COMPONENT_TAG, "Helper process", PROFILE_MASK);
    HELPER_JOB& job = *static_cast<HELPER_JOB*>(argument);
    HELPER_GROUP& group = *job.group;
    std::thread control([&job] { helper_control_thread(job); });
    const std::string text = command_text(job);
    if (group.success()) {
        std::vector<std::string> argv = job.command_line;
        argv.front() = job.program;
        const IPC_RESULT result = IPC_COMMAND(argv).run();
        if (!result.started) {
            vesk_debug_msg(2, "Failed to run: %s", text.c_str());
            job.failure = "could not be started (" + result.error + ")";
            group.set_failed();
        } else if (!result.ok()) {
            vesk_debug_msg(2, "Failed with error code %d: %s", result.exit_code, text.c_str());
            job.failure = result.end_text() + last_line(result.err.empty() ? result.out : result.err);
            group.set_failed();
        }
    }
    group.process_ended(job);
    control.join();
}

// How many helpers a stage may run before its pieces are known: the
// processors, and the executables' cap.
size_t helper_count_limit() {
    size_t count = static_cast<size_t>(std::max(1, PUT_PROCESSOR_MANAGER::get_max_threads(INT32_MAX)));
    VESK_EXE_INTERFACE* exe = vesk_get_exe_interface();
    CMP_FACADE* facade = exe != nullptr ? exe->get_compiler_facade() : nullptr;
    if (facade == nullptr) VESK_INTERNAL_ERROR("facade");
    if (facade->get_executable_id() == 52 || facade->get_executable_id() == 29)
        count = std::min<size_t>(count, static_cast<size_t>(cfg_get_int_value("vesk_max_parallel_helpers", 8)));
    return count;
}

// Makes helper i's pipe pair for the stage; false, posting which pipe
// failed, when one cannot be made.
bool make_pipe_pair(const std::string& stage, size_t i, NAMED_PIPES_PAIR& pair) {
    auto up = std::make_unique<THR_NAMED_PIPE>(
        thr_unique_pipe_name("ul_pipe_" + stage + "_" + std::to_string(i) + "_XXXXXX"));
    auto down = std::make_unique<THR_NAMED_PIPE>(
        thr_unique_pipe_name("dl_pipe_" + stage + "_" + std::to_string(i) + "_XXXXXX"));
    const bool up_made = up->create_r();
    const bool down_made = up_made && down->create();
    if (up_made && down_made) {
        pair = {down.release(), up.release()};
        return true;
    }
    for (THR_NAMED_PIPE* pipe : {up.get(), down.get()}) {
        if (pipe == up.get() ? up_made || up->create_r() : down->create()) continue;
        vesk_post(VESK_MSG::EVESK_PARALLEL_HELPER_FAILED_DUE_TO_PIPE_FAILURE(pipe->get_name(), pipe->get_error_code()));
    }
    return false;
}

// The helper command line, one word per element.
std::vector<std::string> helper_command_line(OPTIMIZATION_STAGE stage, size_t process_id, const std::string& partition,
                                             const NAMED_PIPES_PAIR& pipes) {
    std::vector<std::string> words = {"torvane_syn",
                                      "--ipc_mode",
                                      "--disable_all_banners",
                                      "--parallel_synthesis",
                                      "--parallel=1",
                                      "--parallel_stage=" + stage_name(stage),
                                      "--process_id=" + std::to_string(process_id),
                                      "--partition=" + partition,
                                      "--dl_named_pipe=" + pipes.down_link->get_name(),
                                      "--ul_named_pipe=" + pipes.up_link->get_name()};
    if (tst_is_regtest_mode()) words.emplace_back("-r");
    // The project by its folder (a helper opens it there), and the revision.
    const TARN_ROOT& root = TARN_ROOT::get();
    VESK_EXE_INTERFACE* exe = vesk_get_exe_interface();
    CMP_FACADE* facade = exe != nullptr ? exe->get_compiler_facade() : nullptr;
    std::string revision = facade != nullptr ? facade->get_revision_name() : "";
    if (revision.empty()) revision = root.get_open_project_name();
    words.push_back(std::filesystem::absolute(root.get_project_dir()).string());
    words.emplace_back("-c");
    words.push_back(revision);
    return words;
}

// Helper groups started ahead of their stage, until a stage takes its own
// or they are given up. Never destroyed: the groups are given up at exit.
std::mutex s_ahead_mutex;
std::vector<std::unique_ptr<HELPER_GROUP>>& ahead_groups() {
    static auto* groups = new std::vector<std::unique_ptr<HELPER_GROUP>>;
    return *groups;
}

}  // namespace

void start_parallel_helpers_ahead(const std::string& partition, OPTIMIZATION_STAGE first, OPTIMIZATION_STAGE last) {
    // (A helper process starts none of its own.)
    if (!cfg_is_on("parallel_synthesis", false) || !auto_parallel_supported() ||
        PARALLEL_HELPER::get_named_pipes().up_link != nullptr)
        return;
    std::lock_guard<std::mutex> lock(s_ahead_mutex);
    static const bool given_up_at_exit = [] { return std::atexit(finish_parallel_helpers_started_ahead) == 0; }();
    (void)given_up_at_exit;
    const size_t count = helper_count_limit();
    for (OPTIMIZATION_STAGE stage : {OPTIMIZATION_STAGE::RTL, OPTIMIZATION_STAGE::MLS}) {
        if (stage < first || stage > last) continue;
        const bool started = std::any_of(ahead_groups().begin(), ahead_groups().end(), [&](const auto& group) {
            return group->stage() == stage && group->partition() == partition;
        });
        if (started) continue;
        std::vector<NAMED_PIPES_PAIR> pipes(count);
        std::vector<std::vector<std::string>> command_lines;
        size_t made = 0;
        while (made < count && make_pipe_pair(stage_name(stage), made, pipes[made])) ++made;
        if (made < count) {  // the stage makes them again and says why it cannot
            for (size_t i = 0; i < made; ++i) {
                delete pipes[i].down_link;
                delete pipes[i].up_link;
            }
            return;
        }
        for (size_t i = 0; i < count; ++i) command_lines.push_back(helper_command_line(stage, i, partition, pipes[i]));
        auto group = std::make_unique<HELPER_GROUP>(stage, partition);
        group->start(std::move(pipes), std::move(command_lines));
        vesk_debug_msg(2, "Started %zu helpers of the parallel %s stage ahead", count, stage_name(stage).c_str());
        ahead_groups().push_back(std::move(group));
    }
}

void finish_parallel_helpers_started_ahead() {
    std::vector<std::unique_ptr<HELPER_GROUP>> groups;
    {
        std::lock_guard<std::mutex> lock(s_ahead_mutex);
        groups.swap(ahead_groups());
    }
    groups.clear();  // each tells its helpers to finish and waits for them
}

namespace {
// The group started ahead for the stage of the partition, taken out of the
// list; null when there is none.
std::unique_ptr<HELPER_GROUP> take_helpers_started_ahead(OPTIMIZATION_STAGE stage, const std::string& partition) {
    std::lock_guard<std::mutex> lock(s_ahead_mutex);
    auto& groups = ahead_groups();
    for (auto it = groups.begin(); it != groups.end(); ++it) {
        if ((*it)->stage() != stage || (*it)->partition() != partition) continue;
        std::unique_ptr<HELPER_GROUP> group = std::move(*it);
        groups.erase(it);
        return group;
    }
    return nullptr;
}
}  // namespace

// ---- helper count ---------------------------------------------------------------------

PARALLEL_MEMORY parallel_memory_now() {
    PARALLEL_MEMORY memory;
    memory.allocator_figures = cfg_is_on("vesk_check_tcmalloc_for_helper_count", true);
    uint64_t value = 0;
    if (MEM::MALLOC_EXTENSION::get_numeric_property("generic.current_allocated_bytes", &value))
        memory.allocated_mb = value >> 20;
    if (MEM::MALLOC_EXTENSION::get_numeric_property("generic.heap_size", &value)) memory.heap_mb = value >> 20;
    if (MEM::MALLOC_EXTENSION::get_numeric_property("tcmalloc.pageheap_unmapped_bytes", &value))
        memory.unmapped_mb = value >> 20;
    memory.virtual_bytes = mem_info_get_process_current_virtual_used();
    memory.limit_gb = static_cast<uint64_t>(cfg_get_int_value("vesk_parallel_syn_max_gb_parallel_memory", 64));
    return memory;
}

size_t choose_helper_count(size_t requested, const std::string& stage_name, const PARALLEL_MEMORY& memory) {
    GEN_PROFILER scope(VESK_COMPONENT_TAG, "num_parallel_mem_check", PROFILE_MASK);
    if (!memory.allocator_figures) return helper_count_from_process_memory(requested, stage_name, memory);
    const uint64_t main_mb = memory.heap_mb - std::min(memory.heap_mb, memory.unmapped_mb);
    const auto per_helper = static_cast<uint64_t>(0.7f * static_cast<float>(memory.allocated_mb));
    const uint64_t limit_mb = memory.limit_gb * 1024;
    vesk_debug_msg(2, "Using tcmalloc to check memory usage for parallel syn. Max use is %zu gb",
                   static_cast<size_t>(memory.limit_gb));
    size_t count = requested;
    if (memory.heap_mb > limit_mb)
        count = 1;
    else if (memory.heap_mb != 0 && per_helper != 0)
        count = std::max<size_t>(1, std::min<size_t>(requested, (limit_mb - std::min(limit_mb, main_mb)) / per_helper));
    const uint64_t estimate = per_helper * count + main_mb;
    vesk_debug_msg(2,
                   "Memory use %zu mb. Limit %zu mb. Using %zu of %zu processors for parallel %s. Estimated peak "
                   "during parallel %zu mb (%zu + %zu*%zu)",
                   static_cast<size_t>(main_mb), static_cast<size_t>(limit_mb), count, requested, stage_name.c_str(),
                   static_cast<size_t>(estimate), static_cast<size_t>(main_mb), count, static_cast<size_t>(per_helper));
    return count;
}

size_t helper_count_from_process_memory(size_t requested, const std::string& stage_name,
                                        const PARALLEL_MEMORY& memory) {
    const uint64_t used_gb = memory.virtual_bytes / 1000000000ULL;
    const uint64_t limit_gb = memory.limit_gb;
    vesk_debug_msg(2, "Using mem to check memory usage for parallel syn. Max use is %llu gb",
                   static_cast<unsigned long long>(limit_gb));
    size_t count = requested;
    if (used_gb > limit_gb)
        count = 1;
    else if (used_gb != 0)
        count = std::max<size_t>(1, std::min<size_t>(requested, (limit_gb - used_gb) * 3 / used_gb));
    const uint64_t estimate = count * used_gb / 3 + used_gb;
    vesk_debug_msg(2,
                   "Memory usage %llu gb. Limit %llu. Using %zu of %zu processors for parallel %s. Estimated peak "
                   "during parallel %llu gb",
                   static_cast<unsigned long long>(used_gb), static_cast<unsigned long long>(limit_gb), count,
                   requested, stage_name.c_str(), static_cast<unsigned long long>(estimate));
    return count;
}

// ---- protocol texts ----------------------------------------------------------------------

std::string helper_ready_message(int process_id, double peak_gb) {
    char text[PIPE_MESSAGE_BUFFER];
    std::snprintf(text, sizeof text, "Helper %4d is ready. Peak memory use %.2f gb", process_id, peak_gb);
    return text;
}

std::string piece_ready_message(int piece) { return "Partition " + std::to_string(piece) + " is ready"; }

float peak_memory_of_ready_message(const std::string& text) {
    const size_t at = text.find("use ");
    if (at == std::string::npos) return 0;
    float value = 0;
    return std::sscanf(text.c_str() + at + 4, "%f", &value) == 1 ? value : 0;
}

// ---- command line and pipes -------------------------------------------------------------

std::vector<std::string> AUTO_PARTITION_MANAGER::create_helper_command_line(OPTIMIZATION_STAGE stage,
                                                                            size_t process_id) const {
    if (process_id >= m_named_pipes.size()) VESK_INTERNAL_ERROR("process_id < m_named_pipes.size()");
    const NAMED_PIPES_PAIR& pipes = m_named_pipes[process_id];
    if (pipes.up_link == nullptr) VESK_INTERNAL_ERROR("pipe_pair.up_link");
    if (pipes.down_link == nullptr) VESK_INTERNAL_ERROR("pipe_pair.down_link");
    return helper_command_line(stage, process_id, partition_name(), pipes);
}

bool AUTO_PARTITION_MANAGER::create_pipes(OPTIMIZATION_STAGE stage) {
    if (!m_named_pipes.empty()) VESK_INTERNAL_ERROR("m_named_pipes.empty()");
    for (size_t i = 0; i < m_num_helpers; ++i) {
        NAMED_PIPES_PAIR pair;
        if (!make_pipe_pair(stage_name(stage), i, pair)) return false;
        m_named_pipes.push_back(pair);
    }
    return true;
}

void AUTO_PARTITION_MANAGER::destroy_pipes() {
    for (NAMED_PIPES_PAIR& pair : m_named_pipes) {
        delete pair.down_link;
        delete pair.up_link;
    }
    m_named_pipes.clear();
}

// ---- the stage --------------------------------------------------------------------------

bool AUTO_PARTITION_MANAGER::optimize_in_helper_proccesses(OPTIMIZATION_STAGE stage) {
    GEN_PROFILER scope(VESK_COMPONENT_TAG, "AUTO_PARTITION_MANAGER::optimize_in_helper_proccesses", PROFILE_MASK);
    const std::string name = stage_name(stage);
    auto pooler = std::make_shared<PARTITION_POOLER>(stage, this);
    if (cfg_is_on("vesk_synchronous_serialisation", false)) pooler->wait_for_everything();

    const size_t count = std::min(m_partitions.size(), helper_count_limit());
    sutil_print_memory_message("before parallel " + name);
    if (cfg_is_on("vesk_release_free_memory", true)) {
        vesk_debug_msg(2, "%s", "Freeing memory before parallel");
        MEM::MALLOC_EXTENSION::release_free_memory();
        sutil_print_memory_message("before parallel " + name + " after free");
    }
    m_num_helpers = choose_helper_count(count, name, parallel_memory_now());
    vesk_debug_msg(2, "Running parallel %s stage using %zu processses", name.c_str(),
                   static_cast<size_t>(m_num_helpers));

    // Helpers started ahead, when there are enough of them; else this
    // stage's own.
    std::unique_ptr<HELPER_GROUP> group = take_helpers_started_ahead(stage, partition_name());
    if (group == nullptr || group->size() < m_num_helpers) {
        group.reset();  // too few: told to finish
        if (!create_pipes(stage)) {
            destroy_pipes();
            return false;  // no helper starts; the pooler's thread is joined on the way out
        }
        std::vector<std::vector<std::string>> command_lines;
        for (size_t i = 0; i < m_num_helpers; ++i) command_lines.push_back(create_helper_command_line(stage, i));
        group = std::make_unique<HELPER_GROUP>(stage, partition_name());
        group->start(std::move(m_named_pipes), std::move(command_lines));
        m_named_pipes.clear();
    }
    group->begin(pooler, m_num_helpers, m_partitions.size());
    // Each optimised piece is read back as soon as its helper has saved it
    // (in piece order) while the helpers work on the others; one that cannot
    // be read stops the hand-out.
    const std::shared_ptr<HDB_MODEL> names = vesk_parallel_partition_names(m_tarn_partition);
    bool read = true;
    for (size_t i = 0; i < m_partitions.size() && read; ++i) {
        read = group->wait_for_piece(i);
        // A piece read back replaces the one sent, which the pooler must be
        // done with.
        if (read && i == 0) pooler->wait_until_written();
        if (read) read = deserialize_partition_from_disk(i, stage, false, names.get());
        if (!read) group->set_failed();
    }
    // Each helper hands back the registers it removed when it ends: read in
    // helper order as they end.
    for (size_t p = 0; p < m_num_helpers && read; ++p) {
        read = group->wait_for_helper(p) && deserialize_removed_reg_db_from_disk(stage, p);
        if (!read) group->set_failed();
    }
    const bool result = group->wait() && read;

    float helpers_gb = 0;
    for (const std::unique_ptr<HELPER_JOB>& job : group->jobs()) {
        vesk_debug_msg(2, "Memory usage for %s helper %zu = %.2f gb", name.c_str(), job->process_id,
                       static_cast<double>(job->peak_memory_gb));
        helpers_gb += job->peak_memory_gb;
        for (const std::string& failure : {job->failure, job->feed_failure})
            if (!failure.empty())
                vesk_post(VESK_MSG::EVESK_PARALLEL_HELPER_FAILED(partition_name(), static_cast<int>(job->process_id),
                                                                name, failure));
    }
    const float main_gb = static_cast<float>(mem_info_get_process_current_virtual_used()) / 1e9f;
    vesk_debug_msg(2, "Memory usage (estimated) for parallel %s is %.2f gb. %.2f from main process and %.2f from helpers",
                   name.c_str(), static_cast<double>(main_gb + helpers_gb), static_cast<double>(main_gb),
                   static_cast<double>(helpers_gb));
    return result;
}

}  // namespace SYNTH::VESK
