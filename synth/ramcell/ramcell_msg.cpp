// Constructors and load-time registration of the synth_ramcell message
// catalogue.
#include "ramcell_msg.h"

#include <iterator>

namespace RAMCELL_MSG {

#define RAMCELL_MSG_ENTRY(NAME, NUMBER, SEVERITY, LEVEL, TEXT, ...)                                    \
    MSG_CAT_CLASS_##SEVERITY* NAME(MSG_CAT_PARAMS(__VA_ARGS__)) {                                    \
        return static_cast<MSG_CAT_CLASS_##SEVERITY*>(msg_catalogue_build(                            \
            NUMBER, MSG_CAT_TYPE_##SEVERITY, LEVEL, TEXT "/" #NAME, {MSG_CAT_ARGS(__VA_ARGS__)})); \
    }
#include "ramcell_msg_table.def"

}  // namespace RAMCELL_MSG

namespace {

constexpr MSG_CATALOGUE_ENTRY k_catalogue[] = {
#define RAMCELL_MSG_ENTRY(NAME, NUMBER, SEVERITY, LEVEL, TEXT, ...) \
    {NUMBER, MSG_CAT_TYPE_##SEVERITY, LEVEL, #NAME, TEXT "/" #NAME, MSG_CAT_KINDS(__VA_ARGS__), false},
#define RAMCELL_MSG_ENTRY_NO_TEXT(NUMBER, SEVERITY) {NUMBER, MSG_CAT_TYPE_##SEVERITY, 0, nullptr, nullptr, "", false},
#include "ramcell_msg_table.def"
};

constexpr size_t k_count = std::size(k_catalogue);

constexpr MSG_ID k_ids[] = {
#define RAMCELL_MSG_ENTRY(NAME, NUMBER, ...) NUMBER,
#define RAMCELL_MSG_ENTRY_NO_TEXT(NUMBER, SEVERITY) NUMBER,
#include "ramcell_msg_table.def"
};

constexpr int k_types[] = {
#define RAMCELL_MSG_ENTRY(NAME, NUMBER, SEVERITY, ...) MSG_CAT_TYPE_##SEVERITY,
#define RAMCELL_MSG_ENTRY_NO_TEXT(NUMBER, SEVERITY) MSG_CAT_TYPE_##SEVERITY,
#include "ramcell_msg_table.def"
};

static_assert(std::size(k_ids) == k_count && std::size(k_types) == k_count);
static_assert(k_count == 86, "synth_ramcell registers 86 message IDs");

// Registered while the library is loaded.
const MSG_ID_REGISTRAR s_ramcell_msg_registrar(k_ids, k_types, k_count);

}  // namespace

const MSG_CATALOGUE_ENTRY* ramcell_msg_catalogue(size_t* count) {
    if (count) *count = k_count;
    return k_catalogue;
}
