// Verilog dump files: the dump folder is made when missing, and a dump that
// cannot be written leaves the previous file as it was.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "cfg/cfg.h"
#include "fio/fio_atomic.h"
#include "hdb/hdb.h"
#include "msg/msg.h"
#include "sgate/sgate.h"
#include "vdump/vdump.h"

namespace fs = std::filesystem;

namespace {

// "top" with one input driving one output through a buffer.
struct DESIGN {
    // Members are destroyed in reverse order, so the hierarchy goes before the names it points to.
    std::unique_ptr<HDB_NAMESPACE> ns{HDB_NAMESPACE::create()};
    CDB_SGATE_HIERARCHY hier;

    DESIGN() {
        HDB_INSTANCE_NAME* top = ns->create_instance_name_from_path("|top");
        top->set_source_component(ns->create_component("top"));
        hier.set_namespace(ns.get());
        hier.set_instance_name(top);
        auto* nl = new CDB_SGATE_NETLIST();
        hier.set_netlist(nl);
        auto* a = new CDB_SGATE_IO(top->create_name("a"), CDB_IO_INPUT);
        auto* y = new CDB_SGATE_IO(top->create_name("y"), CDB_IO_OUTPUT);
        auto* buf = new CDB_SGATE_BUFFER(top->create_name("buf"));
        a->get_oterm(0)->insert_fanout(buf->get_iterm(0));
        buf->get_oterm(0)->insert_fanout(y->get_iterm(0));
        // The input is added first, and the register test below relies on finding it at index 0.
        // The casts give the braced list a single element type.
        for (CDB_SGATE_NODE* n : {static_cast<CDB_SGATE_NODE*>(a), static_cast<CDB_SGATE_NODE*>(y),
                                  static_cast<CDB_SGATE_NODE*>(buf)})
            nl->add_node(n);
    }
};

// Binary mode keeps the bytes as they are, so two dumps can be compared exactly. A missing file
// reads as empty text.
std::string read(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

class VdumpFiles : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_dir.create("vdump_test_", nullptr));
        // The default report is shared by the whole process; messages of earlier tests would spoil
        // the counts below.
        msg_get_default_report()->clear();
    }
    // Drops the dump folder a test has set, so that later tests do not inherit it.
    void TearDown() override { cfg_reset(); }
    fs::path dir() const { return m_dir.path(); }

private:
    FIO_TEMP_DIR m_dir;
};

// Neither level of the folder exists beforehand. The file name joins the top's name and the given
// tag: top_after_names.v.
TEST_F(VdumpFiles, MissingDumpFolderIsMadeWithItsParents) {
    DESIGN d;
    fs::path folder = dir() / "dumps" / "run1";
    cfg_set_value("vdump_directory", folder.string());
    vdump_sgate_netlist(&d.hier, d.hier.get_netlist(), "after_names");
    std::string text = read(folder / "top_after_names.v");
    EXPECT_NE(text.find("module top"), std::string::npos) << text;
    EXPECT_TRUE(msg_get_default_report()->find("WVDUMP_NOT_WRITTEN").empty());
}

TEST_F(VdumpFiles, FolderThatCannotBeMadeIsAWarningNamingIt) {
    DESIGN d;
    // A plain file in the middle of the path makes creating the folder fail whatever rights the
    // user running the test has.
    std::ofstream(dir() / "plain") << "a file where the folder would go\n";
    fs::path folder = dir() / "plain" / "dumps";
    cfg_set_value("vdump_directory", folder.string());
    vdump_sgate_netlist(&d.hier, d.hier.get_netlist(), "after_names");
    auto found = msg_get_default_report()->find("WVDUMP_NOT_WRITTEN");
    ASSERT_EQ(found.size(), 1u);
    EXPECT_NE(found[0].text.find("cannot create the folder \"" + folder.string() + "\""), std::string::npos)
        << found[0].text;
}

