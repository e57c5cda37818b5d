// The compiled PRISM run. Where every net has at most one driver, the
// step-by-step run's values do not depend on the order in which it meets
// instances, and which instances it evaluates, and which ports it gives a
// value, is the same in every step: it follows from the structure alone.
// So the design is compiled once: a walk of the step-by-step run's queue
// without values gives the instances it evaluates in an order where every
// instance follows the drivers of what it reads; each net becomes one
// value slot; each instance becomes an operation on slots. A step then
// writes the stimuli and re-evaluates, in that order, only the operations
// whose inputs changed. A flip-flop reads what it sampled at the end of
// the step before from the values of that step, kept as a second copy of
// the slots. Nothing is allocated per step.
//
// What the compiled form does not take (several drivers on a net, values
// the step-by-step run would miss and fail on) makes the run decline, and
// the step-by-step run simulates the design and reports what stops it.
#include <bit>
#include <cstring>
#include <unordered_map>
#include <variant>

#include "gtn/gtn.h"
#include "prima/prima.h"
#include "sgate/sgate.h"

namespace {

// Fixed slots: the constants 0 and 1, and a slot that never has a value.
constexpr uint32_t SLOT_0 = 0;
constexpr uint32_t SLOT_1 = 1;
constexpr uint32_t SLOT_NONE = 2;
constexpr uint32_t NUM_FIXED_SLOTS = 3;

// Widest multiplexer select the compiled form spells out as a table.
constexpr int k_max_select_bits = 16;

enum class OPCODE : uint8_t { AND, OR, XOR, AND2, OR2, XOR2, BUFFER, MUX2, MUXN, SELECTOR, ADDER, LUT, FLIP_FLOP };

// One evaluated instance. Its argument slots are args[first, first + count).
struct OP {
    OPCODE code;
    uint32_t out;  // the slot written (an adder writes the slots after its inputs)
    uint32_t first;
    uint32_t count;
    uint64_t extra;  // LUT: the table; MUXN: select bits; ADDER: width
};

// Argument positions of a flip-flop.
enum FF_ARG { FF_CLR, FF_PRE, FF_ALD, FF_ADAT, FF_CLK, FF_MEM_CE, FF_MEM_SCLR, FF_MEM_SLD, FF_MEM_ADAT, FF_MEM_D, FF_ARGS };
// The arguments up to the clock are read from the current step, the rest
// from the step before.

// Whether the model sorter takes the instance (it stops the run on those
// it does not; the step-by-step run reports them).
bool sorts(const DNA_DDM_ADAPTER& adapter, const DDM_INSTANCE* inst) {
    const DDM_MODULE* module = inst->get_module();
    switch (gtn_get_sgate_type(module)) {
    case CDB_SGATE_BUFFER_ENUM:
    case CDB_SGATE_COMB_ENUM:
    case CDB_SGATE_DFF_ENUM:
    case CDB_SGATE_MUX_ENUM: return true;
    case CDB_SGATE_OPERATOR_ENUM: {
        int sub = gtn_has_sgate_sub_type(module) ? gtn_get_sgate_sub_type(module) : 0;
        return sub == CDB_OPER_ADDITION || sub == CDB_OPER_MUX || sub == CDB_OPER_SELECTOR;
    }
    case CDB_SGATE_WYSIWYG_ENUM:
    case CDB_SGATE_COMPONENT_ENUM: {
        std::string name = adapter.get_module_name(inst);
        return name == std::string("MODULE:") + DNA_LGCELL_COMB_MODULE || name == std::string("MODULE:") + DNA_FF_MODULE;
    }
    default: return false;
    }
}

class PROGRAM {
public:
    PROGRAM(const DNA_DDM_ADAPTER& adapter, const DDM_MODULE* top) : m_adapter(adapter), m_top(top) {}

    bool compile(const std::vector<DDM_INSTANCE*>& leaves,
                 const std::vector<std::pair<const DDM_PORT*, std::vector<uint8_t>>>& stimuli, int32_t num_steps) {
        return index_instances(leaves) && take_top_ports(stimuli, num_steps) && check_nets() && walk_queue() &&
               build_operations() && take_outcome_ports() && (link_readers(), true);
    }

