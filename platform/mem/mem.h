// Memory library: library memory tags, the default memory segment, printf
// into std::string, the process's memory figures and the allocator's
// statistics.
//
// Segments are the plain heap. Memory figures come from /proc/self/status.
// Allocator statistics come from glibc's mallinfo2 ("generic.*"); names the
// glibc allocator has no figure for answer 0. Tests may pin any figure.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Registers a library's memory tag while the object lives (one static
// object per library).
class MEM_INITIALIZER {
public:
    explicit MEM_INITIALIZER(const char* tag);
    ~MEM_INITIALIZER();
    MEM_INITIALIZER(const MEM_INITIALIZER&) = delete;
    MEM_INITIALIZER& operator=(const MEM_INITIALIZER&) = delete;
    const std::string& tag() const { return m_tag; }

private:
    std::string m_tag;
};

// Tags currently registered, in registration order (a tag registered twice
// appears twice).
std::vector<std::string> mem_registered_tags();
bool mem_is_tag_registered(const std::string& tag);

// A memory segment: where netlist factories allocate. The heap.
class MEM_SEGMENT {
public:
    explicit MEM_SEGMENT(std::string name) : m_name(std::move(name)) {}
    const std::string& get_name() const { return m_name; }
    void* allocate(size_t bytes);
    void deallocate(void* p);

private:
    std::string m_name;
};

class MEM_MANAGER {
public:
    static MEM_SEGMENT* get_default_segment();
};

namespace MEM_DETAIL {
// printf into a string.
std::string stl_raw_sprintf(const char* format, ...) __attribute__((format(printf, 1, 2)));
void stl_raw_sprintf(std::string& out, const char* format, ...) __attribute__((format(printf, 2, 3)));
std::string stl_raw_vsprintf(const char* format, va_list args);
}  // namespace MEM_DETAIL

// Virtual memory of this process now and at its peak, in bytes (0 when the
// figures cannot be read).
uint64_t mem_info_get_process_current_virtual_used();
uint64_t mem_info_get_process_peak_virtual_used();

// Name under which this process's memory watermarks are logged.
void mem_set_wmk_exe_string(const std::string& name);
std::string mem_get_wmk_exe_string();

namespace MEM {
class MALLOC_EXTENSION {
public:
    // "generic.current_allocated_bytes", "generic.heap_size",
    // "tcmalloc.pageheap_unmapped_bytes"; false for other names.
    static bool get_numeric_property(const char* name, uint64_t* value);
    static bool get_numeric_property(const char* name, size_t& value) {
        uint64_t v = 0;
        bool ok = get_numeric_property(name, &v);
        value = static_cast<size_t>(v);
        return ok;
    }
    // Returns free heap memory to the operating system (malloc_trim).
    static void release_free_memory();
    static unsigned release_count();  // how often it was asked (tests)

    // Pins a figure (tests); clear_numeric_properties forgets pinned ones.
    static void set_numeric_property(const char* name, uint64_t value);
    static void clear_numeric_properties();
};
}  // namespace MEM
