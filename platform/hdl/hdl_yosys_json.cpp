#include "hdl/hdl_yosys_json.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <vector>

using json = nlohmann::json;

namespace {

const json* find_param(const json& cell, const char* name) {
    const json& params = hdl_yosys_member(cell, "parameters");
    auto it = params.find(name);
    return it == params.end() ? nullptr : &*it;
}

// Binary digits of up to 62 bits as a number; false for anything else.
bool binary_value(const std::string& s, long long* value) {
    if (s.empty() || s.size() > 62) return false;
    long long v = 0;
    for (char c : s) {
        if (c != '0' && c != '1') return false;
        v = v * 2 + (c == '1');
    }
    *value = v;
    return true;
}

long long number_member(const json& object, const char* name) {
    auto it = object.find(name);
    if (it == object.end()) return 0;
    if (it->is_number_integer()) return it->get<long long>();
    long long v = 0;
    return it->is_string() && binary_value(it->get_ref<const std::string&>(), &v) ? v : 0;
}

// Builds the document as yosys' text is read, leaving out the netnames of
// made-up wires. (The parser's own filtering callback rescans each parent
// object after every child, which is quadratic on gate-level netlists.)
class PUBLIC_WIRES_DOM : public nlohmann::json_sax<json> {
public:
    explicit PUBLIC_WIRES_DOM(json* root) : m_root(root) {}

    bool null() override { return value(nullptr); }
    bool boolean(bool v) override { return value(v); }
    bool number_integer(number_integer_t v) override { return value(v); }
    bool number_unsigned(number_unsigned_t v) override { return value(v); }
    bool number_float(number_float_t v, const string_t&) override { return value(v); }
    bool string(string_t& v) override { return value(std::move(v)); }
    bool binary(binary_t& v) override { return value(json::binary(std::move(v))); }
    bool start_object(std::size_t) override { return open(json::value_t::object); }
    bool start_array(std::size_t) override { return open(json::value_t::array); }
    bool end_object() override { return close(); }
    bool end_array() override { return close(); }

    bool key(string_t& k) override {
        if (m_skipped_levels) return true;
        size_t depth = m_stack.size();
        if (depth == 4 && k.starts_with('$') && m_keys[3] == "netnames" && m_keys[1] == "modules") {
            m_skip_next = true;
            return true;
        }
        if (depth < m_keys.size()) m_keys[depth] = k;
        m_element = &(*m_stack.back())[std::move(k)];
        return true;
    }

    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override { return false; }

private:
    json* m_root;
    std::vector<json*> m_stack;
    json* m_element = nullptr;
    std::array<std::string, 4> m_keys;
    bool m_skip_next = false;
    size_t m_skipped_levels = 0;  // open objects and arrays inside a value left out

    // Where the next value goes: null when it is left out.
    json* place() {
        if (m_skipped_levels) return nullptr;
        if (m_skip_next) {
            m_skip_next = false;
            return nullptr;
        }
        if (m_stack.empty()) return m_root;
        if (m_stack.back()->is_array()) return &m_stack.back()->emplace_back();
        return m_element;
    }

    template <typename V>
    bool value(V&& v) {
        if (json* p = place()) *p = json(std::forward<V>(v));
        return true;
    }

    bool open(json::value_t kind) {
        json* p = place();
        if (!p) {
            ++m_skipped_levels;
            return true;
        }
        *p = json(kind);
        m_stack.push_back(p);
        return true;
    }

    bool close() {
        if (m_skipped_levels) --m_skipped_levels;
        else m_stack.pop_back();
        return true;
    }
};

const json* modules_of(json* doc) {
    if (doc->is_discarded() || !doc->is_object()) return nullptr;
    auto it = doc->find("modules");
    return it != doc->end() && it->is_object() ? &*it : nullptr;
}

}  // namespace

HDL_YOSYS_TEXT::HDL_YOSYS_TEXT(const std::string& path) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return;
    struct stat st {};
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0) {
        void* map = ::mmap(nullptr, static_cast<size_t>(st.st_size), PROT_READ, MAP_PRIVATE | MAP_POPULATE, fd, 0);
        if (map != MAP_FAILED) {
            m_map = map;
            m_bytes = static_cast<const char*>(map);
            m_size = static_cast<size_t>(st.st_size);
            m_ok = true;
        }
    }
    ::close(fd);
    if (m_ok) return;
    std::ifstream in(path, std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    m_ok = in.good() || in.eof();
    m_copy = std::move(ss).str();
    m_bytes = m_copy.data();
    m_size = m_copy.size();
}

HDL_YOSYS_TEXT::~HDL_YOSYS_TEXT() {
    if (m_map) ::munmap(m_map, m_size);
}

const json* hdl_yosys_modules(std::string_view text, json* doc) {
    *doc = json::parse(text.begin(), text.end(), nullptr, false);
    return modules_of(doc);
}

const json* hdl_yosys_modules_public_wires(std::string_view text, json* doc) {
    PUBLIC_WIRES_DOM dom(doc);
    if (!json::sax_parse(text.begin(), text.end(), &dom)) *doc = json(json::value_t::discarded);
    return modules_of(doc);
}

const json& hdl_yosys_member(const json& object, const char* name) {
    static const json empty = json::object();
    auto it = object.find(name);
    return it != object.end() && it->is_object() ? *it : empty;
}

