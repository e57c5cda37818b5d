// Compiler utility and facade: the process-wide compilation framework with
// its facade (device family and part, names, namespaces, report), project
// assignments and the synthesis report folders.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "dev/dev.h"

class HDB_NAMESPACE;
class RDB_REPORT;
class RDB_FOLDER_OBJECT;
class RDB_TABLE_OBJECT;

class CMP_FACADE {
public:
    DEV_FAMILY_ENUM get_device_family() const { return m_family; }
    DEV_FAMILY_ENUM get_family() const { return m_family; }
    void set_device_family(DEV_FAMILY_ENUM f) { m_family = f; }
    DEV_PART_ENUM get_device_part() const { return m_part; }
    void set_device_part(DEV_PART_ENUM p) { m_part = p; }
    const std::string& get_project_name() const { return m_project; }
    void set_project_name(const std::string& s) { m_project = s; }
    const std::string& get_revision_name() const { return m_revision; }
    void set_revision_name(const std::string& s) { m_revision = s; }
    const std::string& get_compilation_name() const { return m_compilation; }
    // Names of the compilation: its database name (the message database is
    // "<db name>.syn.crell" in the project database) and its output name
    // (output files such as the IP instance file). Both are the revision's.
    const std::string& get_db_name() const { return m_revision; }
    const std::string& get_output_name() const { return m_revision; }
    void set_compilation_name(const std::string& s) { m_compilation = s; }
    int get_executable_id() const { return m_exe_id; }
    void set_executable_id(int id) { m_exe_id = id; }
    // Namespace of the project-wide assignments (settings file) and of the design hierarchy.
    HDB_NAMESPACE* get_global_namespace() const { return m_global; }
    void set_global_namespace(HDB_NAMESPACE* ns) { m_global = ns; }
    HDB_NAMESPACE* get_compilation_namespace() const { return m_compilation_ns; }
    void set_compilation_namespace(HDB_NAMESPACE* ns) { m_compilation_ns = ns; }
    HDB_NAMESPACE* get_flat_namespace() const { return m_flat; }
    void set_flat_namespace(HDB_NAMESPACE* ns) { m_flat = ns; }
    RDB_REPORT* get_report() const;
    // Percentage of progress (kept for the host's progress line).
    void progress(int percent) { m_progress = percent; }
    int get_progress() const { return m_progress; }
    const std::string& get_vesk_current_partition() const { return m_partition; }
    void set_vesk_current_partition(const std::string& p) { m_partition = p; }

private:
    DEV_FAMILY_ENUM m_family = DEV_FAMILY_GENERIC;
    DEV_PART_ENUM m_part = DEV_PART_INVALID;
    std::string m_project, m_revision, m_compilation, m_partition;
    int m_exe_id = 52;
    HDB_NAMESPACE* m_global = nullptr;
    HDB_NAMESPACE* m_compilation_ns = nullptr;
    HDB_NAMESPACE* m_flat = nullptr;
    int m_progress = 0;
};

class MIRV_FRAMEWORK {
public:
    static MIRV_FRAMEWORK* get_mirv_instance();
    // Forgets the project, its assignments and the facade (tests, next design).
    static void reset();
    CMP_FACADE* get_facade() { return &m_facade; }
    // The namespace holding the project assignments (made on first use).
    HDB_NAMESPACE* get_global_namespace();
    // Applies the project assignments (family and part) to the facade; false
    // when the family is not known.
    bool set_assignments(std::string* error = nullptr);
    void setup_exe_info(int flow) { m_flow = flow; }
    int get_flow() const { return m_flow; }
    int64_t get_elapsed_time() const;
    void set_elapsed_time_for_tests(int64_t t) { m_fixed_elapsed = t; }
    const std::string& get_project_dir() const { return m_project_dir; }
    void set_project_dir(const std::string& d) { m_project_dir = d; }
    // The file the project's settings name for the atom netlist ("netlist"
    // setting, relative paths already taken from the project folder); empty
    // when they name none.
    const std::string& get_netlist_file() const { return m_netlist_file; }
    void set_netlist_file(const std::string& f) { m_netlist_file = f; }
    // The synthesis split message panel (mirv_create_syn_split_msg_rpt):
    // its path in the report, empty while there is none, and the index of
    // its first message in the default message report.
    struct SPLIT_MSG_PANEL {
        std::string path;
        size_t first_message = 0;
    };
    SPLIT_MSG_PANEL& get_split_msg_panel() { return m_split_msg_panel; }
    // How many messages of the default message report have been added to a
    // report folder (mirv_add_app_messages); messages after them are new.
    size_t get_app_messages_added() const { return m_app_messages_added; }
    void set_app_messages_added(size_t count) { m_app_messages_added = count; }

private:
    MIRV_FRAMEWORK();
    ~MIRV_FRAMEWORK();
    CMP_FACADE m_facade;
    std::unique_ptr<HDB_NAMESPACE> m_global;
    int m_flow = 0;
    int64_t m_start = 0;
    int64_t m_fixed_elapsed = -1;
    std::string m_project_dir;
    std::string m_netlist_file;
    SPLIT_MSG_PANEL m_split_msg_panel;
    size_t m_app_messages_added = 0;
};

class MIRV_FACADE_UTIL {
public:
    static MIRV_FACADE_UTIL* get_instance();
    CMP_FACADE* get_facade() { return MIRV_FRAMEWORK::get_mirv_instance()->get_facade(); }
};

// Project assignment by variable number (replaces one of the same variable and target).
void mirv_set_assignment(int var, const std::string& value, const std::string& target = {});

// Report folders of synthesis in the process-wide report.
RDB_FOLDER_OBJECT* mirv_get_synthesis_folder();
RDB_FOLDER_OBJECT* mirv_get_current_synthesis_sub_folder();
RDB_TABLE_OBJECT* mirv_get_table_object(RDB_FOLDER_OBJECT* folder, const std::string& name);
// The table of that name in the folder, made with those columns when there
// is none (an existing table keeps its own columns and rows).
RDB_TABLE_OBJECT* mirv_get_table_object(RDB_FOLDER_OBJECT* folder, const std::string& name,
                                        const std::vector<std::string>& columns);
// The split message panel of synthesis: a table of that name (columns Type,
// ID, Message) in the synthesis folder which, each time the compilation's
// report is written, holds every message posted since the panel was first
// made. A second call keeps the panel and its first message.
void mirv_create_syn_split_msg_rpt(const std::string& name);
// Adds the application's messages to the table "Messages" (columns Type,
// ID, Message) of folder, made when missing: those posted since the
// framework last counted its messages as added (every message of the
// default report with all), one row each in posting order; they then count
// as added.
void mirv_add_app_messages(RDB_FOLDER_OBJECT* folder, MIRV_FRAMEWORK* framework, bool all);
// Removes folder from its parent when it holds nothing; true when removed.
bool mirv_check_and_remove_empty_folder(RDB_FOLDER_OBJECT* folder);
// Removes the table when it has no rows and clears the pointer; true when removed.
bool mirv_check_and_remove_empty_table(RDB_TABLE_OBJECT** table);
std::string mirv_get_project_db_path();
// The project database folder of a compilation, ending in '/', so that
// file names are appended directly; "" when no project is open.
std::string mirv_get_project_db_path(const std::string& compilation_name);
// Full path of the compilation's message database, which the message
// library writes while a project is open; "" when no project is open.
std::string mirv_get_message_db_file();

// ---------------------------------------------------------------------------
// Project settings file (see platform/mirv/project_settings.h)
// ---------------------------------------------------------------------------
#include "mirv/project_settings.h"
