// The structured-ASIC hand-off on a small core: anchors, the periphery
// tool's netlist and anchor file, the merge and the hand-off netlist; and
// what a hand-off that cannot be done leaves behind.
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>

#include "acf/acf.h"
#include "cfg/cfg.h"
#include "enc/enc.h"
#include "hdb/hdb_asgn.h"
#include "hdb/hdb_model_linker.h"
#include "mirv/mirv.h"
#include "partition/vesk_partition_internal.h"
#include "rdb/rdb.h"
#include "sfv/sfv_files.h"
#include "sasic/sasic.h"
#include "sasic/vesk_sasic.h"
#include "vdump/vdump.h"
#include "vesk_postuniq_fixture.h"

namespace {

namespace fs = std::filesystem;

class SasicHandoffTest : public PostUniquifyTest {
protected:
    void SetUp() override {
        PostUniquifyTest::SetUp();
        m_old_dir = fs::current_path();
        fs::current_path(project.dir());
        CDB_SGATE_HIERARCHY* h = hierarchy_of(*top.partition);
        h->set_namespace(flat());
        h->set_instance_name(flat()->get_root());
        flat()->get_root()->set_source_component(flat()->create_component("chip"));
        // i -> not -> o
        i = top.pin("i", CDB_IO_INPUT);
        o = top.pin("o", CDB_IO_OUTPUT);
        auto* r = top.add<CDB_SGATE_COMB>(top.name("r"), CDB_COMB_NOT, 1);
        i->get_oterm(0)->insert_fanout(r->get_iterm(0));
        r->get_oterm(0)->insert_fanout(o->get_single_iterm());
    }
    void TearDown() override {
        fs::current_path(m_old_dir);
        cfg_reset();
        PostUniquifyTest::TearDown();
    }
    static CDB_SGATE_HIERARCHY* hierarchy_of(TARN_PARTITION& p) {
        return lomb_model_cast<CDB_SGATE_LOMB_MODEL>(p.get_state().find("sgate_netlist"))->get_sgate_hierarchy();
    }
    CDB_SGATE_NETLIST* working_netlist() { return hierarchy_of(*top.partition)->get_netlist(); }
    std::string periphery_base() const {
        return design->get_top_partition()->get_db_path().get_field(LOMB_PATH::LOCATION_1) + "_vanu_sasic";
    }
    void anchor_and_run_periphery_tool() {
        ASSERT_TRUE(stage->insert_anchor_points_sasic(*top.partition));
        std::string error;
        ASSERT_TRUE(SYNTH::SASIC::vanu_write_periphery(*top.partition, *impl->get_lomb_service(), &error)) << error;
    }
    std::vector<std::string> leaves() {
        std::vector<std::string> out;
        for (CDB_SGATE_NODE* n : working_netlist()->live_nodes())
            out.push_back(n->get_instance_name() ? n->get_instance_name()->get_instance_name() : "?");
        return out;
    }
    fs::path handoff_file() const { return fs::path(project.dir()) / "sasic_handoff" / "chip.sv"; }

