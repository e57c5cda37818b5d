// I/O primitives on the gate netlist: the family's input-buffer and
// output-buffer cells replace the primitive, its ports are wired onto the
// cells' terminals (a bidirectional pad gets a tri-state bus where it has
// none), and every terminal a cell needs is checked to be connected.
#include <optional>
#include <string>

#include "dbs/dbs_primitive_tables.h"
#include "dev/dev.h"
#include "hdb/hdb.h"
#include "sgate/sgate.h"
#include "wys/wys.h"
#include "atomdef/atomdef.h"
#include "cfg/cfg.h"
#include "map/vesk_constraint_transfer.h"
#include "map/vesk_primitive_mapper_internal.h"
#include "stage/vesk_utils.h"

namespace {

// Primitive port types of the I/O primitives (VESK_PORT_OE is the enable).
enum : int { PORT_I = 32, PORT_IBAR = 33 };
// Output ports are numbered apart from input ports: 5 here is PORT_O, while 5 among the input
// ports is VESK_PORT_ASDATA. Compare these only with the output half of a resolved port.
enum : int { PORT_O = 5, PORT_IO = 6, PORT_OBAR = 7, PORT_CORE_IO = 9 };

// WYSIWYG modes of the cells made here.
enum : int { MODE_IO_CELL = 135, MODE_INPUT = 136, MODE_OUTPUT = 137, MODE_BIDIR = 138 };

// The tri-state buffer that drives the core side of a type-82 buffer.
enum : uint16_t { TRI_DATA = 20 };

// The pair of cell types one family uses. A bidirectional primitive takes both, a plain input or
// output buffer just one of them.
struct IO_CELL_TYPES {
    CDB_WYSIWYG_TYPE input;
    CDB_WYSIWYG_TYPE output;
};

// The lookup answers an unknown name with the maximum type instead of failing, so that value is
// caught here before it can be used as a cell type.
CDB_WYSIWYG_TYPE type_named(const char* name) {
    CDB_WYSIWYG_TYPE t = WYS_INFO::get_wysiwyg_type_for_string(name);
    if (t == WYS_INFO::get_max_wysiwyg_type()) VESK_INTERNAL_ERROR(std::string("Didn't find a wys type for ") + name);
    return t;
}

// The family's I/O-buffer cell types; none for a family without them.
std::optional<IO_CELL_TYPES> io_cell_types(DEV_FAMILY_ENUM family) {
    // The empty result doubles as the test for a family without I/O-buffer cells, so a new family
    // becomes supported by getting a case here. ZINDLE's cells have no enum constant in use here
    // and are looked up by name on each call.
    switch (family) {
    case DEV_FAMILY_DRAVIK:
    case DEV_FAMILY_SENNET10: return IO_CELL_TYPES{CDB_WYSIWYG_INPUT_BUFFER, CDB_WYSIWYG_OUTPUT_BUFFER};
    case DEV_FAMILY_OMBREL: return IO_CELL_TYPES{CDB_WYSIWYG_IO_IBUF_29, CDB_WYSIWYG_IO_OBUF_29};
    case DEV_FAMILY_FENWYR: return IO_CELL_TYPES{CDB_WYSIWYG_IO_IBUF_52, CDB_WYSIWYG_IO_OBUF_52};
    case DEV_FAMILY_ZINDLE: return IO_CELL_TYPES{type_named("ZINDLE_PH2_IO_IBUF"), type_named("ZINDLE_PH2_IO_OBUF")};
    default: return std::nullopt;
    }
}

// The number indexes the table unchecked. The callers pass the fixed port constants, not a port
// number taken from a component.
const char* input_port_name(int port) { return DB_PRIMITIVE_INPUT_PORT_STRING[port]; }
const char* output_port_name(int port) { return DB_PRIMITIVE_OUTPUT_PORT_STRING[port]; }

// A new node joins the flow's netlist (marked when the flow marks new nodes).
void add_to_netlist(VESK_PRIMITIVE_MAPPER_STATE& flow, CDB_SGATE_NODE* node) {
    if (flow.m_mark_new_nodes) node->set_flags(CDB_NODE_FLAG_MAPPED_IN_ELABORATION);
    flow.m_sgates->get_netlist()->add_node(node, true);
    node->set_hierarchy(flow.m_sgates);
}

}  // namespace

