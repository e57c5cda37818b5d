#include "mirv/project_settings.h"

#include <unistd.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <vector>

#include "acf/acf.h"
#include "acf/acf_manager.h"
#include "fio/fio_atomic.h"
#include "fio/fio_group.h"
#include "gen/gen.h"
#include "hdb/hdb.h"
#include "mirv/mirv.h"
#include "mirv/mirv_reports.h"
#include "msg/msg.h"
#include "tarn/tarn.h"
#include "tarn/tarn_checks.h"

namespace fs = std::filesystem;

namespace {

std::string trim(const std::string& s) {
    size_t b = 0, e = s.size();
    while (b < e && std::isspace(static_cast<unsigned char>(s[b]))) ++b;
    while (e > b && std::isspace(static_cast<unsigned char>(s[e - 1]))) --e;
    return s.substr(b, e - b);
}

// Splits "a : b : c" at " : "-style colons (a colon with a blank on either
// side), so Windows-style "C:\x" and bus names "q[3:0]" stay whole.
std::vector<std::string> split_fields(const std::string& v) {
    std::vector<std::string> out;
    std::string cur;
    for (size_t i = 0; i < v.size(); ++i) {
        bool sep = v[i] == ':' && ((i > 0 && v[i - 1] == ' ') || (i + 1 < v.size() && v[i + 1] == ' '));
        if (sep) {
            out.push_back(trim(cur));
            cur.clear();
        } else {
            cur += v[i];
        }
    }
    out.push_back(trim(cur));
    return out;
}

// A line without its comment: a '#' at its start or after a blank begins
// one, so that "family = Fenwyr   # the device family" reads as Fenwyr while
// a '#' inside a word (an escaped name "\\q#1 ") stays.
std::string strip_comment(const std::string& line) {
    for (size_t i = 0; i < line.size(); ++i)
        if (line[i] == '#' && (i == 0 || line[i - 1] == ' ' || line[i - 1] == '\t')) return line.substr(0, i);
    return line;
}

struct PENDING {
    HDB_CREATE_ASGN_INFO info;
};

// A source-file setting: the path taken relative to the project folder.
void set_source_file(HDB_CREATE_ASGN_INFO& info, const std::string& file, const std::string& dir) {
    fs::path path(file);
    if (path.is_relative()) path = fs::path(dir) / path;
    info.variable = ACF_VARIABLE_TYPE_SOURCE_FILE;
    info.value = path.lexically_normal().string();
}

// The families a project can name, for the error on one it cannot.
std::string synthesizable_families() {
    std::string out;
    for (const DEV_FAMILY_INFO& f : dev_family_table()) {
        if (f.family == DEV_FAMILY_GENERIC) continue;
        if (!out.empty()) out += ", ";
        out += f.user_name;
    }
    return out;
}

}  // namespace

