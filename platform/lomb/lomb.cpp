#include "lomb/lomb.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include <algorithm>
#include <cctype>
#include <condition_variable>
#include <deque>
#include <cstdlib>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <thread>

#include "cfg/cfg.h"
#include "fio/fio_atomic.h"
#include "fio/fio_beside.h"
#include "mem/mem_large.h"

namespace fs = std::filesystem;

namespace {

constexpr char MAGIC[8] = {'T', 'V', 'D', 'B', 'M', 'O', 'D', 'L'};
constexpr uint32_t FORMAT_VERSION = 1;
constexpr const char* EXTENSION = ".tvm";

}  // namespace

uint32_t lomb_crc32(const void* data, size_t size) { return lomb_crc32_update(0, data, size); }

uint32_t lomb_crc32_update(uint32_t crc, const void* data, size_t size) {
    // Slicing by eight: eight tables, eight bytes per step.
    static uint32_t table[8][256];
    static bool init = [] {
        for (uint32_t i = 0; i < 256; ++i) {
            uint32_t c = i;
            for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            table[0][i] = c;
        }
        for (uint32_t i = 0; i < 256; ++i)
            for (int t = 1; t < 8; ++t) table[t][i] = (table[t - 1][i] >> 8) ^ table[0][table[t - 1][i] & 0xFF];
        return true;
    }();
    (void)init;
    uint32_t c = crc ^ 0xFFFFFFFFu;
    const unsigned char* p = static_cast<const unsigned char*>(data);
    while (size >= 8) {
        uint32_t lo, hi;
        std::memcpy(&lo, p, 4);
        std::memcpy(&hi, p + 4, 4);
        lo ^= c;
        c = table[7][lo & 0xFF] ^ table[6][(lo >> 8) & 0xFF] ^ table[5][(lo >> 16) & 0xFF] ^ table[4][lo >> 24] ^
            table[3][hi & 0xFF] ^ table[2][(hi >> 8) & 0xFF] ^ table[1][(hi >> 16) & 0xFF] ^ table[0][hi >> 24];
        p += 8;
        size -= 8;
    }
    while (size--) c = table[0][(c ^ *p++) & 0xFF] ^ (c >> 8);
    return c ^ 0xFFFFFFFFu;
}

// ---------------------------------------------------------------------------
// Writer
// ---------------------------------------------------------------------------

void LOMB_WRITER::grow_to(size_t n) {
    auto fresh = std::make_unique_for_overwrite<char[]>(n);
    if (m_len) std::memcpy(fresh.get(), m_data.get(), m_len);
    m_data = std::move(fresh);
    m_cap = n;
}

// The sink's thread of an overlapped writer: full blocks wait in a queue,
// in order, and whichever thread is free hands the first to the sink (the
// writer itself when it waits, so that a sink's thread not given a
// processor holds nothing up); the writer never waits to go on filling
// unless the queue is long.
struct LOMB_WRITER::OVERLAP {
    struct BLOCK {
        std::unique_ptr<char[]> data;
        size_t cap = 0;
        size_t len = 0;
    };
    static constexpr size_t MAX_QUEUED = 16;
    std::mutex mutex;
    std::condition_variable changed;
    std::deque<BLOCK> queue;
    std::vector<BLOCK> spare;
    bool busy = false;  // a block is with the sink
    bool stop = false;
    bool failed = false;
    std::thread thread;

    // Hands the first queued block to the sink (lock held on entry and exit).
    void pass_one(std::unique_lock<std::mutex>& lock, const SINK& sink) {
        BLOCK b = std::move(queue.front());
        queue.pop_front();
        busy = true;
        const bool skip = failed;
        lock.unlock();
        const bool ok = skip || sink(b.data.get(), b.len);
        lock.lock();
        if (!ok) failed = true;
        busy = false;
        spare.push_back(std::move(b));
        changed.notify_all();
    }
    // Until at most `keep` blocks wait, passing them on this thread when
    // the sink is free.
    void drain(std::unique_lock<std::mutex>& lock, const SINK& sink, size_t keep) {
        while (queue.size() > keep || (keep == 0 && busy)) {
            if (busy) changed.wait(lock);
            else pass_one(lock, sink);
        }
    }
};

LOMB_WRITER::LOMB_WRITER() = default;

