/*
 * Forwards regression values to and from the tst library, with one fixed section name shared by
 * reads and writes.
 */
#include "stage/vesk_tst_values.h"

#include "tst/tst.h"

namespace {

constexpr const char* kGeneralSection = "General Section";

}  // namespace

bool vesk_tst_get_general_value(const std::string& key, std::string& value) {
    return tst_get_value(kGeneralSection, key, value);
}

void vesk_tst_set_general_value(const std::string& key, const std::string& value) {
    tst_set_value(kGeneralSection, key, value);
}
