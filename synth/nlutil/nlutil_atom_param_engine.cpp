// The LUT and register atoms of the synthesis engines seen as the family's
// own logic cell and flip-flop. For the length of one call an atom becomes
// an instance of the family's cell in a scratch design model (its mask or
// power-up as the cell's parameters, its inputs wired as the atom's terms
// are: one net per distinct source, constants on the power and ground
// nets, an output net on the cell's output), goes through this library's
// per-type processing and post-processing onto a scratch node, and takes
// back what the node then holds: the LUT mask and the power-up value. An
// atom whose parameters the cell refuses stays as it is and is refused.
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "atom/atom.h"
#include "atom/atom_kinds.h"
#include "dev/dev.h"
#include "gen/gen.h"
#include "hdb/hdb.h"
#include "msg/msg.h"
#include "nlutil_atom_param.h"
#include "sgate/sgate.h"
#include "synth_nlutil.h"
#include "wys/wys.h"
#include "wys/wys_params.h"

namespace {

// One port of a scratch cell: name, port type, input or output.
struct PORT {
    const char* name;
    int type;
    bool output;
};

// The logic cells: six data inputs and one output. The adaptive cell (type
// 9) names its further inputs and outputs, which stay open.
const std::vector<PORT> k_lut_ports = {{"dataa", WYS_PORT_DATAA, false},     {"datab", WYS_PORT_DATAB, false},
                                       {"datac", WYS_PORT_DATAC, false},     {"datad", WYS_PORT_DATAD, false},
                                       {"datae", WYS_PORT_DATAE, false},     {"dataf", WYS_PORT_DATAF, false},
                                       {"combout", WYS_OPORT_COMBOUT, true}};
const std::vector<PORT> k_adaptive_ports = {
    {"dataa", 12, false}, {"datab", 13, false},  {"datac", 14, false},   {"datad", 15, false},  {"datae", 16, false},
    {"dataf", 17, false}, {"datag", 18, false},  {"sharein", 273, false}, {"combout", 9, true}, {"sumout", 8, true},
    {"cout", 0, true},    {"shareout", 256, true}};
// The register cell, in the one numbering of wys.h.
const std::vector<PORT> k_ff_ports = {
    {"d", WYS_PORT_FF_D, false},           {"clk", WYS_PORT_FF_CLK, false},     {"ena", WYS_PORT_FF_ENA, false},
    {"clrn", WYS_PORT_FF_CLRN, false},     {"prn", WYS_PORT_FF_PRN, false},     {"asdata", WYS_PORT_FF_ASDATA, false},
    {"aload", WYS_PORT_FF_ALOAD, false},   {"sclr", WYS_PORT_FF_SCLR, false},   {"sload", WYS_PORT_FF_SLOAD, false},
    {"q", WYS_OPORT_Q, true}};

// The atom's input of each register-cell port that it has.
struct FF_WIRE {
    int cell_port;
    uint16_t atom_port;
};
constexpr FF_WIRE k_ff_wires[] = {{WYS_PORT_FF_D, CDB_ATOM_PORT_D},       {WYS_PORT_FF_CLK, CDB_ATOM_PORT_CLK},
                                  {WYS_PORT_FF_ENA, CDB_ATOM_PORT_ENA},   {WYS_PORT_FF_CLRN, CDB_ATOM_PORT_CLRN},
                                  {WYS_PORT_FF_PRN, CDB_ATOM_PORT_PRN},   {WYS_PORT_FF_SCLR, CDB_ATOM_PORT_SCLR}};

struct CELL_KIND {
    CDB_WYSIWYG_TYPE type;
    const char* name;  // the name it is registered under when the registry lacks it
    const std::vector<PORT>* ports;
};

// A family's logic cell and flip-flop (by base family).
struct FAMILY_CELLS {
    DEV_FAMILY_ENUM family;
    CELL_KIND lut;
    CELL_KIND ff;
};

const FAMILY_CELLS k_families[] = {
    {DEV_FAMILY_FENWYR, {WYS_TYPE_LGCELL, "LGCELL", &k_lut_ports}, {WYS_TYPE_FFCELL, "FFCELL", &k_ff_ports}},
    {DEV_FAMILY_OMBREL, {71, "tv_ombrel_logic_module", &k_lut_ports}, {73, "tv_ombrel_ff", &k_ff_ports}},
    {DEV_FAMILY_DRAVIK, {9, "tv_dravik_lgcell_comb", &k_adaptive_ports}, {37, "tv_dravik_ff", &k_ff_ports}},
};

const FAMILY_CELLS* family_cells(const std::string& family) {
    for (const DEV_FAMILY_INFO& info : dev_family_table()) {
        if (gen_stricmp(info.user_name, family.c_str()) != 0 && gen_stricmp(info.debug_name, family.c_str()) != 0)
            continue;
        for (const FAMILY_CELLS& c : k_families)
            if (c.family == info.base_family) return &c;
    }
    return nullptr;
}

// Atom types of the cells registered here (port names are looked up by
// atom type): this base plus the WYSIWYG type.
constexpr int k_atom_type_base = 3000;

// The cell in the registry, with the ports the scratch instance has; one
// registered by the device description keeps its own table.
void register_cell(const CELL_KIND& k) {
    if (WYS_INFO::find(k.type)) return;
    wys_register_device_cells();
    if (WYS_INFO::find(k.type)) return;
    WYS_PRIMITIVE prim;
    prim.name = k.name;
    prim.wysiwyg_type = k.type;
    prim.atom_type = k_atom_type_base + k.type;
    for (const PORT& p : *k.ports)
        if (!p.output) prim.input_port_names[p.type] = p.name;
    WYS_INFO::register_primitive(prim);
    for (const PORT& p : *k.ports)
        if (p.output) WYS_INFO::register_output_port_name(k.type, p.type, p.name);
}

// A design model holding one cell: the cell's module and ports and the
// module that holds its instance are made once per cell kind; each atom gets
// an instance of its own, which goes, with every net of the holder, when the
// atom is done, so that each atom meets the model as a new one.
class SCRATCH {
public:
    explicit SCRATCH(const CELL_KIND& k) : m_kind(k) {
        m_db = std::make_unique<DDM_DB>("nlutil_engine_atom");
        DDM_MODULE* top = DDM_MODULE::allocate(m_db.get(), "top");
        m_db->set_top_module(top);
        m_cell = DDM_MODULE::allocate(m_db.get(), WYS_INFO::get_string_name(k.type), 0, DDM_MODULE::ATOM);
        m_cell->set_sgate_type(CDB_SGATE_WYSIWYG_ENUM);
        for (const PORT& p : *k.ports)
            DDM_PORT::allocate(m_cell, port_name(k.type, p), m_cell->get_num_ports(), nullptr,
                               p.output ? DDM_PORT::OUTPUT : DDM_PORT::INPUT);
        m_parent = DDM_MODULE::allocate(m_db.get(), "holder");
        DDM_INSTANCE::allocate(top, m_parent, "h");
    }

