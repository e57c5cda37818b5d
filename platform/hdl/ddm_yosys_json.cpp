#include "hdl/ddm_yosys_json.h"

#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <unordered_map>

#include <nlohmann/json.hpp>

#include "gtn/gtn.h"
#include "hdl/hdl_tools.h"
#include "ipc/ipc_tool.h"

using json = nlohmann::json;

namespace {

// Cell numbers of the primitive library.
enum { COMB_AND = 0, COMB_OR = 1, COMB_XOR = 2, COMB_NOT = 3 };
enum {
    OPER_ADD = 0, OPER_MULT = 1, OPER_DIV = 2, OPER_MOD = 3, OPER_LEFT_SHIFT = 4, OPER_RIGHT_SHIFT = 5,
    OPER_LESS_THAN = 8, OPER_ADDSUB = 13, OPER_EQUAL = 16,
};

struct LOAD_ERROR {
    std::string text;
};

long long param_int(const json& cell, const char* name, long long def = 0) {
    const json& params = cell.value("parameters", json::object());
    auto it = params.find(name);
    if (it == params.end()) return def;
    if (it->is_number_integer()) return it->get<long long>();
    if (it->is_string()) {
        // yosys writes parameters as binary digit strings
        const std::string s = it->get<std::string>();
        if (s.empty() || s.size() > 62) return def;
        long long v = 0;
        for (char c : s) {
            if (c != '0' && c != '1') return def;
            v = v * 2 + (c == '1');
        }
        return v;
    }
    return def;
}

std::string param_bits(const json& cell, const char* name) {
    const json& params = cell.value("parameters", json::object());
    auto it = params.find(name);
    if (it == params.end()) return {};
    if (it->is_string()) return it->get<std::string>();
    if (it->is_number_integer()) {
        long long v = it->get<long long>();
        std::string s;
        for (int k = 0; k < 32; ++k) s.insert(s.begin(), (v >> k) & 1 ? '1' : '0');
        return s;
    }
    return {};
}

DDM_SRC_LOCATION src_of(const json& obj) {
    const json& attrs = obj.value("attributes", json::object());
    auto it = attrs.find("src");
    if (it == attrs.end() || !it->is_string()) return {};
    std::string src = it->get<std::string>();
    size_t bar = src.find('|');
    if (bar != std::string::npos) src = src.substr(0, bar);
    size_t colon = src.rfind(':');
    if (colon == std::string::npos) return {src, 0};
    DDM_SRC_LOCATION loc{src.substr(0, colon), std::atoi(src.c_str() + colon + 1)};
    return loc;
}

class MODULE_LOADER {
public:
    MODULE_LOADER(DDM_MODULE* module, const json& body, DDM_DB* db) : m(module), body(body), db(db) {}

    void load_nets_and_ports() {
        name_nets();
        const json ports = body.value("ports", json::object());
        for (auto& [name, port] : ports.items()) {
            std::string dir = port.value("direction", "input");
            auto d = dir == "input" ? DDM_PORT::INPUT : dir == "output" ? DDM_PORT::OUTPUT : DDM_PORT::BIDIR;
            const json& bits = port.at("bits");
            if (bits.size() == 1) {
                DDM_PORT* p = DDM_PORT::allocate(m, name, m->get_num_ports(), nullptr, d);
                p->connect(net_of(bits[0]));
                continue;
            }
            DDM_PORT_BUS* bus = DDM_PORT_BUS::allocate(m, name, static_cast<int>(bits.size()) - 1, 0);
            for (size_t k = 0; k < bits.size(); ++k) {
                DDM_PORT* p =
                    DDM_PORT::allocate(m, name + "[" + std::to_string(k) + "]", m->get_num_ports(), nullptr, d);
                bus->set_port(static_cast<int>(k), p);
                p->connect(net_of(bits[k]));
            }
        }
    }

    void load_cells() {
        const json cells = body.value("cells", json::object());
        for (auto& [name, cell] : cells.items()) load_cell(name, cell);
    }

private:
    DDM_MODULE* m;
    const json& body;
    DDM_DB* db;
    std::unordered_map<long long, DDM_NET*> nets;
    std::unordered_map<long long, std::string> names;
    std::unordered_map<long long, int> inits;
    DDM_NET* vdd = nullptr;
    DDM_NET* gnd = nullptr;

