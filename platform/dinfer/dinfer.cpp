/*
 * Turns multiplexers that feed a flip-flop its own output into flip-flop enables, and counts RAM
 * cells. The enable pass walks the hierarchical modules, collects the DFFE cells of each and hands
 * them one by one to infer_one, which finishes its checks before it changes a connection. A
 * flip-flop that fails a check stays as it was. The RAM pass only reads the database.
 */
#include "dinfer/dinfer.h"

#include <vector>

#include "ddm/ddm.h"
#include "sgate/sgate.h"

namespace {

// Inst port indices of the primitive cells (as the front end makes them).
enum { DFF_Q = 0, DFF_D = 1, DFF_EN = 5, DFF_ALOAD = 7 };
enum { MUX_Y = 0, MUX_A = 1, MUX_B = 2, MUX_S = 3 };

// The port count keeps the fixed indices above in range: a DFFE needs at least 8 inst ports
// because DFF_ALOAD is 7.
bool is_cell(const DDM_INSTANCE* inst, int sgate_type, const char* name, uint32_t ports) {
    const DDM_MODULE* m = inst->get_module();
    return m && !m->is_hierarchy() && m->get_sgate_type() == sgate_type && m->get_name() == name &&
           inst->num_inst_ports() >= ports;
}

bool connected(const DDM_INST_PORT* p) { return p && p->get_net(); }

// The one inst port that drives net (null when a module port or more than
// one inst port drives it, or none does).
DDM_INST_PORT* only_driver(const DDM_NET* net) {
    if (!net) return nullptr;
    // A module port that is not an output can drive the net from outside, so no inner driver is
    // the only one.
    for (size_t k = 0; k < net->num_ports(); ++k)
        if (!net->port_at(k)->is_output()) return nullptr;
    DDM_INST_PORT* driver = nullptr;
    for (DDM_INST_PORT* ip : net->inst_ports()) {
        if (ip->is_input()) continue;
        if (driver) return nullptr;
        driver = ip;
    }
    return driver;
}

// Whether anything but the multiplexer's own output uses net.
bool read_elsewhere(const DDM_NET* net, const DDM_INST_PORT* output) {
    if (net->num_ports() != 0) return true;
    for (const DDM_INST_PORT* ip : net->inst_ports())
        if (ip != output) return true;
    return false;
}

bool infer_one(DDM_INSTANCE* ff) {
    std::vector<DDM_INST_PORT*> f = ff->iter_inst_ports();
    DDM_INST_PORT* q = f[DFF_Q];
    DDM_INST_PORT* d = f[DFF_D];
    if (connected(f[DFF_EN]) || connected(f[DFF_ALOAD]) || !connected(q) || !connected(d) || q->is_inverted() ||
        d->is_inverted())
        return false;
    DDM_INST_PORT* y = only_driver(d->get_net());
    if (!y || y->get_index() != MUX_Y || y->is_inverted()) return false;
    DDM_INSTANCE* mux = y->get_inst();
    if (!is_cell(mux, CDB_SGATE_MUX_ENUM, "MUX21", 4)) return false;
    std::vector<DDM_INST_PORT*> m = mux->iter_inst_ports();
    DDM_INST_PORT* a = m[MUX_A];
    DDM_INST_PORT* b = m[MUX_B];
    DDM_INST_PORT* s = m[MUX_S];
    if (!connected(a) || !connected(b) || !connected(s)) return false;
    auto feedback = [&](const DDM_INST_PORT* side) { return side->get_net() == q->get_net() && !side->is_inverted(); };
    DDM_INST_PORT* data = nullptr;
    // With Q on A the flip-flop loads when the select is 1, so the select serves as it is; with Q
    // on B it loads at 0 and the mark flips. An inverted select with Q on B therefore ends as a
    // plain enable.
    bool enable_inverted = s->is_inverted();
    if (feedback(a) && !feedback(b)) {
        data = b;
    } else if (feedback(b) && !feedback(a)) {
        data = a;
        enable_inverted = !enable_inverted;
    } else {
        return false;
    }
    // Kept before D moves, since d->get_net() gives the data net afterwards.
    DDM_NET* mux_out = d->get_net();
    d->connect(data->get_net());
    d->set_inverted(data->is_inverted());
    f[DFF_EN]->connect(s->get_net());
    f[DFF_EN]->set_inverted(enable_inverted);
    // D has already left this net, so a remaining reader, such as a second flip-flop behind the
    // same multiplexer, keeps the cell.
    if (!read_elsewhere(mux_out, y)) {
        for (DDM_INST_PORT* p : m) p->disconnect();
        mux->deallocate();
    }
    return true;
}

}  // namespace

size_t dopt_infer_clk_ena(DDM_DB* db) {
    size_t count = 0;
    if (!db) return 0;
    for (DDM_MODULE* module : db->iter_modules()) {
        if (!module->is_hierarchy()) continue;
        // Collected first because infer_one may delete instances of this module.
        std::vector<DDM_INSTANCE*> flops;
        for (DDM_INSTANCE* inst : module->iter_instances())
            if (is_cell(inst, CDB_SGATE_DFF_ENUM, "DFFE", DFF_ALOAD + 1)) flops.push_back(inst);
        for (DDM_INSTANCE* ff : flops) count += infer_one(ff);
    }
    return count;
}

size_t dinfer_infer_ram_blocks(DDM_DB* db) {
    size_t rams = 0;
    if (!db) return 0;
    for (DDM_MODULE* m : db->iter_modules())
        for (DDM_INSTANCE* inst : m->iter_instances()) {
            const DDM_MODULE* cell = inst->get_module();
            rams += cell && !cell->is_hierarchy() && cell->get_sgate_type() == CDB_SGATE_SYNCHRONOUS_RAM_ENUM;
        }
    return rams;
}
