// Building the atom netlist: pins, registers, device cells, latches, RAM
// and child partitions become atoms of their own; the logic between them
// becomes the LUTs berkeley-abc maps it to.
#include <algorithm>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "atom/atom_count.h"
#include "atom/atom_kinds.h"
#include "engines/engines.h"
#include "engines/engines_cell_hook.h"
#include "engines/engines_io.h"
#include "engines/engines_map_internal.h"
#include "engines/engines_ram.h"
#include "engines/engines_ram_hook.h"
#include "hdb/hdb.h"
#include "sgate/sgate.h"
#include "sgate/sgate_register_form.h"
#include "wys/wys.h"

namespace engines {
namespace {

bool is_register(const CDB_SGATE_NODE* n) {
    return n->get_sgate_type() == CDB_SGATE_DFF_ENUM || n->get_sgate_type() == CDB_SGATE_STATE_ENUM;
}

// User-instantiated device cells that become atoms of their own: the logic
// cell and the register cell of the WYSIWYG primitive library.
bool is_device_cell(const CDB_SGATE_NODE* n) {
    if (n->get_sgate_type() != CDB_SGATE_WYSIWYG_ENUM) return false;
    CDB_WYSIWYG_TYPE t = static_cast<const CDB_SGATE_WYSIWYG*>(n)->get_wysiwyg_type();
    return t == WYS_TYPE_LGCELL || t == WYS_TYPE_FFCELL;
}

class ATOM_BUILDER {
public:
    ATOM_BUILDER(const CDB_SGATE_HIERARCHY& h, int k, std::string ram_family, std::string cell_family)
        : m_h(h), m_k(k), m_family(std::move(ram_family)), m_cell_family(std::move(cell_family)) {}

    std::unique_ptr<CDB_ATOM_NETLIST> build(const ENGINES_MAP_OPTIONS& options, ENGINES_MAP_RESULT* result) {
        const CDB_SGATE_NETLIST& nl = *m_h.get_netlist();
        m_atoms = std::make_unique<CDB_ATOM_NETLIST>();
        m_atoms->set_namespace(m_h.get_namespace());
        std::vector<CDB_SGATE_NODE*> nodes = nl.live_nodes();
        check_kinds(nodes);
        make_rams(nodes);
        make_pins_and_registers(nodes);
        make_device_cells(nodes);
        make_latches(nodes);
        make_hierarchies(nodes);
        const bool mapped = luts_as_mapped(nodes, options);
        BLIF_WRITER blif(nl, mapped);
        plan_sinks(blif);
        blif.write_pending();
        if (blif.output_count()) make_luts(mapped_logic(blif, mapped, options, result));
        connect_sinks();
        if (std::string refused = engines_run_ram_hook(*m_atoms, m_family); !refused.empty()) throw MAP_ERROR{refused};
        if (std::string refused = engines_run_cell_hook(*m_atoms, m_cell_family); !refused.empty()) throw MAP_ERROR{refused};
        CDB_ATOM_COUNTS counts;
        counts.add(*m_atoms);
        result->luts = counts.luts();
        result->registers = counts.registers();
        result->inputs = counts.inputs();
        result->outputs = counts.outputs();
        result->bidirs = counts.bidirs();
        result->rams = counts.rams();
        result->depth = static_cast<int>(counts.levels());
        return std::move(m_atoms);
    }

private:
    // Whether the netlist's logic is mapped already (only LUTs of at most k
    // inputs and buffers) and may be taken as it is.
    bool luts_as_mapped(const std::vector<CDB_SGATE_NODE*>& nodes, const ENGINES_MAP_OPTIONS& options) const {
        return options.take_luts_as_mapped && std::all_of(nodes.begin(), nodes.end(), [&](auto* n) {
            const CDB_SGATE_TYPE t = n->get_sgate_type();
            if (t == CDB_SGATE_LUT_ENUM) return n->num_iterms() <= static_cast<uint32_t>(m_k);
            return t == CDB_SGATE_BUFFER_ENUM || !is_comb(n);
        });
    }

