// The primitive mapper flow on small gate netlists: the name tables, the
// conversion of gates, registers and latches, flip-flop emulation, the
// reports that fail a run, and library-mapping-file renaming.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

#include "acf/acf.h"
#include "basex/basex.h"
#include "dbs/dbs_primitive_tables.h"
#include "gen/gen.h"
#include "hdb/hdb.h"
#include "hdb/hdb_asgn.h"
#include "internal_error_of.h"
#include "map/vesk_lmf_mapper.h"
#include "map/vesk_primitive_mapper.h"
#include "map/vesk_primitive_mapper_internal.h"
#include "msg/msg.h"
#include "ncon/cdb_constraints_base_sys.h"
#include "quiet_messages.h"
#include "sgate/sgate.h"
#include "sgate/sgate_register_form.h"
#include "test_design_units.h"

namespace {

// A netlist of input and output pins and primitive components, mapped by a
// "default" flow. Components are named "ENTITY:instance".
class PRIMITIVE_MAPPER_TEST : public ::testing::Test {
protected:
    QUIET_MESSAGES quiet;
    HDB_NAMESPACE ns;
    CDB_SGATE_HIERARCHY hier;
    // The process id in the name keeps test processes that run at the same time from writing into,
    // or deleting, each other's project directory.
    std::filesystem::path project = std::filesystem::temp_directory_path() /
                                    ("primmap_test_" + std::to_string(::getpid()));

    void SetUp() override {
        // Mapping files are looked for once per process and the outcome is kept, so a result
        // cached by an earlier test would hide the files and assignments of this one. TearDown
        // resets again for whatever runs next.
        VESK_LMF_MAPPER::reset_cache();
        std::filesystem::create_directories(project);
        // Relative mapping file names such as "mine.lmf" are written to and found in this
        // directory, so it has to be set before the first map().
        gen_set_project_dir_path(project.string());
        // Tests that loop over cases call set_netlist again for an empty netlist. They build all
        // pins and components anew after it and keep no pointer from the netlist before.
        hier.set_netlist(new CDB_SGATE_NETLIST());
    }
    void TearDown() override {
        VESK_LMF_MAPPER::reset_cache();
        gen_reset_paths();
        std::filesystem::remove_all(project);
    }

    CDB_SGATE_NETLIST* netlist() { return hier.get_netlist(); }

    // Adds an input pin and returns its output terminal, because a pin that brings a signal into
    // the design is a source inside the netlist. The node id is the netlist size before the pin is
    // added.
    CDB_SGATE_OTERM* input_pin(const std::string& name) {
        auto* pin = new CDB_SGATE_IO(static_cast<uint32_t>(netlist()->size()), CDB_IO_INPUT);
        pin->set_string_name(name);
        netlist()->add_node(pin);
        return pin->get_oterm(0);
    }
    // The mirror of input_pin: an output pin consumes a signal, so its input terminal is returned,
    // to be given as the "to" of a PORT.
    CDB_SGATE_ITERM* output_pin(const std::string& name) {
        auto* pin = new CDB_SGATE_IO(static_cast<uint32_t>(netlist()->size()), CDB_IO_OUTPUT);
        pin->set_string_name(name);
        netlist()->add_node(pin);
        return pin->get_iterm(0);
    }

    // A component with named ports: inputs driven by the given terms (null:
    // left open), outputs loading the given terms.
    struct PORT {
        std::string name;
        CDB_SGATE_OTERM* from = nullptr;
        CDB_SGATE_ITERM* to = nullptr;
    };
    // Builds one component with its ports in the order given. Tests rely on that order when they
    // index port_entries(), as with [2] for the third port listed.
    CDB_SGATE_COMPONENT* component(const std::string& name, const std::vector<PORT>& ports) {
        auto* comp = new CDB_SGATE_COMPONENT(nullptr);
        comp->set_string_name(name);
        comp->set_component_flags(CDB_SGATE_COMPONENT::FLAG_CELL_CANDIDATE);
        for (const PORT& p : ports) {
            CDB_SGATE_ITERM* it = nullptr;
            CDB_SGATE_OTERM* ot = nullptr;
            // The direction follows from "to" alone: a port with a load is an output, any other is
            // an input. So {"IN2"}, with neither term, declares an input and leaves it open. Only
            // the terminal that matches the direction is used afterwards.
            comp->retrieve_known_port(p.name, p.to ? CDB_SGATE_COMPONENT::PORT_OUTPUT : CDB_SGATE_COMPONENT::PORT_INPUT,
                                      &it, &ot, true);
            if (p.from) p.from->insert_fanout(it);
            if (p.to) ot->insert_fanout(p.to);
        }
        netlist()->add_node(comp);
        return comp;
    }

    // Runs a fresh flow on the current netlist and returns false when the run reported an error.
    // Since no flow outlives the call, two calls in one test share only the netlist, the
    // assignments and what the process itself remembers.
    bool map() {
        std::unique_ptr<VESK_PRIMITIVE_MAPPER_FLOW> flow(VESK_PRIMITIVE_MAPPER_FLOW::create("default"));
        VESK_PRIMITIVE_ASSIGNMENT_LIST assignments;
        VESK_PRIMITIVE_MAPPER_CONTEXT c;
        c.sgates = &hier;
        c.assignment_list = &assignments;
        c.flat_namespace = &ns;
        // Without a source entity no foreign cell is renamed. The renaming test therefore fills in
        // its own context instead of calling this helper.
        c.source_entity = nullptr;
        // The family is read here, at the time of the call, so a test must set the member before
        // it calls map().
        c.family = family;
        // Makes the flow put CDB_NODE_FLAG_MAPPED_IN_ELABORATION on the nodes it creates, which
        // the gate test checks.
        c.mark_new_nodes = true;
        return flow->map_primitives(c);
    }

    // Live nodes of a gate type, in list order.
    std::vector<CDB_SGATE_NODE*> nodes_of(CDB_SGATE_TYPE type) {
        std::vector<CDB_SGATE_NODE*> out;
        // A replaced component is flagged with CDB_SWEEP_DELETE and may still be in the list, so
        // flagged nodes are left out. Otherwise the originals would be counted beside their
        // replacements.
        for (CDB_SGATE_NODE* n : netlist()->live_nodes())
            if (n->get_sgate_type() == type && !n->test_flags(CDB_SWEEP_DELETE)) out.push_back(n);
        return out;
    }