    CDB_SGATE_IO* i = nullptr;
    CDB_SGATE_IO* o = nullptr;

private:
    fs::path m_old_dir;
};

TEST_F(SasicHandoffTest, TheCoreMeetsThePeripheryAtItsAnchorsAndTheNetlistIsWritten) {
    anchor_and_run_periphery_tool();
    EXPECT_EQ(leaves(), (std::vector<std::string>{"i", "o", "r", "i~sasic_anchor_i", "o~sasic_anchor_o"}));
    ASSERT_TRUE(fs::exists(periphery_base() + ".anchors.txt"));

    ASSERT_TRUE(stage->dump_sasic_handoff_files(*top.partition)) << testing::PrintToString(error_names());

    // The working netlist is the periphery's with the core moved in: device
    // pins and pads, then the core's logic and anchors; the core's own pins
    // and the periphery's core ports are gone.
    EXPECT_EQ(leaves(), (std::vector<std::string>{"i", "i~pad", "o", "o~pad", "r", "i~sasic_anchor_i",
                                                  "o~sasic_anchor_o"}));
    EXPECT_EQ(impl->get_sgate_model_for_partition(top.partition)->get_sgate_hierarchy()->get_netlist(),
              working_netlist());
    EXPECT_FALSE(top.partition->has_state(TARN_SNAPSHOT_BASE::PARTITIONED));
    // device pin i -> pad -> anchor -> r -> anchor -> pad -> device pin o.
    CDB_SGATE_NODE* walk = working_netlist()->live_nodes()[0];
    std::vector<std::string> chain;
    while (walk != nullptr) {
        chain.push_back(walk->get_instance_name()->get_instance_name());
        CDB_SGATE_OTERM* out = walk->num_oterms() ? walk->get_oterm(0) : nullptr;
        walk = out && out->has_fanout() ? out->get_first_fanout()->get_owner() : nullptr;
    }
    EXPECT_EQ(chain, (std::vector<std::string>{"i", "i~pad", "i~sasic_anchor_i", "r", "o~sasic_anchor_o", "o~pad",
                                               "o"}));
    // The hand-off file holds the module; the periphery tool's files are gone.
    ASSERT_TRUE(fs::is_regular_file(handoff_file()));
    std::ifstream in(handoff_file());
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    for (const char* line : {"input i;", "output o;", "= ~(", "Node inputs left open: 0"})
        EXPECT_NE(text.find(line), std::string::npos) << line << "\n" << text;
    EXPECT_FALSE(fs::exists(periphery_base() + ".anchors.txt"));
    EXPECT_FALSE(fs::exists(periphery_base() + ".v"));
}

// With the direct read off, the periphery comes from the periphery tool's
// own snapshot (the direct models are gone, so nothing else could give it);
// without that snapshot the hand-off fails and the design stays as it was.
TEST_F(SasicHandoffTest, ThePeripheryCanComeFromTheToolsSnapshot) {
    cfg_set_off("enable_vanu_sgate_direct");
    anchor_and_run_periphery_tool();
    const std::vector<std::string> before = leaves();
    LOMB_SERVICE& db = *impl->get_lomb_service();
    LOMB_PATH snapshot;
    snapshot.set_field(LOMB_PATH::LOCATION_1, periphery_base());
    ASSERT_EQ(db.list_models(snapshot).size(), 2u);
    db.delete_models(snapshot);
    EXPECT_FALSE(stage->dump_sasic_handoff_files(*top.partition));
    EXPECT_EQ(leaves(), before);
    EXPECT_FALSE(top.partition->has_state(TARN_SNAPSHOT_BASE::PARTITIONED));

    std::string error;
    ASSERT_TRUE(SYNTH::SASIC::vanu_write_periphery(*top.partition, db, &error)) << error;
    for (const char* model : {"vanu_2_sgate", "vanu_2_names"}) {
        LOMB_PATH direct;
        direct.set_field(LOMB_PATH::MODEL, model);
        ASSERT_GT(db.delete_models(direct), 0u) << model;
    }
    ASSERT_TRUE(stage->dump_sasic_handoff_files(*top.partition)) << testing::PrintToString(error_names());
    EXPECT_EQ(leaves(), (std::vector<std::string>{"i", "i~pad", "o", "o~pad", "r", "i~sasic_anchor_i",
                                                  "o~sasic_anchor_o"}));
    EXPECT_TRUE(fs::is_regular_file(handoff_file()));
}

// A design holding the maker's encrypted IP, with the hand-off's own
// encryption on: the logic goes only into "<top>_enc.sv", sealed with
// the key of its setting; without a key the hand-off fails and writes no
// encrypted file.
TEST_F(SasicHandoffTest, EncryptedIpIsHandedOffSealedWithTheKeyOfItsSetting) {
    ASSERT_TRUE(stage->insert_anchor_points_sasic(*top.partition));
    cfg_set_off("sasic_load_periphery");
    cfg_set_on("vesk_encrypt_sasic_handoff_torvane");
    top.partition->get_instance_name()->set_schema_flag(HDB_SCHEMA_FLAG_0x100 | HDB_SCHEMA_FLAG_0x1000);
    const fs::path sealed_file = handoff_file().parent_path() / "chip_enc.sv";

    EXPECT_FALSE(stage->dump_sasic_handoff_files(*top.partition));
    EXPECT_FALSE(fs::exists(sealed_file));

    const std::string key = "00112233445566778899aabbccddeeff00112233445566778899aabbccddeeff";
    cfg_set_value("enc_sasic_torvane_key", key);
    ASSERT_TRUE(stage->dump_sasic_handoff_files(*top.partition)) << testing::PrintToString(error_names());
    auto read = [](const fs::path& file) {
        std::ifstream in(file, std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    };
    const std::string sealed = read(sealed_file);
    ASSERT_FALSE(sealed.empty());
    EXPECT_EQ(sealed.find("module"), std::string::npos);
    EXPECT_EQ(read(handoff_file()).find("~(i)"), std::string::npos);
    std::string text, kind, error;
    ASSERT_TRUE(enc_open(sealed, key, &text, &kind, &error)) << error;
    EXPECT_NE(text.find("assign n2_0 = ~(i);"), std::string::npos) << text;
    EXPECT_FALSE(enc_open(sealed, std::string(64, 'a'), &text, &kind, &error));
}

TEST_F(SasicHandoffTest, PreservedFilesAndADisabledMergeKeepTheirParts) {
    // Without the periphery merge the anchors are taken out again and the
    // core is written as it is.
    ASSERT_TRUE(stage->insert_anchor_points_sasic(*top.partition));
    cfg_set_off("sasic_load_periphery");
    cfg_set_on("sasic_preserve_files");
    std::ofstream(periphery_base() + ".anchors.txt") << "# kept\n";
    ASSERT_TRUE(stage->dump_sasic_handoff_files(*top.partition));
    EXPECT_EQ(leaves(), (std::vector<std::string>{"i", "o", "r"}));
    EXPECT_TRUE(fs::is_regular_file(handoff_file()));
    EXPECT_TRUE(fs::exists(periphery_base() + ".anchors.txt"));
}

// Every refusal leaves the design and the periphery tool's files as they
// were, and says why.
TEST_F(SasicHandoffTest, AHandOffThatCannotBeDoneChangesNothing) {
    struct CASE {
        const char* what;
        bool run_periphery_tool;
        const char* anchor_file;  // null: as the tool wrote it
        bool block_directory;
    };
    const CASE cases[] = {
        {"no periphery in the database", false, "|i~sasic_anchor_i |core_i\n", false},
        {"anchor file missing", true, "", false},
        {"anchor line with three names", true, "|i~sasic_anchor_i  |core_i\n", false},
        {"anchor on an unknown port", true, "|i~sasic_anchor_i |nowhere\n|o~sasic_anchor_o |core_o\n", false},
        {"hand-off directory blocked by a file", true, nullptr, true},
    };
    ASSERT_TRUE(stage->insert_anchor_points_sasic(*top.partition));
    const std::vector<std::string> before = leaves();
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.what);
        msg_get_default_report()->clear();
        fs::remove_all(fs::path(project.dir()) / "sasic_handoff");
        if (c.run_periphery_tool) {
            std::string error;
            ASSERT_TRUE(SYNTH::SASIC::vanu_write_periphery(*top.partition, *impl->get_lomb_service(), &error));
        } else {
            impl->get_lomb_service()->delete_models(LOMB_PATH());
        }
        const std::string anchors = periphery_base() + ".anchors.txt";
        if (c.anchor_file != nullptr && *c.anchor_file == '\0') fs::remove(anchors);
        else if (c.anchor_file != nullptr) std::ofstream(anchors) << c.anchor_file;
        if (c.block_directory) std::ofstream(fs::path(project.dir()) / "sasic_handoff") << "in the way";

        EXPECT_FALSE(stage->dump_sasic_handoff_files(*top.partition));
        EXPECT_EQ(leaves(), before);
        EXPECT_FALSE(top.partition->has_state(TARN_SNAPSHOT_BASE::PARTITIONED));
        EXPECT_FALSE(fs::exists(handoff_file()));
        EXPECT_EQ(fs::exists(anchors), c.anchor_file == nullptr || *c.anchor_file != '\0');
        EXPECT_FALSE(msg_get_default_report()->find("EVESK_SASIC_HANDOFF").empty());
        fs::remove(fs::path(project.dir()) / "sasic_handoff");
    }
}

