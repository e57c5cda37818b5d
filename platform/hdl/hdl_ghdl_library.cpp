#include "hdl/hdl_ghdl_library.h"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <map>
#include <mutex>

#include "hdl/hdl_elaborate.h"

namespace {

struct ANALYSED {
    std::string file;  // canonical path
    std::string library;  // lowercase
    long long size = -1;
    long long mtime_ns = -1;
    bool operator==(const ANALYSED&) const = default;
};

std::string canonical(const std::string& path) {
    std::error_code ec;
    std::filesystem::path p = std::filesystem::weakly_canonical(path, ec);
    return ec ? path : p.string();
}

std::string lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

ANALYSED analysed(const std::string& file, const std::string& library) {
    ANALYSED a{canonical(file), lower(library.empty() ? std::string("work") : library)};
    struct stat st;
    if (::stat(a.file.c_str(), &st) == 0) {
        a.size = static_cast<long long>(st.st_size);
        a.mtime_ns = static_cast<long long>(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec;
    }
    return a;
}

struct NOTES {
    std::mutex mutex;
    std::map<std::string, std::vector<ANALYSED>> by_folder;
};

NOTES& notes() {
    static NOTES n;
    return n;
}

}  // namespace

void hdl_ghdl_library_analyzed(const std::string& folder, const std::string& file, const std::string& library) {
    ANALYSED a = analysed(file, library);
    NOTES& n = notes();
    std::lock_guard<std::mutex> lock(n.mutex);
    n.by_folder[folder].push_back(std::move(a));
}

void hdl_ghdl_library_forget(const std::string& folder) {
    NOTES& n = notes();
    std::lock_guard<std::mutex> lock(n.mutex);
    if (folder.empty()) n.by_folder.clear();
    else n.by_folder.erase(folder);
}

std::string hdl_ghdl_library_folder_for(const std::vector<HDL_ELAB_VHDL_SOURCE>& sources) {
    if (sources.empty()) return {};
    std::vector<ANALYSED> wanted;
    for (const HDL_ELAB_VHDL_SOURCE& s : sources) {
        wanted.push_back(analysed(s.path, s.library));
        if (wanted.back().size < 0) return {};
    }
    NOTES& n = notes();
    std::lock_guard<std::mutex> lock(n.mutex);
    for (const auto& [folder, done] : n.by_folder)
        if (done == wanted && std::filesystem::is_directory(folder)) return folder;
    return {};
}