LOMB_WRITER::~LOMB_WRITER() {
    if (!m_overlap) return;
    {
        std::unique_lock<std::mutex> lock(m_overlap->mutex);
        m_overlap->drain(lock, m_sink, 0);
        m_overlap->stop = true;
    }
    m_overlap->changed.notify_all();
    if (m_overlap->thread.joinable()) m_overlap->thread.join();
}

void LOMB_WRITER::wait_for_sink() {
    if (!m_overlap) return;
    std::unique_lock<std::mutex> lock(m_overlap->mutex);
    m_overlap->drain(lock, m_sink, 0);
    if (m_overlap->failed) m_failed = true;
}

// A full block joins the sink's queue and the writer goes on in a spare.
void LOMB_WRITER::hand_off() {
    if (!m_overlap || m_streamed == 0) {
        flush();
        return;
    }
    OVERLAP& o = *m_overlap;
    if (!o.thread.joinable())
        o.thread = std::thread([this, &o] {
            std::unique_lock<std::mutex> lock(o.mutex);
            for (;;) {
                o.changed.wait(lock, [&] { return (!o.queue.empty() && !o.busy) || o.stop; });
                if (o.stop) return;
                o.pass_one(lock, m_sink);
            }
        });
    {
        std::unique_lock<std::mutex> lock(o.mutex);
        o.drain(lock, m_sink, OVERLAP::MAX_QUEUED - 1);
        if (o.failed) m_failed = true;
        o.failed = m_failed;  // a refused block stops the stream
        o.queue.push_back({std::move(m_data), m_cap, m_len});
        m_cap = 0;
        if (!o.spare.empty()) {
            m_data = std::move(o.spare.back().data);
            m_cap = o.spare.back().cap;
            o.spare.pop_back();
        }
    }
    o.changed.notify_all();
    m_streamed += m_len;
    m_len = 0;
    if (m_cap < m_block) grow_to(m_block);
}

void LOMB_WRITER::make_room(size_t n) {
    if (m_sink && m_len) {
        hand_off();
        if (n <= m_cap) return;
    }
    grow_to(std::max({m_len + n, m_cap * 2, size_t{256}}));
}

void LOMB_WRITER::set_sink(SINK sink, size_t block, bool overlapped) {
    wait_for_sink();
    m_sink = std::move(sink);
    m_block = std::max<size_t>(block, 64);
    if (overlapped && !m_overlap) m_overlap = std::make_unique<OVERLAP>();
    flush();
    if (m_cap < m_block) grow_to(m_block);
}

void LOMB_WRITER::flush() {
    wait_for_sink();
    if (!m_sink || !m_len) return;
    if (!m_failed && !m_sink(m_data.get(), m_len)) m_failed = true;
    m_streamed += m_len;
    m_len = 0;
}

// ---------------------------------------------------------------------------
// Header
// ---------------------------------------------------------------------------

void LOMB_MODEL_HEADER::check_writable() const {
    if (m_read_only && !cfg_is_on("eco_tarn_hack", false))
        MSG_INTERNAL_ERROR::report("LOMB_MODEL is read-only.", "VESK", "h/lomb_model_header_sys", 140);
}

const std::string& LOMB_MODEL_HEADER::get_entry(const std::string& key) const {
    static const std::string empty;
    auto it = m_entries.find(key);
    return it == m_entries.end() ? empty : it->second;
}

void LOMB_MODEL_HEADER::set_entry(const std::string& key, const std::string& value) {
    check_writable();
    m_entries[key] = value;
}

// ---------------------------------------------------------------------------
// Paths to files
// ---------------------------------------------------------------------------

namespace {

// A field as a folder name: bytes that are not safe as %XX; "_" alone means
// empty, and a leading dot is escaped so "." and ".." never reach the file
// system.
std::string folder_name(const std::string& field, bool (*safe)(unsigned char)) {
    if (field.empty()) return "_";
    std::string out;
    for (unsigned char c : field) {
        if (safe(c)) {
            out.push_back(static_cast<char>(c));
        } else {
            char buf[4];
            std::snprintf(buf, sizeof buf, "%%%02X", c);
            out += buf;
        }
    }
    if (out == "_") out = "%5F";
    if (out[0] == '.') out = "%2E" + out.substr(1);
    return out;
}

}  // namespace

std::string lomb_encode_field(const std::string& field) {
    // Only what a file name cannot hold (or would misread) is escaped: the
    // separator, the escape character and control characters.
    return folder_name(field, [](unsigned char c) { return c >= 0x20 && c != 0x7F && c != '/' && c != '%'; });
}

