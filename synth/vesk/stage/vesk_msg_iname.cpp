// The catalogue's instance-name constructors: the message is about an
// instance of the hierarchy database and carries where it comes from.
#include "hdb/hdb.h"
#include "hut/hut.h"
#include "stage/vesk_msg.h"

namespace {

// The library the instance's own namespace gives for it.
std::string library_of(const HDB_INSTANCE_NAME* iname) {
    const HDB_NAMESPACE* ns = iname->get_namespace();
    return ns ? ns->get_iname_library(iname) : std::string{};
}

std::string component_name(const HDB_INSTANCE_NAME* iname) {
    const HDB_SOURCE_COMPONENT* component = iname ? iname->get_source_component() : nullptr;
    return component ? component->get_name() : std::string{};
}

// Tags in the order readers of the message expect them: source component,
// library, hierarchy path, source file, source line. An instance that is not
// a macrofunction shows its parent's component, and falls back to its
// parent's library and location when it has none of its own.
void attach_instance_tags(MSG_POST* msg, const HDB_INSTANCE_NAME* iname) {
    const HDB_INSTANCE_NAME* parent = iname->parent();
    const bool macro = iname->is_macrofunction();
    const bool use_parent = parent && !macro;

    msg->set_hierarchy_path(iname->get_hpath_to_root());

    std::string library = library_of(iname);
    if (library.empty() && use_parent) library = library_of(parent);

    std::string component = macro ? component_name(iname) : component_name(parent);

    std::string file = HUT_UTIL::iname_get_src_filename(iname);
    int line = HUT_UTIL::iname_get_src_line(iname);
    if (file.empty() && use_parent) {
        file = HUT_UTIL::iname_get_src_filename(parent);
        line = HUT_UTIL::iname_get_src_line(parent);
    }

    msg->add_tag(MSG_TAG_COMPONENT, component);
    msg->add_tag(MSG_TAG_LIBRARY, library);
    msg->add_tag(MSG_TAG_HPATH, msg->get_hierarchy_path());
    msg->add_tag(MSG_TAG_FILE, file);
    msg->add_tag(MSG_TAG_LINE, file.empty() ? std::string{} : std::to_string(line));
}

MSG_POST* build_for_instance(const HDB_INSTANCE_NAME* iname, MSG_ID id, int type, int level,
                             const char* stored_text, std::vector<MSG_ARG> args) {
    // Without an instance the message is an ordinary one; with one, only the
    // per-instance disabling applies, not the global suppression index.
    if (!iname) return msg_catalogue_build(id, type, level, stored_text, std::move(args));
    MSG_POST* msg = msg_catalogue_build(id, type, level, stored_text, std::move(args), false);
    if (HUT_UTIL::is_message_disabled_for_iname(iname, id)) msg->set_disabled(true);
    attach_instance_tags(msg, iname);
    return msg;
}

}  // namespace

namespace VESK_MSG {

#define VESK_MSG_ENTRY_INAME(NAME, NUMBER, SEVERITY, LEVEL, TEXT, ...)                                       \
    MSG_CAT_CLASS_##SEVERITY* NAME(const HDB_INSTANCE_NAME* iname __VA_OPT__(, ) MSG_CAT_PARAMS(__VA_ARGS__)) { \
        return static_cast<MSG_CAT_CLASS_##SEVERITY*>(build_for_instance(                                     \
            iname, NUMBER, MSG_CAT_TYPE_##SEVERITY, LEVEL, TEXT "/" #NAME, {MSG_CAT_ARGS(__VA_ARGS__)}));       \
    }
#include "stage/vesk_msg_table.def"

}  // namespace VESK_MSG
