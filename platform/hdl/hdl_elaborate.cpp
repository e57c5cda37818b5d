#include "hdl/hdl_elaborate.h"

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <unordered_set>

#include <nlohmann/json.hpp>

#include "hdb/hdb.h"
#include "hdl/hdl_msg.h"
#include "hdl/hdl_tools.h"
#include "ipc/ipc_tool.h"
#include "msg/msg.h"
#include "sgate/sgate.h"

using json = nlohmann::json;

namespace {

HDL_ELAB_LOCATION parse_src(const json& obj) {
    auto ait = obj.find("attributes");
    if (ait == obj.end() || !ait->is_object()) return {};
    auto it = ait->find("src");
    if (it == ait->end() || !it->is_string()) return {};
    const std::string& src = it->get_ref<const std::string&>();
    size_t end = src.find('|');
    std::string first = src.substr(0, end);
    size_t colon = first.rfind(':');
    if (colon == std::string::npos) return {first, 0};
    return {first.substr(0, colon), std::atoi(first.c_str() + colon + 1)};
}

long long param_int(const json& cell, const char* name, long long def = 0) {
    auto pit = cell.find("parameters");
    if (pit == cell.end()) return def;
    auto it = pit->find(name);
    if (it == pit->end()) return def;
    if (it->is_number_integer()) return it->get<long long>();
    if (!it->is_string()) return def;
    const std::string& s = it->get_ref<const std::string&>();
    if (s.empty() || s.size() > 62) return def;
    long long v = 0;
    for (char c : s) {
        if (c != '0' && c != '1') return def;
        v = v * 2 + (c == '1');
    }
    return v;
}

// Bits of a parameter, index 0 = LSB.
std::string param_bits_lsb_first(const json& cell, const char* name) {
    auto pit = cell.find("parameters");
    if (pit == cell.end()) return {};
    auto it = pit->find(name);
    if (it == pit->end()) return {};
    std::string s;
    if (it->is_string()) s = it->get<std::string>();
    else if (it->is_number_integer()) {
        long long v = it->get<long long>();
        for (int k = 31; k >= 0; --k) s.push_back((v >> k) & 1 ? '1' : '0');
    }
    std::reverse(s.begin(), s.end());
    return s;
}

// Parameter value text of a component: binary digits become a decimal
// number (when they fit), strings stay as they are.
std::string param_value_text(const json& v) {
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
    if (!s.empty() && s.back() == ' ' && s.size() > 1 && s.substr(0, s.size() - 1).find_first_not_of("01") == std::string::npos)
        s.pop_back();
    return s;
}

// Entity name of a yosys module: the "hdlname" attribute of a derived
// module, else the module name itself.
std::string entity_of_module(const std::string& module_name, const json* body) {
    if (body) {
        auto ait = body->find("attributes");
        if (ait != body->end()) {
            auto it = ait->find("hdlname");
            if (it != ait->end() && it->is_string()) {
                std::string h = it->get<std::string>();
                if (!h.empty() && h[0] == '\\') h.erase(0, 1);
                size_t sp = h.rfind(' ');
                return sp == std::string::npos ? h : h.substr(sp + 1);
            }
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

enum : int { SIG_GND = -1, SIG_VCC = -2, SIG_X = -3, SIG_Z = -4 };

struct BUILD_ERROR {
    std::string text;
    HDL_ELAB_LOCATION location;
};

struct NET {
    CDB_SGATE_OTERM* driver = nullptr;
    std::vector<CDB_SGATE_OTERM*> tri_drivers;
    CDB_SGATE_IO* bidir_pin = nullptr;
    std::string name;  // for messages
};

struct LOAD {
    CDB_SGATE_ITERM* term;
    int sig;
};

struct SCOPE {
    std::string prefix;  // escaped '|' path of the instance with a trailing '|', "" at the block root
    std::string path;    // the same without the trailing bar (messages, partition test)
    const json* body = nullptr;
    std::unordered_map<long long, int> local;
    std::unordered_map<long long, std::string> public_name;  // bit id -> "name" / "name[i]"
    std::map<std::string, int> counters;
};

class SGATE_BUILDER {
public:
    SGATE_BUILDER(const json& modules, const HDL_ELAB_REQUEST& req, HDL_ELAB_RESULT& res, CDB_SGATE_HIERARCHY* h)
        : m_modules(modules), m_req(req), m_res(res), m_h(h), m_nl(h->get_netlist()) {}

    void build_top(const std::string& top_name, const json& body) {
        SCOPE s;
        s.body = &body;
        index_names(s);
        make_pins(s);
        build_cells(s);
        finish();
        make_state_machines();
    }

private:
    const json& m_modules;
    const HDL_ELAB_REQUEST& m_req;
    HDL_ELAB_RESULT& m_res;
    CDB_SGATE_HIERARCHY* m_h;
    CDB_SGATE_NETLIST* m_nl;
    std::vector<NET> m_nets;
    std::vector<LOAD> m_loads;
    std::unordered_set<std::string> m_used;
    std::vector<std::pair<std::string, std::vector<int>>> m_fsm_wires;  // name, nets
    std::unordered_map<int, CDB_SGATE_NODE*> m_reg_of_net;
    std::unordered_map<int, char> m_init;  // net -> '0' / '1' power-up value
    uint32_t m_pin_number = 0;

    // ---- names -------------------------------------------------------------

    void index_names(SCOPE& s) {
        auto nit = s.body->find("netnames");
        if (nit == s.body->end()) return;
        for (auto& [name, nn] : nit->items()) {
            if (nn.value("hide_name", 0) != 0) continue;
            const json& bits = nn.at("bits");
            const json& attrs = nn.value("attributes", json::object());
            // yosys keeps a bus's declared range beside "bits", not among the attributes.
            bool upto = param_int_attr(nn, "upto") != 0;
            long long offset = param_int_attr(nn, "offset");
            size_t w = bits.size();
            std::string esc = hdb_escape_level(name);
            if (w > 1) {
                int right = static_cast<int>(upto ? offset + static_cast<long long>(w) - 1 : offset);
                int left = static_cast<int>(upto ? offset : offset + static_cast<long long>(w) - 1);
                m_res.groups.push_back({s.prefix + esc, left, right});
                if (HDL_ELAB_LOCATION gloc = parse_src(nn); !gloc.empty()) m_res.locations.emplace(s.prefix + esc, gloc);
            }
            std::string init;
            if (auto iit = attrs.find("init"); iit != attrs.end() && iit->is_string()) init = iit->get<std::string>();
            std::reverse(init.begin(), init.end());
            for (size_t k = 0; k < init.size() && k < w; ++k)
                if ((init[k] == '0' || init[k] == '1') && bits[k].is_number_integer())
                    m_init[net_of(s, bits[k].get<long long>())] = init[k];
            std::vector<int> fsm_nets;
            bool fsm = attrs.contains("fsm_encoding") && m_req.detect_state_machines;
            for (size_t k = 0; k < w; ++k) {
                if (!bits[k].is_number_integer()) continue;
                long long id = bits[k].get<long long>();
                std::string bit_name = w == 1 ? esc : esc + "[" + std::to_string(bit_index(upto, offset, w, k)) + "]";
                s.public_name.emplace(id, bit_name);
                if (fsm) fsm_nets.push_back(net_of(s, id));
            }
            if (fsm && !fsm_nets.empty()) m_fsm_wires.emplace_back(s.prefix + esc, std::move(fsm_nets));
        }
    }

    // Declared index of bit k (LSB first) of a w-bit bus: [offset+w-1:offset],
    // or [offset:offset+w-1] when written upward.
    static long long bit_index(bool upto, long long offset, size_t w, size_t k) {
        return upto ? offset + static_cast<long long>(w) - 1 - static_cast<long long>(k)
                    : offset + static_cast<long long>(k);
    }

    static long long param_int_attr(const json& attrs, const char* name) {
        auto it = attrs.find(name);
        if (it == attrs.end()) return 0;
        if (it->is_number_integer()) return it->get<long long>();
        if (!it->is_string()) return 0;
        long long v = 0;
        for (char c : it->get_ref<const std::string&>()) {
            if (c != '0' && c != '1') return 0;
            v = v * 2 + (c == '1');
        }
        return v;
    }

    std::string unique(const std::string& full) {
        if (m_used.insert(full).second) return full;
        for (int n = 1;; ++n) {
            std::string t = full + "~" + std::to_string(n);
            if (m_used.insert(t).second) return t;
        }
    }

    // Name of a node: the public name of the bit it drives when there is one,
    // else "<Kind><n>" per scope ("~<bit>" added for one bit of a wider cell).
    std::string cell_node_name(SCOPE& s, const std::string& cell_name, const char* kind, const json* out_bit,
                               int bit, int width, int* kind_number) {
        if (out_bit && out_bit->is_number_integer()) {
            auto it = s.public_name.find(out_bit->get<long long>());
            if (it != s.public_name.end()) return unique(s.prefix + it->second);
        }
        if (!cell_name.empty() && cell_name[0] != '$' && width <= 1) return unique(s.prefix + hdb_escape_level(cell_name));
        if (*kind_number < 0) *kind_number = s.counters[kind]++;
        std::string base = s.prefix + kind + std::to_string(*kind_number);
        if (width > 1) base += "~" + std::to_string(bit);
        return unique(base);
    }

    template <typename NODE>
    NODE* add(NODE* node, const std::string& name, const HDL_ELAB_LOCATION& loc) {
        node->set_string_name(name);
        m_nl->add_node(node);
        if (!loc.empty()) m_res.locations.emplace(name, loc);
        return node;
    }

    // ---- signals -----------------------------------------------------------

    int new_net(const std::string& name) {
        m_nets.push_back(NET{});
        m_nets.back().name = name;
        return static_cast<int>(m_nets.size()) - 1;
    }

    int net_of(SCOPE& s, long long id) {
        auto it = s.local.find(id);
        if (it != s.local.end()) return it->second;
        auto pn = s.public_name.find(id);
        int n = new_net(pn == s.public_name.end() ? s.prefix + "$" + std::to_string(id) : s.prefix + pn->second);
        s.local.emplace(id, n);
        return n;
    }

    int sig_of(SCOPE& s, const json& bit) {
        if (bit.is_string()) {
            const std::string& b = bit.get_ref<const std::string&>();
            if (b == "1") return SIG_VCC;
            if (b == "0") return SIG_GND;
            if (b == "z") return SIG_Z;
            return SIG_X;
        }
        return net_of(s, bit.get<long long>());
    }

    std::vector<int> sig(SCOPE& s, const json& cell, const char* port) {
        const json& conns = cell.at("connections");
        auto it = conns.find(port);
        if (it == conns.end()) throw BUILD_ERROR{std::string("cell has no connection ") + port, parse_src(cell)};
        std::vector<int> out;
        out.reserve(it->size());
        for (const json& b : *it) out.push_back(sig_of(s, b));
        return out;
    }

    const json& port_bits(const json& cell, const char* port) {
        return cell.at("connections").at(port);
    }

    static std::vector<int> extend(std::vector<int> v, size_t w, bool is_signed) {
        int fill = is_signed && !v.empty() ? v.back() : SIG_GND;
        v.resize(w, fill);
        return v;
    }

    void load(CDB_SGATE_ITERM* t, int s, bool inv = false) {
        if (inv) t->set_invert();
        m_loads.push_back({t, s});
    }

    void drive(int s, CDB_SGATE_OTERM* o, const HDL_ELAB_LOCATION& loc) {
        if (s < 0) return;  // an output tied to a constant by the netlist: no reader
        NET& n = m_nets[s];
        if (n.driver) throw BUILD_ERROR{"net \"" + n.name + "\" has more than one driver", loc};
        n.driver = o;
    }

    void drive_tri(int s, CDB_SGATE_OTERM* o) {
        if (s >= 0) m_nets[s].tri_drivers.push_back(o);
    }

    // ---- pins --------------------------------------------------------------

    void make_pins(SCOPE& s) {
        auto pit = s.body->find("ports");
        if (pit == s.body->end()) return;
        auto nit = s.body->find("netnames");
        for (auto& [name, port] : pit->items()) {
            std::string dir = port.value("direction", "input");
            const json& bits = port.at("bits");
            HDL_ELAB_LOCATION loc;
            long long offset = 0;
            bool upto = false;
            if (nit != s.body->end()) {
                auto nn = nit->find(name);
                if (nn != nit->end()) {
                    loc = parse_src(*nn);
                    upto = param_int_attr(*nn, "upto") != 0;
                    offset = param_int_attr(*nn, "offset");
                }
            }
            std::string esc = hdb_escape_level(name);
            size_t w = bits.size();
            for (size_t k = 0; k < w; ++k) {
                std::string pin_name = w == 1 ? esc : esc + "[" + std::to_string(bit_index(upto, offset, w, k)) + "]";
                CDB_IO_TYPE t = dir == "input" ? CDB_IO_INPUT : dir == "output" ? CDB_IO_OUTPUT : CDB_IO_BIDIR;
                auto* pin = add(new CDB_SGATE_IO(m_pin_number++, t), unique(pin_name), loc);
                int sg = sig_of(s, bits[k]);
                if (t == CDB_IO_INPUT) {
                    drive(sg, pin->get_oterm(0), loc);
                } else if (t == CDB_IO_OUTPUT) {
                    load(pin->get_iterm(0), sg);
                } else if (sg >= 0) {
                    drive(sg, pin->get_oterm(0), loc);
                    m_nets[sg].bidir_pin = pin;
                }
            }
        }
    }

    // ---- cells -------------------------------------------------------------

    void build_cells(SCOPE& s) {
        auto cit = s.body->find("cells");
        if (cit == s.body->end()) return;
        for (auto& [name, cell] : cit->items()) {
            const std::string& type = cell.at("type").get_ref<const std::string&>();
            if (type.rfind("$paramod", 0) != 0 && !type.empty() && type[0] == '$') build_primitive(s, name, type, cell);
            else build_instance(s, name, type, cell);
        }
    }

    void build_instance(SCOPE& s, const std::string& name, const std::string& type, const json& cell) {
        std::string path = s.prefix + hdb_escape_level(name);
        const json* body = nullptr;
        auto mit = m_modules.find(type);
        if (mit != m_modules.end()) body = &*mit;
        bool blackbox = body && body->value("attributes", json::object()).contains("blackbox");
        std::string entity = entity_of_module(type, body);
        if (body && !blackbox && !m_req.partition_instances.count(path)) {
            SCOPE child;
            child.prefix = path + "|";
            child.path = path;
            child.body = body;
            m_instance_entities.emplace_back(path, entity);
            // Port bits of the child take the parent's signals first.
            bind_child_ports(s, child, cell, *body);
            index_names(child);
            build_cells(child);
            return;
        }
        HDL_ELAB_LOCATION loc = parse_src(cell);
        auto* comp = add(new CDB_SGATE_COMPONENT(nullptr), unique(path), loc);
        m_instance_entities.emplace_back(path, entity);
        comp->set_library_name("work");
        // A derived module holds the instance's parameter values itself.
        const json* params = cell.contains("parameters") ? &cell["parameters"] : nullptr;
        if ((!params || params->empty()) && body && body->contains("parameter_default_values"))
            params = &(*body)["parameter_default_values"];
        if (params && params->is_object())
            for (auto& [pn, pv] : params->items()) comp->set_parameter(pn, param_value_text(pv), 531);
        const json* dirs = cell.contains("port_directions") ? &cell["port_directions"] : nullptr;
        const json conns = cell.value("connections", json::object());
        const json no_ports = json::object();
        const json& ports = body && body->contains("ports") && (*body)["ports"].is_object() ? (*body)["ports"] : no_ports;
        const json& nns = body && body->contains("netnames") && (*body)["netnames"].is_object() ? (*body)["netnames"]
                                                                                                : no_ports;
        // Every port bit of a known module gets its entry, also one the
        // instance leaves open (the child's undriven-output check asks
        // whether anything outside uses it); bits carry their declared index.
        std::vector<std::string> names;
        for (auto& [port, pdef] : ports.items()) names.push_back(port);
        for (auto& [port, bits] : conns.items())
            if (!ports.contains(port)) names.push_back(port);
        for (const std::string& port : names) {
            auto pit = ports.find(port);
            auto cit = conns.find(port);
            std::string d = "input";
            if (dirs && dirs->contains(port)) d = (*dirs)[port].get<std::string>();
            else if (pit != ports.end()) d = pit->value("direction", "input");
            size_t w = pit != ports.end() ? pit->value("bits", json::array()).size() : cit->size();
            auto nn = nns.find(port);
            bool upto = nn != nns.end() && param_int_attr(*nn, "upto") != 0;
            long long offset = nn != nns.end() ? param_int_attr(*nn, "offset") : 0;
            auto pd = d == "output" ? CDB_SGATE_COMPONENT::PORT_OUTPUT
                      : d == "inout" ? CDB_SGATE_COMPONENT::PORT_BIDIR
                                     : CDB_SGATE_COMPONENT::PORT_INPUT;
            for (size_t k = 0; k < w; ++k) {
                std::string pname = w == 1 ? port : port + "[" + std::to_string(bit_index(upto, offset, w, k)) + "]";
                CDB_SGATE_ITERM* it = nullptr;
                CDB_SGATE_OTERM* ot = nullptr;
                comp->retrieve_known_port(pname, pd, &it, &ot, true);
                if (cit == conns.end() || k >= cit->size()) continue;
                int sg = sig_of(s, (*cit)[k]);
                if (it) load(it, sg);
                if (ot) {
                    if (pd == CDB_SGATE_COMPONENT::PORT_BIDIR) drive_tri(sg, ot);
                    else drive(sg, ot, loc);
                }
            }
        }
        if (!body) m_res.undefined.push_back({path, entity, loc, comp});
        if (!body && !m_req.partition_instances.count(path))
            m_res.messages.push_back({HDL_ELAB_MESSAGE::ERROR,
                                      "Instance \"" + path + "\" instantiates undefined entity \"" + entity + "\"", loc});
    }

    void bind_child_ports(SCOPE& parent, SCOPE& child, const json& cell, const json& body) {
        const json& conns = cell.value("connections", json::object());
        const json ports = body.value("ports", json::object());
        for (auto& [port, pdef] : ports.items()) {
            const json& cbits = pdef.at("bits");
            auto cit = conns.find(port);
            std::string dir = pdef.value("direction", "input");
            for (size_t k = 0; k < cbits.size(); ++k) {
                const json& inner = cbits[k];
                int outer = SIG_Z;
                if (cit != conns.end() && k < cit->size()) outer = sig_of(parent, (*cit)[k]);
                if (!inner.is_number_integer()) {
                    // A port bit the child ties to a constant: an output drives it.
                    if (dir != "input" && outer >= 0) {
                        int c = inner.get<std::string>() == "1" ? SIG_VCC : SIG_GND;
                        if (inner.get<std::string>() == "1" || inner.get<std::string>() == "0") constant_driver(outer, c);
                    }
                    continue;
                }
                long long id = inner.get<long long>();
                if (outer >= 0) {
                    auto it = child.local.find(id);
                    if (it == child.local.end()) child.local.emplace(id, outer);
                    else if (it->second != outer) buffer(it->second, outer, dir != "input");
                } else {
                    int n = net_of(child, id);
                    // An input tied to a constant from outside: a buffer from the constant.
                    if (dir == "input" && outer != SIG_Z) constant_driver(n, outer);
                }
            }
        }
    }

    // A buffer between two nets already bound (a port connected twice).
    void buffer(int from, int to, bool reversed) {
        auto* b = add(new CDB_SGATE_BUFFER(nullptr, CDB_BUFFER_SOFT), unique("buffer~"), {});
        if (reversed) std::swap(from, to);
        load(b->get_iterm(0), from);
        drive(to, b->get_oterm(0), {});
    }

    void constant_driver(int net, int c) {
        auto* g = add(new CDB_SGATE_COMB(nullptr, CDB_COMB_AND, 1), unique("const~"), {});
        load(g->get_iterm(0), c == SIG_X ? SIG_GND : c);
        drive(net, g->get_oterm(0), {});
    }

    // ---- primitive cells ---------------------------------------------------

    CDB_SGATE_COMB* comb(SCOPE& s, const std::string& name, CDB_COMB_TYPE t, const std::vector<int>& ins, int out,
                         const HDL_ELAB_LOCATION& loc, bool invert_first = false, bool invert_all = false) {
        auto* g = add(new CDB_SGATE_COMB(nullptr, t, static_cast<int>(ins.size())), name, loc);
        for (size_t k = 0; k < ins.size(); ++k) load(g->get_iterm(k), ins[k], invert_all || (invert_first && k == 0));
        drive(out, g->get_oterm(0), loc);
        (void)s;
        return g;
    }

    int temp_net(const std::string& name) { return new_net(name); }

    void build_primitive(SCOPE& s, const std::string& cname, const std::string& type, const json& cell) {
        HDL_ELAB_LOCATION loc = parse_src(cell);
        bool as = param_int(cell, "A_SIGNED") != 0, bs = param_int(cell, "B_SIGNED") != 0;
        int kn = -1;
        auto name_for = [&](const char* kind, const json* out_bit, int bit, int width) {
            return cell_node_name(s, cname, kind, out_bit, bit, width, &kn);
        };

        if (type == "$not" || type == "$pos" || type == "$and" || type == "$or" || type == "$xor" ||
            type == "$xnor") {
            const json& yb = port_bits(cell, "Y");
            std::vector<int> y = sig(s, cell, "Y");
            bool unary = type == "$not" || type == "$pos";
            bool sg = unary ? as : (as && bs);
            std::vector<int> a = extend(sig(s, cell, "A"), y.size(), sg), b;
            if (!unary) b = extend(sig(s, cell, "B"), y.size(), sg);
            const char* kind = type == "$not" ? "Not" : type == "$pos" ? "Buf" : type == "$and" ? "And"
                             : type == "$or" ? "Or" : "Xor";
            int w = static_cast<int>(y.size());
            for (int k = 0; k < w; ++k) {
                std::string nm = name_for(kind, &yb[k], k, w);
                if (type == "$pos") {
                    auto* bf = add(new CDB_SGATE_BUFFER(nullptr, CDB_BUFFER_SOFT), nm, loc);
                    load(bf->get_iterm(0), a[k]);
                    drive(y[k], bf->get_oterm(0), loc);
                } else if (type == "$not") {
                    comb(s, nm, CDB_COMB_NOT, {a[k]}, y[k], loc);
                } else {
                    CDB_COMB_TYPE t = type == "$and" ? CDB_COMB_AND : type == "$or" ? CDB_COMB_OR : CDB_COMB_XOR;
                    comb(s, nm, t, {a[k], b[k]}, y[k], loc, type == "$xnor");
                }
            }
            return;
        }
        if (type == "$reduce_and" || type == "$reduce_or" || type == "$reduce_bool" || type == "$reduce_xor" ||
            type == "$reduce_xnor" || type == "$logic_not") {
            const json& yb = port_bits(cell, "Y");
            std::vector<int> y = sig(s, cell, "Y"), a = sig(s, cell, "A");
            std::string nm = name_for(type == "$logic_not" ? "LogicalNot" : type == "$reduce_and" ? "WideAnd"
                                      : (type == "$reduce_xor" || type == "$reduce_xnor") ? "WideXor" : "WideOr",
                                      &yb[0], 0, 1);
            if (type == "$reduce_and") comb(s, nm, CDB_COMB_AND, a, y[0], loc);
            else if (type == "$reduce_xor") comb(s, nm, CDB_COMB_XOR, a, y[0], loc);
            else if (type == "$reduce_xnor") comb(s, nm, CDB_COMB_XOR, a, y[0], loc, true);
            else if (type == "$logic_not") comb(s, nm, CDB_COMB_AND, a, y[0], loc, false, true);
            else comb(s, nm, CDB_COMB_OR, a, y[0], loc);
            tie_rest_low(s, y, 1, loc);
            return;
        }
        if (type == "$logic_and" || type == "$logic_or") {
            const json& yb = port_bits(cell, "Y");
            std::vector<int> y = sig(s, cell, "Y");
            std::string nm = name_for(type == "$logic_and" ? "LogicalAnd" : "LogicalOr", &yb[0], 0, 1);
            int ra = reduce_or(s, nm + "~a", sig(s, cell, "A"), loc);
            int rb = reduce_or(s, nm + "~b", sig(s, cell, "B"), loc);
            comb(s, nm, type == "$logic_and" ? CDB_COMB_AND : CDB_COMB_OR, {ra, rb}, y[0], loc);
            tie_rest_low(s, y, 1, loc);
            return;
        }
        if (type == "$eq" || type == "$ne" || type == "$eqx" || type == "$nex" || type == "$lt" || type == "$le" ||
            type == "$gt" || type == "$ge") {
            const json& yb = port_bits(cell, "Y");
            std::vector<int> y = sig(s, cell, "Y"), a = sig(s, cell, "A"), b = sig(s, cell, "B");
            size_t w = std::max(a.size(), b.size());
            bool sg = as && bs;
            a = extend(a, w, sg);
            b = extend(b, w, sg);
            bool equal = type == "$eq" || type == "$ne" || type == "$eqx" || type == "$nex";
            bool invert = type == "$ne" || type == "$nex" || type == "$le" || type == "$ge";
            if (type == "$gt" || type == "$le") std::swap(a, b);
            std::string nm = name_for(equal ? "Equal" : "LessThan", invert ? nullptr : &yb[0], 0, 1);
            int result = invert ? temp_net(nm) : y[0];
            oper(nm, equal ? CDB_OPER_EQUAL : CDB_OPER_LESS_THAN, a, b, -1, {result}, sg, loc);
            if (invert) comb(s, name_for("Not", &yb[0], 0, 1), CDB_COMB_NOT, {result}, y[0], loc);
            tie_rest_low(s, y, 1, loc);
            return;
        }
        if (type == "$add" || type == "$sub" || type == "$mul" || type == "$div" || type == "$mod" ||
            type == "$neg") {
            std::vector<int> y = sig(s, cell, "Y");
            bool unary = type == "$neg";
            bool sg = unary ? as : (as && bs);
            std::vector<int> a = sig(s, cell, "A"), b = unary ? std::vector<int>{} : sig(s, cell, "B");
            size_t w = std::max({a.size(), b.size(), y.size()});
            if (unary) {
                b = extend(a, w, sg);
                a = extend({}, w, false);
            } else {
                a = extend(a, w, sg);
                b = extend(b, w, sg);
            }
            std::vector<int> out = y;
            for (size_t k = y.size(); k < w; ++k) out.push_back(temp_net("unused"));
            const char* kind = type == "$add" ? "Add" : type == "$sub" || unary ? "Sub" : type == "$mul" ? "Mult"
                             : type == "$div" ? "Div" : "Mod";
            CDB_OPER_TYPE op = type == "$add" ? CDB_OPER_ADDITION : (type == "$sub" || unary) ? CDB_OPER_ADDSUB
                             : type == "$mul" ? CDB_OPER_MULTIPLY : type == "$div" ? CDB_OPER_DIV : CDB_OPER_MOD;
            std::string nm = name_for(kind, nullptr, 0, 1);
            oper(nm, op, a, b, op == CDB_OPER_ADDSUB ? SIG_GND : -1, out, sg, loc);
            return;
        }
        if (type == "$shl" || type == "$sshl" || type == "$shr" || type == "$sshr" || type == "$shift" ||
            type == "$shiftx") {
            if ((type == "$shift" || type == "$shiftx") && bs)
                throw BUILD_ERROR{"shift by a signed amount (cell " + cname + ") is not supported by the elaborator", loc};
            std::vector<int> y = sig(s, cell, "Y"), a = sig(s, cell, "A");
            size_t w = std::max(a.size(), y.size());
            bool left = type == "$shl" || type == "$sshl";
            bool arith = type == "$sshr" && as;
            a = extend(a, w, as && !(type == "$shift" || type == "$shiftx"));
            std::vector<int> out = y;
            for (size_t k = y.size(); k < w; ++k) out.push_back(temp_net("unused"));
            std::string nm = name_for(left ? "ShiftLeft" : "ShiftRight", nullptr, 0, 1);
            oper(nm, left ? CDB_OPER_LEFT_SHIFT : CDB_OPER_RIGHT_SHIFT, a, sig(s, cell, "B"), -1, out, arith, loc);
            return;
        }
        if (type == "$mux") {
            const json& yb = port_bits(cell, "Y");
            std::vector<int> y = sig(s, cell, "Y"), a = sig(s, cell, "A"), b = sig(s, cell, "B"), sl = sig(s, cell, "S");
            int w = static_cast<int>(y.size());
            for (int k = 0; k < w; ++k) mux(name_for("Mux", &yb[k], k, w), a[k], b[k], sl[0], y[k], loc);
            return;
        }
        if (type == "$pmux") {
            const json& yb = port_bits(cell, "Y");
            std::vector<int> y = sig(s, cell, "Y"), a = sig(s, cell, "A"), b = sig(s, cell, "B"), sl = sig(s, cell, "S");
            int w = static_cast<int>(y.size());
            int n = static_cast<int>(sl.size());
            // Priority chain: the first select bit wins, as in the case statement it came from.
            for (int k = 0; k < w; ++k) {
                std::string nm = name_for("Select", &yb[k], k, w);
                int prev = a[k];
                for (int i = n - 1; i >= 0; --i) {
                    int out = i == 0 ? y[k] : temp_net(nm);
                    mux(i == 0 ? nm : unique(nm + "~" + std::to_string(i)), prev, b[static_cast<size_t>(i) * w + k],
                        sl[i], out, loc);
                    prev = out;
                }
                if (n == 0) {
                    auto* bf = add(new CDB_SGATE_BUFFER(nullptr, CDB_BUFFER_SOFT), nm, loc);
                    load(bf->get_iterm(0), a[k]);
                    drive(y[k], bf->get_oterm(0), loc);
                }
            }
            return;
        }
        if (type == "$dff" || type == "$dffe" || type == "$adff" || type == "$adffe" || type == "$dffsr" ||
            type == "$dffsre" || type == "$aldff" || type == "$aldffe") {
            build_ff(s, cname, type, cell, loc);
            return;
        }
        if (type == "$dlatch" || type == "$adlatch") {
            const json& qb = port_bits(cell, "Q");
            std::vector<int> q = sig(s, cell, "Q"), d = sig(s, cell, "D"), en = sig(s, cell, "EN");
            bool en_inv = param_int(cell, "EN_POLARITY", 1) == 0;
            int w = static_cast<int>(q.size());
            std::string rv = param_bits_lsb_first(cell, "ARST_VALUE");
            for (int k = 0; k < w; ++k) {
                std::string nm = name_for("Latch", &qb[k], k, w);
                auto* l = add(new CDB_SGATE_LATCH(nullptr), nm, loc);
                if (type == "$dlatch") {
                    load(l->get_iterm(0), d[k]);
                    load(l->get_iterm(1), en[0], en_inv);
                } else {
                    // Asynchronous reset: the latch is open while reset holds, loading the reset value.
                    int arst = sig(s, cell, "ARST")[0];
                    bool r_inv = param_int(cell, "ARST_POLARITY", 1) == 0;
                    int dn = temp_net(nm + "~d"), en_n = temp_net(nm + "~en");
                    int rvk = k < static_cast<int>(rv.size()) && rv[k] == '1' ? SIG_VCC : SIG_GND;
                    auto* m = mux(unique(nm + "~rst"), d[k], rvk, arst, dn, loc);
                    if (r_inv) m->get_iterm(2)->set_invert();
                    auto* o = comb(s, unique(nm + "~ena"), CDB_COMB_OR, {en[0], arst}, en_n, loc);
                    if (en_inv) o->get_iterm(0)->set_invert();
                    if (r_inv) o->get_iterm(1)->set_invert();
                    load(l->get_iterm(0), dn);
                    load(l->get_iterm(1), en_n);
                }
                drive(q[k], l->get_oterm(0), loc);
                if (q[k] >= 0) m_reg_of_net[q[k]] = l;
            }
            return;
        }
        if (type == "$tribuf") {
            const json& yb = port_bits(cell, "Y");
            std::vector<int> y = sig(s, cell, "Y"), a = sig(s, cell, "A"), en = sig(s, cell, "EN");
            int w = static_cast<int>(y.size());
            for (int k = 0; k < w; ++k) {
                auto* t = add(new CDB_SGATE_IO_BUF(nullptr, CDB_IO_BUF_TRI), name_for("Tri", &yb[k], k, w), loc);
                load(t->get_iterm(0), a[k]);
                load(t->get_iterm(1), en.size() == 1 ? en[0] : en[k]);
                drive_tri(y[k], t->get_oterm(0));
            }
            return;
        }
        if (type == "$mem_v2") {
            build_memory(s, cname, cell, loc);
            return;
        }
        if (type == "$assert" || type == "$assume" || type == "$cover" || type == "$specify2" ||
            type == "$specify3" || type == "$specrule" || type == "$scopeinfo")
            return;  // verification and timing cells carry no logic
        throw BUILD_ERROR{"cell \"" + cname + "\" of kind " + type + " is not supported by the elaborator", loc};
    }

    void tie_rest_low(SCOPE& s, const std::vector<int>& y, size_t from, const HDL_ELAB_LOCATION& loc) {
        for (size_t k = from; k < y.size(); ++k) {
            if (y[k] < 0) continue;
            constant_driver(y[k], SIG_GND);
        }
        (void)s;
        (void)loc;
    }

    int reduce_or(SCOPE& s, const std::string& name, const std::vector<int>& bits, const HDL_ELAB_LOCATION& loc) {
        if (bits.size() == 1) return bits[0];
        int t = temp_net(name);
        comb(s, unique(name), CDB_COMB_OR, bits, t, loc);
        return t;
    }

    CDB_SGATE_MUX* mux(const std::string& name, int a, int b, int sel, int out, const HDL_ELAB_LOCATION& loc) {
        auto* m = add(new CDB_SGATE_MUX(nullptr), name, loc);
        load(m->get_iterm(0), a);
        load(m->get_iterm(1), b);
        load(m->get_iterm(2), sel);
        drive(out, m->get_oterm(0), loc);
        return m;
    }

    void oper(const std::string& name, CDB_OPER_TYPE op, const std::vector<int>& a, const std::vector<int>& b,
              int select, const std::vector<int>& out, bool is_signed, const HDL_ELAB_LOCATION& loc) {
        auto* o = add(new CDB_SGATE_OPERATOR(nullptr, op), name, loc);
        o->set_signed(is_signed);
        o->add_port(CDB_OPER_PORT_DATA_A, false, static_cast<uint32_t>(a.size()));
        o->add_port(CDB_OPER_PORT_DATA_B, false, static_cast<uint32_t>(b.size()));
        if (select != -1 || op == CDB_OPER_ADDSUB) o->add_port(CDB_OPER_PORT_SELECT, false, 1);
        o->add_port(CDB_OPER_PORT_OUT, true, static_cast<uint32_t>(out.size()));
        for (size_t k = 0; k < a.size(); ++k) load(o->get_iterm(CDB_OPER_PORT_DATA_A, static_cast<uint32_t>(k)), a[k]);
        for (size_t k = 0; k < b.size(); ++k) load(o->get_iterm(CDB_OPER_PORT_DATA_B, static_cast<uint32_t>(k)), b[k]);
        if (op == CDB_OPER_ADDSUB) load(o->get_iterm(CDB_OPER_PORT_SELECT, 0), select == -1 ? SIG_GND : select);
        for (size_t k = 0; k < out.size(); ++k) drive(out[k], o->get_oterm(CDB_OPER_PORT_OUT, static_cast<uint32_t>(k)), loc);
    }

    void build_ff(SCOPE& s, const std::string& cname, const std::string& type, const json& cell,
                  const HDL_ELAB_LOCATION& loc) {
        const json& qb = port_bits(cell, "Q");
        std::vector<int> q = sig(s, cell, "Q"), d = sig(s, cell, "D"), clk = sig(s, cell, "CLK");
        bool clk_inv = param_int(cell, "CLK_POLARITY", 1) == 0;
        bool has_en = type == "$dffe" || type == "$adffe" || type == "$dffsre" || type == "$aldffe";
        bool has_arst = type == "$adff" || type == "$adffe";
        bool has_sr = type == "$dffsr" || type == "$dffsre";
        bool has_ald = type == "$aldff" || type == "$aldffe";
        std::string arst_value = param_bits_lsb_first(cell, "ARST_VALUE");
        int w = static_cast<int>(q.size());
        int kn = -1;
        for (int k = 0; k < w; ++k) {
            std::string nm = cell_node_name(s, cname, "Reg", &qb[k], k, w, &kn);
            auto* ff = add(new CDB_SGATE_DFF(nullptr), nm, loc);
            load(ff->get_iterm(0), d[k]);
            load(ff->get_iterm(1), clk[0], clk_inv);
            if (has_en) load(ff->get_iterm(2), sig(s, cell, "EN")[0], param_int(cell, "EN_POLARITY", 1) == 0);
            else ff->get_iterm(2)->set_vcc();
            ff->get_iterm(3)->set_vcc();
            ff->get_iterm(4)->set_vcc();
            if (has_arst) {
                bool one = k < static_cast<int>(arst_value.size()) && arst_value[k] == '1';
                // CLRN / PRN are active low: an active-high reset comes in inverted.
                load(ff->get_iterm(one ? 4 : 3), sig(s, cell, "ARST")[0], param_int(cell, "ARST_POLARITY", 1) != 0);
                ff->get_iterm(one ? 4 : 3)->clear_constant();
            }
            if (has_sr) {
                load(ff->get_iterm(4), sig(s, cell, "SET")[k], param_int(cell, "SET_POLARITY", 1) != 0);
                load(ff->get_iterm(3), sig(s, cell, "CLR")[k], param_int(cell, "CLR_POLARITY", 1) != 0);
                ff->get_iterm(3)->clear_constant();
                ff->get_iterm(4)->clear_constant();
            }
            if (has_ald) {
                int al = sig(s, cell, "ALOAD")[0], ad = sig(s, cell, "AD")[k];
                bool al_inv = param_int(cell, "ALOAD_POLARITY", 1) == 0;
                int set_n = temp_net(nm + "~set"), clr_n = temp_net(nm + "~clr");
                auto* g1 = comb(s, unique(nm + "~aset"), CDB_COMB_AND, {al, ad}, set_n, loc);
                auto* g2 = comb(s, unique(nm + "~aclr"), CDB_COMB_AND, {al, ad}, clr_n, loc);
                if (al_inv) {
                    g1->get_iterm(0)->set_invert();
                    g2->get_iterm(0)->set_invert();
                }
                g2->get_iterm(1)->set_invert();
                load(ff->get_iterm(4), set_n, true);
                load(ff->get_iterm(3), clr_n, true);
                ff->get_iterm(3)->clear_constant();
                ff->get_iterm(4)->clear_constant();
            }
            // Power-up value from the register's initial value; none is a don't-care.
            auto init = q[k] >= 0 ? m_init.find(q[k]) : m_init.end();
            if (init == m_init.end()) ff->set_power_up_dc();
            else if (init->second == '1') ff->set_power_up_high();
            drive(q[k], ff->get_oterm(0), loc);
            if (q[k] >= 0) m_reg_of_net[q[k]] = ff;
        }
    }

    void build_memory(SCOPE& s, const std::string& cname, const json& cell, const HDL_ELAB_LOCATION& loc) {
        auto unsupported = [&](const std::string& what) {
            throw BUILD_ERROR{"memory \"" + cname + "\" uses " + what + ", which the elaborator does not support", loc};
        };
        int abits = static_cast<int>(param_int(cell, "ABITS")), width = static_cast<int>(param_int(cell, "WIDTH"));
        int size = static_cast<int>(param_int(cell, "SIZE")), offset = static_cast<int>(param_int(cell, "OFFSET"));
        int rports = static_cast<int>(param_int(cell, "RD_PORTS")), wports = static_cast<int>(param_int(cell, "WR_PORTS"));
        if (wports != 1) unsupported(std::to_string(wports) + " write ports");
        if (param_int(cell, "WR_CLK_ENABLE", 1) == 0) unsupported("an asynchronous write port");
        std::string init = param_bits_lsb_first(cell, "INIT");
        if (init.find_first_of("01") != std::string::npos) unsupported("initial contents");
        std::string rclk_en = param_bits_lsb_first(cell, "RD_CLK_ENABLE");
        std::string rclk_pol = param_bits_lsb_first(cell, "RD_CLK_POLARITY");
        if (param_bits_lsb_first(cell, "RD_TRANSPARENCY_MASK").find('1') != std::string::npos)
            unsupported("a transparent read port");
        std::vector<int> rarst = sig(s, cell, "RD_ARST"), rsrst = sig(s, cell, "RD_SRST");
        for (int v : rarst)
            if (v != SIG_GND) unsupported("a read port reset");
        for (int v : rsrst)
            if (v != SIG_GND) unsupported("a read port reset");
        std::vector<int> rclk = sig(s, cell, "RD_CLK"), ren = sig(s, cell, "RD_EN"), raddr = sig(s, cell, "RD_ADDR"),
                         rdata = sig(s, cell, "RD_DATA");
        std::vector<int> wclk = sig(s, cell, "WR_CLK"), wen = sig(s, cell, "WR_EN"), waddr = sig(s, cell, "WR_ADDR"),
                         wdata = sig(s, cell, "WR_DATA");
        bool wclk_inv = param_int(cell, "WR_CLK_POLARITY", 1) == 0;
        std::string mem = cell.value("parameters", json::object()).value("MEMID", std::string(cname));
        if (!mem.empty() && mem[0] == '\\') mem.erase(0, 1);
        int widths[CDB_SGATE_RAM_BASE::NUM_WIDTHS] = {};
        widths[CDB_SGATE_RAM_BASE::DATA_WIDTH_A] = width;
        widths[CDB_SGATE_RAM_BASE::ADDR_WIDTH_A] = abits;
        widths[CDB_SGATE_RAM_BASE::DATA_WIDTH_B] = width;
        widths[CDB_SGATE_RAM_BASE::ADDR_WIDTH_B] = abits;
        widths[CDB_SGATE_RAM_BASE::DEPTH] = size;
        widths[CDB_SGATE_RAM_BASE::BYTE_ENA_WIDTH_A] = width;
        widths[CDB_SGATE_RAM_BASE::FIRST_ADDRESS] = offset;
        widths[CDB_SGATE_RAM_BASE::LAST_ADDRESS] = offset + size - 1;
        widths[CDB_SGATE_RAM_BASE::BYTE_SIZE] = 1;
        using R = CDB_SGATE_RAM_BASE;
        // One RAM per read port, each with the memory's write port as port A.
        for (int r = 0; r < std::max(rports, 1); ++r) {
            auto* ram = add(new CDB_SGATE_SYNCHRONOUS_RAM(nullptr, widths), unique(s.prefix + hdb_escape_level(mem)), loc);
            for (int b = 0; b < width; ++b) ram->add_input_term(R::ROLE_BYTE_ENA, static_cast<uint16_t>(b));
            ram->add_input_term(R::ROLE_RE + 16, 0);
            for (int b = 0; b < width; ++b) {
                load(ram->get_iterm_by_type(CDB_RAM_PORT_A, R::ROLE_DATA_IN, b), wdata[b]);
                load(ram->get_iterm_by_type(CDB_RAM_PORT_A, R::ROLE_BYTE_ENA, b), wen[b]);
                ram->get_iterm_by_type(CDB_RAM_PORT_B, R::ROLE_DATA_IN, b)->set_gnd();
            }
            for (int b = 0; b < abits; ++b) load(ram->get_iterm_by_type(CDB_RAM_PORT_A, R::ROLE_ADDR, b), waddr[b]);
            ram->get_iterm_by_type(CDB_RAM_PORT_A, R::ROLE_WE, 0)->set_vcc();
            load(ram->get_iterm_by_type(CDB_RAM_PORT_A, R::ROLE_CLK, 0), wclk[0], wclk_inv);
            ram->get_iterm_by_type(CDB_RAM_PORT_B, R::ROLE_WE, 0)->set_gnd();
            if (r >= rports) continue;  // a memory that is never read
            for (int b = 0; b < abits; ++b)
                load(ram->get_iterm_by_type(CDB_RAM_PORT_B, R::ROLE_ADDR, b), raddr[static_cast<size_t>(r) * abits + b]);
            bool sync = r < static_cast<int>(rclk_en.size()) && rclk_en[r] == '1';
            if (sync) {
                bool inv = !(r < static_cast<int>(rclk_pol.size()) && rclk_pol[r] == '1');
                load(ram->get_iterm_by_type(CDB_RAM_PORT_B, R::ROLE_CLK, 0), rclk[r], inv);
                load(ram->get_iterm_by_type(CDB_RAM_PORT_B, R::ROLE_RE, 0), ren[r]);
            } else {
                ram->get_iterm_by_type(CDB_RAM_PORT_B, R::ROLE_RE, 0)->set_vcc();
            }
            for (int b = 0; b < width; ++b)
                drive(rdata[static_cast<size_t>(r) * width + b], ram->get_oterm_by_type(CDB_RAM_PORT_B, b), loc);
        }
    }

    // ---- completion --------------------------------------------------------

    void finish() {
        for (size_t i = 0; i < m_nets.size(); ++i) {
            NET& n = m_nets[i];
            if (n.tri_drivers.empty()) continue;
            std::vector<CDB_SGATE_OTERM*> drivers = n.tri_drivers;
            if (n.bidir_pin) {
                // Drivers inside feed the pad through a tri-state bus, also
                // a lone one; readers inside see the pad.
                tri_bus(n.name, drivers)->insert_fanout(n.bidir_pin->get_iterm(0));
                continue;
            }
            if (n.driver) drivers.push_back(n.driver);
            n.driver = drivers.size() == 1 ? drivers[0] : tri_bus(n.name, drivers);
        }
        for (const LOAD& l : m_loads) {
            if (l.sig == SIG_VCC) l.term->set_vcc();
            else if (l.sig == SIG_GND || l.sig == SIG_X) l.term->set_gnd();
            else if (l.sig >= 0 && m_nets[l.sig].driver) {
                bool inv = l.term->is_inverted();
                m_nets[l.sig].driver->insert_fanout(l.term, inv);
            }
        }
    }

    CDB_SGATE_OTERM* tri_bus(const std::string& name, const std::vector<CDB_SGATE_OTERM*>& drivers) {
        auto* bus = add(new CDB_SGATE_TRI_BUS(nullptr), unique(name + "~bus"), {});
        for (CDB_SGATE_OTERM* d : drivers) d->insert_fanout(bus->add_input_term(0, 0));
        return bus->get_oterm(0);
    }

    void make_state_machines() {
        for (auto& [name, nets] : m_fsm_wires) {
            std::vector<CDB_SGATE_NODE*> regs;
            for (int n : nets) {
                auto it = m_reg_of_net.find(n);
                if (it != m_reg_of_net.end() && it->second->get_sgate_type() == CDB_SGATE_DFF_ENUM) regs.push_back(it->second);
            }
            if (regs.empty()) continue;
            CDB_STATE_MACHINE* m = m_h->add_machine();
            m->set_string_name(name);
            m->set_num_user_bits(static_cast<int>(regs.size()));
            m->registers() = regs;
            CDB_SGATE_ITERM* clk = regs[0]->get_iterm(1);
            if (clk->get_source()) m->set_clk(clk->get_source(), clk->is_inverted());
            CDB_SGATE_ITERM* ena = regs[0]->get_iterm(2);
            if (ena->get_source()) m->set_clk_en(ena->get_source(), ena->is_inverted());
        }
    }

public:
    std::vector<std::pair<std::string, std::string>> m_instance_entities;
};

void add_error(HDL_ELAB_RESULT* r, const std::string& text, HDL_ELAB_LOCATION loc = {}) {
    if (r) r->messages.push_back({HDL_ELAB_MESSAGE::ERROR, text, std::move(loc)});
}

// The errors of a failed yosys run as messages at their file and line; its
// log when it named none.
void add_yosys_errors(const IPC_TOOL_RESULT& run, HDL_ELAB_RESULT* r) {
    size_t before = r ? r->messages.size() : 0;
    for (const IPC_DIAGNOSTIC& d : run.diagnostics)
        if (d.is_error()) add_error(r, d.text, {d.file, d.line});
    if (r && r->messages.size() == before)
        add_error(r, "yosys failed: " + (run.process.err + run.process.out).substr(0, 2000));
}

}  // namespace

size_t HDL_ELAB_RESULT::error_count() const {
    return static_cast<size_t>(std::count_if(messages.begin(), messages.end(),
                                             [](const HDL_ELAB_MESSAGE& m) { return m.kind == HDL_ELAB_MESSAGE::ERROR; }));
}

std::string HDL_ELAB_RESULT::messages_text() const {
    std::string out;
    for (const auto& m : messages) {
        out += m.kind == HDL_ELAB_MESSAGE::ERROR ? "Error" : m.kind == HDL_ELAB_MESSAGE::WARNING ? "Warning" : "Info";
        if (!m.location.empty()) out += " (" + m.location.file + ":" + std::to_string(m.location.line) + ")";
        out += ": " + m.text + "\n";
    }
    return out;
}

bool hdl_is_acceptable_parameter_value(const std::string& v) {
    if (v.empty() || v.size() > 4096) return false;
    if (v.front() == '"') {
        if (v.size() < 2 || v.back() != '"') return false;
        for (size_t i = 1; i + 1 < v.size(); ++i) {
            unsigned char c = static_cast<unsigned char>(v[i]);
            if (c == '"' || c == '\\' || c == ';' || c < 0x20 || c == 0x7f) return false;
        }
        return true;
    }
    // [-][size]['[s](b|o|d|h)]digits
    size_t i = 0;
    if (v[i] == '-') ++i;
    size_t digits = i;
    while (i < v.size() && std::isdigit(static_cast<unsigned char>(v[i]))) ++i;
    if (i == v.size()) return i > digits;
    if (v[i] != '\'') return false;
    ++i;
    if (i < v.size() && (v[i] == 's' || v[i] == 'S')) ++i;
    if (i >= v.size() || std::string("bBoOdDhH").find(v[i]) == std::string::npos) return false;
    ++i;
    if (i >= v.size()) return false;
    for (; i < v.size(); ++i)
        if (!std::isxdigit(static_cast<unsigned char>(v[i])) && std::string("xXzZ_?").find(v[i]) == std::string::npos)
            return false;
    return true;
}

bool hdl_elaborate_write_json(const HDL_ELAB_REQUEST& request, const std::string& json_path, HDL_ELAB_RESULT* result,
                              IPC_TOOL_RUNNER* runner) {
    if (!request.vhdl_sources.empty()) return hdl_elaborate_vhdl_write_json(request, json_path, result, runner);
    if (!ipc_tool_installed(IPC_TOOL_YOSYS)) {
        add_error(result, ipc_tool_missing_text(IPC_TOOL_YOSYS));
        return false;
    }
    if (!hdl_is_plain_identifier(request.top)) {
        add_error(result, "top-level entity name \"" + request.top + "\" is not a plain Verilog identifier");
        return false;
    }
    if (request.sources.empty()) {
        add_error(result, "no source files given for entity \"" + request.top + "\"");
        return false;
    }
    // The script is yosys text: only checked names and constants go into it;
    // file names go as arguments of their own.
    // String values go through chparam (hierarchy's -chparam takes numbers only).
    std::string script;
    std::string hierarchy = "hierarchy -top " + request.top;
    for (const auto& [name, value] : request.parameters) {
        if (!hdl_is_plain_identifier(name)) {
            add_error(result, "parameter name \"" + name + "\" is not a plain Verilog identifier");
            return false;
        }
        if (!hdl_is_acceptable_parameter_value(value)) {
            add_error(result, "value \"" + value + "\" of parameter \"" + name + "\" is not a Verilog constant");
            return false;
        }
        if (!value.empty() && value[0] == '"') script += "chparam -set " + name + " " + value + " " + request.top + "; ";
        else hierarchy += " -chparam " + name + " " + value;
    }
    script += hierarchy;
    script += "; proc; tribuf;";
    if (request.detect_state_machines) script += " fsm_detect;";
    script += " memory_collect";
    std::vector<std::string> args = {"-q", "-p", script, "-o", json_path};
    for (const auto& s : request.sources) {
        if (!std::filesystem::exists(s)) {
            add_error(result, "source file \"" + s + "\" does not exist");
            return false;
        }
        args.push_back(hdl_file_argument(s));
    }
    IPC_TOOL_RUNNER own(request.time_limit_seconds);
    IPC_TOOL_RUNNER& tools = runner ? *runner : own;
    tools.set_time_limit(request.time_limit_seconds);
    IPC_TOOL_RESULT run = tools.run(IPC_TOOL_YOSYS, args);
    if (std::string stop = run.stop_text("elaborating \"" + request.top + "\""); !stop.empty()) {
        add_error(result, stop);
        return false;
    }
    if (!run.ok()) {
        add_yosys_errors(run, result);
        return false;
    }
    return true;
}

bool hdl_build_sgate_from_json(const std::string& json_text, const HDL_ELAB_REQUEST& request,
                               HDB_INSTANCE_NAME* root, CDB_SGATE_HIERARCHY* hierarchy, HDL_ELAB_RESULT* result) {
    HDL_ELAB_RESULT local;
    HDL_ELAB_RESULT& res = result ? *result : local;
    res.success = false;
    json doc = json::parse(json_text, nullptr, false);
    if (doc.is_discarded() || !doc.is_object() || !doc.contains("modules") || !doc["modules"].is_object()) {
        add_error(&res, "the elaborated netlist of \"" + request.top + "\" is not a yosys JSON netlist");
        return false;
    }
    const json& modules = doc["modules"];
    const json* top = nullptr;
    for (auto& [name, body] : modules.items())
        if (body.value("attributes", json::object()).contains("top")) top = &body;
    if (!top && modules.contains(request.top)) top = &modules[request.top];
    if (!top) {
        add_error(&res, "Top-level design entity \"" + request.top + "\" is undefined");
        return false;
    }
    hierarchy->set_netlist(new CDB_SGATE_NETLIST());
    if (root) {
        hierarchy->set_instance_name(root);
        hierarchy->set_namespace(root->get_namespace());
    }
    SGATE_BUILDER b(modules, request, res, hierarchy);
    try {
        b.build_top(request.top, *top);
    } catch (const BUILD_ERROR& e) {
        add_error(&res, e.text, e.location);
        return false;
    } catch (const json::exception& e) {
        add_error(&res, std::string("malformed elaborated netlist: ") + e.what());
        return false;
    }
    if (auto pit = top->find("parameter_default_values"); pit != top->end() && pit->is_object())
        for (auto& [pn, pv] : pit->items()) res.top_parameters[pn] = param_value_text(pv);
    hdl_collect_source_attributes(modules, *top, request, &res);
    hierarchy->get_netlist()->set_hierarchy(hierarchy);
    hierarchy->set_hierarchy_pointers();
    if (root && request.create_instance_names) {
        hdl_create_instance_names(hierarchy, root, res.groups, &res.locations, request.locations_on_derived_names);
        HDB_NAMESPACE* ns = root->get_namespace();
        for (auto& [path, entity] : b.m_instance_entities) {
            HDB_INSTANCE_NAME* n = root->find_in_descendants(path, false, HDB_SCOPE_LOCAL);
            if (!n) n = root;
            if (n != root) n->set_source_component(ns->get_component(entity) ? ns->get_component(entity)
                                                                               : ns->create_component(entity));
        }
    }
    res.success = res.error_count() == 0;
    return res.success;
}

bool hdl_elaborate(const HDL_ELAB_REQUEST& request, HDB_INSTANCE_NAME* root, CDB_SGATE_HIERARCHY* hierarchy,
                   HDL_ELAB_RESULT* result) {
    HDL_ELAB_RESULT local;
    HDL_ELAB_RESULT& res = result ? *result : local;
    IPC_TOOL_RUNNER tools(request.time_limit_seconds);
    std::string folder = tools.scratch_folder("torvane_elab_");
    if (folder.empty()) {
        add_error(&res, "cannot create a temporary file for the elaborated netlist");
        return false;
    }
    std::string path = folder + "/netlist.json";
    bool ok = hdl_elaborate_write_json(request, path, &res, &tools);
    if (ok) {
        std::ifstream in(path, std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        ok = in.good() || in.eof();
        if (!ok) add_error(&res, "cannot read the elaborated netlist " + path);
        else ok = hdl_build_sgate_from_json(ss.str(), hdl_vhdl_netlist_request(request), root, hierarchy, &res);
    }
    res.success = ok && res.error_count() == 0;
    return res.success;
}

size_t hdl_create_instance_names(CDB_SGATE_HIERARCHY* hierarchy, HDB_INSTANCE_NAME* root,
                                 const std::vector<HDL_ELAB_GROUP>& groups,
                                 const std::unordered_map<std::string, HDL_ELAB_LOCATION>* locations,
                                 bool locations_on_derived_names) {
    HDB_NAMESPACE* ns = root->get_namespace();
    auto locate = [&](HDB_INSTANCE_NAME* n, const std::string& name) {
        if (!locations || !n) return;
        auto it = locations->find(name);
        if (it != locations->end() && !it->second.empty()) n->set_location(it->second.file, it->second.line);
    };
    auto parent_of = [&](const std::vector<std::string>& levels) {
        HDB_INSTANCE_NAME* p = root;
        for (size_t i = 0; i + 1 < levels.size(); ++i) p = p->create_name(levels[i]);
        return p;
    };
    for (const HDL_ELAB_GROUP& g : groups) {
        std::vector<std::string> levels = hdb_split_path(g.name);
        if (levels.empty()) continue;
        HDB_INSTANCE_NAME* p = parent_of(levels);
        HDB_INSTANCE_NAME* existing = p->find_in_children(levels.back(), HDB_SCOPE_LOCAL);
        if (existing && existing->is_group()) continue;
        locate(ns->create_group_instance_name(p, levels.back(), HDB_RANGE(g.left, g.right)), g.name);
    }
    size_t named = 0;
    std::unordered_set<HDB_INSTANCE_NAME*> taken;
    for (CDB_SGATE_NODE* node : hierarchy->get_netlist()->nodes()) {
        if (!node) continue;
        std::vector<std::string> levels = hdb_split_path(node->get_string_name());
        if (levels.empty()) continue;
        HDB_INSTANCE_NAME* p = parent_of(levels);
        HDB_INSTANCE_NAME* n = p->create_name(levels.back());
        for (int k = 1; !taken.insert(n).second; ++k) n = p->create_name(levels.back() + "~" + std::to_string(k));
        node->set_instance_name(n);
        if (CDB_SGATE_OTERM* o = node->get_preferred_oterm()) o->set_instance_name(n);
        // A bus member or a derived name keeps the place of its group or base.
        if (locations_on_derived_names || (!n->is_group_member() && !n->get_base_name()))
            locate(n, node->get_string_name());
        ++named;
    }
    return named;
}

void hdl_post_messages(const HDL_ELAB_RESULT& result) {
    static const int types[] = {MSG_POST_TYPE_ERROR, MSG_POST_TYPE_WARNING, MSG_POST_TYPE_INFO};  // by kind
    for (const HDL_ELAB_MESSAGE& m : result.messages)
        hdl_post_at(hdl_message(types[m.kind], "EHDL_ELABORATION", m.text), m.location.file, m.location.line);
}