    // The instance for one atom (the former one, if any, goes first).
    DDM_INSTANCE* start(const std::string& name) {
        finish();
        ++m_uses;
        m_inst = DDM_INSTANCE::allocate(m_parent, m_cell, name.empty() ? "cell" : name);
        return m_inst;
    }

    void finish() {
        if (!m_inst) return;
        m_inst->deallocate();
        m_inst = nullptr;
        // Gathered first: the holder's net list is squeezed only when no
        // walk of it is under way, and its dead places would pile up.
        std::vector<DDM_NET*> nets;
        for (DDM_NET* n : m_parent->iter_nets()) nets.push_back(n);
        for (DDM_NET* n : nets) n->deallocate();
        m_nets.clear();
    }

    // Names the database keeps grow with each atom: a model that has
    // served this many is made anew.
    bool worn() const { return m_uses >= 4096; }
    const CELL_KIND& kind() const { return m_kind; }

    DDM_INSTANCE* inst() const { return m_inst; }
    HDB_NAMESPACE* cap() { return &m_cap; }
    HDB_NAMESPACE* flat() { return &m_flat; }

    // The port of a port type (the instance's ports are the cell's, in its order).
    DDM_INST_PORT* port(int type, bool output) const {
        for (size_t i = 0; i < m_kind.ports->size(); ++i) {
            const PORT& p = (*m_kind.ports)[i];
            if (p.type == type && p.output == output) return m_inst->get_inst_port_by_index(static_cast<uint32_t>(i));
        }
        return nullptr;
    }

