// Formal verification hints library: the process-wide manager of the hints
// for the components that IP generators produced. It keeps each component
// handed to it, with its partition, until the hints are written:
// write_sasic_zek_tamsel_hints writes "tamsel_hints.txt" in the
// structured-ASIC verification folder, one line per kept component
// ("component <instance path> <entity> partition <partition>").
#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

class CDB_SGATE_COMPONENT;
class TARN_PARTITION;

namespace SYNTH::SFV {

class TAMSEL_HINT_MANAGER {
public:
    static std::shared_ptr<TAMSEL_HINT_MANAGER> get_instance();

    // Keeps the pair; a component handed twice is kept twice.
    void add_elab_tamsel_comp(CDB_SGATE_COMPONENT* component, TARN_PARTITION* partition);
    const std::vector<std::pair<CDB_SGATE_COMPONENT*, TARN_PARTITION*>>& elab_components() const { return m_elab; }
    void set_flag(bool on) { m_flag = on; }
    bool get_flag() const { return m_flag; }
    // Forgets everything (tests, and the start of a new design).
    void reset();

private:
    std::vector<std::pair<CDB_SGATE_COMPONENT*, TARN_PARTITION*>> m_elab;
    bool m_flag = false;
};

// Whether the design is an OCP IP design; none is on this platform.
bool is_ocp_ip_design();
// Writes the structured-ASIC Tamsel hint file; false (an error posted) when
// it cannot be written.
bool write_sasic_zek_tamsel_hints();
// The file that write_sasic_zek_tamsel_hints writes.
std::string sasic_tamsel_hints_file();

}  // namespace SYNTH::SFV
