/*
 * Stores an elaborated gate hierarchy as bytes plus the instance it belongs to, and rebuilds it
 * below another instance. The bytes refer to names by numeric id; during a read, NAME_COPIER looks
 * an id up in the source instance's namespace and makes the same relative path under the target.
 * The source instance and its namespace must therefore still exist when a clone is read back.
 */
#include "sutil/sutil_netlist_clone.h"

#include <unordered_map>
#include <vector>

#include "basex/basex_elab_info.h"
#include "hdb/hdb.h"
#include "lomb/lomb.h"
#include "sgate/sgate.h"
#include "sgate/sgate_model.h"

namespace {

// The levels from below `from` down to `name`; false when name is not
// `from` and does not lie below it.
bool levels_below(const HDB_INSTANCE_NAME* from, const HDB_INSTANCE_NAME* name,
                  std::vector<const HDB_INSTANCE_NAME*>& levels) {
    // Climbing gives the levels leaf first: for a name from|a|b the vector holds b, then a. A name
    // equal to from gives no levels and true.
    for (const HDB_INSTANCE_NAME* n = name; n; n = n->get_parent()) {
        if (n == from) return true;
        levels.push_back(n);
    }
    return false;
}

// Makes the names of a stored netlist below another instance, level by
// level, with the flags of the names they copy.
class NAME_COPIER {
public:
    NAME_COPIER(const HDB_INSTANCE_NAME* from, HDB_INSTANCE_NAME* to) : m_from(from), m_to(to) {}
    HDB_INSTANCE_NAME* operator()(uint32_t id) {
        // A recurring id gets the name already made instead of a second walk through create_name.
        auto hit = m_made.find(id);
        if (hit != m_made.end()) return hit->second;
        const HDB_INSTANCE_NAME* name = m_from->get_namespace()->get_instance_name(id);
        std::vector<const HDB_INSTANCE_NAME*> levels;
        if (!name || !levels_below(m_from, name, levels)) return nullptr;
        HDB_INSTANCE_NAME* made = m_to;
        // Reversed, because a level can only be created once its parent exists.
        for (auto it = levels.rbegin(); it != levels.rend(); ++it) {
            made = made->create_name((*it)->name());
            made->set_flag((*it)->get_flags());
        }
        m_made.emplace(id, made);
        return made;
    }

private:
    const HDB_INSTANCE_NAME* m_from;
    HDB_INSTANCE_NAME* m_to;
    std::unordered_map<uint32_t, HDB_INSTANCE_NAME*> m_made;
};

}  // namespace

std::unique_ptr<NL_CLONE_INFO> SUTIL_NETLIST_CLONE::clone_from_elab_info(const BASEX_ELAB_INFO_CORE* info) {
    const CDB_SGATE_HIERARCHY* hierarchy = info ? info->get_sgate_hierarchy() : nullptr;
    if (!hierarchy || !info->get_iname()) return nullptr;
    LOMB_WRITER w;
    std::string error;
    if (!cdb_sgate_write_hierarchy(*hierarchy, w, &error) || w.failed()) return nullptr;
    return std::make_unique<NL_CLONE_INFO>(w.buffer(), info->get_iname());
}

bool SUTIL_NETLIST_CLONE::clone_to_elab_info(const NL_CLONE_INFO* clone, BASEX_ELAB_INFO_CORE* info) {
    HDB_INSTANCE_NAME* to = info ? info->get_iname() : nullptr;
    if (!clone || !clone->get_root() || !to) return false;
    NAME_COPIER copy_name(clone->get_root(), to);
    CDB_SGATE_NAME_RESOLVER resolve = [&](uint32_t id) { return copy_name(id); };
    LOMB_READER r(clone->get_bytes().data(), clone->get_bytes().size());
    std::string error;
    std::unique_ptr<CDB_SGATE_HIERARCHY> copy =
        cdb_sgate_read_hierarchy_mapped(r, to->get_namespace(), resolve, &error);
    // On failure the information's hierarchy is not replaced, though names already made below its
    // instance remain.
    if (!copy || !r.ok()) return false;
    return info->adopt_sgate_hierarchy(copy.release());
}