    // Connects the port as the atom's term is: its source's net.
    void wire(DDM_INST_PORT* ip, const CDB_ATOM_ITERM* term) {
        if (ip && term && term->get_source()) ip->connect(nlutil_get_atom_source_net(m_parent, m_nets, term));
    }
    void drive(DDM_INST_PORT* ip) {
        if (ip) ip->connect(DDM_NET::allocate(m_parent, "out"));
    }

private:
    static std::string port_name(CDB_WYSIWYG_TYPE type, const PORT& p) {
        std::string name = p.output ? WYS_INFO::get_output_port_name(type, p.type)
                                    : WYS_INFO::get_input_port_name(type, p.type);
        return name.empty() ? p.name : name;
    }

    const CELL_KIND& m_kind;
    std::unique_ptr<DDM_DB> m_db;
    DDM_MODULE* m_cell = nullptr;
    DDM_MODULE* m_parent = nullptr;
    DDM_INSTANCE* m_inst = nullptr;
    NLUTIL_ATOM_SOURCE_NETS m_nets;
    HDB_NAMESPACE m_cap, m_flat;
    int m_uses = 0;
};

const CDB_ATOM_ITERM* atom_input(const CDB_ATOM_NODE& atom, uint16_t port, uint16_t index = 0) {
    for (const auto& t : atom.iterms())
        if (t->get_port_type() == port && t->get_port_index() == index) return t;
    return nullptr;
}

// The LUT's 2^K-bit mask repeated over six inputs: the inputs it does not
// have change nothing.
uint64_t six_input_mask(uint64_t mask, int inputs) {
    for (int k = inputs; k < CDB_ATOM_LUT_MAX_INPUTS; ++k) mask |= mask << (1u << k);
    return mask;
}

uint64_t low_bits(int inputs) { return inputs >= 6 ? ~0ull : (1ull << (1u << inputs)) - 1; }

std::string hex16(uint64_t v) {
    static const char digits[] = "0123456789ABCDEF";
    std::string s(16, '0');
    for (int i = 15; i >= 0; --i, v >>= 4) s[static_cast<size_t>(i)] = digits[v & 15];
    return s;
}

std::string atom_name(const CDB_ATOM_NODE& atom) {
    HDB_INSTANCE_NAME* iname = atom.get_instance_name();
    return iname ? iname->get_short_hpath() : std::string();
}

std::mutex& scratch_mutex() {
    static std::mutex m;
    return m;
}

// The scratch model of a cell kind (under scratch_mutex), kept from atom to
// atom. The models stay to the process's end: taken down at exit they would
// reach the model's own statics, which may be gone by then.
SCRATCH& scratch(const CELL_KIND& k) {
    static auto* kept = new std::map<CDB_WYSIWYG_TYPE, std::unique_ptr<SCRATCH>>;
    std::unique_ptr<SCRATCH>& s = (*kept)[k.type];
    if (s && (&s->kind() != &k || s->worn())) s.reset();
    if (!s) s = std::make_unique<SCRATCH>(k);
    return *s;
}

bool run(SCRATCH& s, CDB_SGATE_WYSIWYG& node) {
    NLUTIL_ATOM_PARAM_PROCESSING p;
    bool ok = p.process_parameters(s.inst());
    ok = p.post_process_parameters(s.inst(), &node, s.cap(), s.flat()) && ok;
    s.finish();
    return ok;
}

bool process_lut(CDB_ATOM_NODE& atom, const CELL_KIND& k) {
    int inputs = static_cast<int>(atom.iterms().size());
    std::optional<uint64_t> mask =
        cdb_atom_lut_mask_parse(cdb_atom_parameter(atom, CDB_ATOM_PARAM_LUT_MASK).value_or(""), inputs);
    SCRATCH& s = scratch(k);
    s.start(atom_name(atom));
    // A mask the atom's own text does not give reaches the cell as it is,
    // and the cell's processing judges it.
    s.inst()->set_param(WYS_DV_LGCELL_LUT_MASK,
                        mask ? hex16(six_input_mask(*mask, inputs)) : cdb_atom_parameter(atom, CDB_ATOM_PARAM_LUT_MASK).value_or(""));
    for (int i = 0; i < inputs && i < CDB_ATOM_LUT_MAX_INPUTS; ++i)
        s.wire(s.port(WYS_PORT_DATAA + i, false), atom_input(atom, CDB_ATOM_PORT_DATA, static_cast<uint16_t>(i)));
    s.drive(s.port(k.type == 9 ? 9 : WYS_OPORT_COMBOUT, true));
    CDB_SGATE_WYSIWYG node(nullptr, k.type);
    if (mask) node.set_lutmask(CDB_LUTMASK(six_input_mask(*mask, inputs)));
    if (!run(s, node)) return false;
    uint64_t kept = node.get_lutmask().imask() & low_bits(inputs);
    if (!mask || kept != *mask) cdb_atom_set_parameter(atom, CDB_ATOM_PARAM_LUT_MASK, cdb_atom_lut_mask_text(kept, inputs));
    return true;
}

bool process_ff(CDB_ATOM_NODE& atom, const CELL_KIND& k) {
    SCRATCH& s = scratch(k);
    s.start(atom_name(atom));
    // "dont_care" is no power-up value of the cell: the parameter is left out.
    std::string power_up = cdb_atom_parameter(atom, CDB_ATOM_PARAM_POWER_UP).value_or("dont_care");
    if (gen_stricmp(power_up.c_str(), "dont_care") != 0) s.inst()->set_param(WYS_DV_IO_POWER_UP, power_up);
    for (const FF_WIRE& w : k_ff_wires) s.wire(s.port(w.cell_port, false), atom_input(atom, w.atom_port));
    s.drive(s.port(WYS_OPORT_Q, true));
    CDB_SGATE_WYSIWYG node(nullptr, k.type);
    if (!run(s, node)) return false;
    if (node.is_power_up_given())
        cdb_atom_set_parameter(atom, CDB_ATOM_PARAM_POWER_UP, node.is_power_up_high() ? WYS_DV_HIGH : WYS_DV_LOW);
    return true;
}

std::string first_new_error(int errors_before) {
    MSG_REPORT* report = msg_get_default_report();
    int seen = 0;
    for (const MSG_RECORD& r : report->records()) {
        if (r.type != MSG_POST_TYPE_ERROR) continue;
        if (seen++ >= errors_before) return r.text;
    }
    return "its parameters are illegal";
}

}  // namespace

