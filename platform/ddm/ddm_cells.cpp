// The library manager's primitive cells. A cell is a module of the library
// database made once per (basic type, parameter values); its ports follow a
// fixed layout per basic type, given by the table below.
#include <algorithm>
#include <map>
#include <sstream>

#include "ddm/ddm.h"
#include "msg/msg.h"
#include "sgate/sgate.h"

namespace {

// Largest word an operator cell takes on one bus.
constexpr long long k_max_bus_width = 4096;

// The position of an entry in CELL_SHAPE::ports becomes the port's index in the cell, so
// reordering entries changes the interface of the cell and the defaults kept beside it.
struct PORT_SPEC {
    std::string name;
    int dir;
    int def;  // value an unconnected input reads: 0, 1, -1 none
    std::string bus;  // member of this port bus ("" none)
    int bus_index = 0;
};

// Filled by a shape function and read by get_cell. Each bus named by a port must also stand in
// buses with a width above that port's bus_index; sub_type counts only when has_sub_type is set.
struct CELL_SHAPE {
    int gate_type = 0;
    bool has_sub_type = false;
    int sub_type = 0;
    std::vector<PORT_SPEC> ports;
    std::vector<std::pair<std::string, int>> buses;  // name, width
    std::vector<std::pair<std::string, int>> int_props;
};

// The type of def matters as well as its value: get_cell stores the parameter as unsigned when def
// is unsigned and as int otherwise, so 0u and 0 are different declarations.
struct PARAM_DECL {
    const char* name;
    DDM_PARAM_VALUE def;
};

// The order of params is a contract with shape, which reads the k-th declared parameter as p[k].
// Inserting one in the middle shifts the indexes the shape function uses, and also changes the
// cell's key and name.
struct CELL_DEF {
    const char* basic_type;
    std::vector<PARAM_DECL> params;
    bool (*shape)(const std::vector<long long>& p, CELL_SHAPE& out, std::string& error);
};

// The first num_outputs names become outputs without a default, the rest inputs that take the
// defaults in turn; an input beyond the end of the defaults gets -1. With 2 outputs and defaults
// {0, 0}, sout and cout get -1 while sin and cin get 0.
void fixed_ports(CELL_SHAPE& s, std::initializer_list<std::pair<const char*, int>> outs_then_ins,
                 size_t num_outputs, std::initializer_list<int> defaults) {
    size_t k = 0;
    auto d = defaults.begin();
    for (auto& [name, def_unused] : outs_then_ins) {
        (void)def_unused;
        bool out = k < num_outputs;
        int def = -1;
        if (!out && d != defaults.end()) def = *d++;
        s.ports.push_back({name, out ? DDM_PORT::OUTPUT : DDM_PORT::INPUT, def, "", 0});
        ++k;
    }
}

// Records the bus and its member ports together, which lets get_cell find a bus for each member.
// Width 3 of "a" gives a[0], a[1] and a[2]. Callers skip a width of 0, since the bus is later
// allocated with the range 0 to width - 1.
void add_bus(CELL_SHAPE& s, const std::string& name, int width, int dir, int def) {
    s.buses.emplace_back(name, width);
    for (int k = 0; k < width; ++k)
        s.ports.push_back({name + "[" + std::to_string(k) + "]", dir, def, name, k});
}

bool shape_comb(const std::vector<long long>& p, CELL_SHAPE& s, std::string& error) {
    if (p[0] > 4) return error = "COMB sub-type " + std::to_string(p[0]) + " is not a COMB type", false;
    // With the single output, 65534 inputs make 65535 ports, the same ceiling that shape_oper
    // applies.
    if (p[1] < 0 || p[1] > 65534) return error = "COMB input count out of range", false;
    s.gate_type = CDB_SGATE_COMB_ENUM;
    s.has_sub_type = true;
    s.sub_type = static_cast<int>(p[0]);
    s.ports.push_back({"out", DDM_PORT::OUTPUT, -1, "", 0});
    for (long long k = 0; k < p[1]; ++k) s.ports.push_back({"in" + std::to_string(k), DDM_PORT::INPUT, 0, "", 0});
    // The output takes index 0, so the inputs start at index 1, which is what input_left_index
    // records.
    s.int_props = {{"GTN:LIB:num_inputs", static_cast<int>(p[1])}, {"GTN:LIB:input_left_index", 1}};
    return true;
}

bool shape_buffer(const std::vector<long long>& p, CELL_SHAPE& s, std::string&) {
    s.gate_type = CDB_SGATE_BUFFER_ENUM;
    s.has_sub_type = true;
    s.sub_type = static_cast<int>(p[0]);
    fixed_ports(s, {{"out", 0}, {"in", 0}}, 1, {0});
    s.int_props = {{"GTN:LIB:num_inputs", 1}, {"GTN:LIB:input_left_index", 1}};
    return true;
}

bool shape_io_buf(const std::vector<long long>& p, CELL_SHAPE& s, std::string& error) {
    if (p[0] > 1) return error = "IO_BUF sub-type out of range", false;
    s.gate_type = CDB_SGATE_IO_BUF_ENUM;
    s.has_sub_type = true;
    s.sub_type = static_cast<int>(p[0]);
    // An unconnected oe reads 1 while an unconnected in reads 0.
    fixed_ports(s, {{"out", 0}, {"in", 0}, {"oe", 0}}, 1, {0, 1});
    return true;
}

bool shape_carry_sum(const std::vector<long long>&, CELL_SHAPE& s, std::string&) {
    s.gate_type = CDB_SGATE_CARRY_SUM_ENUM;
    fixed_ports(s, {{"sout", 0}, {"cout", 0}, {"sin", 0}, {"cin", 0}}, 2, {0, 0});
    // These are positions in the port list just built: sout 0, cout 1, sin 2, cin 3. They must be
    // changed along with that list.
    s.int_props = {{"GTN:LIB:cin_index", 3}, {"GTN:LIB:cout_index", 1}};
    return true;
}

bool shape_dffe(const std::vector<long long>&, CELL_SHAPE& s, std::string&) {
    s.gate_type = CDB_SGATE_DFF_ENUM;
    // The nine defaults line up with the inputs after q. The fifth belongs to ena, which reads 1
    // when unconnected; the other inputs read 0.
    fixed_ports(s,
                {{"q", 0}, {"d", 0}, {"clk", 0}, {"clr", 0}, {"pre", 0}, {"ena", 0}, {"adat", 0}, {"ald", 0},
                 {"sclr", 0}, {"sld", 0}},
                1, {0, 0, 0, 0, 1, 0, 0, 0, 0});
    return true;
}

bool shape_latch(const std::vector<long long>&, CELL_SHAPE& s, std::string&) {
    s.gate_type = CDB_SGATE_LATCH_ENUM;
    // E2 is the third input and the one that reads 1 when unconnected, so a latch wired with E
    // alone sees a constant 1 there.
    fixed_ports(s, {{"Q", 0}, {"D", 0}, {"E", 0}, {"E2", 0}, {"CLR", 0}, {"PRE", 0}}, 1, {0, 0, 1, 0, 0});
    return true;
}

bool shape_mux21(const std::vector<long long>&, CELL_SHAPE& s, std::string&) {
    s.gate_type = CDB_SGATE_MUX_ENUM;
    fixed_ports(s, {{"out", 0}, {"d0", 0}, {"d1", 0}, {"sel", 0}}, 1, {0, 0, 0});
    return true;
}

// A tri-state bus: one output, one input per driver.
bool shape_tri_bus(const std::vector<long long>& p, CELL_SHAPE& s, std::string& error) {
    if (p[0] < 0 || p[0] > 65534) return error = "TRI_BUS input count out of range", false;
    s.gate_type = CDB_SGATE_TRI_BUS_ENUM;
    s.ports.push_back({"out", DDM_PORT::OUTPUT, -1, "", 0});
    // Unlike the inputs of COMB, an unconnected driver has no default value (-1) rather than
    // reading 0.
    for (long long k = 0; k < p[0]; ++k) s.ports.push_back({"in" + std::to_string(k), DDM_PORT::INPUT, -1, "", 0});
    s.int_props = {{"GTN:LIB:num_inputs", static_cast<int>(p[0])}};
    return true;
}

// Lays out the output bus first and then the inputs, leaving out a bus of width 0. An ADDSUB with
// widths 8, 8 and 8 has o at 0 to 7, a at 8 to 15, b at 16 to 23 and add_sub at 24. The fifth
// parameter, is_signed, is not read here; it only makes signed and unsigned operators separate
// cells.
bool shape_oper(const std::vector<long long>& p, CELL_SHAPE& s, std::string& error) {
    long long sub = p[0], ni = p[1], ni2 = p[2], no = p[3];
    if (sub < 0 || sub > 23) return error = "OPER sub-type " + std::to_string(sub) + " is not an operator", false;
    // The widths are checked as long long before the casts to int below, so an oversized value is
    // reported instead of being cut down.
    for (long long w : {ni, ni2, no})
        if (w < 0 || w > k_max_bus_width)
            return error = "OPER width " + std::to_string(w) + " out of range (0 to " +
                           std::to_string(k_max_bus_width) + ")",
                   false;
    s.gate_type = CDB_SGATE_OPERATOR_ENUM;
    s.has_sub_type = true;
    s.sub_type = static_cast<int>(sub);
    if (no > 0) add_bus(s, "o", static_cast<int>(no), DDM_PORT::OUTPUT, -1);
    if (sub == CDB_OPER_MUX || sub == CDB_OPER_SELECTOR) {
        if (ni > 0) add_bus(s, "sel", static_cast<int>(ni), DDM_PORT::INPUT, 0);
        if (ni2 > 0) add_bus(s, "data", static_cast<int>(ni2), DDM_PORT::INPUT, 0);
    } else if (sub == CDB_OPER_DECODER) {
        // A decoder takes one input bus; num_inputs2 adds no port but still tells cells apart
        // through the key.
        if (ni > 0) add_bus(s, "i", static_cast<int>(ni), DDM_PORT::INPUT, 0);
    } else {
        if (ni > 0) add_bus(s, "a", static_cast<int>(ni), DDM_PORT::INPUT, 0);
        if (ni2 > 0) add_bus(s, "b", static_cast<int>(ni2), DDM_PORT::INPUT, 0);
        // An unconnected add_sub reads 1.
        if (sub == CDB_OPER_ADDSUB) s.ports.push_back({"add_sub", DDM_PORT::INPUT, 1, "", 0});
    }
    if (s.ports.size() > 65535) return error = "OPER has too many ports", false;
    return true;
}

// A synchronous RAM: port A and, when it has data, port B, each with data
// in, address, write enable, clock and byte enables, and data out. A port's
// data and address widths are the wider of its read and write widths.
bool shape_sync_ram(const std::vector<long long>& p, CELL_SHAPE& s, std::string& error) {
    // The first ten parameters are widths: four for port A, four for port B and the two
    // byte-enable masks. The remaining ones do not affect the ports, but they are part of the key,
    // so two RAMs that differ only in block_type are separate cells with the same ports.
    for (size_t k = 0; k < 10; ++k)
        if (p[k] < 0 || p[k] > k_max_bus_width)
            return error = "SYNC_RAM width " + std::to_string(p[k]) + " out of range", false;
    s.gate_type = CDB_SGATE_SYNCHRONOUS_RAM_ENUM;
    for (int port = 0; port < 2; ++port) {
        // Each port has four consecutive widths: read address, write address, read data, write
        // data. Port A starts at p[0] and port B at p[4]. Widths 9, 10, 16 and 8 give a 10-bit
        // address and 16-bit data.
        const long long* w = &p[4 * port];
        const long long data = std::max(w[2], w[3]), addr = std::max(w[0], w[1]);
        // Port B without data adds nothing, even when its address or mask width is set. Port A has
        // no such test and keeps its we and clk.
        if (port == 1 && data == 0) break;
        const std::string pre = port ? "portb" : "";
        if (data > 0) add_bus(s, pre + "dataout", static_cast<int>(data), DDM_PORT::OUTPUT, -1);
        if (data > 0) add_bus(s, pre + "datain", static_cast<int>(data), DDM_PORT::INPUT, 0);
        if (addr > 0) add_bus(s, pre + "address", static_cast<int>(addr), DDM_PORT::INPUT, 0);
        s.ports.push_back({pre + "we", DDM_PORT::INPUT, 0, "", 0});
        s.ports.push_back({pre + "clk", DDM_PORT::INPUT, 0, "", 0});
        // The mask widths follow the eight others, p[8] for port A and p[9] for port B.
        // Unconnected byte enables read 1, unlike the other RAM inputs, which read 0.
        if (p[8 + port] > 0) add_bus(s, pre + "byteena", static_cast<int>(p[8 + port]), DDM_PORT::INPUT, 1);
    }
    return true;
}

// Parameters of a cell that stay with each instance (texts, not part of the
// cell's shape).
bool is_instance_param(const std::string& basic_type, const std::string& name) {
    // get_cell accepts these names although no definition declares them, and leaves them out of
    // the key, so RAMs with different contents share a cell. create_prim_instance then stores the
    // values on the instance.
    return basic_type == "SYNC_RAM" && (name == "mif" || name == "mif_info" || name == "init" || name == "first_address");
}

const std::vector<CELL_DEF>& cell_defs() {
    // Built once on first call and constant afterwards, so the pointers find_def returns into it
    // stay valid.
    static const std::vector<CELL_DEF> defs = {
        {"COMB", {{"sgate_subtype", 0u}, {"num_inputs", 2}}, shape_comb},
        {"BUFFER", {{"sgate_subtype", 0u}}, shape_buffer},
        {"IO_BUF", {{"sgate_subtype", 0u}}, shape_io_buf},
        {"CARRY_SUM", {}, shape_carry_sum},
        {"DFFE", {}, shape_dffe},
        {"LATCH", {}, shape_latch},
        {"MUX21", {}, shape_mux21},
        {"OPER",
         {{"sgate_subtype", 0u}, {"num_inputs", 1}, {"num_inputs2", 0}, {"num_outputs", 1}, {"is_signed", 0}},
         shape_oper},
        {"TRI_BUS", {{"num_inputs", 2}}, shape_tri_bus},
        {"SYNC_RAM",
         {{"width_rd_addr", 0}, {"width_wr_addr", 0}, {"width_rd_data", 0}, {"width_wr_data", 0},
          {"width_rd_addr_b", 0}, {"width_wr_addr_b", 0}, {"width_rd_data_b", 0}, {"width_wr_data_b", 0},
          {"width_en_mask_a", 0}, {"width_en_mask_b", 0}, {"is_dual", 0}, {"block_type", 0}, {"max_depth", 0},
          {"no_rw_check", 0}, {"force_zero", 0}, {"depth_read", 0}, {"depth_write", 0}, {"depth_read_b", 0},
          {"depth_write_b", 0}, {"rd_a_during_wr_a", 0}, {"rd_b_during_wr_b", 0}, {"rd_a_during_wr_b", 0},
          {"rd_b_during_wr_a", 0}},
         shape_sync_ram},
    };
    return defs;
}

const CELL_DEF* find_def(const std::string& name) {
    for (auto& d : cell_defs())
        if (name == d.basic_type) return &d;
    return nullptr;
}

// Accepts the integer alternatives and bool (true gives 1). It fails on other alternatives and on
// an unsigned 64-bit value above INT64_MAX, and then leaves out unchanged.
bool to_integer(const DDM_PARAM_VALUE& v, long long& out) {
    if (auto* u = std::get_if<unsigned>(&v)) return out = *u, true;
    if (auto* i = std::get_if<int>(&v)) return out = *i, true;
    if (auto* l = std::get_if<int64_t>(&v)) return out = *l, true;
    if (auto* ul = std::get_if<uint64_t>(&v))
        return *ul <= static_cast<uint64_t>(INT64_MAX) && (out = static_cast<long long>(*ul), true);
    if (auto* b = std::get_if<bool>(&v)) return out = *b, true;
    return false;
}

}  // namespace