    bool run(int32_t num_steps, std::vector<uint8_t>* table) {
        const size_t num_ports = m_outcome_slots.size();
        table->assign(static_cast<size_t>(num_steps) * num_ports, 0);
        m_value.assign(m_num_slots, PRISM_NO_VALUE);
        m_value[SLOT_0] = 0;
        m_value[SLOT_1] = 1;
        m_before = m_value;
        m_dirty.assign((m_ops.size() + 63) / 64, 0);
        for (size_t k = 0; k < m_ops.size(); ++k) mark(static_cast<uint32_t>(k));
        for (int32_t step = 0; step < num_steps; ++step) {
            m_first_step = step == 0;
            for (const STIMULUS& s : m_stimuli) write(s.slot, (*s.bits)[static_cast<size_t>(step)]);
            if (!sweep()) return false;
            uint8_t* row = table->data() + static_cast<size_t>(step) * num_ports;
            for (size_t k = 0; k < num_ports; ++k) {
                uint8_t v = m_value[m_outcome_slots[k]];
                if (v == PRISM_NO_VALUE) return false;
                row[k] = v;
            }
            std::memcpy(m_before.data(), m_value.data(), m_value.size());
        }
        return true;
    }

private:
    struct INSTANCE {
        DDM_INSTANCE* inst;
        PRIMA_MODEL_KIND kind;
        int awaited = 0;  // inputs with a non-constant net the instance waits for
    };
    struct STIMULUS {
        uint32_t slot;
        const std::vector<uint8_t>* bits;
    };

    // ---- Compiling ----

    uint32_t new_slot() { return m_num_slots++; }

    // The slot of a net: a constant's fixed slot, else its own.
    uint32_t net_slot(const DDM_NET* net) {
        if (net->is_ground()) return SLOT_0;
        if (net->is_power()) return SLOT_1;
        auto [it, added] = m_net_slots.try_emplace(net, 0);
        if (added) {
            it->second = new_slot();
            m_nets.push_back(net);
        }
        return it->second;
    }

    bool index_instances(const std::vector<DDM_INSTANCE*>& leaves) {
        m_instances.reserve(leaves.size());
        for (DDM_INSTANCE* inst : leaves) {
            if (!m_index.emplace(inst, static_cast<uint32_t>(m_instances.size())).second) return false;
            if (!sorts(m_adapter, inst)) return false;
            m_instances.push_back({inst, prima_sort_instance(m_adapter, inst)});
        }
        m_awaiting.resize(NUM_FIXED_SLOTS);
        for (uint32_t i = 0; i < m_instances.size(); ++i) {
            INSTANCE& in = m_instances[i];
            for (DDM_INST_PORT* p : m_adapter.iports(in.inst)) {
                DDM_NET* net = p->get_net();
                if (!net) continue;
                uint32_t slot = net_slot(net);
                if (slot < NUM_FIXED_SLOTS || !p->is_input()) continue;
                if (!prism_input_is_awaited(m_adapter, in.kind, p)) continue;
                ++in.awaited;
                if (m_awaiting.size() <= slot) m_awaiting.resize(slot + 1);
                m_awaiting[slot].push_back(i);
            }
        }
        return true;
    }

    // Stimuli only on inputs of the top module, each with a value in every
    // step: the step-by-step run requires them all.
    bool take_top_ports(const std::vector<std::pair<const DDM_PORT*, std::vector<uint8_t>>>& stimuli,
                        int32_t num_steps) {
        std::unordered_map<const DDM_PORT*, const std::vector<uint8_t>*> bits;
        for (const auto& [port, values] : stimuli) {
            if (port->get_parent() != m_top || !port->is_input()) return false;
            bits[port] = &values;
        }
        for (const DDM_PORT* p : m_top->iter_ports()) {
            if (!p->is_input()) continue;
            auto it = bits.find(p);
            if (it == bits.end() || it->second->size() != static_cast<size_t>(num_steps)) return false;
            for (uint8_t v : *it->second)
                if (v == PRISM_NO_VALUE) return false;
            uint32_t slot = p->get_net() ? net_slot(p->get_net()) : new_slot();
            // An input on a constant net would feed its stimulus to the
            // constant's readers.
            if (slot < NUM_FIXED_SLOTS) return false;
            m_stimuli.push_back({slot, it->second});
            m_input_slots[p] = slot;
            if (p->get_net()) m_module_nets.push_back(p->get_net());
        }
        return true;
    }

