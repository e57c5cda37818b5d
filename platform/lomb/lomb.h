// Design database: stored models (gate netlists, hierarchy names, atom
// netlists, records) addressed by LOMB_PATH, written as files under the
// project's database folder (<project>/tv_db/).
//
// Layout: <root>/<f0>/<f1>/<f2>/<f3>/<snapshot>/<iteration>/<model>.tvm,
// an empty field written as "_" and every field percent-encoded, so no
// field text can leave the database folder.
//
// File format (version 1, little-endian):
//   8 bytes  magic "TVDBMODL"
//   u32      format version
//   u32      length of the model type text, then the text
//   u8       read-only flag
//   u64      payload length
//   u32      CRC-32 of the payload
//   payload  (the model kind's own encoding, see LOMB_WRITER / LOMB_READER)
// Files are written to a temporary name in the same folder and renamed
// over the old file, so a failed or interrupted write never loses the
// previous good file. A file that is short, has a wrong magic, version or
// checksum, or whose payload does not decode is an error naming the file.
#pragma once

#include <cstdint>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "lomb_path_sys.h"

class HDB_NAMESPACE;

// ---------------------------------------------------------------------------
// Binary encoding helpers for payloads
// ---------------------------------------------------------------------------

class LOMB_WRITER {
public:
    // Receives the written bytes in order when the writer streams; false
    // stops the stream (later bytes are dropped; see failed()).
    using SINK = std::function<bool(const char*, size_t)>;

    LOMB_WRITER();
    ~LOMB_WRITER();
    LOMB_WRITER(const LOMB_WRITER&) = delete;
    LOMB_WRITER& operator=(const LOMB_WRITER&) = delete;

    void u8(uint8_t v) {
        *room(1) = static_cast<char>(v);
        ++m_len;
    }
    void u32(uint32_t v) { raw(&v, 4); }
    void u64(uint64_t v) { raw(&v, 8); }
    // Unsigned LEB128 (small numbers take one byte).
    void uv(uint64_t v) {
        char* p = room(10);
        size_t n = 0;
        while (v >= 0x80) {
            p[n++] = static_cast<char>((v & 0x7F) | 0x80);
            v >>= 7;
        }
        p[n++] = static_cast<char>(v);
        m_len += n;
    }
    // Signed, zig-zag encoded.
    void sv(int64_t v) { uv((static_cast<uint64_t>(v) << 1) ^ static_cast<uint64_t>(v >> 63)); }
    void str(std::string_view s) {
        uv(s.size());
        raw(s.data(), s.size());
    }
    void raw(const void* p, size_t n) {
        if (n) std::memcpy(room(n), p, n);
        m_len += n;
    }
    // The bytes written so far (without a sink); write through the writer only.
    std::string& buffer() {
        m_text.assign(m_data.get() ? m_data.get() : "", m_len);
        return m_text;
    }
    void reserve(size_t n) {
        if (n > m_cap) grow_to(n);
    }
    // Streams from now on: bytes go to the sink in blocks of about block
    // bytes. Overlapped, every full block after the first is handed to the
    // sink on a thread of the writer's own while the next block fills (the
    // sink is called in order, one block at a time, never at once).
    void set_sink(SINK sink, size_t block = size_t{1} << 20, bool overlapped = false);
    // Hands every pending byte to the sink and waits until it has them.
    void flush();
    // Total bytes written (streamed and pending).
    uint64_t size() const { return m_streamed + m_len; }
    bool failed() const { return m_failed; }
    // The namespace every name the payload writes must belong to (the names
    // model saved beside it, in which the reader resolves them); null when
    // the caller does not say.
    void set_names(const HDB_NAMESPACE* ns) { m_names = ns; }
    const HDB_NAMESPACE* get_names() const { return m_names; }

private:
    char* room(size_t n) {
        if (m_len + n > m_cap) make_room(n);
        return m_data.get() + m_len;
    }
    void make_room(size_t n);
    void grow_to(size_t n);
    void hand_off();
    void wait_for_sink();

    struct OVERLAP;
    std::unique_ptr<OVERLAP> m_overlap;  // the sink's thread and its block

