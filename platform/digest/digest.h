// Flow file digest library: the MD5 digest of a file's bytes on disk, in the
// lower-case hexadecimal form md5sum prints. The product stores it as a
// source file's checksum and compares it to find duplicate files.
#pragma once

#include <string>

class HDB_SOURCE_FILE;

class FLOW_FILE_UTIL {
public:
    static FLOW_FILE_UTIL& get_instance();
    // 32 hex digits; "" when the file cannot be read. The flag asks for the
    // content on disk (always true here: there is no other cache).
    std::string get_md5_digest_on_disk(const std::string& path, bool on_disk = true) const;
    std::string get_md5_digest_on_disk(const HDB_SOURCE_FILE* file, bool on_disk = true) const;

private:
    FLOW_FILE_UTIL() = default;
};
