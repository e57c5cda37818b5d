#include "hdl/hdl_yosys_json.h"

#include <algorithm>
#include <cstdlib>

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

}  // namespace

const json* hdl_yosys_modules(const std::string& text, json* doc) {
    *doc = json::parse(text, nullptr, false);
    if (doc->is_discarded() || !doc->is_object()) return nullptr;
    auto it = doc->find("modules");
    return it != doc->end() && it->is_object() ? &*it : nullptr;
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
