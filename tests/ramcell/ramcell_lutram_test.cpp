/*
 * Runs LUT-RAM atoms of four families through processing and post-processing and compares the
 * parameters this writes: the byte-enable mask width, the memory content and the mode flags.
 * Processing changes the atom, and for a Dravik atom also its wiring; post-processing then carries
 * the result to an SGATE node and registers the initialisation file in two namespaces. The LUTRAM
 * fixture switches on global design-model state that both steps rely on and takes it down again,
 * so only one should be alive at a time. Legality is skipped throughout, which lets the tests use
 * odd geometries.
 */
#include <gtest/gtest.h>

#include "../nlutil/nlutil_atom_fixture.h"
#include "basex/basex.h"
#include "dms/dms.h"
#include "gtn/gtn_source_file.h"
#include "hdb/hdb.h"
#include "nlutil_mif.h"
#include "ramcell_param_processing.h"
#include "synth_ramcell.h"
#include "wys/wys_params.h"

namespace {

// Ends in a slash, so a file name can be appended directly.
const std::string k_data = std::string(TORVANE_TEST_DATA) + "/mif/";

// A LUT-RAM with a 4-bit byte-enable bus, in a design-model flow (its
// memory initialisation files become design-model source files).
struct LUTRAM : ATOM_DESIGN {
    // The namespaces belong to the fixture and must outlive the nodes, whose instance names are
    // created in them.
    std::unique_ptr<HDB_NAMESPACE> cap{HDB_NAMESPACE::create()};
    std::unique_ptr<HDB_NAMESPACE> flat{HDB_NAMESPACE::create()};

    explicit LUTRAM(CDB_WYSIWYG_TYPE type)
        : ATOM_DESIGN(type, "lutram" + std::to_string(type), {}, {{"byteena", 'i', 4, 173}, {"q", 'o', 1, 1}}) {
        // The atom itself is built with an empty parameter list, so the definitions for its type
        // are registered here.
        wys_register_lutram_params(type);
        // The state kept for memory files is global; it is reset here and in the destructor so one
        // RAM does not see files read for another.
        nlutil_reset_mif_state();
        BASEX_DDM_WRAPPER::enable_ddm_flow(true);
        BASEX_DDM_WRAPPER::set_dms_design(DMS_DESIGN_HANDLE(db.get()));
    }
    ~LUTRAM() {
        // The design handle is taken back while the base class, destroyed after this body, still
        // holds the database it refers to.
        BASEX_DDM_WRAPPER::set_dms_design(DMS_DESIGN_HANDLE());
        BASEX_DDM_WRAPPER::enable_ddm_flow(false);
        BASEX_DDM_WRAPPER::cleanup_wrappers();
        nlutil_reset_mif_state();
    }
    // Byte-enable k: 'l' live, '1' power, '0' ground, '-' open.
    void byte_enables(const char* how) {
        // Reads four characters, the first for bit 0, so "ll11" has bits 0 and 1 live and bits 2
        // and 3 on power. The string must be at least four long.
        for (int k = 0; k < 4; ++k) {
            DDM_INST_PORT* p = inst->find_inst_port("byteena[" + std::to_string(k) + "]");
            DDM_MODULE* m = inst->get_parent();
            if (how[k] == 'l') p->connect(DDM_NET::allocate(m, "be" + std::to_string(k)));
            if (how[k] == '1' || how[k] == '0') p->connect(nlutil_get_or_create_constant_net(m, how[k] == '1'));
        }
    }
    void geometry(int first, int last, int data_width, int depth, int width) {
        set("first_address", first);
        set("last_address", last);
        set("data_width", data_width);
        set("logical_ram_depth", depth);
        set("logical_ram_width", width);
    }
    // The true skips the legality step, so a result here comes from processing alone.
    bool process() { return ramcell_check_and_process_atom_params(inst, true); }
    bool post(CDB_SGATE_WYSIWYG& node) { return ramcell_post_process_atom_params(inst, &node, cap.get(), flat.get()); }
    std::string flags() const { return param("port_a_ram_mode"); }
};

// Builds the expected mode text by hand, independent of the conversion code: flag f is at index 92
// - f of 93 characters, so flag 2 is at index 90.
std::string flag_text(std::initializer_list<int> flags) {
    std::string t(93, '0');
    for (int f : flags) t[92 - f] = '1';
    return t;
}

}  // namespace