    // The logic's LUTs: with the logic mapped already, the covers written
    // are the mapping (taken as the writer kept them, as they would be read
    // back from its text); otherwise, or when a cover the atoms need is
    // wider, ABC maps it.
    BLIF_NETLIST mapped_logic(BLIF_WRITER& blif, bool mapped, const ENGINES_MAP_OPTIONS& options,
                              ENGINES_MAP_RESULT* result) {
        if (mapped) {
            try {
                BLIF_NETLIST written = blif.written_luts(m_k);
                blif.drop_text();
                result->luts_taken_as_mapped = true;
                return written;
            } catch (const MAP_ERROR&) {
            }
        }
        return map_logic_with_abc(blif, m_k, options);
    }

    // What feeds one input term of an atom: a direct source, or a mapped output.
    struct SINK {
        CDB_ATOM_ITERM* term;
        SIG sig;
        std::string output;  // mapped output name, "" for a direct or constant source
        bool control;
        std::vector<SIG> all = {};  // an enable that is the AND of these (sig unused)
        std::vector<std::string> rows = {};  // with all: the cover of all instead of their AND
    };

    // A register's inputs as its atom reads them: the controls of its
    // normal form, each at the level the atom's port acts (clear and preset
    // while 0, synchronous clear and set while 1). The form's own
    // synchronous clear and load act only while enabled and its
    // asynchronous load acts at once; the atom has no port for them, so
    // they are folded into its data, clear and preset.
    struct REGISTER_INPUTS {
        SIG d, clk;
        std::vector<SIG> enable;  // ANDed; empty: always enabled
        SIG clrn, prn;
        SIG sclr = SIG::constant(false), sset = SIG::constant(false);
        std::vector<SIG> clear_gate;  // sclr and sset act only while these are all on
        SIG enabled_sclr = SIG::constant(false), sload = SIG::constant(false), sdata = SIG::constant(false);
        SIG aload = SIG::constant(false), adata = SIG::constant(false);
    };

    static SIG role_sig(const SGATE_REGISTER_FORM& f, SGATE_REGISTER_ROLE role, bool active_low) {
        SIG s = f.has(role) ? read(f[role].term) : SIG::constant(f.absent_level(role));
        return f[role].active_low == active_low ? s : ~s;
    }

    static REGISTER_INPUTS register_inputs(const SGATE_REGISTER_FORM& f) {
        REGISTER_INPUTS r;
        r.d = role_sig(f, SGATE_REGISTER_D, false);
        r.clk = role_sig(f, SGATE_REGISTER_CLK, false);
        SIG ena = role_sig(f, SGATE_REGISTER_ENA, false);
        if (!ena.is(true)) r.enable.push_back(ena);
        r.clrn = role_sig(f, SGATE_REGISTER_ACLR, true);
        r.prn = role_sig(f, SGATE_REGISTER_ASET, true);
        r.enabled_sclr = role_sig(f, SGATE_REGISTER_SCLR, false);
        r.sset = role_sig(f, SGATE_REGISTER_SSET, false);
        r.sload = role_sig(f, SGATE_REGISTER_SLOAD, false);
        r.sdata = role_sig(f, SGATE_REGISTER_SDATA, false);
        r.aload = role_sig(f, SGATE_REGISTER_ALOAD, false);
        r.adata = role_sig(f, SGATE_REGISTER_ADATA, false);
        // A clear with no load beside it is the atom's clear, gated by the
        // enable it acts under.
        if (r.sload.is(false) && !r.enabled_sclr.is(false)) {
            r.sclr = r.enabled_sclr;
            r.clear_gate = r.enable;
            r.enabled_sclr = SIG::constant(false);
        }
        return r;
    }

    // A sink reading the cover of the signals, or the one signal itself
    // when no control folds into it.
    static SINK folded(CDB_ATOM_ITERM* term, const SIG& plain, bool control, std::vector<SIG> ins,
                       std::vector<std::string> rows, bool fold) {
        if (!fold) return {term, plain, "", control};
        return {term, SIG::constant(true), "", control, std::move(ins), std::move(rows)};
    }