void vesk_make_cell_terms(CDB_SGATE_WYSIWYG* cell, CDB_WYSIWYG_TYPE type) {
    const std::vector<WYS_PORT_MAP_ENTRY>& inputs = WYS_INFO::get_port_map(type);
    if (inputs.empty()) VESK_INTERNAL_ERROR("port_map != 0");
    const int max_inputs = WYS_INFO::get_maximum_input(type);
    // The port map is read by position up to the type's maximum input count, so it must hold at
    // least that many entries.
    for (int i = 0; i < max_inputs; ++i) {
        int port = inputs[static_cast<size_t>(i)].port_type;
        if (port >= 51 && port <= 54) continue;
        CDB_SGATE_ITERM* t = cell->add_input_term(static_cast<uint16_t>(port), 0);
        // A term whose port type the cell cannot place would be unreachable for the wiring, which
        // finds terms by port type alone.
        if (cell->get_input_port_number(t) == CDB_ILLEGAL_PORT) VESK_INTERNAL_ERROR("port_number != CDB_ILLEGAL_PORT");
    }
    // A wide output gets one term per bit under the same port type: width 2 gives indices 0 and 1.
    // The wiring in this file uses index 0.
    for (const WYS_OUTPUT_PORT& out : WYS_INFO::get_output_port_map(type))
        for (int k = 0; k < out.width; ++k) cell->add_output_term(static_cast<uint16_t>(out.port_type), static_cast<uint16_t>(k));
}

namespace {

// The component's instance name, when it has one, goes to the node and its
// first output term.
void take_instance_name(CDB_SGATE_NODE* node, HDB_INSTANCE_NAME* iname) {
    // A missing node or name is a quiet no-op, so callers can pass the component's instance name
    // without testing it first.
    if (!node || !iname) return;
    node->set_instance_name(iname);
    if (CDB_SGATE_OTERM* o = node->get_oterm(0)) o->set_instance_name(iname);
}

// Terms are found by port type at index 0, which holds for static cells and dynamic atoms alike.
// That lets one set of wiring methods serve both.
CDB_SGATE_ITERM* cell_input(CDB_SGATE_WYSIWYG* cell, int port) {
    return cell->get_iterm_by_type(static_cast<uint16_t>(port), 0);
}

CDB_SGATE_OTERM* cell_output(CDB_SGATE_WYSIWYG* cell, int port) {
    return cell->get_oterm_by_type(static_cast<uint16_t>(port), 0);
}

// Accepts null, so a cell without the asked-for output counts as having no loads and is reported
// as a missing connection.
bool has_fanout(const CDB_SGATE_OTERM* t) { return t && t->has_fanout(); }

// The cell input takes over the entry's source (or tie) and inversion.
void connect_iterm_from_port_entry(CDB_SGATE_ITERM* to, const CDB_SGATE_COMP_PORT_ENTRY& e) {
    CDB_SGATE_ITERM* from = e.input_port;
    // An open entry input leaves the cell input untouched. If the primitive needs that port, the
    // require_input check after the wiring loop reports it.
    if (!from || !cdb_is_connected(from)) return;
    if (!to) VESK_INTERNAL_ERROR("iterm != nullptr");
    // A cell input may be filled once. Two entries that resolve to the same port would otherwise
    // overwrite each other's connection.
    if (cdb_is_connected(to)) VESK_INTERNAL_ERROR("!cdb_is_connected(iterm)");
    // A real source is joined with the old term's inversion. Without a source the input is tied,
    // and the tie is repeated on the cell input.
    if (CDB_SGATE_OTERM* source = from->get_source()) source->insert_fanout(to, from->is_inverted());
    else if (from->is_vcc()) to->set_vcc();
    else if (from->is_gnd()) to->set_gnd();
    // The old term is cut only after its source, inversion and tie have been read, because this
    // call also clears the constant.
    from->disconnect_from_source(CDB_CONNECT_STATE_CLEAR_CONSTANT);
    SYNTH::VESK::move_iterm_constraints(from, to);
}

// The cell output takes over every load of the entry.
void move_output(CDB_SGATE_OTERM* to, const CDB_SGATE_COMP_PORT_ENTRY& e) {
    if (!to) VESK_INTERNAL_ERROR("oterm != nullptr");
    // An entry without an output term has no loads to hand over, so the cell output stays as it is
    // and the later require_output check decides.
    if (!e.output_port) return;
    // The loads move in one step, and the inversion of the old output is passed along so that they
    // keep seeing the same polarity.
    to->adopt_fanouts(e.output_port, e.output_port->is_inverted());
    SYNTH::VESK::move_oterm_constraints(e.output_port, to);
}

// One I/O primitive being replaced. The cells are static WYSIWYG nodes or
// dynamic atoms; both find their terms by port type, so one wiring serves
// both kinds.
struct IO_JOB {
    // Held by reference: the job lives on the stack of vesk_map_io_primitive and must not outlast
    // the flow state it reports into.
    VESK_PRIMITIVE_MAPPER_STATE& flow;
    CDB_SGATE_COMPONENT* comp;
    // The primitive's type number. It selects how ports resolve and, inside a shared wiring
    // method, which optional ports are accepted.
    int type;

