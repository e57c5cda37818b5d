/*
 * Collects components with their partitions during elaboration and later writes them, one line
 * each, to a text hint file in the folder of state 5. The shared manager carries the pairs from
 * collection to writing, and writing does not clear them, so a reset must come before an unrelated
 * collection.
 */
#include "sfv/sfv_tamsel.h"

#include <filesystem>
#include <sstream>

#include "fio/fio_atomic.h"
#include "hdb/hdb.h"
#include "msg/msg.h"
#include "sfv/sfv_files.h"
#include "sgate/sgate.h"
#include "tarn/tarn.h"

namespace SYNTH::SFV {

std::shared_ptr<TAMSEL_HINT_MANAGER> TAMSEL_HINT_MANAGER::get_instance() {
    static const std::shared_ptr<TAMSEL_HINT_MANAGER> instance = std::make_shared<TAMSEL_HINT_MANAGER>();
    return instance;
}

void TAMSEL_HINT_MANAGER::add_elab_tamsel_comp(CDB_SGATE_COMPONENT* component, TARN_PARTITION* partition) {
    // The pair is read only when the hint file is written, so both objects must live until then or
    // until a reset.
    m_elab.emplace_back(component, partition);
}

void TAMSEL_HINT_MANAGER::reset() {
    m_elab.clear();
    m_flag = false;
}

bool is_ocp_ip_design() { return false; }

std::string sasic_tamsel_hints_file() {
    return (std::filesystem::path(verification_directory(VERIFICATION_STATE::SASIC_FV)) / "tamsel_hints.txt").string();
}

bool write_sasic_zek_tamsel_hints() {
    std::ostringstream text;
    for (const auto& [component, partition] : TAMSEL_HINT_MANAGER::get_instance()->elab_components()) {
        // A null component or one without an instance name gives "?" and an empty unit name, as in
        // "component ?  partition P".
        const HDB_INSTANCE_NAME* name = component ? component->get_instance_name() : nullptr;
        text << "component " << (name ? name->get_short_hpath() : std::string("?")) << ' '
             << (name ? name->get_unit_name() : std::string()) << " partition "
             << (partition ? partition->get_name() : std::string()) << '\n';
    }
    const std::string path = sasic_tamsel_hints_file();
    std::error_code ec;
    // The error-code form does not throw, and the answer depends on the write below alone.
    std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ec);
    std::string error;
    if (fio_write_file_atomically(path, text.str(), &error)) return true;
    MSG_E msg;
    msg.fill("Cannot write the hint file %1!s!: %2!s!/ESFV_TAMSEL_HINTS", path, error);
    msg.post();
    return false;
}

}  // namespace SYNTH::SFV
