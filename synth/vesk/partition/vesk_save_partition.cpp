// Saving one partition's models into the snapshot that matches its state,
// and copying the memory-initialisation files its RAMs name into the
// design database, so that a saved snapshot carries them.
#include <filesystem>
#include <map>

#include "acf/acf.h"
#include "analysis/vesk_analysis_internal.h"
#include "basex/basex.h"
#include "fio/fio_read.h"
#include "fio/fio_atomic.h"
#include "hdb/hdb.h"
#include "hdb/hdb_asgn.h"
#include "msg/msg.h"
#include "partition/vesk_name_maintenance.h"
#include "partition/vesk_partition_internal.h"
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

// Emptied: the partition's netlist was really emptied (by the emptying of
// pre-synthesis, or in the snapshot it was loaded from). An EMPTY
// assignment alone (the emptying switched off or refused) is not enough.
bool partition_is_emptied(TARN_PARTITION& partition) { return partition.get_state().is_emptied(); }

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

namespace {

void post_cannot_save_partition(const TARN_PARTITION& partition, TARN_SNAPSHOT_BASE::TYPE snapshot,
                                const std::string& why) {
    MSG_E msg;
    msg.fill("Cannot save partition \"%1!s!\" as snapshot \"%2!s!\": %3!s!/EVESK_SAVE_PARTITION", partition.get_name(),
             TARN_SNAPSHOT::to_string(snapshot), why);
    msg.post();
}

}  // namespace

bool vesk_save_partition(VESK_RTL_STAGE::IMPL& impl, TARN_PARTITION& partition, const VESK_SAVE_KEY& key,
                         TARN_SNAPSHOT_SAVE* design_save) {
    const STATE state = impl.get_partition_state(&partition);
    if (state == STATE::DISSOLVED) return true;
    if (state == STATE::NONE) return false;
    const TARN_SNAPSHOT_BASE::TYPE snapshot = vesk_snapshot_for_state(state);
    if (snapshot == TARN_SNAPSHOT_BASE::NONE) VESK_INTERNAL_ERROR("Unknown partition state during save()");
    const std::vector<std::string> no_models;
    const std::vector<std::string>& leave_out = state == STATE::SYNTHESIZED ? kLeftOutOfSynthesized : no_models;

    if (!partition.has_hdb() && state != STATE::SOURCE) VESK_INTERNAL_ERROR("state == VESK_RTL_STAGE::SOURCE");
    if (partition.has_hdb() && encryption_needed(partition, key)) {
        post_cannot_save_partition(partition, snapshot, "no encrypting stream can be made in this build");
        return false;
    }
    const bool emptied = partition_is_emptied(partition);
    if (emptied) vesk_debug_msg(2, "Set the emptied status in the state.meta file for %s.", partition.get_name().c_str());
    partition.get_state().set_emptied(emptied);

    std::string error;
    const bool saved =
        design_save != nullptr && design_save->snapshot() == snapshot
            ? design_save->save(partition, leave_out, emptied, &error)
            : tarn_save_partition_state(*impl.get_lomb_service(), partition, snapshot, leave_out, emptied, &error);
    if (saved) return true;
    post_cannot_save_partition(partition, snapshot, error.empty() ? "the design database gave no reason" : error);
    return false;
}

// ---------------------------------------------------------------------------
// Memory-initialisation files
// ---------------------------------------------------------------------------

std::string vesk_mif_directory(const TARN_PARTITION& partition) {
    return std::string(kDatabasePrefix) + "mifs/" + lomb_encode_field(partition.get_name());
}

std::string vesk_flat_mif_directory() { return std::string(kDatabasePrefix) + "mifs/_flat"; }

