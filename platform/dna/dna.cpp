/*
 * Lets a mapper rewire and replace cells by neutral port names. A name goes through cell_port_name
 * or a port bus to reach an inst port, and move_connection then carries the net and its inversion
 * mark across. The order of work is to create a cell beside the old one, reroute onto it by a port
 * map, then remove the old one; replace with a map does the last two steps together. Library cells
 * live outside the adapter: the adder in a static database here, the device cells in the library
 * manager.
 */
#include "dna/dna.h"

#include <cstdio>

#include "gtn/gtn.h"
#include "msg/msg.h"
#include "sgate/sgate.h"
#include "wys/wys.h"

namespace {

// The order matters: reroute uses the position to place select bits after the data bits.
const char* const k_lut_inputs[] = {"DATAA", "DATAB", "DATAC", "DATAD", "DATAE", "DATAF"};

std::string bit_name(const std::string& port, int bit) { return port + "[" + std::to_string(bit) + "]"; }

// The basic type of a primitive cell ("COMB", "DFFE", ...), "" otherwise.
std::string basic_type(const DDM_MODULE* module) {
    DDM_LIBRARY_MANAGER* lib = dms_get_lib_manager();
    // Atoms have no basic type here, so their port names pass through untranslated.
    if (!module || module->is_atom() || !lib->is_lib_cell(module)) return "";
    return lib->get_basic_type(module);
}

// The cell's own port name for an adapter port name.
std::string cell_port_name(const DDM_MODULE* module, const std::string& name) {
    std::string type = basic_type(module);
    if (type == "COMB") {
        if (name == "o") return "out";
        // The index is what stands between the brackets: "a[2]" has 4 characters, so 4 - 3 = 1 is
        // taken from position 2 and the name becomes "in2". The length test refuses an empty
        // "a[]".
        if (name.size() > 3 && name.compare(0, 2, "a[") == 0 && name.back() == ']')
            return "in" + name.substr(2, name.size() - 3);
    }
    if (type == "BUFFER") {
        if (name == "o") return "out";
        if (name == "i") return "in";
    }
    if (type == "MUX21" && name == "o") return "out";
    if (type == "DFFE" && name == "ce") return "ena";
    return name;
}

// The adapter's library of primitives the cell library does not make: the
// one-bit adder with carry in and carry out.
DDM_MODULE* adder_bit_cell() {
    // Made once and never freed, so adder instances can refer to the cell as long as the process
    // runs.
    static DDM_DB* db = new DDM_DB("prima_primitives", DDM_DB::LIBRARY);
    static DDM_MODULE* cell = [] {
        DDM_MODULE* m = DDM_MODULE::allocate(db, "ADD_CARRY", 0, DDM_MODULE::LIB_CELL);
        m->set_sgate_type(CDB_SGATE_OPERATOR_ENUM);
        m->set_sgate_sub_type(CDB_OPER_ADDITION);
        auto bus_port = [&](const char* bus_name, DDM_PORT::DIR_TYPE dir) {
            DDM_PORT_BUS* bus = DDM_PORT_BUS::allocate(m, bus_name, 0, 0);
            // Each port takes the current port count as its position, so the order of the calls
            // below sets the layout: o[0], cout, a[0], b[0], cin.
            bus->set_port(0, DDM_PORT::allocate(m, bit_name(bus_name, 0), m->get_num_ports(), nullptr, dir));
        };
        bus_port("o", DDM_PORT::OUTPUT);
        DDM_PORT::allocate(m, "cout", m->get_num_ports(), nullptr, DDM_PORT::OUTPUT);
        bus_port("a", DDM_PORT::INPUT);
        bus_port("b", DDM_PORT::INPUT);
        DDM_PORT::allocate(m, "cin", m->get_num_ports(), nullptr, DDM_PORT::INPUT);
        return m;
    }();
    return cell;
}

// Null for a type name other than these two, which create_wysiwyg passes on to its caller.
DDM_MODULE* device_cell(const std::string& cell_type) {
    DDM_LIBRARY_MANAGER* lib = dms_get_lib_manager();
    using P = DDM_LIBRARY_MANAGER::ATOM_PORT;
    if (cell_type == "LGCELL_COMB") {
        std::vector<P> ports = {{"COMBOUT", DDM_PORT::OUTPUT, 1}};
        for (const char* in : k_lut_inputs) ports.push_back({in, DDM_PORT::INPUT, 1});
        return lib->define_atom_cell(DNA_LGCELL_COMB_MODULE, WYS_TYPE_LGCELL, ports);
    }
    if (cell_type == "FF") {
        std::vector<P> ports = {{"Q", DDM_PORT::OUTPUT, 1}};
        for (const char* in : {"CLK", "D", "CLRN", "SCLR", "ENA", "ALOAD", "SLOAD", "ASDATA"})
            ports.push_back({in, DDM_PORT::INPUT, 1});
        return lib->define_atom_cell(DNA_FF_MODULE, WYS_TYPE_LGCELL + 1, ports);
    }
    return nullptr;
}

// Reuses a ground net the module already has, so repeated ties do not each add one.
DDM_NET* ground_net(DDM_MODULE* module) {
    for (DDM_NET* n : module->find_const_nets())
        if (n->is_ground()) return n;
    DDM_NET* n = DDM_NET::allocate(module, "gnd", true);
    n->set_is_ground(true);
    return n;
}

void move_connection(DDM_INST_PORT* from, DDM_INST_PORT* to, bool keep_source) {
    // A missing port at either end or an unconnected source changes nothing, which lets one port
    // map serve cells that lack some of its ports.
    if (!from || !to || !from->get_net()) return;
    DDM_NET* net = from->get_net();
    bool inverted = from->is_inverted();
    // Letting go before the new port connects means that a moved output never leaves the net with
    // two drivers.
    if (!keep_source) from->disconnect();
    to->connect(net);
    to->set_inverted(inverted);
}

}  // namespace

