/*
 * Owns the single TDB_MANAGER: create reuses an existing one, and reset destroys it, so pointers
 * obtained earlier then dangle.
 */
#include "tdb/tdb.h"

#include <memory>

namespace {
std::unique_ptr<TDB_MANAGER>& manager() {
    static std::unique_ptr<TDB_MANAGER> m;
    return m;
}
}  // namespace

TDB_MANAGER* TDB_MANAGER::get() { return manager().get(); }

TDB_MANAGER* TDB_MANAGER::create() {
    if (!manager()) manager() = std::make_unique<TDB_MANAGER>();
    return manager().get();
}

void TDB_MANAGER::reset() { manager().reset(); }