    // Gives the texts of one message id from the default report. The report adds up over several
    // runs, so a test that loops over cases has to clear it to count messages per case.
    static std::vector<std::string> errors(const std::string& id_name) {
        std::vector<std::string> out;
        for (const MSG_RECORD& r : msg_get_default_report()->find(id_name)) out.push_back(r.text);
        return out;
    }

    // Tests of the register cell change this to DEV_FAMILY_FENWYR; the others map for the generic
    // family.
    DEV_FAMILY_ENUM family = DEV_FAMILY_GENERIC;
};

TEST(PrimitiveNameTable, LooksNamesUpInAnyCaseAndGrowsPastItsFirstBuckets) {
    VESK_PRIMITIVE_NAME_TABLE t;
    // Each name is stored with its index in the string table, which is why the lookups below
    // expect plain numbers: "AND3" is entry 30 and "REG_JK" entry 17.
    for (int i = 0; i < DB_PRIMITIVE_TYPE_COUNT; ++i) t.insert(DB_PRIMITIVE_TYPE_STRING[i], i);
    EXPECT_GT(t.bucket_count(), 61u);
    EXPECT_EQ(t.find("and3"), 30);
    EXPECT_EQ(t.find("Reg_Jk"), 17);
    // A near miss: the key must match as a whole, not only at its start. This answer is also asked
    // for before "AND3X" is inserted further down, so a remembered miss would show there.
    EXPECT_FALSE(t.find("AND3X").has_value());
    EXPECT_FALSE(t.find(nullptr).has_value());
    // Makes sure that 7 is not already the value of NAND2; otherwise the check after the insert
    // would prove nothing.
    EXPECT_NE(t.find("NAND2"), 7);
    t.insert("nand2", 7);  // an existing key in another case overwrites
    EXPECT_EQ(t.find("NAND2"), 7);
    // Answers already given (found or not, short or long names) follow later changes.
    const std::string long_name = "a_primitive_name_longer_than_fourteen";
    // Asked before the name is inserted, so that the later lookup fails if this miss is remembered
    // past the insert.
    EXPECT_FALSE(t.find(long_name.c_str()).has_value());
    // The value -1 is a legal entry. The lookup returns an optional, so a stored -1 stays distinct
    // from "not found".
    t.insert("AND3X", -1);
    t.insert(long_name.c_str(), 5);
    EXPECT_EQ(t.find("and3x"), -1);
    EXPECT_EQ(t.find(long_name.c_str()), 5);
    t.clear();
    EXPECT_FALSE(t.find("and3").has_value());
    // The hash folds case: h ^= s(lower(c)) + (h << 5) + (h >> 2).
    EXPECT_EQ(VESK_PRIMITIVE_NAME_TABLE::hash("Ab"), VESK_PRIMITIVE_NAME_TABLE::hash("aB"));
    // From a start of 0 both shifted terms are 0, so one letter hashes to its own code: 0 ^ (97 +
    // 0 + 0) = 97.
    EXPECT_EQ(VESK_PRIMITIVE_NAME_TABLE::hash("a"), 97u);
    // Worked out: 97 << 5 is 3104 and 97 >> 2 is 24, so the sum is 98 + 3104 + 24 = 3226, and 97 ^
    // 3226 = 3323.
    EXPECT_EQ(VESK_PRIMITIVE_NAME_TABLE::hash("ab"), 97u ^ (98u + (97u << 5) + (97u >> 2)));
}

TEST(PrimitivePorts, NamesPositionsAndRoutes) {
    // The port tables are filled by hand here, so the lookups are tested without a flow and its
    // initialization.
    VESK_PRIMITIVE_TABLES t;
    for (int p = 0; p < DB_INPUT_PORT_COUNT; ++p) t.input_ports.insert(DB_PRIMITIVE_INPUT_PORT_STRING[p], p);
    for (int p = 0; p < DB_OUTPUT_PORT_COUNT; ++p) t.output_ports.insert(DB_PRIMITIVE_OUTPUT_PORT_STRING[p], p);
    // The gate's numbered inputs: a name that begins with its text, in any case.
    EXPECT_EQ(vesk_lookup_input_port(t, "in7"), VESK_PORT_IN);
    // The text "IN" has to stand at the start of the name; having it further in is not enough.
    EXPECT_EQ(vesk_lookup_input_port(t, "XIN1"), VESK_NO_INPUT_PORT);
    // The rule for numbered names holds for inputs only. An output name must match completely, so
    // "OUT2" is not taken for "OUT".
    EXPECT_EQ(vesk_lookup_output_port(t, "OUT2"), VESK_NO_OUTPUT_PORT);
    // Positions: a gate's 0 is its output; a register's inputs come first.
    EXPECT_EQ(vesk_port_by_position(29, 0).output, VESK_PORT_OUT);
    // All inputs of a gate share one port number, so a position after the output gives
    // VESK_PORT_IN and not a number of its own.
    EXPECT_EQ(vesk_port_by_position(29, 3).input, VESK_PORT_IN);
    EXPECT_EQ(vesk_port_by_position(14, 0).input, VESK_PORT_D);
    EXPECT_EQ(vesk_port_by_position(14, 5).output, VESK_PORT_Q);
    // Position 5 was the last one of this register. One past it yields neither an input nor an
    // output, and no error is raised.
    VESK_PRIMITIVE_PORTS beyond = vesk_port_by_position(14, 6);
    EXPECT_EQ(beyond.input, VESK_NO_INPUT_PORT);
    EXPECT_EQ(beyond.output, VESK_NO_OUTPUT_PORT);
    // Routes onto the flip-flop's D, CLK, ENA, CLRN, PRN; a register without
    // an enable has no place for one.
    struct CASE {
        // The type is the index of the primitive in the name table, the port is the primitive's
        // own port number, and the index is the input terminal of the node that replaces it.
        int type, port, index;
    } routes[] = {{12, VESK_PORT_CLRN, CDB_DFF_CLRN}, {14, VESK_PORT_ENA, CDB_DFF_ENA}, {20, VESK_PORT_ENA, CDB_LATCH_ENA},
                  {11, VESK_PORT_CIN, 1},  {25, VESK_PORT_OE, 1}};
    for (const CASE& c : routes) EXPECT_EQ(vesk_route_input_port(c.type, c.port)->index, c.index) << c.type;
    EXPECT_FALSE(vesk_route_input_port(15, VESK_PORT_ENA).has_value());
    // Type 17 is REG_JK, as the name table test shows. It has no D of its own: the flip-flop's D
    // is driven by the next-state gates.
    EXPECT_FALSE(vesk_route_input_port(17, VESK_PORT_D).has_value());
    EXPECT_EQ(vesk_route_output_port(11, VESK_PORT_COUT), 1);
    // A type the routing does not know raises an internal error, unlike a known type without the
    // asked port, which gives an empty optional.
    EXPECT_NE(internal_error_of([] { vesk_route_input_port(76, 0); }).find("Unexpected type"), std::string::npos);
}

TEST(PrimitiveMapperFlow, OnlyTheDefaultNameMakesAFlow) {
    // The name is compared exactly, so another case, a trailing blank and the empty string are all
    // refused. The internal error quotes the failed condition, and the test searches for that
    // text.
    for (const char* name : {"Default", "default ", ""})
        EXPECT_NE(internal_error_of([&] { delete VESK_PRIMITIVE_MAPPER_FLOW::create(name); }).find("name == \"default\""),
                  std::string::npos)
            << name;
    std::unique_ptr<VESK_PRIMITIVE_MAPPER_FLOW> flow(VESK_PRIMITIVE_MAPPER_FLOW::create("default"));
    EXPECT_NE(flow, nullptr);
}

using PrimitiveMapper = PRIMITIVE_MAPPER_TEST;

TEST_F(PrimitiveMapper, GatesBecomeCombNodesAndNandInvertsItsOutput) {
    CDB_SGATE_OTERM* a = input_pin("a");
    CDB_SGATE_OTERM* b = input_pin("b");
    CDB_SGATE_OTERM* c = input_pin("c");
    CDB_SGATE_ITERM* y = output_pin("y");
    CDB_SGATE_ITERM* z = output_pin("z");
    CDB_SGATE_COMPONENT* and3 = component("AND3:g", {{"IN1", a}, {"in2", b}, {"IN3", c}, {"OUT", nullptr, y}});
    // The entity part is dropped and the path in front of it is kept: "sub|nand2:n" becomes a node
    // named "sub|n". The entity is matched in any case.
    CDB_SGATE_COMPONENT* nand = component("sub|nand2:n", {{"IN1", a}, {"IN2", b}, {"OUT", nullptr, z}});
    ASSERT_TRUE(map());
    // The mapper only flags the replaced component, so the pointer can still be read here.
    EXPECT_TRUE(and3->test_flags(CDB_SWEEP_DELETE));
    EXPECT_TRUE(nand->test_flags(CDB_SWEEP_DELETE));
    std::vector<CDB_SGATE_NODE*> gates = nodes_of(CDB_SGATE_COMB_ENUM);
    ASSERT_EQ(gates.size(), 2u);
    EXPECT_EQ(gates[0]->get_string_name(), "g");
    EXPECT_EQ(gates[0]->num_iterms(), 3u);
    // Inputs keep the order of the component's ports, so the third one is fed by c.
    EXPECT_EQ(gates[0]->get_iterm(2)->get_source(), c);
    EXPECT_EQ(y->get_source(), gates[0]->get_oterm(0));
    EXPECT_FALSE(y->is_inverted());
    EXPECT_EQ(gates[1]->get_string_name(), "sub|n");
    EXPECT_EQ(z->get_source(), gates[1]->get_oterm(0));
    // The inversion of a NAND sits on the terminal that reads the gate, not on the gate. Each load
    // moved to a new gate must therefore carry it.
    EXPECT_TRUE(z->is_inverted());
    EXPECT_TRUE(gates[1]->test_flags(CDB_NODE_FLAG_MAPPED_IN_ELABORATION));
}

// A gate gets exactly one input per moved connection (a source or a
// constant): open, unknown and unrouted ports add none, nor does an open J
// to its emulation gate.
TEST_F(PrimitiveMapper, GatesGetOneInputPerMovedConnectionOnly) {
    CDB_SGATE_OTERM* a = input_pin("a");
    CDB_SGATE_OTERM* k = input_pin("k");
    CDB_SGATE_COMPONENT* gate =
        component("AND3:g", {{"IN1", a}, {"IN2"}, {"IN3"}, {"BOGUS", a}, {"CLK", a}, {"OUT", nullptr, output_pin("y")}});
    // Entry 2 is IN3. A constant counts as a connection, so this port moves to the gate, while the
    // open IN2 before it does not.
    gate->port_entries()[2].input_port->set_vcc();
    // J is declared but has no source, so the gate of the J side is left with only the fed-back Q.
    component("REG_JK:u", {{"J"}, {"K", k}, {"CLK", a}, {"Q", nullptr, output_pin("q")}});
    EXPECT_FALSE(map());  // BOGUS and CLK do not exist on a gate
    std::vector<CDB_SGATE_NODE*> gates = nodes_of(CDB_SGATE_COMB_ENUM);
    // One gate replaces the AND3 and three form the next-state logic of the REG_JK. The bad ports
    // do not stop either component from being mapped.
    ASSERT_EQ(gates.size(), 4u);
    // Of five declared inputs only IN1 and the tied IN3 arrive. They are packed together, so the
    // constant is at index 1 and not at 2.
    ASSERT_EQ(gates[0]->num_iterms(), 2u);
    EXPECT_EQ(gates[0]->get_iterm(0)->get_source(), a);
    EXPECT_TRUE(gates[0]->get_iterm(1)->is_vcc());
    const struct {
        size_t gate, inputs;
    } emulation[] = {{1, 1}, {2, 2}, {3, 2}};  // J side (Q only), K side (Q, K), their OR
    for (const auto& e : emulation) EXPECT_EQ(gates[e.gate]->num_iterms(), e.inputs) << e.gate;
    // Input 0 of an emulation gate is the fed-back Q, so K comes second.
    EXPECT_EQ(gates[2]->get_iterm(1)->get_source(), k);
}

TEST_F(PrimitiveMapper, RegisterPortsLandOnTheFlipFlopAndOpenPortsAreLeftAlone) {
    CDB_SGATE_OTERM* d = input_pin("d");
    CDB_SGATE_OTERM* clk = input_pin("clk");
    CDB_SGATE_OTERM* clr = input_pin("clr");
    CDB_SGATE_ITERM* q = output_pin("q");
    component("REG_DCE:r", {{"D", d}, {"CLK", clk}, {"CLRN", clr}, {"ENA"}, {"Q", nullptr, q}});
    ASSERT_TRUE(map());
    std::vector<CDB_SGATE_NODE*> ffs = nodes_of(CDB_SGATE_DFF_ENUM);
    ASSERT_EQ(ffs.size(), 1u);
    EXPECT_EQ(ffs[0]->get_iterm(CDB_DFF_D)->get_source(), d);
    EXPECT_EQ(ffs[0]->get_iterm(CDB_DFF_CLK)->get_source(), clk);
    // The clear is active low on both sides.
    EXPECT_EQ(ffs[0]->get_iterm(CDB_DFF_CLRN)->get_source(), clr);
    EXPECT_FALSE(ffs[0]->get_iterm(CDB_DFF_CLRN)->is_inverted());
    // Mapping does not tie an open enable to a constant; the flip-flop's input simply stays
    // unconnected.
    EXPECT_FALSE(ffs[0]->get_iterm(CDB_DFF_ENA)->is_connected());
    EXPECT_EQ(q->get_source(), ffs[0]->get_oterm(0));
}

// The value an input of the mapped node reads, for the given pin values:
// pins, AND and OR gates (inputs read with their inversions), constants;
// absent when the input is open; the mapped node's own output reads "Q".
int value_at(const CDB_SGATE_ITERM* t, const std::map<std::string, bool>& pins, int absent) {
    const CDB_SGATE_OTERM* source = t->get_source();
    // Constants and open inputs return before the inversion at the end is applied. The caller
    // chooses what open means: 1 for an active-low clear, 0 for data, and -1 inside the recursion.
    if (!source) return t->is_vcc() ? 1 : t->is_gnd() ? 0 : absent;
    const CDB_SGATE_NODE* n = source->get_owner();
    int v = 0;
    if (n->get_sgate_type() == CDB_SGATE_IO_ENUM) {
        // Pins are looked up by node name, so the test must name each pin like its key in the map;
        // at() throws on a name that is not there.
        v = pins.at(n->get_string_name());
    } else if (n->get_sgate_type() == CDB_SGATE_LATCH_ENUM || n->get_sgate_type() == CDB_SGATE_DFF_ENUM) {
        // The walk stops at the storage node. Without this the loop from Q back to D would recurse
        // without end.
        v = pins.at("Q");  // the node's own output fed back
    } else {
        auto type = static_cast<const CDB_SGATE_COMB*>(n)->get_comb_type();
        EXPECT_TRUE(type == CDB_COMB_AND || type == CDB_COMB_OR);
        // Start from the value that changes nothing: 1 for an AND, 0 for an OR.
        v = type == CDB_COMB_AND;
        for (uint32_t k = 0; k < n->num_iterms(); ++k) {
            // An open gate input reads -1, all bits set. An AND ignores it, while an OR becomes
            // -1, which is neither 0 nor 1.
            int in = value_at(n->get_iterm(k), pins, -1);
            v = type == CDB_COMB_AND ? (v & in) : (v | in);
        }
    }
    // The inversion belongs to the reading terminal, so two loads of one gate can see opposite
    // values: with v = 1, an inverted load reads 0.
    return v ^ int(t->is_inverted());
}

// Controls the plain node has no input for become gates in front of its
// inputs; every combination of the controls gives the primitive's value.
TEST_F(PrimitiveMapper, RegisterAndLatchControlsDriveTheNodeAsThePrimitiveDoes) {
    struct CASE {
        const char* entity;
        std::vector<const char*> ports;
        CDB_SGATE_TYPE node;
        // The index of the one node input that this case evaluates.
        int input;
        int absent;  // what the open node input reads
        // The reference value, written with the primitive's own port names and independent of the
        // gates the mapper builds.
        bool (*expected)(const std::map<std::string, bool>&);
    };
    using PINS = std::map<std::string, bool>;
    // REG_DCEA appears twice because an asynchronous load splits in two: with ALOAD = 1, ASDATA =
    // 0 pulls CLRN low and ASDATA = 1 pulls PRN low. The latch's enable also opens for a clear,
    // preset or load, so that the forced value can pass through D. Ports that a formula leaves
    // out, such as ASDATA of REG_DCES, must have no influence.
    const CASE cases[] = {
        {"REG_DCES", {"D", "SCLR", "SLOAD", "SDATA", "ASDATA"}, CDB_SGATE_DFF_ENUM, CDB_DFF_D, 0,
         [](const PINS& p) { return !p.at("SCLR") && (p.at("SLOAD") ? p.at("SDATA") : p.at("D")); }},
        {"REG_DCEA", {"CLRN", "PRN", "ALOAD", "ASDATA"}, CDB_SGATE_DFF_ENUM, CDB_DFF_CLRN, 1,
         [](const PINS& p) { return p.at("CLRN") && !(p.at("ALOAD") && !p.at("ASDATA")); }},
        {"REG_DCEA", {"CLRN", "PRN", "ALOAD", "ASDATA"}, CDB_SGATE_DFF_ENUM, CDB_DFF_PRN, 1,
         [](const PINS& p) { return p.at("PRN") && !(p.at("ALOAD") && p.at("ASDATA")); }},
        {"LATCH_DCL", {"D", "ENA", "CLRN", "PRN", "NLOAD"}, CDB_SGATE_LATCH_ENUM, CDB_LATCH_ENA, 1,
         [](const PINS& p) { return p.at("ENA") || !p.at("CLRN") || !p.at("PRN") || !p.at("NLOAD"); }},
        // Q, the latch's own output, is held while the latch is shut.
        {"LATCH_DC", {"D", "ENA", "CLRN", "PRN"}, CDB_SGATE_LATCH_ENUM, CDB_LATCH_D, 0,
         [](const PINS& p) { return p.at("CLRN") && (!p.at("PRN") || (p.at("ENA") ? p.at("D") : p.at("Q"))); }},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(std::string(c.entity) + " input " + std::to_string(c.input));
        // A fresh netlist per case, so that the node looked up after mapping can only come from
        // this case.
        hier.set_netlist(new CDB_SGATE_NETLIST());
        std::vector<PORT> ports;
        // The pin gets the name of the port, which is the key that value_at and the reference
        // formulas use.
        for (const char* p : c.ports) ports.push_back({p, input_pin(p)});
        ports.push_back({"Q", nullptr, output_pin("q")});
        component(std::string(c.entity) + ":r", ports);
        ASSERT_TRUE(map());
        std::vector<CDB_SGATE_NODE*> nodes = nodes_of(c.node);
        ASSERT_EQ(nodes.size(), 1u);
        // 2 << n is 2^(n + 1): every combination of the n ports, each with Q at 0 and at 1. Five
        // ports give 64 rounds.
        for (unsigned bits = 0; bits < (2u << c.ports.size()); ++bits) {
            PINS pins{{"Q", (bits >> c.ports.size()) & 1}};
            // Bit k holds port k and the bit above them holds Q, so a failing number can be read
            // back. For REG_DCES, 13 sets D, SLOAD and SDATA, for which 1 is expected; 5 leaves
            // SDATA at 0, for which 0 is expected.
            for (size_t k = 0; k < c.ports.size(); ++k) pins[c.ports[k]] = (bits >> k) & 1;
            EXPECT_EQ(value_at(nodes[0]->get_iterm(c.input), pins, c.absent), int(c.expected(pins))) << bits;
        }
    }
}

// A control tied to a constant is folded away: no gate is built for it.
TEST_F(PrimitiveMapper, ControlsTiedInactiveAddNoGates) {
    CDB_SGATE_OTERM* d = input_pin("d");
    CDB_SGATE_COMPONENT* comp = component("REG_DCES:r", {{"D", d}, {"CLK", input_pin("clk")}, {"SCLR", d},
                                                         {"SLOAD", d}, {"Q", nullptr, output_pin("q")}});
    // Entries 2 and 3 are SCLR and SLOAD. They were wired to d only to declare them, so each is
    // cut from its source before it is tied to ground.
    comp->port_entries()[2].input_port->disconnect_from_source(CDB_CONNECT_STATE_CLEAR_CONSTANT);
    comp->port_entries()[2].input_port->set_gnd();
    comp->port_entries()[3].input_port->disconnect_from_source(CDB_CONNECT_STATE_CLEAR_CONSTANT);
    comp->port_entries()[3].input_port->set_gnd();
    ASSERT_TRUE(map());
    EXPECT_TRUE(nodes_of(CDB_SGATE_COMB_ENUM).empty());
    // With both controls at 0 the data logic reduces to D itself, so d has to reach the flip-flop
    // directly.
    EXPECT_EQ(nodes_of(CDB_SGATE_DFF_ENUM).at(0)->get_iterm(CDB_DFF_D)->get_source(), d);
}

// Constraints on the component and on its moved terminals follow the
// replacement; one still left on a port is dropped with a warning.
TEST_F(PrimitiveMapper, ConstraintsFollowTheReplacementAndThoseLeftOnPortsAreDropped) {
    // The constraint database is shared by the whole process. It is emptied here and again at the
    // end, so that no targets are carried between this test and others.
    CDB_CONSTRAINTS_MGR::reset();
    CDB_CONSTRAINTS_T& db = CDB_CONSTRAINTS_MGR::get();
    CDB_SGATE_OTERM* a = input_pin("a");
    CDB_SGATE_COMPONENT* comp = component("REG_DC:r", {{"D", a}, {"CLK", a}, {"Q", nullptr, output_pin("q")}});
    CDB_SGATE_ITERM* d_port = comp->port_entries()[0].input_port;
    CDB_SGATE_ITERM* open_port = nullptr;
    CDB_SGATE_OTERM* unused = nullptr;
    // PRN is added after the component is built and stays open. An open port is not moved to the
    // flip-flop, so a constraint on it has nowhere to go.
    comp->retrieve_known_port("PRN", CDB_SGATE_COMPONENT::PORT_INPUT, &open_port, &unused, true);
    size_t on_node = db.add_constraint(1, "set_false_path");
    // The casts give each target as a plain node or terminal, the same types that the lookups
    // after mapping use.
    db.add_target(1, on_node, static_cast<const CDB_SGATE_NODE*>(comp));
    size_t on_d = db.add_constraint(1, "set_false_path");
    db.add_target(1, on_d, static_cast<const CDB_SGATE_ITERM*>(d_port));
    size_t on_open = db.add_constraint(1, "set_false_path");
    db.add_target(1, on_open, static_cast<const CDB_SGATE_ITERM*>(open_port));
    // A dropped constraint is only a warning, so the run still succeeds.
    ASSERT_TRUE(map());
    CDB_SGATE_NODE* ff = nodes_of(CDB_SGATE_DFF_ENUM).at(0);
    EXPECT_EQ(db.constraints_of(static_cast<const CDB_SGATE_NODE*>(ff)).size(), 1u);
    EXPECT_EQ(db.constraints_of(static_cast<const CDB_SGATE_ITERM*>(ff->get_iterm(CDB_DFF_D))).size(), 1u);
    EXPECT_FALSE(db.has_constraints(static_cast<const CDB_SGATE_ITERM*>(open_port)));
    EXPECT_EQ(msg_get_default_report()->find("WVESK_DROPPED_COMPONENT_PORT_CONSTRAINT").size(), 1u);
    CDB_CONSTRAINTS_MGR::reset();
}

TEST_F(PrimitiveMapper, UnknownAndMisplacedPortsAreReportedAndFailTheRun) {
    CDB_SGATE_OTERM* a = input_pin("a");
    CDB_SGATE_ITERM* y = output_pin("y");
    // ENA is a port of other registers but not of REG_DC, so it is refused just like the invented
    // BOGUS.
    component("REG_DC:r", {{"D", a}, {"ENA", a}, {"BOGUS", a}, {"Q", nullptr, y}});
    component("AND2:g", {{"IN1", a}, {"IN2", a}});
    EXPECT_FALSE(map());
    // There is one message per bad port, in the order of the component's ports.
    EXPECT_EQ(errors("EVESK_NON_EXISTENT_PRIMITIVE_PORT"),
              (std::vector<std::string>{"Port \"ENA\" does not exist in primitive \"REG_DC\" of instance \"r\"",
                                        "Port \"BOGUS\" does not exist in primitive \"REG_DC\" of instance \"r\""}));
    // The run goes on: the gate after the faulty register is still mapped.
    EXPECT_EQ(nodes_of(CDB_SGATE_COMB_ENUM).size(), 1u);
}

TEST_F(PrimitiveMapper, LatchRecordsOnlyExactEmulationModes) {
    CDB_SGATE_OTERM* d = input_pin("d");
    CDB_SGATE_OTERM* e = input_pin("e");
    struct CASE {
        const char* value;
        // The expected mode bits. Unlike names of primitives and ports, the value is compared in
        // exact case, so "rdb" sets nothing.
        int bits;
    } cases[] = {{"RWB", 3}, {"RDB", 1}, {"rdb", 0}, {"NONE", 0}};
    for (const CASE& c : cases) {
        // The value becomes part of the instance name, which gives the four latches different
        // names.
        CDB_SGATE_COMPONENT* comp = component(std::string("LATCH_DC:l_") + c.value, {{"D", d}, {"ENA", e}});
        comp->set_parameter("EMULATION_MODE", c.value);
    }
    // An unrecognized mode is not an error: the run succeeds and the latch records 0.
    ASSERT_TRUE(map());
    std::vector<CDB_SGATE_NODE*> latches = nodes_of(CDB_SGATE_LATCH_ENUM);
    ASSERT_EQ(latches.size(), std::size(cases));
    // The latches come back in the order in which their components were added, so index i belongs
    // to cases[i].
    for (size_t i = 0; i < latches.size(); ++i) {
        EXPECT_EQ(static_cast<CDB_SGATE_LATCH*>(latches[i])->get_emulation(), cases[i].bits) << cases[i].value;
        // CLRN and PRN are not connected here, so no gate is put in front of the enable and e
        // arrives directly.
        EXPECT_EQ(latches[i]->get_iterm(CDB_LATCH_ENA)->get_source(), e);
    }
}

// The emulated flip-flop: D from the next-state logic, Q fed back.
TEST_F(PrimitiveMapper, JkSrAndTFlipFlopsAreEmulatedWithNamedNextStateGates) {
    CDB_SGATE_OTERM* j = input_pin("j");
    CDB_SGATE_OTERM* k = input_pin("k");
    CDB_SGATE_OTERM* clk = input_pin("clk");
    CDB_SGATE_ITERM* q = output_pin("q");
    component("top|REG_JK:u1", {{"J", j}, {"K", k}, {"CLK", clk}, {"Q", nullptr, q}});
    ASSERT_TRUE(map());
    std::vector<CDB_SGATE_NODE*> ffs = nodes_of(CDB_SGATE_DFF_ENUM);
    std::vector<CDB_SGATE_NODE*> gates = nodes_of(CDB_SGATE_COMB_ENUM);
    ASSERT_EQ(ffs.size(), 1u);
    ASSERT_EQ(gates.size(), 3u);
    EXPECT_EQ(ffs[0]->get_string_name(), "top|u1");
    // The helper gates all share one name, made from the register's name, so they can be told
    // apart only by position or connection.
    for (CDB_SGATE_NODE* g : gates) EXPECT_EQ(g->get_string_name(), "top|u1~ ");
    CDB_SGATE_OTERM* ff_q = ffs[0]->get_oterm(0);
    CDB_SGATE_NODE* or_gate = ffs[0]->get_iterm(CDB_DFF_D)->get_source_node();
    // The OR gate is created last, after the two gates that feed it.
    ASSERT_EQ(or_gate, gates[2]);
    // J and not Q; not K and Q.
    CDB_SGATE_NODE* first = or_gate->get_iterm(0)->get_source_node();
    CDB_SGATE_NODE* second = or_gate->get_iterm(1)->get_source_node();
    EXPECT_EQ(first->get_iterm(0)->get_source(), ff_q);
    EXPECT_TRUE(first->get_iterm(0)->is_inverted());
    EXPECT_EQ(first->get_iterm(1)->get_source(), j);
    EXPECT_FALSE(first->get_iterm(1)->is_inverted());
    EXPECT_EQ(second->get_iterm(0)->get_source(), ff_q);
    EXPECT_FALSE(second->get_iterm(0)->is_inverted());
    EXPECT_EQ(second->get_iterm(1)->get_source(), k);
    // With K inverted the second gate holds Q until K is 1. For J = K = 1 the register toggles: Q
    // = 0 makes the first gate 1, so D = 1; Q = 1 makes both gates 0, so D = 0.
    EXPECT_TRUE(second->get_iterm(1)->is_inverted());
    EXPECT_EQ(ffs[0]->get_iterm(CDB_DFF_CLK)->get_source(), clk);
    // The original load and the feedback hang on the same flip-flop output.
    EXPECT_EQ(q->get_source(), ff_q);
}

TEST_F(PrimitiveMapper, TFlipFlopFeedsTAndQIntoAnXor) {
    CDB_SGATE_OTERM* t = input_pin("t");
    component("REG_T:u2", {{"T", t}, {"CLK", input_pin("clk")}, {"Q", nullptr, output_pin("q")}});
    ASSERT_TRUE(map());
    std::vector<CDB_SGATE_NODE*> gates = nodes_of(CDB_SGATE_COMB_ENUM);
    ASSERT_EQ(gates.size(), 1u);
    // D = T xor Q: T = 1 gives the opposite of Q, and T = 0 keeps Q.
    EXPECT_EQ(static_cast<CDB_SGATE_COMB*>(gates[0])->get_comb_type(), CDB_COMB_XOR);
    EXPECT_EQ(gates[0]->get_iterm(0)->get_source(), nodes_of(CDB_SGATE_DFF_ENUM)[0]->get_oterm(0));
    EXPECT_EQ(gates[0]->get_iterm(1)->get_source(), t);
}

TEST_F(PrimitiveMapper, RegisterMarkedWysiwygBecomesTheFamilysRegisterCell) {
    family = DEV_FAMILY_FENWYR;
    CDB_SGATE_OTERM* d = input_pin("d");
    CDB_SGATE_OTERM* clr = input_pin("clr");
    CDB_SGATE_COMPONENT* cell = component("top|REG_DCES:w", {{"D", d}, {"CLRN", clr}, {"Q", nullptr, output_pin("q")}});
    cell->set_parameter("IS_WYSIWYG", "on");
    cell->set_parameter("POWER_UP", "high");
    // An illegal value fails the run, yet the cell is still built with its other parameters, as
    // the checks below show.
    cell->set_parameter("DONT_TOUCH", "maybe");
    CDB_SGATE_COMPONENT* plain = component("REG_DCES:p", {{"D", d}});
    // "yes" does not count as on. The register becomes an ordinary flip-flop, and no message is
    // given for the value.
    plain->set_parameter("IS_WYSIWYG", "yes");
    EXPECT_FALSE(map());
    EXPECT_EQ(errors("EVESK_IO_PRIMITIVE_BAD_PARAM_VALUE"),
              std::vector<std::string>{"Illegal value \"maybe\" for the DONT_TOUCH parameter for instance \"w\""});
    std::vector<CDB_SGATE_NODE*> cells = nodes_of(CDB_SGATE_WYSIWYG_ENUM);
    ASSERT_EQ(cells.size(), 1u);
    auto* reg = static_cast<CDB_SGATE_WYSIWYG*>(cells[0]);
    EXPECT_EQ(reg->get_wysiwyg_type(), sgate_register_cell_type());
    EXPECT_EQ(reg->get_string_name(), "top|w");
    EXPECT_TRUE(reg->is_power_up_high());
    EXPECT_TRUE(reg->is_power_up_given());
    EXPECT_EQ(nodes_of(CDB_SGATE_DFF_ENUM).size(), 1u);
}

// Only "high" and "low" (any case) are a power-up value the design gave;
// "dont_care", no parameter and a bad value (reported) power up low, not given.
TEST_F(PrimitiveMapper, WysiwygRegisterPowerUpIsGivenOnlyAsHighOrLow) {
    family = DEV_FAMILY_FENWYR;
    const struct {
        const char* value;  // null: no POWER_UP parameter
        bool high, given, reported;
    } cases[] = {{"HIGH", true, true, false},      {"low", false, true, false}, {"Dont_Care", false, false, false},
                 {nullptr, false, false, false}, {"maybe", false, false, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value ? c.value : "(none)");
        hier.set_netlist(new CDB_SGATE_NETLIST());
        // Without this, the message of one case would be counted again in the cases after it.
        msg_get_default_report()->clear();
        CDB_SGATE_COMPONENT* cell = component("REG_DCES:w", {{"D", input_pin("d")}, {"Q", nullptr, output_pin("q")}});
        cell->set_parameter("IS_WYSIWYG", "on");
        if (c.value) cell->set_parameter("POWER_UP", c.value);
        EXPECT_EQ(map(), !c.reported);
        std::vector<CDB_SGATE_NODE*> cells = nodes_of(CDB_SGATE_WYSIWYG_ENUM);
        // Even the bad value leaves a cell behind; only the result of the run and the report show
        // the error.
        ASSERT_EQ(cells.size(), 1u);
        auto* reg = static_cast<CDB_SGATE_WYSIWYG*>(cells[0]);
        EXPECT_EQ(reg->is_power_up_high(), c.high);
        EXPECT_EQ(reg->is_power_up_given(), c.given);
        // "Dont_Care" is not kept as a state of its own: the cell reads as low and not given, the
        // same as without the parameter.
        EXPECT_FALSE(reg->is_power_up_dc());
        EXPECT_EQ(errors("EVESK_IO_PRIMITIVE_BAD_PARAM_VALUE").size(), c.reported ? 1u : 0u);
    }
}

// Every input the register primitive declares lands on the register cell's
// input for the same role, as the register form reads it back; PRN must be
// tied high and ASDATA is not read (the primitive has no asynchronous load).
TEST_F(PrimitiveMapper, WysiwygRegisterPortsLandOnTheirRolesOfTheCell) {
    family = DEV_FAMILY_FENWYR;
    const struct {
        const char* port;
        SGATE_REGISTER_ROLE role;
    } roles[] = {{"D", SGATE_REGISTER_D},         {"CLK", SGATE_REGISTER_CLK},     {"ENA", SGATE_REGISTER_ENA},
                 {"CLRN", SGATE_REGISTER_ACLR},   {"SCLR", SGATE_REGISTER_SCLR},   {"SLOAD", SGATE_REGISTER_SLOAD},
                 {"SDATA", SGATE_REGISTER_SDATA}};
    std::vector<PORT> ports;
    // The pins go in first and in the order of the roles, so ports[k] belongs to roles[k] in the
    // loop below. ASDATA, PRN and Q must be appended after them.
    for (const auto& r : roles) ports.push_back({r.port, input_pin(r.port)});
    ports.push_back({"ASDATA", input_pin("asdata")});
    // A pin is not a constant high, so this connection is reported and fails the run, while the
    // rest of the cell is still built.
    ports.push_back({"PRN", input_pin("prn")});
    CDB_SGATE_ITERM* q = output_pin("q");
    ports.push_back({"Q", nullptr, q});
    component("REG_DCES:w", ports)->set_parameter("IS_WYSIWYG", "TRUE");
    EXPECT_FALSE(map());
    EXPECT_EQ(errors("EVESK_ILLEGAL_WYS_DFFEAS_PORT"),
              std::vector<std::string>{"Port \"PRN\" can not be connected in primitive \"REG_DCES\" of instance \"w\""});
    std::vector<CDB_SGATE_NODE*> cells = nodes_of(CDB_SGATE_WYSIWYG_ENUM);
    ASSERT_EQ(cells.size(), 1u);
    SGATE_REGISTER_FORM form;
    // Reading the cell back through the register form checks the role each terminal plays, without
    // naming the cell's own ports here.
    ASSERT_TRUE(sgate_read_register(*cells[0], &form));
    for (size_t k = 0; k < std::size(roles); ++k) {
        ASSERT_TRUE(form.has(roles[k].role)) << roles[k].port;
        EXPECT_EQ(form[roles[k].role].term->get_source(), ports[k].from) << roles[k].port;
        EXPECT_FALSE(form[roles[k].role].term->is_inverted()) << roles[k].port;
    }
    // The active-low sense of CLRN is carried by the form's flag, so no inversion is added on the
    // terminal.
    EXPECT_TRUE(form[SGATE_REGISTER_ACLR].active_low);
    EXPECT_EQ(q->get_source(), form.q);
    // Neither the refused PRN nor the ignored ASDATA may turn up as an asynchronous set or load.
    EXPECT_FALSE(form.has(SGATE_REGISTER_ASET));
    EXPECT_FALSE(form.has(SGATE_REGISTER_ALOAD));
}

TEST_F(PrimitiveMapper, MissingMappingFileFailsTheRunBeforeAnyMappingAndEveryLaterRunToo) {
    hdb_set_assignment(&ns, ACF_VARIABLE_TYPE_GENERAL_LMF, "absent.lmf");
    CDB_SGATE_COMPONENT* comp = component("AND2:g", {{"IN1", input_pin("a")}});
    EXPECT_FALSE(map());
    // The mapping files are read before any component is touched, so the failed run leaves the
    // netlist as it was.
    EXPECT_FALSE(comp->test_flags(CDB_SWEEP_DELETE));
    // The file is looked for once per process; a later run fails again
    // without a second message.
    EXPECT_FALSE(map());
    // Two runs, one message. Each map() creates its own flow, so the memory of the failure lies in
    // the cache that SetUp resets.
    EXPECT_EQ(errors("EVESK_MISSING_LMF_FILE"), std::vector<std::string>{"Can't read or find LMF file absent.lmf"});
}

TEST_F(PrimitiveMapper, MalformedMappingFileIsAnErrorAtItsLine) {
    // The temporary stream is destroyed at the end of the statement, which writes out and closes
    // the file before the mapper opens it. The bad statement, "WIRE Y", is on the third line.
    std::ofstream(project / "mine.lmf") << "CELL A => B\n  INPUT X => IN1\n  WIRE Y\nEND\n";
    hdb_set_assignment(&ns, ACF_VARIABLE_TYPE_VERILOG_LMF, "mine.lmf");
    // map() passes no source entity, yet the Verilog mapping file is still parsed and its error
    // fails the run.
    EXPECT_FALSE(map());
    std::vector<MSG_RECORD> r = msg_get_default_report()->find("EVESK_LMF_FILE_HAS_ERRORS");
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(r[0].location_line, 3);
    EXPECT_NE(r[0].location_file.find("mine.lmf"), std::string::npos);
    // The message itself carries the file and line; the cause is in its single detail record.
    ASSERT_EQ(r[0].details.size(), 1u);
    EXPECT_EQ(r[0].details[0].text, "unknown statement \"WIRE\"");
}

}  // namespace