bool mirv_read_project_settings(const std::string& text, const std::string& file, const std::string& dir,
                                HDB_NAMESPACE* ns, std::string* error, std::string* netlist_file) {
    std::vector<PENDING> out;
    std::string netlist;
    std::istringstream in(text);
    std::string line;
    int lineno = 0;
    auto fail = [&](const std::string& why) {
        if (error) *error = file + ":" + std::to_string(lineno) + ": " + why;
        return false;
    };
    while (std::getline(in, line)) {
        ++lineno;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        std::string t = trim(strip_comment(line));
        if (t.empty()) continue;
        size_t eq = t.find('=');
        if (eq == std::string::npos) return fail("expected \"key = value\", found \"" + t + "\"");
        std::string key = gen_tolower(trim(t.substr(0, eq)));
        std::string value = trim(t.substr(eq + 1));
        if (value.empty()) return fail("setting \"" + key + "\" has no value");
        PENDING p;
        p.info.section_kind = ACF_SECTION_TYPE_GLOBAL;
        p.info.origin = file + ":" + std::to_string(lineno);
        std::vector<std::string> f = split_fields(value);
        if (key == "family") {
            if (!dstr_get_dev_family_enum_by_string(value))
                return fail("unknown device family \"" + value + "\"; the families are " + synthesizable_families());
            p.info.variable = ACF_VARIABLE_TYPE_FAMILY;
            p.info.value = value;
        } else if (key == "device") {
            if (!dev_find_part_by_name(value)) return fail("unknown device \"" + value + "\"");
            p.info.variable = ACF_VARIABLE_TYPE_DEVICE;
            p.info.value = value;
        } else if (key == "top") {
            p.info.variable = ACF_VARIABLE_TYPE_ROOT;
            p.info.value = value;
        } else if (key == "source") {
            if (f.size() > 2 || f[0].empty()) return fail("expected \"source = FILE [: LIBRARY]\"");
            set_source_file(p.info, f[0], dir);
            if (f.size() == 2) p.info.add_argument(ACF_ARGUMENT_TYPE_LIBRARY, f[1]);
        } else if (key == "partition" || key == "temporary_partition") {
            if (f.size() != 2 || f[0].empty() || f[1].empty())
                return fail("expected \"" + key + " = NAME : |INSTANCE|PATH\"");
            // The name is a folder of the design database: one that cannot be
            // is refused here, at its line, before anything is analyzed.
            if (std::string fault = tarn_partition_name_fault(f[0]); !fault.empty())
                return fail("partition name \"" + f[0] + "\" " + fault +
                            "; a partition name names a folder of the design database and cannot hold "
                            "/ \\ | : * ? \" < >, control characters or \"..\": rename the partition");
            p.info.variable = ACF_VARIABLE_TYPE_PARTITION;
            p.info.value = f[0];
            p.info.target = f[1];
            // A temporary partition is elaborated on its own and dissolved
            // into its parent by uniquify.
            if (key == "temporary_partition") p.info.flags |= 1u << HDB_ASSIGNMENT::FLAG_SYSTEM_MADE;
        } else if (key == "parameter") {
            if (f.size() != 2 || f[0].empty()) return fail("expected \"parameter = NAME : VALUE\"");
            p.info.variable = ACF_VARIABLE_TYPE_RTL_PARAMETER;
            p.info.is_parameter = true;
            p.info.parameter_name = f[0];
            p.info.value = f[1];
        } else if (key == "assign") {
            if (f.size() != 3 || f[0].empty()) return fail("expected \"assign = VARIABLE : |TARGET|PATH : VALUE\"");
            int var = acf_user_name_to_variable_type_enum(f[0]);
            if (var == ACF_VARIABLE_TYPE_NONE) return fail("unknown assignment \"" + f[0] + "\"");
            p.info.variable = var;
            p.info.target = f[1];
            p.info.value = f[2];
        } else if (key == "entity_assign") {
            // Entity assignment: every instance of ENTITY (of LIBRARY when given)
            // gets the setting, on TARGET below it when given.
            if (f.size() != 5 || f[0].empty() || f[2].empty())
                return fail("expected \"entity_assign = ENTITY : LIBRARY : VARIABLE : TARGET : VALUE\"");
            int var = acf_user_name_to_variable_type_enum(f[2]);
            if (var == ACF_VARIABLE_TYPE_NONE) return fail("unknown assignment \"" + f[2] + "\"");
            p.info.variable = var;
            p.info.entity = f[0];
            p.info.section_kind = ACF_SECTION_TYPE_INSTANCE;
            if (!f[1].empty()) p.info.add_argument(ACF_ARGUMENT_TYPE_LIBRARY, f[1]);
            p.info.target = f[3];
            p.info.value = f[4];
        } else if (key == "default_parameter") {
            if (f.size() != 2 || f[0].empty()) return fail("expected \"default_parameter = NAME : VALUE\"");
            p.info.section_kind = ACF_SECTION_TYPE_ENTITY;  // kind 11: the design's default parameters
            p.info.variable = ACF_VARIABLE_TYPE_PARAMETER;
            p.info.is_parameter = true;
            p.info.parameter_name = f[0];
            p.info.value = f[1];
        } else if (key == "rtl_parameter") {
            // The value stays as written; the partition import checks it.
            if (f.size() != 2 || f[0].empty()) return fail("expected \"rtl_parameter = |PARTITION|PATH : NAME=VALUE\"");
            p.info.variable = ACF_VARIABLE_TYPE_RTL_PARAMETER;
            p.info.target = f[0];
            p.info.value = f[1];
        } else if (key == "netlist") {
            fs::path path(value);
            netlist = (path.is_relative() ? fs::path(dir) / path : path).lexically_normal().string();
            continue;
        } else {
            return fail("unknown setting \"" + key + "\" (known: family, device, top, source, partition, temporary_partition, parameter, assign, entity_assign, default_parameter, rtl_parameter, netlist)");
        }
        out.push_back(std::move(p));
    }
    HDB_SECTION* g = ns->get_global_section();
    for (PENDING& p : out) {
        // One value per project-wide setting: a later line replaces an earlier one.
        bool single = p.info.variable == ACF_VARIABLE_TYPE_FAMILY || p.info.variable == ACF_VARIABLE_TYPE_DEVICE ||
                      p.info.variable == ACF_VARIABLE_TYPE_ROOT;
        if (single)
            if (HDB_ASSIGNMENT* a = g->find_assignment(p.info.variable)) g->destroy_assignment(a);
        g->create_assignment(p.info);
    }
    mirv_register_source_files(ns);
    if (netlist_file) *netlist_file = netlist;
    return true;
}