    void nonexistent(const CDB_SGATE_COMP_PORT_ENTRY& e) { vesk_report_nonexistent_port(flow, comp, e.name); }
    void missing_input(int port) { vesk_report_missing_port_connection(flow, comp, input_port_name(port)); }
    void missing_output(int port) { vesk_report_missing_port_connection(flow, comp, output_port_name(port)); }
    // The cell's port and the primitive's port are numbered differently: the first finds the term,
    // the second gives the name shown in the message.
    void require_input(CDB_SGATE_WYSIWYG* cell, int cell_port, int port) {
        if (!cdb_is_connected(cell_input(cell, cell_port))) missing_input(port);
    }
    // named_as_output selects the name table for the message, as the same number means different
    // ports in the input and output tables.
    void require_output(CDB_SGATE_WYSIWYG* cell, int cell_port, int port, bool named_as_output = true) {
        if (has_fanout(cell_output(cell, cell_port))) return;
        if (named_as_output) missing_output(port);
        else missing_input(port);
    }

    // Pad wiring of a bidirectional port: the driving cell output takes the
    // port's single load, and the reading cell input reads what drives the
    // port, the tri-state bus it feeds, or a new bus put in between.
    void wire_pad(const CDB_SGATE_COMP_PORT_ENTRY& e, int port, CDB_SGATE_OTERM* drive, CDB_SGATE_ITERM* reader) {
        // Callers have already checked that the port has a load, so out is not null and a first
        // fanout exists below.
        CDB_SGATE_OTERM* out = e.output_port;
        // A pad net may have a single load. With two or more, nothing is wired and the cell
        // terminals stay open.
        if (out->get_fanout_count() >= 2) {
            vesk_report_multiple_fanouts(flow, comp, output_port_name(port), "a bidir");
            return;
        }
        // Remembered before the loads move. After move_output this same term hangs on drive, and
        // its owner decides how the reader is attached.
        CDB_SGATE_ITERM* load = out->get_first_fanout();
        move_output(drive, e);
        // The port has a driver of its own, so the reader listens to that and no bus is needed.
        if (e.input_port && cdb_is_connected(e.input_port)) {
            connect_iterm_from_port_entry(reader, e);
            return;
        }
        // The load already enters a tri-state bus, which drive now feeds. The reader taps the bus
        // output and so sees the resolved value, not just what this cell drives.
        CDB_SGATE_NODE* owner = load->get_owner();
        if (owner->get_sgate_type() == CDB_SGATE_TRI_BUS_ENUM) {
            owner->get_oterm(0)->insert_fanout(reader);
            return;
        }
        // No bus exists yet, so one is put between drive and the load. It is named after the
        // load's owner: "top|pad" gives "top|pad~tri".
        auto* bus = new CDB_SGATE_TRI_BUS(nullptr);
        bus->set_string_name(owner->get_string_name() + "~tri");
        add_to_netlist(flow, bus);
        CDB_SGATE_ITERM* bus_in = bus->add_input_term(DB_NO_INPUT_PORT, 0);
        if (!bus_in) VESK_INTERNAL_ERROR("new_iterm != NULL");
        // The load leaves drive before it joins the bus, as an input has one source. The result is
        // drive into the bus, and the bus into both the load and the reader.
        drive->delete_fanout(load, CDB_CONNECT_STATE_CLEAR_CONSTANT);
        bus->get_oterm(0)->insert_fanout(load);
        drive->insert_fanout(bus_in);
        bus->get_oterm(0)->insert_fanout(reader);
    }