// Renaming needs a Verilog design unit as the source of the netlist.
namespace {

using VERILOG_UNIT = TEST_VERILOG_UNIT;

TEST_F(PrimitiveMapper, ProjectMappingFileRenamesAForeignCellAndItsPortsBeforeMapping) {
    // TIEHI is no port of the cell built below. Because the project lists it as a name to tie
    // high, IN3 of the renamed cell gets a constant 1.
    std::ofstream(project / "mine.lmf") << "# ours\nCELL QQ_NOR => NOR2\n  INPUT A => IN1\n  INPUT B => IN2\n"
                                           "  INPUT TIEHI => IN3\n  OUTPUT Y => OUT\nEND\n";
    hdb_set_assignment(&ns, ACF_VARIABLE_TYPE_VERILOG_LMF, "mine.lmf");
    hdb_set_assignment(&ns, ACF_VARIABLE_TYPE_LMF_TIE_HIGH, "TIEHI");
    CDB_SGATE_OTERM* a = input_pin("a");
    CDB_SGATE_ITERM* y = output_pin("y");
    component("QQ_NOR:f", {{"A", a}, {"B", a}, {"Y", nullptr, y}});
    // Port C is not in the file, so this cell cannot be renamed as a whole.
    CDB_SGATE_COMPONENT* bad = component("QQ_NOR:g", {{"A", a}, {"C", a}});
    VERILOG_UNIT unit;
    std::unique_ptr<VESK_PRIMITIVE_MAPPER_FLOW> flow(VESK_PRIMITIVE_MAPPER_FLOW::create("default"));
    VESK_PRIMITIVE_ASSIGNMENT_LIST assignments;
    VESK_PRIMITIVE_MAPPER_CONTEXT c;
    c.sgates = &hier;
    c.assignment_list = &assignments;
    c.flat_namespace = &ns;
    // The Verilog unit as source makes the flow apply the Verilog mapping file to foreign cells.
    c.source_entity = &unit;
    // An unmapped port on a foreign cell gives only a warning, so the run still succeeds.
    ASSERT_TRUE(flow->map_primitives(c));
    std::vector<CDB_SGATE_NODE*> gates = nodes_of(CDB_SGATE_COMB_ENUM);
    ASSERT_EQ(gates.size(), 1u);
    EXPECT_EQ(static_cast<CDB_SGATE_COMB*>(gates[0])->get_comb_type(), CDB_COMB_OR);
    // A and B give two inputs and the tied IN3 the third, although the file names NOR2 as the
    // target.
    ASSERT_EQ(gates[0]->num_iterms(), 3u);
    EXPECT_TRUE(gates[0]->get_iterm(2)->is_vcc());
    // The NOR is built like the NAND above: a plain gate, here an OR, with the inversion on its
    // load.
    EXPECT_TRUE(y->is_inverted());
    // A cell with a port the file does not map keeps its name, with one warning.
    EXPECT_FALSE(bad->test_flags(CDB_SWEEP_DELETE));
    EXPECT_EQ(bad->get_string_name(), "QQ_NOR:g");
    std::vector<MSG_RECORD> w = msg_get_default_report()->find("WVESK_LMF_INVALID_PORT_TOP");
    ASSERT_EQ(w.size(), 1u);
    ASSERT_EQ(w[0].details.size(), 1u);
    EXPECT_EQ(w[0].details[0].text, "Invalid port name \"C\"");
    // The project's file answers is_primitive for the foreign name.
    flow->initialize(c);
    EXPECT_TRUE(flow->is_primitive("QQ_NOR", VESK_PRIMITIVE_LANGUAGE_VERILOG));
    // The name comes from the Verilog file alone, so it is no primitive when asked for in another
    // language.
    EXPECT_FALSE(flow->is_primitive("QQ_NOR", VESK_PRIMITIVE_LANGUAGE_OTHER));
}

}  // namespace