void mirv_add_source_file(HDB_NAMESPACE* ns, const std::string& file, const std::string& dir,
                          const std::string& origin) {
    HDB_CREATE_ASGN_INFO info;
    info.section_kind = ACF_SECTION_TYPE_GLOBAL;
    info.origin = origin;
    set_source_file(info, file, dir);
    ns->get_global_section()->create_assignment(info);
    mirv_register_source_files(ns);
}

bool mirv_check_source_files_exist(HDB_NAMESPACE* ns, std::string* error) {
    for (const auto& a : ns->get_global_section()->all_assignments()) {
        const HDB_CREATE_ASGN_INFO& info = a->info();
        if (info.variable != ACF_VARIABLE_TYPE_SOURCE_FILE) continue;
        std::error_code ec;
        if (fs::exists(info.value, ec)) continue;
        if (error)
            *error = (info.origin.empty() ? std::string() : info.origin + ": ") + "source file \"" + info.value +
                     "\" does not exist; correct its name or remove it";
        return false;
    }
    return true;
}

void mirv_register_source_files(HDB_NAMESPACE* ns) {
    for (const auto& a : ns->get_global_section()->all_assignments()) {
        const HDB_CREATE_ASGN_INFO& info = a->info();
        if (info.variable != ACF_VARIABLE_TYPE_SOURCE_FILE || ns->find_source_file(info.value)) continue;
        HDB_SOURCE_FILE* f = ns->create_source_file(info.value, HDB_SOURCE_FILE::path_to_file_type(info.value));
        if (!f) continue;
        f->set_unmodified_filename(info.value);
        for (const auto& [kind, value] : info.arguments)
            if (kind == ACF_ARGUMENT_TYPE_LIBRARY) f->set_argument_value(ACF_ARGUMENT_TYPE_LIBRARY, value);
    }
}

