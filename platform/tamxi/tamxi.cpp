/*
 * Routes a design file to the IP generator registered for its suffix and records the outcome in
 * the current command record. Registrations, the current record, the project settings and the
 * library-list flag are process-wide and share one mutex. A generation copies what it needs under
 * the lock, runs the generator outside it, and then either returns the parameters or posts an
 * error and marks the record. Generators therefore have to be registered, and the record set,
 * before processing starts.
 */
#include "tamxi/tamxi.h"

#include <algorithm>
#include <filesystem>
#include <mutex>

#include "gen/gen.h"
#include "mirv/mirv.h"
#include "msg/msg.h"

namespace {

// The suffix identifies an entry, and registration keeps it unique; fn may be empty.
struct GENERATOR {
    std::string suffix;  // lower case
    std::string name;
    TAMXI_GENERATOR_FN fn;
};

// Guards all the globals below.
std::mutex g_mutex;
std::shared_ptr<TAMXI_COMMAND_INFO> g_current;
std::vector<GENERATOR> g_generators;
bool g_dll_list_initialized = false;
TAMXI_PROJECT_SETTINGS g_project;

bool ends_with(const std::string& text, const std::string& suffix) {
    return text.size() >= suffix.size() && text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// The generator registered for a design file; the longest suffix wins.
const GENERATOR* find_generator(const std::string& path) {
    // The caller must hold g_mutex and use the result only while holding it: the pointer leads
    // into g_generators, where a later registration or clear can invalidate it.
    std::string p = gen_tolower(path);
    const GENERATOR* best = nullptr;
    // With ".v" and ".ip.v" registered, "a.ip.v" goes to ".ip.v" whatever the registration order.
    // Two matches of equal length cannot occur, because they would be the same suffix.
    for (const GENERATOR& g : g_generators)
        if (ends_with(p, g.suffix) && (!best || g.suffix.size() > best->suffix.size())) best = &g;
    return best;
}

void post_error(const char* stored, const std::vector<MSG_ARG>& args) {
    auto* m = new MSG_E;
    m->fill_args(stored, args);
    msg_post(m);
}

}  // namespace

void TAMXI_COMMAND_INFO::update_memory_init_file_to_absolute_path(const char* src_text, const char* src_text_as_given) {
    if (m_memory_init_file.empty()) return;
    std::filesystem::path mif(m_memory_init_file);
    if (mif.is_absolute()) return;
    const char* src = src_text ? src_text : src_text_as_given;
    std::filesystem::path base = src ? std::filesystem::path(src).parent_path() : std::filesystem::path();
    // A source such as "top.v" has no directory part, so the current directory serves as base.
    if (base.empty()) base = std::filesystem::current_path();
    else if (base.is_relative()) base = std::filesystem::absolute(base);
    // Source "/p/rtl/top.v" with "../init/a.mif" gives "/p/init/a.mif". The normalisation works on
    // the text alone, so the file need not exist.
    m_memory_init_file = (base / mif).lexically_normal().string();
}

std::string TAMXI_COMMAND_INFO::get_zek_verification_tcl(const std::string& instance_name) const {
    for (const auto& [inst, tcl] : m_verification_tcl)
        if (inst == instance_name) return tcl;
    return {};
}

// An existing entry is overwritten, which keeps one script per instance and lets the getter stop
// at its first match.
void TAMXI_COMMAND_INFO::set_verification_tcl(const std::string& instance_name, const std::string& tcl) {
    for (auto& entry : m_verification_tcl)
        if (entry.first == instance_name) {
            entry.second = tcl;
            return;
        }
    m_verification_tcl.emplace_back(instance_name, tcl);
}

void tamxi_set_command_info(std::shared_ptr<TAMXI_COMMAND_INFO> info) {
    std::lock_guard<std::mutex> lock(g_mutex);
    g_current = std::move(info);
}

std::shared_ptr<TAMXI_COMMAND_INFO> tamxi_get_command_info() {
    std::lock_guard<std::mutex> lock(g_mutex);
    // The returned shared pointer keeps the record alive even if another one is set meanwhile. The
    // lock covers the pointer, not the record's fields.
    return g_current;
}

bool tamxi_init_project_settings(const CMP_FACADE* facade, bool keep_existing) {
    if (facade == nullptr) return false;
    std::lock_guard<std::mutex> lock(g_mutex);
    // After a clear the initialized flag is false again, so the settings are then taken even with
    // keep_existing.
    if (keep_existing && g_project.initialized) return true;
    g_project.initialized = true;
    g_project.family = static_cast<int>(facade->get_device_family());
    g_project.part = static_cast<int>(facade->get_device_part());
    g_project.project = facade->get_project_name();
    g_project.revision = facade->get_revision_name();
    return true;
}

TAMXI_PROJECT_SETTINGS tamxi_get_project_settings() {
    std::lock_guard<std::mutex> lock(g_mutex);
    // Returned by value, so the caller's copy is unaffected by later changes.
    return g_project;
}

void tamxi_clear_project_settings() {
    std::lock_guard<std::mutex> lock(g_mutex);
    g_project = TAMXI_PROJECT_SETTINGS();
}

void tamxi_init_dll_list_path() {
    std::lock_guard<std::mutex> lock(g_mutex);
    g_dll_list_initialized = true;
}

bool tamxi_dll_list_path_initialized() {
    std::lock_guard<std::mutex> lock(g_mutex);
    return g_dll_list_initialized;
}

bool tamxi_relevant(const std::string& path) {
    std::lock_guard<std::mutex> lock(g_mutex);
    // An entry without a function also counts as relevant; tamxi_process then reports that IP as
    // unavailable.
    return !path.empty() && find_generator(path) != nullptr;
}

void tamxi_register_generator(const std::string& suffix, const std::string& generator_name, TAMXI_GENERATOR_FN fn) {
    std::lock_guard<std::mutex> lock(g_mutex);
    // Stored in lower case to match the lowered path in find_generator. Registering the same
    // suffix again replaces the name and function in place.
    std::string key = gen_tolower(suffix);
    for (GENERATOR& g : g_generators)
        if (g.suffix == key) {
            g.name = generator_name;
            g.fn = std::move(fn);
            return;
        }
    g_generators.push_back({key, generator_name, std::move(fn)});
}

void tamxi_clear_generators() {
    std::lock_guard<std::mutex> lock(g_mutex);
    g_generators.clear();
}

std::unique_ptr<std::vector<TAMXI_PARAMETER_ENTRY>> tamxi_process(const std::string& path, const TAMXI_INFO& info) {
    // Copies are taken so that the generator runs unlocked. The mutex is not recursive, so a
    // generator calling a function here that locks it would otherwise block itself, and the copy
    // also survives a concurrent clear.
    GENERATOR gen;
    std::shared_ptr<TAMXI_COMMAND_INFO> current;
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        const GENERATOR* g = find_generator(path);
        if (g) gen = *g;
        current = g_current;
    }
    // Each failure path posts its own error first, then ends here with the record marked and a
    // null result.
    auto fail = [&]() {
        if (current) current->set_generator_error(true);
        return std::unique_ptr<std::vector<TAMXI_PARAMETER_ENTRY>>();
    };
    // The suffix is still empty when the lookup found nothing.
    if (gen.suffix.empty()) {
        post_error("No IP generator handles design file \"%1!s!\": IP \"%2!s!\" cannot be generated/ETAMXI_NO_GENERATOR",
                   {MSG_BASE::to_arg(path), MSG_BASE::to_arg(info.entity_name)});
        return fail();
    }
    if (!gen.fn) {
        post_error("IP generator \"%1!s!\" is not available on this platform: IP \"%2!s!\" of design file \"%3!s!\" "
                   "cannot be generated/ETAMXI_GENERATOR_NOT_AVAILABLE",
                   {MSG_BASE::to_arg(gen.name), MSG_BASE::to_arg(info.entity_name), MSG_BASE::to_arg(path)});
        return fail();
    }
    std::error_code ec;
    if (!info.directory.empty()) std::filesystem::create_directories(info.directory, ec);
    // The code stays clear when no directory was given or the directory already exists.
    if (ec) {
        post_error("IP generator \"%1!s!\" cannot create directory \"%2!s!\" for IP \"%3!s!\"/ETAMXI_DIRECTORY",
                   {MSG_BASE::to_arg(gen.name), MSG_BASE::to_arg(info.directory), MSG_BASE::to_arg(info.entity_name)});
        return fail();
    }
    std::vector<std::string> files;
    auto params = std::make_unique<std::vector<TAMXI_PARAMETER_ENTRY>>();
    if (!gen.fn(path, info, files, *params)) {
        post_error("IP generator \"%1!s!\" failed to generate IP \"%2!s!\"/ETAMXI_GENERATION_FAILED",
                   {MSG_BASE::to_arg(gen.name), MSG_BASE::to_arg(info.entity_name)});
        return fail();
    }
    // The record is optional: without one the parameters are still returned. Files are recorded
    // only after success, so those listed by a failed generator are dropped.
    if (current) {
        current->set_dll_name(gen.name);
        current->set_generated_ip(true);
        for (const std::string& f : files) current->add_generated_file(f);
    }
    return params;
}
