// What the converter's tests share: design models from Verilog (through
// yosys) or built by hand, a conversion with its namespace and mappers kept
// alive, and a canonical connectivity dump of a design-model module.
#pragma once

#include <algorithm>
#include <filesystem>
#include <map>
#include <memory>
#include <numeric>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "cfg/cfg.h"
#include "ddm/ddm.h"
#include "gtn/gtn.h"
#include "gtn/gtn_fsm.h"
#include "hdb/hdb.h"
#include "hdl/ddm_yosys_json.h"
#include "msg/msg.h"
#include "synth_m2g.h"
#include "synth_nlutil.h"

namespace m2g_fixture {

// A conversion and everything its result points into.
struct CONVERTED {
    std::unique_ptr<HDB_NAMESPACE> ns{HDB_NAMESPACE::create()};
    DTU::OBJECT_MAPPER names;
    DTU::OBJECT_MAPPER objects;
    std::unique_ptr<CDB_SGATE_HIERARCHY> h;
};

inline std::unique_ptr<CONVERTED> convert(DDM_MODULE* m) {
    auto c = std::make_unique<CONVERTED>();
    m2g_make_instance_names(m, c->ns.get(), c->names);
    c->h.reset(m2g_write_sgate_netlist(m, c->ns.get(), c->ns.get(), c->names, c->objects));
    return c;
}

// A primitive instance of the design model's primitive library.
inline DDM_INSTANCE* prim(DDM_MODULE* m, const std::string& name, const std::string& cell, DDM_PARAM_VALUES p = {}) {
    std::string error;
    DDM_INSTANCE* i = dms_get_lib_manager()->create_prim_instance(DDM_LIBRARY_MANAGER::PRIMITIVE_LIBRARY, m, name,
                                                                  cell, p, false, 0, &error);
    EXPECT_NE(i, nullptr) << error;
    return i;
}

inline DDM_PORT* port(DDM_MODULE* m, const std::string& name, DDM_PORT::DIR_TYPE dir, DDM_NET* net) {
    return DDM_PORT::allocate(m, name, m->get_num_ports(), net, dir);
}

// A design with a top module "top", the switches at their defaults and
// internal errors thrown.
class MODEL_TEST : public testing::Test {
protected:
    void SetUp() override {
        cfg_reset();
        cfg_reset_cached_switches();
        MSG_INTERNAL_ERROR::set_throw_for_tests(true);
    }
    DDM_DB db{"design"};
    DDM_MODULE* m = make_top();
    DDM_MODULE* make_top() {
        DDM_MODULE* top = DDM_MODULE::allocate(&db, "top");
        gtn_set_entity_name(top, "top");
        db.set_top_module(top);
        return top;
    }
    DDM_NET* net(const std::string& name) { return DDM_NET::allocate(m, name); }
};

// A three-state one-hot machine "fsm" on ports clk and rst (its reset
// state at reset_index, preset by rst, the others cleared); the state nets.
struct MACHINE {
    DDM_INSTANCE_BUS* bus = nullptr;
    std::vector<DDM_NET*> q;
    DDM_NET* clk = nullptr;
};
inline MACHINE make_machine(DDM_MODULE* m, int reset_index) {
    MACHINE out;
    out.clk = DDM_NET::allocate(m, "clk");
    DDM_NET* rst = DDM_NET::allocate(m, "rst");
    port(m, "clk", DDM_PORT::INPUT, out.clk);
    port(m, "rst", DDM_PORT::INPUT, rst);
    out.bus = DDM_INSTANCE_BUS::allocate(m, "fsm", 0, 2);
    gtn_set_is_fsm(out.bus);
    gtn_set_fsm_num_states(out.bus, 3);
    for (int i = 0; i < 3; ++i) out.q.push_back(DDM_NET::allocate(m, "s" + std::to_string(i)));
    for (int i = 0; i < 3; ++i) {
        DDM_INSTANCE* ff = prim(m, "fsm[" + std::to_string(i) + "]", "DFFE");
        gtn_set_is_state_ff(ff, true);
        if (i == reset_index) gtn_set_fsm_is_reset_state(ff, true);
        out.bus->set_instance(i, ff);
        nlutil_get_dff_oport(ff)->connect(out.q[i]);
        nlutil_get_dff_data(ff)->connect(out.q[(i + 2) % 3]);
        nlutil_get_dff_clk(ff)->connect(out.clk);
        (i == reset_index ? nlutil_get_dff_pre(ff) : nlutil_get_dff_clr(ff))->connect(rst);
    }
    return out;
}

inline std::unique_ptr<DDM_DB> load(const std::string& path, const std::string& top, std::string* error) {
    DDM_YOSYS_OPTIONS options;
    options.top = top;
    return ddm_load_verilog({path}, options, error);
}

// The connectivity of a module as sorted text, blind to what a round trip
// may change without changing the circuit: net and instance order, net
// names, the tri-state buses that join the drivers of one net (their nets
// count as one), an inverted gate output against inverted loads, and an
// input left open against one tied to the value it reads when open.
inline std::string canonical_dump(const DDM_MODULE* m) {
    DDM_LIBRARY_MANAGER* lib = dms_get_lib_manager();
    auto is_tri = [&](const DDM_INSTANCE* i) { return lib->get_basic_type(i->get_module()) == "TRI_BUS"; };
    std::map<const DDM_NET*, const DDM_NET*> parent;
    std::function<const DDM_NET*(const DDM_NET*)> find = [&](const DDM_NET* n) {
        auto it = parent.find(n);
        if (it == parent.end() || it->second == n) return n;
        return it->second = find(it->second);
    };
    auto unite = [&](const DDM_NET* a, const DDM_NET* b) {
        if (a && b) parent[find(a)] = find(b);
    };
    for (DDM_INSTANCE* i : m->iter_instances()) {
        if (!is_tri(i)) continue;
        const DDM_NET* first = nullptr;
        for (DDM_INST_PORT* p : i->iter_inst_ports())
            if (p->get_net()) first ? unite(first, p->get_net()) : void(first = p->get_net());
    }
    struct CLASS {
        std::vector<std::pair<std::string, const DDM_INST_PORT*>> loads;
        std::vector<std::string> ends;
        std::vector<bool> port_inverted;  // of the module-port loads, in order
        bool driver_inverted = false;
        int constant = -1;
    };
    std::map<const DDM_NET*, CLASS> classes;
    for (DDM_NET* n : m->iter_nets()) {
        CLASS& c = classes[find(n)];
        if (n->is_power()) c.constant = 1;
        if (n->is_ground()) c.constant = 0;
        for (DDM_INST_PORT* p : n->inst_ports()) {
            if (is_tri(p->get_inst())) continue;
            std::string end = p->get_inst()->get_name() + "/" + p->get_name();
            if (p->is_output() && p->get_inst()->find_property_ptr("GTN:APP:is_inverted")) c.driver_inverted = true;
            if (p->is_output()) c.ends.push_back(end + ":o");
            else c.loads.emplace_back(end, p);
        }
        for (DDM_PORT* p : n->iter_ports()) {
            std::string end = "@" + p->get_name();
            if (p->is_input()) c.ends.push_back(end + ":i");
            else c.loads.emplace_back(end, nullptr), c.port_inverted.push_back(gtn_port_is_inverted(p));
        }
    }
    std::vector<std::string> lines;
    for (DDM_PORT* p : m->iter_ports()) lines.push_back("port " + p->get_name() + " " + std::to_string(p->get_dir()));
    for (DDM_INSTANCE* i : m->iter_instances()) {
        if (is_tri(i)) continue;
        std::string line = "inst " + i->get_name() + " " + lib->get_basic_type(i->get_module());
        if (const DDM_PARAM_VALUES* params = lib->get_cell_params(i->get_module()))
            for (auto& [name, v] : params->values()) line += " " + name + "=" + ddm_param_value_to_string(v);
        bool init = false;
        if (gtn_has_initial_value(i, &init)) line += init ? " init=1" : " init=0";
        lines.push_back(line);
    }
    for (auto& [net, c] : classes) {
        std::vector<std::string> ends = c.ends;
        size_t port_load = 0;
        for (auto& [end, p] : c.loads) {
            bool own = p ? gtn_iport_is_inverted(p) : static_cast<bool>(c.port_inverted[port_load++]);
            bool inv = own != c.driver_inverted;
            if (c.constant >= 0) {
                int v = c.constant ^ (own ? 1 : 0);
                int def = p ? lib->get_port_default(p->get_inst()->get_module(), p->get_index()) : -1;
                if (v != def) ends.push_back(end + "=" + std::to_string(v));
                continue;
            }
            ends.push_back(end + (inv ? "~" : ""));
        }
        if (ends.size() < 2 && c.constant < 0) continue;
        if (ends.empty()) continue;
        std::sort(ends.begin(), ends.end());
        std::string line = c.constant >= 0 ? "const" : "net";
        for (auto& e : ends) line += " " + e;
        lines.push_back(line);
    }
    std::sort(lines.begin(), lines.end());
    std::string out;
    for (auto& l : lines) out += l + "\n";
    return out;
}

}  // namespace m2g_fixture