std::string lomb_decode_field(const std::string& name) {
    if (name == "_") return "";
    std::string out;
    for (size_t i = 0; i < name.size(); ++i) {
        if (name[i] == '%' && i + 2 < name.size() && std::isxdigit(static_cast<unsigned char>(name[i + 1])) &&
            std::isxdigit(static_cast<unsigned char>(name[i + 2]))) {
            out.push_back(static_cast<char>(std::strtol(name.substr(i + 1, 2).c_str(), nullptr, 16)));
            i += 2;
        } else {
            out.push_back(name[i]);
        }
    }
    return out;
}

namespace {

// How earlier builds named a field's folder: every byte but letters,
// digits and "-.+=," escaped. Their databases are still found by it.
std::string earlier_folder_name(const std::string& field) {
    return folder_name(field, [](unsigned char c) {
        return std::isalnum(c) || c == '-' || c == '.' || c == '+' || c == '=' || c == ',';
    });
}

fs::path model_file(const std::string& root, const LOMB_PATH& path, std::string (*name_of)(const std::string&)) {
    fs::path p(root);
    for (int i = 0; i < LOMB_PATH::MODEL; ++i) p /= name_of(path.get_field(i));
    p /= name_of(path.get_field(LOMB_PATH::MODEL)) + EXTENSION;
    return p;
}

}  // namespace

// A model stored by an earlier build under its escaped names is used
// where it stands, read or written, until a model is stored under today's.
std::string LOMB_SERVICE::path_to_file(const LOMB_PATH& path) const {
    const fs::path p = model_file(m_root, path, lomb_encode_field);
    std::error_code ec;
    if (fs::exists(p, ec)) return p.string();
    const fs::path earlier = model_file(m_root, path, earlier_folder_name);
    if (earlier != p && fs::is_regular_file(earlier, ec)) return earlier.string();
    return p.string();
}

// ---------------------------------------------------------------------------
// Handlers
// ---------------------------------------------------------------------------

void LOMB_SERVICE::register_model_handler(std::unique_ptr<LOMB_MODEL_HANDLER> h) {
    if (!h) return;
    std::string t = h->get_type();
    m_handlers[t] = std::move(h);
}

bool LOMB_SERVICE::is_registered(const std::string& type) const { return m_handlers.count(type) != 0; }

const LOMB_MODEL_HANDLER* LOMB_SERVICE::get_handler(const std::string& type) const {
    auto it = m_handlers.find(type);
    return it == m_handlers.end() ? nullptr : it->second.get();
}

std::unique_ptr<LOMB_MODEL> LOMB_SERVICE::create_model(const LOMB_PATH& path, const std::string& type) const {
    const LOMB_MODEL_HANDLER* h = get_handler(type);
    if (!h) return nullptr;
    auto m = h->create_model();
    m->set_path(path);
    return m;
}

// ---------------------------------------------------------------------------
// Encoding
// ---------------------------------------------------------------------------

namespace {

// The header up to the payload length; returns the offset of the length
// field (the checksum follows it, then the payload).
size_t write_header(const LOMB_MODEL& model, LOMB_WRITER& w) {
    w.raw(MAGIC, sizeof MAGIC);
    w.u32(FORMAT_VERSION);
    w.u32(static_cast<uint32_t>(model.get_type().size()));
    w.raw(model.get_type().data(), model.get_type().size());
    w.u8(model.is_read_only() ? 1 : 0);
    size_t len_at = static_cast<size_t>(w.size());
    w.u64(0);
    w.u32(0);
    return len_at;
}

// With crc null the checksum is checked here; else it is handed back.
bool decode_header_bytes(const char* data, size_t size, std::string* type, bool* read_only, size_t* payload_offset,
                         std::string* error, uint32_t* crc_out = nullptr) {
    auto fail = [&](const char* why) {
        if (error) *error = why;
        return false;
    };
    LOMB_READER r(data, size);
    char magic[8];
    r.raw(magic, 8);
    if (!r.ok() || std::memcmp(magic, MAGIC, 8) != 0) return fail("not a design database model file (bad magic)");
    uint32_t version = r.u32();
    if (!r.ok()) return fail("file is truncated");
    if (version != FORMAT_VERSION)
        return fail("unsupported model file version");
    uint32_t tlen = r.u32();
    if (!r.ok() || tlen > r.remaining()) return fail("file is truncated");
    std::string t(tlen, '\0');
    r.raw(t.data(), tlen);
    uint8_t ro = r.u8();
    uint64_t len = r.u64();
    uint32_t crc = r.u32();
    if (!r.ok()) return fail("file is truncated");
    if (len != r.remaining()) return fail(len > r.remaining() ? "file is truncated" : "file has trailing bytes");
    size_t off = size - r.remaining();
    if (crc_out) *crc_out = crc;
    else if (lomb_crc32(data + off, len) != crc) return fail("checksum mismatch (file is corrupted)");
    if (type) *type = t;
    if (read_only) *read_only = ro != 0;
    if (payload_offset) *payload_offset = off;
    return true;
}


}  // namespace