// The modules belong to the two databases, and the maps only index them. info covers both
// primitive and atom cells, so an entry in cells or atoms needs its partner in info, and reset has
// to clear all three together.
struct DDM_LIBRARY_MANAGER::IMPL {
    struct CELL_INFO {
        std::string basic_type;
        DDM_PARAM_VALUES params;
        // Indexed by port index, with one entry for each port of the cell, including outputs (-1).
        std::vector<int8_t> defaults;
    };
    DDM_DB lib_db{"primitive_library", DDM_DB::LIBRARY};
    DDM_DB atom_db{"atom_library", DDM_DB::LIBRARY};
    std::map<std::string, DDM_MODULE*> cells;  // key -> cell
    std::map<const DDM_MODULE*, CELL_INFO> info;
    std::map<std::string, DDM_MODULE*> atoms;
};

DDM_LIBRARY_MANAGER::DDM_LIBRARY_MANAGER() : m_impl(new IMPL()) {}
DDM_LIBRARY_MANAGER::~DDM_LIBRARY_MANAGER() = default;

DDM_LIBRARY_MANAGER* dms_get_lib_manager() {
    // Never destroyed: designs may outlive static destruction order.
    static DDM_LIBRARY_MANAGER* manager = new DDM_LIBRARY_MANAGER();
    return manager;
}

