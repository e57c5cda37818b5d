// Partition HDL files of the hand-off dumps: every written partition of a
// tree as a module of one plain Verilog file, the text of partitions from
// encrypted IP sealed into a second file, and the module writer both use.
#include <filesystem>
#include <fstream>
#include <set>

#include "acf/acf.h"
#include "cfg/cfg.h"
#include "dump/vesk_dump.h"
#include "enc/enc.h"
#include "fio/fio.h"
#include "fio/fio_atomic.h"
#include "hdb/hdb.h"
#include "hdb/hdb_asgn.h"
#include "msg/msg.h"
#include "sgate/sgate.h"
#include "sgate/sgate_model.h"
#include "stage/vesk_legacy_compiler_interface.h"
#include "stage/vesk_utils.h"
#include "tarn/tarn.h"

namespace {

// The hand-off encryption options, kept process-wide: a formal-verification
// dump does not read them and carries the values of the last read.
bool g_encrypt_torvane = false;
bool g_encrypt_kelvor = false;

}  // namespace

// Only posts the message. The caller must still return false itself where the failure has to reach
// its own caller.
void vesk_post_cannot_write_handoff_file(const std::string& path, const std::string& why) {
    MSG_E msg;
    msg.fill("Cannot write the hand-off file %1!s!: %2!s!/EVESK_HANDOFF_FILE", path, why);
    msg.post();
}

// A component marked as periphery counts as a black box whatever the assignments say; otherwise
// the instance's own option decides. Without a component the answer is false even if that option
// is set, and without an instance name only the component mark counts.
bool vesk_is_black_box_partition(VESK_RTL_STAGE::IMPL& impl, TARN_PARTITION& partition) {
    CDB_SGATE_COMPONENT* component = impl.get_sgate_component_for_partition(&partition);
    if (component == nullptr) return false;
    if (component->is_yova_periphery_blackbox()) return true;
    const HDB_INSTANCE_NAME* iname = partition.get_instance_name();
    return iname != nullptr &&
           HDB_DERIVED_OPTION<1>::get_single_option(iname, ACF_VARIABLE_TYPE_EMPTY).value_or(false);
}

// Names are keyed by component pointer, so partitions that share a component get the same name. A
// component absent from the map is an internal error, not an empty name.
std::string vesk_lookup_workspace_module_name(VESK_RTL_STAGE::IMPL& impl,
                                              const std::unordered_map<const CDB_SGATE_COMPONENT*, std::string>& names,
                                              TARN_PARTITION& partition) {
    auto find_iter = names.find(impl.get_sgate_component_for_partition(&partition));
    if (find_iter == names.end()) VESK_INTERNAL_ERROR("find_iter != args.hierarchy_to_workspace_naming.end()");
    return find_iter->second;
}

// Picks one stream for the whole module. Unencrypted partitions normally go to the plain text and
// encrypted Brennic IP to the text that is sealed later; other encrypted IP leaves at most a note
// in the plain text.
void vesk_write_partition_module_definition(VESK_RTL_STAGE::IMPL& impl, TARN_PARTITION& partition, std::ostream& plain,
                                            std::ostringstream& encrypted, const std::string& module_name,
                                            const VDUMP_SGATE_DUMPER_ARGS& args, const std::string& directory,
                                            SYNTH::SFV::VERIFICATION_STATE state,
                                            const VESK_HDL_DUMP_ENCRYPTION& encryption) {
    HDB_INSTANCE_NAME* iname = partition.get_instance_name();
    CDB_SGATE_LOMB_MODEL* sgate_model = impl.get_sgate_model_for_partition(&partition);
    if (sgate_model == nullptr) VESK_INTERNAL_ERROR("sgate_model != nullptr");
    CDB_SGATE_HIERARCHY* hierarchy = sgate_model->get_sgate_hierarchy();
    // Held until the function returns, so it is still alive while the netlist is written at the
    // end. It needs the hierarchy's namespace, hence the null test before it is made.
    std::unique_ptr<VESK_LEGACY_COMPILER_INTERFACE> legacy;
    if (state != SYNTH::SFV::VERIFICATION_STATE::POST_TECHMAP && hierarchy != nullptr)
        legacy = std::make_unique<VESK_LEGACY_COMPILER_INTERFACE>(hierarchy->get_namespace(), false);

    const bool is_encrypted = iname != nullptr && iname->is_from_encrypted_file();
    const bool foreign = is_encrypted && !iname->is_from_encrypted_brennic_ip();
    // Marks the outermost partition of a foreign nest. If a plain top holds foreign A and A holds
    // foreign B, A's parent is not encrypted, so A gets the note; B's parent is encrypted, so B
    // adds nothing. A parent without an instance name counts as not encrypted.
    bool boundary = false;
    if (foreign && !partition.is_top()) {
        const HDB_INSTANCE_NAME* parent = partition.get_parent()->get_instance_name();
        boundary = parent == nullptr || !parent->is_from_encrypted_file();
    }
    // The hand-off test comes first because it also moves unencrypted partitions into the sealed
    // text. With fv_form off, the Torvane option on and one encrypted Brennic instance in the
    // tree, an unencrypted partition goes to encrypted; with fv_form on, the same partition goes
    // to plain.
    std::ostream* into = nullptr;
    if (!args.fv_form && encryption.has_encrypted_brennic_ip && !foreign &&
        (encryption.encrypt_for_torvane_handoff || encryption.encrypt_for_kelvor_handoff))
        into = &encrypted;
    else if (!is_encrypted) into = &plain;
    else if (!foreign) into = &encrypted;
    // The stream is still null only for encrypted partitions that are not Brennic IP. Their note
    // goes to the plain text, so it never causes a sealed file to be made.
    if (into == nullptr) {
        if (partition.is_top() || boundary)
            plain << "\n\n// Definition of module " << module_name
                  << "\n// Dumping of encrypted non-Brennic IPs is currently not supported.\n";
        return;
    }
    *into << "\n\n// Definition of module " << module_name << "\n";
    if (hierarchy == nullptr) {
        *into << "// Module " << module_name << " is not written: the partition has no netlist\n";
        return;
    }
    vdump_sgate_netlist(*hierarchy, *into, module_name, args, directory);
}

