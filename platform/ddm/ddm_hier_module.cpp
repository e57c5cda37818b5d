/*
 * Groups the database's hierarchy modules by entity name and library, with one DDM_HIER_MODULE for
 * each pair. Each call takes the objects of the last call out of the annex, refills their module
 * lists and puts them back, so the marks and addresses of entities still present carry over. An
 * object whose entity has gone is destroyed on return, and pointers to it must not be used after
 * that.
 */
#include "ddm/ddm_hier_module.h"

#include <map>
#include <memory>
#include <utility>

#include "ddm/ddm_annex.h"

std::vector<DDM_HIER_MODULE*> DDM_DB::iter_hier_modules(bool) {
    std::vector<std::unique_ptr<DDM_HIER_MODULE>>& held = ddm_annex(this).hier_modules;
    // The ones made before, by entity: they keep their marks.
    std::map<std::pair<std::string, std::string>, std::unique_ptr<DDM_HIER_MODULE>> before;
    for (std::unique_ptr<DDM_HIER_MODULE>& h : held) {
        h->m_modules.clear();
        std::pair<std::string, std::string> key{h->m_name, h->m_library};
        before.emplace(std::move(key), std::move(h));
    }
    held.clear();
    // In the order of each entity's first module in the database.
    std::map<std::pair<std::string, std::string>, DDM_HIER_MODULE*> by_entity;
    for (DDM_MODULE* module : iter_modules()) {
        if (!module->is_hierarchy()) continue;
        std::pair<std::string, std::string> key{module->get_entity_name(), module->get_library_name()};
        auto [it, fresh] = by_entity.try_emplace(key, nullptr);
        if (fresh) {
            auto old = before.find(key);
            std::unique_ptr<DDM_HIER_MODULE> h =
                old != before.end() ? std::move(old->second)
                                    : std::make_unique<DDM_HIER_MODULE>(this, key.first, key.second);
            // Taken before the move below empties h; the object's address does not change.
            it->second = h.get();
            held.push_back(std::move(h));
        }
        it->second->m_modules.push_back(module);
    }
    std::vector<DDM_HIER_MODULE*> out;
    out.reserve(held.size());
    for (const std::unique_ptr<DDM_HIER_MODULE>& h : held) out.push_back(h.get());
    return out;
}