// Decides by the owning database rather than by searching the maps; a null module gives false.
bool DDM_LIBRARY_MANAGER::is_lib_cell(const DDM_MODULE* module) const {
    return module && (module->get_db() == &m_impl->lib_db || module->get_db() == &m_impl->atom_db);
}

// For atoms the answer depends on what define_atom_cell has registered so far. For primitives it
// depends on the table alone, whether or not such a cell has been made yet.
bool DDM_LIBRARY_MANAGER::is_cell_in_lib(int lib_type, const std::string& name) const {
    if (lib_type == ATOM_LIBRARY) return m_impl->atoms.count(name) != 0;
    return find_def(name) != nullptr;
}

// Not a pure lookup for primitives: it asks get_cell for the cell with default parameters, which
// makes that cell on first use. An atom is only looked up and gives null when it was not defined.
DDM_MODULE* DDM_LIBRARY_MANAGER::find_prim_cell(int lib_type, const std::string& name) {
    if (lib_type == ATOM_LIBRARY) {
        auto it = m_impl->atoms.find(name);
        return it == m_impl->atoms.end() ? nullptr : it->second;
    }
    return get_cell(lib_type, name, DDM_PARAM_VALUES());
}

// Resolves the parameters to a key, returns the cell already made for that key, or has the shape
// function lay out a new one. COMB with num_inputs 3 has the key "COMB|0|3" and the cell name
// "COMB_0_3". Failure returns null and fills error when it is given. For atoms the parameters are
// ignored here.
DDM_MODULE* DDM_LIBRARY_MANAGER::get_cell(int lib_type, const std::string& basic_type,
                                          const DDM_PARAM_VALUES& params, std::string* error) {
    std::string err;
    if (lib_type == ATOM_LIBRARY) {
        DDM_MODULE* m = find_prim_cell(lib_type, basic_type);
        if (!m && error) *error = "no atom cell \"" + basic_type + "\"";
        return m;
    }
    const CELL_DEF* def = find_def(basic_type);
    if (!def) {
        if (error) *error = "no primitive cell \"" + basic_type + "\"";
        return nullptr;
    }
    std::vector<long long> values;
    DDM_PARAM_VALUES canonical;
    std::string key = basic_type;
    // Walking the declarations rather than the given values makes the key independent of the
    // caller's order, and a parameter left out gives the same key as its default passed
    // explicitly.
    for (auto& decl : def->params) {
        const DDM_PARAM_VALUE* given = params.find(decl.name);
        DDM_PARAM_VALUE v = given ? *given : decl.def;
        long long x = 0;
        if (!to_integer(v, x)) {
            if (error) *error = std::string("parameter ") + decl.name + " of " + basic_type + " must be a number";
            return nullptr;
        }
        // Keep the declared alternative (unsigned sub-type, int counts).
        if (std::holds_alternative<unsigned>(decl.def)) v = static_cast<unsigned>(x);
        else v = static_cast<int>(x);
        // A parameter declared unsigned reaches the shape function as a signed 32-bit number, so
        // 4294967295 arrives as -1.
        values.push_back(std::holds_alternative<unsigned>(decl.def) ? static_cast<long long>(static_cast<int32_t>(x)) : x);
        canonical.set(decl.name, v);
        // The separator keeps neighbouring values apart: 1 and 12 give "|1|12", 11 and 2 give
        // "|11|2".
        key += "|" + std::to_string(x);
    }
    // Rejects undeclared names before the cache is consulted, so a misspelt parameter fails even
    // when the cell for the remaining values already exists.
    for (auto& p : params.values())
        if (!canonical.find(p.first) && !is_instance_param(basic_type, p.first)) {
            if (error) *error = "cell " + basic_type + " has no parameter " + p.first;
            return nullptr;
        }
    auto it = m_impl->cells.find(key);
    if (it != m_impl->cells.end()) return it->second;

    CELL_SHAPE shape;
    // The shape is checked before anything is allocated, so a rejected parameter set leaves the
    // library database and the maps as they were.
    if (!def->shape(values, shape, err)) {
        if (error) *error = err;
        return nullptr;
    }
    std::string name = basic_type;
    for (size_t k = 0; k < def->params.size(); ++k) name += "_" + std::to_string(values[k]);
    DDM_MODULE* cell = DDM_MODULE::allocate(&m_impl->lib_db, name, static_cast<int>(shape.ports.size()),
                                            DDM_MODULE::LIB_CELL);
    cell->set_entity_name(basic_type);
    cell->set_user_name(basic_type);
    cell->set_sgate_type(shape.gate_type);
    if (shape.has_sub_type) cell->set_sgate_sub_type(shape.sub_type);
    IMPL::CELL_INFO info;
    info.basic_type = basic_type;
    info.params = canonical;
    for (auto& p : canonical.values()) cell->declare_param(p.first, p.second);
    std::map<std::string, DDM_PORT_BUS*> buses;
    // The buses have to exist before the port loop, because each member port is attached to its
    // bus as soon as it is made.
    for (auto& [bus, width] : shape.buses) buses[bus] = DDM_PORT_BUS::allocate(cell, bus, 0, width - 1);
    for (auto& ps : shape.ports) {
        // The current port count serves as the index of the new port, so ports are numbered in
        // shape order and defaults, appended in the same loop, stays aligned with them.
        DDM_PORT* port = DDM_PORT::allocate(cell, ps.name, cell->get_num_ports(), nullptr,
                                            static_cast<DDM_PORT::DIR_TYPE>(ps.dir));
        if (!ps.bus.empty()) buses[ps.bus]->set_port(ps.bus_index, port);
        info.defaults.push_back(static_cast<int8_t>(ps.def));
    }
    for (auto& [prop, value] : shape.int_props) cell->set_property(prop, value);
    // The cell is entered in the maps only once its ports, buses and properties are complete. info
    // is moved from here and must not be read afterwards.
    m_impl->info.emplace(cell, std::move(info));
    m_impl->cells.emplace(key, cell);
    return cell;
}