// A periphery black box gets an interface netlist, one pin per port bit
// (outputs tied to ground), and a partition of its own; other components
// are left alone.
TEST_F(SasicHandoffTest, APeripheryBlackBoxGetsAnInterfaceAndAPartition) {
    HDB_INSTANCE_NAME* box_name = top.name("pad0");
    box_name->set_source_component(flat()->create_component("yova_pad"));
    auto* box = top.add<CDB_SGATE_COMPONENT>(box_name);
    box->set_port_prototype_known(true);
    CDB_SGATE_ITERM* in = nullptr;
    CDB_SGATE_OTERM* out = nullptr;
    // Buses by bit index; a lone bit 0, an unreadable index and an escaped
    // name stay single ports; a[1][2] is bit 2 of the bus a[1].
    for (const char* port : {"d[3]", "q[0]", "d[0]", "x[]", "\\e[2]", "a[1][2]"}) {
        ASSERT_TRUE(box->add_unique_known_port(port, CDB_SGATE_COMPONENT::PORT_INPUT, &in, &out));
    }
    ASSERT_TRUE(box->add_unique_known_port("y", CDB_SGATE_COMPONENT::PORT_OUTPUT, &in, &out));
    box->set_is_yova_periphery_blackbox(true);
    auto* plain = top.add<CDB_SGATE_COMPONENT>(top.name("other"));

    vesk_sasic_create_bbox_interface(*impl, *top.partition);

    ASSERT_NE(box->get_child_netlist(), nullptr);
    std::vector<std::pair<std::string, CDB_IO_TYPE>> pins;
    for (CDB_SGATE_NODE* n : box->get_child_netlist()->get_netlist()->live_nodes()) {
        auto* pin = static_cast<CDB_SGATE_IO*>(n);
        pins.emplace_back(pin->get_instance_name()->get_instance_name(), pin->get_io_type());
        if (pin->is_output()) {
            EXPECT_TRUE(pin->get_single_iterm()->is_gnd());
        }
    }
    EXPECT_EQ(pins, (std::vector<std::pair<std::string, CDB_IO_TYPE>>{{"d[0]", CDB_IO_INPUT},
                                                                       {"d[3]", CDB_IO_INPUT},
                                                                       {"q[0]", CDB_IO_INPUT},
                                                                       {"x[]", CDB_IO_INPUT},
                                                                       {"\\e[2]", CDB_IO_INPUT},
                                                                       {"a[1][2]", CDB_IO_INPUT},
                                                                       {"y", CDB_IO_OUTPUT}}));
    // Bus bits are members of their bus, which spans every index up to the highest.
    for (CDB_SGATE_NODE* n : box->get_child_netlist()->get_netlist()->live_nodes()) {
        const HDB_INSTANCE_NAME* name = n->get_instance_name();
        const std::string leaf = name->get_instance_name();
        const bool bus_bit = leaf == "d[0]" || leaf == "d[3]" || leaf == "a[1][2]";
        EXPECT_EQ(name->is_group_member(), bus_bit) << leaf;
        if (bus_bit) {
            EXPECT_EQ(name->get_group()->get_range(), leaf[0] == 'd' ? HDB_RANGE(3, 0) : HDB_RANGE(2, 0)) << leaf;
            // The bus name carries the direction of its pins.
            EXPECT_EQ(name->get_group()->get_flags() & (HDB_INSTANCE_NAME_FLAG_INPUT_PIN | HDB_INSTANCE_NAME_FLAG_OUTPUT_PIN |
                                                         HDB_INSTANCE_NAME_FLAG_BIDIR_PIN),
                      HDB_INSTANCE_NAME_FLAG_INPUT_PIN)
                << leaf;
        }
    }
    // The declaration written for the formal tool has the bus as one port.
    std::ostringstream text;
    std::string error;
    ASSERT_TRUE(vdump_write_sgate_verilog(*box->get_child_netlist(), "yova_pad", text, &error)) << error;
    EXPECT_NE(text.str().find("input [3:0] d;"), std::string::npos) << text.str();
    TARN_PARTITION* partition = design->get_partition_by_iname(box_name);
    ASSERT_NE(partition, nullptr);
    EXPECT_EQ(partition->get_parent(), top.partition);
    EXPECT_EQ(plain->get_child_netlist(), nullptr);
}