    // Every port on the nets met belongs to an instance of the list, and
    // no net has two drivers.
    bool check_nets() {
        for (const DDM_NET* net : m_nets) {
            int drivers = 0;
            for (const DDM_INST_PORT* q : net->inst_ports()) {
                if (!m_index.count(q->get_inst())) return false;
                drivers += q->is_output();
            }
            for (size_t k = 0; k < net->num_ports(); ++k) {
                const DDM_PORT* p = net->port_at(k);
                drivers += p->get_parent() == m_top && p->is_input();
            }
            if (drivers > 1) return false;
        }
        // Nothing drives a constant net.
        for (const INSTANCE& in : m_instances)
            for (const DDM_INST_PORT* p : m_adapter.iports(in.inst))
                if (p->is_output() && m_adapter.is_const(p)) return false;
        return true;
    }

    // The output ports the instance's GO action writes (null: none there).
    std::vector<DDM_INST_PORT*> written_ports(const INSTANCE& in) const {
        const DNA_DDM_ADAPTER& a = m_adapter;
        switch (in.kind) {
        case PRIMA_MODEL_KIND::ADDER: {
            std::vector<DDM_INST_PORT*> out;
            int n = a.get_bus_size(in.inst, "a");
            for (int i = 0; i < n; ++i) out.push_back(a.oport(in.inst, "o", i));
            out.push_back(a.oport(in.inst, "cout"));
            return out;
        }
        case PRIMA_MODEL_KIND::LGCELL_COMB: return {a.oport(in.inst, "COMBOUT")};
        case PRIMA_MODEL_KIND::D_FLIP_FLOP:
        case PRIMA_MODEL_KIND::FF: return {a.oport(in.inst, prism_ff_ports(in.kind).q)};
        default: return {a.oport(in.inst, "o")};
        }
    }

    // The step-by-step run's queue without values: instances without
    // awaited inputs in list order, then the top module, then each
    // instance once the last of its awaited inputs has a value.
    bool walk_queue() {
        std::vector<int> pending(m_instances.size());
        std::vector<uint32_t> queue;
        queue.reserve(m_instances.size() + 1);
        for (uint32_t i = 0; i < m_instances.size(); ++i) {
            pending[i] = m_instances[i].awaited;
            if (pending[i] == 0) queue.push_back(i);
        }
        const uint32_t module_item = static_cast<uint32_t>(m_instances.size());
        queue.push_back(module_item);
        m_reached.assign(m_num_slots, false);
        auto propagate = [&](const DDM_NET* net) {
            uint32_t slot = net_slot(net);
            m_reached[slot] = true;
            if (slot < m_awaiting.size())
                for (uint32_t reader : m_awaiting[slot])
                    if (--pending[reader] == 0) queue.push_back(reader);
        };
        for (size_t head = 0; head < queue.size(); ++head) {
            uint32_t item = queue[head];
            if (item == module_item) {
                for (const DDM_NET* net : m_module_nets) propagate(net);
                continue;
            }
            m_order.push_back(item);
            for (DDM_INST_PORT* w : written_ports(m_instances[item])) {
                if (!w) continue;
                // A value written to an input is not passed on; leave such
                // cells to the step-by-step run.
                if (!w->is_output()) return false;
                if (w->get_net()) propagate(w->get_net());
            }
        }
        return true;
    }

