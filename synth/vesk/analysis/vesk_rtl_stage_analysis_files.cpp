// Source files of analysis: the duplicate skip and the IP file-name check,
// the collection of the project's files, the maker-IP file set, the design
// checksum, dependent files, and the upkeep of dates, digests and
// encrypted-source proxies.
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "basex/basex.h"
#include "cfg/cfg.h"
#include "cptproxy/cptproxy.h"
#include "digest/digest.h"
#include "fio/fio.h"
#include "gen/gen.h"
#include "gtn/gtn_source_file.h"

#include "hdb/hdb.h"
#include "ipman/ipman.h"
#include "rusk/rusk.h"
#include "sutil/sutil_encrypted.h"
#include "tarn/tarn.h"
#include "analysis/vesk_analysis_internal.h"
#include "stage/vesk_msg.h"
#include "stage/vesk_rtl_stage_impl.h"
#include "stage/vesk_stage_internal.h"
#include "stage/vesk_utils.h"

using IMPL = VESK_RTL_STAGE::IMPL;

namespace {

// Kinds left out here, ATOM_NETLIST_FILE and UNKNOWN_FILE among them, do not reach the design
// checksum: a change in such a file leaves the checksum as it was.
bool counts_in_checksum(int type) {
    return type == HDB_SOURCE_FILE::VERILOG_FILE || type == HDB_SOURCE_FILE::GDF_FILE ||
           type == HDB_SOURCE_FILE::TRELL_FILE || type == HDB_SOURCE_FILE::SYSTEMVERILOG_FILE ||
           type == HDB_SOURCE_FILE::VHDL_FILE || type == HDB_SOURCE_FILE::BDF_FILE;
}

// Lets the code below pass a bare flag number to test_flag, set_flag and adopt_flag, which take
// the enum type. The cast checks nothing, so the number must be one the record knows.
HDB_SOURCE_FILE::FLAG_ENUM flag(int n) { return static_cast<HDB_SOURCE_FILE::FLAG_ENUM>(n); }

// The digest of a regular file; empty for anything else, since reading a
// device or a FIFO to its end would not end.
std::string digest_on_disk(const std::string& path) {
    if (!FIO_FILE_SYSTEM::is_regular_file(FIO_PATH(path))) return {};
    return FLOW_FILE_UTIL::get_instance().get_md5_digest_on_disk(path, true);
}

}  // namespace

// ---------------------------------------------------------------------------
// Duplicate files
// ---------------------------------------------------------------------------

int vesk_compare_nocase(const std::string& a, const std::string& b) { return fio_compare_nocase(a, b); }

// Looks a file up by name and library, with its content digest beside them, and posts a message
// when a record is found. The test is not a pure query: a file without a match is recorded on the
// way out, so the first file to come is the one later files are measured against, and the order of
// calls decides which one is kept.
bool vesk_is_duplicate_of_analyzed_file(IMPL& impl, BASEX_SRC_FILE* file) {
    std::string path = file->get_filename();
    ANALYZED_FILE_KEY key{FIO_PATH(path).filename(), file->get_library()};
    std::string digest = digest_on_disk(path);
    // A folder (a design database) has no digest: it is the same file only
    // at the same place, as every project's database folder has one name.
    std::error_code ec;
    // Two folders "a/db" and "b/db" would otherwise share the name "db" and an empty digest, and
    // the second would be taken for the first. The normal form works on the text alone: "a/./db"
    // becomes "a/db", but links are not followed and a relative path stays relative. With the
    // error code argument a failed query counts as no directory instead of throwing.
    if (digest.empty() && std::filesystem::is_directory(path, ec))
        key.file_name = std::filesystem::path(path).lexically_normal().string();
    if (const VESK_ANALYZED_FILE_RECORD* record = impl.find_analyzed_file(key, digest)) {
        vesk_post(VESK_MSG::IVESK_SKIPPING_DUP_FILE(path, record->full_path));
        return true;
    }
    impl.add_analyzed_file(key, {path, digest});
    return false;
}

