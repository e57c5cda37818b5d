/*
 * Answers questions about the process's memory: which library tags are registered, how much
 * virtual memory is used, and what glibc's allocator reports. Tags, the watermark name and pinned
 * figures share one state object, created on first use, and its mutex is held for each access to
 * them. A property query looks at the pinned figures first and turns to the allocator when none
 * matches. String formatting and the default segment do not touch that state.
 */
#include "mem/mem.h"

#include <malloc.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>

namespace {

struct mem_state {
    std::mutex mutex;
    std::vector<std::string> tags;
    std::string wmk;
    std::map<std::string, uint64_t> pinned;
};

mem_state& state() {
    static mem_state* s = new mem_state;  // outlives every static MEM_INITIALIZER
    return *s;
}

// Atomic and outside mem_state, so counting a release takes no lock.
std::atomic<unsigned> releases{0};

const char* const known_properties[] = {
    "generic.current_allocated_bytes",
    "generic.heap_size",
    "tcmalloc.pageheap_unmapped_bytes",
};

// A "VmXxx:  1234 kB" line of /proc/self/status, in bytes.
uint64_t proc_status_bytes(const char* key) {
    FILE* f = std::fopen("/proc/self/status", "r");
    if (!f) return 0;
    char line[256];
    uint64_t bytes = 0;
    size_t keylen = std::strlen(key);
    while (std::fgets(line, sizeof line, f)) {
        // The colon test keeps a key from matching a longer name that starts with it. The index is
        // in bounds: after a match of keylen characters, line[keylen] is at worst the terminator.
        if (std::strncmp(line, key, keylen) == 0 && line[keylen] == ':') {
            // strtoull skips the blanks and stops at " kB", so 1234 kB gives 1263616 bytes.
            bytes = std::strtoull(line + keylen + 1, nullptr, 10) * 1024;
            break;
        }
    }
    std::fclose(f);
    return bytes;
}

}  // namespace

MEM_INITIALIZER::MEM_INITIALIZER(const char* tag) : m_tag(tag ? tag : "") {
    std::lock_guard<std::mutex> lock(state().mutex);
    state().tags.push_back(m_tag);
}

MEM_INITIALIZER::~MEM_INITIALIZER() {
    std::lock_guard<std::mutex> lock(state().mutex);
    auto& tags = state().tags;
    // Searches from the back so that the latest registration of a repeated tag goes: {a, b, a}
    // becomes {a, b}. std::next(it).base() is the forward iterator to the element that it refers
    // to.
    auto it = std::find(tags.rbegin(), tags.rend(), m_tag);
    if (it != tags.rend()) tags.erase(std::next(it).base());
}

std::vector<std::string> mem_registered_tags() {
    std::lock_guard<std::mutex> lock(state().mutex);
    return state().tags;
}

bool mem_is_tag_registered(const std::string& tag) {
    std::lock_guard<std::mutex> lock(state().mutex);
    return std::find(state().tags.begin(), state().tags.end(), tag) != state().tags.end();
}

void* MEM_SEGMENT::allocate(size_t bytes) { return ::operator new(bytes); }
void MEM_SEGMENT::deallocate(void* p) { ::operator delete(p); }

MEM_SEGMENT* MEM_MANAGER::get_default_segment() {
    static MEM_SEGMENT* segment = new MEM_SEGMENT("default");
    return segment;
}

namespace MEM_DETAIL {

std::string stl_raw_vsprintf(const char* format, va_list args) {
    if (!format) return {};
    va_list copy;
    // The measuring pass consumes its va_list, so it works on a copy and leaves args for the
    // writing pass.
    va_copy(copy, args);
    int n = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    if (n <= 0) return {};
    std::string out(static_cast<size_t>(n), '\0');
    // The size passed includes the terminator, which lands on the string's own final null: "%d"
    // with 42 gives n = 2 and writes 3 bytes.
    std::vsnprintf(out.data(), out.size() + 1, format, args);
    return out;
}

std::string stl_raw_sprintf(const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::string s = stl_raw_vsprintf(format, args);
    va_end(args);
    return s;
}

void stl_raw_sprintf(std::string& out, const char* format, ...) {
    va_list args;
    va_start(args, format);
    // The result is complete before out is assigned, so an argument may point into out's old text.
    out = stl_raw_vsprintf(format, args);
    va_end(args);
}

}  // namespace MEM_DETAIL

uint64_t mem_info_get_process_current_virtual_used() { return proc_status_bytes("VmSize"); }
uint64_t mem_info_get_process_peak_virtual_used() { return proc_status_bytes("VmPeak"); }

void mem_set_wmk_exe_string(const std::string& name) {
    std::lock_guard<std::mutex> lock(state().mutex);
    state().wmk = name;
}

std::string mem_get_wmk_exe_string() {
    std::lock_guard<std::mutex> lock(state().mutex);
    return state().wmk;
}

namespace MEM {

bool MALLOC_EXTENSION::get_numeric_property(const char* name, uint64_t* value) {
    if (!name || !value) return false;
    {
        std::lock_guard<std::mutex> lock(state().mutex);
        // Pinned names are looked up before the known list, so a test can also pin a name that is
        // not in it.
        auto it = state().pinned.find(name);
        if (it != state().pinned.end()) {
            *value = it->second;
            return true;
        }
    }
    if (std::none_of(std::begin(known_properties), std::end(known_properties),
                     [&](const char* k) { return std::strcmp(k, name) == 0; }))
        return false;
    // glibc keeps no unmapped page heap: that figure needs no walk of the
    // heap (mallinfo2 walks every arena's free lists).
    if (std::strcmp(name, "tcmalloc.pageheap_unmapped_bytes") == 0) {
        *value = 0;
        return true;
    }
    // hblkhd, the bytes in mmapped blocks, is outside the arena figures and is added to both:
    // uordblks 300, arena 1000 and hblkhd 200 give 500 allocated and a heap of 1200.
    struct mallinfo2 mi = mallinfo2();
    *value = std::strcmp(name, "generic.current_allocated_bytes") == 0 ? mi.uordblks + mi.hblkhd : mi.arena + mi.hblkhd;
    return true;
}

void MALLOC_EXTENSION::release_free_memory() {
    ++releases;
    malloc_trim(0);
}

unsigned MALLOC_EXTENSION::release_count() { return releases.load(); }

void MALLOC_EXTENSION::set_numeric_property(const char* name, uint64_t value) {
    if (!name) return;
    std::lock_guard<std::mutex> lock(state().mutex);
    state().pinned[name] = value;
}

void MALLOC_EXTENSION::clear_numeric_properties() {
    std::lock_guard<std::mutex> lock(state().mutex);
    state().pinned.clear();
}

}  // namespace MEM