    // The slot a GO action reads for a port's known value, dflt when it has none.
    uint32_t known(const DDM_INST_PORT* port, uint8_t dflt) {
        uint32_t slot = required(port);
        return slot == SLOT_NONE ? (dflt ? SLOT_1 : SLOT_0) : slot;
    }
    // The slot a GO action reads for a port's required value; SLOT_NONE
    // when no value ever arrives there.
    uint32_t required(const DDM_INST_PORT* port) {
        if (!port || !port->get_net()) return SLOT_NONE;
        if (!port->is_input()) {
            m_unsupported = true;
            return SLOT_NONE;
        }
        uint32_t slot = net_slot(port->get_net());
        return slot < NUM_FIXED_SLOTS || (slot < m_reached.size() && m_reached[slot]) ? slot : SLOT_NONE;
    }
    // A required value read in every evaluation.
    uint32_t always(const DDM_INST_PORT* port) {
        uint32_t slot = required(port);
        if (slot == SLOT_NONE) m_unsupported = true;
        return slot;
    }
    uint32_t written(const DDM_INST_PORT* port) {
        return port && port->get_net() ? net_slot(port->get_net()) : new_slot();
    }

    void add(OPCODE code, uint32_t out, const std::vector<uint32_t>& args, uint64_t extra = 0) {
        m_ops.push_back({code, out, static_cast<uint32_t>(m_args.size()), static_cast<uint32_t>(args.size()), extra});
        m_args.insert(m_args.end(), args.begin(), args.end());
    }

    bool build_operations() {
        const DNA_DDM_ADAPTER& a = m_adapter;
        m_ops.reserve(m_order.size());
        for (uint32_t item : m_order) {
            const INSTANCE& in = m_instances[item];
            DDM_INSTANCE* inst = in.inst;
            switch (in.kind) {
            case PRIMA_MODEL_KIND::ADDER: {
                const DDM_INST_PORT* cin = a.iport(inst, "cin");
                std::vector<uint32_t> args{cin ? always(cin) : SLOT_0};
                int n = a.get_bus_size(inst, "a");
                for (int i = 0; i < n; ++i) {
                    args.push_back(always(a.iport(inst, "a", i)));
                    args.push_back(always(a.iport(inst, "b", i)));
                }
                for (int i = 0; i < n; ++i) args.push_back(written(a.oport(inst, "o", i)));
                args.push_back(written(a.oport(inst, "cout")));
                add(OPCODE::ADDER, SLOT_NONE, args, static_cast<uint64_t>(n));
                break;
            }
            case PRIMA_MODEL_KIND::BUFFER:
                add(OPCODE::BUFFER, written(a.oport(inst, "o")), {always(a.iport(inst, "i"))});
                break;
            case PRIMA_MODEL_KIND::COMBINATORIAL: {
                int op = a.get_comb_op(inst);
                if (op != CDB_COMB_AND && op != CDB_COMB_OR && op != CDB_COMB_XOR) return false;
                std::vector<uint32_t> args;
                for (const DDM_INST_PORT* p : a.iports(inst))
                    if (p->is_input()) args.push_back(always(p));
                OPCODE code = op == CDB_COMB_AND ? OPCODE::AND : op == CDB_COMB_OR ? OPCODE::OR : OPCODE::XOR;
                if (args.size() == 2)
                    code = op == CDB_COMB_AND ? OPCODE::AND2 : op == CDB_COMB_OR ? OPCODE::OR2 : OPCODE::XOR2;
                add(code, written(a.oport(inst, "o")), args);
                break;
            }
            case PRIMA_MODEL_KIND::LGCELL_COMB: {
                const DDM_PROP_VALUE* prop = inst->find_property_ptr(PRIMA_LUTMASK_PROPERTY);
                const DDM_APP_DATA* data = prop ? std::get_if<DDM_APP_DATA>(prop) : nullptr;
                if (!data || data->bytes.size() < LUTMASK_VALUE_SIZE + LUTMASK_NINPUTS_SIZE) return false;
                uint64_t mask = 0;
                std::memcpy(&mask, data->bytes.data(), LUTMASK_VALUE_SIZE);
                std::vector<uint32_t> args;
                for (const char* name : {"DATAF", "DATAE", "DATAD", "DATAC", "DATAB", "DATAA"})
                    args.push_back(known(a.iport(inst, name), 0));
                add(OPCODE::LUT, written(a.oport(inst, "COMBOUT")), args, mask);
                break;
            }
            case PRIMA_MODEL_KIND::MULTIPLEXOR: {
                if (!a.is_bus(inst, "data")) {
                    add(OPCODE::MUX2, written(a.oport(inst, "o")),
                        {always(a.iport(inst, "sel")), required(a.iport(inst, "d0")), required(a.iport(inst, "d1"))});
                    break;
                }
                int sel = a.get_bus_size(inst, "sel");
                if (sel > k_max_select_bits) return false;
                std::vector<uint32_t> args;
                for (int t = 0; t < sel; ++t) args.push_back(always(a.iport(inst, "sel", t)));
                for (int k = 0; k < (1 << sel); ++k) args.push_back(required(a.iport(inst, "data", k)));
                add(OPCODE::MUXN, written(a.oport(inst, "o")), args, static_cast<uint64_t>(sel));
                break;
            }
            case PRIMA_MODEL_KIND::SELECTOR: {
                int n = a.get_bus_size(inst, "sel");
                std::vector<uint32_t> args;
                for (int i = 0; i < n; ++i) args.push_back(required(a.iport(inst, "sel", i)));
                for (int i = 0; i < n; ++i) args.push_back(required(a.iport(inst, "data", i)));
                add(OPCODE::SELECTOR, written(a.oport(inst, "o")), args);
                break;
            }
            case PRIMA_MODEL_KIND::D_FLIP_FLOP:
            case PRIMA_MODEL_KIND::FF: {
                const PRISM_FF_PORTS& r = prism_ff_ports(in.kind);
                auto port = [&](const char* name) { return name ? a.iport(inst, name) : nullptr; };
                std::vector<uint32_t> args(FF_ARGS);
                args[FF_CLR] = known(port(r.clr), 0);
                args[FF_PRE] = known(port(r.pre), 0);
                args[FF_ALD] = known(port(r.ald), 0);
                args[FF_ADAT] = required(port(r.adat));
                args[FF_CLK] = known(port(r.clk), 0);
                args[FF_MEM_CE] = known(port(r.ce), 1);
                args[FF_MEM_SCLR] = known(port(r.sclr), 0);
                args[FF_MEM_SLD] = known(port(r.sld), 0);
                args[FF_MEM_ADAT] = known(port(r.adat), 0);
                args[FF_MEM_D] = known(port(r.d), 0);
                add(OPCODE::FLIP_FLOP, written(a.oport(inst, r.q)), args);
                break;
            }
            }
            if (m_unsupported) return false;
        }
        return true;
    }

