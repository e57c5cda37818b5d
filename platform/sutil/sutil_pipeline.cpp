#include "sutil/sutil_pipeline.h"

#include "hdb/hdb.h"
#include "sgate/sgate.h"
#include "sutil/sutil_netlist.h"

namespace {

bool is_flip_flop(const CDB_SGATE_NODE* node) { return node && node->get_sgate_type() == CDB_SGATE_DFF_ENUM; }

// to takes the same connection as from (source with inversion, or constant).
void copy_connection(const CDB_SGATE_ITERM* from, CDB_SGATE_ITERM* to) {
    if (from == nullptr) {
        to->set_vcc();
        return;
    }
    if (CDB_SGATE_OTERM* s = from->get_source()) s->insert_fanout(to, from->is_inverted());
    else if (from->is_gnd()) to->set_gnd();
    else to->set_vcc();
}

// A register clocked and enabled like node, without clear or preset.
CDB_SGATE_DFF* new_register_like(CDB_SGATE_NETLIST* netlist, const CDB_SGATE_NODE* node, int k) {
    HDB_INSTANCE_NAME* base = node->get_instance_name();
    HDB_INSTANCE_NAME* name = base ? base->create_synthesized_name("RTM_" + std::to_string(k), false, true) : nullptr;
    auto* reg = new CDB_SGATE_DFF(name, true);
    reg->set_hierarchy(node->get_hierarchy());
    netlist->add_node(reg, true);
    copy_connection(node->get_iterm(CDB_DFF_CLK), reg->get_iterm(CDB_DFF_CLK));
    copy_connection(node->get_iterm(CDB_DFF_ENA), reg->get_iterm(CDB_DFF_ENA));
    reg->get_iterm(CDB_DFF_CLRN)->set_vcc();
    reg->get_iterm(CDB_DFF_PRN)->set_vcc();
    if (name) reg->get_preferred_oterm()->set_instance_name(name);
    return reg;
}

}  // namespace

std::vector<CDB_SGATE_DFF*> sutil_add_pipeline_registers_before_node(CDB_SGATE_NETLIST* netlist, CDB_SGATE_NODE* node,
                                                                     int count) {
    std::vector<CDB_SGATE_DFF*> regs;
    if (!is_flip_flop(node) || count <= 0) return regs;
    CDB_SGATE_ITERM* d = node->get_iterm(CDB_DFF_D);
    for (int k = 1; k <= count; ++k) {
        CDB_SGATE_DFF* reg = new_register_like(netlist, node, k);
        // The data input's driver now feeds the new register, which feeds the data input.
        sutil_move_fanin(d, reg->get_iterm(CDB_DFF_D));
        reg->get_preferred_oterm()->insert_fanout(d);
        regs.push_back(reg);
    }
    return regs;
}

std::vector<CDB_SGATE_DFF*> sutil_add_pipeline_registers_after_node(CDB_SGATE_NETLIST* netlist, CDB_SGATE_NODE* node,
                                                                    int count) {
    std::vector<CDB_SGATE_DFF*> regs;
    if (!is_flip_flop(node) || count <= 0) return regs;
    CDB_SGATE_OTERM* q = node->get_preferred_oterm();
    for (int k = 1; k <= count; ++k) {
        CDB_SGATE_DFF* reg = new_register_like(netlist, node, k);
        CDB_SGATE_OTERM* out = reg->get_preferred_oterm();
        // The new register takes the loads of the chain's end and is fed by it.
        CDB_SGATE_OTERM* end = regs.empty() ? q : regs.back()->get_preferred_oterm();
        out->adopt_fanouts(end, false);
        end->insert_fanout(reg->get_iterm(CDB_DFF_D));
        regs.push_back(reg);
    }
    return regs;
}

size_t sutil_disconnect_aclrs_on_everything(CDB_SGATE_NETLIST* netlist, bool) {
    size_t removed = 0;
    for (CDB_SGATE_NODE* n : netlist->nodes()) {
        if (!is_flip_flop(n)) continue;
        CDB_SGATE_ITERM* clrn = n->get_iterm(CDB_DFF_CLRN);
        if (clrn == nullptr || clrn->get_source() == nullptr) continue;
        clrn->disconnect_from_source(CDB_CONNECT_STATE_CLEAR_CONSTANT);
        clrn->clear_invert();
        clrn->set_vcc();
        ++removed;
    }
    return removed;
}

const void* sutil_clock_source_of(const CDB_SGATE_NODE* node) {
    if (!is_flip_flop(node)) return nullptr;
    const CDB_SGATE_ITERM* clk = node->get_iterm(CDB_DFF_CLK);
    CDB_SGATE_OTERM* source = clk ? clk->get_source() : nullptr;
    while (source != nullptr) {
        CDB_SGATE_NODE* d = source->get_owner();
        if (d == nullptr || d->get_sgate_type() != CDB_SGATE_BUFFER_ENUM || d->get_single_iterm() == nullptr) break;
        source = d->get_single_iterm()->get_source();
    }
    return source;
}

bool sutil_name_shows_entity(const std::string& hpath) { return hpath.find(':') != std::string::npos; }
