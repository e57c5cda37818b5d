#include "fio/fio_atomic.h"
#include "fio/fio_beside.h"
#include "fio/fio_unsynced.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/statfs.h>
#include <sys/statvfs.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <mutex>
#include <streambuf>
#include <utility>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Unbuffered view of a stdio file: stdio already buffers.
class FILE_BUF final : public std::streambuf {
public:
    explicit FILE_BUF(std::FILE* f) : m_file(f) {}

protected:
    int_type overflow(int_type c) override {
        if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
        return std::fputc(c, m_file) == EOF ? traits_type::eof() : c;
    }
    std::streamsize xsputn(const char* s, std::streamsize n) override {
        return static_cast<std::streamsize>(std::fwrite(s, 1, static_cast<size_t>(n), m_file));
    }

private:
    std::FILE* m_file;
};

}  // namespace

namespace {
// Open FIO_UNSYNCED_WRITES scopes of this thread.
thread_local int fio_unsynced_writes_depth = 0;
}  // namespace

FIO_UNSYNCED_WRITES::FIO_UNSYNCED_WRITES() { ++fio_unsynced_writes_depth; }
FIO_UNSYNCED_WRITES::~FIO_UNSYNCED_WRITES() { --fio_unsynced_writes_depth; }
bool FIO_UNSYNCED_WRITES::open_on_this_thread() { return fio_unsynced_writes_depth > 0; }

FIO_ATOMIC_FILE::FIO_ATOMIC_FILE(std::string path) : m_path(std::move(path)) {}

FIO_ATOMIC_FILE::~FIO_ATOMIC_FILE() { discard(); }

bool FIO_ATOMIC_FILE::fail(std::string* error, const std::string& why) {
    if (error) *error = "cannot write \"" + m_path + "\": " + why;
    discard();
    return false;
}

namespace {

constexpr std::string_view temporary_suffix = ".tmp";
constexpr size_t temporary_unique_length = 6;  // the XXXXXX mkstemp fills in

// A database filled under the temporary name leaves its journal beside it.
bool is_temporary_file_name(std::string_view name) {
    for (std::string_view journal : {"-journal", "-wal", "-shm"})
        if (name.ends_with(journal)) {
            name.remove_suffix(journal.size());
            break;
        }
    const size_t tail = temporary_suffix.size() + temporary_unique_length;
    return name.size() > tail && name.substr(name.size() - tail, temporary_suffix.size()) == temporary_suffix;
}

}  // namespace

size_t fio_remove_abandoned_temporary_files(const std::string& folder, bool recursive) {
    // The temporary files of this process's commits under way are not abandoned.
    fio_wait_commits_beside();
    size_t removed = 0;
    std::error_code ec;
    auto consider = [&](const fs::directory_entry& entry) {
        std::error_code status_ec;
        if (!entry.is_regular_file(status_ec) || !is_temporary_file_name(entry.path().filename().string())) return;
        std::error_code remove_ec;
        if (fs::remove(entry.path(), remove_ec)) ++removed;
    };
    if (recursive) {
        for (fs::recursive_directory_iterator it(folder, fs::directory_options::skip_permission_denied, ec), end;
             !ec && it != end; it.increment(ec))
            consider(*it);
    } else {
        for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) consider(*it);
    }
    return removed;
}

bool FIO_ATOMIC_FILE::open(std::string* error) {
    discard();
    std::vector<char> name(m_path.begin(), m_path.end());
    const char suffix[] = ".tmpXXXXXX";
    name.insert(name.end(), suffix, suffix + sizeof suffix);
    int fd = ::mkstemp(name.data());
    if (fd < 0) return fail(error, std::strerror(errno));
    m_tmp = name.data();
    ::fchmod(fd, 0644);
    m_file = ::fdopen(fd, "wb");
    if (!m_file) {
        ::close(fd);
        return fail(error, std::strerror(errno));
    }
    return true;
}

std::ostream& FIO_ATOMIC_FILE::stream() {
    if (!m_stream) {
        m_buf = std::make_unique<FILE_BUF>(m_file);
        m_stream = std::make_unique<std::ostream>(m_buf.get());
    }
    return *m_stream;
}