    // The slots of the top module's ports, whose values the table holds.
    bool take_outcome_ports() {
        for (const DDM_PORT* p : m_top->iter_ports()) {
            auto input = m_input_slots.find(p);
            if (input != m_input_slots.end()) {
                m_outcome_slots.push_back(input->second);
                continue;
            }
            if (!p->get_net()) return false;  // never has a value
            uint32_t slot = net_slot(p->get_net());
            if (slot >= NUM_FIXED_SLOTS && (slot >= m_reached.size() || !m_reached[slot])) return false;
            m_outcome_slots.push_back(slot);
        }
        return true;
    }

    // Per slot, the operations that read its value of the current step; a
    // flip-flop hears of its clock only when the clock turns 1. Its output
    // changes only where its clock rises or an asynchronous input is
    // asserted, and an asserted input holding its value holds the output:
    // with none of its inputs changed, and with its clock turned 0, the
    // output stays what it was.
    void link_readers() {
        std::vector<uint32_t> counts(m_num_slots + 1, 0), rise_counts(m_num_slots + 1, 0);
        auto each_read = [&](auto&& f) {
            for (uint32_t k = 0; k < m_ops.size(); ++k) {
                const OP& op = m_ops[k];
                const uint32_t* arg = m_args.data() + op.first;
                uint32_t n = op.count;
                if (op.code == OPCODE::FLIP_FLOP) n = FF_CLK;
                if (op.code == OPCODE::ADDER) n = 1 + 2 * static_cast<uint32_t>(op.extra);
                // The fixed slots never change: nobody needs to hear of them.
                for (uint32_t i = 0; i < n; ++i)
                    if (arg[i] >= NUM_FIXED_SLOTS) f(arg[i], k, false);
                if (op.code == OPCODE::FLIP_FLOP && arg[FF_CLK] >= NUM_FIXED_SLOTS) f(arg[FF_CLK], k, true);
            }
        };
        each_read([&](uint32_t s, uint32_t, bool rise) { ++(rise ? rise_counts : counts)[s + 1]; });
        for (size_t s = 1; s < counts.size(); ++s) {
            counts[s] += counts[s - 1];
            rise_counts[s] += rise_counts[s - 1];
        }
        m_reader_start = counts;
        m_rise_start = rise_counts;
        m_readers.resize(counts.back());
        m_rise_readers.resize(rise_counts.back());
        each_read([&](uint32_t s, uint32_t k, bool rise) {
            if (rise) m_rise_readers[rise_counts[s]++] = k;
            else m_readers[counts[s]++] = k;
        });
    }