    // The controls a gate register takes from the muxes at the top of its
    // data: enables from muxes that hold the register's output, and one
    // synchronous clear or set from a mux with one constant side. The atom's
    // clear acts whether enabled or not, so a clear found under enables is
    // gated by them (one AND, shared by every bit of the word, where the
    // data would spend an input on it in each bit).
    static void take_data_muxes(REGISTER_INPUTS& r, CDB_SGATE_OTERM* out) {
        SIG q{out, false, false};
        bool reset_free = r.sclr.is(false) && r.sset.is(false);
        while (!r.d.is_const() && r.d.term->get_owner()->get_sgate_type() == CDB_SGATE_MUX_ENUM) {
            const CDB_SGATE_NODE* m = r.d.term->get_owner();
            SIG w0 = read(m->get_iterm(0)), w1 = read(m->get_iterm(1)), sel = read(m->get_iterm(2));
            if (r.d.inv) w0 = ~w0, w1 = ~w1;
            if (reset_free && w0.is_const() != w1.is_const()) {
                bool at1 = w1.is_const();  // the constant is taken while sel is 1
                bool value = at1 ? w1.value : w0.value;
                (value ? r.sset : r.sclr) = at1 ? sel : ~sel;
                r.clear_gate = r.enable;
                r.d = at1 ? w0 : w1;
                reset_free = false;
                continue;
            }
            if (!(w0 == q) && !(w1 == q)) break;
            r.enable.push_back(w0 == q ? sel : ~sel);
            r.d = w0 == q ? w1 : w0;
        }
    }

    // The register atom: the one place a register's inputs become the
    // atom's ports.
    void make_register_atom(HDB_INSTANCE_NAME* name, const SGATE_REGISTER_FORM& f, const REGISTER_INPUTS& r) {
        auto* a = m_atoms->add_node(std::make_unique<CDB_ATOM_NODE>(CDB_ATOM_LGCELL_FF, name));
        cdb_atom_set_parameter(*a, CDB_ATOM_PARAM_POWER_UP, sgate_power_up_name(f.power_up));
        // D: 0 on a synchronous clear, else the load data on a load.
        const bool sync = !r.enabled_sclr.is(false) || !r.sload.is(false);
        m_sinks.push_back(folded(a->add_iterm(CDB_ATOM_PORT_D), r.d, false, {r.enabled_sclr, r.sload, r.sdata, r.d},
                                 {"011-", "00-1"}, sync));
        m_sinks.push_back({a->add_iterm(CDB_ATOM_PORT_CLK), r.clk, "", true});
        SIG ena = r.enable.size() == 1 ? r.enable[0] : SIG::constant(true);
        m_sinks.push_back({a->add_iterm(CDB_ATOM_PORT_ENA), ena, "", true, r.enable.size() > 1 ? r.enable : std::vector<SIG>{}});
        // An asynchronous load of 0 clears, of 1 presets.
        const bool load = !r.aload.is(false);
        m_sinks.push_back(
            folded(a->add_iterm(CDB_ATOM_PORT_CLRN), r.clrn, true, {r.clrn, r.aload, r.adata}, {"10-", "1-1"}, load));
        m_sinks.push_back(
            folded(a->add_iterm(CDB_ATOM_PORT_PRN), r.prn, true, {r.prn, r.aload, r.adata}, {"10-", "1-0"}, load));
        auto gated = [&](const SIG& s) {
            std::vector<SIG> all;
            if (!s.is(false) && !r.clear_gate.empty()) all = r.clear_gate, all.push_back(s);
            return all;
        };
        m_sinks.push_back({a->add_iterm(CDB_ATOM_PORT_SCLR), r.sclr, "", true, gated(r.sclr)});
        m_sinks.push_back({a->add_iterm(CDB_ATOM_PORT_SSET), r.sset, "", true, gated(r.sset)});
        m_source[f.q] = a->add_oterm(CDB_ATOM_PORT_OUT);
    }

