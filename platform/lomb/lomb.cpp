#include "lomb/lomb.h"

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "cfg/cfg.h"

namespace fs = std::filesystem;

namespace {

constexpr char MAGIC[8] = {'T', 'V', 'D', 'B', 'M', 'O', 'D', 'L'};
constexpr uint32_t FORMAT_VERSION = 1;
constexpr const char* EXTENSION = ".tvm";

}  // namespace

uint32_t lomb_crc32(const void* data, size_t size) {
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
    uint32_t c = 0xFFFFFFFFu;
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

std::string lomb_encode_field(const std::string& field) {
    if (field.empty()) return "_";
    std::string out;
    for (unsigned char c : field) {
        bool safe = std::isalnum(c) || c == '-' || c == '.' || c == '+' || c == '=' || c == ',';
        if (safe) {
            out.push_back(static_cast<char>(c));
        } else {
            char buf[4];
            std::snprintf(buf, sizeof buf, "%%%02X", c);
            out += buf;
        }
    }
    // "_" alone means empty (an underscore is always escaped above); a
    // leading dot is escaped so "." and ".." never reach the file system.
    if (out[0] == '.') out = "%2E" + out.substr(1);
    return out;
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

std::string LOMB_SERVICE::path_to_file(const LOMB_PATH& path) const {
    fs::path p(m_root);
    for (int i = 0; i < LOMB_PATH::MODEL; ++i) p /= lomb_encode_field(path.get_field(i));
    p /= lomb_encode_field(path.get_field(LOMB_PATH::MODEL)) + EXTENSION;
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

bool LOMB_SERVICE::encode(const LOMB_MODEL& model, std::string& out, std::string* error) {
    // Header with room for the length and checksum, payload written straight
    // after it, then the two fields patched: the payload is never copied.
    LOMB_WRITER w;
    w.reserve(std::max<size_t>(1 << 12, model.payload_size_hint() + 256));
    w.raw(MAGIC, sizeof MAGIC);
    w.u32(FORMAT_VERSION);
    w.u32(static_cast<uint32_t>(model.get_type().size()));
    w.raw(model.get_type().data(), model.get_type().size());
    w.u8(model.is_read_only() ? 1 : 0);
    size_t len_at = w.buffer().size();
    w.u64(0);
    w.u32(0);
    size_t body_at = w.buffer().size();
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
    auto fail = [&](const char* why) {
        if (error) *error = why;
        return false;
    };
    LOMB_READER r(bytes.data(), bytes.size());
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
    size_t off = bytes.size() - r.remaining();
    if (lomb_crc32(bytes.data() + off, len) != crc) return fail("checksum mismatch (file is corrupted)");
    if (type) *type = t;
    if (read_only) *read_only = ro != 0;
    if (payload_offset) *payload_offset = off;
    return true;
}

// ---------------------------------------------------------------------------
// Store and load
// ---------------------------------------------------------------------------

bool LOMB_SERVICE::store_model(const LOMB_MODEL& model, std::string* error) {
    const LOMB_PATH& path = model.get_path();
    std::string file = path_to_file(path);
    auto fail = [&](const std::string& why) {
        if (error) *error = "Cannot write design database model \"" + file + "\": " + why;
        return false;
    };
    for (int i = 0; i < LOMB_PATH::NUM_FIELDS; ++i)
        if (path.get_field(i) == "*") return fail("path has a wildcard field");
    std::string bytes, why;
    if (!encode(model, bytes, &why)) return fail(why);
    std::error_code ec;
    fs::create_directories(fs::path(file).parent_path(), ec);
    if (ec) return fail(ec.message());
    std::string tmp = file + ".tmp." + std::to_string(::getpid());
    {
        std::FILE* f = std::fopen(tmp.c_str(), "wb");
        if (!f) return fail("cannot create temporary file");
        size_t n = std::fwrite(bytes.data(), 1, bytes.size(), f);
        bool ok = n == bytes.size() && std::fflush(f) == 0 && ::fsync(fileno(f)) == 0;
        ok = (std::fclose(f) == 0) && ok;
        if (!ok) {
            fs::remove(tmp, ec);
            return fail("write failed (disk full?)");
        }
    }
    fs::rename(tmp, file, ec);
    if (ec) {
        fs::remove(tmp, ec);
        return fail("cannot replace the file");
    }
    return true;
}

std::unique_ptr<LOMB_MODEL> LOMB_SERVICE::load_model(const LOMB_PATH& path, std::string* error,
                                                     const LOMB_LOAD_CONTEXT& ctx) const {
    std::string file = path_to_file(path);
    auto fail = [&](const std::string& why) -> std::unique_ptr<LOMB_MODEL> {
        if (error) *error = "Cannot read design database model \"" + file + "\": " + why;
        return nullptr;
    };
    std::string bytes;
    {
        std::FILE* f = std::fopen(file.c_str(), "rb");
        if (!f) return fail("file does not exist or cannot be opened");
        std::error_code ec;
        auto size = fs::file_size(file, ec);
        if (ec) {
            std::fclose(f);
            return fail("cannot read the file size");
        }
        bytes.resize(static_cast<size_t>(size));
        size_t got = bytes.empty() ? 0 : std::fread(bytes.data(), 1, bytes.size(), f);
        bool bad = std::ferror(f) != 0;
        std::fclose(f);
        if (bad) return fail("read error");
        bytes.resize(got);
    }
    std::string type, why;
    bool ro = false;
    size_t off = 0;
    if (!decode_header(bytes, &type, &ro, &off, &why)) return fail(why);
    const LOMB_MODEL_HANDLER* h = get_handler(type);
    if (!h) return fail("no handler for model type \"" + type + "\"");
    auto model = h->create_model();
    model->set_path(path);
    LOMB_READER r(bytes.data() + off, bytes.size() - off);
    if (!model->read_payload(r, ctx, &why)) return fail(why.empty() ? "payload does not decode" : why);
    if (!r.ok()) return fail("payload is truncated");
    if (!r.at_end()) return fail("payload has trailing bytes");
    model->meta()->set_read_only(ro);
    return model;
}

bool LOMB_SERVICE::model_exists(const LOMB_PATH& path) const {
    std::error_code ec;
    return fs::is_regular_file(path_to_file(path), ec);
}

bool LOMB_SERVICE::delete_model(const LOMB_PATH& path) {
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
    std::vector<LOMB_PATH> out;
    std::error_code ec;
    if (!fs::is_directory(m_root, ec)) return out;
    const size_t ext_len = std::strlen(EXTENSION);
    for (auto it = fs::recursive_directory_iterator(m_root, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec)) {
        if (!it->is_regular_file()) continue;
        fs::path rel = fs::relative(it->path(), m_root, ec);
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