// With formal verification on, the hand-off's hint file names the anchors
// of the merge and, by their path in the written design, the registers the
// Verilog writer wrote inverted; the periphery's names are linked at the
// root of the top's namespace; state registers are named as they are.
TEST_F(SasicHandoffTest, WithFormalVerificationTheHintsNameAnchorsAndInvertedRegisters) {
    hdb_set_assignment(flat(), ACF_VARIABLE_TYPE_FORMAL_VERIFICATION_SOURCES, "on");
    // i -> ff (inverted output) -> q
    CDB_SGATE_IO* q = top.pin("q", CDB_IO_OUTPUT);
    auto* ff = top.add<CDB_SGATE_DFF>(top.name("ff"));
    i->get_oterm(0)->insert_fanout(ff->get_iterm(0));
    i->get_oterm(0)->insert_fanout(ff->get_iterm(1));
    ff->get_oterm(0)->set_flags(ff->get_oterm(0)->get_flags() | CDB_TERM_INVERTED);
    ff->get_oterm(0)->insert_fanout(q->get_single_iterm());
    // A state register whose name is no plain Verilog identifier: escaped
    // in hints until the hand-off asks for names as they are.
    top.add<CDB_SGATE_STATE>(top.name("state.s1"));
    auto fsm = SYNTH::SFV::FSM_ENCODING_FV_HINT_MANAGER::get_instance();
    fsm->clear();
    fsm->collect_post_elaborated_hints(*top.partition, *working_netlist());
    const std::string fsm_line = "fsm " + top.partition->get_name() + " state.s1";
    ASSERT_EQ(fsm->hints().size(), 1u);
    EXPECT_EQ(fsm->hint_line(0), "fsm " + top.partition->get_name() + " \\state.s1 ");
    anchor_and_run_periphery_tool();
    // A stale hint of an earlier hand-off is forgotten when this one begins.
    SYNTH::SASIC::register_inverted_seq_instances({i}, nullptr);

    ASSERT_TRUE(stage->dump_sasic_handoff_files(*top.partition)) << testing::PrintToString(error_names());

    std::ifstream in(fs::path(SYNTH::SFV::verification_directory(SYNTH::SFV::VERIFICATION_STATE::SASIC_FV)) /
                     "hints_sasic_handoff.txt");
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "inverted ff"), 1) << testing::PrintToString(lines);
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(), [](const std::string& l) { return l.rfind("inverted ", 0) == 0; }),
              1);
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(), [](const std::string& l) { return l.rfind("anchor ", 0) == 0; }),
              3)
        << testing::PrintToString(lines);
    EXPECT_TRUE(vdump_get_inverted_seq_instances().empty());
    // The reg keeps the stored value; its reader gets the complement.
    std::ifstream netlist(handoff_file());
    const std::string text((std::istreambuf_iterator<char>(netlist)), std::istreambuf_iterator<char>());
    const std::string reg = "n" + std::to_string(ff->get_position()) + "_0";
    EXPECT_NE(text.find("  reg " + reg + ";"), std::string::npos) << text;
    EXPECT_NE(text.find(reg + " <= "), std::string::npos) << text;
    EXPECT_NE(text.find("~" + reg), std::string::npos) << text;

    HDB_MODEL_LINKER* linker = impl->get_model_linker();
    ASSERT_NE(linker, nullptr);
    LOMB_MODEL* linked = linker->find(top.partition->get_name(), "|");
    ASSERT_NE(linked, nullptr);
    EXPECT_EQ(linked, top.partition->get_state().find("periphery_names"));
    EXPECT_FALSE(fsm->escapes_state_verilog_names());
    EXPECT_EQ(std::count(lines.begin(), lines.end(), fsm_line), 1) << testing::PrintToString(lines);
    fsm->set_escape_state_verilog_names_if_needed(true);
    fsm->clear();
}