TEST_F(VdumpFiles, RefusedNetlistLeavesThePreviousDumpAndNoTemporaryFile) {
    DESIGN d;
    fs::path file = dir() / "top.v";
    std::string error;
    ASSERT_TRUE(vdump_write_sgate_verilog_file(d.hier, "top", file.string(), &error)) << error;
    const std::string before = read(file);

    // A device cell cannot be dumped: the write fails part way.
    auto* cell = new CDB_SGATE_WYSIWYG_GENERIC(nullptr, CDB_WYSIWYG_PLL);
    d.hier.get_netlist()->add_node(cell);
    EXPECT_FALSE(vdump_write_sgate_verilog_file(d.hier, "top", file.string(), &error));
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(read(file), before);
    // Top.v must be the only entry, so a leftover temporary file fails the check whatever its
    // name.
    for (const auto& e : fs::directory_iterator(dir())) EXPECT_EQ(e.path(), file);
}

// A register whose output term is inverted keeps the stored value in its
// reg: readers get the complement, a clock it drives turns its edge, and
// the writer lists it among its inverted sequential instances until cleared.
TEST(VdumpInvertedRegisters, ReadersGetTheComplementAndTheWriterListsThem) {
    DESIGN d;
    HDB_INSTANCE_NAME* top = d.hier.get_instance_name();
    CDB_SGATE_NETLIST* nl = d.hier.get_netlist();
    CDB_SGATE_NODE* a = nl->live_nodes()[0];
    auto* first = new CDB_SGATE_DFF(top->create_name("first"));
    auto* second = new CDB_SGATE_DFF(top->create_name("second"));
    auto* q = new CDB_SGATE_IO(top->create_name("q"), CDB_IO_OUTPUT);
    nl->add_node(first);
    nl->add_node(second);
    nl->add_node(q);
    // Each register takes clock and data from the same source: first from the input, second from
    // first. One inverted output is thus seen in both uses.
    a->get_oterm(0)->insert_fanout(first->get_iterm(0));
    a->get_oterm(0)->insert_fanout(first->get_iterm(1));
    // The flag is added to those already set on the term, not put in their place.
    first->get_oterm(0)->set_flags(first->get_oterm(0)->get_flags() | CDB_TERM_INVERTED);
    first->get_oterm(0)->insert_fanout(second->get_iterm(1));
    first->get_oterm(0)->insert_fanout(second->get_iterm(0));
    second->get_oterm(0)->insert_fanout(q->get_iterm(0));
    // The list lives on between writes, so it is emptied first to leave only what this test adds.
    vdump_clear_inverted_seq_instances();

    std::ostringstream out;
    std::string error;
    ASSERT_TRUE(vdump_write_sgate_verilog(d.hier, "top", out, &error)) << error;
    // Registers are named by node position and output index; one at position 3 would be n3_0.
    const std::string reg = "n" + std::to_string(first->get_position()) + "_0";
    const std::string text = out.str();
    // The inversion does not touch the inverted register itself: it still stores the plain input
    // on the rising edge.
    EXPECT_NE(text.find("always @(posedge a)\n    " + reg + " <= a;"), std::string::npos) << text;
    // A reader sees the complement of the reg, and the complement rises when the reg falls, so
    // posedge becomes negedge.
    EXPECT_NE(text.find("always @(negedge " + reg + ")"), std::string::npos) << text;
    EXPECT_NE(text.find(" <= ~" + reg + ";"), std::string::npos) << text;
    EXPECT_EQ(vdump_get_inverted_seq_instances(), (std::vector<CDB_SGATE_NODE*>{first}));
    // The second write runs without clearing the list. The count staying at 1 shows that a
    // register already listed is not listed twice.
    ASSERT_TRUE(vdump_write_sgate_verilog(d.hier, "top", out, &error)) << error;
    EXPECT_EQ(vdump_get_inverted_seq_instances().size(), 1u);
    vdump_clear_inverted_seq_instances();
    EXPECT_TRUE(vdump_get_inverted_seq_instances().empty());
}

}  // namespace
