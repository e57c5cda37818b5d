// The constraints database keeps its two indexes in step while constraints
// move between netlist objects, and a retired component's port constraints
// are dropped with one warning per port.
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>

#include "hdb/hdb.h"
#include "msg/msg.h"
#include "quiet_messages.h"
#include "sgate/sgate.h"
#include "map/vesk_constraint_transfer.h"

using namespace SYNTH::VESK;

namespace {

// Runs the constraints database on small sets of gates, terminals and clocks. Tests attach
// constraints with constrain, move or remove targets, then check three views against each other:
// constraints by target, targets by constraint, and the report of moves. The database, the report
// and the throw setting are shared by the whole process, so SetUp and TearDown both restore them.
// db is bound before SetUp calls reset, so the tests rely on reset emptying the database in place.
struct CONSTRAINTS : ::testing::Test {
    QUIET_MESSAGES quiet;
    CDB_CONSTRAINTS_T& db = CDB_CONSTRAINTS_MGR::get();
    void SetUp() override {
        CDB_CONSTRAINTS_MGR::reset();
        // Without this the EXPECT_THROW checks on MSG_INTERNAL_ERROR_EXCEPTION could not work.
        MSG_INTERNAL_ERROR::set_throw_for_tests(true);
    }
    void TearDown() override {
        CDB_CONSTRAINTS_MGR::reset();
        MSG_INTERNAL_ERROR::set_throw_for_tests(false);
    }
    // A constraint of the kind on the targets; its position.
    size_t constrain(int kind, std::initializer_list<CDB_CONSTRAINT_TARGET> targets) {
        // A position counts within its kind, so a constraint is found again only by kind and
        // position together.
        size_t pos = db.add_constraint(kind, "set_false_path");
        for (const CDB_CONSTRAINT_TARGET& t : targets) db.add_target(kind, pos, t);
        return pos;
    }
};

TEST_F(CONSTRAINTS, MoveTakesEveryConstraintOfTheSourceAndReportsEachMove) {
    CDB_SGATE_COMB a, b, keep;
    CDB_SGATE_ITERM* ai = a.get_iterm(0);
    size_t c0 = constrain(1, {&a, &keep});
    size_t c1 = constrain(2, {&a});
    constrain(2, {ai});  // a terminal of a is another target
    ASSERT_TRUE(db.move_constraints(&a, static_cast<const CDB_SGATE_NODE*>(&b), CONSTRAINTS_PROPAGATION_REASON_WYSIWYG_CELL));

    EXPECT_FALSE(db.has_constraints(&a));
    auto moved = db.constraints_of(&b);
    // Two, not three: the constraint on ai stays behind. The order is by kind, whatever the
    // position.
    ASSERT_EQ(moved.size(), 2u);
    EXPECT_EQ(moved[0].kind, 1);
    EXPECT_EQ(moved[0].position, c0);
    EXPECT_EQ(moved[1].kind, 2);
    EXPECT_EQ(moved[1].position, c1);
    // b takes the place of a in the target set, so {a, keep} becomes {b, keep} and the size stays
    // 2.
    EXPECT_EQ(db.get_constraint(1, c0).targets.size(), 2u);  // b and keep
    EXPECT_EQ(db.constraints_of(ai).size(), 1u);
    EXPECT_TRUE(db.indexes_agree());

    const auto& report = CONSTRAINTS_REPORT_INTERFACE::entries();
    // One entry per constraint moved; the untouched target keep adds none.
    ASSERT_EQ(report.size(), 2u);
    for (const auto& e : report) {
        EXPECT_TRUE(e.moved);
        EXPECT_EQ(e.from, CDB_CONSTRAINT_TARGET(static_cast<const CDB_SGATE_NODE*>(&a)));
        EXPECT_EQ(e.to, CDB_CONSTRAINT_TARGET(static_cast<const CDB_SGATE_NODE*>(&b)));
        // Pins the number behind the reason passed to move_constraints above.
        EXPECT_EQ(e.reason, 4);
    }
}

TEST_F(CONSTRAINTS, MovingFromATargetWithoutConstraintsChangesNothing) {
    CDB_SGATE_COMB a, b;
    constrain(1, {&b});
    // False tells the caller that nothing moved; b's own constraint must survive the call.
    EXPECT_FALSE(move_node_constraints(db, &a, &b, CONSTRAINTS_PROPAGATION_REASON_PRIMITIVE));
    EXPECT_EQ(db.constraints_of(&b).size(), 1u);
    EXPECT_TRUE(CONSTRAINTS_REPORT_INTERFACE::entries().empty());
}

TEST_F(CONSTRAINTS, TargetsAreKeptOnceAndTheirEntryGoesWithTheLastConstraint) {
    CDB_SGATE_COMB a;
    CDB_CONSTRAINTS_CLK clk("clk");
    // Three targets are given but a is repeated, so two are stored and a single remove_target is
    // enough to take a out.
    size_t pos = constrain(3, {&a, &a, &clk});
    EXPECT_EQ(db.get_constraint(3, pos).targets.size(), 2u);
    db.remove_target(3, pos, &a);
    EXPECT_FALSE(db.has_constraints(&a));
    EXPECT_TRUE(db.has_constraints(&clk));
    EXPECT_TRUE(db.indexes_agree());
}

// A null target or a target the constraint does not have is an internal error, while a bad kind or
// position is std::out_of_range. A refused call must leave both indexes as they were.
TEST_F(CONSTRAINTS, BrokenRequestsAreInternalErrorsOrRangeErrors) {
    CDB_SGATE_COMB a, b;
    size_t pos = constrain(1, {&a});
    EXPECT_THROW(db.add_target(1, pos, static_cast<const CDB_SGATE_NODE*>(nullptr)), MSG_INTERNAL_ERROR_EXCEPTION);
    EXPECT_THROW(db.add_target(9, 0, &a), std::out_of_range);  // a kind the database does not hold
    EXPECT_THROW(db.remove_target(1, 5, &a), std::out_of_range);
    EXPECT_THROW(db.remove_target(1, pos, &b), MSG_INTERNAL_ERROR_EXCEPTION);  // not a target of it
    EXPECT_TRUE(db.indexes_agree());
}

TEST_F(CONSTRAINTS, TerminalMovesFollowTheirKind) {
    CDB_SGATE_COMB a, b;
    constrain(1, {a.get_iterm(0), a.get_oterm(0)});
    move_iterm_constraints(a.get_iterm(0), b.get_iterm(1));
    move_oterm_constraints(a.get_oterm(0), b.get_oterm(0));
    // Both results are the same constraint, now reached through either terminal of b.
    EXPECT_EQ(db.constraints_of(b.get_iterm(1)).size(), 1u);
    EXPECT_EQ(db.constraints_of(b.get_oterm(0)).size(), 1u);
    EXPECT_FALSE(db.has_constraints(a.get_iterm(0)));
    EXPECT_FALSE(db.has_constraints(a.get_oterm(0)));
    for (const auto& e : CONSTRAINTS_REPORT_INTERFACE::entries()) EXPECT_EQ(e.reason, 6);
}

// Ports d (input), q (output), io (both) and n (input, no constraint).
struct COMPONENT : CONSTRAINTS {
    // Must stay declared before comp, whose initializer uses it.
    std::unique_ptr<HDB_NAMESPACE> names{HDB_NAMESPACE::create()};
    CDB_SGATE_COMPONENT comp{names->create_instance_name_from_path("|sub|u1")};
    CDB_SGATE_ITERM *d = nullptr, *io_in = nullptr, *n = nullptr;
    CDB_SGATE_OTERM *q = nullptr, *io_out = nullptr;
    void SetUp() override {
        // The override hides the base version, so the reset and the throw setting have to be asked
        // for here.
        CONSTRAINTS::SetUp();
        comp.set_string_name("sub|CELL:u1");
        CDB_SGATE_ITERM* it = nullptr;
        CDB_SGATE_OTERM* ot = nullptr;
        // The order of these calls fixes the port table order d, q, io, n that the warnings are
        // checked against. it and ot only take the terminal of the direction not wanted.
        comp.retrieve_known_port("d", CDB_SGATE_COMPONENT::PORT_INPUT, &d, &ot, true);
        comp.retrieve_known_port("q", CDB_SGATE_COMPONENT::PORT_OUTPUT, &it, &q, true);
        comp.retrieve_known_port("io", CDB_SGATE_COMPONENT::PORT_BIDIR, &io_in, &io_out, true);
        comp.retrieve_known_port("n", CDB_SGATE_COMPONENT::PORT_INPUT, &n, &ot, true);
    }
    std::vector<MSG_RECORD> dropped() { return msg_get_default_report()->find("WVESK_DROPPED_COMPONENT_PORT_CONSTRAINT"); }
};

TEST_F(COMPONENT, PortConstraintsAreDroppedWithOneWarningPerPortInTableOrder) {
    // q is constrained before d on purpose: the warnings must still come as d, q.
    constrain(1, {q});
    constrain(2, {d});
    constrain(2, {d, io_out});  // io's output terminal is not looked at: it has an input terminal
    // False means that something was dropped; a component with nothing to drop gives true.
    EXPECT_FALSE(drop_component_port_constraints(&comp));
    EXPECT_FALSE(db.has_constraints(d));
    EXPECT_FALSE(db.has_constraints(q));
    EXPECT_TRUE(db.has_constraints(io_out));
    EXPECT_TRUE(db.indexes_agree());
    auto warnings = dropped();
    // d loses two constraints but is warned about once.
    ASSERT_EQ(warnings.size(), 2u);
    EXPECT_EQ(warnings[0].text, "Dropping constraint on port \"d\" of instance \"u1\"");
    EXPECT_EQ(warnings[1].text, "Dropping constraint on port \"q\" of instance \"u1\"");
    size_t deleted = 0;
    for (const auto& e : CONSTRAINTS_REPORT_INTERFACE::entries()) deleted += !e.moved;
    // Deletions are reported per constraint, not per port: two for d and one for q.
    EXPECT_EQ(deleted, 3u);
}

TEST_F(COMPONENT, APortWithoutConstraintsDropsNothing) {
    EXPECT_TRUE(drop_component_port_constraints(&comp));
    EXPECT_TRUE(dropped().empty());
    constrain(1, {&comp});  // the node's own constraints are not port constraints
    EXPECT_TRUE(drop_component_port_constraints(&comp));
}

}  // namespace
