#include "fio/fio_beside.h"

#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

namespace {

thread_local const FIO_COMMITS_BESIDE::FAILURE_HANDLER* innermost_scope = nullptr;

// Whether a scope hands its commits over (see FIO_COMMITS_BESIDE_ALLOWED).
std::atomic<bool> commits_beside_allowed{false};

// Commits under way at once, each with its thread and its open file: a
// design of many partitions writes hundreds of models in one step, and the
// files open at once stay far below the process's limit.
constexpr uint64_t MAX_OUTSTANDING = 32;

struct FAILED_COMMIT {
    FIO_COMMITS_BESIDE::FAILURE_HANDLER on_failure;
    std::string error;
};

// The commits handed over: made counts them, renamed those done (renamed or
// failed), in order; outstanding is made - renamed, read without the lock.
struct BESIDE {
    std::mutex mutex;
    std::condition_variable done;
    uint64_t made = 0, renamed = 0;
    std::atomic<uint64_t> outstanding{0};
    std::vector<FAILED_COMMIT> failures;
};

// Never destroyed: a commit's thread may still be leaving it while the
// process exits.
BESIDE& beside() {
    static BESIDE* state = new BESIDE;
    return *state;
}

// Commits still under way when the process ends land before it does.
struct WAIT_AT_EXIT {
    ~WAIT_AT_EXIT() { fio_wait_commits_beside(); }
} wait_at_exit;

void sync_and_rename(uint64_t turn, std::FILE* file, const std::string& temp_path, const std::string& path,
                     const FIO_COMMITS_BESIDE::FAILURE_HANDLER& on_failure) {
    bool ok = ::fsync(fileno(file)) == 0;
    int saved = ok ? 0 : errno;
    if (std::fclose(file) != 0 && ok) {
        ok = false;
        saved = errno;
    }
    BESIDE& b = beside();
    std::unique_lock<std::mutex> lock(b.mutex);
    b.done.wait(lock, [&] { return b.renamed == turn; });
    if (ok && std::rename(temp_path.c_str(), path.c_str()) != 0) {
        ok = false;
        saved = errno;
    }
    if (!ok) {
        ::unlink(temp_path.c_str());
        b.failures.push_back({on_failure, "cannot write \"" + path + "\": " +
                                              (saved ? std::strerror(saved) : "write failed (disk full?)")});
    }
    ++b.renamed;
    b.outstanding.fetch_sub(1);
    b.done.notify_all();
}

}  // namespace

FIO_COMMITS_BESIDE::FIO_COMMITS_BESIDE(FAILURE_HANDLER on_failure)
    : m_on_failure(std::move(on_failure)), m_outer(innermost_scope) {
    innermost_scope = &m_on_failure;
}

FIO_COMMITS_BESIDE::~FIO_COMMITS_BESIDE() { innermost_scope = m_outer; }

const FIO_COMMITS_BESIDE::FAILURE_HANDLER* FIO_COMMITS_BESIDE::open_on_this_thread() {
    return commits_beside_allowed.load() ? innermost_scope : nullptr;
}

FIO_COMMITS_BESIDE_ALLOWED::FIO_COMMITS_BESIDE_ALLOWED() : m_was_allowed(commits_beside_allowed.exchange(true)) {}

FIO_COMMITS_BESIDE_ALLOWED::~FIO_COMMITS_BESIDE_ALLOWED() { commits_beside_allowed.store(m_was_allowed); }

void fio_commit_beside(std::FILE* file, std::string temp_path, std::string path,
                       const FIO_COMMITS_BESIDE::FAILURE_HANDLER& on_failure) {
    BESIDE& b = beside();
    uint64_t turn;
    {
        std::unique_lock<std::mutex> lock(b.mutex);
        b.done.wait(lock, [&] { return b.made - b.renamed < MAX_OUTSTANDING; });
        turn = b.made++;
        b.outstanding.fetch_add(1);
    }
    try {
        std::thread([turn, file, temp_path = std::move(temp_path), path = std::move(path), on_failure] {
            sync_and_rename(turn, file, temp_path, path, on_failure);
        }).detach();
    } catch (const std::system_error&) {
        // No thread to be had: the caller waits for the disk itself (a
        // thread that cannot start leaves its arguments as they were).
        sync_and_rename(turn, file, temp_path, path, on_failure);
    }
}

void fio_wait_commits_beside() {
    BESIDE& b = beside();
    if (b.outstanding.load() == 0) return;
    std::unique_lock<std::mutex> lock(b.mutex);
    b.done.wait(lock, [&] { return b.renamed == b.made; });
}

bool fio_finish_commits_beside() {
    fio_wait_commits_beside();
    std::vector<FAILED_COMMIT> failures;
    {
        BESIDE& b = beside();
        std::lock_guard<std::mutex> lock(b.mutex);
        failures.swap(b.failures);
    }
    for (const FAILED_COMMIT& f : failures)
        if (f.on_failure) f.on_failure(f.error);
    return failures.empty();
}
