// Constructors and load-time registration of the synth_nlutil message
// catalogue.
#include "nlutil_msg.h"

#include <iterator>

#include "ddm/ddm.h"

namespace NLUTIL_MSG {

#define NLUTIL_MSG_ENTRY(NAME, NUMBER, SEVERITY, LEVEL, TEXT, ...)                                    \
    MSG_CAT_CLASS_##SEVERITY* NAME(MSG_CAT_PARAMS(__VA_ARGS__)) {                                    \
        return static_cast<MSG_CAT_CLASS_##SEVERITY*>(msg_catalogue_build(                            \
            NUMBER, MSG_CAT_TYPE_##SEVERITY, LEVEL, TEXT "/" #NAME, {MSG_CAT_ARGS(__VA_ARGS__)})); \
    }
#include "nlutil_msg_table.def"

}  // namespace NLUTIL_MSG

namespace {

constexpr MSG_CATALOGUE_ENTRY k_catalogue[] = {
#define NLUTIL_MSG_ENTRY(NAME, NUMBER, SEVERITY, LEVEL, TEXT, ...) \
    {NUMBER, MSG_CAT_TYPE_##SEVERITY, LEVEL, #NAME, TEXT "/" #NAME, MSG_CAT_KINDS(__VA_ARGS__), false},
#define NLUTIL_MSG_ENTRY_NO_TEXT(NUMBER, SEVERITY) {NUMBER, MSG_CAT_TYPE_##SEVERITY, 0, nullptr, nullptr, "", false},
#include "nlutil_msg_table.def"
};

constexpr size_t k_count = std::size(k_catalogue);

constexpr MSG_ID k_ids[] = {
#define NLUTIL_MSG_ENTRY(NAME, NUMBER, ...) NUMBER,
#define NLUTIL_MSG_ENTRY_NO_TEXT(NUMBER, SEVERITY) NUMBER,
#include "nlutil_msg_table.def"
};

constexpr int k_types[] = {
#define NLUTIL_MSG_ENTRY(NAME, NUMBER, SEVERITY, ...) MSG_CAT_TYPE_##SEVERITY,
#define NLUTIL_MSG_ENTRY_NO_TEXT(NUMBER, SEVERITY) MSG_CAT_TYPE_##SEVERITY,
#include "nlutil_msg_table.def"
};

static_assert(std::size(k_ids) == k_count && std::size(k_types) == k_count);
static_assert(k_count == 90, "synth_nlutil registers 90 message IDs");

// Registered while the library is loaded.
const MSG_ID_REGISTRAR s_nlutil_msg_registrar(k_ids, k_types, k_count);

}  // namespace

const MSG_CATALOGUE_ENTRY* nlutil_msg_catalogue(size_t* count) {
    if (count) *count = k_count;
    return k_catalogue;
}

void nlutil_add_instance_msg_location(MSG_POST* message, const DDM_INSTANCE* instance) {
    if (!message || !instance) return;
    DDM_SRC_LOCATION loc = instance->get_src_location();
    if (loc.file.empty()) return;
    MSG_TEXT_LOCATION_SCHEMA location(loc.file, loc.line, 0);
    message->add_location(loc.file, &location, std::string(), std::string());
}