bool hdl_yosys_has_attribute(const json& object, const char* name) {
    return hdl_yosys_member(object, "attributes").contains(name);
}

HDL_YOSYS_BIT hdl_yosys_bit(const json& bit, long long* net) {
    if (!bit.is_string()) {
        *net = bit.get<long long>();
        return HDL_YOSYS_BIT_NET;
    }
    const std::string& b = bit.get_ref<const std::string&>();
    if (b == "0") return HDL_YOSYS_BIT_0;
    if (b == "1") return HDL_YOSYS_BIT_1;
    if (b == "z") return HDL_YOSYS_BIT_Z;
    return HDL_YOSYS_BIT_X;
}

const json* hdl_yosys_connection(const json& cell, const char* port) {
    const json& conns = cell.at("connections");
    auto it = conns.find(port);
    return it == conns.end() ? nullptr : &*it;
}

HDL_YOSYS_PLACE hdl_yosys_place(const json& object) {
    const json& attrs = hdl_yosys_member(object, "attributes");
    auto it = attrs.find("src");
    if (it == attrs.end() || !it->is_string()) return {};
    const std::string& src = it->get_ref<const std::string&>();
    std::string first = src.substr(0, src.find('|'));
    size_t colon = first.rfind(':');
    if (colon == std::string::npos) return {first, 0, 0};
    HDL_YOSYS_PLACE place{first.substr(0, colon), std::atoi(first.c_str() + colon + 1), 0};
    size_t dot = first.find('.', colon);
    if (dot != std::string::npos) place.column = std::atoi(first.c_str() + dot + 1);
    return place;
}

long long hdl_yosys_param_int(const json& cell, const char* name, long long fallback) {
    const json* p = find_param(cell, name);
    if (!p) return fallback;
    if (p->is_number_integer()) return p->get<long long>();
    long long v = 0;
    return p->is_string() && binary_value(p->get_ref<const std::string&>(), &v) ? v : fallback;
}

std::string hdl_yosys_param_bits(const json& cell, const char* name) {
    const json* p = find_param(cell, name);
    if (!p) return {};
    std::string s;
    if (p->is_string()) {
        s = p->get<std::string>();
    } else if (p->is_number_integer()) {
        long long v = p->get<long long>();
        for (int k = 31; k >= 0; --k) s.push_back((v >> k) & 1 ? '1' : '0');
    }
    std::reverse(s.begin(), s.end());
    return s;
}

bool hdl_yosys_active_high(const json& cell, const char* polarity) {
    return hdl_yosys_param_int(cell, polarity, 1) != 0;
}

std::string hdl_yosys_param_text(const json& v) {
    if (v.is_number_integer()) return std::to_string(v.get<long long>());
    if (!v.is_string()) return v.dump();
    std::string s = v.get<std::string>();
    bool bin = !s.empty() && s.find_first_not_of("01") == std::string::npos;
    if (bin && s.size() <= 63) {
        unsigned long long n = 0;
        for (char c : s) n = n * 2 + (c == '1');
        return std::to_string(n);
    }
    if (bin) return std::to_string(s.size()) + "'b" + s;
    // A string parameter that looks binary gets one blank appended by yosys.
    if (s.size() > 1 && s.back() == ' ' && s.substr(0, s.size() - 1).find_first_not_of("01") == std::string::npos)
        s.pop_back();
    return s;
}

long long HDL_YOSYS_RANGE::index(size_t width, size_t k) const {
    return upto ? offset + static_cast<long long>(width) - 1 - static_cast<long long>(k)
                : offset + static_cast<long long>(k);
}

int HDL_YOSYS_RANGE::left(size_t width) const {
    return static_cast<int>(upto ? offset : offset + static_cast<long long>(width) - 1);
}

int HDL_YOSYS_RANGE::right(size_t width) const {
    return static_cast<int>(upto ? offset + static_cast<long long>(width) - 1 : offset);
}

HDL_YOSYS_RANGE hdl_yosys_range(const json& netname) {
    return {number_member(netname, "upto") != 0, number_member(netname, "offset")};
}

std::string hdl_yosys_init_bits(const json& netname) {
    const json& attrs = hdl_yosys_member(netname, "attributes");
    auto it = attrs.find("init");
    if (it == attrs.end() || !it->is_string()) return {};
    std::string init = it->get<std::string>();
    std::reverse(init.begin(), init.end());
    return init;
}

bool hdl_yosys_is_instance(const std::string& type) {
    return type.empty() || type[0] != '$' || type.rfind("$paramod", 0) == 0;
}

std::string hdl_yosys_entity_of_module(const std::string& module_name, const json* body) {
    if (body) {
        const json& attrs = hdl_yosys_member(*body, "attributes");
        auto it = attrs.find("hdlname");
        if (it != attrs.end() && it->is_string()) {
            std::string h = it->get<std::string>();
            if (!h.empty() && h[0] == '\\') h.erase(0, 1);
            size_t sp = h.rfind(' ');
            return sp == std::string::npos ? h : h.substr(sp + 1);
        }
    }
    if (module_name.rfind("$paramod", 0) == 0) {
        size_t a = module_name.find('\\');
        if (a != std::string::npos) {
            size_t b = module_name.find('\\', a + 1);
            return module_name.substr(a + 1, b == std::string::npos ? std::string::npos : b - a - 1);
        }
    }
    if (!module_name.empty() && module_name[0] == '\\') return module_name.substr(1);
    return module_name;
}
