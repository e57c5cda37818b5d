// The importer of a pre-compiled partition: the stub component's ports
// against the stored atom netlist's (missing, extra and case-differing
// ports, ports of an interface, EMIF ports, a component of kind 0), the
// name rules, and one component per black box.
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "analysis/vesk_lomb_processing.h"
#include "atom/atom.h"
#include "atom/atom_kinds.h"
#include "cfg/cfg.h"
#include "hdb/hdb.h"
#include "hdb/hdb_if.h"
#include "msg/msg.h"
#include "quiet_messages.h"
#include "sgate/sgate.h"
#include "tarn/tarn.h"

namespace {

// Each test starts on a new design, and a test that loops over cases calls fresh() again for each
// one, because stored ports pile up in the netlist and messages pile up in the report. The names
// are not renewed: they last as long as the fixture.
class LombProcessingTest : public ::testing::Test {
protected:
    void SetUp() override { fresh(); }
    // A new design whose partition holds an empty stored atom netlist.
    void fresh() {
        // The default report is shared by the whole process, and errors() reads all of it, so
        // records left by an earlier case would be counted here.
        msg_get_default_report()->clear();
        // Replacing the design leaves partition and atoms pointing at the old one; both are set
        // again below before anything uses them.
        design = std::make_unique<TARN_DESIGN>("d");
        partition = design->create_partition(nullptr, "a");
        auto* model = new CDB_ATOM_LOMB_MODEL(new CDB_ATOM_NETLIST());
        // The state takes over the model through the unique_ptr. The raw pointer is kept only to
        // reach the netlist on the next line.
        partition->get_state().add("netlist", std::unique_ptr<LOMB_MODEL>(model));
        atoms = model->get_atom_netlist();
        entity = std::make_unique<HDB_ENTITY>("a", "brennic_lomb");
    }
    // An I/O atom of the stored netlist: a port of the partition.
    void stored_port(const std::string& name, CDB_ATOM_TYPE kind) {
        auto* a = atoms->add_node(std::make_unique<CDB_ATOM_NODE>(kind, names.get_root()->create_name(name)));
        cdb_atom_set_parameter(*a, CDB_ATOM_PARAM_PORT, name);
    }
    // Makes every port an input. The last argument of retrieve_known_port has it add a port that
    // the new component lacks; the lookups in the tests leave it out and so add nothing.
    std::unique_ptr<CDB_SGATE_COMPONENT> stub(const std::vector<std::string>& ports, uint8_t kind = 1) {
        auto c = std::make_unique<CDB_SGATE_COMPONENT>(names.get_root()->create_name("u_a"));
        c->set_component_kind(kind);
        for (const std::string& p : ports) {
            CDB_SGATE_ITERM* in = nullptr;
            CDB_SGATE_OTERM* out = nullptr;
            c->retrieve_known_port(p, CDB_SGATE_COMPONENT::PORT_INPUT, &in, &out, true);
        }
        return c;
    }
    // Joins name and text with one space, in the order of the report. Warnings and other kinds are
    // skipped.
    std::vector<std::string> errors() {
        std::vector<std::string> out;
        for (const MSG_RECORD& r : msg_get_default_report()->records())
            if (r.type == MSG_POST_TYPE_ERROR) out.push_back(r.name + " " + r.text);
        return out;
    }

