/*
 * Resolves a textual object id to an instance of the design and turns such an instance into a
 * partition. An id is split into a type, a top module name and instance names, which are then
 * walked down from the top module. Extraction goes through find_object, so it takes only ids that
 * lookup accepts.
 */
#include "dal/dal.h"

#include <cstdlib>

namespace {

// Hierarchical names by id: made when an id is first looked up here.
struct PARSED_ID {
    int type = 0;
    std::string top;
    std::vector<std::string> levels;
};

// Fields are separated by the character 0x1F: 5, top, a, b give type 5, top module top and levels
// a and b. The list starts with one empty field, so fields[0] exists even for an empty text, which
// gives type 0.
PARSED_ID parse(const DCL_STRING_ID& id) {
    PARSED_ID out;
    const std::string& text = id.str();
    std::vector<std::string> fields(1);
    for (char c : text) {
        if (c == '\x1f') fields.emplace_back();
        else fields.back() += c;
    }
    out.type = std::atoi(fields[0].c_str());
    if (fields.size() > 1) out.top = fields[1];
    for (size_t k = 2; k < fields.size(); ++k) out.levels.push_back(fields[k]);
    return out;
}

std::string join(const std::vector<std::string>& levels) {
    std::string path;
    for (const std::string& level : levels) path += (path.empty() ? "" : "|") + level;
    return path;
}

}  // namespace

// An empty list gives null, because the top module itself is not an instance.
DDM_INSTANCE* dal_find_instance(const DDM_DB* db, const std::vector<std::string>& levels) {
    const DDM_MODULE* module = db ? db->get_top_module() : nullptr;
    DDM_INSTANCE* instance = nullptr;
    for (const std::string& level : levels) {
        if (!module) return nullptr;
        instance = module->find_instance(level);
        if (!instance) return nullptr;
        module = instance->get_module();
    }
    return instance;
}

std::optional<DAL_OBJECT> DAL_NETLIST::find_object(const DCL_STRING_ID& id) const {
    const PARSED_ID parsed = parse(id);
    DDM_DB* db = m_design.get_ddm_db();
    // The top name must match too, or an id made for another top module could hit an instance with
    // the same path here.
    if (parsed.type != 5 || parsed.levels.empty() || !db || !db->get_top_module() ||
        db->get_top_module()->get_name() != parsed.top)
        return std::nullopt;
    DDM_INSTANCE* instance = dal_find_instance(db, parsed.levels);
    if (!instance) return std::nullopt;
    return DAL_OBJECT(instance, join(parsed.levels));
}

bool DAL_NETLIST::is_extracted(const DAL_OBJECT& object) const {
    for (const DMS_PARTITION_HANDLE& p : m_design.partitions())
        if (p.get_partition_hpath() == object.get_hpath()) return true;
    return false;
}

DCL_RESULT DAL_NETLIST::extract(const DCL_STRING_ID& id, const std::string& name) {
    const std::optional<DAL_OBJECT> object = find_object(id);
    if (!object) {
        // Parsed again because find_object returns no path when it finds nothing, and the message
        // needs one.
        const PARSED_ID parsed = parse(id);
        return DCL_ERROR("Cannot extract \"" + join(parsed.levels) + "\": no instance of that name below top module " +
                         parsed.top);
    }
    const DDM_MODULE::TYPE type = object->get_instance()->get_module()->get_type();
    if (type == DDM_MODULE::LIB_CELL || type == DDM_MODULE::ATOM)
        return DCL_ERROR("Cannot extract \"" + object->get_hpath() + "\": it is not a module instance");
    return dms_create_partition(m_design, name, object->get_hpath(), object->get_instance()->get_module(), nullptr);
}