// With the merging log file on, what the hand-off posts goes to the
// synthesis folder's messages, also when it fails, and the synthesis
// sub-folder current before is current again.
TEST_F(SasicHandoffTest, TheMergingLogFileGathersTheHandOffsMessagesInTheSynthesisFolder) {
    cfg_set_on("sasic_enable_netlist_merging_logfile");
    RDB_REPORT* report = RDB_REPORT::get_report();
    RDB_FOLDER_OBJECT* synthesis = mirv_get_synthesis_folder();
    RDB_FOLDER_OBJECT* current = mirv_get_current_synthesis_sub_folder();
    MSG_W before;
    before.fill("posted before the hand-off/WVESK_TEST_BEFORE");
    before.post();
    for (bool run_periphery_tool : {false, true}) {
        SCOPED_TRACE(run_periphery_tool);
        synthesis->remove_object(RDB_APP_MESSAGES);
        if (run_periphery_tool) anchor_and_run_periphery_tool();
        report->set_current_folder(report->get_main_folder());
        EXPECT_EQ(stage->dump_sasic_handoff_files(*top.partition), run_periphery_tool);
        EXPECT_EQ(report->get_current_folder(), current);
        RDB_TABLE_OBJECT* table = rdb_get_table_by_name(synthesis, RDB_APP_MESSAGES);
        if (!run_periphery_tool) {
            ASSERT_NE(table, nullptr);
            ASSERT_EQ(table->get_number_of_rows(), 1u);
            EXPECT_EQ(table->get_row(0)[0]->get_text(), "Error");
            EXPECT_NE(table->get_row(0)[2]->get_text().find("structured-ASIC hand-off cannot be done"), std::string::npos);
        } else if (table != nullptr) {
            for (size_t r = 0; r < table->get_number_of_rows(); ++r)
                EXPECT_EQ(table->get_row(r)[2]->get_text().find("posted before"), std::string::npos);
        }
    }
}