    void name_nets() {
        const json netnames = body.value("netnames", json::object());
        for (auto& [name, nn] : netnames.items()) {
            bool hidden = nn.value("hide_name", 0) != 0;
            const json& bits = nn.at("bits");
            std::string init = nn.value("attributes", json::object()).value("init", std::string());
            for (size_t k = 0; k < bits.size(); ++k) {
                if (!bits[k].is_number_integer()) continue;
                long long id = bits[k].get<long long>();
                std::string n = bits.size() == 1 ? name : name + "[" + std::to_string(k) + "]";
                auto it = names.find(id);
                if (it == names.end() || (!hidden && !it->second.empty() && it->second[0] == '$')) names[id] = n;
                if (k < init.size()) {
                    char c = init[init.size() - 1 - k];
                    if (c == '0' || c == '1') inits[id] = c - '0';
                }
            }
        }
    }

    DDM_NET* constant(bool v) {
        DDM_NET*& n = v ? vdd : gnd;
        if (!n) {
            n = DDM_NET::allocate(m, v ? "vdd" : "gnd");
            if (v) n->set_is_power(true);
            else n->set_is_ground(true);
        }
        return n;
    }

    // A bit of a yosys signal: a net, a constant net ("x" reads as 0), or
    // none for "z".
    DDM_NET* net_of(const json& bit) {
        if (bit.is_string()) {
            std::string s = bit.get<std::string>();
            if (s == "1") return constant(true);
            if (s == "z") return nullptr;
            return constant(false);
        }
        long long id = bit.get<long long>();
        auto it = nets.find(id);
        if (it != nets.end()) return it->second;
        auto nit = names.find(id);
        DDM_NET* n = DDM_NET::allocate(m, nit == names.end() ? "$n" + std::to_string(id) : nit->second);
        auto init = inits.find(id);
        if (init != inits.end()) gtn_set_initial_value(n, init->second == 1);
        nets.emplace(id, n);
        return n;
    }

    std::vector<DDM_NET*> sig(const json& cell, const char* port) {
        std::vector<DDM_NET*> out;
        const json& conns = cell.at("connections");
        auto it = conns.find(port);
        if (it == conns.end()) throw LOAD_ERROR{std::string("cell has no connection ") + port};
        for (const json& b : *it) out.push_back(net_of(b));
        return out;
    }

    // Sign- or zero-extends (or cuts) a signal to width.
    std::vector<DDM_NET*> extend(std::vector<DDM_NET*> s, size_t width, bool is_signed) {
        DDM_NET* fill = is_signed && !s.empty() ? s.back() : constant(false);
        s.resize(width, fill);
        return s;
    }

    DDM_INSTANCE* prim(const std::string& name, const char* cell, DDM_PARAM_VALUES params, const json& src) {
        std::string err;
        DDM_INSTANCE* inst = dms_get_lib_manager()->create_prim_instance(1, m, name, cell, params, false, 0, &err);
        if (!inst) throw LOAD_ERROR{err};
        DDM_SRC_LOCATION loc = src_of(src);
        if (!loc.file.empty()) inst->set_src_location(loc);
        return inst;
    }

    DDM_INSTANCE* comb(const std::string& name, int type, const std::vector<DDM_NET*>& ins, DDM_NET* out,
                       const json& src, bool inverted = false) {
        DDM_PARAM_VALUES p;
        p.set("sgate_subtype", static_cast<unsigned>(type));
        p.set("num_inputs", static_cast<int>(ins.size()));
        DDM_INSTANCE* inst = prim(name, "COMB", p, src);
        for (size_t k = 0; k < ins.size(); ++k) inst->get_inst_port_by_index(1 + static_cast<uint32_t>(k))->connect(ins[k]);
        inst->get_inst_port_by_index(0)->connect(out);
        if (inverted) inst->set_property("GTN:APP:is_inverted", true);
        return inst;
    }

    DDM_NET* temp(const std::string& name) { return DDM_NET::allocate(m, name); }