    void check_kinds(const std::vector<CDB_SGATE_NODE*>& nodes) {
        for (const CDB_SGATE_NODE* n : nodes) {
            if (is_comb(n) || is_register(n) || is_device_cell(n) || engines_ram_atom_kind(*n, m_family)) continue;
            if (n->get_sgate_type() == CDB_SGATE_IO_ENUM && !n->is_bidir()) continue;
            if (is_hierarchy(n) || engines_io_takes_node(*n)) continue;
            throw MAP_ERROR{"node \"" + n->get_string_hpath() + "\" (" + n->get_string_type_name() +
                            ") cannot be mapped to atoms"};
        }
    }

    static void name_pin(CDB_ATOM_NODE& atom, const CDB_SGATE_IO& pin) {
        HDB_INSTANCE_NAME* in = pin.get_instance_name();
        HDB_INSTANCE_NAME* group = in && in->is_group_member() ? in->get_group() : nullptr;
        std::string port;
        if (group) port = group->get_instance_name();
        else if (in) port = in->get_instance_name();
        else {
            std::vector<std::string> levels = hdb_split_path(pin.get_string_name());
            port = levels.empty() ? "pin" + std::to_string(pin.get_number()) : levels.back();
        }
        cdb_atom_set_parameter(atom, CDB_ATOM_PARAM_PORT, port);
        cdb_atom_set_parameter(atom, CDB_ATOM_PARAM_BIT, group ? std::to_string(in->get_dimension()) : "");
        if (group) {
            HDB_RANGE r = group->get_range();
            cdb_atom_set_parameter(atom, "RANGE", std::to_string(r.left) + ":" + std::to_string(r.right));
        }
    }

    void make_pins_and_registers(const std::vector<CDB_SGATE_NODE*>& nodes) {
        std::vector<CDB_SGATE_IO*> pins;
        for (CDB_SGATE_NODE* n : nodes)
            if (n->get_sgate_type() == CDB_SGATE_IO_ENUM) pins.push_back(static_cast<CDB_SGATE_IO*>(n));
        std::stable_sort(pins.begin(), pins.end(),
                         [](const CDB_SGATE_IO* a, const CDB_SGATE_IO* b) { return a->get_number() < b->get_number(); });
        for (CDB_SGATE_IO* pin : pins) {
            bool in = pin->is_input();
            CDB_ATOM_TYPE kind = in ? CDB_ATOM_IO_INPUT : pin->is_bidir() ? CDB_ATOM_IO_BIDIR : CDB_ATOM_IO_OUTPUT;
            auto* a = m_atoms->add_node(std::make_unique<CDB_ATOM_NODE>(kind, pin->get_instance_name()));
            name_pin(*a, *pin);
            if (in) m_source[pin->get_oterm(0)] = a->add_oterm(CDB_ATOM_PORT_PAD);
            else drive_pin(*a, *pin);
        }
        for (CDB_SGATE_NODE* n : nodes) {
            if (!is_register(n) || m_absorbed.count(n)) continue;
            SGATE_REGISTER_FORM f;
            sgate_read_register(*n, &f);
            REGISTER_INPUTS r = register_inputs(f);
            take_data_muxes(r, f.q);
            make_register_atom(n->get_instance_name(), f, r);
        }
    }

    // An output or bidirectional pin drives its data while its enable is
    // on (the enable is left out when always on); a bidirectional pin's
    // output is the value on the pin.
    void drive_pin(CDB_ATOM_NODE& a, const CDB_SGATE_IO& pin) {
        ENGINES_PIN_DRIVE d = engines_pin_drive(pin);
        m_sinks.push_back({a.add_iterm(CDB_ATOM_PORT_PAD), d.data, "", false});
        if (!d.enable.is(true)) m_sinks.push_back({a.add_iterm(CDB_ATOM_PORT_OE), d.enable, "", false});
        if (pin.is_bidir()) m_source[pin.get_oterm(0)] = a.add_oterm(CDB_ATOM_PORT_PAD);
    }

