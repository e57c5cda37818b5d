/*
 * Serves the synthesis flow with memory figures, switches and folders taken from the process and
 * the configuration. The constraint dump joins several of these: it builds the whole text in
 * memory, gets the folder from the same getter that callers use, turns the given name into a file
 * name and hands the text over for an atomic write.
 */
#include "sutil/sutil_flow_support.h"

#include <filesystem>
#include <sstream>

#include "cfg/cfg.h"
#include "fio/fio_atomic.h"
#include "mem/mem.h"
#include "msg/msg.h"
#include "ncon/cdb_constraints_base_sys.h"

namespace {

constexpr uint64_t MEGABYTE = 1024ull * 1024ull;

// One file-name component: no separators, no control characters, no
// leading dot (so neither ".." nor a hidden file).
std::string file_name_component(const std::string& name) {
    // An empty name becomes "_", so front() below has a character to look at. For example,
    // "../top:a" turns into ".._top_a" and then "_._top_a".
    std::string out = name.empty() ? std::string("_") : name;
    for (char& c : out)
        if (c == '/' || c == '\\' || static_cast<unsigned char>(c) < 0x20 || c == ':') c = '_';
    if (out.front() == '.') out.front() = '_';
    return out;
}

}  // namespace

bool sutil_print_memory_message(const std::string& label) {
    // The divisions round down, so 1572864 bytes (1.5 MB) show as 1 MB.
    return msg_local_debug("SUTIL", 1, "Memory usage %s: %llu MB virtual, %llu MB peak", label.c_str(),
                           static_cast<unsigned long long>(mem_info_get_process_current_virtual_used() / MEGABYTE),
                           static_cast<unsigned long long>(mem_info_get_process_peak_virtual_used() / MEGABYTE));
}

std::string sutil_get_synth_dump_path() { return cfg_get_string_value("synth_dump_path", "."); }

bool sutil_is_dump_constraints_ini_on() { return cfg_is_on("sutil_dump_constraints", false); }

bool sutil_dump_constraints_to_file(const std::string& name, bool before_synthesis, std::string* error) {
    std::ostringstream text;
    text << (before_synthesis ? "before synthesis" : "after synthesis") << '\n';
    for (const auto& [kind, constraints] : CDB_CONSTRAINTS_MGR::get().constraints_by_kind())
        for (size_t i = 0; i < constraints.size(); ++i)
            text << kind << ' ' << i << ' ' << constraints[i].targets.size() << ' ' << constraints[i].command << '\n';
    const std::filesystem::path folder(sutil_get_synth_dump_path());
    std::error_code ec;
    // The error code keeps this call from throwing; if the folder is still absent, the write below
    // fails and gives the result.
    std::filesystem::create_directories(folder, ec);
    const std::string file = (folder / (file_name_component(name) + ".constraints")).string();
    return fio_write_file_atomically(file, text.str(), error);
}

std::string sutil_get_tamsel_dir(const CMP_FACADE* /*facade*/, const std::string& parent_dir) {
    // The path operator adds a separator only where one is needed: on a POSIX system both "out"
    // and "out/" give "out/tmp-tamsel/".
    return (std::filesystem::path(parent_dir) / "tmp-tamsel").string() + "/";
}