    std::unique_ptr<char[]> m_data;  // not zero-filled: only written bytes are read
    size_t m_len = 0;
    size_t m_cap = 0;
    std::string m_text;
    SINK m_sink;
    size_t m_block = 0;
    uint64_t m_streamed = 0;
    bool m_failed = false;
    const HDB_NAMESPACE* m_names = nullptr;
};

// Bounds-checked reader: after any read past the end, ok() is false and
// every further read gives zero / empty.
class LOMB_READER {
public:
    LOMB_READER(const char* data, size_t size) : m_p(data), m_end(data + size) {}
    bool ok() const { return m_ok; }
    bool at_end() const { return m_p == m_end; }
    size_t remaining() const { return static_cast<size_t>(m_end - m_p); }
    void fail() { m_ok = false; m_p = m_end; }
    uint8_t u8() {
        if (m_p >= m_end) { fail(); return 0; }
        return static_cast<uint8_t>(*m_p++);
    }
    uint32_t u32() { uint32_t v = 0; raw(&v, 4); return v; }
    uint64_t u64() { uint64_t v = 0; raw(&v, 8); return v; }
    uint64_t uv() {
        uint64_t v = 0;
        for (int shift = 0; shift < 64; shift += 7) {
            if (m_p >= m_end) { fail(); return 0; }
            uint8_t b = static_cast<uint8_t>(*m_p++);
            v |= static_cast<uint64_t>(b & 0x7F) << shift;
            if (!(b & 0x80)) return v;
        }
        fail();
        return 0;
    }
    int64_t sv() {
        uint64_t u = uv();
        return static_cast<int64_t>((u >> 1) ^ (~(u & 1) + 1));
    }
    std::string str() {
        uint64_t n = uv();
        if (n > remaining()) { fail(); return {}; }
        std::string s(m_p, static_cast<size_t>(n));
        m_p += n;
        return s;
    }
    // The next n bytes in place (empty and failed when fewer remain).
    std::string_view view(size_t n) {
        if (n > remaining()) { fail(); return {}; }
        std::string_view v(m_p, n);
        m_p += n;
        return v;
    }
    void raw(void* out, size_t n) {
        if (n > remaining()) { fail(); std::memset(out, 0, n); return; }
        std::memcpy(out, m_p, n);
        m_p += n;
    }
    // A count that must fit in the remaining bytes at min_bytes each.
    uint64_t count(size_t min_bytes = 1) {
        uint64_t n = uv();
        if (min_bytes && n > remaining() / min_bytes) { fail(); return 0; }
        return n;
    }

private:
    const char* m_p;
    const char* m_end;
    bool m_ok = true;
};

uint32_t lomb_crc32(const void* data, size_t size);
// The CRC-32 of earlier bytes (crc) continued over more bytes; 0 starts.
uint32_t lomb_crc32_update(uint32_t crc, const void* data, size_t size);

// ---------------------------------------------------------------------------
// Models
// ---------------------------------------------------------------------------

class LOMB_MODEL_HEADER {
public:
    bool is_read_only() const { return m_read_only; }
    // Set by the database library (a model loaded from a read-only file).
    void set_read_only(bool on) { m_read_only = on; }
    // Called before an entry of the header changes. A read-only header
    // refuses (internal error) unless the switch "eco_tarn_hack" is on.
    void check_writable() const;
    const std::string& get_entry(const std::string& key) const;
    void set_entry(const std::string& key, const std::string& value);
    const std::map<std::string, std::string>& entries() const { return m_entries; }

private:
    bool m_read_only = false;
    std::map<std::string, std::string> m_entries;
};

// What a loader may need besides the bytes: the names a netlist refers to.
struct LOMB_LOAD_CONTEXT {
    HDB_NAMESPACE* ns = nullptr;
};
// What a writer may be told: the names a netlist's names must be in.
struct LOMB_STORE_CONTEXT {
    const HDB_NAMESPACE* ns = nullptr;
};

