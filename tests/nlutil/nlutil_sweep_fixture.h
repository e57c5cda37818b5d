// Hand-built design models for the sweep tests: ports, gates, registers and
// operators on named nets, and an equivalence check of the model before and
// after a sweep (both written as Verilog).
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "equiv_check.h"
#include "hdl/ddm_verilog_writer.h"
#include "hdl/ddm_yosys_json.h"
#include "nlutil_design.h"
#include "nlutil_sweep.h"
#include "test_requirements.h"

struct SWEEP_DESIGN : TEST_DESIGN {
    std::filesystem::path dir;
    std::string gold;

    SWEEP_DESIGN() {
        std::string tmpl = (std::filesystem::temp_directory_path() / "torvane_sweep_XXXXXX").string();
        dir = mkdtemp(tmpl.data());
    }
    ~SWEEP_DESIGN() { std::filesystem::remove_all(dir); }

    DDM_NET* in(const std::string& name, DDM_MODULE* m = nullptr) {
        DDM_NET* n = net(name, m);
        port(name, DDM_PORT::INPUT, n, m);
        return n;
    }
    DDM_NET* out(const std::string& name, DDM_MODULE* m = nullptr) {
        DDM_NET* n = net(name, m);
        port(name, DDM_PORT::OUTPUT, n, m);
        return n;
    }
    DDM_NET* vcc(DDM_MODULE* m = nullptr) { return nlutil_get_or_create_constant_net(m ? m : top, true); }
    DDM_NET* gnd(DDM_MODULE* m = nullptr) { return nlutil_get_or_create_constant_net(m ? m : top, false); }

    // A gate on the inputs (a leading '!' in inverted marks inputs inverted).
    DDM_INSTANCE* comb(CDB_COMB_TYPE type, std::vector<DDM_NET*> ins, DDM_NET* o, const std::string& name = "g",
                       std::vector<bool> inverted = {}, DDM_MODULE* m = nullptr) {
        DDM_INSTANCE* g = nlutil_create_comb(m ? m : top, type, static_cast<unsigned>(ins.size()), name, false);
        for (size_t i = 0; i < ins.size(); ++i) {
            DDM_INST_PORT* ip = nlutil_get_prim_iport(g, static_cast<unsigned>(i));
            if (ins[i]) ip->connect(ins[i]);
            if (i < inverted.size() && inverted[i]) gtn_set_iport_invert(ip, true);
        }
        nlutil_get_prim_oport(g, 0)->connect(o);
        return g;
    }
    // A register with its ports (q, d, clk, clr, pre, ena, adat, ald, sclr, sld) on the given nets.
    DDM_INSTANCE* dff(std::vector<DDM_NET*> nets, const std::string& name = "r") {
        DDM_INSTANCE* r = nlutil_create_dff(top, name, false);
        for (size_t i = 0; i < nets.size(); ++i)
            if (nets[i]) r->get_inst_port_by_index(static_cast<uint32_t>(i))->connect(nets[i]);
        return r;
    }
    DDM_INSTANCE* oper(int sub, int wa, int wb, int wo, bool is_signed, const std::string& name = "op") {
        DDM_PARAM_VALUES p;
        p.set("sgate_subtype", static_cast<unsigned>(sub));
        p.set("num_inputs", wa);
        p.set("num_inputs2", wb);
        p.set("num_outputs", wo);
        p.set("is_signed", is_signed ? 1 : 0);
        std::string error;
        DDM_INSTANCE* i = dms_get_lib_manager()->create_prim_instance(DDM_LIBRARY_MANAGER::PRIMITIVE_LIBRARY, top,
                                                                      name, "OPER", p, false, 0, &error);
        EXPECT_TRUE(i) << error;
        return i;
    }
    // Connects bit k of bus to nets[k].
    void bus(DDM_INSTANCE* inst, const char* name, std::vector<DDM_NET*> nets) {
        DDM_PORT_BUS* b = inst->get_module()->find_port_bus(name);
        ASSERT_TRUE(b) << name;
        for (size_t k = 0; k < nets.size(); ++k)
            if (nets[k]) nlutil_get_inst_port(inst, b, static_cast<int>(k))->connect(nets[k]);
    }
    std::vector<DDM_NET*> inputs(const std::string& stem, int n) {
        std::vector<DDM_NET*> v;
        for (int k = 0; k < n; ++k) v.push_back(in(stem + std::to_string(k)));
        return v;
    }
    std::vector<DDM_NET*> outputs(const std::string& stem, int n) {
        std::vector<DDM_NET*> v;
        for (int k = 0; k < n; ++k) v.push_back(out(stem + std::to_string(k)));
        return v;
    }
    // Word constant as nets, least significant bit first.
    std::vector<DDM_NET*> word(unsigned long long value, int width) {
        std::vector<DDM_NET*> v;
        for (int k = 0; k < width; ++k) v.push_back((value >> k) & 1 ? vcc() : gnd());
        return v;
    }

    // Writes the model as it stands now as the reference.
    void snapshot() {
        gold = (dir / "gold.v").string();
        std::string error;
        ASSERT_TRUE(ddm_write_verilog_file(*db, gold, &error)) << error;
    }
    // The model now against the snapshot; "" when equivalent.
    std::string check(const std::vector<std::string>& extra = {}) {
        std::string gate = (dir / "gate.v").string();
        std::string error;
        if (!ddm_write_verilog_file(*db, gate, &error)) return "write: " + error;
        std::vector<std::string> args = {"--gold", gold, "--gate", gate, "--top", top->get_name()};
        args.insert(args.end(), extra.begin(), extra.end());
        return torvane_test::equiv_check(args);
    }
    int count(int gate_type, DDM_MODULE* m = nullptr) const {
        int n = 0;
        for (DDM_INSTANCE* i : (m ? m : top)->iter_instances()) n += gtn_get_sgate_type(i) == gate_type;
        return n;
    }
    bool sweep(NLUTIL_SWEEP_MODE mode = NLUTIL_SWEEP_MODE_HEAVY) {
        DMS_DESIGN_HANDLE h(db.get());
        return nlutil_sweep(h, mode, false);
    }
};

// The driver of a net: "const0", "const1", "in:<port>" (an input port of
// the module; "~" in front when the port's loads read it inverted) or
// "<gate type>/<inputs>" of the driving instance.
inline std::string driver_of(DDM_NET* n) {
    bool v = false;
    if (gtn_is_const(n, &v)) return v ? "const1" : "const0";
    DDM_INST_PORT* ip = nullptr;
    DDM_PORT* p = nullptr;
    nlutil_get_driver(n, &ip, &p);
    if (ip) {
        DDM_INSTANCE* i = ip->get_inst();
        return std::to_string(gtn_get_sgate_type(i)) + ":" + std::to_string(gtn_get_sgate_sub_type(i->get_module())) +
               "/" + std::to_string(gtn_get_prim_num_inputs(i->get_module()));
    }
    if (p) {
        bool inverted = false;
        for (DDM_PORT* q : n->iter_ports())
            if (q->is_output() && gtn_port_is_inverted(q)) inverted = true;
        return std::string(inverted ? "~" : "") + "in:" + p->get_name();
    }
    return "none";
}

// The programs the equivalence check runs are installed (else the shape
// checks run alone).
inline bool have_equiv_tools() { return torvane_test::missing_programs({"python3", "yosys", "iverilog", "vvp"}).empty(); }