// Groups the paths by base name and posts one error for each group that clashes, with a
// sub-message for each of its files. The caller's vector is sorted in place, so its order changes
// too.
void vesk_check_ip_file_name_duplicates(IMPL& impl, std::vector<FIO_PATH>& paths) {
    // Sorting first makes the messages come out in the same order whatever order the paths were
    // collected in.
    std::sort(paths.begin(), paths.end(), [](const FIO_PATH& a, const FIO_PATH& b) {
        return FIO_PATH::os_specific_comparison(a.fullpath().c_str(), b.fullpath().c_str()) < 0;
    });
    std::unordered_map<std::string, std::vector<FIO_PATH>> groups;
    // The map gives its groups in no fixed order, so the base names are also kept in the order
    // they were first met, which after the sort is path order.
    std::vector<std::string> order;
    for (const FIO_PATH& p : paths) {
        auto [it, is_new] = groups.try_emplace(p.base());
        if (is_new) order.push_back(p.base());
        it->second.push_back(p);
    }
    HDB_NAMESPACE* top_ns = vesk_get_top_namespace(impl);
    for (const std::string& base : order) {
        const auto& group = groups[base];
        size_t not_description = 0;
        for (const FIO_PATH& p : group)
            if (fio_get_file_type(p.to_string()) != FIO_FILE_TYPE_IP_DESCRIPTION) ++not_description;
        // A clash needs two files or more, at least one of them not an IP description. Two
        // description files with one base name give size 2 and a count of 0 and pass; a
        // description file beside a file of another type gives 2 and 1 and is reported.
        if (group.size() < 2 || not_description < 1) continue;
        MSG_POST* msg = VESK_MSG::EVESK_DUPLICATED_IP_FILE_NAME_IN_PROJECT_HIERARCHY(base);
        for (const FIO_PATH& p : group) {
            std::string text = p.fullpath();
            // Without a namespace, or when the path is not one of its source files, the message
            // still names the file and just lacks the part telling where it was sourced from.
            if (HDB_SOURCE_FILE* f = top_ns ? top_ns->find_source_file(text) : nullptr) {
                std::string from = f->get_argument_value(BASEX_ARGUMENT_SOURCED_FROM);
                if (!from.empty()) text += " sourced from " + from;
            }
            msg->add_msg(VESK_MSG::EVESK_DUPLICATED_IP_FILE(text));
        }
        vesk_post(msg);
    }
}

// ---------------------------------------------------------------------------
// Collection and change detection
// ---------------------------------------------------------------------------

namespace {

void debug_collected_file(BASEX_SRC_FILE* wrapper) {
    // Leaving early spares the path and type-name formatting for each collected file when level 4
    // messages are off.
    if (!vesk_debug_msg_enabled(4)) return;
    std::string line = vesk_safe_format(
        "Source files type info: filename({}) - file_type({}) - user_file_type({})",
        gen_get_relative_path_if_starts_with_project_dir(wrapper->get_filename()),
        fio_get_file_type_name(static_cast<FIO_FILE_TYPE>(wrapper->get_fio_type())),
        fio_get_file_type_name(static_cast<FIO_FILE_TYPE>(wrapper->get_fio_user_type())));
    // The finished line goes through "%s" because a file name may hold a percent sign, which would
    // be read as a conversion if the line itself were the format.
    vesk_debug_msg(4, "%s", line.c_str());
}

}  // namespace

// Appends one newly allocated wrapper for each source file and does not clear the list first.
// Nothing here deletes the wrappers, so the pointers in the list are what the caller has to
// release them by. A null namespace adds nothing in the namespace flow, while a missing model
// database in the design-model flow is an internal error.
void vesk_collect_source_files(HDB_NAMESPACE* ns, std::vector<BASEX_SRC_FILE*>& list) {
    if (BASEX_DDM_WRAPPER::is_ddm_flow()) {
        // The design model keeps the files; the namespace is not used.
        DDM_DB* db = BASEX_DDM_WRAPPER::get_ddm_db();
        if (!db) VESK_INTERNAL_ERROR("db");
        for (GTN_SOURCE_FILE* file : GTN_SOURCE_FILE_MANAGER::get().iter_source_files(db)) {
            BASEX_SRC_FILE* wrapper = new BASEX_GTN_SRC_FILE(file);
            list.push_back(wrapper);
            debug_collected_file(wrapper);
        }
        return;
    }
    if (!ns) return;
    for (auto it = ns->begin_source_file(); it != ns->end_source_file(); ++it) {
        BASEX_SRC_FILE* wrapper = new BASEX_HDB_SRC_FILE(it->get());
        list.push_back(wrapper);
        debug_collected_file(wrapper);
    }
}

