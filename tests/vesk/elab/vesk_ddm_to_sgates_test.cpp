// The name check of converted gate netlists: unnamed nodes and preferred
// terminals, temporary names where a lasting one is needed, and names two
// objects share.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "cfg/cfg.h"
#include "hdb/hdb.h"
#include "msg/msg.h"
#include "sgate/sgate.h"
#include "elab/vesk_ddm_to_sgates.h"

namespace {

// ns is declared before h, so it is destroyed after it: the names handed out by name() still exist
// while the hierarchy is torn down.
struct NETLIST {
    std::unique_ptr<HDB_NAMESPACE> ns{HDB_NAMESPACE::create()};
    CDB_SGATE_HIERARCHY h;
    NETLIST() { h.set_netlist(new CDB_SGATE_NETLIST()); }
    HDB_INSTANCE_NAME* name(const char* text) { return ns->create_instance_name(nullptr, text); }
    // The node joins the netlist; each output takes the given name.
    template <typename NODE>
    NODE* add(NODE* node, std::vector<HDB_INSTANCE_NAME*> outputs) {
        // Outputs without an entry in the list are explicitly set to no name, and surplus entries
        // are ignored. With {nullptr}, or a list shorter than the outputs, a test gets unnamed
        // terminals.
        h.get_netlist()->add_node(node);
        for (uint32_t k = 0; k < node->num_oterms(); ++k)
            node->get_oterm(k)->set_instance_name(k < outputs.size() ? outputs[k] : nullptr);
        return node;
    }
};

class NameCheck : public testing::Test {
protected:
    void SetUp() override {
        // The capture holds a pointer to this fixture's own vector, so TearDown has to detach it
        // before the fixture is destroyed.
        msg_debug_capture(&lines);
        msg_set_initialized(true);
        MSG_D::set_level("VESK", 2);
    }
    void TearDown() override {
        msg_debug_capture(nullptr);
        MSG_D::reset_levels();
        // Clears the switch that the last test sets, so it cannot carry over into another test.
        cfg_reset();
    }
    // Keeps only the closing lines of the check, in the order they were captured, and cuts off
    // whatever precedes "Found " or "Something", so the expectations don't depend on a line's
    // prefix.
    std::vector<std::string> summary() const {
        std::vector<std::string> found;
        for (const std::string& l : lines)
            if (l.find("Found ") != std::string::npos || l.find("Something is wrong") != std::string::npos)
                found.push_back(l.substr(l.find(l.find("Found ") != std::string::npos ? "Found " : "Something")));
        return found;
    }
    bool has_line(const std::string& text) const {
        for (const std::string& l : lines)
            if (l.find(text) != std::string::npos) return true;
        return false;
    }
    std::vector<std::string> lines;
};

// Expected as the last summary entry of every case that has a finding.
constexpr const char* kWrong = "Something is wrong with names. See debug messages";

}  // namespace

