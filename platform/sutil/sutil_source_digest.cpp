/*
 * Writes a text file of content digests for the source files a partition was built from. The dump
 * first settles the target path, then collects one line per file in memory, and finally replaces
 * the file in one atomic write.
 */
#include "sutil/sutil_source_digest.h"

#include <filesystem>

#include "fio/fio_read.h"
#include "fio/fio_atomic.h"
#include "hdb/hdb.h"
#include "lomb/lomb.h"
#include "tarn/tarn.h"

std::string sutil_source_file_md5_path(const TARN_PARTITION& partition) {
    const std::string& root = TARN_ROOT::get().get_lomb_service().get_root_dir();
    if (root.empty()) return {};
    return (std::filesystem::path(root) / "source_md5" / (lomb_encode_field(partition.get_name()) + ".md5")).string();
}

namespace {

// The file's digest: the one it carries, else that of its content (a
// relative name is read from the project folder); empty when unreadable.
std::string digest_of(const HDB_SOURCE_FILE& file) {
    // A digest the file already carries is used without reading the disk.
    if (!file.get_md5_digest().empty()) return file.get_md5_digest();
    std::filesystem::path path(file.get_filename());
    if (path.is_relative()) path = std::filesystem::path(TARN_ROOT::get().get_project_dir()) / path;
    std::string data;
    return fio_read_file(path.string(), data) ? hdb_md5_hex(data.data(), data.size()) : std::string();
}

}  // namespace

bool sutil_dump_source_file_md5(TARN_PARTITION* partition) {
    HDB_NAMESPACE* ns = partition ? partition->get_hdb() : nullptr;
    if (ns == nullptr) return false;
    const std::string path = sutil_source_file_md5_path(*partition);
    if (path.empty()) return false;
    std::string text;
    for (const auto& file : ns->source_files()) {
        const std::string digest = digest_of(*file);
        // An unreadable file still gets its line, so the dump lists each source even when the
        // content is not available.
        text += (digest.empty() ? std::string("-") : digest) + "  " + file->get_filename() + "\n";
    }
    std::error_code ec;
    // The error code is not examined; the result of the write below decides success.
    std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ec);
    return fio_write_file_atomically(path, text, nullptr);
}
