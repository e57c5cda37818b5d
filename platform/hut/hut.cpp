/*
 * Answers source-location queries on instance names and keeps one process-wide set of suppressed
 * messages. Disabling and enabling edit a single key of namespace, name id and message id, while
 * the query climbs from the instance through its parents looking for a match. One mutex guards
 * every access to the set.
 */
#include "hut/hut.h"

#include <mutex>
#include <set>
#include <tuple>

#include "hdb/hdb.h"

namespace {

using KEY = std::tuple<const HDB_NAMESPACE*, uint32_t, uint32_t>;

std::mutex& suppression_mutex() {
    static std::mutex m;
    return m;
}

// Built on first use, so a call during static initialisation finds it ready; callers hold the
// mutex while using the reference.
std::set<KEY>& suppression_set() {
    static std::set<KEY> s;
    return s;
}

}  // namespace

std::string HUT_UTIL::iname_get_src_filename(const HDB_INSTANCE_NAME* iname) {
    return iname ? iname->get_location_file() : std::string{};
}

int HUT_UTIL::iname_get_src_line(const HDB_INSTANCE_NAME* iname) {
    return iname && iname->has_location() ? iname->get_location_line() : 0;
}

bool HUT_UTIL::iname_has_src_location(const HDB_INSTANCE_NAME* iname) {
    return iname && iname->has_location();
}

bool HUT_UTIL::is_message_disabled_for_iname(const HDB_INSTANCE_NAME* iname, uint32_t msg_id) {
    if (!iname) return false;
    std::lock_guard<std::mutex> lock(suppression_mutex());
    const auto& s = suppression_set();
    if (s.empty()) return false;
    for (const HDB_INSTANCE_NAME* n = iname; n; n = n->get_parent())
        if (s.count(KEY{n->get_namespace(), n->get_id(), msg_id})) return true;
    return false;
}

void HUT_UTIL::disable_message_for_iname(const HDB_INSTANCE_NAME* iname, uint32_t msg_id) {
    if (!iname) return;
    std::lock_guard<std::mutex> lock(suppression_mutex());
    suppression_set().insert(KEY{iname->get_namespace(), iname->get_id(), msg_id});
}

void HUT_UTIL::enable_message_for_iname(const HDB_INSTANCE_NAME* iname, uint32_t msg_id) {
    if (!iname) return;
    std::lock_guard<std::mutex> lock(suppression_mutex());
    // Removes just this instance's own key: if its parent also disabled message 7, the query still
    // reports 7 as disabled here.
    suppression_set().erase(KEY{iname->get_namespace(), iname->get_id(), msg_id});
}

void HUT_UTIL::reset_message_suppression() {
    std::lock_guard<std::mutex> lock(suppression_mutex());
    suppression_set().clear();
}