#define DNA_LUT_INPUT(i) k_lut_inputs[i]

// The carry and sum maps share their three inputs and differ only in the output they move, so one
// adder can be rerouted onto two LUT cells in turn.
const DNA_DDM_ADAPTER::PORT_MAP DNA_DDM_ADAPTER::PORTMAPS::ADDER_CARRYOUT = {
    {{"a[0]", "DATAA"}, {"b[0]", "DATAB"}, {"cin", "DATAC"}}, {{"cout", "COMBOUT"}}, false};
const DNA_DDM_ADAPTER::PORT_MAP DNA_DDM_ADAPTER::PORTMAPS::ADDER_SUMOUT = {
    {{"a[0]", "DATAA"}, {"b[0]", "DATAB"}, {"cin", "DATAC"}}, {{"o[0]", "COMBOUT"}}, false};
const DNA_DDM_ADAPTER::PORT_MAP DNA_DDM_ADAPTER::PORTMAPS::BUFFER = {{{"i", "DATAA"}}, {{"o", "COMBOUT"}}, false};
// Covers up to six inputs; a three-input gate has no a[3] to a[5], so those entries are skipped.
const DNA_DDM_ADAPTER::PORT_MAP DNA_DDM_ADAPTER::PORTMAPS::COMB = {
    {{"a[0]", "DATAA"}, {"a[1]", "DATAB"}, {"a[2]", "DATAC"}, {"a[3]", "DATAD"}, {"a[4]", "DATAE"}, {"a[5]", "DATAF"}},
    {{"o", "COMBOUT"}},
    false};
const DNA_DDM_ADAPTER::PORT_MAP DNA_DDM_ADAPTER::PORTMAPS::DFFE = {{{"clk", "CLK"},
                                                                    {"d", "D"},
                                                                    {"clr", "CLRN"},
                                                                    {"sclr", "SCLR"},
                                                                    {"ce", "ENA"},
                                                                    {"ald", "ALOAD"},
                                                                    {"sld", "SLOAD"},
                                                                    {"adat", "ASDATA"}},
                                                                   {{"q", "Q"}},
                                                                   false};
// The select bits are missing because their place depends on the data width; the true flag makes
// reroute add them. Four data bits and two select bits fill all six LUT inputs.
const DNA_DDM_ADAPTER::PORT_MAP DNA_DDM_ADAPTER::PORTMAPS::MUX = {
    {{"data[0]", "DATAA"}, {"data[1]", "DATAB"}, {"data[2]", "DATAC"}, {"data[3]", "DATAD"}}, {{"o", "COMBOUT"}}, true};
// The data width is fixed at two, so the select can have a fixed place in the map.
const DNA_DDM_ADAPTER::PORT_MAP DNA_DDM_ADAPTER::PORTMAPS::MUX21 = {
    {{"d0", "DATAA"}, {"d1", "DATAB"}, {"sel", "DATAC"}}, {{"o", "COMBOUT"}}, false};
const DNA_DDM_ADAPTER::PORT_MAP DNA_DDM_ADAPTER::PORTMAPS::SELECTOR = {
    {{"data[0]", "DATAA"}, {"data[1]", "DATAB"}, {"data[2]", "DATAC"}}, {{"o", "COMBOUT"}}, true};