// A null file, or one that is no longer on disk, answers false whatever its recorded type. Atom
// netlists count as well as the Verilog, SystemVerilog and VHDL kinds.
bool vesk_is_vrfx_hdl_file(BASEX_SRC_FILE* file) {
    if (!file || !FIO_FILE_SYSTEM::exists(FIO_PATH(file->get_filename()))) return false;
    int type = file->get_type();
    return type == HDB_SOURCE_FILE::VERILOG_FILE || type == HDB_SOURCE_FILE::SYSTEMVERILOG_FILE ||
           type == HDB_SOURCE_FILE::VHDL_FILE || type == HDB_SOURCE_FILE::ATOM_NETLIST_FILE;
}

// Returns true just when the warning was posted, so a caller can count or react to it. The
// recorded source type is tested first; the separate file-type value then excuses the kinds that
// are expected to have no source type.
bool vesk_warn_of_unknown_source_kind(BASEX_SRC_FILE* file) {
    if (!file || file->get_type() != HDB_SOURCE_FILE::UNKNOWN_FILE) return false;
    // IP description files and headers come with the project's IP and are
    // read by what names them, not analyzed on their own.
    const int kind = file->get_fio_type();
    if (kind == FIO_FILE_TYPE_IP_DESCRIPTION || kind == FIO_FILE_TYPE_VERILOG_HEADER) return false;
    vesk_post(VESK_MSG::WVESK_SOURCE_KIND_UNKNOWN(file->get_unmodified_filename()));
    return true;
}

// Reads the file in blocks of 65536 bytes up to the first NUL byte and warns at its line; later
// NUL bytes are not reported. A file that cannot be opened skips the loop and gives false, the
// same answer as a file without a NUL.
bool vesk_warn_of_nul_byte(BASEX_SRC_FILE* file) {
    std::string path;
    if (!file || !file->get_fullpath(path) || !FIO_FILE_SYSTEM::is_regular_file(FIO_PATH(path))) return false;
    std::ifstream in(path, std::ios::binary);
    std::vector<char> block(1 << 16);
    int line = 1;
    while (in) {
        in.read(block.data(), static_cast<std::streamsize>(block.size()));
        // The last read usually comes up short and sets the stream's fail state, yet gcount still
        // tells how many bytes arrived. Searching only up to there keeps leftovers of the previous
        // block out of the result.
        const auto end = block.begin() + in.gcount();
        const auto nul = std::find(block.begin(), end, '\0');
        line += static_cast<int>(std::count(block.begin(), nul, '\n'));
        if (nul == end) continue;
        vesk_post_at(VESK_MSG::WVESK_SOURCE_HOLDS_NUL_BYTE(file->get_unmodified_filename(), line), path, line);
        return true;
    }
    return false;
}

// Builds the set that vesk_is_maker_ip_source_file tests against. It is meant to be collected once
// and passed to many tests, since each call walks the information of all IP again. Without an IP
// manager the set is empty and no file counts as maker IP.
std::unordered_set<std::string> vesk_collect_maker_ip_source_files() {
    std::unordered_set<std::string> out;
    IPMAN_IP_INFO_MANAGER* manager = IPMAN_IP_INFO_MANAGER::get_ip_info_manager();
    if (!manager) return out;
    for (const auto& info : manager->get_all_ip_info())
        if (info.vendor_name() == IPMAN_BRENNIC_STR || info.vendor_name() == IPMAN_CORVANT_STR)
            out.insert(info.source_file());
    return out;
}

// The file is judged by the IP source file it came from, not by its own name. The match is on
// exact text, so another spelling of the same path does not match, and a file without the argument
// answers false.
bool vesk_is_maker_ip_source_file(BASEX_SRC_FILE* file, const std::unordered_set<std::string>& set) {
    std::string from;
    if (!file || !file->get_argument_value(BASEX_ARGUMENT_SOURCED_FROM, from)) return false;
    return set.count(from) != 0;
}

