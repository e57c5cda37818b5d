// Keep and preserve assignments: the design model carries them as
// constraints on object names, the sweep turns them into properties and
// keeps what they name.
#include <functional>
#include <string>
#include <vector>

#include "cfg/cfg.h"
#include "ddm/ddm_constraints.h"
#include "nlutil_sweep_fixture.h"

namespace {

enum : int {
    KEEP = 416,
    PRESERVE_REGISTER = 466,
    PRESERVE_HIERARCHY = 467,
    PRESERVE_FANOUT = 579,
    KEEP_COMBINATIONAL = 671,
    PRESERVE_FOR_DEBUG = 1701,
    PRESERVE_IF_STUCK = 1703,
};

bool prop(const DDM_OBJECT* o, const char* name) {
    const DDM_PROP_VALUE* v = o->find_property_ptr(name);
    return v && std::get<bool>(*v);
}

}  // namespace

TEST(NlutilSweepKeep, ConstraintValuesAndPaths) {
    struct {
        const char* value;
        int want;  // 1 true, 0 false, -1 no bool value
    } values[] = {{"ON", 1}, {"on", 1}, {"True", 1}, {"1", 1}, {"OFF", 0}, {"false", 0}, {"0", 0}, {"maybe", -1}, {"", -1}};
    for (const auto& v : values) {
        SCOPED_TRACE(v.value);
        std::optional<bool> b = DDM_CONSTRAINT(KEEP, v.value, false).get_value_as_bool();
        EXPECT_EQ(b.has_value() ? (*b ? 1 : 0) : -1, v.want);
    }

    // top: u (child) and register r on net q; child: gate g on net w, net bus v.
    SWEEP_DESIGN t;
    DDM_MODULE* child = DDM_MODULE::allocate(t.db.get(), "child");
    DDM_NET* w = t.in("w", child);
    t.comb(CDB_COMB_AND, {w, w}, t.out("x", child), "g", {}, child);
    DDM_NET_BUS* bus = DDM_NET_BUS::allocate(child, "v", 1, 0);
    bus->set_net(0, t.net("v[0]", child));
    bus->set_net(1, t.net("v[1]", child));
    DDM_INSTANCE::allocate(t.top, child, "u");
    DDM_NET* q = t.out("q");
    t.dff({q, t.in("d"), t.in("clk")}, "$procdff$7");
    struct {
        const char* path;
        size_t reached;
    } paths[] = {
        {"|top|u|g", 1},     // an instance below the top
        {"|top|u|v", 2},     // both bits of a bus
        {"|top|q", 2},       // the signal (its output port shares the name) and the register driving it
        {"top|u|w", 1},      // no leading bar; the port and its net share the one name
        {"|top|u|nothing", 0},
        {"|other|q", 0},     // not the top
        {"|top|nobody|g", 0},
        {"|top", 0},
        {"||q", 0},
    };
    for (const auto& p : paths) {
        SCOPED_TRACE(p.path);
        EXPECT_EQ(ddm_place_path_constraint(t.db.get(), p.path, KEEP, "ON"), p.reached);
    }
    auto has = [](const DDM_MODULE* m, const std::string& name, int var) {
        return ddm_visit_constraints(m, name, var, DDM_CONSTRAINT_MATCH_TYPE::TARGET,
                                     [](const DDM_CONSTRAINT_MATCH& c) { return *c.constraint().get_value_as_bool(); });
    };
    EXPECT_TRUE(has(child, "g", KEEP));
    EXPECT_TRUE(has(child, "v[1]", KEEP));
    EXPECT_TRUE(has(t.top, "$procdff$7", KEEP));
    EXPECT_FALSE(has(t.top, "$procdff$7", PRESERVE_REGISTER));
    EXPECT_FALSE(has(t.top, "g", KEEP));  // g lives in the child only
    // A database that goes away takes its constraints with it.
    const DDM_DB* gone = t.db.get();
    t.db.reset();
    EXPECT_FALSE(ddm_has_constraints(gone));
}

