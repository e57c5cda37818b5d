// Formal verification hints library: the ordered list of source files
// written for formal verification, with its on/off state. The list exists
// only once formal-verification output is asked for (create_instance).
#pragma once

#include <string>
#include <vector>

namespace SYNTH::SFV {

class SOURCE_FILE_ORDERED_LIST {
public:
    // The process-wide list; null until create_instance.
    static SOURCE_FILE_ORDERED_LIST* get_instance();
    static SOURCE_FILE_ORDERED_LIST* create_instance();
    static void destroy_instance();

    void set_formal_verification_state(bool on) { m_formal_verification = on; }
    bool get_formal_verification_state() const { return m_formal_verification; }
    void add_file(const std::string& path) { m_files.push_back(path); }
    const std::vector<std::string>& files() const { return m_files; }

private:
    bool m_formal_verification = false;
    std::vector<std::string> m_files;
};

}  // namespace SYNTH::SFV