    // Types 78 and 83.
    void wire_input_buffer_cell(CDB_SGATE_WYSIWYG* in) {
        if (!in) VESK_INTERNAL_ERROR("wys");
        take_instance_name(in, comp->get_instance_name());
        // Type 83 shares this method with type 78 and differs by the complement pad input, which
        // is accepted and required for 83 alone.
        const bool differential = type == 83;
        for (CDB_SGATE_COMP_PORT_ENTRY* e : vesk_unique_port_entries(flow, comp)) {
            VESK_PRIMITIVE_PORTS p = vesk_resolve_port(flow.m_tables, type, *e);
            // Input numbers are tested first. What falls through to the last branch has no input
            // port and is exactly PORT_O; anything else is reported. On type 78 a PORT_IBAR entry
            // is reported, on type 83 it is wired.
            if (p.input == PORT_I) connect_iterm_from_port_entry(cell_input(in, WYS_PORT_IO_PAD_IN), *e);
            else if (p.input == PORT_IBAR && differential) connect_iterm_from_port_entry(cell_input(in, WYS_PORT_IO_PAD_IN_BAR), *e);
            else if (p.input != VESK_NO_INPUT_PORT || p.output != PORT_O) nonexistent(*e);
            else move_output(cell_output(in, WYS_OPORT_IO_OUT), *e);
            // Detached in every case, also after a report, so no entry stays tied to the component
            // that is about to be deleted.
            vesk_detach_port_entry(*e);
        }
        // Checked after the loop because an open port may have no entry at all, so only the
        // finished cell shows what is missing.
        require_input(in, WYS_PORT_IO_PAD_IN, PORT_I);
        if (differential) require_input(in, WYS_PORT_IO_PAD_IN_BAR, PORT_IBAR);
        require_output(in, WYS_OPORT_IO_OUT, PORT_O);
    }