class LOMB_MODEL {
public:
    explicit LOMB_MODEL(std::string type) : m_type(std::move(type)) {}
    virtual ~LOMB_MODEL() = default;
    const std::string& get_type() const { return m_type; }
    const LOMB_PATH& get_path() const { return m_path; }
    void set_path(const LOMB_PATH& p) { m_path = p; }
    LOMB_MODEL_HEADER* meta() { return &m_header; }
    const LOMB_MODEL_HEADER* meta() const { return &m_header; }
    bool is_read_only() const { return m_header.is_read_only(); }

    // Payload encoding of the kind; false (with a reason) when it cannot be written.
    virtual bool write_payload(LOMB_WRITER& w, std::string* error) const = 0;
    // Expected payload size (bytes), so the encoder allocates once.
    virtual size_t payload_size_hint() const { return 0; }
    // Payload decoding; false (with a reason) on any inconsistency.
    virtual bool read_payload(LOMB_READER& r, const LOMB_LOAD_CONTEXT& ctx, std::string* error) = 0;
    // Fresh memory (bytes) a read of the payload starting at r will take in
    // large blocks (mem_allocate_large of one huge page), less what the
    // process already holds for it; 0 when it takes none or the first bytes
    // do not tell. Reads no further than it needs to.
    virtual size_t load_memory(LOMB_READER& r) const {
        (void)r;
        return 0;
    }

private:
    std::string m_type;
    LOMB_PATH m_path;
    LOMB_MODEL_HEADER m_header;
};

// The same pointer as T when the type text equals T's type string exactly.
template <typename T>
T* lomb_model_cast(LOMB_MODEL* m) {
    if (!m) return nullptr;
    const std::string& t = m->get_type();
    const char* want = T::s_model_type_string;
    size_t n = std::strlen(want);
    if (t.size() != n || std::memcmp(t.data(), want, n) != 0) return nullptr;
    return static_cast<T*>(m);
}
template <typename T>
const T* lomb_model_cast(const LOMB_MODEL* m) {
    return lomb_model_cast<T>(const_cast<LOMB_MODEL*>(m));
}

// Makes empty models of one type for the loader.
class LOMB_MODEL_HANDLER {
public:
    virtual ~LOMB_MODEL_HANDLER() = default;
    virtual const char* get_type() const = 0;
    virtual std::unique_ptr<LOMB_MODEL> create_model() const = 0;
};

template <typename M>
class LOMB_SIMPLE_MODEL_HANDLER : public LOMB_MODEL_HANDLER {
public:
    const char* get_type() const override { return M::s_model_type_string; }
    std::unique_ptr<LOMB_MODEL> create_model() const override { return std::make_unique<M>(); }
};

// Record payload model: a T written through free functions
// lomb_pdb_write(const T&, LOMB_WRITER&) and lomb_pdb_read(T&, LOMB_READER&).
template <typename T>
class LOMB_PDB_MODEL : public LOMB_MODEL {
public:
    LOMB_PDB_MODEL(std::string type, T* payload = nullptr, bool own = true)
        : LOMB_MODEL(std::move(type)), m_payload(payload), m_own(own) {}
    ~LOMB_PDB_MODEL() override {
        if (m_own) delete m_payload;
    }
    T* get_payload() const { return m_payload; }
    T* orphan_payload() {
        T* p = m_payload;
        m_payload = nullptr;
        return p;
    }
    bool write_payload(LOMB_WRITER& w, std::string* error) const override {
        if (!m_payload) {
            if (error) *error = "model has no payload";
            return false;
        }
        return write(*m_payload, w, error);
    }
    bool read_payload(LOMB_READER& r, const LOMB_LOAD_CONTEXT&, std::string* error) override {
        auto p = std::make_unique<T>();
        if (!read(*p, r, error)) return false;
        if (m_own) delete m_payload;
        m_payload = p.release();
        m_own = true;
        return true;
    }
    // Encoding of T; the system provides these for its record types.
    static bool write(const T& t, LOMB_WRITER& w, std::string* error);
    static bool read(T& t, LOMB_READER& r, std::string* error);

private:
    T* m_payload;
    bool m_own;
};

