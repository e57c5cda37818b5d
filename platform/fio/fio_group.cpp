#include "fio/fio_group.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <set>
#include <sstream>
#include <system_error>
#include <thread>

#include "fio/fio_atomic.h"
#include "fio/fio_unsynced.h"

namespace fs = std::filesystem;

namespace {

std::string folder_of(const std::string& path) {
    return fs::path(path).parent_path().empty() ? "." : fs::path(path).parent_path().string();
}

// Makes the renames in a folder durable.
void sync_folder(const std::string& folder) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

// Makes the renames in each folder durable, the folders side by side;
// every sync is done when it returns.
void sync_folders(const std::set<std::string>& folders) {
    std::vector<std::thread> threads;
    for (auto it = std::next(folders.begin(), folders.empty() ? 0 : 1); it != folders.end(); ++it) {
        try {
            threads.emplace_back(sync_folder, *it);
        } catch (const std::system_error&) {
            sync_folder(*it);  // no thread to be had: synced here, in turn
        }
    }
    if (!folders.empty()) sync_folder(*folders.begin());
    for (std::thread& t : threads) t.join();
}

// Writes content whole to a new temporary file beside path
// ("<path>.tmpXXXXXX", which a later run removes as abandoned should this
// one be killed), synced unless told not to; *draft names it, also when
// the write fails half way (the caller removes it). False with the reason.
bool write_synced_draft(const std::string& path, const std::string& content, bool sync, std::string* draft,
                        std::string* error) {
    std::string name = path + ".tmpXXXXXX";
    const int fd = ::mkostemp(name.data(), O_CLOEXEC);
    auto fail = [&](int code) {
        *error = "cannot write \"" + path + "\": " + std::strerror(code);
        return false;
    };
    if (fd < 0) return fail(errno);
    *draft = name;
    ::fchmod(fd, 0644);
    for (size_t done = 0; done < content.size();) {
        const ssize_t n = ::write(fd, content.data() + done, content.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            const int code = n < 0 ? errno : ENOSPC;
            ::close(fd);
            return fail(code);
        }
        done += static_cast<size_t>(n);
    }
    if (sync && ::fsync(fd) != 0) {
        const int code = errno;
        ::close(fd);
        return fail(code);
    }
    return ::close(fd) == 0 || fail(errno);
}

std::vector<std::string> journal_targets(const std::string& journal) {
    std::vector<std::string> targets;
    std::ifstream in(journal);
    for (std::string line; std::getline(in, line);)
        if (!line.empty()) targets.push_back(line);
    return targets;
}

}  // namespace

std::string fio_group_staging_path(const std::string& path) {
    const fs::path p(path);
    return (p.parent_path() / ("." + p.filename().string() + ".new")).string();
}

bool fio_complete_files_together(const std::string& journal, std::string* error) {
    std::error_code ec;
    if (!fs::exists(journal, ec)) return true;
    // The journal is written whole after every staged file: each target
    // whose staged file is still there is renamed; one without was renamed
    // before the kill. The renames are made durable, once per folder,
    // before the journal goes.
    std::set<std::string> renamed_in;
    for (const std::string& target : journal_targets(journal)) {
        const std::string staged = fio_group_staging_path(target);
        if (!fs::exists(staged, ec)) continue;
        if (std::rename(staged.c_str(), target.c_str()) != 0) {
            if (error) *error = "cannot replace \"" + target + "\": " + std::strerror(errno);
            return false;
        }
        renamed_in.insert(folder_of(target));
    }
    sync_folders(renamed_in);
    ::unlink(journal.c_str());
    sync_folder(folder_of(journal));
    return true;
}