    // Types 79, 80 and 84.
    void wire_output_buffer_cell(CDB_SGATE_WYSIWYG* out) {
        if (!out) VESK_INTERNAL_ERROR("wys");
        take_instance_name(out, comp->get_instance_name());
        // The three types share one cell and differ in optional ports: 80 adds the output enable,
        // 84 the complement output, 79 neither.
        const bool enabled = type == 80, differential = type == 84;
        for (CDB_SGATE_COMP_PORT_ENTRY* e : vesk_unique_port_entries(flow, comp)) {
            VESK_PRIMITIVE_PORTS p = vesk_resolve_port(flow.m_tables, type, *e);
            // An enable on type 79 or 84 fails the second test and is reported by the third, as is
            // a complement output on type 79 or 80 by the last.
            if (p.input == PORT_I) connect_iterm_from_port_entry(cell_input(out, WYS_PORT_IO_DATA_IN), *e);
            else if (p.input == VESK_PORT_OE && enabled) connect_iterm_from_port_entry(cell_input(out, WYS_PORT_IO_OE), *e);
            else if (p.input != VESK_NO_INPUT_PORT) nonexistent(*e);
            else if (p.output == PORT_O) move_output(cell_output(out, WYS_OPORT_IO_OUT), *e);
            else if (p.output == PORT_OBAR && differential) move_output(cell_output(out, WYS_OPORT_IO_OUT_BAR), *e);
            else nonexistent(*e);
            vesk_detach_port_entry(*e);
        }
        require_input(out, WYS_PORT_IO_DATA_IN, PORT_I);
        if (enabled) require_input(out, WYS_PORT_IO_OE, VESK_PORT_OE);
        require_output(out, WYS_OPORT_IO_OUT, PORT_O);
        if (differential) require_output(out, WYS_OPORT_IO_OUT_BAR, PORT_OBAR);
    }

    // Type 81: the output cell drives the pad from I while OE is 1, the
    // input cell reads the pad onto O.
    void wire_bidir_buffer_cells(const std::string& input_name, CDB_SGATE_WYSIWYG* in, CDB_SGATE_WYSIWYG* out) {
        if (!in) VESK_INTERNAL_ERROR("input_wys");
        if (!out) VESK_INTERNAL_ERROR("output_wys");
        // Instance names are handed out only in a flow from the design model. The output cell
        // keeps the component's own name and the input cell gets a child of it, so the two stay
        // distinct.
        if (flow.m_from_design_model && comp->get_instance_name()) {
            HDB_INSTANCE_NAME* iname = comp->get_instance_name();
            // Keeps the last path level: "top|u1_ibuf" gives "u1_ibuf". Without a bar, rfind
            // returns npos, and npos + 1 wraps to 0, so the whole name is taken.
            take_instance_name(in, iname->create_child(input_name.substr(input_name.rfind('|') + 1)));
            take_instance_name(out, iname);
        }
        // The primitive's ports are split over two cells: data and enable go to the output cell,
        // PORT_O comes from the input cell, and the pad port joins the two through wire_pad.
        for (CDB_SGATE_COMP_PORT_ENTRY* e : vesk_unique_port_entries(flow, comp)) {
            VESK_PRIMITIVE_PORTS p = vesk_resolve_port(flow.m_tables, type, *e);
            if (p.input == PORT_I) connect_iterm_from_port_entry(cell_input(out, WYS_PORT_IO_DATA_IN), *e);
            else if (p.input == VESK_PORT_OE) connect_iterm_from_port_entry(cell_input(out, WYS_PORT_IO_OE), *e);
            else if (p.input != VESK_NO_INPUT_PORT) nonexistent(*e);
            else if (p.output == PORT_O) move_output(cell_output(in, WYS_OPORT_IO_OUT), *e);
            else if (p.output == PORT_IO && has_fanout(e->output_port))
                wire_pad(*e, PORT_IO, cell_output(out, WYS_OPORT_IO_OUT), cell_input(in, WYS_PORT_IO_PAD_IN));
            else nonexistent(*e);
            vesk_detach_port_entry(*e);
        }
        require_input(out, WYS_PORT_IO_DATA_IN, PORT_I);
        require_input(out, WYS_PORT_IO_OE, VESK_PORT_OE);
        require_output(out, WYS_OPORT_IO_OUT, PORT_IO);
    }