// One counted file gives its own digest. Several give the MD5 of their
// digests in namespace order: every file's digest changes the result, where
// averaging characters would let the earlier files' changes fade away.
std::string vesk_compute_design_checksum(HDB_NAMESPACE* ns) {
    // The digests are the ones stored on the file records, not read from disk here, so they must
    // have been refreshed first, as vesk_update_source_file_proxies does; otherwise the checksum
    // describes older contents.
    std::vector<std::string> digests;
    if (!ns) return {};
    for (auto it = ns->begin_source_file(); it != ns->end_source_file(); ++it) {
        HDB_SOURCE_FILE* f = it->get();
        if (!f || !counts_in_checksum(f->get_type())) continue;
        if (cfg_is_on("vesk_checksum_debug", false))
            vesk_debug_msg(2, "Design checksum includes file %s", f->get_filename().c_str());
        // A counted file without a digest is left out, and if none has one the checksum is empty.
        // Two counted files of which one lacks a digest therefore give the other's digest
        // unchanged.
        if (!f->get_md5_digest().empty()) digests.push_back(f->get_md5_digest());
    }
    if (digests.empty()) return {};
    if (digests.size() == 1) return digests.front();
    RUSK_MD5 md5;
    for (const auto& d : digests) {
        md5.update(d);
        md5.update("\n", 1);
    }
    md5.finalize();
    return md5.hex_digest();
}

// ---------------------------------------------------------------------------
// Dependent files
// ---------------------------------------------------------------------------

void vesk_register_dependent_files(IMPL& impl, BASEX_SRC_FILE* file, std::list<BASEX_SRC_FILE*>& dependencies) {
    // Ties the files an analyzed file depends on to lasting records in the top namespace. The HDB
    // records behind the dependencies are temporary: each is deleted once its name, type and flags
    // have been carried over, so the caller must not use them after this call.
    if (BASEX_DDM_WRAPPER::is_ddm_flow())
        VESK_INTERNAL_ERROR("VESK_RTL_STAGE::IMPL::register_dependent_files does not work in DNI mode");
    HDB_NAMESPACE* flat = vesk_get_top_namespace(impl);
    HDB_FILE_DEPENDENCIES* graph = flat->get_file_dependencies();
    // With no analyzed file the lasting records are still found or created, and only the edges in
    // the dependency graph are left out.
    HDB_SOURCE_FILE* analyzed = file ? file->get_hdb_file() : nullptr;
    for (BASEX_SRC_FILE* dependency : dependencies) {
        HDB_SOURCE_FILE* temp = dependency ? dependency->get_hdb_file() : nullptr;
        if (!temp) continue;
        const char* unmodified = temp->get_unmodified_filename();
        // The name is copied into a string of its own, and the unmodified one is preferred. It is
        // both the key of the search and the name a new record gets, so a second dependency with
        // that name finds the first one's record.
        std::string name = unmodified ? unmodified : temp->get_filename();
        vesk_debug_msg(2, "Registering dependent file %s.", name.c_str());
        HDB_SOURCE_FILE* persistent = flat->find_source_file(name);
        if (!persistent) {
            vesk_debug_msg(2, "Creating persistent file for %s before marking it as a dependent.", name.c_str());
            persistent = flat->create_source_file(name, temp->get_type());
            if (!persistent) VESK_INTERNAL_ERROR("persistent_inc_file != 0");
            // A new record takes over flags 0 to 31 from the temporary one, and then flags 2 and 3
            // are set whatever it held. A record that already existed keeps its own flags
            // untouched.
            for (int bit = 0; bit < 32; ++bit) persistent->adopt_flag(flag(bit), *temp);
            persistent->set_flag(flag(2));
            persistent->set_flag(flag(3));
        }
        if (analyzed) graph->add_dependent(analyzed->get_filename(), persistent->get_filename());
        delete temp;
    }
}

// ---------------------------------------------------------------------------
// Dates, digests and encrypted-source proxies
// ---------------------------------------------------------------------------

