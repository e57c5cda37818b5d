// Writing files whole or not at all, and scratch folders.
//
// Every writer of a file a user or a later run reads (design database,
// netlist dumps, reports) goes through FIO_ATOMIC_FILE: the content goes to
// a temporary file beside the target, is flushed and synced, and only then
// renamed over the target. A failure at any point leaves the previous file
// as it was and removes the temporary file; the error names the target.
#pragma once

#include <cstdio>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <string_view>

class FIO_ATOMIC_FILE {
public:
    explicit FIO_ATOMIC_FILE(std::string path);
    ~FIO_ATOMIC_FILE();  // discards the temporary file unless committed
    FIO_ATOMIC_FILE(const FIO_ATOMIC_FILE&) = delete;
    FIO_ATOMIC_FILE& operator=(const FIO_ATOMIC_FILE&) = delete;

    // Creates the temporary file beside the target.
    bool open(std::string* error);
    // The temporary file, open for binary writing (null before open).
    std::FILE* file() const { return m_file; }
    // A stream over file(); what it buffers goes out at commit.
    std::ostream& stream();
    // Flushes, syncs, closes and renames over the target.
    bool commit(std::string* error);
    // Closes and removes the temporary file; the target is untouched.
    void discard();
    const std::string& path() const { return m_path; }
    // The temporary file's name, for a writer that fills it by name (a
    // database); "" before open and after commit or discard.
    const std::string& temp_path() const { return m_tmp; }

private:
    bool fail(std::string* error, const std::string& why);

    std::string m_path;
    std::string m_tmp;
    std::FILE* m_file = nullptr;
    std::unique_ptr<std::streambuf> m_buf;
    std::unique_ptr<std::ostream> m_stream;
};

// The whole content at once.
bool fio_write_file_atomically(const std::string& path, std::string_view content, std::string* error);
// Content from a writer function; a false answer (with *error set) discards.
bool fio_write_file_atomically(const std::string& path,
                               const std::function<bool(std::ostream&, std::string*)>& write, std::string* error);

// Removes the temporary files that writes cut short by a killed process
// left beside their targets ("<target>.tmpXXXXXX", and the journal of a
// database filled under that name) in the folder, and in
// its subfolders when recursive. Only for a folder no other process writes
// at the time (a project this process holds the lock of). The count removed.
size_t fio_remove_abandoned_temporary_files(const std::string& folder, bool recursive);

// This run's folder under the temporary folder ($TMPDIR or the like when
// set; else the in-memory /dev/shm when it has room, else /tmp):
// "<tmp>/torvane-<uid>/torvane-run-XXXXXX" (directly under <tmp> when
// the user's private folder "torvane-<uid>" cannot be had), holding every
// scratch folder of the process. A lock held on a file in it for as long as
// the process lives lets the first use in a later run remove the folders of
// runs that were killed; a normal exit removes it. "" with *error when it
// cannot be made.
// Making it also removes the folders of killed runs under the other
// temporary folders a run may have used (the in-memory one, /tmp, the
// folders the temporary-folder variables name), so that a run killed with
// one setting is cleaned up by the next whatever its setting.
std::string fio_run_temp_folder(std::string* error = nullptr);

// What a scratch folder takes of its file system: the bytes its files
// occupy (the blocks they hold, so a file with freed ranges counts what it
// keeps), the file system's size and what is still free there.
struct FIO_SCRATCH_USE {
    unsigned long long used = 0;
    unsigned long long size = 0;
    unsigned long long available = 0;
};
// False when the folder's file system cannot be asked.
bool fio_scratch_use(const std::string& folder, FIO_SCRATCH_USE* use);

// Frees the bytes [from, to) of a file another process may still be
// writing (a tool's log): its size stays, the range reads as zeros and
// takes no room. False when the file system cannot do that.
bool fio_free_file_range(const std::string& path, unsigned long long from, unsigned long long to);

// A scratch folder in this run's temporary folder (fio_run_temp_folder),
// removed with everything in it when the object goes.
class FIO_TEMP_DIR {
public:
    FIO_TEMP_DIR() = default;
    ~FIO_TEMP_DIR();
    FIO_TEMP_DIR(FIO_TEMP_DIR&& other) noexcept : m_path(std::move(other.m_path)) { other.m_path.clear(); }
    FIO_TEMP_DIR& operator=(FIO_TEMP_DIR&& other) noexcept;
    FIO_TEMP_DIR(const FIO_TEMP_DIR&) = delete;
    FIO_TEMP_DIR& operator=(const FIO_TEMP_DIR&) = delete;

    // Creates "<tmp>/<prefix>XXXXXX"; false with *error naming the folder.
    bool create(const std::string& prefix, std::string* error);
    const std::string& path() const { return m_path; }
    bool valid() const { return !m_path.empty(); }

private:
    std::string m_path;
};