    // OR of all bits (the bit itself when there is one).
    DDM_NET* reduce_or(const std::string& name, const std::vector<DDM_NET*>& bits, const json& src) {
        if (bits.size() == 1) return bits[0];
        DDM_NET* t = temp(name + "$or");
        comb(name + "$or", COMB_OR, bits, t, src);
        return t;
    }

    void drive_rest_low(const std::string& name, const std::vector<DDM_NET*>& y, size_t from, const json& src) {
        for (size_t k = from; k < y.size(); ++k)
            comb(name + "[" + std::to_string(k) + "]", COMB_AND, {constant(false)}, y[k], src);
    }

    DDM_INSTANCE* oper(const std::string& name, int type, const std::vector<DDM_NET*>& a,
                       const std::vector<DDM_NET*>& b, const std::vector<DDM_NET*>& o, bool is_signed,
                       const json& src) {
        DDM_PARAM_VALUES p;
        p.set("sgate_subtype", static_cast<unsigned>(type));
        p.set("num_inputs", static_cast<int>(a.size()));
        p.set("num_inputs2", static_cast<int>(b.size()));
        p.set("num_outputs", static_cast<int>(o.size()));
        p.set("is_signed", is_signed ? 1 : 0);
        DDM_INSTANCE* inst = prim(name, "OPER", p, src);
        DDM_MODULE* cell = inst->get_module();
        auto hook = [&](const char* bus_name, const std::vector<DDM_NET*>& nets) {
            DDM_PORT_BUS* bus = cell->find_port_bus(bus_name);
            for (size_t k = 0; k < nets.size(); ++k)
                inst->get_inst_port_for_port((*bus)[static_cast<int>(k)])->connect(nets[k]);
        };
        hook("a", a);
        if (!b.empty()) hook("b", b);
        hook("o", o);
        return inst;
    }