void vesk_collect_component_netlist_pairs(VESK_RTL_STAGE::IMPL& impl, TARN_PARTITION& root,
                                          VESK_COMPONENT_NETLIST_PAIRS& pairs) {
    // Pairs are only appended, so leftovers from another tree would be mixed in with those of this
    // one.
    if (!pairs.empty()) VESK_INTERNAL_ERROR("comp_netlist_pairs.empty()");
    for (TARN_PARTITION* q : root.sub_tree()) {
        CDB_SGATE_LOMB_MODEL* sgate_model = impl.get_sgate_model_for_partition(q);
        if (sgate_model == nullptr) VESK_INTERNAL_ERROR("sgate_model != nullptr");
        CDB_SGATE_NETLIST* netlist = sgate_model->get_sgate_netlist();
        CDB_SGATE_COMPONENT* component = impl.get_sgate_component_for_partition(q);
        // Partitions without a netlist or component, and black boxes, are left out silently, so
        // the list can be shorter than the tree.
        if (netlist && component && !vesk_is_black_box_partition(impl, *q)) pairs.emplace_back(component, netlist);
    }
}

VESK_HDL_DUMP_ENCRYPTION vesk_get_hdl_dump_encryption(VESK_RTL_STAGE::IMPL& /*impl*/, TARN_PARTITION& root,
                                                      const VDUMP_SGATE_DUMPER_ARGS& args) {
    // Only a dump without fv_form refreshes the two options. After one with Torvane on, a later
    // fv_form call returns a record that still says Torvane; the module writer and the sealing
    // step test fv_form first, so the carried value does not steer them.
    if (!args.fv_form) {
        g_encrypt_kelvor = cfg_is_on("vesk_encrypt_sasic_handoff_kelvor", false);
        g_encrypt_torvane = cfg_is_on("vesk_encrypt_sasic_handoff_torvane", false);
        if (g_encrypt_kelvor && g_encrypt_torvane)
            VESK_INTERNAL_ERROR("Both Torvane and Synposys Encryption cannot be turned on during sasic handoff flow.");
    }
    VESK_HDL_DUMP_ENCRYPTION record;
    record.encrypt_for_torvane_handoff = g_encrypt_torvane;
    record.encrypt_for_kelvor_handoff = g_encrypt_kelvor;
    // The flag describes the tree as a whole, not one partition, so the first match settles it.
    for (TARN_PARTITION* q : root.sub_tree()) {
        const HDB_INSTANCE_NAME* iname = q->get_instance_name();
        if (iname != nullptr && iname->is_from_encrypted_brennic_ip()) {
            record.has_encrypted_brennic_ip = true;
            break;
        }
    }
    return record;
}

