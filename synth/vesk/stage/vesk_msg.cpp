// Plain constructors and load-time registration of the synth_vesk message
// catalogue. The instance-name constructors live in vesk_msg_iname.cpp.
#include "stage/vesk_msg.h"

#include <iterator>

namespace VESK_MSG {

#define VESK_MSG_ENTRY(NAME, NUMBER, SEVERITY, LEVEL, TEXT, ...)                                       \
    MSG_CAT_CLASS_##SEVERITY* NAME(MSG_CAT_PARAMS(__VA_ARGS__)) {                                    \
        return static_cast<MSG_CAT_CLASS_##SEVERITY*>(msg_catalogue_build(                            \
            NUMBER, MSG_CAT_TYPE_##SEVERITY, LEVEL, TEXT "/" #NAME, {MSG_CAT_ARGS(__VA_ARGS__)})); \
    }
#include "stage/vesk_msg_table.def"

}  // namespace VESK_MSG

namespace {

constexpr MSG_CATALOGUE_ENTRY k_catalogue[] = {
#define VESK_MSG_ENTRY(NAME, NUMBER, SEVERITY, LEVEL, TEXT, ...) \
    {NUMBER, MSG_CAT_TYPE_##SEVERITY, LEVEL, #NAME, TEXT "/" #NAME, MSG_CAT_KINDS(__VA_ARGS__), false},
#define VESK_MSG_ENTRY_INAME(NAME, NUMBER, SEVERITY, LEVEL, TEXT, ...) \
    {NUMBER, MSG_CAT_TYPE_##SEVERITY, LEVEL, #NAME, TEXT "/" #NAME, MSG_CAT_KINDS(__VA_ARGS__), true},
#define VESK_MSG_ENTRY_NO_TEXT(NUMBER, SEVERITY) {NUMBER, MSG_CAT_TYPE_##SEVERITY, 0, nullptr, nullptr, "", false},
#include "stage/vesk_msg_table.def"
};

constexpr size_t k_count = std::size(k_catalogue);

constexpr MSG_ID k_ids[] = {
#define VESK_MSG_ENTRY(NAME, NUMBER, ...) NUMBER,
#define VESK_MSG_ENTRY_INAME(NAME, NUMBER, ...) NUMBER,
#define VESK_MSG_ENTRY_NO_TEXT(NUMBER, SEVERITY) NUMBER,
#include "stage/vesk_msg_table.def"
};

constexpr int k_types[] = {
#define VESK_MSG_ENTRY(NAME, NUMBER, SEVERITY, ...) MSG_CAT_TYPE_##SEVERITY,
#define VESK_MSG_ENTRY_INAME(NAME, NUMBER, SEVERITY, ...) MSG_CAT_TYPE_##SEVERITY,
#define VESK_MSG_ENTRY_NO_TEXT(NUMBER, SEVERITY) MSG_CAT_TYPE_##SEVERITY,
#include "stage/vesk_msg_table.def"
};

static_assert(std::size(k_ids) == k_count && std::size(k_types) == k_count);
static_assert(k_count == 164, "synth_vesk registers 164 message IDs");

// Registered while the library is loaded.
const MSG_ID_REGISTRAR s_vesk_msg_registrar(k_ids, k_types, k_count);

}  // namespace

const MSG_CATALOGUE_ENTRY* vesk_msg_catalogue(size_t* count) {
    if (count) *count = k_count;
    return k_catalogue;
}