// Obtains the shared cell first, so a bad type or parameter returns null without leaving an
// instance in the module. The unnamed bool and int arguments have no effect.
DDM_INSTANCE* DDM_LIBRARY_MANAGER::create_prim_instance(int lib_type, DDM_MODULE* module, const std::string& name,
                                                        const std::string& basic_type,
                                                        const DDM_PARAM_VALUES& params, bool, int,
                                                        std::string* error) {
    if (!module) {
        if (error) *error = "no module";
        return nullptr;
    }
    DDM_MODULE* cell = get_cell(lib_type, basic_type, params, error);
    if (!cell) return nullptr;
    DDM_INSTANCE* inst = DDM_INSTANCE::allocate(module, cell, name);
    // The other primitive parameters are already fixed in the chosen cell; only the per-instance
    // texts are copied to the instance.
    for (const auto& [param, value] : params.values())
        if (lib_type != ATOM_LIBRARY && is_instance_param(basic_type, param)) inst->set_param(param, value);
    // An atom cell is one module for every use: its parameter values are the
    // instance's own.
    if (lib_type == ATOM_LIBRARY)
        for (const auto& [param, value] : params.values()) inst->set_param(param, value);
    return inst;
}

// opts.error is written only on failure, so success is to be judged by the returned pointer and
// not by an empty text.
DDM_INSTANCE* DDM_LIBRARY_MANAGER::create_prim_instance(CREATE_OPTS& opts, int lib_type) {
    return create_prim_instance(lib_type, opts.parent, opts.instance_name, opts.cell_name, opts.params, false, 0,
                                &opts.error);
}

