// The gate-netlist processor on small netlists: each case builds a netlist,
// runs passes, and compares the wiring (as text) and the deletion log.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "cfg/cfg.h"
#include "hdb/hdb.h"
#include "msg/msg.h"
#include "sgate/sgate.h"
#include "wys/wys.h"
#include "gtn/gtn.h"
#include "../../nlutil/nlutil_design.h"
#include "internal_error_of.h"
#include "passes/vesk_sgate_processing.h"
#include "quiet_messages.h"

namespace {

// A hierarchy whose nodes are known by their string names.
struct NET {
    QUIET_MESSAGES quiet;
    CDB_SGATE_HIERARCHY hier;
    CDB_SGATE_NETLIST* nl = nullptr;
    // Lookup only: entries are not removed when a pass deletes a node, so after a collection only
    // the names of surviving nodes may be used.
    std::map<std::string, CDB_SGATE_NODE*> by_name;

    NET() {
        hier.set_netlist(new CDB_SGATE_NETLIST);
        // The same netlist the processor reaches through the hierarchy, so nodes added here are
        // the ones the passes work on.
        nl = hier.get_netlist();
    }
    template <typename N>
    N* add(const std::string& name, N* n) {
        // Most nodes are built with a null instance name, so wiring() relies on this string name.
        // A node that a pass creates itself does not come through here and may print without a
        // name.
        n->set_string_name(name);
        n->set_hierarchy(&hier);
        nl->add_node(n, true);
        by_name[name] = n;
        return n;
    }
    CDB_SGATE_IO* pin(const std::string& name, CDB_IO_TYPE t) { return add(name, new CDB_SGATE_IO(nullptr, t)); }
    CDB_SGATE_NODE* bus(const std::string& name, const std::vector<CDB_SGATE_NODE*>& drivers) {
        auto* b = add(name, new CDB_SGATE_TRI_BUS(nullptr));
        // Each driver gets a new input term, in vector order, and the wiring text shows that
        // order. An empty vector gives a bus without inputs.
        for (CDB_SGATE_NODE* d : drivers) d->get_oterm(0)->insert_fanout(b->add_input_term(0, 0));
        return b;
    }
    CDB_SGATE_NODE* buffer(const std::string& name, CDB_BUFFER_TYPE t, CDB_SGATE_NODE* from) {
        auto* b = add(name, new CDB_SGATE_BUFFER(nullptr, t));
        // The buffer may come without an input term; one is added so that the connection below, or
        // a later drive(), has a target.
        if (!b->get_iterm(0)) b->add_input_term(0, 0);
        // With a null driver the input stays open, for callers that need a special connection such
        // as an inverted one.
        if (from) from->get_oterm(0)->insert_fanout(b->get_iterm(0));
        return b;
    }
    // The input term must exist already. Buses start without any, so they need add_input_term
    // first, or the overload that takes the new term. An inverted connection shows as "~" in the
    // text.
    static void drive(CDB_SGATE_NODE* from, CDB_SGATE_NODE* to, size_t input = 0, bool inv = false) {
        from->get_oterm(0)->insert_fanout(to->get_iterm(input), inv);
    }
    static void drive(CDB_SGATE_NODE* from, CDB_SGATE_ITERM* to) { from->get_oterm(0)->insert_fanout(to); }
    CDB_SGATE_NODE* operator[](const std::string& name) { return by_name.at(name); }
};

// Gives one input as text: the driver's name, "1" or "0" for a constant, "-" when open. A driver
// is looked at before the constants, and "~" goes in front of whichever applies, so an inverted
// input tied to VCC reads "~1".
std::string term_text(const CDB_SGATE_ITERM* t) {
    if (!t) return "null";
    std::string s = t->is_inverted() ? "~" : "";
    if (t->get_source()) return s + t->get_source_node()->get_string_name();
    if (t->is_vcc()) return s + "1";
    if (t->is_gnd()) return s + "0";
    return s + "-";
}

// "name(inputs)" for every node in list order; marked nodes end in "*".
std::string wiring(const CDB_SGATE_NETLIST* nl) {
    std::string out;
    for (CDB_SGATE_NODE* n : nl->nodes()) {
        if (!n) continue;
        if (!out.empty()) out += " ";
        out += n->get_string_name() + "(";
        // Open inputs are printed too, so the place in the list is the input's index:
        // "ff(-,1,1,1,1)" has only input 0 open.
        for (uint32_t k = 0; k < n->num_iterms(); ++k) out += (k ? "," : "") + term_text(n->get_iterm(k));
        out += ")";
        if (n->test_flags(CDB_NODE_FLAG_PROCESSOR_MARK)) out += "*";
    }
    return out;
}

// The reasons of the deletion log, in order.
std::string reasons(const std::vector<std::string>& lines) {
    std::string out;
    for (const std::string& l : lines) {
        size_t at = l.find("Reason(");
        if (at == std::string::npos) continue;
        if (!out.empty()) out += "|";
        // The 7 skips "Reason(". Searching for the last parenthesis keeps those inside a reason:
        // for "Reason(wire(x))" the start is 0 and the last ")" is at 14, so 7 characters are
        // taken, "wire(x)".
        out += l.substr(at + 7, l.rfind(')') - at - 7);
    }
    return out;
}

// Debug lines of the processor, with vesk_debug on.
struct DEBUG_LOG {
    // The capture holds the address of this vector, so the object must stay where it was built
    // until its destructor runs.
    std::vector<std::string> lines;
    DEBUG_LOG() {
        cfg_set_on("vesk_debug");
        msg_debug_capture(&lines);
        MSG_D::set_level("VESK", 2);
    }
    ~DEBUG_LOG() {
        // Detaches the capture before the vector it points to is destroyed.
        msg_debug_capture(nullptr);
        MSG_D::reset_levels();
        // Resets the whole configuration, not just vesk_debug, so a switch set by the test itself
        // goes as well.
        cfg_reset();
    }
};

using PASS = void (VESK_SGATE_NETLIST_PROCESSOR::*)();

// One row of the pass table: build makes the netlist, pass is the single step run on it, and the
// two texts are what wiring() and reasons() must then return.
struct PASS_CASE {
    const char* what;
    std::function<void(NET&)> build;
    PASS pass;
    const char* before_collect;  // wiring after the pass, marks shown
    // The reasons joined by "|" in the order of marking, with any spaces inside their parentheses.
    // It is empty in the rows where the pass deletes nothing.
    const char* log;
};

const PASS_CASE PASS_CASES[] = {
    {"a one-input AND is a wire",
     [](NET& n) {
         // The pass moves y over to a, but g keeps its own input and stays in the list with a mark
         // until the collection.
         auto* g = n.add("g", new CDB_SGATE_COMB(nullptr, CDB_COMB_AND, 1));
         NET::drive(n.pin("a", CDB_IO_INPUT), g);
         NET::drive(g, n.pin("y", CDB_IO_OUTPUT));
     },
     &VESK_SGATE_NETLIST_PROCESSOR::short_comb_wires, "g(a)* a() y(a)", "Shorting comb gate wire"},
    {"a one-input OR fed by itself stays",
     [](NET& n) {
         auto* g = n.add("g", new CDB_SGATE_COMB(nullptr, CDB_COMB_OR, 1));
         // The gate's only driver is the gate itself, so there is no other node its readers could
         // be handed to.
         NET::drive(g, g);
     },
     &VESK_SGATE_NETLIST_PROCESSOR::short_comb_wires, "g(g)", ""},
    {"an inverted one-input AND is no wire; a constant input has no driver",
     [](NET& n) {
         auto* g = n.add("g", new CDB_SGATE_COMB(nullptr, CDB_COMB_AND, 1));
         NET::drive(n.pin("a", CDB_IO_INPUT), g, 0, true);
         n.add("k", new CDB_SGATE_COMB(nullptr, CDB_COMB_AND, 1))->get_iterm(0)->set_vcc();
     },
     &VESK_SGATE_NETLIST_PROCESSOR::short_comb_wires, "g(~a) a() k(1)", ""},
    {"a chain of buses, visited from its end, ends in one bus",
     [](NET& n) {
         auto* x = n.pin("x", CDB_IO_INPUT);
         auto* y = n.pin("y", CDB_IO_INPUT);
         // c comes into the list before b and a, although the signal runs from a through b to c. A
         // walk in list order thus meets the end of the chain first and must still gather the
         // drivers of both buses.
         auto* c = n.add("c", new CDB_SGATE_TRI_BUS(nullptr));
         auto* b = n.bus("b", {y});
         auto* a = n.bus("a", {x});
         NET::drive(a, b->add_input_term(0, 0));
         c->add_input_term(0, 0);
         // The wiring so far is a(x), b(y,a), c(b). Merging replaces b by its inputs and then a by
         // x, which gives c(y,x).
         NET::drive(b, c);
         NET::drive(c, n.pin("o", CDB_IO_OUTPUT));
     },
     &VESK_SGATE_NETLIST_PROCESSOR::tri_bus_merge, "x() y() c(y,x) b()* a()* o(c)", "Tri bus merging.|Tri bus merging."},
    {"a bus fed by itself loses that input when merging",
     [](NET& n) {
         auto* b = n.bus("b", {n.pin("x", CDB_IO_INPUT)});
         // The bus goes from b(x,b) to b(x). It is not marked, as x still drives it.
         NET::drive(b, b->add_input_term(0, 0));
     },
     &VESK_SGATE_NETLIST_PROCESSOR::tri_bus_merge, "x() b(x)", ""},
    {"unconnected and self-fed bus inputs go",
     [](NET& n) {
         auto* b = n.bus("b", {n.pin("x", CDB_IO_INPUT)});
         b->add_input_term(0, 0);
         NET::drive(b, b->add_input_term(0, 0));
         // A constant counts as a connection. Of the inputs x, open, b and 0, the open one and the
         // self-fed one go, and the rest keep their order: b(x,0).
         b->add_input_term(0, 0)->set_gnd();
     },
     &VESK_SGATE_NETLIST_PROCESSOR::remove_unconnected_tri_bus_inputs, "x() b(x,0)", ""},
    {"a bus keeps its first GND and its first VCC",
     [](NET& n) {
         auto* b = n.add("b", new CDB_SGATE_TRI_BUS(nullptr));
         // The inputs are 0,1,0,1; the third and fourth repeat a constant already seen, which
         // leaves b(0,1).
         for (bool vcc : {false, true, false, true}) vcc ? b->add_input_term(0, 0)->set_vcc() : b->add_input_term(0, 0)->set_gnd();
     },
     &VESK_SGATE_NETLIST_PROCESSOR::remove_dup_tri_bus_vcc_gnd_connections, "b(0,1)", ""},
    {"a forced bus keeps the forcing driver and the bidirectional pin; every forcing buffer is excised",
     [](NET& n) {
         auto* d = n.pin("d", CDB_IO_INPUT);
         auto* f = n.buffer("f", CDB_BUFFER_PRIM_FORCE, d);
         auto* p = n.pin("p", CDB_IO_BIDIR);
         auto* o = n.pin("o", CDB_IO_INPUT);
         // Of f, p, o and the open input added next, only two survive: f is replaced by its own
         // driver d, p stays because it is bidirectional, and o and the open input are dropped.
         auto* b = n.bus("b", {f, p, o});
         b->add_input_term(0, 0);
         auto* lone = n.buffer("lone", CDB_BUFFER_PRIM_FORCE, d);
         // This buffer feeds no bus, yet it is bypassed too, so y ends up reading d.
         NET::drive(lone, n.pin("y", CDB_IO_OUTPUT));
     },
     &VESK_SGATE_NETLIST_PROCESSOR::disconnect_force_tri_bus_wires, "d() f(-)* p(-) o() b(d,p) lone(-)* y(d)",
     " Deleting CDB_BUFFER_PRIM_FORCE | Deleting CDB_BUFFER_PRIM_FORCE "},
    {"an open drain that never drives leaves the input pin to drive the bus's load",
     [](NET& n) {
         auto* od = n.add("od", new CDB_SGATE_IO_BUF(nullptr, CDB_IO_BUF_OPDRN));
         // An open drain can only pull low or let go. With its data at constant 1 it lets go for
         // good, so i is the one real driver left on the bus.
         od->get_iterm(0)->set_vcc();
         auto* b = n.bus("b", {od, n.pin("i", CDB_IO_INPUT)});
         NET::drive(b, n.pin("y", CDB_IO_OUTPUT));
     },
     &VESK_SGATE_NETLIST_PROCESSOR::remove_tri_bus_driven_by_always_disabled_opndrn, "od(1,-)* i() b(od)* y(i)",
     "Open drain driving tribus|Tribus driven by opndrn"},
    {"one-input buses become wires unless a bidirectional pin drives them",
     [](NET& n) {
         auto* a = n.pin("a", CDB_IO_INPUT);
         auto* b1 = n.bus("b1", {a});
         // The inversion belongs to y's input and must survive the bypass: y(~b1) becomes y(~a).
         NET::drive(b1, n.pin("y", CDB_IO_OUTPUT), 0, true);
         auto* b2 = n.bus("b2", {n.pin("p", CDB_IO_BIDIR)});
         NET::drive(b2, n.pin("z", CDB_IO_OUTPUT));
     },
     &VESK_SGATE_NETLIST_PROCESSOR::short_tri_bus_wires, "a() b1(-)* y(~a) p(-) b2(p) z(b2)",
     "Shorting the tri bus wire(with iterm and input count is 1)."},
    {"a bus without drivers becomes an input-less AND, or just goes when nothing reads it",
     [](NET& n) {
         auto* b = n.add("b", new CDB_SGATE_TRI_BUS(nullptr));
         // The AND that replaces b has no string name, so it prints as "()" at the end of the
         // text, and y, which reads it, prints as "y()". The bus named dead has no reader and gets
         // no replacement.
         NET::drive(b, n.pin("y", CDB_IO_OUTPUT));
         n.add("dead", new CDB_SGATE_TRI_BUS(nullptr));
     },
     &VESK_SGATE_NETLIST_PROCESSOR::short_tri_bus_wires, "b()* y() dead()* ()",
     "Shorting the tri bus wire(input count is 0).|Shorting the tri bus wire(input count is 0)."},
    {"a buffer between two buses is bypassed",
     [](NET& n) {
         auto* up = n.bus("up", {n.pin("a", CDB_IO_INPUT)});
         auto* buf = n.buffer("buf", CDB_BUFFER_SOFT, up);
         // The pass only takes out the buffer: down reads up directly, and the two buses stay
         // separate, since joining them is the work of tri_bus_merge.
         auto* down = n.bus("down", {buf, n.pin("c", CDB_IO_INPUT)});
         NET::drive(down, n.pin("y", CDB_IO_OUTPUT));
     },
     &VESK_SGATE_NETLIST_PROCESSOR::remove_redundant_buffers_connecting_tribus, "a() up(a) buf()* c() down(up,c) y(down)",
     "Redundant buffer"},
    {"a global buffer feeding only a global buffer goes; the inversions fold",
     [](NET& n) {
         auto* clk = n.pin("clk", CDB_IO_INPUT);
         auto* g1 = n.buffer("g1", CDB_BUFFER_GLOB, clk);
         // One inversion sits on g1's output and another on the connection to g2. Once g1 is gone
         // the two cancel, so g2 reads clk without a "~".
         g1->get_oterm(0)->set_flags(g1->get_oterm(0)->get_flags() | CDB_TERM_INVERTED);
         auto* g2 = n.buffer("g2", CDB_BUFFER_GLOB, nullptr);
         NET::drive(g1, g2, 0, true);
         NET::drive(g2, n.pin("y", CDB_IO_OUTPUT));
     },
     &VESK_SGATE_NETLIST_PROCESSOR::remove_global_buffer_feeding_global_buffer, "clk() g1()* g2(clk) y(g2)",
     "Redundant Global Buffer"},
};

TEST(VeskSgatePasses, WiringAndDeletionLog) {
    for (const PASS_CASE& c : PASS_CASES) {
        NET n;
        c.build(n);
        // A new log for each row keeps the reasons of one case out of the next.
        DEBUG_LOG log;
        VESK_SGATE_NETLIST_PROCESSOR p(&n.hier);
        (p.*c.pass)();
        EXPECT_EQ(wiring(n.nl), c.before_collect) << c.what;
        EXPECT_EQ(reasons(log.lines), c.log) << c.what;
        const std::string after(c.before_collect);
        // The names used hold no "*", so the stars in the expected text number the nodes that the
        // collection must remove.
        const auto marked = static_cast<size_t>(std::count(after.begin(), after.end(), '*'));
        // Counted after the pass, so nodes the pass created are included. In the row with undriven
        // buses there are 4 nodes, 2 of them marked, and 2 must remain.
        const size_t before = n.nl->node_count();
        p.garbage_collect();
        EXPECT_EQ(n.nl->node_count(), before - marked) << c.what;
    }
}

// A mark also tags the node's instance name as garbage, unless the name was entered by the user.
// The node itself is deleted in both cases, as the final count of 0 shows.
TEST(VeskSgatePasses, MarkingTagsNamesUnlessKeptAndLogsOnlyInDebugMode) {
    NET n;
    std::unique_ptr<HDB_NAMESPACE> ns(HDB_NAMESPACE::create());
    HDB_INSTANCE_NAME* kept = ns->get_root()->create_name("kept");
    kept->set_flag(HDB_INSTANCE_NAME_FLAG_USER_ENTERED);
    HDB_INSTANCE_NAME* plain = ns->get_root()->create_name("plain");
    auto* a = n.add("a", new CDB_SGATE_COMB(kept, CDB_COMB_AND, 0));
    auto* b = n.add("b", new CDB_SGATE_COMB(plain, CDB_COMB_AND, 0));
    auto* c = n.add("c", new CDB_SGATE_COMB(nullptr, CDB_COMB_AND, 0));
    {
        // DEBUG_LOG is not used in this block because it would turn vesk_debug on. Capture and
        // level are set by hand, so the switch alone accounts for the empty log.
        VESK_SGATE_NETLIST_PROCESSOR quiet(&n.hier);
        std::vector<std::string> lines;
        msg_debug_capture(&lines);
        MSG_D::set_level("VESK", 2);
        quiet.mark_node_for_deletion(c, "why");
        msg_debug_capture(nullptr);
        MSG_D::reset_levels();
        EXPECT_TRUE(lines.empty());
    }
    DEBUG_LOG log;
    VESK_SGATE_NETLIST_PROCESSOR p(&n.hier);
    p.mark_node_for_deletion(a, "first");
    p.mark_node_for_deletion(b, "second");
    // Marking a node again is allowed and logs again, hence three lines for two nodes, but the
    // collection still has to cope with the node being marked twice.
    p.mark_node_for_deletion(b, "second");
    EXPECT_FALSE(kept->test_flag(HDB_INSTANCE_NAME_FLAG_GARBAGE));
    EXPECT_TRUE(plain->test_flag(HDB_INSTANCE_NAME_FLAG_GARBAGE));
    ASSERT_EQ(log.lines.size(), 3u);
    // The log names the instance ("kept") and not the string name "a" that the wiring text uses.
    EXPECT_NE(log.lines[0].find("kept is deleted.  Reason(first)"), std::string::npos) << log.lines[0];
    // c was marked before by the other processor and has no instance name. It is still logged, as
    // the fourth line, with only the end of the message checked.
    p.mark_node_for_deletion(c, "third");
    EXPECT_NE(log.lines[3].find(" is deleted.  Reason(third)"), std::string::npos) << log.lines[3];
    p.garbage_collect();
    EXPECT_EQ(n.nl->node_count(), 0u);
}

TEST(VeskSgatePasses, BrokenInputsAreInternalErrors) {
    // This setting is shared by the whole process and is switched back at the end of the test.
    MSG_INTERNAL_ERROR::set_throw_for_tests(true);
    // Comes after the condition in the error text. It stops at the colon, so the comparison does
    // not depend on what follows the file name.
    const std::string at = " @synth/vesk/passes/vesk_sgate_processing:";
    CDB_SGATE_HIERARCHY empty;
    const struct {
        // The casts on the null pointers choose between the hierarchy constructor and the module
        // constructor; a bare nullptr would be ambiguous.
        std::function<void()> call;
        const char* condition;
    } constructions[] = {
        {[] { VESK_SGATE_NETLIST_PROCESSOR p(static_cast<CDB_SGATE_HIERARCHY*>(nullptr)); }, "sgates"},
        {[&] { VESK_SGATE_NETLIST_PROCESSOR p(&empty); }, "m_netlist"},
        {[] { VESK_SGATE_NETLIST_PROCESSOR p(static_cast<DDM_MODULE*>(nullptr)); }, "module"},
    };
    // A position of 0 means the error text begins with the condition, so a different check failing
    // first would be noticed.
    for (const auto& c : constructions) EXPECT_EQ(internal_error_of(c.call).find(c.condition + at), 0u) << c.condition;
    NET n;
    auto* x = n.bus("x", {});
    auto* y = n.bus("y", {x});
    // Closes a loop between the two buses, so that each has one driven input and neither has
    // anything to tie.
    NET::drive(y, x->add_input_term(0, 0));
    VESK_SGATE_NETLIST_PROCESSOR p(&n.hier);
    p.set_default_values(VESK_ENTITY_KIND_VERILOG);  // ties nothing: every input is driven
    // The kind itself is refused, even though this netlist has no open input that would need a
    // default.
    EXPECT_EQ(internal_error_of([&] { p.set_default_values(VESK_ENTITY_KIND_LOMB); }).find("Unexpected Entity Type" + at), 0u);
    auto* lone = n.add("lone", new CDB_SGATE_TRI_BUS(nullptr));
    // short_tri_bus_wires requires that the input of a one-input bus is connected. Open inputs
    // must therefore be taken away earlier, which is what remove_unconnected_tri_bus_inputs does.
    lone->add_input_term(0, 0);
    EXPECT_EQ(internal_error_of([&] { p.short_tri_bus_wires(); }).find("cdb_is_connected(iterm)" + at), 0u);
    MSG_INTERNAL_ERROR::set_throw_for_tests(false);
}

// ---------------------------------------------------------------------------
// Default values
// ---------------------------------------------------------------------------

struct DEFAULT_CASE {
    const char* what;
    // The test finds the node by its name in the wiring text and not through the returned pointer.
    std::function<CDB_SGATE_NODE*(NET&)> build;
    // Decides what open data inputs get: in these rows a Verilog entity ties them to 0, while a
    // block diagram leaves them open and still ties the flip-flop's controls.
    uint32_t kind;
    const char* inputs;  // the node's inputs afterwards
};

const DEFAULT_CASE DEFAULT_CASES[] = {
    {"flip-flop: data to the kind's value, controls inactive", [](NET& n) { return n.add("ff", new CDB_SGATE_DFF(nullptr)); },
     VESK_ENTITY_KIND_VERILOG, "ff(0,1,1,1,1)"},
    {"flip-flop in a block diagram: data stays open, controls still inactive",
     [](NET& n) { return n.add("ff", new CDB_SGATE_DFF(nullptr)); }, VESK_ENTITY_KIND_BLOCK_DIAGRAM, "ff(-,1,1,1,1)"},
    {"an inverted data input reads the default", [](NET& n) {
         auto* ff = n.add("ff", new CDB_SGATE_DFF(nullptr));
         // The inversion stays on the input and the tie is flipped to make up for it: tied to 1
         // and inverted, the flip-flop reads 0.
         ff->get_iterm(CDB_DFF_D)->set_invert();
         return ff;
     },
     VESK_ENTITY_KIND_VHDL, "ff(~1,1,1,1,1)"},
    {"multiplexer: data to the value, select low", [](NET& n) { return n.add("m", new CDB_SGATE_MUX(nullptr)); },
     VESK_ENTITY_KIND_VERILOG, "m(0,0,0)"},
    {"tri-state buffer enabled; open drain has no enable to set",
     [](NET& n) { return n.add("t", new CDB_SGATE_IO_BUF(nullptr, CDB_IO_BUF_TRI)); }, VESK_ENTITY_KIND_VERILOG, "t(0,1)"},
    {"open drain", [](NET& n) { return n.add("od", new CDB_SGATE_IO_BUF(nullptr, CDB_IO_BUF_OPDRN)); },
     VESK_ENTITY_KIND_VERILOG, "od(0,-)"},
    {"latch: data to the value, enable on", [](NET& n) { return n.add("l", new CDB_SGATE_LATCH(nullptr)); },
     VESK_ENTITY_KIND_VERILOG, "l(0,1)"},
    {"an AND without inputs gets one, tied", [](NET& n) { return n.add("g", new CDB_SGATE_COMB(nullptr, CDB_COMB_AND, 0)); },
     VESK_ENTITY_KIND_VERILOG, "g(0)"},
    {"an XOR without inputs gets one, left open",
     [](NET& n) { return n.add("g", new CDB_SGATE_COMB(nullptr, CDB_COMB_XOR, 0)); }, VESK_ENTITY_KIND_VERILOG, "g(-)"},
    {"a connected input is kept", [](NET& n) {
         auto* g = n.add("g", new CDB_SGATE_COMB(nullptr, CDB_COMB_OR, 2));
         // Only input 1 is connected, so input 0 alone is tied and the driver a is left in place:
         // g(0,a).
         NET::drive(n.pin("a", CDB_IO_INPUT), g, 1);
         return g;
     },
     VESK_ENTITY_KIND_VERILOG, "g(0,a)"},
    {"an unbound component in a VHDL entity keeps its open inputs", [](NET& n) {
         auto* c = n.add("c", new CDB_SGATE_COMPONENT(nullptr));
         // A component gets its input terms from the caller, so one open input is added for the
         // default to act on. The same component is built again below, where only the entity kind
         // differs.
         c->add_input_term(0, 0);
         return c;
     },
     VESK_ENTITY_KIND_VHDL, "c(-)"},
    {"an unbound component in a Verilog entity ties them", [](NET& n) {
         auto* c = n.add("c", new CDB_SGATE_COMPONENT(nullptr));
         c->add_input_term(0, 0);
         return c;
     },
     VESK_ENTITY_KIND_VERILOG, "c(0)"},
    {"a bus driven only by a marked bidirectional pin stays", [](NET& n) {
         auto* p = n.pin("p", CDB_IO_BIDIR);
         p->set_io_flags(1);
         return n.bus("b", {p});
     },
     VESK_ENTITY_KIND_VERILOG, "b(p)"},
};

TEST(VeskSgateDefaultValues, TieByTypeAndEntityKind) {
    for (const DEFAULT_CASE& c : DEFAULT_CASES) {
        NET n;
        c.build(n);
        VESK_SGATE_NETLIST_PROCESSOR(&n.hier).set_default_values(c.kind);
        const std::string text = wiring(n.nl);
        // A substring is enough because some rows add driver pins to the netlist, and the closing
        // parenthesis in the expected text still fixes the number of inputs.
        EXPECT_NE(text.find(c.inputs), std::string::npos) << c.what << ": " << text;
    }
}

// The collector receives the output pins that had no driver before the tie. For a block diagram,
// where these pins stay open, it must remain empty.
TEST(VeskSgateDefaultValues, CollectsUndrivenOutputPinsOnlyWhenDataInputsAreTied) {
    for (uint32_t kind : {VESK_ENTITY_KIND_VERILOG, VESK_ENTITY_KIND_BLOCK_DIAGRAM}) {
        NET n;
        auto* open = n.pin("open", CDB_IO_OUTPUT);
        auto* inverted = n.pin("inverted", CDB_IO_OUTPUT);
        // An inverted pin must end up reading the same value as a plain one, so it is tied to 1
        // where the other is tied to 0.
        inverted->get_iterm(0)->set_invert();
        auto* a = n.pin("a", CDB_IO_INPUT);
        NET::drive(a, n.pin("driven", CDB_IO_OUTPUT));
        VESK_SGATE_NODE_SET undriven;
        VESK_SGATE_NETLIST_PROCESSOR(&n.hier).set_default_values(kind, &undriven);
        if (kind == VESK_ENTITY_KIND_VERILOG) {
            EXPECT_EQ(undriven, (VESK_SGATE_NODE_SET{open, inverted}));
            EXPECT_EQ(wiring(n.nl), "open(0) inverted(~1) a() driven(a)");
        } else {
            EXPECT_TRUE(undriven.empty());
            EXPECT_EQ(wiring(n.nl), "open(-) inverted(~-) a() driven(a)");
        }
    }
}

// Gives the state of one port: "-" without a net, "1" or "0" on a constant net, "net" on any
// other.
std::string value_of(const DDM_INST_PORT* p) {
    bool one = false;
    if (!p->get_net()) return "-";
    return gtn_is_const(p->get_net(), &one) ? (one ? "1" : "0") : "net";
}

// In a block diagram the design model still ties data inputs (to ground, or
// VCC for an inverted one); hierarchy inputs take their port's initial value.
TEST(VeskSgateDefaultValues, DesignModelTiesPrimitivesOutputsAndHierarchyInputs) {
    QUIET_MESSAGES quiet;
    TEST_DESIGN d;
    DDM_INSTANCE* ff = nlutil_create_dff(d.top, "ff", false);
    gtn_set_iport_invert(nlutil_get_dff_data(ff), true);
    DDM_INSTANCE* latch = nlutil_create_latch(d.top, "l", false);
    DDM_PORT* y = d.port("y", DDM_PORT::OUTPUT);
    DDM_MODULE* child = d.user_module("child", "ii");
    // Only the first port has an initial value. The second shows the fallback to 0, so the two
    // ports together read "10".
    gtn_set_initial_value(child->iter_ports()[0], true);
    DDM_INSTANCE* u = DDM_INSTANCE::allocate(d.top, child, "u");
    VESK_SGATE_NETLIST_PROCESSOR(d.top).set_default_values(VESK_ENTITY_KIND_BLOCK_DIAGRAM);

    std::string ff_inputs, latch_inputs;
    // The values are joined in port order, so each position in the text stands for one input, and
    // a "-" marks an input left without a net.
    for (DDM_INST_PORT* p : ff->iter_inst_ports())
        if (p->is_input()) ff_inputs += value_of(p);
    for (DDM_INST_PORT* p : latch->iter_inst_ports())
        if (p->is_input()) latch_inputs += value_of(p);
    EXPECT_EQ(ff_inputs, "11-------");  // data (inverted) and clock only
    // In the gate netlist the inversion stays beside the flipped constant ("~1"); in the design
    // model the port's inversion is gone after the tie.
    EXPECT_FALSE(gtn_iport_is_inverted(nlutil_get_dff_data(ff)));
    EXPECT_EQ(latch_inputs, "01100");
    // Starts as true, so the check for 0 can pass only if gtn_is_const has written the value.
    bool one = true;
    EXPECT_TRUE(y->get_net() && gtn_is_const(y->get_net(), &one) && !one);
    DDM_INST_PORT* with_initial = u->get_inst_port_by_index(0);
    EXPECT_EQ(value_of(with_initial) + value_of(u->get_inst_port_by_index(1)), "10");
    // The port now has a net, so these two records are what still tells a filled-in default from a
    // connection that was in the design.
    EXPECT_TRUE(gtn_is_originally_unconnected(with_initial));
    EXPECT_TRUE(with_initial->find_property("GTN:APP:PORT_HAS_DEFAULT_VALUE").has_value());
}

// The elaboration's scrub on a netlist with a wire, a tri-state bus and an
// open flip-flop: nothing is left floating.
TEST(VeskSgateSequences, InitialScrubLeavesNoInputOpen) {
    NET n;
    auto* a = n.pin("a", CDB_IO_INPUT);
    auto* w = n.add("w", new CDB_SGATE_COMB(nullptr, CDB_COMB_OR, 1));
    NET::drive(a, w);
    auto* ff = n.add("ff", new CDB_SGATE_DFF(nullptr));
    NET::drive(w, ff, CDB_DFF_D);
    auto* b = n.bus("b", {ff});
    // The open input gives b two inputs, b(ff,-). It has to go before b can count as a one-input
    // bus and be shorted to a wire.
    b->add_input_term(0, 0);
    NET::drive(b, n.pin("y", CDB_IO_OUTPUT));
    n.pin("z", CDB_IO_OUTPUT);
    VESK_SGATE_NODE_SET undriven;
    DEBUG_LOG log;
    VESK_SGATE_NETLIST_PROCESSOR p(&n.hier);
    VESK_SGATE_SEQUENCE_ARGS args;
    // Only z is expected here: y has no driver of its own but the bus, and takes over ff when the
    // bus is shorted.
    args.collector = &undriven;
    EXPECT_TRUE(vesk_run_sgate_sequence(p, VESK_SGATE_SEQUENCE::INITIAL_SCRUB, args));
    // Neither w nor b appears, not even with a mark, so the sequence also collects what its passes
    // have marked.
    EXPECT_EQ(wiring(n.nl), "a() ff(a,1,1,1,1) y(ff) z(0)");
    EXPECT_EQ(reasons(log.lines), "Shorting comb gate wire|Shorting the tri bus wire(with iterm and input count is 1).");
    EXPECT_EQ(undriven, (VESK_SGATE_NODE_SET{n["z"]}));
}

// ---------------------------------------------------------------------------
// Fix-ups
// ---------------------------------------------------------------------------

struct WYS_FIXTURE : ::testing::Test {
    QUIET_MESSAGES quiet;
    void SetUp() override {
        // Makes wysiwyg type 45 known as a cell of the Fenwyr family alone. The table of
        // primitives is global, so TearDown resets it for later tests.
        WYS_PRIMITIVE prim;
        prim.name = "fen_cell";
        prim.wysiwyg_type = 45;
        prim.families = {DEV_FAMILY_FENWYR};
        WYS_INFO::register_primitive(prim);
    }
    void TearDown() override { WYS_INFO::reset(); }
};

// Marking and legality are separate results: a foreign cell is refused and still marked as coming
// from the user, as the second row shows.
TEST_F(WYS_FIXTURE, FamilyLegalityMarksUserCellsAndRefusesForeignOnes) {
    const struct {
        DEV_FAMILY_ENUM family;
        // When set, a foreign cell is still refused, but no cell is marked as the user's.
        bool new_components;
        bool result;
        bool marked;
    } cases[] = {
        {DEV_FAMILY_FENWYR, false, true, true},
        {DEV_FAMILY_OMBREL, false, false, true},
        {0, false, true, true},  // no family: marks only
        {DEV_FAMILY_OMBREL, true, false, false},
    };
    for (const auto& c : cases) {
        NET n;
        // The type number must match the primitive registered in SetUp, since that is where the
        // cell's families are found.
        auto* cell = n.add("cell", new CDB_SGATE_WYSIWYG(nullptr, 45));
        auto* lut = n.add("lut", new CDB_SGATE_LUT(nullptr, 2));
        msg_get_default_report()->clear();
        VESK_SGATE_NETLIST_PROCESSOR p(&n.hier);
        EXPECT_EQ(p.check_wysiwyg_family_legality(c.family, c.new_components), c.result) << c.family;
        EXPECT_EQ(cell->mode_is_set(CDB_WYSIWYG_MODE_FROM_USER), c.marked);
        // The origin is recorded twice, in the cell's mode and in the node's flag byte, and the
        // two must agree in every row.
        EXPECT_EQ((cell->get_flag_byte() & CDB_NODE_BYTE_FROM_USER) != 0, c.marked);
        // Expected in all rows, including the one that leaves the wysiwyg cell unmarked.
        EXPECT_EQ(lut->get_lut_flags() & 0x4, 0x4);
        EXPECT_EQ(msg_get_default_report()->find("EVESK_WRONG_WYS_FAMILY").size(), c.result ? 0u : 1u) << c.family;
    }
}

TEST(VeskSgateFixups, BidirectionalPinWithoutInputFeedsANewBusThatDrivesIt) {
    NET n;
    auto* p = n.add("p", new CDB_SGATE_IO(nullptr, CDB_IO_BIDIR));
    // Takes away the pin's input term, so that at the start p only drives y and nothing can drive
    // p.
    p->trim_iterms(0);
    NET::drive(p, n.pin("y", CDB_IO_OUTPUT));
    VESK_SGATE_NETLIST_PROCESSOR(&n.hier).top_bidir_processing();
    ASSERT_EQ(n.nl->node_count(), 3u);
    // The nodes p and y hold places 0 and 1, so the new bus is looked for at place 2, the end of
    // the list.
    CDB_SGATE_NODE* bus = *CDB_SGATE_NETLIST::ITERATOR(n.nl, 2);
    ASSERT_EQ(bus->get_sgate_type(), CDB_SGATE_TRI_BUS_ENUM);
    // The pin and the bus now feed each other, and y has been moved from the pin to the bus, so
    // whatever reads the pin sees the resolved value of the bus.
    EXPECT_EQ(p->get_iterm(0)->get_source_node(), bus);
    EXPECT_EQ(bus->get_iterm(0)->get_source_node(), p);
    EXPECT_EQ(n["y"]->get_iterm(0)->get_source_node(), bus);
}

}  // namespace
