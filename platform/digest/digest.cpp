/*
 * Gives a file's MD5 digest as hex text through one shared stateless object; the source-file
 * overload only turns the file into its path.
 */
#include "digest/digest.h"

#include "hdb/hdb.h"
#include "rusk/rusk.h"

FLOW_FILE_UTIL& FLOW_FILE_UTIL::get_instance() {
    static FLOW_FILE_UTIL instance;
    return instance;
}

std::string FLOW_FILE_UTIL::get_md5_digest_on_disk(const std::string& path, bool) const {
    std::string hex;
    // An empty path never reaches the digest routine.
    if (path.empty() || !RUSK_MD5::file_digest(path, hex)) return {};
    return hex;
}

std::string FLOW_FILE_UTIL::get_md5_digest_on_disk(const HDB_SOURCE_FILE* file, bool on_disk) const {
    return file ? get_md5_digest_on_disk(file->get_filename(), on_disk) : std::string{};
}
