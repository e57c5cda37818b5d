#include "hdl/hdl_ghdl_library.h"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <filesystem>
#include <future>
#include <map>
#include <mutex>

#include "gen/gen.h"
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

ANALYSED analysed(const std::string& file, const std::string& library) {
    ANALYSED a{canonical(file), gen_tolower(library.empty() ? std::string("work") : library)};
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

// A ghdl run and how long it took.
struct TIMED_RUN {
    IPC_RESULT process;
    double seconds = 0;
};

struct CONVERSION {
    std::vector<ANALYSED> files;  // as they were when it started
    std::string entity;           // lowercase
    std::string library;          // lowercase, as ghdl takes it
    std::future<TIMED_RUN> result;
};

// The started conversions by folder, and those no elaboration will take,
// left to end on their own (ghdl ends with the process at the latest): no
// one waits for them. The table is never destroyed, so that a conversion
// still under way when the process ends is not waited for either; its
// thread touches nothing the process's end destroys.
struct CONVERSIONS {
    std::mutex mutex;
    std::map<std::string, CONVERSION> by_folder;
    std::vector<CONVERSION> abandoned;
};

CONVERSIONS& conversions() {
    static CONVERSIONS* c = new CONVERSIONS;
    return *c;
}

// Drops the conversions of a folder ("": of every folder); those abandoned
// before that have ended go.
void abandon_conversions(const std::string& folder) {
    CONVERSIONS& c = conversions();
    std::lock_guard<std::mutex> lock(c.mutex);
    std::erase_if(c.abandoned, [](const CONVERSION& a) {
        return a.result.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
    });
    for (auto it = c.by_folder.begin(); it != c.by_folder.end();) {
        if (!folder.empty() && it->first != folder) {
            ++it;
            continue;
        }
        c.abandoned.push_back(std::move(it->second));
        it = c.by_folder.erase(it);
    }
}

bool vhdl_extension(const std::string& path) {
    std::string ext = std::filesystem::path(path).extension().string();
    return ext == ".vhd" || ext == ".vhdl";
}

bool holds_a_library(const std::string& folder) {
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(folder, ec))
        if (e.path().extension() == ".cf") return true;
    return false;
}

// The files of one run of ghdl, unchanged when it starts; false when they
// are not all of one library with a VHDL file extension.
bool one_library_of_vhdl_files(const std::vector<HDL_ELAB_VHDL_SOURCE>& files, std::vector<ANALYSED>* out) {
    for (const HDL_ELAB_VHDL_SOURCE& f : files) {
        out->push_back(analysed(f.path, f.library));
        if (out->back().size < 0 || out->back().library != out->front().library || !vhdl_extension(f.path))
            return false;
    }
    return !out->empty();
}

TIMED_RUN run_ghdl(const std::vector<std::string>& args, double time_limit_seconds) {
    auto t0 = std::chrono::steady_clock::now();
    IPC_TOOL_RUNNER runner(time_limit_seconds);
    TIMED_RUN r{runner.run(IPC_TOOL_GHDL, args).process};
    r.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    return r;
}

}  // namespace

std::vector<std::string> hdl_ghdl_arguments(const std::string& command, const std::string& folder,
                                            const std::string& library) {
    return {command, "--std=08", "-fsynopsys", "-frelaxed", "--workdir=" + folder, "-P" + folder, "--work=" + library};
}

void hdl_ghdl_library_analyzed(const std::string& folder, const std::string& file, const std::string& library) {
    ANALYSED a = analysed(file, library);
    NOTES& n = notes();
    std::lock_guard<std::mutex> lock(n.mutex);
    n.by_folder[folder].push_back(std::move(a));
}

void hdl_ghdl_library_forget(const std::string& folder) {
    {
        NOTES& n = notes();
        std::lock_guard<std::mutex> lock(n.mutex);
        if (folder.empty()) n.by_folder.clear();
        else n.by_folder.erase(folder);
    }
    abandon_conversions(folder);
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

void hdl_ghdl_library_start_top_conversion(const std::string& folder, const std::vector<HDL_ELAB_VHDL_SOURCE>& files,
                                           const std::string& top, double time_limit_seconds) {
    CONVERSION conversion{{}, gen_tolower(top), {}, {}};
    if (top.empty() || !one_library_of_vhdl_files(files, &conversion.files) || holds_a_library(folder)) return;
    conversion.library = conversion.files.front().library;
    {
        NOTES& n = notes();
        std::lock_guard<std::mutex> lock(n.mutex);
        if (n.by_folder.count(folder)) return;
    }
    // ghdl reads no library of its work folder here: an empty one of its
    // own stands for the analysis folder, which the analysis is writing.
    const std::string work = folder + "/top_conversion";
    std::error_code ec;
    std::filesystem::create_directories(work, ec);
    if (ec) return;
    if (!ipc_tool_installed(IPC_TOOL_GHDL)) return;
    std::vector<std::string> args = hdl_ghdl_arguments("--synth", work, conversion.library);
    args.push_back("--out=verilog");
    for (const HDL_ELAB_VHDL_SOURCE& f : files) args.push_back(f.path);
    args.push_back("-e");
    args.push_back(conversion.entity);
    CONVERSIONS& c = conversions();
    std::lock_guard<std::mutex> lock(c.mutex);
    if (c.by_folder.count(folder)) return;
    conversion.result = std::async(std::launch::async, run_ghdl, std::move(args), time_limit_seconds);
    c.by_folder.emplace(folder, std::move(conversion));
}

bool hdl_ghdl_library_take_top_conversion(const std::string& folder, const std::string& entity,
                                          const std::string& library, double time_limit_seconds, IPC_TOOL_RESULT* run) {
    CONVERSION conversion;
    {
        NOTES& n = notes();
        CONVERSIONS& c = conversions();
        std::scoped_lock lock(n.mutex, c.mutex);
        auto it = c.by_folder.find(folder);
        if (it == c.by_folder.end()) return false;
        auto held = n.by_folder.find(folder);
        bool same = it->second.entity == entity && it->second.library == gen_tolower(library) &&
                    held != n.by_folder.end() && held->second == it->second.files;
        if (!same) return false;
        conversion = std::move(it->second);
        c.by_folder.erase(it);
    }
    TIMED_RUN done = conversion.result.get();
    bool in_time = time_limit_seconds <= 0 || done.seconds <= time_limit_seconds;
    if (!done.process.ok() || !done.process.err.empty() || !in_time) return false;
    run->tool = IPC_TOOL_GHDL;
    run->installed = true;
    run->process = std::move(done.process);
    run->diagnostics.clear();  // it wrote none
    return true;
}