    QUIET_MESSAGES quiet;
    // Declared before design, so it is destroyed after it: the atoms of the stored netlist are
    // built on these names.
    HDB_NAMESPACE names;
    std::unique_ptr<TARN_DESIGN> design;
    TARN_PARTITION* partition = nullptr;
    CDB_ATOM_NETLIST* atoms = nullptr;
    std::unique_ptr<HDB_ENTITY> entity;
};

TEST_F(LombProcessingTest, InterfaceComponentReportsEveryMismatch) {
    struct CASE {
        const char* what;
        std::vector<std::string> stored;  // input ports of the stored netlist
        std::vector<std::string> stub;
        bool ok;
        // The first space splits an entry in two: the message name before it and the quoted port
        // after it.
        std::vector<std::string> errors;  // message names with the port texts they hold
    };
    // The case-only row expects two errors, not three: "Data" is missing and mismatched, but
    // "data" is not reported as an extra port as well.
    const std::vector<CASE> cases = {
        {"same ports", {"a", "b[0]"}, {"b[0]", "a"}, true, {}},
        {"missing port", {"a", "b"}, {"a"}, false, {"EVESK_MISSING_PORT_IN_STUB_FILE \"b\""}},
        {"extra port", {"a"}, {"a", "x"}, false, {"EVESK_EXTRA_PORT_IN_STUB_FILE \"x\""}},
        {"case only", {"Data"}, {"data"}, false,
         {"EVESK_MISSING_PORT_IN_STUB_FILE \"Data\"", "EVESK_CASE_MISMATCH_BETWEEN_LOMB_AND_STUB \"Data\""}},
        {"emif prefix is ignored", {"emif_ck", "a"}, {"a"}, true, {}},
        {"upper-case EMIF is a port", {"EMIF_ck", "a"}, {"a"}, false, {"EVESK_MISSING_PORT_IN_STUB_FILE \"EMIF_ck\""}},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.what);
        fresh();
        // All stored ports are inputs, as are those stub() makes, so the rows differ in names
        // alone and never in direction.
        for (const std::string& p : c.stored) stored_port(p, CDB_ATOM_IO_INPUT);
        auto component = stub(c.stub);
        CDB_SGATE_COMPONENT* ref = component.get();
        bool rebinding = true;
        VESK_LOMB_PROCESSOR processor(entity.get(), partition, rebinding, false);
        // Starts as false, so the two passing rows show that the processor itself sets it.
        bool ok = false;
        EXPECT_EQ(processor.create_interface_component(&ref, HDB_IF_INTERFACES{}, ok), component.get());
        EXPECT_EQ(ok, c.ok);
        std::vector<std::string> got = errors();
        // Stops before the loop could index past the end of c.errors.
        ASSERT_EQ(got.size(), c.errors.size());
        for (size_t k = 0; k < got.size(); ++k) {
            const std::string& want = c.errors[k];
            const std::string id = want.substr(0, want.find(' '));
            // rfind with position 0 can match only at the start, so this tests a prefix. The
            // quotes stay in the port text searched for next, so "b" cannot match inside a longer
            // port name.
            EXPECT_EQ(got[k].rfind(id, 0), 0u) << got[k];
            EXPECT_NE(got[k].find(want.substr(want.find(' ') + 1)), std::string::npos) << got[k];
        }
    }
}

TEST_F(LombProcessingTest, KindZeroAndInterfacePortsPassWithoutErrors) {
    stored_port("bus[0]", CDB_ATOM_IO_INPUT);
    stored_port("bus[1]", CDB_ATOM_IO_OUTPUT);
    stored_port("io", CDB_ATOM_IO_BIDIR);
    bool rebinding = false;
    VESK_LOMB_PROCESSOR processor(entity.get(), partition, rebinding, false);
    EXPECT_FALSE(rebinding);  // no check asked: the flag stays as it was

    // None of the three stored ports is in this stub, and "other" is not stored, so any check
    // would have posted errors. The report is not cleared later, so the errors() test below covers
    // this call too.
    auto unknown = stub({"other"}, 0);
    CDB_SGATE_COMPONENT* ref = unknown.get();
    bool ok = false;
    processor.create_interface_component(&ref, HDB_IF_INTERFACES{}, ok);
    EXPECT_TRUE(ok);  // kind 0: nothing is checked

    // The bus belongs to an interface: its bits join the component with
    // their directions; the bidirectional port of the interface is left alone.
    HDB_IF_INTERFACES interfaces;
    // An interface lists base names: "bus" stands for both bus[0] and bus[1].
    interfaces.add_port("bus");
    interfaces.add_port("io");
    auto declared = stub({});
    ref = declared.get();
    processor.create_interface_component(&ref, interfaces, ok);
    EXPECT_TRUE(ok);
    EXPECT_TRUE(errors().empty());
    CDB_SGATE_ITERM* in = nullptr;
    CDB_SGATE_OTERM* out = nullptr;
    EXPECT_TRUE(declared->retrieve_known_port("bus[0]", CDB_SGATE_COMPONENT::PORT_INPUT, &in, &out));
    EXPECT_NE(in, nullptr);
    EXPECT_TRUE(declared->retrieve_known_port("bus[1]", CDB_SGATE_COMPONENT::PORT_OUTPUT, &in, &out));
    EXPECT_NE(out, nullptr);
    EXPECT_FALSE(declared->retrieve_known_port("io", CDB_SGATE_COMPONENT::PORT_BIDIR, &in, &out));
}

