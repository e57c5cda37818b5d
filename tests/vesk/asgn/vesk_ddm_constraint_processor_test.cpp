// I/O settings of the design model moved from ports of lower-level module
// instances to the top-level pins they reach, and constraint-holder buffers.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "ddm/ddm.h"
#include "ddm/ddm_constraint.h"
#include "gtn/gtn_trav.h"
#include "msg/msg.h"
#include "quiet_messages.h"
#include "synth_nlutil.h"
#include "vesk_ddm_constraint_processor.h"

namespace {

// A top module "top" and a lower module "sub" (ports a in, y out, joined by
// a primitive inside); instances are added by the tests.
struct DESIGN {
    QUIET_MESSAGES quiet;
    std::unique_ptr<DDM_DB> db = std::make_unique<DDM_DB>("design");
    DDM_MODULE* top = DDM_MODULE::allocate(db.get(), "top");
    DDM_MODULE* sub = DDM_MODULE::allocate(db.get(), "sub");
    DDM_MODULE* cell = DDM_MODULE::allocate(db.get(), "cell", 0, DDM_MODULE::LIB_CELL);
    DDM_MODULE* buf = DDM_MODULE::allocate(db.get(), "buf", 0, DDM_MODULE::LIB_CELL);

    DESIGN() {
        db->set_top_module(top);
        sub->set_library_name("work");
        for (DDM_MODULE* leaf : {cell, buf}) {
            DDM_PORT::allocate(leaf, "i", 0, nullptr, DDM_PORT::INPUT);
            DDM_PORT::allocate(leaf, "o", 1, nullptr, DDM_PORT::OUTPUT);
        }
        buf->set_sgate_type(CDB_SGATE_BUFFER_ENUM);
        DDM_NET* a = net(sub, "a");
        DDM_NET* y = net(sub, "y");
        DDM_PORT::allocate(sub, "a", 0, a, DDM_PORT::INPUT);
        DDM_PORT::allocate(sub, "y", 1, y, DDM_PORT::OUTPUT);
        place(sub, cell, "g", a, y);
    }
    static DDM_NET* net(DDM_MODULE* m, const std::string& name) {
        DDM_NET* n = m->find_net(name);
        return n ? n : DDM_NET::allocate(m, name);
    }
    DDM_NET* pin(const std::string& name, DDM_PORT::DIR_TYPE dir) {
        DDM_NET* n = net(top, name);
        DDM_PORT::allocate(top, name, top->get_num_ports(), n, dir);
        return n;
    }
    static DDM_INSTANCE* place(DDM_MODULE* parent, DDM_MODULE* module, const std::string& name, DDM_NET* in,
                               DDM_NET* out) {
        DDM_INSTANCE* inst = DDM_INSTANCE::allocate(parent, module, name);
        if (in) inst->get_inst_port_by_index(0)->connect(in);
        if (out) inst->get_inst_port_by_index(1)->connect(out);
        return inst;
    }
    DDM_CONSTRAINT_STMT* stmt(const std::string& command, const std::string& name, const std::string& to,
                              const std::string& value, const std::string& entity = "sub",
                              const std::string& library = "") {
        DDM_CONSTRAINT_STMT* s = DDM_CONSTRAINT_STMT::allocate(db.get(), command, "project.settings", 7);
        if (!name.empty()) s->add_constraint_arg("-name", name);
        s->add_constraint_arg("-to", to);
        if (!entity.empty()) s->add_constraint_arg("-entity", entity);
        if (!library.empty()) s->add_constraint_arg("-library", library);
        s->add_constraint_arg("value", value);
        return s;
    }
    // Every statement as "command -name|-to|-entity|value", in database order.
    std::vector<std::string> listing() const {
        std::vector<std::string> out;
        for (DDM_CONSTRAINT_STMT* s : ddm_iter_constraint_stmts(db.get())) {
            std::string line = s->get_command();
            for (const char* arg : {"-name", "-to", "-entity", "-library", "value"}) {
                std::string v;
                line += s->get_string_arg(arg, &v) ? " " + v : std::string(" -");
            }
            out.push_back(line);
        }
        return out;
    }
    void run() {
        VESK_DDM_ASGN_PROPAGATOR propagator(db.get());
        for (DDM_CONSTRAINT_STMT* s : ddm_iter_constraint_stmts(db.get())) propagator.propagate_assignment(s);
        propagator.replace_targets();
        propagator.post_pending_propagation_warnings();
    }
};

std::vector<MSG_RECORD> posted(const char* name) { return msg_get_default_report()->find(name); }

// Three instances of sub, each input driven by its own top pin (the third
// through a buffer, which only carries the signal): one statement becomes
// three, one per pin, in unfolded-path order.
TEST(VeskDdmAsgnPropagator, ModuleInstantiatedThreeTimes) {
    DESIGN d;
    for (int k = 0; k < 3; ++k) {
        const std::string n = std::to_string(k);
        DDM_NET* in = d.pin("p" + n, DDM_PORT::INPUT);
        if (k == 2) {
            DDM_NET* mid = DESIGN::net(d.top, "mid");
            DESIGN::place(d.top, d.buf, "b", in, mid);
            in = mid;
        }
        DESIGN::place(d.top, d.sub, "u" + n, in, d.pin("q" + n, DDM_PORT::OUTPUT));
    }
    DDM_CONSTRAINT_STMT* s = d.stmt("set_instance_assignment", "IO_STANDARD", "a", "LVT", "sub", "work");
    DDM_CONSTRAINT_STMT* out = d.stmt("set_location_assignment", "LOCATION", "y", "PIN_9");
    d.run();
    EXPECT_TRUE(s->get_flag(DDM_CONSTRAINT_STMT::FLAG_PROPAGATED));
    EXPECT_TRUE(out->get_flag(DDM_CONSTRAINT_STMT::FLAG_PROPAGATED));
    // -entity names the top and -library is gone; copies follow their source.
    const std::vector<std::string> want = {
        "set_instance_assignment IO_STANDARD p0 top - LVT", "set_instance_assignment IO_STANDARD p1 top - LVT",
        "set_instance_assignment IO_STANDARD p2 top - LVT", "set_location_assignment LOCATION q0 top - PIN_9",
        "set_location_assignment LOCATION q1 top - PIN_9", "set_location_assignment LOCATION q2 top - PIN_9"};
    EXPECT_EQ(d.listing(), want);
    EXPECT_TRUE(posted("WVESK_DANGLING_PIN_WITH_CONSTRAINT").empty());
}

// Statements the propagator leaves alone: nothing queued, nothing changed.
TEST(VeskDdmAsgnPropagator, IgnoredStatements) {
    struct CASE {
        const char* what;
        const char* command;
        const char* name;
        const char* to;
        const char* entity;
    };
    const CASE cases[] = {
        {"a global setting", "set_global_assignment", "IO_STANDARD", "a", "sub"},
        {"no -name", "set_instance_assignment", "", "a", "sub"},
        {"not an I/O variable", "set_instance_assignment", "MAX_FANOUT", "a", "sub"},
        {"a port of the top module", "set_instance_assignment", "IO_STANDARD", "p0", "top"},
        {"the top module by default", "set_instance_assignment", "IO_STANDARD", "p0", ""},
        {"an empty target", "set_instance_assignment", "IO_STANDARD", "", "sub"},
        {"an entity no module has", "set_instance_assignment", "IO_STANDARD", "a", "nosuch"},
        {"a case-sensitive entity in other letters", "set_instance_assignment", "IO_STANDARD", "a", "SUB"},
        {"an instance the module lacks", "set_instance_assignment", "IO_STANDARD", "nosuch|i", "top"},
        {"a port the instance lacks", "set_instance_assignment", "IO_STANDARD", "u0|nosuch", "top"},
    };
    for (const CASE& c : cases) {
        DESIGN d;
        DESIGN::place(d.top, d.sub, "u0", d.pin("p0", DDM_PORT::INPUT), d.pin("q0", DDM_PORT::OUTPUT));
        DDM_CONSTRAINT_STMT* s = d.stmt(c.command, c.name, c.to, "LVT", c.entity);
        const std::vector<std::string> before = d.listing();
        d.run();
        EXPECT_FALSE(s->get_flag(DDM_CONSTRAINT_STMT::FLAG_PROPAGATED)) << c.what;
        EXPECT_EQ(d.listing(), before) << c.what;
        EXPECT_TRUE(posted("WVESK_DANGLING_PIN_WITH_CONSTRAINT").empty()) << c.what;
    }
}

// A module whose names are not case sensitive matches in any letter case;
// a path through the top module reaches the same port.
TEST(VeskDdmAsgnPropagator, CaseInsensitiveModuleAndTopPath) {
    DESIGN d;
    gtn_set_case_sensitivity(d.sub, false);
    d.sub->set_library_name("Work");
    DESIGN::place(d.top, d.sub, "u0", d.pin("p0", DDM_PORT::INPUT), d.pin("q0", DDM_PORT::OUTPUT));
    d.stmt("set_instance_assignment", "IO_STANDARD", "a", "LVT", "SUB", "WORK");
    d.stmt("set_instance_assignment", "IO_STANDARD", "u0|y", "HVT", "top");
    d.run();
    const std::vector<std::string> want = {"set_instance_assignment IO_STANDARD p0 top - LVT",
                                           "set_instance_assignment IO_STANDARD q0 top - HVT"};
    EXPECT_EQ(d.listing(), want);
}

// Two top pins drive the port: the one with the port's direction wins even
// when it comes second in path order, and one warning names the other.
// With the same direction, the first in byte order wins.
TEST(VeskDdmAsgnPropagator, ChoosesAmongCandidates) {
    for (bool same_direction : {false, true}) {
        DESIGN d;
        DDM_NET* in = d.pin("a_first", same_direction ? DDM_PORT::INPUT : DDM_PORT::BIDIR);
        DDM_PORT::allocate(d.top, "z_second", d.top->get_num_ports(), in, DDM_PORT::INPUT);
        DESIGN::place(d.top, d.sub, "u0", in, nullptr);
        d.stmt("set_instance_assignment", "IO_STANDARD", "a", "LVT");
        d.run();
        const std::string want = same_direction ? "a_first" : "z_second";
        EXPECT_EQ(d.listing(), std::vector<std::string>{"set_instance_assignment IO_STANDARD " + want + " top - LVT"});
        const auto warnings = posted("WVESK_MULTIPLE_PROPAGATE_CANDIDATE_TOP");
        ASSERT_EQ(warnings.size(), 1u);
        EXPECT_NE(warnings[0].text.find("u0|a"), std::string::npos) << warnings[0].text;
        ASSERT_EQ(warnings[0].details.size(), 1u);
        const std::string other = same_direction ? "z_second" : "a_first";
        EXPECT_NE(warnings[0].details[0].text.find(other), std::string::npos) << warnings[0].details[0].text;
    }
}

// A port that reaches no top pin in one place and a pin in another: the
// statement gets the one target, and the port one warning with a detail
// line per dropped setting (two statements, and one per unfolded path).
TEST(VeskDdmAsgnPropagator, DanglingPortsAreReported) {
    DESIGN d;
    DESIGN::place(d.top, d.sub, "u0", d.pin("p0", DDM_PORT::INPUT), nullptr);
    DDM_INSTANCE* lonely = DESIGN::place(d.top, d.sub, "u1", nullptr, nullptr);
    lonely->set_src_location("top.v", 12);
    DDM_CONSTRAINT_STMT* standard = d.stmt("set_instance_assignment", "IO_STANDARD", "a", "LVT");
    DDM_CONSTRAINT_STMT* lone = d.stmt("set_instance_assignment", "IO_STANDARD", "u1|a", "HVT", "top");
    d.run();
    EXPECT_TRUE(standard->get_flag(DDM_CONSTRAINT_STMT::FLAG_PROPAGATED));
    EXPECT_FALSE(lone->get_flag(DDM_CONSTRAINT_STMT::FLAG_PROPAGATED));
    const std::vector<std::string> want = {"set_instance_assignment IO_STANDARD p0 top - LVT",
                                           "set_instance_assignment IO_STANDARD u1|a top - HVT"};
    EXPECT_EQ(d.listing(), want);
    const auto warnings = posted("WVESK_DANGLING_PIN_WITH_CONSTRAINT");
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_EQ(warnings[0].text, "Input pin \"a\" of module instance \"sub:u1\" is not connected. Its options will "
                                "not be propagated.");
    EXPECT_EQ(warnings[0].location_file, "top.v");
    EXPECT_EQ(warnings[0].location_line, 12);
    ASSERT_EQ(warnings[0].details.size(), 2u);
    EXPECT_EQ(warnings[0].details[0].text, "Option IO_STANDARD=\"LVT\" will be dropped.");
    EXPECT_EQ(warnings[0].details[1].text, "Option IO_STANDARD=\"HVT\" will be dropped.");
    // Both finishing steps are done once.
    VESK_DDM_ASGN_PROPAGATOR again(d.db.get());
    again.replace_targets();
    again.post_pending_propagation_warnings();
    EXPECT_EQ(posted("WVESK_DANGLING_PIN_WITH_CONSTRAINT").size(), 1u);
}

// A setting of the location kind for a processor pin becomes a location
// statement for each target, with the location variable's name.
TEST(VeskDdmAsgnPropagator, ProcessorLocationBecomesLocationStatements) {
    DESIGN d;
    for (int k = 0; k < 3; ++k) {
        const std::string n = std::to_string(k);
        DESIGN::place(d.top, d.sub, "u" + n, d.pin("p" + n, DDM_PORT::INPUT), nullptr);
    }
    d.stmt("set_processor_location_assignment", "IO_STANDARD", "a", "PIN_3");
    d.run();
    const std::vector<std::string> want = {"set_location_assignment LOCATION p0 top - PIN_3",
                                           "set_location_assignment LOCATION p1 top - PIN_3",
                                           "set_location_assignment LOCATION p2 top - PIN_3"};
    EXPECT_EQ(d.listing(), want);
    for (DDM_CONSTRAINT_STMT* s : ddm_iter_constraint_stmts(d.db.get())) {
        EXPECT_EQ(s->get_type(), DCL_CONSTRAINT_STMT_LOCATION);
        EXPECT_EQ(s->get_file_name(), "project.settings");
        EXPECT_TRUE(s->get_flag(DDM_CONSTRAINT_STMT::FLAG_PROPAGATED));
    }
}

TEST(VeskDdmConstraintHolderInserter, InsertsItsKindOfBuffer) {
    DESIGN d;
    DDM_NET* p0 = d.pin("p0", DDM_PORT::INPUT);
    DDM_INSTANCE* u0 = DESIGN::place(d.top, d.sub, "u0", p0, d.pin("q0", DDM_PORT::OUTPUT));
    VESK_DDM_CONSTRAINT_HOLDER_INSERTER inserter;
    const VESK_DDM_CONSTRAINT_HOLDER_INSERTER copy(inserter);
    EXPECT_EQ(copy.get_buffer_type(), CDB_BUFFER_CONSTRAINT_HOLDER);
    DDM_HOLM_BUFFER_INSERTER_INTERFACE& api = inserter;
    DDM_INSTANCE* on_net = api.insert_buffer_for_net(d.top, p0, "hold_net");
    DDM_INSTANCE* on_port = api.insert_buffer_for_port(d.top, d.top->find_port("q0"), "hold_port");
    ASSERT_NE(on_net, nullptr);
    ASSERT_NE(on_port, nullptr);
    for (DDM_INSTANCE* b : {on_net, on_port})
        EXPECT_EQ(nlutil_get_buffer_type(b->get_module()), CDB_BUFFER_CONSTRAINT_HOLDER);
    // The buffer sits between the pin and the instance: the input port now
    // drives the buffer, the buffer the instance.
    EXPECT_EQ(u0->find_inst_port("a")->get_net(), p0);
    EXPECT_NE(d.top->find_port("p0")->get_net(), p0);
    // An unconnected instance port gets a buffer through a new net.
    DDM_INSTANCE* u1 = DESIGN::place(d.top, d.sub, "u1", nullptr, nullptr);
    DDM_INSTANCE* on_iport = api.insert_buffer_for_inst_port(d.top, u1->find_inst_port("y"), "hold_iport");
    ASSERT_NE(on_iport, nullptr);
    ASSERT_NE(u1->find_inst_port("y")->get_net(), nullptr);
    EXPECT_EQ(u1->find_inst_port("y")->get_net()->get_name(), "hold_iport~");
}

}  // namespace