// A component that nothing connects is marked for deletion, unless it or
// its output is preserved (assignment PRESERVE_FANOUT) or its output has no
// name; nothing is deleted here.
TEST_F(SasicHandoffTest, FloatingComponentsAreMarkedUnlessKept) {
    struct CASE {
        const char* leaf;
        const char* preserved;  // target of the assignment, or null
        bool name_output;
        bool driven;
        bool marked;
    };
    const CASE cases[] = {
        {"lone", nullptr, true, false, true},
        {"kept", "|kept", true, false, false},
        {"kept_out", "|kept_out~y", true, false, false},
        {"off", nullptr, true, false, true},  // assignment OFF below
        {"nameless_out", nullptr, false, false, false},
        {"driven", nullptr, true, true, false},
    };
    hdb_set_assignment(flat(), ACF_VARIABLE_TYPE_PRESERVE_FANOUT, "OFF", "|off");
    std::vector<CDB_SGATE_COMPONENT*> made;
    for (const CASE& c : cases) {
        if (c.preserved != nullptr) hdb_set_assignment(flat(), ACF_VARIABLE_TYPE_PRESERVE_FANOUT, "ON", c.preserved);
        auto* component = top.add<CDB_SGATE_COMPONENT>(top.name(c.leaf));
        component->set_port_prototype_known(true);
        CDB_SGATE_ITERM* in = nullptr;
        CDB_SGATE_OTERM* out = nullptr;
        ASSERT_TRUE(component->add_unique_known_port("a", CDB_SGATE_COMPONENT::PORT_INPUT, &in, &out));
        ASSERT_TRUE(component->add_unique_known_port("y", CDB_SGATE_COMPONENT::PORT_OUTPUT, &in, &out));
        if (c.name_output) out->set_instance_name(top.name(std::string(c.leaf) + "~y"));
        if (c.driven) i->get_oterm(0)->insert_fanout(component->get_iterm(0));
        made.push_back(component);
    }
    const size_t nodes = working_netlist()->live_nodes().size();
    sasic_mark_floating_components(working_netlist());
    for (size_t k = 0; k < made.size(); ++k)
        EXPECT_EQ(made[k]->test_flags(CDB_SWEEP_DELETE), cases[k].marked) << cases[k].leaf;
    EXPECT_EQ(working_netlist()->live_nodes().size(), nodes);
}

// The anchor map is read once per merge; a core anchor finds the terminals
// of the port it is mapped to, none when the file does not name it, and an
// error when the file maps it to a node that is no port.
TEST_F(SasicHandoffTest, TheAnchorMapIsReadOnceAndAnswersPerCoreAnchor) {
    std::ofstream("anchors.txt") << "|a |i\n|b |r\n";
    SASIC_ANCHOR_MAP anchors;
    ASSERT_TRUE(sasic_build_anchor_map("anchors.txt", &anchors, working_netlist()));
    ASSERT_EQ(anchors.size(), 2u);
    const SASIC_ANCHOR_MAP first = anchors;
    fs::remove("anchors.txt");
    EXPECT_TRUE(sasic_build_anchor_map("anchors.txt", &anchors, working_netlist()));
    EXPECT_EQ(anchors, first);

    auto* a = top.add<CDB_SGATE_BUFFER>(top.name("a"));
    auto* b = top.add<CDB_SGATE_BUFFER>(top.name("b"));
    auto* c = top.add<CDB_SGATE_BUFFER>(top.name("c"));
    msg_get_default_report()->clear();
    EXPECT_EQ(sasic_find_periphery_terminals(&anchors, a), SYNTH::SASIC::get_input_output(i));
    EXPECT_NE(sasic_find_periphery_terminals(&anchors, a).second, nullptr);
    const std::pair<CDB_SGATE_ITERM*, CDB_SGATE_OTERM*> none{nullptr, nullptr};
    EXPECT_EQ(sasic_find_periphery_terminals(&anchors, c), none);
    EXPECT_TRUE(error_names().empty());
    EXPECT_EQ(sasic_find_periphery_terminals(&anchors, b), none);
    EXPECT_EQ(error_names(), (std::vector<std::string>{"EVESK_SASIC_HANDOFF"}));
}

TEST(SasicHandoffDirectory, ExistsAfterwardsUnlessAFileStandsInTheWay) {
    const fs::path base = fs::temp_directory_path() / ("handoff_dir_" + std::to_string(::getpid()));
    fs::remove_all(base);
    fs::create_directories(base / "there");
    std::ofstream(base / "file") << "x";
    struct CASE {
        fs::path directory;
        bool ok;
    };
    const CASE cases[] = {
        {base / "there", true},
        {base / "new" / "deeper", true},
        {base / "file", false},
        {base / "file" / "below", false},
    };
    for (const CASE& c : cases) {
        SASIC_HANDOFF_FILE_NAMES names;
        names.directory = c.directory.string();
        EXPECT_EQ(sasic_prepare_handoff_directory(names), c.ok) << c.directory;
        EXPECT_EQ(fs::is_directory(c.directory), c.ok) << c.directory;
    }
    fs::remove_all(base);
}