std::string DNA_DDM_ADAPTER::get_module_name(const DDM_INSTANCE* inst) const {
    return "MODULE:" + inst->get_module()->get_name();
}

// Counts single ports, so a bus counts once per bit: the one-bit adder has a[0], b[0] and cin,
// which makes 3.
int DNA_DDM_ADAPTER::get_input_size(const DDM_INSTANCE* inst) const {
    int n = 0;
    for (const DDM_PORT* p : inst->get_module()->iter_ports())
        if (p->is_input()) ++n;
    return n;
}

int DNA_DDM_ADAPTER::get_comb_op(const DDM_INSTANCE* inst) const {
    return gtn_has_sgate_sub_type(inst->get_module()) ? gtn_get_sgate_sub_type(inst->get_module()) : 0;
}

// A COMB gate's inputs are the separate ports in0, in1 and so on, so its "a" bus exists only
// through the adapter; get_bus_size treats it the same way.
bool DNA_DDM_ADAPTER::is_bus(const DDM_INSTANCE* inst, const std::string& port) const {
    if (basic_type(inst->get_module()) == "COMB") return port == "a";
    return inst->get_module()->find_port_bus(port) != nullptr;
}

// A plain port answers 1 and a port the cell lacks answers 0, so callers can loop over the result
// without testing first.
int DNA_DDM_ADAPTER::get_bus_size(const DDM_INSTANCE* inst, const std::string& port) const {
    if (basic_type(inst->get_module()) == "COMB") return port == "a" ? get_input_size(inst) : 0;
    const DDM_PORT_BUS* bus = inst->get_module()->find_port_bus(port);
    return bus ? bus->get_size() : (inst->get_module()->find_port(port) ? 1 : 0);
}

// Tries the translated name first, then a bus of that name. A wider bus gives null here and needs
// the overload with a bit.
DDM_INST_PORT* DNA_DDM_ADAPTER::iport(const DDM_INSTANCE* inst, const std::string& port) const {
    const DDM_MODULE* m = inst->get_module();
    if (const DDM_PORT* p = m->find_port(cell_port_name(m, port))) return inst->get_inst_port_for_port(p);
    // A one-bit bus answers to its own name.
    if (const DDM_PORT_BUS* bus = m->find_port_bus(port); bus && bus->get_size() == 1 && bus->members()[0])
        return inst->get_inst_port_for_port(bus->members()[0]);
    return nullptr;
}

// A real bus is indexed after a range check. Without one the bit name is built and translated, so
// bit 1 of a COMB gate's "a" becomes "a[1]" and then "in1".
DDM_INST_PORT* DNA_DDM_ADAPTER::iport(const DDM_INSTANCE* inst, const std::string& port, int bit) const {
    const DDM_MODULE* m = inst->get_module();
    if (const DDM_PORT_BUS* bus = m->find_port_bus(port)) {
        if (bit < 0 || bit >= bus->get_size() || !bus->members()[bit]) return nullptr;
        return inst->get_inst_port_for_port(bus->members()[bit]);
    }
    return iport(inst, bit_name(port, bit));
}

// Takes the module's own port name; adapter names are not translated here.
DDM_PORT* DNA_DDM_ADAPTER::iport(const DDM_MODULE* module, const std::string& port) const {
    return module->find_port(port);
}

std::vector<DDM_INST_PORT*> DNA_DDM_ADAPTER::iports(const DDM_INSTANCE* inst) const { return inst->iter_inst_ports(); }

std::vector<DDM_PORT*> DNA_DDM_ADAPTER::iports(const DDM_MODULE* module) const { return module->iter_ports(); }

// A missing or unconnected port is not constant. The inversion mark is not looked at, so a caller
// that needs the logic value must check it as well.
bool DNA_DDM_ADAPTER::is_const(const DDM_INST_PORT* port) const {
    const DDM_NET* net = port ? port->get_net() : nullptr;
    return net && (net->is_power() || net->is_ground());
}

// Reverses cell_port_name, so "in3" on a COMB gate gives "a[3]". The two must change together, or
// a name given out here would not find its port again.
std::string DNA_DDM_ADAPTER::port_name(const DDM_INST_PORT* port) const {
    std::string name = port->get_name();
    std::string type = basic_type(port->get_inst()->get_module());
    if (type == "COMB") return name == "out" ? "o" : "a[" + name.substr(2) + "]";
    if (type == "BUFFER") return name == "out" ? "o" : "i";
    if (type == "MUX21" && name == "out") return "o";
    if (type == "DFFE" && name == "ena") return "ce";
    return name;
}