bool FIO_ATOMIC_FILE::commit(std::string* error) {
    if (!m_file) return fail(error, "the file was not opened");
    if (m_stream) m_stream->flush();
    const FIO_COMMITS_BESIDE::FAILURE_HANDLER* beside =
        fio_unsynced_writes_depth > 0 ? nullptr : FIO_COMMITS_BESIDE::open_on_this_thread();
    bool ok = (!m_stream || m_stream->good()) && std::fflush(m_file) == 0 && !std::ferror(m_file) &&
              (fio_unsynced_writes_depth > 0 || beside != nullptr || ::fsync(fileno(m_file)) == 0);
    int saved = errno;
    if (ok && beside != nullptr) {
        m_stream.reset();
        m_buf.reset();
        fio_commit_beside(std::exchange(m_file, nullptr), std::exchange(m_tmp, {}), m_path, *beside);
        return true;
    }
    ok = (std::fclose(m_file) == 0) && ok;
    m_file = nullptr;
    if (!ok) return fail(error, saved ? std::strerror(saved) : "write failed (disk full?)");
    // A file handed over earlier may be this one: it is renamed first.
    fio_wait_commits_beside();
    if (std::rename(m_tmp.c_str(), m_path.c_str()) != 0) return fail(error, std::strerror(errno));
    m_tmp.clear();
    return true;
}

void FIO_ATOMIC_FILE::discard() {
    m_stream.reset();
    m_buf.reset();
    if (m_file) std::fclose(m_file);
    m_file = nullptr;
    if (!m_tmp.empty()) ::unlink(m_tmp.c_str());
    m_tmp.clear();
}

bool fio_write_file_atomically(const std::string& path, std::string_view content, std::string* error) {
    FIO_ATOMIC_FILE f(path);
    if (!f.open(error)) return false;
    if (std::fwrite(content.data(), 1, content.size(), f.file()) != content.size()) {
        if (error) *error = "cannot write \"" + path + "\": write failed (disk full?)";
        return false;
    }
    return f.commit(error);
}

bool fio_write_file_atomically(const std::string& path,
                               const std::function<bool(std::ostream&, std::string*)>& write, std::string* error) {
    FIO_ATOMIC_FILE f(path);
    if (!f.open(error)) return false;
    if (!write(f.stream(), error)) return false;
    return f.commit(error);
}

FIO_TEMP_DIR::~FIO_TEMP_DIR() {
    if (m_path.empty()) return;
    std::error_code ec;
    fs::remove_all(m_path, ec);
}

FIO_TEMP_DIR& FIO_TEMP_DIR::operator=(FIO_TEMP_DIR&& other) noexcept {
    if (this != &other) {
        this->~FIO_TEMP_DIR();
        m_path = std::move(other.m_path);
        other.m_path.clear();
    }
    return *this;
}