// A rebuilt partition takes the user hierarchy below its instance, and only
// that: names of entities with their libraries, relative to the instance.
TEST(SasicCopyInstanceNames, TheUserHierarchyBelowTheInstanceComesAlong) {
    std::unique_ptr<HDB_NAMESPACE> from(HDB_NAMESPACE::create());
    std::unique_ptr<HDB_NAMESPACE> to(HDB_NAMESPACE::create());
    auto named = [&](const char* path, const char* entity, const char* library) {
        HDB_INSTANCE_NAME* n = from->create_instance_name_from_path(path);
        if (entity != nullptr) n->set_source_component(from->create_component(entity, library));
        if (library != nullptr) from->set_iname_library(n, library);
        return n;
    };
    named("u_io", "io_ring", "work");
    named("u_io|u_sub", "sub", "work");
    named("u_io|u_sub|u_pad", "yova_pad", "cells");
    named("u_io|n1", nullptr, nullptr);  // logic, no entity
    named("u_io|u_sub|w", "", "work");   // an empty entity name
    named("u_core|u_alu", "alu", "work");
    named("u_io2|u_x", "x", "work");     // a sibling that starts alike
    sasic_copy_instance_names(from.get(), to.get(), "u_io");

    std::vector<std::string> copied;
    for (HDB_INSTANCE_NAME* n : to->get_root()->descendants())
        copied.push_back(n->get_short_hpath(HDB_HPATH_FORMAT_NO_LEADING_BAR));
    EXPECT_EQ(copied, (std::vector<std::string>{"u_sub", "u_sub|u_pad"}));
    HDB_INSTANCE_NAME* pad = to->get_root()->find_in_descendants("u_sub|u_pad");
    ASSERT_NE(pad, nullptr);
    ASSERT_NE(pad->get_source_component(), nullptr);
    EXPECT_EQ(pad->get_source_component()->get_name(), "yova_pad");
    EXPECT_EQ(pad->get_source_component()->get_library(), "cells");
    EXPECT_EQ(to->get_iname_library(pad), "cells");
    EXPECT_EQ(to->get_root()->find_in_descendants("u_sub")->get_source_component()->get_name(), "sub");
}

// Whatever a dump does to the schema flags of the partition roots, they are
// as before once the guard ends; a partition made meanwhile ends with none.
TEST_F(PostUniquifyTest, TheSchemaFlagGuardPutsBackEveryPartitionRootsFlags) {
    VESK_TEST_PARTITION a = add_child(top, "a");
    VESK_TEST_PARTITION b = add_child(a, "b");
    HDB_INSTANCE_NAME* t = top.partition->get_instance_name();
    HDB_INSTANCE_NAME* na = a.partition->get_instance_name();
    HDB_INSTANCE_NAME* nb = b.partition->get_instance_name();
    t->set_schema_flag(0x1);
    na->set_schema_flag(0x104);
    HDB_INSTANCE_NAME* nc = nullptr;
    {
        SASIC_SCHEMA_FLAG_GUARD guard(*top.partition);
        t->set_schema_flag(0x100);     // gained
        na->clear_schema_flag(0x4);    // lost
        na->set_schema_flag(0x1000);   // gained
        nb->set_schema_flag(0x100);    // gained on a name without flags
        nc = add_child(b, "c").partition->get_instance_name();
        nc->set_schema_flag(0x100);    // a partition the guard never saw
    }
    EXPECT_EQ(t->get_schema_flags(), 0x1u);
    EXPECT_EQ(na->get_schema_flags(), 0x104u);
    EXPECT_EQ(nb->get_schema_flags(), 0u);
    EXPECT_EQ(nc->get_schema_flags(), 0u);
}

