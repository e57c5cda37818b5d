// Memory-initialisation files (see sutil_mif.h).
#include "sutil/sutil_mif.h"

#include <fstream>

std::string sutil_generate_mif(const std::string& entity, const std::string& instance_entity,
                               const std::string& contents, unsigned counter, int kind, bool /*encrypted*/) {
    // Any kind but 0, or an empty entity name, returns "" before a file is created.
    if (kind != 0 || entity.empty()) return {};
    std::string name = entity;
    if (!instance_entity.empty() && instance_entity != entity) name += "_" + instance_entity;
    name += "_" + std::to_string(counter) + ".mif";
    std::ofstream out(name, std::ios::binary | std::ios::trunc);
    if (!out) return {};
    out << contents;
    // Closing flushes the buffered text, so a write that fails only then is still seen by the test
    // below.
    out.close();
    return out ? name : std::string();
}
