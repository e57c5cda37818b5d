/*
 * Maps a pair of namespace and source file to its registered proxy. Lookup, registration and reset
 * share one table and take the same mutex for the whole call.
 */
#include "cptproxy/cptproxy.h"

#include <map>
#include <mutex>
#include <utility>

namespace {
std::mutex g_mutex;
std::map<std::pair<HDB_NAMESPACE*, HDB_SOURCE_FILE*>, HDB_SOURCE_FILE*>& proxies() {
    static std::map<std::pair<HDB_NAMESPACE*, HDB_SOURCE_FILE*>, HDB_SOURCE_FILE*> m;
    return m;
}
}  // namespace

HDB_SOURCE_FILE* cpt_get_proxy_file_if_any(HDB_NAMESPACE* ns, HDB_SOURCE_FILE* file) {
    std::lock_guard<std::mutex> lock(g_mutex);
    // Uses find because operator[] would add a null entry for a pair nobody registered.
    auto it = proxies().find({ns, file});
    return it == proxies().end() ? nullptr : it->second;
}

void cpt_register_proxy_file(HDB_NAMESPACE* ns, HDB_SOURCE_FILE* file, HDB_SOURCE_FILE* proxy) {
    std::lock_guard<std::mutex> lock(g_mutex);
    if (proxy)
        proxies()[{ns, file}] = proxy;
    else
        proxies().erase({ns, file});
}

void cpt_reset_proxy_files() {
    std::lock_guard<std::mutex> lock(g_mutex);
    proxies().clear();
}