template <typename T>
class LOMB_PDB_MODEL_HANDLER : public LOMB_MODEL_HANDLER {
public:
    explicit LOMB_PDB_MODEL_HANDLER(std::string type) : m_type(std::move(type)) {}
    const char* get_type() const override { return m_type.c_str(); }
    std::unique_ptr<LOMB_MODEL> create_model() const override { return std::make_unique<LOMB_PDB_MODEL<T>>(m_type); }

private:
    std::string m_type;
};

// ---------------------------------------------------------------------------
// Service
// ---------------------------------------------------------------------------

class LOMB_SERVICE {
public:
    LOMB_SERVICE() = default;
    explicit LOMB_SERVICE(std::string root_dir) : m_root(std::move(root_dir)) {}

    // Folder of the database (<project>/tv_db); created on the first store.
    void set_root_dir(const std::string& dir) { m_root = dir; }
    const std::string& get_root_dir() const { return m_root; }

    // Handlers by type string; a second registration of a type replaces the first.
    void register_model_handler(std::unique_ptr<LOMB_MODEL_HANDLER> h);
    bool is_registered(const std::string& type) const;
    const LOMB_MODEL_HANDLER* get_handler(const std::string& type) const;
    // An empty model of the handler's kind at path.
    std::unique_ptr<LOMB_MODEL> create_model(const LOMB_PATH& path, const std::string& type) const;

    // File of a concrete path.
    std::string path_to_file(const LOMB_PATH& path) const;
    // Writes the model at its path (atomic). False with a reason naming the file.
    bool store_model(const LOMB_MODEL& model, std::string* error, const LOMB_STORE_CONTEXT& ctx = {});
    void store_model(const LOMB_MODEL& model, bool* ok, std::string* error = nullptr) {
        bool r = store_model(model, error);
        if (ok) *ok = r;
    }
    // Reads the model at path; null with a reason naming the file.
    std::unique_ptr<LOMB_MODEL> load_model(const LOMB_PATH& path, std::string* error,
                                           const LOMB_LOAD_CONTEXT& ctx = {}) const;
    // Has the memory that loads of these models (in this order, one after
    // another) will take made ready ahead on threads of their own, and
    // returns at once: a partition's names and netlist are both known before
    // the names decode, so that the netlist's memory is faulted in while
    // they do rather than while it decodes. A model that is missing or
    // unreadable is skipped (its load says why). Returns the bytes asked for.
    size_t prepare_loads(const std::vector<LOMB_PATH>& paths) const;
    bool model_exists(const LOMB_PATH& path) const;
    bool delete_model(const LOMB_PATH& path);
    // Deletes every model matching the pattern; returns the count.
    size_t delete_models(const LOMB_PATH& pattern);
    // Stored paths matching the pattern ("" or "*" fields match anything), sorted.
    std::vector<LOMB_PATH> list_models(const LOMB_PATH& pattern) const;
    // Highest iteration stored for the path's other fields; -1 when none.
    int current_iteration(const LOMB_PATH& path) const;
    // The path with field 5 set to the latest iteration; all-empty when none.
    LOMB_PATH resolve_latest(const LOMB_PATH& path) const;

    // Encodes / decodes one model file image (used by store/load and tests).
    static bool encode(const LOMB_MODEL& model, std::string& out, std::string* error);
    static bool decode_header(const std::string& bytes, std::string* type, bool* read_only, size_t* payload_offset,
                              std::string* error);

private:
    std::string m_root = "tv_db";
    std::map<std::string, std::unique_ptr<LOMB_MODEL_HANDLER>> m_handlers;
};

// Encodes one path field as a folder name ("_" for empty, %XX for the bytes a
// file name cannot hold: "/", "%", control characters; a leading "." and "_"
// alone are escaped too).
std::string lomb_encode_field(const std::string& field);
std::string lomb_decode_field(const std::string& name);

// A database file by folder and name.
class LOMB_FILE {
public:
    LOMB_FILE(std::string dir, std::string path) : m_dir(std::move(dir)), m_path(std::move(path)) {}
    std::string full_path() const;
    // Removes the file; false when it was not there or could not be removed.
    bool remove_on_disk() const;

private:
    std::string m_dir;
    std::string m_path;
};