// In the case notes C is the number of connected ports, L the live or grounded ones and V those on
// power. For Tessin the width is L, unless a power port turns up at an index from L to C - 1; then
// it is V. "11--" has C 2, L 0 and V 2, and index 0 is power, giving 2. "--11" has the same
// counts, but indexes 0 and 1 are open, so the width stays 0.
TEST(RamcellLutram, ByteEnableMaskWidth) {
    struct CASE {
        CDB_WYSIWYG_TYPE type;
        const char* wiring;
        bool remove_gnd;
        int width;
        const char* open_after;  // byte enables disconnected by processing
    } cases[] = {
        {87, "----", false, 0, "----"},
        {87, "llll", false, 4, "----"},
        {87, "00ll", false, 4, "----"},  // ground counts as live
        {87, "ll11", false, 2, "----"},  // C 4, L 2, V 2
        {87, "11--", false, 2, "----"},  // L 0, then V for each power port
        {87, "--11", false, 0, "----"},  // only indices below C are looked at
        {79, "ll11", false, 2, "----"},
        {54, "ll11", false, 2, "----"},
        {10, "ll11", false, 0, "--xx"},  // Dravik drops the power ports
        {10, "1lll", false, 0, "x---"},
        {10, "llll", false, 4, "----"},
    };
    for (const CASE& c : cases) {
        LUTRAM ram(c.type);
        if (c.remove_gnd) cfg_set_on("cdb_sgate_lutram_remove_gnd");
        ram.byte_enables(c.wiring);
        // The smallest useful shape, two words of one bit; these cases are about the byte enables
        // only.
        ram.geometry(0, 1, 1, 2, 1);
        POSTED posted;
        EXPECT_TRUE(ram.process()) << c.type << " " << c.wiring;
        EXPECT_EQ(ram.param("byte_enable_mask_width"), std::to_string(c.width)) << c.type << " " << c.wiring;
        for (int k = 0; k < 4; ++k) {
            bool open = !ram.inst->find_inst_port("byteena[" + std::to_string(k) + "]")->get_net();
            // Ports left open by the wiring are excluded, so an x marks only a port that
            // processing disconnected. A dash in open_after means "not dropped", not "still
            // connected".
            EXPECT_EQ(open && c.wiring[k] != '-', c.open_after[k] == 'x') << c.type << " " << c.wiring << " " << k;
        }
        EXPECT_TRUE(posted.all().empty());
    }
}

TEST(RamcellLutram, GroundTreatedAsPowerWithTheSwitch) {
    for (CDB_WYSIWYG_TYPE type : {87, 10}) {
        LUTRAM ram(type);
        cfg_set_on("cdb_sgate_lutram_remove_gnd");
        ram.byte_enables("00--");
        ram.geometry(0, 1, 1, 2, 1);
        EXPECT_TRUE(ram.process());
        // Tessin: the power count, 0 here; Dravik: 0 and the ports dropped.
        EXPECT_EQ(ram.param("byte_enable_mask_width"), "0");
        // The types share the width 0 but differ in wiring: only the Dravik atom loses its
        // grounded port.
        EXPECT_EQ(ram.inst->find_inst_port("byteena[0]")->get_net() == nullptr, type == 10);
    }
}

TEST(RamcellLutram, ContentFlagsAndRegistration) {
    LUTRAM ram(87);
    // Addresses 1 and 2 of a 4-word memory, 8 bits each, so the content is 16 characters long and
    // starts part-way into the file.
    ram.geometry(1, 2, 8, 4, 8);
    ram.set("init_file", k_data + "short.mif");
    ram.set("port_b_data_out_clock", std::string("clock1"));
    ram.set("port_b_data_out_clear", std::string("SCLEAR"));
    ASSERT_TRUE(ram.process());
    // Data bit i of address 1 + k at i x 2 + k: 3C and FF.
    std::string expected;
    // The leftmost character is the highest bit, so the loop runs down from bit 7 and writes
    // address 2 (FF) before address 1 (3C). Bit 7 gives "10" and bit 5 gives "11"; the whole text
    // is 1010111111111010.
    for (int i = 7; i >= 0; --i) expected += std::string(1, "01"[1 & (0xFF >> i)]) + "01"[1 & (0x3C >> i)];
    EXPECT_EQ(ram.param("mem_init_content"), expected);
    EXPECT_EQ(ram.flags(), flag_text({2, 9, 22}));
    EXPECT_EQ(ram.param("mif_file"), k_data + "short.mif");
    BASEX_SRC_FILE* src = BASEX_DDM_WRAPPER::source_file_exists(nullptr, k_data + "short.mif", nullptr);
    // Stops the test here if the file was not registered, since the pointer is used next.
    ASSERT_NE(src, nullptr);
    ASSERT_NE(src->get_gtn_file(), nullptr);
    // As md5sum prints it for tests/data/mif/short.mif.
    EXPECT_EQ(src->get_gtn_file()->get_checksum(), "1f8941276f7067247abf37994cce9c15");

    // Post-processing: the file joins both namespaces, the logical name is bound.
    ram.set("logical_ram_name", std::string("top|mem:store|ram_block"));
    HDB_INSTANCE_NAME* parent = ram.cap->create_instance_name(nullptr, "u");
    CDB_SGATE_WYSIWYG_LUTRAM node(ram.cap->create_instance_name(parent, "ram~0"), 87);
    EXPECT_TRUE(ram.post(node));
    // Only the last part of the logical name, after the final bar, is bound, and it becomes a
    // child of "u" beside the RAM's own name.
    HDB_INSTANCE_NAME* bound = parent->find_in_children("ram_block");
    ASSERT_NE(bound, nullptr);
    // The node stores the ID of the bound name, not its text.
    EXPECT_EQ(node.get_param_int(WYS_PARAM_LOGICAL_RAM_NAME_ID).value_or(-1), bound->get_id());
    ASSERT_NE(ram.cap->find_source_file(k_data + "short.mif"), nullptr);
    // The digest matches the design-model file's checksum, so the namespace entry identifies the
    // same content.
    EXPECT_EQ(ram.cap->find_source_file(k_data + "short.mif")->get_md5_digest(), "1f8941276f7067247abf37994cce9c15");
    EXPECT_NE(ram.flat->find_source_file(k_data + "short.mif"), nullptr);
}

