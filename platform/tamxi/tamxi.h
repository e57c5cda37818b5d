// IP generator interface: one generator run's record (TAMXI_COMMAND_INFO),
// the process-wide current record, and the hand-off of a design file to an
// IP generator. No generator ships with this platform: a design file is
// generator-handled only when a generator has been registered for it
// (tamxi_register_generator); a registered name without a generation
// function is reported as an IP that cannot be generated here.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

class TAMXI_COMMAND_INFO {
public:
    // The generator failed; with no files written the caller reports the IP.
    bool generator_error() const { return m_generator_error; }
    void set_generator_error(bool e) { m_generator_error = e; }

    void set_module_name(const std::string& name) { m_module_name = name; }
    const std::string& get_module_name() const { return m_module_name; }

    // Empty when no generator library produced this IP.
    const std::string& get_dll_name() const { return m_dll_name; }
    void set_dll_name(const std::string& name) { m_dll_name = name; }

    void set_memory_init_file(const std::string& path) { m_memory_init_file = path; }
    const std::string& get_memory_init_file() const { return m_memory_init_file; }
    // A relative memory-initialisation file becomes absolute, taken relative
    // to the directory of the design file that instantiates the IP (src
    // text); the text as first given is kept when the current one is null.
    void update_memory_init_file_to_absolute_path(const char* src_text, const char* src_text_as_given);

    void set_inference_generated(bool b) { m_inference_generated = b; }
    bool is_inference_generated() const { return m_inference_generated; }

    // Generated-IP markers and the skip mark read by verification output.
    bool is_generated_ip() const { return m_generated_ip; }
    void set_generated_ip(bool b) { m_generated_ip = b; }
    bool is_encrypted_ip() const { return m_encrypted_ip; }
    void set_encrypted_ip(bool b) { m_encrypted_ip = b; }
    bool is_memory_ip() const { return m_memory_ip; }
    void set_memory_ip(bool b) { m_memory_ip = b; }
    bool skip_verification() const { return m_skip_verification; }
    void set_skip_verification(bool b) { m_skip_verification = b; }

    // Verification script of an instance; empty when the generator wrote none.
    std::string get_zek_verification_tcl(const std::string& instance_name) const;
    void set_verification_tcl(const std::string& instance_name, const std::string& tcl);

    // Files the generator wrote for this run, in writing order.
    const std::vector<std::string>& get_generated_files() const { return m_generated_files; }
    void add_generated_file(const std::string& f) { m_generated_files.push_back(f); }

private:
    bool m_generator_error = false;
    bool m_inference_generated = false;
    bool m_generated_ip = false;
    bool m_encrypted_ip = false;
    bool m_memory_ip = false;
    bool m_skip_verification = false;
    std::string m_module_name;
    std::string m_dll_name;
    std::string m_memory_init_file;
    std::vector<std::string> m_generated_files;
    std::vector<std::pair<std::string, std::string>> m_verification_tcl;
};

// Process-wide current record; an empty pointer clears it.
void tamxi_set_command_info(std::shared_ptr<TAMXI_COMMAND_INFO> info);
std::shared_ptr<TAMXI_COMMAND_INFO> tamxi_get_command_info();

class CMP_FACADE;

// The project a generator works for, as the compilation's facade gives it.
struct TAMXI_PROJECT_SETTINGS {
    bool initialized = false;
    int family = 0;  // DEV_FAMILY_ENUM
    int part = 0;    // DEV_PART_ENUM
    std::string project;
    std::string revision;
};

// Takes the project settings from the facade (its device family and part,
// project and revision names). With keep_existing, settings taken earlier in
// the process stay as they are. False for a null facade (nothing changes).
bool tamxi_init_project_settings(const CMP_FACADE* facade, bool keep_existing);
TAMXI_PROJECT_SETTINGS tamxi_get_project_settings();
void tamxi_clear_project_settings();

// Once per process; reads the list of generator libraries (none here).
void tamxi_init_dll_list_path();
bool tamxi_dll_list_path_initialized();

// True when a registered generator handles this design file.
bool tamxi_relevant(const std::string& path);

class TAMXI_PARAMETER_ENTRY {
public:
    TAMXI_PARAMETER_ENTRY(std::string name, std::string value) : m_name(std::move(name)), m_value(std::move(value)) {}
    const std::string& get_parameter_name() const { return m_name; }
    const std::string& get_parameter_value() const { return m_value; }

private:
    std::string m_name;
    std::string m_value;
};

// What one generation is about.
struct TAMXI_INFO {
    std::string entity_name;
    std::string instance_name;  // empty for a module
    std::string directory;      // generated files go below it
    std::vector<std::pair<std::string, std::string>> parameters;  // of the instance, in order
    // Base names of the instance's ports that are used, and of those whose
    // every considered bit is tied to VCC or to GND; a port is in at most
    // one list, unconnected ports in none.
    std::vector<std::string> used_ports, vcc_ports, gnd_ports;
};

// A generator: writes its files below info.directory (returned as paths)
// and fills the parameters it used. False = the generation failed.
using TAMXI_GENERATOR_FN = std::function<bool(const std::string& design_file, const TAMXI_INFO& info,
                                              std::vector<std::string>& files,
                                              std::vector<TAMXI_PARAMETER_ENTRY>& parameters)>;

// Registers a generator for design files ending in `suffix` (compared
// without case). A generator without a function names an IP whose
// generator is not available on this platform.
void tamxi_register_generator(const std::string& suffix, const std::string& generator_name, TAMXI_GENERATOR_FN fn);
void tamxi_clear_generators();

// Runs the generator of the design file. Null when nothing was generated:
// then an error naming the IP and the generator has been posted and the
// current command info (when set) reports a generator error. Generated
// files are recorded in the current command info.
std::unique_ptr<std::vector<TAMXI_PARAMETER_ENTRY>> tamxi_process(const std::string& path, const TAMXI_INFO& info);

// The parameter that marks a generated instance, and its value when the
// generator returned no parameters.
inline constexpr const char* TAMXI_PARAMETER_NAME = "TAMXI_PARAMETER";
inline constexpr const char* TAMXI_PARAMETER_NOTHING = "NOTHING";