    void load_cell(const std::string& name, const json& cell) {
        std::string type = cell.at("type").get<std::string>();
        if (type.empty() || type[0] != '$') return load_instance(name, type, cell);
        if (type == "$scopeinfo") return;
        bool as = param_int(cell, "A_SIGNED") != 0;
        bool bs = param_int(cell, "B_SIGNED") != 0;
        auto bit_name = [&](size_t k, size_t n) { return n == 1 ? name : name + "[" + std::to_string(k) + "]"; };

        if (type == "$not" || type == "$pos" || type == "$and" || type == "$or" || type == "$xor" ||
            type == "$xnor") {
            std::vector<DDM_NET*> y = sig(cell, "Y");
            bool both_signed = type == "$not" || type == "$pos" ? as : (as && bs);
            std::vector<DDM_NET*> a = extend(sig(cell, "A"), y.size(), both_signed);
            std::vector<DDM_NET*> b;
            if (type != "$not" && type != "$pos") b = extend(sig(cell, "B"), y.size(), both_signed);
            for (size_t k = 0; k < y.size(); ++k) {
                if (type == "$not") comb(bit_name(k, y.size()), COMB_NOT, {a[k]}, y[k], cell);
                else if (type == "$pos") comb(bit_name(k, y.size()), COMB_AND, {a[k]}, y[k], cell);
                else if (type == "$and") comb(bit_name(k, y.size()), COMB_AND, {a[k], b[k]}, y[k], cell);
                else if (type == "$or") comb(bit_name(k, y.size()), COMB_OR, {a[k], b[k]}, y[k], cell);
                else comb(bit_name(k, y.size()), COMB_XOR, {a[k], b[k]}, y[k], cell, type == "$xnor");
            }
            return;
        }
        if (type == "$reduce_and" || type == "$reduce_or" || type == "$reduce_bool" || type == "$reduce_xor" ||
            type == "$reduce_xnor" || type == "$logic_not") {
            std::vector<DDM_NET*> y = sig(cell, "Y");
            std::vector<DDM_NET*> a = sig(cell, "A");
            int kind = type == "$reduce_and" ? COMB_AND : (type == "$reduce_xor" || type == "$reduce_xnor") ? COMB_XOR : COMB_OR;
            bool inv = type == "$reduce_xnor" || type == "$logic_not";
            comb(bit_name(0, y.size()), kind, a, y[0], cell, inv);
            drive_rest_low(name, y, 1, cell);
            return;
        }
        if (type == "$logic_and" || type == "$logic_or") {
            std::vector<DDM_NET*> y = sig(cell, "Y");
            DDM_NET* ra = reduce_or(name + "$a", sig(cell, "A"), cell);
            DDM_NET* rb = reduce_or(name + "$b", sig(cell, "B"), cell);
            comb(bit_name(0, y.size()), type == "$logic_and" ? COMB_AND : COMB_OR, {ra, rb}, y[0], cell);
            drive_rest_low(name, y, 1, cell);
            return;
        }
        if (type == "$eq" || type == "$ne" || type == "$eqx" || type == "$nex" || type == "$lt" || type == "$le" ||
            type == "$gt" || type == "$ge") {
            std::vector<DDM_NET*> y = sig(cell, "Y");
            std::vector<DDM_NET*> a = sig(cell, "A"), b = sig(cell, "B");
            size_t w = std::max(a.size(), b.size());
            bool s = as && bs;
            a = extend(a, w, s);
            b = extend(b, w, s);
            bool invert = type == "$ne" || type == "$nex" || type == "$le" || type == "$ge";
            bool equal = type == "$eq" || type == "$ne" || type == "$eqx" || type == "$nex";
            if (type == "$gt" || type == "$le") std::swap(a, b);
            DDM_NET* result = invert ? temp(name + "$n") : y[0];
            oper(name, equal ? OPER_EQUAL : OPER_LESS_THAN, a, b, {result}, s, cell);
            if (invert) comb(name + "$not", COMB_NOT, {result}, y[0], cell);
            drive_rest_low(name, y, 1, cell);
            return;
        }
        if (type == "$add" || type == "$sub" || type == "$mul" || type == "$neg") {
            std::vector<DDM_NET*> y = sig(cell, "Y");
            bool s = type == "$neg" ? as : (as && bs);
            std::vector<DDM_NET*> a = extend(sig(cell, "A"), y.size(), s);
            if (type == "$neg") {
                DDM_INSTANCE* inst = oper(name, OPER_ADDSUB, extend({}, y.size(), false), a, y, s, cell);
                inst->find_inst_port("add_sub")->connect(constant(false));
                return;
            }
            std::vector<DDM_NET*> b = extend(sig(cell, "B"), y.size(), s);
            int op = type == "$add" ? OPER_ADD : type == "$mul" ? OPER_MULT : OPER_ADDSUB;
            DDM_INSTANCE* inst = oper(name, op, a, b, y, s, cell);
            if (type == "$sub") inst->find_inst_port("add_sub")->connect(constant(false));
            return;
        }
        if (type == "$shl" || type == "$sshl" || type == "$shr" || type == "$sshr") {
            std::vector<DDM_NET*> y = sig(cell, "Y");
            std::vector<DDM_NET*> a = sig(cell, "A");
            a = extend(a, std::max(a.size(), y.size()), as);
            bool arithmetic = type == "$sshr" && as;
            oper(name, type == "$shl" || type == "$sshl" ? OPER_LEFT_SHIFT : OPER_RIGHT_SHIFT, a, sig(cell, "B"), y,
                 arithmetic, cell);
            return;
        }
        if (type == "$mux") {
            std::vector<DDM_NET*> y = sig(cell, "Y"), a = sig(cell, "A"), b = sig(cell, "B"), s = sig(cell, "S");
            for (size_t k = 0; k < y.size(); ++k) {
                DDM_INSTANCE* inst = prim(bit_name(k, y.size()), "MUX21", {}, cell);
                inst->get_inst_port_by_index(0)->connect(y[k]);
                inst->get_inst_port_by_index(1)->connect(a[k]);
                inst->get_inst_port_by_index(2)->connect(b[k]);
                inst->get_inst_port_by_index(3)->connect(s[0]);
            }
            return;
        }
        if (type == "$dff" || type == "$dffe" || type == "$adff" || type == "$adffe" || type == "$aldff" ||
            type == "$aldffe") {
            std::vector<DDM_NET*> q = sig(cell, "Q"), d = sig(cell, "D"), clk = sig(cell, "CLK");
            bool clk_pol = param_int(cell, "CLK_POLARITY", 1) != 0;
            bool has_en = type == "$dffe" || type == "$adffe" || type == "$aldffe";
            bool has_arst = type == "$adff" || type == "$adffe";
            bool has_ald = type == "$aldff" || type == "$aldffe";
            std::string arst_value = param_bits(cell, "ARST_VALUE");
            for (size_t k = 0; k < q.size(); ++k) {
                DDM_INSTANCE* ff = prim(bit_name(k, q.size()), "DFFE", {}, cell);
                ff->get_inst_port_by_index(0)->connect(q[k]);
                ff->get_inst_port_by_index(1)->connect(d[k]);
                DDM_INST_PORT* c = ff->get_inst_port_by_index(2);
                c->connect(clk[0]);
                c->set_inverted(!clk_pol);
                if (has_en) {
                    DDM_INST_PORT* e = ff->get_inst_port_by_index(5);
                    e->connect(sig(cell, "EN")[0]);
                    e->set_inverted(param_int(cell, "EN_POLARITY", 1) == 0);
                }
                if (has_arst) {
                    bool one = k < arst_value.size() && arst_value[arst_value.size() - 1 - k] == '1';
                    DDM_INST_PORT* r = ff->get_inst_port_by_index(one ? 4 : 3);
                    r->connect(sig(cell, "ARST")[0]);
                    r->set_inverted(param_int(cell, "ARST_POLARITY", 1) == 0);
                }
                if (has_ald) {
                    ff->get_inst_port_by_index(6)->connect(sig(cell, "AD")[k]);
                    DDM_INST_PORT* l = ff->get_inst_port_by_index(7);
                    l->connect(sig(cell, "ALOAD")[0]);
                    l->set_inverted(param_int(cell, "ALOAD_POLARITY", 1) == 0);
                }
            }
            return;
        }
        if (type == "$dlatch") {
            std::vector<DDM_NET*> q = sig(cell, "Q"), d = sig(cell, "D"), en = sig(cell, "EN");
            for (size_t k = 0; k < q.size(); ++k) {
                DDM_INSTANCE* l = prim(bit_name(k, q.size()), "LATCH", {}, cell);
                l->get_inst_port_by_index(0)->connect(q[k]);
                l->get_inst_port_by_index(1)->connect(d[k]);
                DDM_INST_PORT* e = l->get_inst_port_by_index(2);
                e->connect(en[0]);
                e->set_inverted(param_int(cell, "EN_POLARITY", 1) == 0);
            }
            return;
        }
        DDM_SRC_LOCATION loc = src_of(cell);
        throw LOAD_ERROR{"cell " + name + " of kind " + type + " is not supported by the design-model loader" +
                         (loc.file.empty() ? "" : " (" + loc.file + ":" + std::to_string(loc.line) + ")")};
    }