TEST_F(NameCheck, CountsEachKindOfProblemOnce) {
    struct CASE {
        const char* what;
        std::function<void(NETLIST&)> build;
        // Empty means the check must stay silent altogether, which the loop tests on the raw lines
        // too.
        std::vector<std::string> summary;
        const char* line;  // one finding's line, or null
    };
    const CASE cases[] = {
        {"distinct lasting names: not a line", [](NETLIST& n) {
             n.add(new CDB_SGATE_BUFFER(n.name("a")), {n.name("a_out")});
             n.add(new CDB_SGATE_DFF(n.name("q")), {n.name("q_out")});
         }, {}, nullptr},
        {"a terminal named as its own node is no duplicate", [](NETLIST& n) {
             // Node and terminal get the very same name object, which must not count as a clash.
             HDB_INSTANCE_NAME* a = n.name("a");
             n.add(new CDB_SGATE_BUFFER(a), {a});
         }, {}, nullptr},
        {"unnamed node and preferred terminal", [](NETLIST& n) {
             // With no name on the node either, one buffer raises both counts to 1.
             n.add(new CDB_SGATE_BUFFER(nullptr), {nullptr});
         }, {"Found 1 unnamed nodes and 1 unnamed preferred oterms.", kWrong}, "doesn't have a name"},
        {"temporary register name counts, a temporary gate name does not", [](NETLIST& n) {
             // Three nodes carry a temporary name here, r once and g twice, yet the expected count
             // is 1: only the register needs a lasting name.
             HDB_INSTANCE_NAME* r = n.name("r");
             r->set_flag(HDB_INSTANCE_NAME_FLAG_TEMPORARY);
             n.add(new CDB_SGATE_DFF(r), {n.name("r_out")});
             HDB_INSTANCE_NAME* g = n.name("g");
             g->set_flag(HDB_INSTANCE_NAME_FLAG_TEMPORARY);
             n.add(new CDB_SGATE_COMB(g), {n.name("g_out")});
             // The temporary gate's name takes no part in duplicate detection.
             n.add(new CDB_SGATE_BUFFER(g), {n.name("b_out")});
         }, {"Found 1 nodes that don't have a real name but should have", kWrong}, "needs a real name"},
        {"two terminals of one node with one name", [](NETLIST& n) {
             HDB_INSTANCE_NAME* s = n.name("s");
             // The node itself is named apart, so the single clash is between its two outputs.
             n.add(new CDB_SGATE_CARRY_SUM(n.name("cs")), {s, s});
         }, {"Found 1 duplicate names", kWrong}, "shares name with oterm"},
        {"a later node's terminal named as an earlier node", [](NETLIST& n) {
             // The node named a is added first, so the clash shows up at the terminal of b and the
             // finding names a node, not a terminal.
             HDB_INSTANCE_NAME* a = n.name("a");
             n.add(new CDB_SGATE_BUFFER(a), {n.name("a_out")});
             n.add(new CDB_SGATE_BUFFER(n.name("b")), {a});
         }, {"Found 1 duplicate names", kWrong}, "shares name with node"},
        {"two nodes of one name", [](NETLIST& n) {
             HDB_INSTANCE_NAME* a = n.name("a");
             // The outputs differ, x and y, so that the shared node name is the only clash and the
             // count stays 1.
             n.add(new CDB_SGATE_BUFFER(a), {n.name("x")});
             n.add(new CDB_SGATE_BUFFER(a), {n.name("y")});
         }, {"Found 1 duplicate names", kWrong}, "shares name with node"},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.what);
        // The fixture is shared by all cases, so lines of the previous one must go; the netlist is
        // built anew for each.
        lines.clear();
        NETLIST n;
        c.build(n);
        vesk_check_sgate_netlist_names(&n.h);
        EXPECT_EQ(summary(), c.summary);
        if (c.line) {
            EXPECT_TRUE(has_line(c.line));
        }
        if (c.summary.empty()) {
            // Stricter than the empty summary, which would overlook findings logged without a
            // closing line.
            EXPECT_TRUE(lines.empty());
        }
    }
}

TEST_F(NameCheck, AnUnnamedPreferredTerminalTakesItsNodesName) {
    NETLIST n;
    HDB_INSTANCE_NAME* a = n.name("a");
    CDB_SGATE_BUFFER* b = n.add(new CDB_SGATE_BUFFER(a), {nullptr});
    vesk_check_sgate_netlist_names(&n.h);
    // The check alters the netlist: the terminal now holds the same name object as its node. It is
    // still counted as unnamed, so the summary reports 0 nodes and 1 terminal.
    EXPECT_EQ(b->get_preferred_oterm()->get_instance_name(), a);
    EXPECT_EQ(summary(), (std::vector<std::string>{"Found 0 unnamed nodes and 1 unnamed preferred oterms.", kWrong}));
}

TEST_F(NameCheck, BadNamesAreAnInternalErrorWhenTheSwitchSaysSo) {
    cfg_set_on("vesk_error_on_bad_names");
    // Makes the internal error arrive as an exception that EXPECT_THROW can catch. The setting is
    // global, hence the reset below, which is reached even if the expectation fails.
    MSG_INTERNAL_ERROR::set_throw_for_tests(true);
    NETLIST n;
    n.add(new CDB_SGATE_BUFFER(nullptr), {nullptr});
    EXPECT_THROW(vesk_check_sgate_netlist_names(&n.h), MSG_INTERNAL_ERROR_EXCEPTION);
    MSG_INTERNAL_ERROR::set_throw_for_tests(false);
    // The counts must be logged before the error is raised, so the reason is still in the
    // messages.
    EXPECT_TRUE(has_line("Found 1 unnamed nodes and 1 unnamed preferred oterms."));
}