namespace {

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
        if (!fio_read_file(source.string(), content) ||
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

// ---------------------------------------------------------------------------
// Encryption marks
// ---------------------------------------------------------------------------

namespace {

// Source-file flags of an entity's file: encrypted, and encrypted IP.
constexpr int kEntityFileEncrypted = 8;
constexpr int kEntityFileEncryptedIp = 13;

struct ENCRYPTION_MARKS {
    bool file = false;  // the instance name reports an encrypted file
    bool ip = false;    // the instance name reports encrypted IP
};

// What the partition's own nodes say: any node from an encrypted file, and
// whether every encrypted node comes from encrypted IP.
ENCRYPTION_MARKS marks_of_nodes(TARN_PARTITION& partition) {
    ENCRYPTION_MARKS marks;
    CDB_SGATE_LOMB_MODEL* model = vesk_current_sgate_model(partition);
    CDB_SGATE_NETLIST* netlist = model ? model->get_sgate_netlist() : nullptr;
    if (netlist == nullptr) return marks;
    bool any_encrypted = false, all_ip = true;
    for (CDB_SGATE_NODE* node : netlist->nodes()) {
        if (node == nullptr || node->get_sgate_type() == CDB_SGATE_COMPONENT_ENUM) continue;
        HDB_INSTANCE_NAME* iname = node->get_instance_name();
        if (iname == nullptr) continue;
        const bool file = iname->is_from_encrypted_file(), ip = iname->is_from_encrypted_brennic_ip();
        if (!file && !ip) continue;
        any_encrypted = true;
        marks.file = marks.file || file;
        all_ip = all_ip && ip;
    }
    marks.ip = any_encrypted && all_ip;
    return marks;
}

ENCRYPTION_MARKS marks_of_entity(VESK_RTL_STAGE::IMPL& impl, TARN_PARTITION& partition) {
    ENCRYPTION_MARKS marks;
    HDB_INSTANCE_NAME* iname = partition.get_instance_name();
    if (iname == nullptr || iname->get_source_component() == nullptr) return marks;
    BASEX_ENTITY* entity = vesk_get_entity(impl, iname, impl.get_sgate_component_for_partition(&partition));
    BASEX_SRC_FILE* file = entity ? entity->get_file() : nullptr;
    if (file == nullptr) return marks;
    marks.ip = file->test_flag(kEntityFileEncryptedIp);
    if (!marks.ip) marks.file = file->test_flag(kEntityFileEncrypted);
    return marks;
}

bool parent_is_from_encrypted_file(const VESK_RTL_STAGE::IMPL& impl, TARN_PARTITION& partition) {
    if (partition.is_top()) return false;
    HDB_INSTANCE_NAME* parent = vesk_get_parent_partition(impl, partition)->get_instance_name();
    return parent && parent->is_from_encrypted_file() && !parent->is_from_encrypted_brennic_ip();
}

}  // namespace

void vesk_mark_encrypted_partition_components(VESK_RTL_STAGE::IMPL& impl, TARN_PARTITION& root) {
    for (TARN_PARTITION* p : root.sub_tree()) {
        HDB_INSTANCE_NAME* iname = p->get_instance_name();
        if (iname == nullptr) continue;
        const bool parent_file = parent_is_from_encrypted_file(impl, *p);
        const ENCRYPTION_MARKS entity = marks_of_entity(impl, *p);
        const ENCRYPTION_MARKS nodes = marks_of_nodes(*p);
        const bool mark_file = entity.file || (nodes.file && !nodes.ip);
        const bool mark_ip = entity.ip || nodes.ip;
        if (mark_file || parent_file) {
            iname->set_schema_flag(HDB_SCHEMA_FLAG_0x100);
            iname->clear_schema_flag(HDB_SCHEMA_FLAG_0x1000);
        } else if (mark_ip) {
            if (!iname->is_from_encrypted_file()) iname->set_schema_flag(HDB_SCHEMA_FLAG_0x100);
            if (!iname->is_from_encrypted_brennic_ip()) iname->set_schema_flag(HDB_SCHEMA_FLAG_0x1000);
        }
    }
}

void VESK_RTL_STAGE::mark_encrypted_partition_components(TARN_PARTITION& root) {
    vesk_mark_encrypted_partition_components(*m_impl, root);
}
