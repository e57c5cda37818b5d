/*
 * Keeps one mutex-guarded map from application number to its callables, and runs them when an
 * event is fired.
 */
#include "orch/orch.h"

#include <map>
#include <mutex>

namespace {
std::mutex& orch_mutex() {
    static std::mutex m;
    return m;
}
std::map<int, std::vector<ORCH_STATE_MANAGER::CALLABLE>>& orch_callables() {
    static std::map<int, std::vector<ORCH_STATE_MANAGER::CALLABLE>> callables;
    return callables;
}
}  // namespace

bool ORCH_STATE_MANAGER::register_callable(int application, CALLABLE callable, bool) {
    if (!callable) return false;
    std::lock_guard<std::mutex> lock(orch_mutex());
    orch_callables()[application].push_back(std::move(callable));
    return true;
}

void ORCH_STATE_MANAGER::fire_event(int application, ORCH_STATE_EVENT_INTERFACE* event) {
    // The callables run from a copy with the mutex released, because std::mutex is not recursive
    // and a callable may itself register another. One added that way is first called at the next
    // event.
    std::vector<CALLABLE> callables;
    {
        std::lock_guard<std::mutex> lock(orch_mutex());
        callables = orch_callables()[application];
    }
    for (auto& c : callables) c(event);
}

size_t ORCH_STATE_MANAGER::callable_count(int application) {
    std::lock_guard<std::mutex> lock(orch_mutex());
    auto it = orch_callables().find(application);
    return it == orch_callables().end() ? 0 : it->second.size();
}