    void make_latches(const std::vector<CDB_SGATE_NODE*>& nodes) {
        std::vector<ENGINES_IO_SINK> sinks;
        engines_make_latch_atoms(*m_atoms, nodes, &sinks, &m_source);
        for (ENGINES_IO_SINK& s : sinks) m_sinks.push_back({s.term, s.sig, "", s.control});
    }

    // Memories that fit the family's RAM atoms: their inputs are sinks of
    // the mapped logic, their read data sources of it.
    void make_rams(const std::vector<CDB_SGATE_NODE*>& nodes) {
        std::vector<ENGINES_RAM_SINK> sinks;
        std::vector<const CDB_SGATE_NODE*> absorbed;
        for (const CDB_SGATE_NODE* n : nodes)
            if (CDB_ATOM_TYPE kind = engines_ram_atom_kind(*n, m_family))
                engines_ram_make_atom(*m_atoms, *n, kind, m_family, &sinks, &m_source, &absorbed);
        m_absorbed.insert(absorbed.begin(), absorbed.end());
        for (ENGINES_RAM_SINK& s : sinks) m_sinks.push_back({s.term, s.sig, "", s.control, std::move(s.all)});
    }

    // A logic cell is a LUT atom over its six data inputs (an input the
    // cell does not have reads 0); a register cell a register atom.
    void make_device_cells(const std::vector<CDB_SGATE_NODE*>& nodes) {
        for (CDB_SGATE_NODE* n : nodes) {
            if (!is_device_cell(n) || !n->get_oterm(0)) continue;
            auto* cell = static_cast<CDB_SGATE_WYSIWYG*>(n);
            auto data = [&](int k) {
                const CDB_SGATE_ITERM* t = cell->get_iterm_by_type(static_cast<uint16_t>(WYS_PORT_DATAA + k));
                return t ? read(t) : SIG::constant(false);
            };
            if (cell->get_wysiwyg_type() == WYS_TYPE_LGCELL) {
                auto* a = m_atoms->add_node(std::make_unique<CDB_ATOM_NODE>(CDB_ATOM_LGCELL_LUT, n->get_instance_name()));
                cdb_atom_set_parameter(*a, CDB_ATOM_PARAM_LUT_MASK,
                                       cdb_atom_lut_mask_text(cell->get_lutmask().imask(), CDB_ATOM_LUT_MAX_INPUTS));
                for (int k = 0; k < CDB_ATOM_LUT_MAX_INPUTS; ++k)
                    m_sinks.push_back({a->add_iterm(CDB_ATOM_PORT_DATA, static_cast<uint16_t>(k)), data(k), "", false});
                m_source[n->get_oterm(0)] = a->add_oterm(CDB_ATOM_PORT_OUT);
                continue;
            }
            SGATE_REGISTER_FORM f;
            sgate_read_register(*n, &f);
            make_register_atom(n->get_instance_name(), f, register_inputs(f));
        }
    }

    // A child partition's instance, every port one way: it stays a black
    // box, its logic is mapped with the child.
    static bool is_hierarchy(const CDB_SGATE_NODE* n) {
        if (n->get_sgate_type() != CDB_SGATE_COMPONENT_ENUM) return false;
        const auto& ports = static_cast<const CDB_SGATE_COMPONENT*>(n)->port_entries();
        return std::none_of(ports.begin(), ports.end(), [](const CDB_SGATE_COMP_PORT_ENTRY& e) {
            return (e.input_port != nullptr) == (e.output_port != nullptr);
        });
    }

    static std::string module_of(const CDB_SGATE_COMPONENT& c) {
        HDB_INSTANCE_NAME* in = c.get_instance_name();
        std::string module = in ? in->get_unit_name_str() : "";
        if (!module.empty()) return module;
        std::vector<std::string> levels = hdb_split_path(c.get_string_name());
        return levels.empty() ? "" : levels.back().substr(0, levels.back().find(':'));
    }