void vesk_update_source_file_proxies(IMPL& impl) {
    // Works in two passes over the source files. The first refreshes date and digest and indexes
    // files with flag 21 by digest; the second looks for unmarked files with the same contents.
    // They cannot be merged, since a duplicate may stand before its original in the namespace. A
    // missing design, top partition, instance name or namespace is an internal error, so callers
    // test for these first.
    TARN_DESIGN* design = impl.get_current_design();
    if (!design || !design->get_top_partition() || !design->get_top_partition()->get_instance_name())
        VESK_INTERNAL_ERROR("cap_inst");
    HDB_NAMESPACE* ns = vesk_get_top_namespace(impl);
    if (!ns) VESK_INTERNAL_ERROR("cap_inst");
    // The action-point tree's root stands for the namespace in the secure
    // dependency records.
    const std::string root = "|";
    HDB_FILE_DEPENDENCIES* dependencies = ns->get_file_dependencies();
    const long long now =
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();

    std::unordered_map<std::string, HDB_SOURCE_FILE*> by_digest;
    std::vector<HDB_SOURCE_FILE*> files;
    // Both passes walk this copied list of pointers, so no namespace iterator is held open while
    // the records are being worked on.
    for (auto it = ns->begin_source_file(); it != ns->end_source_file(); ++it) files.push_back(it->get());
    for (HDB_SOURCE_FILE* f : files) {
        f->set_date(now);
        BASEX_HDB_SRC_FILE wrapper(f);
        f->set_md5_digest(digest_on_disk(wrapper.get_filename()));
        sutil_encrypted_file_check_and_more(&wrapper);
        // The flags are read after the encrypted-file check, so changes it makes to them count
        // here and in the second pass.
        if (f->test_flag(flag(8)) && !f->test_flag(flag(20)) && !f->test_flag(flag(21)))
            dependencies->add_secure_dependent(root, f->get_filename());
        // Keeps the first file for each digest: when several files with flag 21 share their
        // contents, the earliest in namespace order stands as the original.
        if (f->test_flag(flag(21))) by_digest.try_emplace(f->get_md5_digest(), f);
    }
    for (HDB_SOURCE_FILE* d : files) {
        if (d->test_flag(flag(8))) continue;
        auto it = by_digest.find(d->get_md5_digest());
        if (it == by_digest.end() || !it->second->test_flag(flag(21))) continue;
        HDB_SOURCE_FILE* o = it->second;
        vesk_debug_msg(2, "Found duplicate IEEE encrypted file %s corresponding to original file %s",
                       d->get_filename().c_str(), o->get_filename().c_str());
        d->set_flag(flag(8));
        d->set_flag(flag(21));
        d->set_flag(flag(17), false);
        HDB_SOURCE_FILE* proxy = cpt_get_proxy_file_if_any(ns, o);
        // A duplicate whose original has no proxy keeps the flags just set and needs nothing more.
        if (!proxy) continue;
        vesk_debug_msg(2, "Cloning proxy file duplicate IEEE encrypted file %s corresponding to original file %s",
                       d->get_filename().c_str(), o->get_filename().c_str());
        // The clone is a file record of its own, kept by the namespace's
        // dependency records under the proxy's name.
        HDB_SOURCE_FILE clone(proxy->get_filename(), proxy->get_type(), d->get_number(), d->get_flags());
        clone.set_duvak_source_core_ids(proxy->get_duvak_source_core_ids());
        clone.set_attribute(proxy->get_attribute());
        clone.set_flag(flag(22));
        vesk_debug_msg(2, "Adding proxy file %s as a clone of proxy file %s", clone.get_filename().c_str(),
                       proxy->get_filename().c_str());
        dependencies->add_secure_dependent(root, clone.get_filename());
    }
}

// Design-model flow: every source file of the database gets this call's
// date, the MD5 digest of its contents on disk and the encrypted-file check;
// an encrypted file loses flag 17.
void vesk_update_source_dates_and_checksums(DDM_DB* db) {
    if (!db) return;
    // The time is taken once before the loop, in seconds, so that all files of one call carry the
    // same date.
    const uint64_t now = static_cast<uint64_t>(
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count());
    for (GTN_SOURCE_FILE* file : GTN_SOURCE_FILE_MANAGER::get().iter_source_files(db)) {
        file->set_property("GTN:APP:analyze_date", now);
        file->set_checksum(digest_on_disk(file->get_full_name()));
        // The file's own elaboration-base wrapper: a lookup by name would
        // search the current design's database, which need not be db.
        BASEX_SRC_FILE* wrapper = BASEX_DDM_WRAPPER::get_src_file_wrapper(file);
        if (!wrapper) VESK_INTERNAL_ERROR("tmp_file");
        sutil_encrypted_file_check_and_more(wrapper);
        // The encrypted flag is read only after the check above has run, so a file that the check
        // marks is treated in this same call.
        if (file->test_flag(GTN_SOURCE_FILE::FLAG_ENCRYPTED)) file->clear_flag(GTN_SOURCE_FILE::FLAG_CLEARED_WHEN_ENCRYPTED);
    }
}