// A register that never changes (enable at 0) on output y, and a gate whose
// output nothing reads: both go without assignments.
TEST(NlutilSweepKeep, AssignmentsKeepWhatTheyName) {
    struct CASE {
        const char* name;
        std::vector<std::pair<std::string, int>> assignments;  // path, variable (value ON)
        const char* value;
        bool register_stays, gate_stays;
    };
    const CASE cases[] = {
        {"no assignment", {}, "ON", false, false},
        {"PRESERVE_REGISTER on the register", {{"|top|r", PRESERVE_REGISTER}}, "ON", true, false},
        {"PRESERVE_REGISTER on its signal", {{"|top|y", PRESERVE_REGISTER}}, "ON", true, false},
        {"PRESERVE_HIERARCHY on the register", {{"|top|r", PRESERVE_HIERARCHY}}, "ON", true, false},
        {"PRESERVE_FOR_DEBUG on the register", {{"|top|r", PRESERVE_FOR_DEBUG}}, "ON", true, false},
        {"PRESERVE_REGISTER switched off", {{"|top|r", PRESERVE_REGISTER}}, "OFF", false, false},
        {"PRESERVE_IF_STUCK on the gate's net", {{"|top|n", PRESERVE_IF_STUCK}}, "ON", false, true},
        {"KEEP alone does not keep fanout-free logic", {{"|top|n", KEEP}}, "ON", false, false},
    };
    for (const CASE& c : cases) {
        for (NLUTIL_SWEEP_MODE mode : {NLUTIL_SWEEP_MODE_HEAVY, NLUTIL_SWEEP_MODE_CROSS_MODULE_BOUNDARIES,
                                       NLUTIL_SWEEP_MODE_CROSS_MODULES_ALLOW_REPLICATION}) {
            SCOPED_TRACE(std::string(c.name) + ", mode " + std::to_string(mode));
            SWEEP_DESIGN t;
            DDM_NET* y = t.out("y");
            gtn_set_initial_value(t.dff({y, t.in("d"), t.in("clk"), nullptr, nullptr, t.gnd()}, "r"), false);
            t.comb(CDB_COMB_XOR, {t.in("a"), t.in("b")}, t.net("n"), "g");
            for (const auto& [path, var] : c.assignments)
                ASSERT_GT(ddm_place_path_constraint(t.db.get(), path, var, c.value), 0u);
            t.snapshot();
            t.sweep(mode);
            EXPECT_EQ(t.top->find_instance("r") != nullptr, c.register_stays);
            EXPECT_EQ(driver_of(t.top->find_port("y")->get_net()), c.register_stays ? "2:0/9" : "const0");
            // The gate survives as itself, feeding a preserved buffer that keeps the net's name.
            EXPECT_EQ(t.top->find_instance("g") != nullptr, c.gate_stays);
            if (c.gate_stays) {
                DDM_INSTANCE* keeper = t.top->find_instance("n");
                ASSERT_TRUE(keeper);
                EXPECT_EQ(gtn_get_sgate_type(keeper), CDB_SGATE_BUFFER_ENUM);
                EXPECT_TRUE(prop(keeper, "synth::preserve"));
                EXPECT_TRUE(prop(keeper, "synth::preserve_fanout_free"));
                EXPECT_TRUE(prop(t.top->find_net("n"), "synth::preserve_fanout_free"));
            }
            if (mode == NLUTIL_SWEEP_MODE_HEAVY && have_equiv_tools()) {
                EXPECT_EQ(t.check(), "");
            }
        }
    }
}