    // Box port k is the component's port entry k: its input term reads the
    // port's source, its output term drives the port's fanouts.
    void make_hierarchies(const std::vector<CDB_SGATE_NODE*>& nodes) {
        for (CDB_SGATE_NODE* n : nodes) {
            if (!is_hierarchy(n)) continue;
            const auto& c = static_cast<const CDB_SGATE_COMPONENT&>(*n);
            auto box = std::make_unique<CDB_ATOM_BLACKBOX>(CDB_ATOM_HIERARCHY, n->get_instance_name());
            cdb_atom_set_parameter(*box, CDB_ATOM_PARAM_MODULE, module_of(c));
            const auto& ports = c.port_entries();
            for (size_t k = 0; k < ports.size(); ++k) {
                box->add_port(ports[k].name);
                auto index = static_cast<uint16_t>(k);
                if (ports[k].input_port)
                    m_sinks.push_back({box->add_iterm(CDB_ATOM_PORT_DATA, index), read(ports[k].input_port), "", false});
                else
                    m_source[ports[k].output_port] = box->add_oterm(CDB_ATOM_PORT_OUT, index);
            }
            m_atoms->add_node(std::move(box));
        }
    }

    bool is_direct(const SIG& s) const { return !s.is_const() && !is_comb(s.term->get_owner()); }

    // Register controls read their source directly (inverted where need be);
    // data reads it directly only when it is not inverted.
    void plan_sinks(BLIF_WRITER& blif) {
        for (SINK& s : m_sinks) {
            if (!s.all.empty()) {
                s.output = s.rows.empty() ? blif.and_output(s.all) : blif.cover_output(s.all, s.rows);
                s.sig = SIG::constant(true);
                continue;
            }
            if (s.sig.is_const()) continue;
            if (is_direct(s.sig) && (s.control || !s.sig.inv)) continue;
            SIG plain = s.control ? SIG{s.sig.term, false, false} : s.sig;
            s.output = blif.output(plain);
        }
        m_input_terms = &blif.input_terms();
    }

    // ABC's LUTs, each function of the same inputs once (engines_lut_merge.cpp),
    // become LUT atoms.
    // The mapping is taken over and freed once its LUTs are merged, before
    // the atoms are made.
    void make_luts(BLIF_NETLIST mapped) {
        std::unordered_map<std::string, bool> invertible;
        for (const SINK& s : m_sinks) {
            if (s.output.empty()) continue;
            auto [it, fresh] = invertible.emplace(s.output, s.control);
            it->second = it->second && s.control;
        }
        std::vector<BLIF_ROOT> roots;
        for (const SINK& s : m_sinks)
            if (auto it = invertible.find(s.output); it != invertible.end()) {
                roots.push_back({s.output, it->second});
                invertible.erase(it);
            }
        m_merged = merge_luts(mapped, roots);
        std::vector<BLIF_LUT>().swap(mapped.luts);
        std::vector<std::pair<CDB_ATOM_ITERM*, const std::string*>> wires;
        for (const BLIF_LUT& l : m_merged.luts) {
            auto* a = m_atoms->add_node(std::make_unique<CDB_ATOM_NODE>(CDB_ATOM_LGCELL_LUT, nullptr));
            cdb_atom_set_parameter(*a, CDB_ATOM_PARAM_LUT_MASK,
                                   cdb_atom_lut_mask_text(l.mask, static_cast<int>(l.inputs.size())));
            for (size_t k = 0; k < l.inputs.size(); ++k)
                wires.push_back({a->add_iterm(CDB_ATOM_PORT_DATA, static_cast<uint16_t>(k)), &l.inputs[k]});
            m_net[l.output] = a->add_oterm(CDB_ATOM_PORT_OUT);
        }
        for (auto& [term, name] : wires) net_of(*name)->connect(term);
    }