    // ---- Running ----

    void mark(uint32_t op) { m_dirty[op >> 6] |= uint64_t{1} << (op & 63); }

    void write(uint32_t slot, uint8_t value) {
        if (m_value[slot] == value) return;
        m_value[slot] = value;
        for (uint32_t k = m_reader_start[slot], end = m_reader_start[slot + 1]; k < end; ++k) mark(m_readers[k]);
        if (value == 1)
            for (uint32_t k = m_rise_start[slot], end = m_rise_start[slot + 1]; k < end; ++k) mark(m_rise_readers[k]);
    }

    // The operations whose inputs changed, in order; false when a value
    // the step-by-step run requires is missing or nothing is selected.
    bool sweep() {
        for (size_t w = 0; w < m_dirty.size(); ++w)
            while (uint64_t bits = m_dirty[w]) {
                int b = std::countr_zero(bits);
                m_dirty[w] = bits & (bits - 1);
                if (!evaluate(static_cast<uint32_t>(w * 64 + static_cast<size_t>(b)))) return false;
            }
        return true;
    }

    bool evaluate(uint32_t k) {
        const OP& op = m_ops[k];
        const uint32_t* arg = m_args.data() + op.first;
        const uint8_t* v = m_value.data();
        switch (op.code) {
        case OPCODE::AND2: write(op.out, v[arg[0]] & v[arg[1]]); return true;
        case OPCODE::OR2: write(op.out, v[arg[0]] | v[arg[1]]); return true;
        case OPCODE::XOR2: write(op.out, v[arg[0]] ^ v[arg[1]]); return true;
        case OPCODE::AND:
        case OPCODE::OR:
        case OPCODE::XOR: {
            uint8_t value = op.count ? v[arg[0]] : 0;
            for (uint32_t i = 1; i < op.count; ++i)
                value = op.code == OPCODE::AND ? value & v[arg[i]] : op.code == OPCODE::OR ? value | v[arg[i]]
                                                                                           : value ^ v[arg[i]];
            write(op.out, value);
            return true;
        }
        case OPCODE::BUFFER: write(op.out, v[arg[0]]); return true;
        case OPCODE::MUX2: {
            uint8_t value = v[arg[v[arg[0]] ? 2 : 1]];
            if (value == PRISM_NO_VALUE) return false;
            write(op.out, value);
            return true;
        }
        case OPCODE::MUXN: {
            uint32_t sel = static_cast<uint32_t>(op.extra), index = 0;
            for (uint32_t t = 0; t < sel; ++t) index = (index << 1) | v[arg[t]];
            uint8_t value = v[arg[sel + index]];
            if (value == PRISM_NO_VALUE) return false;
            write(op.out, value);
            return true;
        }
        case OPCODE::SELECTOR: {
            uint32_t n = op.count / 2;
            for (uint32_t i = 0; i < n; ++i) {
                uint8_t s = v[arg[i]];
                if (s == PRISM_NO_VALUE) return false;
                if (s != 1) continue;
                uint8_t value = v[arg[n + i]];
                if (value == PRISM_NO_VALUE) return false;
                write(op.out, value);
                return true;
            }
            return false;
        }
        case OPCODE::ADDER: {
            uint32_t n = static_cast<uint32_t>(op.extra);
            unsigned carry = v[arg[0]];
            const uint32_t* out = arg + 1 + 2 * n;
            for (uint32_t i = 0; i < n; ++i) {
                unsigned s = carry + v[arg[1 + 2 * i]] + v[arg[2 + 2 * i]];
                write(out[i], static_cast<uint8_t>(s & 1u));
                carry = s >> 1;
            }
            write(out[n], static_cast<uint8_t>(carry));
            return true;
        }
        case OPCODE::LUT: {
            unsigned index = 0;
            for (int i = 0; i < 6; ++i) index = (index << 1) | v[arg[i]];
            write(op.out, static_cast<uint8_t>((op.extra >> index) & 1u));
            return true;
        }
        case OPCODE::FLIP_FLOP: return evaluate_flip_flop(op, arg);
        }
        return false;
    }