namespace {

constexpr const char* run_folder_prefix = "torvane-run-";
// A run folder is made under this name and takes the run prefix only once
// its lock is held, so that no other run ever sees it unlocked.
constexpr const char* new_run_folder_prefix = "torvane-new-";
constexpr const char* run_lock_file = "lock";

// Makes "<base>/<prefix>XXXXXX"; "" with *error naming base.
std::string make_unique_folder(const fs::path& base, const std::string& prefix, std::string* error) {
    std::string pattern = (base / (prefix + "XXXXXX")).string();
    std::vector<char> buf(pattern.begin(), pattern.end());
    buf.push_back('\0');
    if (::mkdtemp(buf.data())) return buf.data();
    const int failure = errno;
    if (error) *error = "cannot create a temporary folder in \"" + base.string() + "\": " + std::strerror(failure);
    errno = failure;
    return {};
}

bool older_than_an_hour(const fs::path& folder) {
    std::error_code ec;
    const auto age = fs::file_time_type::clock::now() - fs::last_write_time(folder, ec);
    return !ec && age > std::chrono::hours(1);
}

// A run folder whose lock file nobody holds any more belongs to a run that
// ended without cleaning up (killed, crashed): it goes. One without a lock
// file is left for an hour, as a run may be making it right now; so is a
// folder still being made (its run ended before giving it its name).
bool run_folder_abandoned(const fs::path& folder) {
    if (folder.filename().string().rfind(new_run_folder_prefix, 0) == 0) return older_than_an_hour(folder);
    const int fd = ::open((folder / run_lock_file).c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return older_than_an_hour(folder);
    const bool free = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
    ::close(fd);
    return free;
}

// The folder holding this user's run folders under base:
// "<base>/torvane-<uid>", private to the user. Looking for abandoned runs
// there alone keeps that look short however full a shared temporary folder
// is. base itself when the folder cannot be made or is not the user's own
// private folder (made by someone else, a link, open to others).
fs::path runs_parent(const fs::path& base) {
    const fs::path parent = base / ("torvane-" + std::to_string(::getuid()));
    if (::mkdir(parent.c_str(), 0700) != 0 && errno != EEXIST) return base;
    struct stat st {};
    if (::lstat(parent.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::getuid() ||
        (st.st_mode & 077) != 0)
        return base;
    return parent;
}

void remove_abandoned_run_folders(const fs::path& base) {
    std::error_code ec;
    for (fs::directory_iterator it(base, ec), end; !ec && it != end; it.increment(ec)) {
        const fs::path folder = it->path();
        const std::string name = folder.filename().string();
        if (name.rfind(run_folder_prefix, 0) != 0 && name.rfind(new_run_folder_prefix, 0) != 0) continue;
        struct stat st {};
        if (::lstat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::getuid()) continue;
        if (!run_folder_abandoned(folder)) continue;
        std::error_code ignored;
        fs::remove_all(folder, ignored);
    }
}

constexpr const char* memory_folder = "/dev/shm";
constexpr const char* temporary_folder_variables[] = {"TMPDIR", "TMP", "TEMP", "TEMPDIR"};

// The user's folder of runs under base when there is one and it is the
// user's own private folder; "" otherwise (it is never made here).
fs::path existing_runs_parent(const fs::path& base) {
    const fs::path parent = base / ("torvane-" + std::to_string(::getuid()));
    struct stat st {};
    if (::lstat(parent.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::getuid() ||
        (st.st_mode & 077) != 0)
        return {};
    return parent;
}

// The folders of killed runs under every temporary folder a run may use
// but base (whose runs the caller looks at): a run killed while it used
// the in-memory folder leaves its files in memory, and the next run may
// have TMPDIR set. Only the user's private folders of runs are looked at;
// one left empty goes.
void remove_abandoned_run_folders_elsewhere(const fs::path& base) {
    std::vector<fs::path> bases = {memory_folder, "/tmp"};
    for (const char* name : temporary_folder_variables)
        if (const char* value = std::getenv(name); value != nullptr && *value == '/') bases.emplace_back(value);
    std::error_code ec;
    const fs::path own = fs::weakly_canonical(base, ec);
    for (const fs::path& other : bases) {
        std::error_code other_ec;
        if (fs::weakly_canonical(other, other_ec) == own) continue;
        const fs::path parent = existing_runs_parent(other);
        if (parent.empty()) continue;
        remove_abandoned_run_folders(parent);
        ::rmdir(parent.c_str());
    }
}

// The folder of this run under one temporary folder: made at first use,
// marked as alive by a lock held on its lock file until the process ends
// (however it ends), and removed at a normal exit.
struct RUN_FOLDER {
    std::string path;
    std::string runs;  // the user's folder of runs holding it, when there is one
    int lock_fd = -1;
    pid_t owner = 0;  // a forked child that exits must leave its parent's folder alone
    ~RUN_FOLDER() { release(); }
    void release() {
        if (lock_fd >= 0) ::close(lock_fd);
        lock_fd = -1;
        std::error_code ec;
        if (!path.empty() && owner == ::getpid()) {
            fs::remove_all(path, ec);
            // The user's folder of runs goes with its last run (it stays while
            // another run is in it).
            if (!runs.empty()) ::rmdir(runs.c_str());
        }
        path.clear();
        runs.clear();
    }
    bool make(const fs::path& base, std::string* error) {
        // The user's folder of runs can go between its making and ours, when
        // the last run in it ends: it is made again.
        remove_abandoned_run_folders_elsewhere(base);
        for (int attempt = 0; attempt < 3 && path.empty(); ++attempt) {
            const fs::path parent = runs_parent(base);
            remove_abandoned_run_folders(parent);
            const std::string made = make_unique_folder(parent, new_run_folder_prefix, error);
            if (made.empty()) {
                if (errno != ENOENT || parent == base) break;
                continue;
            }
            if (!lock_and_name(made, error)) return false;
            if (!path.empty() && parent != base) runs = parent.string();
        }
        return !path.empty();
    }

    // Locks the folder just made and gives it the run prefix: until then
    // no other run looks at it, so none can take its lock for abandoned.
    bool lock_and_name(const std::string& made, std::string* error) {
        lock_fd = ::open((fs::path(made) / run_lock_file).c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (lock_fd < 0 || ::flock(lock_fd, LOCK_EX | LOCK_NB) != 0) {
            if (error) *error = "cannot lock the temporary folder \"" + made + "\": " + std::strerror(errno);
            give_up(made);
            return false;
        }
        const fs::path folder(made);
        const std::string suffix = folder.filename().string().substr(std::strlen(new_run_folder_prefix));
        const std::string named = (folder.parent_path() / (run_folder_prefix + suffix)).string();
        if (::renameat2(AT_FDCWD, made.c_str(), AT_FDCWD, named.c_str(), RENAME_NOREPLACE) != 0) {
            const int failure = errno;
            if (error) *error = "cannot name the temporary folder \"" + named + "\": " + std::strerror(failure);
            give_up(made);
            // A run of that name is there already: another try makes another name.
            return failure == EEXIST;
        }
        path = named;
        owner = ::getpid();
        return true;
    }

    void give_up(const std::string& made) {
        if (lock_fd >= 0) ::close(lock_fd);
        lock_fd = -1;
        std::error_code ec;
        fs::remove_all(made, ec);
    }
};

// This run's folder under base (the temporary folder can change while a
// process runs, as tests do); made again when something removed it.
std::string run_folder_under(const fs::path& base, std::string* error) {
    static std::mutex mutex;
    static std::map<std::string, RUN_FOLDER> folders;
    std::lock_guard<std::mutex> lock(mutex);
    RUN_FOLDER& folder = folders[base.string()];
    if (!folder.path.empty() && fs::is_directory(folder.path)) return folder.path;
    folder.release();
    return folder.make(base, error) ? folder.path : std::string();
}

constexpr unsigned long long memory_folder_room = 1ull << 30;
constexpr long tmpfs_magic = 0x01021994;

// Whether the user names a temporary folder (the variables
// std::filesystem::temp_directory_path reads).
bool temporary_folder_named() {
    for (const char* name : temporary_folder_variables) {
        const char* value = std::getenv(name);
        if (value != nullptr && *value != '\0') return true;
    }
    return false;
}

// Whether the in-memory folder can hold the runs' folders: a tmpfs open to
// all users with the sticky bit (as /tmp is), with a gigabyte free. A
// container's small one (64 MB by default) is passed over: a large design's
// netlist would not fit.
bool memory_folder_usable() {
    struct statfs fsinfo {};
    struct stat st {};
    if (::statfs(memory_folder, &fsinfo) != 0 || fsinfo.f_type != tmpfs_magic) return false;
    if (::stat(memory_folder, &st) != 0 || !S_ISDIR(st.st_mode) || !(st.st_mode & S_ISVTX)) return false;
    if (::access(memory_folder, W_OK | X_OK) != 0) return false;
    return static_cast<unsigned long long>(fsinfo.f_bavail) * fsinfo.f_bsize >= memory_folder_room;
}

}  // namespace

std::string fio_run_temp_folder(std::string* error) {
    // A run's scratch files live no longer than the run: unless the user
    // names a temporary folder, they go to memory when there is room, which
    // spares a disk-backed /tmp the journal work of every file made and
    // removed (a few percent of a small design's run).
    static const bool in_memory = !temporary_folder_named() && memory_folder_usable();
    std::error_code ec;
    fs::path base = in_memory && !temporary_folder_named() ? fs::path(memory_folder) : fs::temp_directory_path(ec);
    if (ec) base = "/tmp";
    return run_folder_under(base, error);
}

bool FIO_TEMP_DIR::create(const std::string& prefix, std::string* error) {
    const std::string run = fio_run_temp_folder(error);
    if (run.empty()) return false;
    std::string made = make_unique_folder(run, prefix, error);
    if (made.empty()) return false;
    this->~FIO_TEMP_DIR();
    m_path = std::move(made);
    return true;
}

namespace {

// The bytes the files under folder occupy (links are not followed).
unsigned long long bytes_held_under(const fs::path& folder) {
    unsigned long long held = 0;
    std::error_code ec;
    for (fs::recursive_directory_iterator it(folder, fs::directory_options::skip_permission_denied, ec), end;
         !ec && it != end; it.increment(ec)) {
        struct stat st {};
        if (::lstat(it->path().c_str(), &st) == 0) held += static_cast<unsigned long long>(st.st_blocks) * 512;
    }
    return held;
}

}  // namespace

bool fio_scratch_use(const std::string& folder, FIO_SCRATCH_USE* use) {
    struct statvfs fsinfo {};
    if (::statvfs(folder.c_str(), &fsinfo) != 0) return false;
    use->size = static_cast<unsigned long long>(fsinfo.f_blocks) * fsinfo.f_frsize;
    use->available = static_cast<unsigned long long>(fsinfo.f_bavail) * fsinfo.f_frsize;
    use->used = bytes_held_under(folder);
    return true;
}

bool fio_free_file_range(const std::string& path, unsigned long long from, unsigned long long to) {
    if (to <= from) return true;
    const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0) return false;
    const bool freed = ::fallocate(fd, FALLOC_FL_PUNCH_HOLE | FALLOC_FL_KEEP_SIZE, static_cast<off_t>(from),
                                   static_cast<off_t>(to - from)) == 0;
    ::close(fd);
    return freed;
}