    // The source of a kept LUT's output or of an input of the logic.
    CDB_ATOM_OTERM* net_of(const std::string& n) {
        if (auto it = m_net.find(n); it != m_net.end()) return it->second;
        auto in = m_input_terms->find(n);
        if (in == m_input_terms->end()) throw MAP_ERROR{"ABC's netlist reads the unknown net \"" + n + "\""};
        return m_source.at(in->second);
    }

    // The netlist's one ground or supply: a constant is a wire, not a LUT.
    CDB_ATOM_OTERM* constant(bool v) {
        if (!m_const[v]) {
            auto* a = m_atoms->add_node(std::make_unique<CDB_ATOM_NODE>(v ? CDB_ATOM_VCC : CDB_ATOM_GND, nullptr));
            m_const[v] = a->add_oterm(CDB_ATOM_PORT_OUT);
        }
        return m_const[v];
    }

    void connect_sinks() {
        for (SINK& s : m_sinks) {
            // A mapped output is what it carries after merging, seen through
            // the inversion a control reads its output with; when constant,
            // that constant.
            BLIF_SIGNAL carried = s.output.empty() ? BLIF_SIGNAL{} : m_merged.of(s.output);
            const bool inv = s.control && s.sig.inv;
            if (carried.constant) {
                s.sig = SIG::constant(*carried.constant != inv);
                s.output.clear();
            }
            if (!s.output.empty()) {
                net_of(carried.net)->connect(s.term);
                s.term->set_inverted(inv != carried.inv);
                continue;
            }
            if (!s.sig.is_const()) {
                m_source.at(s.sig.term)->connect(s.term);
                s.term->set_inverted(s.sig.inv);
                continue;
            }
            // A control tied inactive stays without a source.
            uint16_t port = s.term->get_port_type();
            bool active_low = port == CDB_ATOM_PORT_ENA || port == CDB_ATOM_PORT_CLRN || port == CDB_ATOM_PORT_PRN;
            bool active_high = port == CDB_ATOM_PORT_SCLR || port == CDB_ATOM_PORT_SSET;
            bool inactive = (active_low && s.sig.value) || (active_high && !s.sig.value);
            if (!inactive) constant(s.sig.value)->connect(s.term);
        }
    }

    const CDB_SGATE_HIERARCHY& m_h;
    int m_k;
    std::string m_family;       // RAM atoms are made for this family ("": none)
    std::string m_cell_family;  // LUT and register atoms pass this family's cell rules
    std::unordered_set<const CDB_SGATE_NODE*> m_absorbed;  // read registers inside RAM atoms
    std::unique_ptr<CDB_ATOM_NETLIST> m_atoms;
    std::unordered_map<const CDB_SGATE_OTERM*, CDB_ATOM_OTERM*> m_source;
    std::vector<SINK> m_sinks;
    const std::unordered_map<std::string, const CDB_SGATE_OTERM*>* m_input_terms = nullptr;
    MERGED_LUTS m_merged;
    std::unordered_map<std::string, CDB_ATOM_OTERM*> m_net;
    CDB_ATOM_OTERM* m_const[2] = {nullptr, nullptr};
};

}  // namespace
}  // namespace engines

using namespace engines;

std::unique_ptr<CDB_ATOM_NETLIST> engines_map_to_atoms(const CDB_SGATE_HIERARCHY& hierarchy,
                                                       const ENGINES_MAP_OPTIONS& options, ENGINES_MAP_RESULT* result) {
    ENGINES_MAP_RESULT local;
    if (!result) result = &local;
    *result = {};
    if (!hierarchy.get_netlist()) {
        result->error = "the hierarchy has no netlist";
        return nullptr;
    }
    int k = options.lut_inputs;
    if (k < 2 || k > CDB_ATOM_LUT_MAX_INPUTS) {
        result->error = "LUTs of " + std::to_string(k) + " inputs cannot be made (2 to 6 can)";
        return nullptr;
    }
    try {
        return ATOM_BUILDER(hierarchy, k, options.ram_family, options.family).build(options, result);
    } catch (const MAP_ERROR& e) {
        result->error = e.text;
        return nullptr;
    }
}