    void load_instance(const std::string& name, const std::string& type, const json& cell) {
        DDM_MODULE* child = db->find_local_module(type);
        if (!child) throw LOAD_ERROR{"instance " + name + " of unknown module " + type};
        DDM_INSTANCE* inst = DDM_INSTANCE::allocate(m, child, name);
        DDM_SRC_LOCATION loc = src_of(cell);
        if (!loc.file.empty()) inst->set_src_location(loc);
        const json connections = cell.value("connections", json::object());
        for (auto& [port, bits] : connections.items()) {
            if (bits.size() == 1 && child->find_port(port)) {
                inst->find_inst_port(port)->connect(net_of(bits[0]));
                continue;
            }
            DDM_PORT_BUS* bus = child->find_port_bus(port);
            if (!bus) throw LOAD_ERROR{"module " + type + " has no port " + port + " (instance " + name + ")"};
            for (size_t k = 0; k < bits.size() && static_cast<int>(k) < bus->get_size(); ++k)
                inst->get_inst_port_for_port((*bus)[static_cast<int>(k)])->connect(net_of(bits[k]));
        }
    }
};

}  // namespace

std::unique_ptr<DDM_DB> ddm_load_yosys_json_text(const std::string& json_text, const std::string& top_hint,
                                                 std::string* error) {
    auto fail = [&](const std::string& text) -> std::unique_ptr<DDM_DB> {
        if (error) *error = text;
        return nullptr;
    };
    json doc = json::parse(json_text, nullptr, false);
    if (doc.is_discarded() || !doc.is_object() || !doc.contains("modules") || !doc["modules"].is_object())
        return fail("not a yosys JSON netlist");
    auto db = std::make_unique<DDM_DB>(top_hint.empty() ? "design" : top_hint);
    try {
        std::vector<std::pair<DDM_MODULE*, const json*>> bodies;
        for (auto& [name, body] : doc["modules"].items()) {
            if (body.value("attributes", json::object()).contains("blackbox")) continue;
            DDM_MODULE* m = DDM_MODULE::allocate(db.get(), name);
            DDM_SRC_LOCATION loc = src_of(body);
            if (!loc.file.empty()) m->set_src_location(loc);
            bodies.emplace_back(m, &body);
            const json& attrs = body.value("attributes", json::object());
            if (name == top_hint || (top_hint.empty() && attrs.contains("top"))) db->set_top_module(m);
        }
        std::vector<MODULE_LOADER> loaders;
        loaders.reserve(bodies.size());
        for (auto& [m, body] : bodies) {
            loaders.emplace_back(m, *body, db.get());
            loaders.back().load_nets_and_ports();
        }
        for (auto& l : loaders) l.load_cells();
    } catch (const LOAD_ERROR& e) {
        return fail(e.text);
    } catch (const json::exception& e) {
        return fail(std::string("malformed yosys JSON netlist: ") + e.what());
    }
    if (!db->get_top_module()) return fail("the netlist has no top module" + (top_hint.empty() ? "" : " " + top_hint));
    return db;
}