namespace {

// Settings files are short text; anything far larger is not one.
constexpr std::uintmax_t max_settings_bytes = 64u << 20;

// The text of the settings file: a regular file of sensible size, else an
// error saying what to do.
bool read_settings_file(const fs::path& file, std::string* text, std::string* error) {
    std::error_code ec;
    const fs::file_status st = fs::status(file, ec);
    if (!fs::exists(st)) {
        *error = "Cannot open project settings file \"" + file.string() + "\"; create it (see README)";
        return false;
    }
    if (!fs::is_regular_file(st)) {
        *error = "Project settings file \"" + file.string() +
                 "\" is not a regular file; make it a text file of \"key = value\" lines (see README)";
        return false;
    }
    if (fs::file_size(file, ec) > max_settings_bytes) {
        *error = "Project settings file \"" + file.string() + "\" is larger than 64 MB; it is not a settings file";
        return false;
    }
    std::ifstream in(file, std::ios::binary);
    std::stringstream buf;
    buf << in.rdbuf();
    if (!in.good() && !in.eof()) {
        *error = "Cannot read project settings file \"" + file.string() + "\"";
        return false;
    }
    *text = buf.str();
    return true;
}

// Synthesis needs a device family: the settings name one ...
bool check_family_named(const fs::path& file, HDB_NAMESPACE* ns, std::string* error) {
    if (ns->get_global_section()->find_assignment(ACF_VARIABLE_TYPE_FAMILY)) return true;
    *error = file.string() + ": no \"family\" setting; add a line such as \"family = Fenwyr\" (see README)";
    return false;
}

// ... and not the placeholder family, which has no device cells to map to.
bool check_family_synthesizable(const fs::path& file, DEV_FAMILY_ENUM family, std::string* error) {
    if (family != DEV_FAMILY_GENERIC) return true;
    *error = file.string() + ": family \"" + dstr_get_user_string(family) +
             "\" has no device cells and cannot be synthesized; name a device family such as Fenwyr (see README)";
    return false;
}

// Without a "device" setting the family's first device is synthesized for:
// the run says which, and how to choose another.
void post_device_chosen(MIRV_FRAMEWORK* fw) {
    const DEV_PART_INFO* part = dev_find_part(fw->get_facade()->get_device_part());
    if (part == nullptr) return;
    std::string others;
    for (const DEV_PART_INFO& p : dev_part_table())
        if (p.family == part->family && p.part != part->part &&
            !DEV_PART_MANAGER::test_part_trait_of(p.part, DEV_PART_TRAIT_NOT_SUPPORTED_BY_SYNTHESIS))
            others += std::string(others.empty() ? "" : ", ") + p.name;
    MSG_I message;
    message.fill("No \"device\" setting: synthesizing for %1!s!, the first device of family %2!s!; add a line "
                 "\"device = NAME\" to torvane.settings to choose %3!s!/IMIRV_DEVICE_CHOSEN",
                 std::string(part->name), dstr_get_user_string(part->family),
                 others.empty() ? std::string("it") : "another (" + others + ")");
    message.post();
}

// The project's name: the last component of the resolved folder, so that
// "." or "rtl/.." name the folder itself.
std::string project_name_of(const std::string& dir) {
    std::error_code ec;
    fs::path resolved = fs::weakly_canonical(fs::absolute(dir), ec);
    if (ec) resolved = fs::absolute(dir).lexically_normal();
    std::string name = resolved.filename().string();
    if (name.empty() || name == "." || name == "..") name = resolved.parent_path().filename().string();
    return name.empty() ? std::string("project") : name;
}

}  // namespace