// The base name ends at the first bracket, so "m[1][2]" loses both indexes and "[0]" leaves
// nothing. The EMIF prefix counts only in lower case and only at the start of the name.
TEST(LombProcessingNames, BaseNameAndEmifPrefix) {
    EXPECT_EQ(VESK_LOMB_PROCESSOR::get_port_base_name("data[3]"), "data");
    EXPECT_EQ(VESK_LOMB_PROCESSOR::get_port_base_name("m[1][2]"), "m");
    EXPECT_EQ(VESK_LOMB_PROCESSOR::get_port_base_name("[0]"), "");
    EXPECT_EQ(VESK_LOMB_PROCESSOR::get_port_base_name("clk"), "clk");
    EXPECT_TRUE(VESK_LOMB_PROCESSOR::is_emif_port("emif_dq"));
    EXPECT_FALSE(VESK_LOMB_PROCESSOR::is_emif_port("EMIF_dq"));
    EXPECT_FALSE(VESK_LOMB_PROCESSOR::is_emif_port("my_emif_dq"));
}

TEST_F(LombProcessingTest, OneComponentPerBlackBox) {
    HDB_INSTANCE_NAME* parent = names.get_root()->create_name("u_a");
    // Two levels below the parent handed to the processor, so the component must keep the full
    // name and not only a direct child's.
    HDB_INSTANCE_NAME* deep = parent->create_name("core")->create_name("pr_slot");
    auto box = std::make_unique<CDB_ATOM_BLACKBOX>(CDB_ATOM_TYPE{}, deep);
    box->add_port("d");
    box->add_port("q");
    box->add_port("io");
    // The second argument is the port's index in the order added: d is 0, q is 1 and io is 2.
    // Having both an input and an output terminal on index 2 is what makes io bidirectional.
    box->add_iterm(0, 0);
    box->add_oterm(0, 1);
    box->add_iterm(0, 2);
    box->add_oterm(0, 2);
    box->add_parameter("WIDTH", "8");
    atoms->add_node(std::move(box));
    bool rebinding = true;
    VESK_LOMB_PROCESSOR processor(entity.get(), partition, rebinding, false);
    // One processor serves both rounds and is built before the option is set, so the option has to
    // be read on each call.
    for (bool with_parameters : {true, false}) {
        SCOPED_TRACE(with_parameters);
        if (with_parameters) cfg_set_on("vesk_passing_lomb_param_to_pr_region");
        else cfg_set_off("vesk_passing_lomb_param_to_pr_region");
        std::unique_ptr<CDB_SGATE_HIERARCHY> h = processor.create_blackbox_components(parent);
        ASSERT_NE(h->get_netlist(), nullptr);
        std::vector<CDB_SGATE_NODE*> nodes;
        for (CDB_SGATE_NODE* n : h->get_netlist()->nodes()) nodes.push_back(n);
        ASSERT_EQ(nodes.size(), 1u);
        auto* comp = static_cast<CDB_SGATE_COMPONENT*>(nodes[0]);
        EXPECT_EQ(comp->get_instance_name(), deep);
        // Cuts the path after its last bar, leaving the instance's own name.
        EXPECT_EQ(comp->get_string_hpath().substr(comp->get_string_hpath().rfind('|') + 1), "pr_slot");
        CDB_SGATE_ITERM* in = nullptr;
        CDB_SGATE_OTERM* out = nullptr;
        ASSERT_TRUE(comp->retrieve_known_port("io", CDB_SGATE_COMPONENT::PORT_BIDIR, &in, &out));
        EXPECT_TRUE(in != nullptr && out != nullptr);
        EXPECT_EQ(comp->parameters().size(), with_parameters ? 1u : 0u);
    }
    // Configuration outlasts the test, and the last round turned the option off.
    cfg_set_on("vesk_passing_lomb_param_to_pr_region");
}

// An I/O atom is no black box, so nothing is made from it. The hierarchy still has a netlist, only
// one without nodes.
TEST_F(LombProcessingTest, NoBlackBoxGivesAnEmptyHierarchy) {
    stored_port("a", CDB_ATOM_IO_INPUT);
    bool rebinding = true;
    VESK_LOMB_PROCESSOR processor(entity.get(), partition, rebinding, false);
    std::unique_ptr<CDB_SGATE_HIERARCHY> h = processor.create_blackbox_components(names.get_root());
    ASSERT_NE(h->get_netlist(), nullptr);
    EXPECT_TRUE(h->get_netlist()->nodes().begin() == h->get_netlist()->nodes().end());
}

}  // namespace
