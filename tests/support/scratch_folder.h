// Scratch folders of a test process: <tmp>/<prefix><pid>/<name>, made on
// request and removed with everything in them when the process that made
// them exits (each test runs in a process of its own, so when the test
// ends). The pid keeps concurrent test processes apart.
#pragma once

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <mutex>
#include <string>
#include <system_error>
#include <vector>

namespace test_scratch {

class FOLDERS {
public:
    FOLDERS() = default;
    FOLDERS(const FOLDERS&) = delete;
    FOLDERS& operator=(const FOLDERS&) = delete;
    // A child forked by the test (a death test's) shares the list, not the
    // folders' lifetime: only their maker removes them.
    ~FOLDERS() {
        if (getpid() != m_maker) return;
        std::error_code ignored;
        for (const std::filesystem::path& folder : m_folders) std::filesystem::remove_all(folder, ignored);
    }
    void add(const std::filesystem::path& folder) {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (std::find(m_folders.begin(), m_folders.end(), folder) == m_folders.end()) m_folders.push_back(folder);
    }

private:
    const pid_t m_maker = getpid();
    std::mutex m_mutex;
    std::vector<std::filesystem::path> m_folders;
};

inline FOLDERS& folders() {
    static FOLDERS made;
    return made;
}

// <tmp>/<prefix><pid>/<name>, created; <tmp>/<prefix><pid> goes when the
// process exits.
inline std::filesystem::path dir(const std::string& prefix, const std::string& name) {
    const std::filesystem::path own = std::filesystem::temp_directory_path() / (prefix + std::to_string(getpid()));
    folders().add(own);
    std::filesystem::path d = own / name;
    std::filesystem::create_directories(d);
    return d;
}

}  // namespace test_scratch