    // Type 82: the pad and the core side are both bidirectional; the core
    // side is driven from the pad while the output enable is off.
    void wire_bidir_core_cells(CDB_SGATE_WYSIWYG* in, CDB_SGATE_WYSIWYG* out) {
        if (!in) VESK_INTERNAL_ERROR("input_wys");
        if (!out) VESK_INTERNAL_ERROR("output_wys");
        // Kept for the end of the method, where the tri-state buffer made for the core side is
        // named under the same condition.
        const bool named = flow.m_from_design_model && comp->get_instance_name();
        if (named) {
            take_instance_name(in, comp->get_instance_name());
            take_instance_name(out, comp->get_instance_name());
        }
        for (CDB_SGATE_COMP_PORT_ENTRY* e : vesk_unique_port_entries(flow, comp)) {
            VESK_PRIMITIVE_PORTS p = vesk_resolve_port(flow.m_tables, type, *e);
            // There is no separate data input on this type: the output cell's data comes from the
            // core-side port, so the enable is the one input accepted.
            if (p.input == VESK_PORT_OE) connect_iterm_from_port_entry(cell_input(out, WYS_PORT_IO_OE), *e);
            else if (p.input != VESK_NO_INPUT_PORT) nonexistent(*e);
            else if (p.output == PORT_IO) {
                // A pad without loads is skipped here; require_output at the end reports it.
                if (has_fanout(e->output_port))
                    wire_pad(*e, PORT_IO, cell_output(out, WYS_OPORT_IO_OUT), cell_input(in, WYS_PORT_IO_PAD_IN));
            } else if (p.output == PORT_CORE_IO) {
                // The mirror image of the pad: here the input cell drives and the output cell's
                // data input reads.
                if (has_fanout(e->output_port))
                    wire_pad(*e, PORT_CORE_IO, cell_output(in, WYS_OPORT_IO_OUT), cell_input(out, WYS_PORT_IO_DATA_IN));
            } else nonexistent(*e);
            vesk_detach_port_entry(*e);
        }
        // This must follow the loop: drive_core_side copies the finished enable connection and
        // takes over the loads that wire_pad gave the input cell.
        CDB_SGATE_ITERM* enable = cell_input(out, WYS_PORT_IO_OE);
        if (!cdb_is_connected(enable)) missing_input(VESK_PORT_OE);
        else drive_core_side(in, enable, named);
        // Reported under the core-side output port's name, since that port is what feeds the
        // output cell's data input.
        if (!cdb_is_connected(cell_input(out, WYS_PORT_IO_DATA_IN))) missing_output(PORT_CORE_IO);
        require_output(out, WYS_OPORT_IO_OUT, PORT_IO);
    }

    // A tri-state buffer between the input cell and the core-side loads,
    // enabled while the output enable is off.
    void drive_core_side(CDB_SGATE_WYSIWYG* in, const CDB_SGATE_ITERM* enable, bool named) {
        auto* buf = new CDB_SGATE_IO_BUF(nullptr, CDB_IO_BUF_TRI);
        add_to_netlist(flow, buf);
        // Input 0 of the buffer is its data and input 1 its enable. The port types set below label
        // them as such.
        CDB_SGATE_ITERM* data = buf->get_iterm(0);
        CDB_SGATE_ITERM* oe = buf->get_iterm(1);
        data->set_port_type(TRI_DATA);
        oe->set_port_type(WYS_PORT_IO_OE);
        CDB_SGATE_OTERM* core = cell_output(in, WYS_OPORT_IO_OUT);
        if (!core) VESK_INTERNAL_ERROR("oterm != nullptr");
        // The buffer takes the input cell's loads before its own data input is attached. In the
        // other order that input would be moved too, and the buffer would feed itself.
        buf->get_oterm(0)->adopt_fanouts(core, false);
        core->insert_fanout(data);
        // The output cell's enable stays connected. The buffer's enable becomes a further load of
        // the same source, with the same inversion or tie.
        if (CDB_SGATE_OTERM* source = enable->get_source()) source->insert_fanout(oe, enable->is_inverted());
        else if (enable->is_vcc()) oe->set_vcc();
        else if (enable->is_gnd()) oe->set_gnd();
        // Makes the two directions exclusive: with OE at 1 the output cell drives the pad and this
        // buffer is off, with OE at 0 the buffer passes the pad to the core side.
        oe->invert();
        if (named) take_instance_name(buf, comp->get_instance_name());
    }
};

// The name of the cells that replace a component: its path with the last
// level cut to the instance part.
std::string cell_name(const std::string& component_name) {
    // "top|buf:u1" becomes "top|u1" and "buf:u1" becomes "u1". The colon is searched from the last
    // level on, so "a:b|u1" is left unchanged.
    size_t bar = component_name.rfind('|');
    size_t level = bar == std::string::npos ? 0 : bar + 1;
    size_t colon = component_name.find(':', level);
    if (colon == std::string::npos) return component_name;
    return component_name.substr(0, level) + component_name.substr(colon + 1);
}

bool is_pure_dynamic(CDB_WYSIWYG_TYPE type) {
    const WYS_PRIMITIVE* p = WYS_INFO::find(type);
    // A type the lookup does not find counts as static.
    return p && p->pure_dynamic;
}

}  // namespace