namespace {

// The lock this process holds on the project it has open.
std::unique_ptr<FIO_FILE_LOCK>& project_lock() {
    static std::unique_ptr<FIO_FILE_LOCK> lock;
    return lock;
}

// One run at a time per project: two runs would write each other's design
// database, messages and reports. The lock lives as long as the process (or
// until another project is opened), and goes with it however it ends.
// for_parent: set when the lock is the parent process's, whose helper
// (parallel synthesis) this process is.
bool lock_project(const std::string& dir, std::string* error, bool* for_parent) {
    std::error_code ec;
    const fs::path db = fs::path(dir) / "tv_db";
    fs::create_directories(db, ec);
    const std::string path = (db / MIRV_PROJECT_LOCK_FILE).string();
    std::unique_ptr<FIO_FILE_LOCK>& held = project_lock();
    if (held && fs::equivalent(held->path(), path, ec)) return true;
    auto lock = std::make_unique<FIO_FILE_LOCK>();
    long holder = 0;
    std::string reason;
    switch (lock->acquire(path, &holder, &reason)) {
    case FIO_FILE_LOCK::LOCKED: held = std::move(lock); return true;
    case FIO_FILE_LOCK::HELD_BY_OTHER:
        // A helper process of the run that holds the lock (parallel
        // synthesis) works for that run.
        if (holder > 0 && holder == static_cast<long>(getppid())) {
            *for_parent = true;
            return true;
        }
        *error = "Another run" + (holder > 0 ? " (process " + std::to_string(holder) + ")" : std::string()) +
                 " is using the project \"" + dir + "\" (it holds \"" + path +
                 "\"). Wait for it to end, or end it, then run again.";
        return false;
    case FIO_FILE_LOCK::FAILED: break;
    }
    *error = "Cannot make sure no other run uses the project \"" + dir + "\": " + reason;
    return false;
}

}  // namespace

bool mirv_open_project(const std::string& dir, std::string* error) {
    std::string scratch_error;
    if (!error) error = &scratch_error;
    fs::path file = fs::path(dir) / MIRV_PROJECT_SETTINGS_FILE;
    std::string text;
    if (!read_settings_file(file, &text, error)) return false;
    auto ns = std::unique_ptr<HDB_NAMESPACE>(HDB_NAMESPACE::create());
    std::string netlist;
    if (!mirv_read_project_settings(text, file.string(), dir, ns.get(), error, &netlist)) return false;
    if (!check_family_named(file, ns.get(), error)) return false;
    if (!mirv_check_source_files_exist(ns.get(), error)) return false;
    bool for_parent = false;
    if (!lock_project(dir, error, &for_parent)) return false;
    // A helper's messages join those of the run it works for.
    if (for_parent) msg_message_db_adds_to_run(true);

    MIRV_FRAMEWORK::reset();
    MIRV_FRAMEWORK* fw = MIRV_FRAMEWORK::get_mirv_instance();
    fw->set_project_dir(dir);
    fw->set_netlist_file(netlist);
    HDB_NAMESPACE* global = fw->get_global_namespace();
    // Move the assignments over in order.
    for (auto& a : ns->get_global_section()->all_assignments()) global->get_global_section()->create_assignment(a->info());
    mirv_register_source_files(global);
    if (!fw->set_assignments(error)) {
        *error = file.string() + ": " + *error;
        return false;
    }
    if (!check_family_synthesizable(file, fw->get_facade()->get_device_family(), error)) return false;
    const std::string name = project_name_of(dir);
    fw->get_facade()->set_project_name(name);
    fw->get_facade()->set_revision_name(name);
    TARN_ROOT::get().open_project(dir, name);
    // The assignment library's manager starts empty for the new project.
    ACF_MANAGER::get().reset();
    ACF_MANAGER::get().set_project_open(true);
    // The run this process helps has said which device it chose.
    if (!for_parent && !global->get_global_section()->find_assignment(ACF_VARIABLE_TYPE_DEVICE))
        post_device_chosen(fw);
    // The run this process helps is writing there: nothing is left over.
    if (for_parent) return true;
    // A run killed while it replaced the report files left them half new.
    std::string reason;
    if (!mirv_complete_compilation_report(&reason)) {
        *error = "Cannot finish writing the last run's report: " + reason;
        return false;
    }
    // What a killed run was writing when it ended: this process now holds
    // the project, so no other run writes there.
    fio_remove_abandoned_temporary_files((fs::path(dir) / "tv_db").string(), true);
    fio_remove_abandoned_temporary_files(dir, false);
    return true;
}