// Reads the parameter from the cell with default parameters, making that cell if needed, so for a
// primitive this yields the default from the table. An unknown cell gives null.
const DDM_PARAM_VALUE* DDM_LIBRARY_MANAGER::get_param_attributes(int lib_type, const std::string& cell,
                                                                 const std::string& param) {
    DDM_MODULE* m = find_prim_cell(lib_type, cell);
    return m ? m->find_param(param) : nullptr;
}

// A module without an info entry falls back to its entity name, and null gives an empty string.
std::string DDM_LIBRARY_MANAGER::get_basic_type(const DDM_MODULE* cell) const {
    auto it = m_impl->info.find(cell);
    if (it != m_impl->info.end()) return it->second.basic_type;
    return cell ? cell->get_entity_name() : std::string();
}

// Null means the manager has no entry for the module; an atom cell gives an empty set instead. The
// pointer refers into info and is no longer valid after reset.
const DDM_PARAM_VALUES* DDM_LIBRARY_MANAGER::get_cell_params(const DDM_MODULE* cell) const {
    auto it = m_impl->info.find(cell);
    return it == m_impl->info.end() ? nullptr : &it->second.params;
}

// The result -1 stands for an input without default, an output, an unknown cell and an index out
// of range alike, so callers cannot tell these cases apart.
int DDM_LIBRARY_MANAGER::get_port_default(const DDM_MODULE* cell, int port_index) const {
    auto it = m_impl->info.find(cell);
    if (it == m_impl->info.end() || port_index < 0 || port_index >= static_cast<int>(it->second.defaults.size()))
        return -1;
    return it->second.defaults[port_index];
}

