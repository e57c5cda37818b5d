// Names of partitions made for the instances of an imported component: the
// same instance gets the same name in every run.
#include <boost/crc.hpp>

#include <cstdio>

#include "elab/vesk_ddm_elab.h"
#include "stage/vesk_utils.h"

namespace {

constexpr size_t max_prefix_length = 40;
constexpr int max_attempts = 50;

}  // namespace

uint32_t vesk_crc32(const std::string& text) {
    boost::crc_32_type crc;
    crc.process_bytes(text.data(), text.size());
    return crc.checksum();
}

std::string vesk_make_unique_module_name(std::unordered_set<std::string>& used, std::string prefix,
                                         std::string hpath) {
    if (prefix.size() > max_prefix_length) prefix.resize(max_prefix_length);
    std::string key = prefix + "_" + hpath;
    for (int attempt = 0;; ++attempt) {
        if (attempt >= max_attempts) VESK_INTERNAL_ERROR("Maybe CRC-32 is a bad hashing algorithm after all...");
        char hex[16];
        std::snprintf(hex, sizeof hex, "%x", vesk_crc32(key));
        std::string name = prefix + "_" + hex;
        key += "0";
        if (used.insert(name).second) return name;
    }
}