bool LOMB_SERVICE::encode(const LOMB_MODEL& model, std::string& out, std::string* error) {
    // Header with room for the length and checksum, payload written straight
    // after it, then the two fields patched.
    LOMB_WRITER w;
    w.reserve(std::max<size_t>(1 << 12, model.payload_size_hint() + 256));
    size_t len_at = write_header(model, w);
    size_t body_at = static_cast<size_t>(w.size());
    if (!model.write_payload(w, error)) return false;
    std::string& b = w.buffer();
    uint64_t len = b.size() - body_at;
    uint32_t crc = lomb_crc32(b.data() + body_at, len);
    std::memcpy(&b[len_at], &len, 8);
    std::memcpy(&b[len_at + 8], &crc, 4);
    out = std::move(b);
    return true;
}

bool LOMB_SERVICE::decode_header(const std::string& bytes, std::string* type, bool* read_only, size_t* payload_offset,
                                 std::string* error) {
    return decode_header_bytes(bytes.data(), bytes.size(), type, read_only, payload_offset, error);
}

// ---------------------------------------------------------------------------
// Store and load
// ---------------------------------------------------------------------------

bool LOMB_SERVICE::store_model(const LOMB_MODEL& model, std::string* error, const LOMB_STORE_CONTEXT& ctx) {
    const LOMB_PATH& path = model.get_path();
    std::string file = path_to_file(path);
    auto fail = [&](const std::string& why) {
        if (error) *error = "Cannot write design database model \"" + file + "\": " + why;
        return false;
    };
    for (int i = 0; i < LOMB_PATH::NUM_FIELDS; ++i)
        if (path.get_field(i) == "*") return fail("path has a wildcard field");
    std::error_code ec;
    fs::create_directories(fs::path(file).parent_path(), ec);
    if (ec) return fail(ec.message());
    // The payload streams to the file in blocks, its checksum kept as it
    // goes; the length and checksum are patched in at the end. A block is
    // checksummed and written on the writer's second thread while the next
    // is encoded, and the system is asked to start putting it on disk at
    // once, so that the sync at the end finds little left to do.
    FIO_ATOMIC_FILE out(file);
    if (!out.open(error)) return false;
    std::FILE* f = out.file();
    // What the sink uses outlives the writer (which may still hand it
    // blocks as it goes).
    uint64_t body_at = 0;
    uint64_t at = 0;  // bytes handed to the file so far
    uint32_t crc = 0;
    LOMB_WRITER w;
    w.set_names(ctx.ns);
    size_t len_at = write_header(model, w);
    body_at = w.size();
    w.set_sink(
        [&](const char* p, size_t n) {
            const size_t head = at < body_at ? static_cast<size_t>(std::min<uint64_t>(n, body_at - at)) : 0;
            crc = lomb_crc32_update(crc, p + head, n - head);
            if (std::fwrite(p, 1, n, f) != n) return false;
            at += n;
#ifdef __linux__
            if (at > body_at && std::fflush(f) == 0)
                ::sync_file_range(fileno(f), static_cast<off_t>(at - n), static_cast<off_t>(n), SYNC_FILE_RANGE_WRITE);
#endif
            return true;
        },
        size_t{1} << 20, true);
    std::string why;
    if (!model.write_payload(w, &why)) return fail(why);
    w.flush();
    uint64_t len = w.size() - body_at;
    bool ok = !w.failed() && std::fseek(f, static_cast<long>(len_at), SEEK_SET) == 0 &&
              std::fwrite(&len, 1, 8, f) == 8 && std::fwrite(&crc, 1, 4, f) == 4;
    if (!ok) return fail("write failed (disk full?)");
    return out.commit(error);
}