bool fio_replace_files_together(const std::string& journal, const std::vector<FIO_GROUP_FILE>& files,
                                std::string* error) {
    if (!fio_complete_files_together(journal, error)) return false;
    // A folder where a target should be would stop the renames half way,
    // with the journal written: some targets new, the rest staged, and every
    // later completion failing on it. The group is refused before anything
    // is written instead.
    for (const FIO_GROUP_FILE& file : files) {
        std::error_code ec;
        if (fs::symlink_status(file.path, ec).type() == fs::file_type::directory) {
            if (error) {
                error->assign("cannot replace \"").append(file.path).append("\": ").append(std::strerror(EISDIR));
            }
            return false;
        }
    }
    // Each staged file is written, synced and renamed on a thread of its
    // own, and the journal is written and synced under a temporary name on
    // one more: the syncs, nearly all of the time a group takes, overlap.
    // The journal takes its name only once every staged file is on disk.
    std::vector<std::string> errors(files.size());
    std::vector<char> staged(files.size(), 0);
    const bool unsynced = FIO_UNSYNCED_WRITES::open_on_this_thread();
    auto stage = [&](size_t i) {
        std::optional<FIO_UNSYNCED_WRITES> scope;
        if (unsynced) scope.emplace();
        staged[i] = fio_write_file_atomically(fio_group_staging_path(files[i].path), files[i].content, &errors[i]);
    };
    if (files.empty()) return true;
    std::string list;
    for (const FIO_GROUP_FILE& file : files) list += file.path + "\n";
    std::string journal_draft, journal_error;
    bool drafted = false;
    auto draft_journal = [&] { drafted = write_synced_draft(journal, list, !unsynced, &journal_draft, &journal_error); };
    std::vector<std::thread> threads;
    for (size_t i = 1; i <= files.size(); ++i) {
        try {
            if (i < files.size()) threads.emplace_back(stage, i);
            else threads.emplace_back(draft_journal);
        } catch (const std::system_error&) {
            // no thread to be had: written here, in turn
            if (i < files.size()) stage(i);
            else draft_journal();
        }
    }
    stage(0);
    for (std::thread& t : threads) t.join();
    auto undo = [&] {
        for (const FIO_GROUP_FILE& file : files) ::unlink(fio_group_staging_path(file.path).c_str());
        if (!journal_draft.empty()) ::unlink(journal_draft.c_str());
    };
    for (size_t i = 0; i < files.size(); ++i) {
        if (!staged[i]) {
            if (error) *error = errors[i];
            undo();
            return false;
        }
    }
    if (drafted && std::rename(journal_draft.c_str(), journal.c_str()) != 0) {
        const int code = errno;
        drafted = false;
        journal_error = "cannot write \"" + journal + "\": " + std::strerror(code);
    }
    if (!drafted) {
        if (error) *error = journal_error;
        undo();
        return false;
    }
    sync_folder(folder_of(journal));
    return fio_complete_files_together(journal, error);
}

FIO_FILE_LOCK::RESULT FIO_FILE_LOCK::acquire(const std::string& path, long* holder_pid, std::string* error) {
    release();
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (fd < 0) {
        if (error) *error = "cannot open the lock file \"" + path + "\": " + std::strerror(errno);
        return FAILED;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int saved = errno;
        char text[32] = {};
        const ssize_t n = ::pread(fd, text, sizeof text - 1, 0);
        ::close(fd);
        if (saved != EWOULDBLOCK) {
            if (error) *error = "cannot lock \"" + path + "\": " + std::strerror(saved);
            return FAILED;
        }
        if (holder_pid) *holder_pid = n > 0 ? std::strtol(text, nullptr, 10) : 0;
        return HELD_BY_OTHER;
    }
    const std::string pid = std::to_string(static_cast<long>(::getpid())) + "\n";
    if (::ftruncate(fd, 0) != 0 || ::pwrite(fd, pid.data(), pid.size(), 0) != static_cast<ssize_t>(pid.size())) {
        // The lock holds without the number; a refused run then names no process.
    }
    m_fd = fd;
    m_path = path;
    return LOCKED;
}

void FIO_FILE_LOCK::release() {
    if (m_fd < 0) return;
    // The file stays: removing it would let a third run lock a new file
    // while a second still waits on the old one.
    ::close(m_fd);
    m_fd = -1;
    m_path.clear();
}