TEST(RamcellLutram, WithoutAFileTheContentIsZero) {
    LUTRAM ram(79);
    ram.geometry(0, 3, 2, 4, 2);
    ram.set("port_b_data_out_clear", std::string("clear0"));
    ASSERT_TRUE(ram.process());
    EXPECT_EQ(ram.param("init_file"), "none");
    // Four addresses of two bits give eight zeros; content is written even though no file was
    // named.
    EXPECT_EQ(ram.param("mem_init_content"), std::string(8, '0'));
    // With a clear but no output clock and no file, flag 21 is the only one set, at index 71 of
    // the text.
    EXPECT_EQ(ram.flags(), flag_text({21}));
    CDB_SGATE_WYSIWYG_LUTRAM node(ram.cap->create_instance_name(nullptr, "ram"), 79);
    EXPECT_TRUE(ram.post(node));
    // The "none" written by processing is not taken for a file name when post-processing registers
    // sources.
    EXPECT_TRUE(ram.cap->source_files().empty());
}

// A missing file does not fail the atom. It gets two words of four zero bits, and the name is
// still registered, in the design model and the namespace, with an empty checksum since there was
// nothing to read.
TEST(RamcellLutram, UnreadableFileLeavesZerosAndRegistersTheName) {
    LUTRAM ram(10);
    ram.geometry(0, 1, 4, 2, 4);
    const std::string missing = ram.dir.string() + "/absent.mif";
    ram.set("init_file", missing);
    ram.set("port_b_data_out_clear", std::string("anything"));
    POSTED posted;
    EXPECT_TRUE(ram.process());  // a RAM without its file is a warning only
    EXPECT_EQ(posted_ids(posted), std::vector<MSG_ID>{23418});
    EXPECT_EQ(ram.param("mem_init_content"), std::string(8, '0'));
    EXPECT_EQ(ram.flags(), flag_text({21}));  // Dravik: any clear
    BASEX_SRC_FILE* src = BASEX_DDM_WRAPPER::source_file_exists(nullptr, missing, nullptr);
    ASSERT_NE(src, nullptr);
    EXPECT_EQ(src->get_gtn_file()->get_checksum(), "");
    CDB_SGATE_WYSIWYG_LUTRAM node(ram.cap->create_instance_name(nullptr, "ram"), 10);
    EXPECT_TRUE(ram.post(node));
    ASSERT_NE(ram.cap->find_source_file(missing), nullptr);
    EXPECT_EQ(ram.cap->find_source_file(missing)->get_md5_digest(), "");
}

// Unlike a missing file, one that exists but cannot be parsed fails the atom. The content is still
// written in full, 4 words of 8 bits as 32 zeros, and no mode flag is set.
TEST(RamcellLutram, MalformedFileFailsTheAtom) {
    LUTRAM ram(54);
    ram.geometry(0, 3, 8, 4, 8);
    ram.set("init_file", k_data + "malformed.mif");
    POSTED posted;
    EXPECT_FALSE(ram.process());
    EXPECT_EQ(ram.param("mem_init_content"), std::string(32, '0'));
    EXPECT_EQ(ram.flags(), flag_text({}));
}