std::unique_ptr<LOMB_MODEL> LOMB_SERVICE::load_model(const LOMB_PATH& path, std::string* error,
                                                     const LOMB_LOAD_CONTEXT& ctx) const {
    fio_wait_commits_beside();  // a model stored by this process reads as stored
    std::string file = path_to_file(path);
    auto fail = [&](const std::string& why) -> std::unique_ptr<LOMB_MODEL> {
        if (error) *error = "Cannot read design database model \"" + file + "\": " + why;
        return nullptr;
    };
    // The file is mapped read-only (no copy); the mapping ends with this call.
    int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return fail("file does not exist or cannot be opened");
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        ::close(fd);
        return fail("cannot read the file size");
    }
    size_t size = static_cast<size_t>(st.st_size);
    const char* bytes = "";
    void* map = MAP_FAILED;
    std::unique_ptr<char[]> copy;
    if (size) {
        map = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE | MAP_POPULATE, fd, 0);
        if (map != MAP_FAILED) {
            bytes = static_cast<const char*>(map);
        } else {
            copy = std::make_unique_for_overwrite<char[]>(size);
            size_t got = 0;
            while (got < size) {
                ssize_t n = ::read(fd, copy.get() + got, size - got);
                if (n < 0 && errno == EINTR) continue;
                if (n <= 0) break;
                got += static_cast<size_t>(n);
            }
            size = got;
            bytes = copy.get();
        }
    }
    ::close(fd);
    struct UNMAP {
        void* p;
        size_t n;
        ~UNMAP() {
            if (p != MAP_FAILED) ::munmap(p, n);
        }
    } unmap{map, size};
    std::string type, why;
    bool ro = false;
    size_t off = 0;
    uint32_t want_crc = 0;
    if (!decode_header_bytes(bytes, size, &type, &ro, &off, &why, &want_crc)) return fail(why);
    const LOMB_MODEL_HANDLER* h = get_handler(type);
    if (!h) return fail("no handler for model type \"" + type + "\"");
    // A large payload's checksum is taken on another thread while it decodes
    // (the reader is bounds-checked, so damaged bytes decode safely); a
    // mismatch still fails the load before anything is handed out.
    uint32_t crc = 0;
    {
        std::jthread crc_thread;
        if (size - off >= (size_t{1} << 20))
            crc_thread = std::jthread([&] { crc = lomb_crc32(bytes + off, size - off); });
        else
            crc = lomb_crc32(bytes + off, size - off);
        auto model = h->create_model();
        model->set_path(path);
        LOMB_READER r(bytes + off, size - off);
        bool decoded = model->read_payload(r, ctx, &why);
        if (crc_thread.joinable()) crc_thread.join();
        if (crc != want_crc) return fail("checksum mismatch (file is corrupted)");
        if (!decoded) return fail(why.empty() ? "payload does not decode" : why);
        if (!r.ok()) return fail("payload is truncated");
        if (!r.at_end()) return fail("payload has trailing bytes");
        model->meta()->set_read_only(ro);
        return model;
    }
}

size_t LOMB_SERVICE::prepare_loads(const std::vector<LOMB_PATH>& paths) const {
    fio_wait_commits_beside();
    size_t bytes = 0;
    for (const LOMB_PATH& path : paths) {
        // Only the first bytes of the payload are read: the file is mapped
        // without being read in (the load maps it again, whole).
        const std::string file = path_to_file(path);
        const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) continue;
        struct stat st {};
        size_t size = 0;
        void* map = MAP_FAILED;
        // A model of a few thousand objects takes no large blocks: its file
        // is not even mapped.
        if (::fstat(fd, &st) == 0 && st.st_size >= (off_t{1} << 16)) {
            size = static_cast<size_t>(st.st_size);
            map = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
        }
        ::close(fd);
        if (map == MAP_FAILED) continue;
        const char* data = static_cast<const char*>(map);
        std::string type;
        size_t off = 0;
        uint32_t crc = 0;
        if (decode_header_bytes(data, size, &type, nullptr, &off, nullptr, &crc))
            if (const LOMB_MODEL_HANDLER* h = get_handler(type)) {
                LOMB_READER r(data + off, size - off);
                bytes += h->create_model()->load_memory(r);
            }
        ::munmap(map, size);
    }
    if (bytes) mem_prefault_large(bytes);
    return bytes;
}

bool LOMB_SERVICE::model_exists(const LOMB_PATH& path) const {
    fio_wait_commits_beside();
    std::error_code ec;
    return fs::is_regular_file(path_to_file(path), ec);
}