CDB_SGATE_WYSIWYG* vesk_create_io_wysiwyg(VESK_PRIMITIVE_MAPPER_STATE& flow, const std::string& name,
                                          CDB_WYSIWYG_TYPE type, int mode) {
    // The maximum type is the lookup's mark for "not found", not a cell that can be built.
    if (type == WYS_INFO::get_max_wysiwyg_type()) VESK_INTERNAL_ERROR("wys_type != dsym_get_max_cdb_wysiwyg_type()");
    auto* cell = new CDB_SGATE_WYSIWYG(nullptr, type);
    cell->set_string_name(name);
    cell->set_mode(mode);
    cell->set_mode(MODE_IO_CELL);
    add_to_netlist(flow, cell);
    vesk_make_cell_terms(cell, type);
    return cell;
}

CDB_SGATE_WYSIWYG* vesk_create_dynamic_atom(VESK_PRIMITIVE_MAPPER_STATE& flow, const CDB_SGATE_COMPONENT* comp,
                                            CDB_WYSIWYG_TYPE type) {
    const std::string symbol = WYS_INFO::get_string_name(type);
    auto* atom = new CDB_SGATE_DYNAMIC_ATOM(symbol, comp->get_instance_name());
    atom->set_string_name(cell_name(comp->get_string_name()));
    // Terms come from the atom definition of the symbol. If there is none, the atom is made
    // without terms and the wiring stops at the first output it needs.
    if (const CDB_ATOM_DEFINITION_PORTS* ports = CDB_ATOM_DEFINITIONS::get_port_definitions(symbol)) {
        for (const CDB_ATOM_DEFINITION_PORT& p : ports->inputs) {
            if (!p.is_ordered()) continue;
            // An ordered input is stored at one fixed index, which leaves no room for a port whose
            // width varies.
            if (p.is_variable_width())
                VESK_INTERNAL_ERROR(vesk_format_unexpected_io_cell_port(symbol, p.get_name()));
            CDB_SGATE_ITERM* t = CDB_SGATE_NODE::create_input_term(nullptr, atom, p.get_port_type());
            // Placed at the index the definition gives, not in the order of the loop, so skipped
            // unordered ports do not shift the others.
            atom->set_input_term(static_cast<size_t>(p.get_index()), t);
        }
        for (const CDB_ATOM_DEFINITION_PORT& p : ports->outputs)
            for (int k = 0; k < p.get_width(); ++k) atom->add_output_term(p.get_port_type(), static_cast<uint16_t>(k));
    }
    add_to_netlist(flow, atom);
    return atom;
}