// The second run starts from parameters the first one wrote and from wiring it may have changed,
// so this guards against steps that depend on running once.
TEST(RamcellLutram, ReRunningGivesTheSameParameters) {
    for (CDB_WYSIWYG_TYPE type : {87, 79, 54, 10}) {
        LUTRAM ram(type);
        // A Dravik LUT-RAM drops byte enables tied high (all of them here).
        ram.byte_enables(type == 10 ? "11--" : "l1l-");
        ram.geometry(0, 3, 8, 4, 8);
        ram.set("init_file", k_data + "short.mif");
        ram.set("port_b_data_out_clock", std::string("clock0"));
        ASSERT_TRUE(ram.process());
        std::vector<std::pair<std::string, std::string>> first;
        for (const DDM_PARAM_HANDLE& h : ram.inst->get_user_param_handles())
            first.emplace_back(h.get_name(), h.get_as_string().value_or(""));
        ASSERT_TRUE(ram.process());
        std::vector<std::pair<std::string, std::string>> second;
        for (const DDM_PARAM_HANDLE& h : ram.inst->get_user_param_handles())
            second.emplace_back(h.get_name(), h.get_as_string().value_or(""));
        // Names, values and order are compared, so a parameter added twice or moved would fail as
        // well as one that changed.
        EXPECT_EQ(first, second) << type;
    }
}

// With the last address below the first, the content is empty and processing succeeds, even though
// a file is named. A negative word count must not reach the code that sizes the text.
TEST(RamcellLutram, BackwardsAddressRangeHoldsNothing) {
    LUTRAM ram(87);
    ram.geometry(5, 2, 8, 4, 8);
    ram.set("init_file", k_data + "short.mif");
    EXPECT_TRUE(ram.process());
    EXPECT_EQ(ram.param("mem_init_content"), "");
}

TEST(RamcellLutram, DebugSwitchTracesTheByteEnableScan) {
    LUTRAM ram(87);
    cfg_set_on("cdb_sgate_lutram_debug");
    ram.byte_enables("ll11");
    ram.geometry(0, 1, 1, 2, 1);
    // The trace needs the level raised here as well as the switch above, both before processing
    // starts.
    DEBUG_CAPTURE debug(2);
    MSG_D::set_level("RAMCELL", 2);
    ASSERT_TRUE(ram.process());
    const std::string text = debug.text();
    // For "ll11" the counts are 4 connected, 2 live or grounded and 2 on power, so the scan visits
    // indexes 2 and 3. The 173 in the port type is the one the fixture gives byteena.
    for (const char* line : {"byte_ena_mask_wys_connected_port_count = 4",
                             "byte_ena_mask_live_or_gnd_connected_port_count = 2", "byte_ena_mask_vcc_port_count = 2",
                             "byte_ena_mask_user_setting = 1", "i = 2, [byteena[2]].Port Type = ",
                             "i = 3, [byteena[3]].Port Type = PORT_TYPE_173, remove_unordered_fanin_term"})
        EXPECT_NE(text.find(line), std::string::npos) << line << "\n" << text;
    EXPECT_NE(text.find("RAMCELL_PARAM_PROCESSING::visit_tessin_lutram L"), std::string::npos) << text;
}

// An inverted constant byte enable is taken for the value it reads: an
// inverted ground reads 1 (Tessin: the mask becomes the count of power nets,
// none here), an inverted power reads 0 and is kept (Dravik drops only
// those that read 1).
TEST(RamcellLutram, InvertedConstantByteEnablesReadThroughTheInversion) {
    struct CASE {
        CDB_WYSIWYG_TYPE type;
        const char* wiring;  // bits 2 and 3 inverted
        int width;
        bool kept;  // bits 2 and 3 still connected
    } cases[] = {{87, "ll00", 0, true}, {10, "ll11", 2, true}, {10, "ll00", 0, false}};
    for (const CASE& c : cases) {
        LUTRAM ram(c.type);
        ram.byte_enables(c.wiring);
        // Inverts bits 2 and 3 after wiring, so a ground net there reads 1 and a power net reads
        // 0.
        for (int k = 2; k < 4; ++k) ram.inst->find_inst_port("byteena[" + std::to_string(k) + "]")->set_inverted(true);
        ram.geometry(0, 1, 1, 2, 1);
        POSTED posted;
        EXPECT_TRUE(ram.process()) << c.type << " " << c.wiring;
        // For Tessin "ll00" the scan starts at index 2 and meets a port that reads 1, so the width
        // becomes the number of power nets, which is 0, and not the 2 live ports.
        EXPECT_EQ(ram.param("byte_enable_mask_width"), std::to_string(c.width)) << c.type << " " << c.wiring;
        // Bit 3 stands for both inverted bits, as they are wired alike in each case.
        EXPECT_EQ(ram.inst->find_inst_port("byteena[3]")->get_net() != nullptr, c.kept) << c.type << " " << c.wiring;
    }
}