bool LOMB_SERVICE::delete_model(const LOMB_PATH& path) {
    fio_wait_commits_beside();
    std::error_code ec;
    return fs::remove(path_to_file(path), ec);
}

size_t LOMB_SERVICE::delete_models(const LOMB_PATH& pattern) {
    size_t n = 0;
    for (const LOMB_PATH& p : list_models(pattern))
        if (delete_model(p)) ++n;
    return n;
}

std::vector<LOMB_PATH> LOMB_SERVICE::list_models(const LOMB_PATH& pattern) const {
    fio_wait_commits_beside();
    std::vector<LOMB_PATH> out;
    std::error_code ec;
    if (!fs::is_directory(m_root, ec)) return out;
    const size_t ext_len = std::strlen(EXTENSION);
    for (auto it = fs::recursive_directory_iterator(m_root, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec)) {
        if (!it->is_regular_file()) continue;
        // The walk's paths are the root's joined with the entries' names (it
        // follows no link), so the relative path is a lexical one: no
        // resolving of every folder on the way for every file.
        fs::path rel = it->path().lexically_relative(m_root);
        std::vector<std::string> parts;
        for (auto& part : rel) parts.push_back(part.string());
        if (parts.size() != LOMB_PATH::NUM_FIELDS) continue;
        std::string& last = parts.back();
        if (last.size() <= ext_len || last.compare(last.size() - ext_len, ext_len, EXTENSION) != 0) continue;
        last.resize(last.size() - ext_len);
        LOMB_PATH p;
        bool valid = true;
        for (int i = 0; i < LOMB_PATH::NUM_FIELDS && valid; ++i) {
            std::string f = lomb_decode_field(parts[i]);
            // Files that would break the path rules are not ours: skip them.
            if (i == LOMB_PATH::ITERATION && !f.empty() && !LOMB_PATH::is_numeric(f)) valid = false;
            if (i == LOMB_PATH::MODEL && LOMB_PATH::is_numeric(f)) valid = false;
            if (f == "*") valid = false;
            if (valid) p.set_field(i, f);
        }
        if (valid && pattern.matches(p)) out.push_back(p);
    }
    std::sort(out.begin(), out.end());
    return out;
}

int LOMB_SERVICE::current_iteration(const LOMB_PATH& path) const {
    fio_wait_commits_beside();
    // With every other field given, only the iteration folders of the path
    // are looked at, not the whole database. An empty field matches anything,
    // as "*" does.
    bool exact = true;
    for (int i = 0; i < LOMB_PATH::NUM_FIELDS; ++i)
        if (i != LOMB_PATH::ITERATION && (path.get_field(i).empty() || path.get_field(i) == "*")) exact = false;
    if (exact) {
        int best = -1;
        for (auto name_of : {lomb_encode_field, earlier_folder_name}) {
            fs::path dir(m_root);
            for (int i = 0; i < LOMB_PATH::ITERATION; ++i) dir /= name_of(path.get_field(i));
            const std::string model = name_of(path.get_field(LOMB_PATH::MODEL)) + EXTENSION;
            std::error_code ec;
            for (auto it = fs::directory_iterator(dir, ec); !ec && it != fs::directory_iterator(); it.increment(ec)) {
                const std::string it_name = lomb_decode_field(it->path().filename().string());
                if (it_name.empty() || it_name.size() > 9 || !LOMB_PATH::is_numeric(it_name)) continue;
                std::error_code file_ec;
                if (fs::is_regular_file(it->path() / model, file_ec)) best = std::max(best, std::stoi(it_name));
            }
        }
        return best;
    }
    LOMB_PATH pattern = path;
    pattern.set_field(LOMB_PATH::ITERATION, "*");
    int best = -1;
    for (const LOMB_PATH& p : list_models(pattern)) {
        const std::string& it = p.get_field(LOMB_PATH::ITERATION);
        if (it.empty() || it.size() > 9) continue;
        best = std::max(best, std::stoi(it));
    }
    return best;
}

LOMB_PATH LOMB_SERVICE::resolve_latest(const LOMB_PATH& path) const {
    int it = current_iteration(path);
    if (it < 0) return LOMB_PATH();
    LOMB_PATH p = path;
    p.set_iteration(it);
    return p;
}

std::string LOMB_FILE::full_path() const { return (fs::path(m_dir) / m_path).string(); }

bool LOMB_FILE::remove_on_disk() const {
    std::error_code ec;
    return fs::remove(full_path(), ec);
}