TEST(NlutilSweepKeep, KeptGateHandsItsNameToABuffer) {
    // g = a & b on net t, read by y = t ^ c: KEEP on g renames it g~ and puts
    // a preserved buffer named g between it and t. No rule changes g, so
    // its assignments are loaded before the sweep.
    SWEEP_DESIGN t;
    cfg_set_on("nlutil_load_assignments_before_sweep");
    DDM_NET* n = t.net("t");
    DDM_INSTANCE* g = t.comb(CDB_COMB_AND, {t.in("a"), t.in("b")}, n, "g");
    t.comb(CDB_COMB_XOR, {n, t.in("c")}, t.out("y"), "x");
    ddm_place_path_constraint(t.db.get(), "|top|g", KEEP_COMBINATIONAL, "ON");
    t.snapshot();
    t.sweep();
    EXPECT_EQ(g->get_name(), "g~");
    DDM_INSTANCE* b = t.top->find_instance("g");
    ASSERT_TRUE(b);
    EXPECT_EQ(gtn_get_sgate_type(b), CDB_SGATE_BUFFER_ENUM);
    EXPECT_EQ(nlutil_get_inst_buffer_type(b), CDB_BUFFER_SOFT);
    EXPECT_TRUE(prop(b, "synth::preserve"));
    EXPECT_EQ(nlutil_get_prim_oport(b, 0)->get_net(), n);
    EXPECT_EQ(nlutil_get_prim_iport(b, 0)->get_net(), nlutil_get_prim_oport(g, 0)->get_net());
    cfg_reset();
    if (have_equiv_tools()) {
        EXPECT_EQ(t.check(), "");
    }
}

TEST(NlutilSweepKeep, NamedDriversAndConstants) {
    // A flip-flop named like its net with PRESERVE_FANOUT on the net: the
    // register and the net are kept without a buffer although nothing reads them.
    {
        SWEEP_DESIGN t;
        DDM_INSTANCE* r = t.dff({t.net("q"), t.in("d"), t.in("clk")}, "q");
        ddm_add_constraint(t.top, "q", PRESERVE_FANOUT, "ON");
        t.sweep();
        EXPECT_EQ(t.top->find_instance("q"), r);
        EXPECT_TRUE(prop(r, "synth::preserve"));
        EXPECT_TRUE(prop(r, "synth::preserve_fanout_free"));
        EXPECT_TRUE(prop(t.top->find_net("q"), "synth::preserve_fanout_free"));
        EXPECT_EQ(t.count(CDB_SGATE_BUFFER_ENUM), 0);
    }
    // A constant net with a keep assignment gets nothing.
    {
        SWEEP_DESIGN t;
        DDM_NET* zero = t.gnd();
        t.comb(CDB_COMB_OR, {zero, t.in("a")}, t.out("y"), "g");
        ddm_add_constraint(t.top, zero->get_name(), KEEP, "ON");
        t.sweep();
        EXPECT_EQ(t.count(CDB_SGATE_BUFFER_ENUM), 0);
        EXPECT_FALSE(prop(zero, "synth::preserve_fanout_free"));
    }
    // A constraint statement makes an instance constrained: not swept, not
    // removed when fanout-free.
    {
        SWEEP_DESIGN t;
        DDM_INSTANCE* g = t.comb(CDB_COMB_AND, {t.in("a"), t.gnd()}, t.net("n"), "g");
        ddm_add_constraint(t.top, "g", 0, "", true);
        t.sweep();
        EXPECT_EQ(t.top->find_instance("g"), g);
        EXPECT_TRUE(prop(g, "synth::dont_sweep"));
        EXPECT_TRUE(prop(g, "synth::preserve_fanout_free"));
    }
}

TEST(NlutilSweepKeep, CheckingOffIgnoresAssignments) {
    SWEEP_DESIGN t;
    cfg_set_on("nlutil_sweep_skip_assignment_checking");
    DDM_NET* y = t.out("y");
    gtn_set_initial_value(t.dff({y, t.in("d"), t.in("clk"), nullptr, nullptr, t.gnd()}, "r"), false);
    ddm_place_path_constraint(t.db.get(), "|top|r", PRESERVE_REGISTER, "ON");
    t.sweep();
    cfg_reset();
    EXPECT_EQ(t.top->find_instance("r"), nullptr);
    EXPECT_EQ(driver_of(t.top->find_port("y")->get_net()), "const0");
}