// The first definition of a name wins: a later call returns the existing cell without comparing
// type or ports. Ports a of width 1 and b of width 3 become a, b[0], b[1] and b[2] at indexes 0 to
// 3.
DDM_MODULE* DDM_LIBRARY_MANAGER::define_atom_cell(const std::string& name, int wysiwyg_type,
                                                  const std::vector<ATOM_PORT>& ports) {
    auto it = m_impl->atoms.find(name);
    if (it != m_impl->atoms.end()) return it->second;
    DDM_MODULE* cell = DDM_MODULE::allocate(&m_impl->atom_db, name, 0, DDM_MODULE::ATOM);
    cell->set_sgate_type(CDB_SGATE_WYSIWYG_ENUM);
    cell->set_sgate_sub_type(wysiwyg_type);
    cell->set_property("GTN:APP:is_wysiwyg", true);
    IMPL::CELL_INFO info;
    info.basic_type = name;
    for (auto& p : ports) {
        auto dir = static_cast<DDM_PORT::DIR_TYPE>(p.dir);
        // A width of 1 or less, including 0, makes one plain port with no bus and no index in its
        // name.
        if (p.width <= 1) {
            DDM_PORT::allocate(cell, p.name, cell->get_num_ports(), nullptr, dir);
            info.defaults.push_back(-1);
            continue;
        }
        DDM_PORT_BUS* bus = DDM_PORT_BUS::allocate(cell, p.name, 0, p.width - 1);
        for (int k = 0; k < p.width; ++k) {
            DDM_PORT* port = DDM_PORT::allocate(cell, p.name + "[" + std::to_string(k) + "]",
                                                cell->get_num_ports(), nullptr, dir);
            bus->set_port(k, port);
            // Atom ports have no default, but the entry is still needed so that positions match
            // the port indexes.
            info.defaults.push_back(-1);
        }
    }
    m_impl->info.emplace(cell, std::move(info));
    m_impl->atoms.emplace(name, cell);
    return cell;
}

std::string DDM_LIBRARY_MANAGER::dump() const {
    std::ostringstream os;
    // Lines follow the text order of the keys, not numeric order: "COMB|0|10" comes before
    // "COMB|0|2".
    for (auto& [key, cell] : m_impl->cells)
        os << cell->get_name() << " ports " << cell->get_num_ports() << " instances " << cell->num_instances_of()
           << "\n";
    for (auto& [name, cell] : m_impl->atoms)
        os << "atom " << name << " ports " << cell->get_num_ports() << " instances " << cell->num_instances_of()
           << "\n";
    return os.str();
}

// Deallocates the cells while the maps can still reach them, then empties the maps so the next
// request builds anew. Cell pointers handed out earlier must not be used after this.
void DDM_LIBRARY_MANAGER::reset() {
    for (auto& [key, cell] : m_impl->cells) cell->deallocate();
    for (auto& [name, cell] : m_impl->atoms) cell->deallocate();
    m_impl->cells.clear();
    m_impl->atoms.clear();
    m_impl->info.clear();
}
