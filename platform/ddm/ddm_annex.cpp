/*
 * Keeps a mutex-guarded table from database pointer to annex, in which a lookup fills a missing
 * entry and forgetting takes it out.
 */
#include "ddm/ddm_annex.h"

#include <mutex>
#include <unordered_map>

namespace {

// Databases of different designs may live on different threads.
std::mutex g_mutex;
std::unordered_map<const DDM_DB*, std::unique_ptr<DDM_ANNEX>> g_annexes;

}  // namespace

DDM_ANNEX& ddm_annex(const DDM_DB* db) {
    std::lock_guard<std::mutex> lock(g_mutex);
    std::unique_ptr<DDM_ANNEX>& annex = g_annexes[db];
    if (!annex) annex = std::make_unique<DDM_ANNEX>();
    return *annex;
}

void ddm_forget_annex(const DDM_DB* db) {
    // Declared outside the locked block so that the annex is destroyed after g_mutex is released.
    std::unique_ptr<DDM_ANNEX> gone;
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        auto it = g_annexes.find(db);
        if (it == g_annexes.end()) return;
        gone = std::move(it->second);
        g_annexes.erase(it);
    }
}
