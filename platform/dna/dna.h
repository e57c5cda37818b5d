// Operator-mapping adapter library: one view of the design data model for
// the design-model technology mapper, by port names that do not depend on
// the primitive cell's own layout.
//
// Port names seen through the adapter:
//   COMB gates     "a" (bus of the gate's inputs), "o"
//   BUFFER         "i", "o"
//   MUX21          "d0", "d1", "sel", "o"
//   DFFE           "clk", "d", "q", "clr", "sclr", "pre", "ce", "ald", "sld", "adat"
//   OPER cells     their own buses ("a", "b", "o", "sel", "data"), and for an
//                  adder "cin"/"cout" when the cell has them
//   device cells   their own port names ("DATAA".."DATAF", "COMBOUT", "CLK", ...)
// The device cells made here are "LGCELL_COMB" (module DRAVIK_LGCELL_COMB)
// and "FF" (module DRAVIK_FF); get_module_name names them "MODULE:<module>".
#pragma once

#include <map>
#include <string>
#include <vector>

#include "ddm/ddm.h"

using DEV_FAMILY_ENUM = int;

class DNA_DDM_ADAPTER {
public:
    struct PRIMITIVE_TYPE {
        std::string kind;  // "OPER" or "COMB"
        bool has_sub_type = true;
        int sub_type = 0;
    };
    // Inputs and outputs: adapter port name of the old instance -> port name
    // of the new one.
    // With select_after_data, select bit t of the old instance goes to the
    // cell input that follows its data inputs ("data" bus size + t), so that
    // one map serves multiplexers and selectors of every data width.
    struct PORT_MAP {
        std::map<std::string, std::string> inputs;
        std::map<std::string, std::string> outputs;
        bool select_after_data = false;
    };
    struct PORTMAPS {
        static const PORT_MAP ADDER_CARRYOUT;
        static const PORT_MAP ADDER_SUMOUT;
        static const PORT_MAP BUFFER;
        static const PORT_MAP COMB;
        static const PORT_MAP DFFE;
        static const PORT_MAP MUX;
        static const PORT_MAP MUX21;
        static const PORT_MAP SELECTOR;
    };

    explicit DNA_DDM_ADAPTER(DEV_FAMILY_ENUM family) : m_family(family) {}
    DNA_DDM_ADAPTER(const DNA_DDM_ADAPTER&) = default;
    ~DNA_DDM_ADAPTER() = default;
    DEV_FAMILY_ENUM get_family() const { return m_family; }

    std::string get_module_name(const DDM_INSTANCE* inst) const;
    int get_input_size(const DDM_INSTANCE* inst) const;
    int get_comb_op(const DDM_INSTANCE* inst) const;
    bool is_bus(const DDM_INSTANCE* inst, const std::string& port) const;
    int get_bus_size(const DDM_INSTANCE* inst, const std::string& port) const;

    // Null when the instance has no such port (or bit).
    DDM_INST_PORT* iport(const DDM_INSTANCE* inst, const std::string& port) const;
    DDM_INST_PORT* iport(const DDM_INSTANCE* inst, const std::string& port, int bit) const;
    DDM_INST_PORT* oport(const DDM_INSTANCE* inst, const std::string& port) const { return iport(inst, port); }
    DDM_INST_PORT* oport(const DDM_INSTANCE* inst, const std::string& port, int bit) const {
        return iport(inst, port, bit);
    }
    DDM_PORT* iport(const DDM_MODULE* module, const std::string& port) const;
    // Inst ports of an instance in port order (callers filter by direction),
    // ports of a module likewise.
    std::vector<DDM_INST_PORT*> iports(const DDM_INSTANCE* inst) const;
    std::vector<DDM_INST_PORT*> oports(const DDM_INSTANCE* inst) const { return iports(inst); }
    std::vector<DDM_PORT*> iports(const DDM_MODULE* module) const;
    // The input is tied to the power or the ground net.
    bool is_const(const DDM_INST_PORT* port) const;
    // The adapter's name of an inst port ("a[3]", "ce", "DATAA").
    std::string port_name(const DDM_INST_PORT* port) const;

    // The driver of from moves to to; a missing from ties to to ground.
    void move_fanin(DDM_INST_PORT* from, DDM_INST_PORT* to) const;
    void copy_fanin(const DDM_INST_PORT* from, DDM_INST_PORT* to) const;

    // A new primitive in the instance's module: COMB (size1 inputs), OPER
    // adder (one bit with carry in and out), OPER multiplexer (size1
    // select bits, size2 data bits) or selector; null for other kinds.
    DDM_INSTANCE* create_primitive(const DDM_INSTANCE* inst, const PRIMITIVE_TYPE& type, const std::string& name,
                                   int size1, int size2, int size3, bool flag) const;
    // A new device cell "LGCELL_COMB" or "FF" in the instance's module.
    DDM_INSTANCE* create_wysiwyg(const DDM_INSTANCE* inst, const std::string& cell_type, const std::string& name,
                                 bool flag) const;

    // The connections (and inversion marks) of the old instance's ports
    // named in the map go to the mapped ports of the new instance: outputs
    // move, inputs are copied (the old instance may be rerouted again, as an
    // adder is onto its carry and its sum cell). Ports the old instance does
    // not have are skipped.
    void reroute(DDM_INSTANCE* old_inst, DDM_INSTANCE* new_inst, const PORT_MAP& map) const;
    void replace(DDM_INSTANCE* old_inst, DDM_INSTANCE* new_inst, const PORT_MAP& map) const;
    void replace(DDM_INSTANCE* old_inst, DDM_INSTANCE* new_inst) const;
    void remove(DDM_INSTANCE* inst) const;

private:
    DEV_FAMILY_ENUM m_family;
};

// Names of the device cells' modules.
inline constexpr char DNA_LGCELL_COMB_MODULE[] = "DRAVIK_LGCELL_COMB";
inline constexpr char DNA_FF_MODULE[] = "DRAVIK_FF";
