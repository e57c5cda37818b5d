// Registers read into their normal form.
#include "sgate/sgate_register_form.h"

#include <iterator>
#include <string>

#include "gen/gen.h"
#include "wys/wys.h"

namespace {

bool is_control(SGATE_REGISTER_ROLE r) {
    switch (r) {
    case SGATE_REGISTER_ACLR:
    case SGATE_REGISTER_ASET:
    case SGATE_REGISTER_ALOAD:
    case SGATE_REGISTER_SCLR:
    case SGATE_REGISTER_SSET:
    case SGATE_REGISTER_SLOAD: return true;
    default: return false;
    }
}

SGATE_POWER_UP power_up_of(bool high, bool dont_care) {
    return high ? SGATE_POWER_UP::HIGH : dont_care ? SGATE_POWER_UP::DONT_CARE : SGATE_POWER_UP::LOW;
}

// DFF and STATE nodes: inputs D, CLK, ENA, CLRN, PRN in that order.
void read_gate_register(const CDB_SGATE_DFF& ff, SGATE_REGISTER_FORM* form) {
    constexpr SGATE_REGISTER_ROLE ROLES[] = {SGATE_REGISTER_D, SGATE_REGISTER_CLK, SGATE_REGISTER_ENA,
                                             SGATE_REGISTER_ACLR, SGATE_REGISTER_ASET};
    for (uint32_t k = 0; k < std::size(ROLES) && k < ff.num_iterms(); ++k) (*form)[ROLES[k]].term = ff.get_iterm(k);
    form->q = ff.get_oterm(0);
    form->power_up = power_up_of(ff.is_power_up_high(), ff.is_power_up_dc());
}

// The register cell's inputs by role (wys.h: FFCELL): one load-data input
// serves the asynchronous and the synchronous load.
struct CELL_PORT {
    SGATE_REGISTER_ROLE role;
    int port;
};
constexpr CELL_PORT CELL_PORTS[] = {
    {SGATE_REGISTER_D, WYS_PORT_FF_D},         {SGATE_REGISTER_CLK, WYS_PORT_FF_CLK},
    {SGATE_REGISTER_ENA, WYS_PORT_FF_ENA},     {SGATE_REGISTER_ACLR, WYS_PORT_FF_CLRN},
    {SGATE_REGISTER_ASET, WYS_PORT_FF_PRN},    {SGATE_REGISTER_ALOAD, WYS_PORT_FF_ALOAD},
    {SGATE_REGISTER_ADATA, WYS_PORT_FF_ASDATA}, {SGATE_REGISTER_SCLR, WYS_PORT_FF_SCLR},
    {SGATE_REGISTER_SLOAD, WYS_PORT_FF_SLOAD}, {SGATE_REGISTER_SDATA, WYS_PORT_FF_ASDATA},
};

// The device's register cell: its inputs by port type, any of them missing;
// an input left open takes the cell's default, which is inactive. An input
// whose only connection is the parent input it stands for is used.
void read_register_cell(const CDB_SGATE_WYSIWYG& cell, SGATE_REGISTER_FORM* form) {
    for (const CELL_PORT& p : CELL_PORTS) {
        CDB_SGATE_ITERM* t = cell.get_iterm_by_type(static_cast<uint16_t>(p.port));
        const CDB_SGATE_ITERM* outside = t ? t->get_parent_input() : nullptr;
        const bool used = t && (t->is_connected() || (outside && outside->is_connected()));
        (*form)[p.role].term = used ? t : nullptr;
    }
    form->q = cell.get_oterm_by_type(WYS_OPORT_Q);
    if (!form->q) form->q = cell.get_oterm(0);
    form->power_up = power_up_of(cell.is_power_up_high(), cell.is_power_up_dc());
}

struct POWER_UP_NAME {
    SGATE_POWER_UP value;
    const char* name;
};
constexpr POWER_UP_NAME POWER_UP_NAMES[] = {
    {SGATE_POWER_UP::LOW, "low"}, {SGATE_POWER_UP::HIGH, "high"}, {SGATE_POWER_UP::DONT_CARE, "dont_care"}};

}  // namespace

bool SGATE_REGISTER_FORM::absent_level(SGATE_REGISTER_ROLE r) const {
    if (r == SGATE_REGISTER_ENA) return true;
    return is_control(r) && inputs[r].active_low;
}

bool sgate_read_register(const CDB_SGATE_NODE& node, SGATE_REGISTER_FORM* form) {
    SGATE_REGISTER_FORM f;
    CDB_SGATE_TYPE type = node.get_sgate_type();
    if (type == CDB_SGATE_DFF_ENUM || type == CDB_SGATE_STATE_ENUM) {
        read_gate_register(static_cast<const CDB_SGATE_DFF&>(node), &f);
    } else if (type == CDB_SGATE_WYSIWYG_ENUM &&
               static_cast<const CDB_SGATE_WYSIWYG&>(node).get_wysiwyg_type() == WYS_TYPE_FFCELL) {
        read_register_cell(static_cast<const CDB_SGATE_WYSIWYG&>(node), &f);
    } else {
        return false;
    }
    // Both kinds clear and preset while their input is 0.
    f[SGATE_REGISTER_ACLR].active_low = true;
    f[SGATE_REGISTER_ASET].active_low = true;
    *form = f;
    return true;
}

int sgate_register_cell_port(SGATE_REGISTER_ROLE role, bool* active_low) {
    if (active_low) *active_low = role == SGATE_REGISTER_ACLR || role == SGATE_REGISTER_ASET;
    for (const CELL_PORT& p : CELL_PORTS)
        if (p.role == role) return p.port;
    return -1;
}

int sgate_register_cell_output() { return WYS_OPORT_Q; }

CDB_WYSIWYG_TYPE sgate_register_cell_type() { return WYS_TYPE_FFCELL; }

const char* sgate_power_up_name(SGATE_POWER_UP p) {
    for (const POWER_UP_NAME& n : POWER_UP_NAMES)
        if (n.value == p) return n.name;
    return "low";
}

bool sgate_power_up_from_name(std::string_view name, SGATE_POWER_UP* p) {
    for (const POWER_UP_NAME& n : POWER_UP_NAMES) {
        if (gen_stricmp(std::string(name), n.name) != 0) continue;
        *p = n.value;
        return true;
    }
    return false;
}