bool vesk_write_encrypted_hdl_file(const VESK_HDL_DUMP_ENCRYPTION& encryption, const std::string& text,
                                   const std::string& path, const VDUMP_SGATE_DUMPER_ARGS& args) {
    // Having nothing to seal is success: no file is made, and one already at the path is not
    // touched.
    if (text.empty()) return true;
    std::string sealed;
    bool ok = false;
    // With fv_form set, the Torvane and Kelvor flags are not looked at. Without it and with
    // neither flag on, the same call is used as for fv_form.
    if (args.fv_form) ok = ENC_ENCRYPTION_FLOW::encrypt_zek_for_orvo(text, "verilog", &sealed, "", "");
    else if (encryption.encrypt_for_torvane_handoff)
        ok = ENC_ENCRYPTION_FLOW::encrypt_for_sasic_torvane(text, "verilog", &sealed, "", "");
    else if (encryption.encrypt_for_kelvor_handoff)
        ok = ENC_ENCRYPTION_FLOW::encrypt_for_sasic_kelvor(text, "verilog", &sealed, "", "");
    else ok = ENC_ENCRYPTION_FLOW::encrypt_zek_for_orvo(text, "verilog", &sealed, "", "");
    // A failed encryption leaves no file: an empty or partial "encrypted"
    // file would pass for a written one.
    if (!ok || sealed.empty()) {
        vesk_post_cannot_write_handoff_file(path, "the module text could not be encrypted");
        return false;
    }
    std::string error;
    if (!fio_write_file_atomically(path, sealed, &error)) {
        vesk_post_cannot_write_handoff_file(path, error);
        return false;
    }
    return true;
}

// The modules are gathered in two strings and reach the disk only after the loop, the plain file
// first. If sealing then fails, the result is false but the plain file stays.
bool vesk_write_partition_hdl_files(VESK_RTL_STAGE::IMPL& impl, TARN_PARTITION& root,
                                    const VESK_COMPONENT_NETLIST_PAIRS& pairs, const std::string& plain_path,
                                    const std::string& encrypted_path, SYNTH::SFV::VERIFICATION_STATE state,
                                    const VDUMP_SGATE_DUMPER_ARGS& args) {
    // Built from the collected pairs and alive until the function returns, so it spans each module
    // write below.
    SYNTH::VDUMP::COMPONENT_INTERFACE_MANAGER interfaces(pairs);
    const std::string directory = std::filesystem::path(plain_path).parent_path().string();
    // An output folder that cannot be made or written is the user's to mend:
    // it is reported and the step fails, rather than ending the run.
    if (!directory.empty() && !FIO_FILE_SYSTEM::create(directory)) {
        vesk_post_cannot_write_handoff_file(plain_path, "the folder cannot be created");
        return false;
    }
    std::ostringstream plain;
    std::ostringstream encrypted;
    const VESK_HDL_DUMP_ENCRYPTION record = vesk_get_hdl_dump_encryption(impl, root, args);
    const bool always_bbox = cfg_is_on("vesk_always_write_bbox_defs", false);
    std::set<std::string> written;
    auto fsm = SYNTH::SFV::FSM_ENCODING_FV_HINT_MANAGER::get_instance();
    for (TARN_PARTITION* q : root.sub_tree()) {
        if (!always_bbox && !args.write_all_definitions && vesk_is_black_box_partition(impl, *q)) continue;
        const std::string module = vesk_get_partition_module_name(impl, *q);
        // A second definition of a module name must not enter the same file. If two partitions
        // both give "m", the insert fails for the second, which is skipped along with its
        // state-machine hints. Black boxes skipped above do not claim a name.
        if (!written.insert(module).second) continue;
        CDB_SGATE_LOMB_MODEL* sgate_model = impl.get_sgate_model_for_partition(q);
        if (sgate_model == nullptr) VESK_INTERNAL_ERROR("sgate_model != nullptr");
        CDB_SGATE_NETLIST* netlist = sgate_model->get_sgate_netlist();
        vesk_write_partition_module_definition(impl, *q, plain, encrypted, module, args, directory, state, record);
        const HDB_INSTANCE_NAME* iname = q->get_instance_name();
        // This is the opposite of the foreign case in the module writer: no state-machine hints
        // are collected from IP whose text is withheld there.
        const bool readable = iname == nullptr || !iname->is_from_encrypted_file() || iname->is_from_encrypted_brennic_ip();
        if (state == SYNTH::SFV::VERIFICATION_STATE::POST_ELAB && fsm->enabled && readable && netlist) {
            fsm->collected_since_reset = false;
            fsm->collect_post_elaborated_hints(*q, *netlist);
        }
    }
    std::string error;
    if (!fio_write_file_atomically(plain_path, plain.str(), &error)) {
        vesk_post_cannot_write_handoff_file(plain_path, error);
        return false;
    }
    return vesk_write_encrypted_hdl_file(record, encrypted.str(), encrypted_path, args);
}
