/*
 * Keeps one process-wide name manager in a function-local static. init replaces an earlier manager
 * and opens its first namespace; uninit destroys it, after which the getter returns null.
 */
#include "hdb/hdb_name_mgr.h"

#include <algorithm>
#include <memory>

namespace {
std::unique_ptr<HDB_NAME_MGR>& current() {
    static std::unique_ptr<HDB_NAME_MGR> mgr;
    return mgr;
}
}  // namespace

bool HDB_NAME_MGR::is_initialized() { return current() != nullptr; }

void HDB_NAME_MGR::init(HDB_NAMESPACE* ns) {
    current() = std::make_unique<HDB_NAME_MGR>();
    current()->open_cap_inst(ns);
}

void HDB_NAME_MGR::uninit() { current().reset(); }

bool HDB_NAME_MGR::close_cap_inst(HDB_NAMESPACE* ns) {
    auto it = std::find(m_open.rbegin(), m_open.rend(), ns);
    if (it == m_open.rend()) return false;
    // erase needs a forward iterator, and std::next(it).base() points at the element it stands on.
    m_open.erase(std::next(it).base());
    return true;
}

HDB_NAME_MGR* hdb_get_current_name_mgr() { return current().get(); }