std::unique_ptr<DDM_DB> ddm_load_yosys_json_file(const std::string& path, const std::string& top_hint,
                                                 std::string* error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        if (error) *error = "cannot read " + path;
        return nullptr;
    }
    std::stringstream ss;
    ss << in.rdbuf();
    return ddm_load_yosys_json_text(ss.str(), top_hint, error);
}

namespace {

bool write_json(IPC_TOOL_RUNNER& tools, const std::vector<std::string>& sources, const DDM_YOSYS_OPTIONS& options,
                const std::string& json_path, std::string* error) {
    auto fail = [&](const std::string& text) {
        if (error) *error = text;
        return false;
    };
    if (!ipc_tool_installed(IPC_TOOL_YOSYS)) return fail(ipc_tool_missing_text(IPC_TOOL_YOSYS));
    if (!hdl_is_plain_identifier(options.top)) return fail("top module name \"" + options.top + "\" is not a plain identifier");
    if (sources.empty()) return fail("no source files given");
    // Sources and output file go as arguments of their own, never inside the
    // script, so no file name can add yosys commands.
    std::string script = "hierarchy -check -top " + options.top +
                         "; proc; pmuxtree; memory; opt_clean; check -assert";
    std::vector<std::string> args = {"-q", "-p", script, "-o", json_path};
    // yosys picks the frontend by file name: ".sv" files are read as
    // SystemVerilog.
    for (const auto& s : sources) args.push_back(hdl_file_argument(s));
    tools.set_time_limit(options.time_limit_seconds);
    IPC_TOOL_RESULT run = tools.run(IPC_TOOL_YOSYS, args);
    if (std::string stop = run.stop_text(""); !stop.empty()) return fail(stop);
    if (!run.ok()) return fail("yosys failed:\n" + run.process.err + run.process.out);
    return true;
}

}  // namespace

bool ddm_yosys_write_json(const std::vector<std::string>& sources, const DDM_YOSYS_OPTIONS& options,
                          const std::string& json_path, std::string* error) {
    IPC_TOOL_RUNNER tools(options.time_limit_seconds);
    return write_json(tools, sources, options, json_path, error);
}

std::unique_ptr<DDM_DB> ddm_load_verilog(const std::vector<std::string>& sources, const DDM_YOSYS_OPTIONS& options,
                                         std::string* error) {
    IPC_TOOL_RUNNER tools(options.time_limit_seconds);
    const std::string& folder = tools.scratch_folder("torvane_ddm_", error);
    if (folder.empty()) return nullptr;
    std::string json_path = folder + "/netlist.json";
    if (!write_json(tools, sources, options, json_path, error)) return nullptr;
    return ddm_load_yosys_json_file(json_path, options.top, error);
}