std::string vesk_format_unexpected_io_cell_port(const std::string& cell_type, const std::string& port) {
    return "Not expecting an IO WYS: " + cell_type + ", even a dynamic one to have a ordered variable width input port " +
           port + ".";
}

bool vesk_is_io_primitive_supported(const VESK_PRIMITIVE_MAPPER_STATE& flow, int type) {
    // The family decides first: without I/O-buffer cells no type is supported, whatever the switch
    // says.
    if (!io_cell_types(flow.m_family)) return false;
    // 82 lies inside the range but is taken out, because it depends on the conditions below.
    if (type >= 78 && type <= 84 && type != 82) return true;
    return type == 82 && cfg_is_on("support_bidir_buf") && !flow.m_from_design_model;
}

CDB_SGATE_NODE* vesk_map_io_primitive(VESK_PRIMITIVE_MAPPER_STATE& flow, CDB_SGATE_COMPONENT* comp, int type) {
    // Comes ahead of io_cell_types, which may look cell types up by name.
    wys_register_io_cells();
    const std::optional<IO_CELL_TYPES> types = io_cell_types(flow.m_family);
    if (!types) VESK_INTERNAL_ERROR("Unsupported family");
    // Taken from the flow, so m_component_name must already hold this component's name.
    const std::string name = cell_name(flow.m_component_name);
    IO_JOB job{flow, comp, type};
    const bool input = type == 78 || type == 83;
    const bool output = type == 79 || type == 80 || type == 84;
    // The name n and the mode reach a static cell only; a dynamic atom is named from the component
    // itself.
    auto make = [&](CDB_WYSIWYG_TYPE t, const std::string& n, int mode, bool dynamic) {
        return dynamic ? vesk_create_dynamic_atom(flow, comp, t) : vesk_create_io_wysiwyg(flow, n, t, mode);
    };
    CDB_SGATE_NODE* result = nullptr;
    if (input) {
        CDB_SGATE_WYSIWYG* in = make(types->input, name, MODE_INPUT, is_pure_dynamic(types->input));
        job.wire_input_buffer_cell(in);
        result = in;
    } else if (output) {
        CDB_SGATE_WYSIWYG* out = make(types->output, name, MODE_OUTPUT, is_pure_dynamic(types->output));
        job.wire_output_buffer_cell(out);
        result = out;
    } else {
        // One pure dynamic type makes both cells dynamic, so a bidirectional primitive never mixes
        // the two kinds.
        const bool dynamic = is_pure_dynamic(types->input) || is_pure_dynamic(types->output);
        // Type 81 sets its input cell apart by a suffix: "top|u1" gives "top|u1_ibuf" beside the
        // output cell "top|u1".
        const std::string input_name = type == 81 ? name + "_ibuf" : name;
        CDB_SGATE_WYSIWYG* in = make(types->input, input_name, MODE_BIDIR, dynamic);
        CDB_SGATE_WYSIWYG* out = make(types->output, name, MODE_BIDIR, dynamic);
        // Whatever is not an input, an output or type 81 is wired as type 82, so the caller must
        // pass only types that vesk_is_io_primitive_supported accepts.
        if (type == 81) job.wire_bidir_buffer_cells(input_name, in, out);
        else job.wire_bidir_core_cells(in, out);
        result = out;
    }
    vesk_check_io_parameters(flow, comp, type);
    // The component is only marked here and still exists on return; its ports were detached during
    // the wiring.
    comp->set_flags(CDB_SWEEP_DELETE);
    return result;
}

bool vesk_family_io_cell_types(DEV_FAMILY_ENUM family, CDB_WYSIWYG_TYPE* input, CDB_WYSIWYG_TYPE* output) {
    wys_register_io_cells();
    std::optional<IO_CELL_TYPES> types = io_cell_types(family);
    // On false the caller's two variables are left unwritten, so they may be read only after a
    // true result.
    if (!types) return false;
    *input = types->input;
    *output = types->output;
    return true;
}