    // What a flip-flop remembers of the step before: the values of that
    // step; nothing (the default) in the first.
    uint8_t before(uint32_t slot, uint8_t dflt) const { return m_first_step ? dflt : m_before[slot]; }

    bool evaluate_flip_flop(const OP& op, const uint32_t* arg) {
        const uint8_t* v = m_value.data();
        uint8_t clk = v[arg[FF_CLK]];
        uint8_t out = 0;
        if (v[arg[FF_CLR]] == 1) {
            out = 0;
        } else if (v[arg[FF_PRE]] == 1) {
            out = 1;
        } else if (v[arg[FF_ALD]] == 1) {
            out = v[arg[FF_ADAT]];
            if (out == PRISM_NO_VALUE) return false;
        } else if (before(arg[FF_CLK], 0) == 0 && clk == 1) {
            if (before(arg[FF_MEM_CE], 1) == 0) out = before(op.out, 0);
            else if (before(arg[FF_MEM_SCLR], 0) == 1) out = 0;
            else if (before(arg[FF_MEM_SLD], 0) == 1) out = before(arg[FF_MEM_ADAT], 0);
            else out = before(arg[FF_MEM_D], 0);
        } else {
            out = before(op.out, 0);
        }
        write(op.out, out);
        return true;
    }

    const DNA_DDM_ADAPTER& m_adapter;
    const DDM_MODULE* m_top;
    std::vector<INSTANCE> m_instances;
    std::unordered_map<const DDM_INSTANCE*, uint32_t> m_index;
    std::unordered_map<const DDM_NET*, uint32_t> m_net_slots;
    std::vector<const DDM_NET*> m_nets;
    std::vector<const DDM_NET*> m_module_nets;  // of the top module's inputs
    std::vector<std::vector<uint32_t>> m_awaiting;  // per slot, instances awaiting it
    std::vector<STIMULUS> m_stimuli;
    std::unordered_map<const DDM_PORT*, uint32_t> m_input_slots;
    std::vector<uint32_t> m_order;  // instances evaluated, in queue order
    std::vector<bool> m_reached;    // per slot: it has a value in every step
    bool m_unsupported = false;
    uint32_t m_num_slots = NUM_FIXED_SLOTS;

    std::vector<OP> m_ops;
    std::vector<uint32_t> m_args;
    std::vector<uint32_t> m_outcome_slots;
    std::vector<uint32_t> m_reader_start;
    std::vector<uint32_t> m_readers;
    std::vector<uint32_t> m_rise_start;
    std::vector<uint32_t> m_rise_readers;

    std::vector<uint8_t> m_value;
    std::vector<uint8_t> m_before;
    std::vector<uint64_t> m_dirty;
    bool m_first_step = true;
};

}  // namespace

bool prism_compiled_run(const DNA_DDM_ADAPTER& adapter, const DDM_MODULE* top,
                        const std::vector<DDM_INSTANCE*>& leaf_instances,
                        const std::vector<std::pair<const DDM_PORT*, std::vector<uint8_t>>>& stimuli, int32_t num_steps,
                        std::vector<uint8_t>* table) {
    PROGRAM program(adapter, top);
    if (program.compile(leaf_instances, stimuli, num_steps) && program.run(num_steps, table)) return true;
    table->clear();
    return false;
}
