// Design models for the design-model mapper's tests and benchmark: a small
// builder for hand-made models, random stimuli, and corpus designs lowered
// by yosys to the gates, multiplexers and registers the mapper takes.
#pragma once

#include <cstdlib>
#include <algorithm>
#include <filesystem>
#include <map>
#include <fstream>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "ddm/ddm.h"
#include "hdl/ddm_yosys_json.h"
#include "prima/prima.h"
#include "sgate/sgate.h"

namespace prima_test {

// A top module built port by port; cells through the library manager.
struct BUILDER {
    std::unique_ptr<DDM_DB> db = std::make_unique<DDM_DB>("fixture");
    DDM_MODULE* top = DDM_MODULE::allocate(db.get(), "top");
    DDM_NET* vdd = nullptr;
    DDM_NET* gnd = nullptr;
    DNA_DDM_ADAPTER adapter{PRIMA_DEVICE_FAMILY};

    BUILDER() {
        db->set_top_module(top);
        vdd = DDM_NET::allocate(top, "vdd");
        vdd->set_is_power(true);
        gnd = DDM_NET::allocate(top, "gnd");
        gnd->set_is_ground(true);
    }
    DDM_NET* port(const std::string& name, DDM_PORT::DIR_TYPE dir) {
        DDM_NET* n = DDM_NET::allocate(top, name);
        DDM_PORT::allocate(top, name, top->get_num_ports(), n, dir);
        return n;
    }
    std::vector<DDM_NET*> inputs(const std::string& name, int n) {
        std::vector<DDM_NET*> out;
        for (int k = 0; k < n; ++k) out.push_back(port(name + "[" + std::to_string(k) + "]", DDM_PORT::INPUT));
        return out;
    }
    DDM_NET* wire(const std::string& name) { return DDM_NET::allocate(top, name); }
    DDM_INSTANCE* cell(const std::string& name, const std::string& basic, DDM_PARAM_VALUES params = {}) {
        std::string error;
        DDM_INSTANCE* inst = dms_get_lib_manager()->create_prim_instance(DDM_LIBRARY_MANAGER::PRIMITIVE_LIBRARY, top,
                                                                         name, basic, params, false, 0, &error);
        if (!inst) throw std::runtime_error(error);
        return inst;
    }
    DDM_INSTANCE* gate(const std::string& name, CDB_COMB_TYPE op, const std::vector<DDM_NET*>& ins, DDM_NET* out) {
        DDM_PARAM_VALUES p;
        p.set("sgate_subtype", static_cast<unsigned>(op));
        p.set("num_inputs", static_cast<int>(ins.size()));
        DDM_INSTANCE* g = cell(name, "COMB", p);
        for (size_t k = 0; k < ins.size(); ++k) adapter.iport(g, "a", static_cast<int>(k))->connect(ins[k]);
        adapter.oport(g, "o")->connect(out);
        return g;
    }
    DDM_INSTANCE* oper(const std::string& name, CDB_OPER_TYPE op, int size1, int size2, int outs) {
        DDM_PARAM_VALUES p;
        p.set("sgate_subtype", static_cast<unsigned>(op));
        p.set("num_inputs", size1);
        p.set("num_inputs2", size2);
        p.set("num_outputs", outs);
        return cell(name, "OPER", p);
    }
    void hook(DDM_INSTANCE* inst, const std::string& bus, const std::vector<DDM_NET*>& nets) {
        for (size_t k = 0; k < nets.size(); ++k) adapter.iport(inst, bus, static_cast<int>(k))->connect(nets[k]);
    }
};

// Random bits for every input port of the top module; clocks (ports named
// "clk...") alternate 0 and 1, and the other inputs change only while the
// clock is low, so a register sees settled data at its rising edge.
// One-hot groups: ports whose names start with a prefix get exactly one 1.
struct STIMULI {
    std::vector<std::pair<const DDM_PORT*, std::string>> bits;
};

inline STIMULI random_stimuli(const DDM_MODULE* top, int steps, unsigned seed,
                              const std::vector<std::string>& one_hot_prefixes = {}) {
    std::mt19937 rng(seed);
    STIMULI s;
    std::vector<const DDM_PORT*> inputs;
    for (const DDM_PORT* p : top->iter_ports())
        if (p->is_input()) inputs.push_back(p);
    std::vector<std::string> text(inputs.size());
    bool clocked = false;
    for (const DDM_PORT* p : inputs) clocked |= p->get_name().rfind("clk", 0) == 0;
    for (int step = 0; step < steps; ++step) {
        bool hold = clocked && step % 2 == 1;
        for (size_t k = 0; k < inputs.size(); ++k) {
            const std::string& name = inputs[k]->get_name();
            char bit = '0';
            if (name.rfind("clk", 0) == 0) bit = step % 2 ? '1' : '0';
            else if (hold) bit = text[k].back();
            else bit = (rng() & 1) ? '1' : '0';
            text[k] += bit;
        }
        for (const std::string& prefix : one_hot_prefixes) {
            if (hold) continue;
            std::vector<size_t> group;
            for (size_t k = 0; k < inputs.size(); ++k)
                if (inputs[k]->get_name().rfind(prefix, 0) == 0) group.push_back(k);
            if (group.empty()) continue;
            size_t hot = group[rng() % group.size()];
            for (size_t k : group) text[k].back() = k == hot ? '1' : '0';
        }
    }
    for (size_t k = 0; k < inputs.size(); ++k) s.bits.emplace_back(inputs[k], text[k]);
    return s;
}

// The outcome table of the top module under the stimuli; step by step
// when asked, and *compiled says whether the compiled run served.
inline std::string outcomes(DDM_DB& db, const STIMULI& stimuli, int steps, bool step_by_step = false,
                            bool* compiled = nullptr) {
    DNA_DDM_ADAPTER adapter(PRIMA_DEVICE_FAMILY);
    PRISM_ENGINE engine(adapter, PRIMA_SETTINGS{}, steps);
    engine.set_step_by_step(step_by_step);
    for (const auto& [port, bits] : stimuli.bits) engine.set_stimulus(port, bits);
    engine.run(db.get_top_module(), prima_leaf_instances(db));
    if (compiled) *compiled = engine.ran_compiled();
    std::ostringstream os;
    engine.print_outcomes(os, db.get_top_module());
    return os.str();
}

// Gates the mapper does not take, made of those it does: NOT x becomes
// x XOR 1, an inverted gate the gate followed by XOR 1.
inline void lower_inversions(DDM_DB& db) {
    DNA_DDM_ADAPTER adapter(PRIMA_DEVICE_FAMILY);
    for (DDM_INSTANCE* inst : prima_leaf_instances(db)) {
        const DDM_MODULE* m = inst->get_module();
        if (m->get_sgate_type() != CDB_SGATE_COMB_ENUM) continue;
        int op = m->get_sgate_sub_type();
        bool inverted = inst->has_property("GTN:APP:is_inverted");
        if (op <= CDB_COMB_XOR && !inverted) continue;
        DDM_MODULE* parent = inst->get_parent();
        DDM_NET* one = nullptr;
        for (DDM_NET* n : parent->find_const_nets())
            if (n->is_power()) one = n;
        if (!one) {
            one = DDM_NET::allocate(parent, "vdd");
            one->set_is_power(true);
        }
        DDM_INST_PORT* out = adapter.oport(inst, "o");
        DDM_NET* out_net = out->get_net();
        DDM_NET* x = nullptr;
        if (op > CDB_COMB_XOR) {
            x = adapter.iport(inst, "a", 0)->get_net();
        } else {
            x = DDM_NET::allocate(parent, inst->get_name() + "$pos");
            out->disconnect();
            out->connect(x);
            inst->remove_property("GTN:APP:is_inverted");
        }
        // A name keeper passes its input on: a one-input XOR.
        bool invert = op != CDB_COMB_NAME_KEEPER;
        DDM_PARAM_VALUES p;
        p.set("sgate_subtype", static_cast<unsigned>(CDB_COMB_XOR));
        p.set("num_inputs", invert ? 2 : 1);
        DDM_INSTANCE* g = dms_get_lib_manager()->create_prim_instance(DDM_LIBRARY_MANAGER::PRIMITIVE_LIBRARY, parent,
                                                                      inst->get_name() + "$inv", "COMB", p, false, 0);
        adapter.iport(g, "a", 0)->connect(x);
        if (invert) adapter.iport(g, "a", 1)->connect(one);
        if (op > CDB_COMB_XOR) {
            out->disconnect();
            adapter.remove(inst);
        }
        if (out_net) adapter.oport(g, "o")->connect(out_net);
    }
}

inline int run(const std::string& command) { return std::system(command.c_str()); }

// The source vector of a top-module port and its bit: a member of a port
// bus ("a[3]" of bus "a") gives ("a", 3); any other port, whatever its name
// ("q", or an escaped "x[0]"), is a scalar: (its name, -1).
inline std::pair<std::string, int> split_bit(const DDM_PORT* port) {
    const std::string& name = port->get_name();
    size_t open = name.rfind('[');
    if (!port->get_bus() || open == std::string::npos || name.back() != ']') return {name, -1};
    return {name.substr(0, open), std::stoi(name.substr(open + 1))};
}

// The vectors of the top module's ports: name -> (width, 0 for a scalar;
// whether an input).
inline std::map<std::string, std::pair<int, bool>> port_vectors(const DDM_MODULE* top) {
    std::map<std::string, std::pair<int, bool>> out;
    for (const DDM_PORT* p : top->iter_ports()) {
        auto [base, bit] = split_bit(p);
        auto& [width, input] = out[base];
        width = std::max(width, bit + 1);
        input = p->is_input();
    }
    return out;
}

// The opening of a test bench of the source module: a register per input
// vector, a wire per output vector (each named after the port with "_tb"),
// and the module instance connecting them.
inline std::string testbench_head(const DDM_MODULE* top, const std::string& module) {
    std::ostringstream tb;
    tb << "module tb;\n  integer r;\n";
    auto vectors = port_vectors(top);
    for (auto& [name, v] : vectors)
        tb << (v.second ? "  reg " : "  wire ") << (v.first ? "[" + std::to_string(v.first - 1) + ":0] " : "") << "\\"
           << name << "_tb ;\n";
    tb << "  " << module << " dut(";
    bool first = true;
    for (auto& [name, v] : vectors) {
        tb << (first ? "" : ", ") << ".\\" << name << " (\\" << name << "_tb )";
        first = false;
    }
    tb << ");\n";
    return tb.str();
}

// The test bench lines that apply the stimuli of one step.
inline std::string testbench_step(const STIMULI& stimuli, int step) {
    std::string out;
    for (const auto& [port, bits] : stimuli.bits) {
        auto [base, bit] = split_bit(port);
        out += "    \\" + base + "_tb " + (bit >= 0 ? "[" + std::to_string(bit) + "]" : "") + " = 1'b" +
               bits[static_cast<size_t>(step)] + ";\n";
    }
    return out + "    #1;\n";
}

// The design lowered by yosys to one-bit gates, multiplexers and registers
// (flattened), loaded as a design model; null with *error on failure.
inline std::unique_ptr<DDM_DB> lowered_corpus_model(const std::string& source, const std::string& top,
                                                    const std::filesystem::path& dir, std::string* error) {
    std::filesystem::create_directories(dir);
    std::string gates = (dir / "gates.v").string(), json = (dir / "gates.json").string();
    std::string log = (dir / "yosys.log").string();
    if (run("yosys -q -l " + log + " -p 'read_verilog " + source + "; hierarchy -top " + top +
            "; proc; flatten; memory; techmap; opt_clean; write_verilog -noattr " + gates + "' >/dev/null 2>&1") != 0 ||
        run("yosys -q -l " + log + " -p 'read_verilog " + gates + "; hierarchy -top " + top + "; proc; write_json " +
            json + "' >/dev/null 2>&1") != 0) {
        *error = "yosys failed, see " + log;
        return nullptr;
    }
    auto db = ddm_load_yosys_json_file(json, top, error);
    if (db) lower_inversions(*db);
    return db;
}

}  // namespace prima_test