bool nlutil_process_engine_cell_atom(CDB_ATOM_NODE& atom, const std::string& family, std::string* error) {
    const bool lut = atom.get_atom_type() == CDB_ATOM_LGCELL_LUT;
    if (!lut && atom.get_atom_type() != CDB_ATOM_LGCELL_FF) return true;
    // A constant (a LUT of no inputs) is no cell.
    if (lut && atom.iterms().empty()) return true;
    std::lock_guard<std::mutex> lock(scratch_mutex());
    // The family's cells, looked up again only when the family changes
    // (every atom of a netlist asks for the same one).
    static auto* looked_up = new std::pair<std::string, const FAMILY_CELLS*>;
    if (looked_up->first != family || looked_up->first.empty()) *looked_up = {family, family_cells(family)};
    const FAMILY_CELLS* cells = looked_up->second;
    if (!cells) return true;  // the family has no cell of its own to check against
    const CELL_KIND& kind = lut ? cells->lut : cells->ff;
    register_cell(kind);
    const int errors_before = msg_get_default_report()->get_msg_count(MSG_POST_TYPE_ERROR);
    if (lut ? process_lut(atom, kind) : process_ff(atom, kind)) return true;
    if (error) *error = first_new_error(errors_before);
    return false;
}

DDM_NET* nlutil_get_atom_source_net(DDM_MODULE* parent, NLUTIL_ATOM_SOURCE_NETS& nets,
                                    const CDB_ATOM_ITERM* term) {
    // No source reads 0; a constant driver, or a LUT of no inputs, is its
    // constant.
    const CDB_ATOM_OTERM* source = term->get_source();
    const CDB_ATOM_NODE* owner = source ? source->get_owner() : nullptr;
    if (!owner || cdb_atom_is_constant(owner->get_atom_type()) ||
        (owner->get_atom_type() == CDB_ATOM_LGCELL_LUT && owner->iterms().empty())) {
        bool value = owner && (owner->get_atom_type() == CDB_ATOM_VCC ||
                               cdb_atom_parameter(*owner, CDB_ATOM_PARAM_LUT_MASK).value_or("0") == "1");
        return nlutil_get_or_create_constant_net(parent, value != term->is_inverted());
    }
    auto key = std::make_pair(source, term->is_inverted());
    auto it = nets.find(key);
    if (it != nets.end()) return it->second;
    DDM_NET* net = DDM_NET::allocate(parent, "n" + std::to_string(nets.size()));
    nets.emplace(key, net);
    return net;
}