// Anonymous nodes take their output terminal's name, else "N<number>" below
// the namespace root (a synthesized name made from it when it is taken);
// named nodes are left alone. The node path map joins the partitions'
// relative paths with "/".
TEST_F(PostUniquifyTest, AnonymousNodesAreNamedAndEveryNamedNodeHasItsPathFromTheTop) {
    VESK_TEST_PARTITION a = add_child(top, "u_a");
    VESK_TEST_PARTITION a1 = add_child(a, "u_a1");
    for (VESK_TEST_PARTITION* p : {&top, &a, &a1}) {
        auto* model = lomb_model_cast<CDB_SGATE_LOMB_MODEL>(p->partition->get_state().find("sgate_netlist"));
        model->get_sgate_hierarchy()->set_namespace(p->names);
        model->get_sgate_hierarchy()->set_instance_name(p->names->get_root());
        model->get_sgate_hierarchy()->get_netlist()->set_hierarchy(model->get_sgate_hierarchy());
    }
    auto* by_terminal = top.add<CDB_SGATE_COMB>(nullptr, CDB_COMB_NOT, 1);
    by_terminal->get_oterm(0)->set_instance_name(top.name("w"));
    auto* plain = top.add<CDB_SGATE_COMB>(nullptr, CDB_COMB_NOT, 1);
    auto* clashing = top.add<CDB_SGATE_COMB>(nullptr, CDB_COMB_NOT, 1);
    HDB_INSTANCE_NAME* taken = top.name("N" + std::to_string(clashing->get_debug_number()));
    auto* named = top.add<CDB_SGATE_COMB>(top.name("g"), CDB_COMB_NOT, 1);
    auto* deep = a1.add<CDB_SGATE_COMB>(a1.name("x"), CDB_COMB_NOT, 1);

    sasic_name_anonymous_nodes_in_tree(*top.partition);
    EXPECT_EQ(by_terminal->get_instance_name(), by_terminal->get_oterm(0)->get_instance_name());
    ASSERT_NE(plain->get_instance_name(), nullptr);
    EXPECT_EQ(plain->get_instance_name()->get_instance_name(), "N" + std::to_string(plain->get_debug_number()));
    EXPECT_EQ(plain->get_oterm(0)->get_instance_name(), plain->get_instance_name());
    ASSERT_NE(clashing->get_instance_name(), nullptr);
    EXPECT_NE(clashing->get_instance_name(), taken);
    EXPECT_NE(clashing->get_instance_name()->get_instance_name().find(taken->get_instance_name()), std::string::npos);
    EXPECT_EQ(named->get_oterm(0)->get_instance_name(), nullptr);

    const SASIC_NODE_PATH_MAP paths = sasic_build_node_path_map(*top.partition);
    EXPECT_EQ(paths.at(named), "g");
    EXPECT_EQ(paths.at(deep), "u_a/u_a1/x");
}

}  // namespace

namespace {

// A top with one periphery child, u_per, whose input pin feeds an inverter.
class SasicFlattenTest : public PostUniquifyTest {
protected:
    void SetUp() override {
        PostUniquifyTest::SetUp();
        flat()->get_root()->set_source_component(flat()->create_component("chip"));
        per = add_child(top, "u_per");
        vesk_add_partition_assignments(per.partition->get_instance_name(), "u_per");
        CDB_SGATE_IO* i = per.pin("i", CDB_IO_INPUT);
        r = per.add<CDB_SGATE_COMB>(per.name("r"), CDB_COMB_NOT, 1);
        i->get_oterm(0)->insert_fanout(r->get_iterm(0));
    }

    VESK_TEST_PARTITION per;
    CDB_SGATE_COMB* r = nullptr;
};

// Flattening a periphery partition leaves an entity section in its names,
// created only when missing; the parent keeps its state.
TEST_F(SasicFlattenTest, FlatteningAPartitionGivesItsNamesAnEntitySection) {
    impl->set_partition_state(top.partition, STATE::SYNTHESIZED);
    ASSERT_EQ(per.names->find_section(ACF_SECTION_TYPE_ENTITY, ""), nullptr);

    SASIC_HIER_MANAGER manager(
        true, *impl, [](CDB_SGATE_NODE*, bool&) { return false; },
        [&](TARN_PARTITION& p) { return &p == per.partition; });
    ASSERT_TRUE(manager.flatten_partitions());

    EXPECT_NE(per.names->find_section(ACF_SECTION_TYPE_ENTITY, ""), nullptr);
    EXPECT_EQ(per.names->sections().size(), 1u);
    EXPECT_EQ(impl->get_partition_state(top.partition), STATE::SYNTHESIZED);
    ASSERT_EQ(manager.flattened().size(), 1u);
}

// A parent that is only elaborated does not hold its periphery child back:
// the child dissolves into it, and the parent is elaborated again after.
TEST_F(SasicFlattenTest, AnElaboratedParentTakesItsPeripheryChildInAndKeepsItsState) {
    impl->set_partition_state(top.partition, STATE::SOURCE);
    impl->set_partition_state(per.partition, STATE::UNIQUIFIED);

    SASIC_HIER_MANAGER manager(
        true, *impl, [](CDB_SGATE_NODE*, bool&) { return false; },
        [&](TARN_PARTITION& p) { return &p == per.partition; });
    ASSERT_TRUE(manager.flatten_partitions());

    EXPECT_EQ(r->get_netlist(), top.netlist);
    EXPECT_EQ(impl->get_partition_state(top.partition), STATE::SOURCE);
    EXPECT_EQ(impl->get_partition_state(per.partition), STATE::DISSOLVED);
    ASSERT_EQ(manager.flattened().size(), 1u);
    EXPECT_EQ(manager.flattened()[0].state, STATE::UNIQUIFIED);
}

}  // namespace
