// Files that are read together, replaced together: the forms of one report
// (text, HTML, CSV, XML) must all be of one run. Each new file is written
// whole beside its target under a staging name, and a journal naming the
// targets beside them under a temporary name; once every one is on disk the
// journal takes its name, the staged files are renamed over their targets,
// and the journal goes. A process killed before the journal is named leaves
// every target as it was; one killed after it leaves a journal that
// fio_complete_files_together finishes, so every target ends up new.
//
// And the lock a run holds on a folder for as long as it lives.
#pragma once

#include <string>
#include <vector>

struct FIO_GROUP_FILE {
    std::string path;
    std::string content;
};

// Replaces every file of the group, finishing an earlier pending group of the
// same journal first; false with the reason (naming the file) when a file
// cannot be written or a folder stands where a target should, the targets
// then as they were and nothing staged left behind.
bool fio_replace_files_together(const std::string& journal, const std::vector<FIO_GROUP_FILE>& files,
                                std::string* error);
// Finishes the replacement a killed process left behind that journal (does
// nothing without one); false with the reason when a rename fails.
bool fio_complete_files_together(const std::string& journal, std::string* error);
// The staging name of a target (a hidden file beside it).
std::string fio_group_staging_path(const std::string& path);

// An exclusive lock on a file (made when missing), held until the object
// goes or the process ends, however it ends. The holder's process id is
// written into the file, so that a refused caller can name it.
class FIO_FILE_LOCK {
public:
    FIO_FILE_LOCK() = default;
    ~FIO_FILE_LOCK() { release(); }
    FIO_FILE_LOCK(const FIO_FILE_LOCK&) = delete;
    FIO_FILE_LOCK& operator=(const FIO_FILE_LOCK&) = delete;

    enum RESULT { LOCKED, HELD_BY_OTHER, FAILED };
    // Takes the lock without waiting. HELD_BY_OTHER sets *holder_pid to the
    // holder's process id (0 when it has not written it yet); FAILED sets
    // *error naming the file.
    RESULT acquire(const std::string& path, long* holder_pid, std::string* error);
    void release();
    bool held() const { return m_fd >= 0; }
    const std::string& path() const { return m_path; }

private:
    int m_fd = -1;
    std::string m_path;
};