void DNA_DDM_ADAPTER::move_fanin(DDM_INST_PORT* from, DDM_INST_PORT* to) const {
    if (!to) return;
    // Only a null from is tied to ground; one that exists but has no net leaves to unchanged.
    if (!from) {
        to->connect(ground_net(to->get_inst()->get_parent()));
        return;
    }
    move_connection(from, to, false);
}

void DNA_DDM_ADAPTER::copy_fanin(const DDM_INST_PORT* from, DDM_INST_PORT* to) const {
    // The cast only fits the shared helper, which does not touch the source connection when
    // keep_source is true.
    move_connection(const_cast<DDM_INST_PORT*>(from), to, true);
}

// The given instance only tells which module gets the new cell; none of its connections are
// copied.
DDM_INSTANCE* DNA_DDM_ADAPTER::create_primitive(const DDM_INSTANCE* inst, const PRIMITIVE_TYPE& type,
                                                const std::string& name, int size1, int size2, int size3,
                                                bool) const {
    DDM_MODULE* parent = inst->get_parent();
    // Handled before the parameters because the adder is a fixed one-bit cell to which the sizes
    // do not apply.
    if (type.kind == "OPER" && type.sub_type == CDB_OPER_ADDITION)
        return DDM_INSTANCE::allocate(parent, adder_bit_cell(), name);
    DDM_PARAM_VALUES params;
    params.set("sgate_subtype", static_cast<unsigned>(type.sub_type));
    if (type.kind == "COMB") {
        params.set("num_inputs", size1);
    } else if (type.kind == "OPER" && (type.sub_type == CDB_OPER_MUX || type.sub_type == CDB_OPER_SELECTOR)) {
        params.set("num_inputs", size1);
        params.set("num_inputs2", size2);
        params.set("num_outputs", size3);
    } else {
        return nullptr;
    }
    return dms_get_lib_manager()->create_prim_instance(DDM_LIBRARY_MANAGER::PRIMITIVE_LIBRARY, parent, name,
                                                       type.kind, params, true, 0);
}

DDM_INSTANCE* DNA_DDM_ADAPTER::create_wysiwyg(const DDM_INSTANCE* inst, const std::string& cell_type,
                                              const std::string& name, bool) const {
    DDM_MODULE* cell = device_cell(cell_type);
    return cell ? DDM_INSTANCE::allocate(inst->get_parent(), cell, name) : nullptr;
}

// Outputs move because a net left on both cells would have two drivers; inputs may be shared, so
// the old cell keeps its own.
void DNA_DDM_ADAPTER::reroute(DDM_INSTANCE* old_inst, DDM_INSTANCE* new_inst, const PORT_MAP& map) const {
    for (const auto& [from, to] : map.inputs) move_connection(iport(old_inst, from), iport(new_inst, to), true);
    if (map.select_after_data) {
        int data = get_bus_size(old_inst, "data");
        int sel = get_bus_size(old_inst, "sel");
        // With two data bits, sel[0] goes to position 2, DATAC; with four it goes to position 4,
        // DATAE. The bound of 6 keeps the index inside k_lut_inputs.
        for (int t = 0; t < sel && data + t < 6; ++t)
            move_connection(iport(old_inst, "sel", t), iport(new_inst, DNA_LUT_INPUT(data + t)), true);
    }
    for (const auto& [from, to] : map.outputs) move_connection(oport(old_inst, from), oport(new_inst, to), false);
}

// The old instance is gone on return, so pointers to it or its ports must not be used again. When
// it has to feed a second cell, call reroute for the first one.
void DNA_DDM_ADAPTER::replace(DDM_INSTANCE* old_inst, DDM_INSTANCE* new_inst, const PORT_MAP& map) const {
    reroute(old_inst, new_inst, map);
    remove(old_inst);
}

// Makes no connections, so whatever the new instance needs from the old one must be moved or
// copied before this call.
void DNA_DDM_ADAPTER::replace(DDM_INSTANCE* old_inst, DDM_INSTANCE*) const { remove(old_inst); }

void DNA_DDM_ADAPTER::remove(DDM_INSTANCE* inst) const {
    // The ports let go of their nets before the instance is freed, so no net is left listing a
    // port of a deleted cell.
    for (DDM_INST_PORT* p : inst->iter_inst_ports()) p->disconnect();
    inst->deallocate();
}
