// Saving one partition's models into the snapshot that matches its state,
// and copying the memory-initialisation files its RAMs name into the
// design database, so that a saved snapshot carries them.
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "acf/acf.h"
#include "fio/fio_atomic.h"
#include "hdb/hdb.h"
#include "hdb/hdb_asgn.h"
#include "partition/vesk_save.h"
#include "sgate/sgate.h"
#include "sgate/sgate_model.h"
#include "stage/vesk_rtl_stage_impl.h"
#include "stage/vesk_utils.h"
#include "tarn/tarn.h"
#include "tarn/tarn_partition_snapshot.h"

namespace fs = std::filesystem;
using STATE = VESK_RTL_STAGE::PARTITION_STATE;

namespace {

// Models a synthesized snapshot does not carry: the atom netlist replaces them.
const std::vector<std::string> kLeftOutOfSynthesized = {"sgate_netlist", "rtlv_netlist", "rtlv_names"};
// A memory-initialisation path below this folder is already in the database.
constexpr const char* kDatabasePrefix = "tv_db/";

bool partition_is_emptied(const TARN_PARTITION& partition) {
    HDB_INSTANCE_NAME* iname = partition.get_instance_name();
    if (iname == nullptr) return false;
    return HDB_DERIVED_OPTION<1>::get_single_option(iname, ACF_VARIABLE_TYPE_EMPTY).value_or(false);
}

// Nothing in this build encrypts a stream: a save that needs one fails
// rather than writing in the clear.
bool encryption_needed(const TARN_PARTITION& partition, const VESK_SAVE_KEY& key) {
    if (key && !key->empty()) return true;
    (void)partition;  // no namespace of this build comes from an encrypted source
    return false;
}

}  // namespace

TARN_SNAPSHOT_BASE::TYPE vesk_snapshot_for_state(STATE state) {
    switch (state) {
        case STATE::SOURCE: return TARN_SNAPSHOT_BASE::ELABORATED;
        case STATE::UNIQUIFIED: return TARN_SNAPSHOT_BASE::PARTITIONED;
        case STATE::SYNTHESIZED: return TARN_SNAPSHOT_BASE::SYNTHESIZED;
        case STATE::MAPPED: return TARN_SNAPSHOT_BASE::WYSIWYG;
        default: return TARN_SNAPSHOT_BASE::NONE;
    }
}

STATE vesk_state_for_snapshot(const std::string& snapshot) {
    if (snapshot == "source" || snapshot == "elaborated") return STATE::SOURCE;
    if (snapshot == "partitioned") return STATE::UNIQUIFIED;
    if (snapshot == "wysiwyg") return STATE::SYNTHESIZED;
    return STATE::NONE;
}

bool vesk_save_partition(VESK_RTL_STAGE::IMPL& impl, TARN_PARTITION& partition, const VESK_SAVE_KEY& key) {
    const STATE state = impl.get_partition_state(&partition);
    if (state == STATE::DISSOLVED) return true;
    if (state == STATE::NONE) return false;
    const TARN_SNAPSHOT_BASE::TYPE snapshot = vesk_snapshot_for_state(state);
    if (snapshot == TARN_SNAPSHOT_BASE::NONE) VESK_INTERNAL_ERROR("Unknown partition state during save()");
    const std::vector<std::string> no_models;
    const std::vector<std::string>& leave_out = state == STATE::SYNTHESIZED ? kLeftOutOfSynthesized : no_models;

    if (!partition.has_hdb() && state != STATE::SOURCE) VESK_INTERNAL_ERROR("state == VESK_RTL_STAGE::SOURCE");
    if (partition.has_hdb() && encryption_needed(partition, key)) {
        vesk_debug_msg(2, "No encrypting stream for partition %s: not saved", partition.get_name().c_str());
        return false;
    }
    const bool emptied = partition_is_emptied(partition);
    if (emptied) vesk_debug_msg(2, "Set the emptied status in the state.meta file for %s.", partition.get_name().c_str());
    partition.get_state().set_emptied(emptied);

    std::string error;
    if (tarn_save_partition_state(*impl.get_lomb_service(), partition, snapshot, leave_out, emptied, &error))
        return true;
    vesk_debug_msg(2, "%s", error.c_str());
    return false;
}

// ---------------------------------------------------------------------------
// Memory-initialisation files
// ---------------------------------------------------------------------------

std::string vesk_mif_directory(const TARN_PARTITION& partition) {
    return std::string(kDatabasePrefix) + "mifs/" + lomb_encode_field(partition.get_name());
}

namespace {

bool read_whole_file(const std::string& path, std::string& out) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::ostringstream text;
    text << in.rdbuf();
    out = text.str();
    return !in.bad();
}

// Destination file name for a source: its own name, or, when another file
// already took that name in this partition, the name with "_<n>" before the
// extension, so no RAM gets another RAM's contents.
std::string unique_destination(std::map<std::string, std::string>& taken, const fs::path& source) {
    std::string key = source.lexically_normal().string();
    for (auto& [name, owner] : taken)
        if (owner == key) return name;
    std::string name = source.filename().string();
    for (int n = 1; taken.count(name) != 0; ++n)
        name = source.stem().string() + "_" + std::to_string(n) + source.extension().string();
    taken[name] = key;
    return name;
}

}  // namespace

void vesk_copy_mif_files_to_partition(VESK_RTL_STAGE::IMPL& impl, TARN_PARTITION& partition) {
    if (impl.get_partition_state(&partition) == STATE::DISSOLVED)
        VESK_INTERNAL_ERROR("state != VESK_RTL_STAGE::DISSOLVED");
    auto* model = lomb_model_cast<CDB_SGATE_LOMB_MODEL>(partition.get_state().find("sgate_netlist"));
    if (model == nullptr) VESK_INTERNAL_ERROR("failed to get the sgate_netlist from the LOMB model");
    CDB_SGATE_NETLIST* netlist = model->get_sgate_netlist();
    if (netlist == nullptr) return;
    const fs::path project = TARN_ROOT::get().get_project_dir();
    const std::string directory = vesk_mif_directory(partition);
    std::map<std::string, std::string> taken;
    for (CDB_SGATE_NODE* node : netlist->nodes()) {
        auto type = node->get_sgate_type();
        if (type != CDB_SGATE_SYNCHRONOUS_RAM_ENUM && type != CDB_SGATE_ASYNCHRONOUS_RAM_ENUM) continue;
        auto* ram = static_cast<CDB_SGATE_RAM_BASE*>(node);
        const std::string& mif = ram->get_mif_file();
        if (mif.empty() || mif.rfind(kDatabasePrefix, 0) == 0) continue;
        fs::path source = fs::path(mif).is_absolute() ? fs::path(mif) : project / mif;
        std::string destination = directory + "/" + unique_destination(taken, source);
        std::string content, error;
        std::error_code ec;
        fs::create_directories(project / directory, ec);
        if (!read_whole_file(source.string(), content) ||
            !fio_write_file_atomically((project / destination).string(), content, &error)) {
            MSG_W msg;
            msg.fill("Memory initialization file \"%1!s!\" of RAM \"%2!s!\" cannot be copied into the design "
                     "database; the RAM keeps its path/WVESK_MIF_COPY",
                     mif, ram->get_instance_name() ? ram->get_instance_name()->get_short_hpath() : std::string());
            msg.post();
            continue;
        }
        ram->set_mif_file(destination);
    }
}
