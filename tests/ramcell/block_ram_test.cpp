/*
 * Checks how block-RAM atoms of types 64, 53, 11 and 88 have their parameters worked out and
 * copied to a netlist node. A test builds a BLOCK_RAM, sets parameters and connections, then calls
 * process(), which stores derived flags and contents as parameters and disconnects inputs the mode
 * frees. post() comes after it, because it carries those results to the mode bits and port values
 * of a node. Expectations are given as flag numbers, mode lists and memory words, which flag_text,
 * mode_bits and plane_text bring into comparable form.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "../nlutil/nlutil_atom_fixture.h"
#include "basex/basex.h"
#include "dms/dms.h"
#include "hdb/hdb.h"
#include "nlutil_mif.h"
#include "ramcell_param_processing.h"
#include "synth_nlutil.h"
#include "synth_ramcell.h"
#include "wys/wys_params.h"

namespace {

// The trailing slash is part of the prefix, so a test appends a bare file name such as short.mif.
const std::string k_data = std::string(TORVANE_TEST_DATA) + "/mif/";

// A block RAM of one family with 12-bit data and address buses on both
// ports, 4-bit byte-enable buses and the single inputs the mode rules free.
struct BLOCK_RAM : ATOM_DESIGN {
    // post() passes both namespaces on; the tests create their node names in cap and look up
    // source files there. As members they outlive the nodes, which are declared after the fixture
    // and so destroyed before it.
    std::unique_ptr<HDB_NAMESPACE> cap{HDB_NAMESPACE::create()};
    std::unique_ptr<HDB_NAMESPACE> flat{HDB_NAMESPACE::create()};

    explicit BLOCK_RAM(CDB_WYSIWYG_TYPE type)
        : ATOM_DESIGN(type, "bram" + std::to_string(type), {},
                      {{"dataa", 'i', 12, 83}, {"datab", 'i', 12, 95}, {"addra", 'i', 12, 109},
                       {"addrb", 'i', 12, 110}, {"bea", 'i', 4, 173}, {"beb", 'i', 4, 174},
                       {"clk1", 'i', 1, 36}, {"ena1", 'i', 1, 42}, {"rden", 'i', 1, 102},
                       {"wren", 'i', 1, 103}, {"sp", 'i', 1, 90}, {"q", 'o', 1, 1}}) {
        // Parameters of this type are registered before a test sets one, and memory-file state
        // that an earlier load may have left is cleared.
        wys_register_b20k_params(type);
        nlutil_reset_mif_state();
        // These settings are static, not per object. Two fixtures alive at once would disturb each
        // other, so the tests create theirs inside the loop body.
        BASEX_DDM_WRAPPER::enable_ddm_flow(true);
        BASEX_DDM_WRAPPER::set_dms_design(DMS_DESIGN_HANDLE(db.get()));
    }
    // Undoes the constructor's global settings. The design handle is emptied while db still
    // exists: the base class is destroyed after this body has run, and a handle left behind would
    // refer to a deleted design.
    ~BLOCK_RAM() {
        BASEX_DDM_WRAPPER::set_dms_design(DMS_DESIGN_HANDLE());
        BASEX_DDM_WRAPPER::enable_ddm_flow(false);
        BASEX_DDM_WRAPPER::cleanup_wrappers();
        nlutil_reset_mif_state();
    }
    // Takes the full name, with the index for a bus member, as in dataa[7]. The callers below
    // dereference the result at once, so the name has to exist on the instance.
    DDM_INST_PORT* port(const std::string& name) { return inst->find_inst_port(name); }
    // Members 0..n-1 of a bus on nets of their own.
    void wire(const std::string& bus, int n) {
        // Net names follow the member, so dataa[3] gets n_dataa[3] and two wired buses do not
        // share a net. Members from n upwards are left as they were.
        for (int k = 0; k < n; ++k) {
            std::string name = bus + "[" + std::to_string(k) + "]";
            port(name)->connect(DDM_NET::allocate(inst->get_parent(), "n_" + name));
        }
    }
    void tie(const std::string& name, bool value) {
        port(name)->connect(nlutil_get_or_create_constant_net(inst->get_parent(), value));
    }
    bool connected(const std::string& name) { return port(name)->get_net() != nullptr; }
    // Counts members without telling which they are; a bool adds as 0 or 1.
    int connected_members(const std::string& bus, int width) {
        int n = 0;
        for (int k = 0; k < width; ++k) n += connected(bus + "[" + std::to_string(k) + "]");
        return n;
    }
    void text(const std::string& name, const std::string& value) { set(name, value); }
    // Port geometry: first and last address, data width (logical depth and
    // width follow from them).
    void geometry(char p, int first, int last, int width) {
        // The letter p selects the port, so 'a' gives names such as port_a_data_width. Addresses
        // are inclusive: first 4 and last 7 make a depth of 7 - 4 + 1 = 4 words.
        const std::string x = std::string("port_") + p + "_";
        set(x + "first_address", first);
        set(x + "last_address", last);
        set(x + "data_width", width);
        set(x + "logical_ram_depth", last - first + 1);
        set(x + "logical_ram_width", width);
    }
    // A false result does not mean that nothing was written: a mem_init word with a bad digit
    // makes it false, yet the content built from the other words is stored.
    bool process() { return ramcell_check_and_process_atom_params(inst, true); }
    // May be repeated on the same node; bits from an earlier run that no longer apply are cleared.
    bool post(CDB_SGATE_WYSIWYG& node) { return ramcell_post_process_atom_params(inst, &node, cap.get(), flat.get()); }
};

// Builds the 93-character text of a port's flags, with flag 0 as the last character and flag 92 as
// the first. Flags 1 and 2 set positions 91 and 90, so that text ends in 110. A number above 92
// would index outside the string.
std::string flag_text(std::initializer_list<int> flags) {
    std::string t(93, '0');
    for (int f : flags) t[92 - f] = '1';
    return t;
}

// Returns the set modes from 100 to 219 in ascending order, so an expected list has to be sorted
// too. A mode outside this range goes unnoticed.
std::vector<int> mode_bits(const CDB_SGATE_WYSIWYG& node) {
    std::vector<int> bits;
    for (int b = 100; b < 220; ++b)
        if (node.mode_is_set(b)) bits.push_back(b);
    return bits;
}

// Bits of memory words (W bits each, least significant first) in bit-plane
// order, as the content text shows them: highest index first.
std::string plane_text(const std::vector<unsigned>& words, unsigned width) {
    // Bit b of word w lands b * depth + w places before the last character. With four 8-bit words,
    // bit 0 of words 0 to 3 fills the last four characters, bit 2 of word 0 sits 8 places before
    // the last, and bit 7 of word 3 is the first of the 32.
    const size_t depth = words.size();
    std::string t(width * depth, '0');
    for (size_t w = 0; w < depth; ++w)
        for (unsigned b = 0; b < width; ++b)
            if ((words[w] >> b) & 1) t[t.size() - 1 - (b * depth + w)] = '1';
    return t;
}

}  // namespace

// The two families agree on flags, freed inputs and mode bits for the same four-word ROM, and
// differ in whether the content parameter stays.
TEST(BlockRam, RomWithItsFileForOmbrelAndTessin) {
    for (CDB_WYSIWYG_TYPE type : {64, 88}) {
        BLOCK_RAM ram(type);
        ram.geometry('a', 0, 3, 8);
        ram.text("operation_mode", "ROM");
        ram.text("init_file", k_data + "short.mif");
        // In a ROM, a read enable fixed at 1 and a write enable fixed at 0 add nothing to what the
        // mode already says, so process() is expected to disconnect them.
        ram.tie("rden", true);
        ram.tie("wren", false);
        ram.tie("clk1", false);
        POSTED posted;
        ASSERT_TRUE(ram.process()) << type;
        EXPECT_EQ(ram.param("port_a_ram_mode"), flag_text({1, 2})) << type;
        EXPECT_EQ(ram.param("port_b_ram_mode"), flag_text({})) << type;
        EXPECT_FALSE(ram.connected("rden"));
        EXPECT_FALSE(ram.connected("wren"));
        EXPECT_FALSE(ram.connected("clk1"));  // no port uses clock 1
        // Ombrel keeps the contents; Tessin only learns that they loaded.
        EXPECT_EQ(ram.param("content"), type == 64 ? plane_text({0xA5, 0x3C, 0xFF, 0x00}, 8) : "<none>");
        EXPECT_EQ(ram.param("mif_file"), k_data + "short.mif");

        CDB_SGATE_WYSIWYG_GENERIC node(ram.cap->create_instance_name(nullptr, "ram"), type);
        node.set_mode(169);  // stale: cleared by post-processing
        EXPECT_TRUE(ram.post(node));
        const std::vector<int> expected{110, 159, 160, 161, 162, 163, 186};
        EXPECT_EQ(mode_bits(node), expected) << type;
        // Loading has registered the file in the namespace, under the full path given as
        // init_file.
        EXPECT_NE(ram.cap->find_source_file(k_data + "short.mif"), nullptr);
        // A second pass over the same node has to leave the same bits, neither toggling nor adding
        // one.
        EXPECT_TRUE(ram.post(node));
        EXPECT_EQ(mode_bits(node), expected) << type;
        EXPECT_TRUE(posted.all().empty());
    }
}

// No init file or mem_init word is given, so the contents are zeros and the length of the text
// tells which port's geometry was used: 8 characters for port A, 32 for port B.
TEST(BlockRam, LayoutPortShapesTheContents) {
    struct CASE {
        CDB_WYSIWYG_TYPE type;
        const char* mode;
        const char* layout;
        size_t bits;  // W x D of the layout port
    } cases[] = {
        {64, "dual_port", "", 4 * 8},        // port B: 4 words of 8 bits
        {64, "dual_port", "port_a", 2 * 4},  // port A: 2 words of 4 bits
        {64, "", "port_b", 4 * 8},
        {53, "dual_port", "", 4 * 8},
        {53, "single_port", "port_b", 0},    // port B has no data in single port
        {11, "single_port", "port_b", 4 * 8},
    };
    for (const CASE& c : cases) {
        BLOCK_RAM ram(c.type);
        ram.geometry('a', 0, 1, 4);
        // The first address of 4 shows that depth is counted from the first address. Taking last
        // plus one would give 8 words and 64 bits, not 32.
        ram.geometry('b', 4, 7, 8);
        ram.text("operation_mode", c.mode);
        ram.text("init_file_layout", c.layout);
        ASSERT_TRUE(ram.process()) << c.type << c.mode << c.layout;
        EXPECT_EQ(ram.param("content"), std::string(c.bits, '0')) << c.type << " " << c.mode << " " << c.layout;
    }
}

// Words are packed from the low end, whatever their length: 16'h3CA5 puts A5 in memory word 0 and
// 3C in word 1, and 00000001 without a marker is read as binary. The RAM holds 8 x 4 = 32 bits, so
// 24 bits draw 23902 and 40 bits draw 23903 with the result still true, while a bad digit draws
// 23839 and makes it false.
TEST(BlockRam, MemInitWordsFillWordByWord) {
    struct CASE {
        std::vector<const char*> words;
        std::string content;  // of a RAM 8 wide and 4 deep
        std::vector<MSG_ID> posted;
        bool result;
    } cases[] = {
        // Three words for four: the last stays 0.
        {{"8'hA5", "8'h3C", "8'hFF"}, plane_text({0xA5, 0x3C, 0xFF, 0}, 8), {23902}, true},
        // One 16-bit word fills two memory words; upper-case markers are read.
        {{"16'H3CA5", "8'B11111111", "00000001"}, plane_text({0xA5, 0x3C, 0xFF, 0x01}, 8), {}, true},
        // Surplus bits are dropped.
        {{"16'h3CA5", "16'h01FF", "8'h77"}, plane_text({0xA5, 0x3C, 0xFF, 0x01}, 8), {23903}, true},
        // A word with a bad digit keeps its place: the word after it is not moved up.
        {{"8'hA5", "8'hZZ", "8'hFF", "8'h01"}, plane_text({0xA5, 0, 0xFF, 0x01}, 8), {23839}, false},
    };
    for (const CASE& c : cases) {
        BLOCK_RAM ram(64);
        ram.geometry('a', 0, 3, 8);
        for (size_t i = 0; i < c.words.size(); ++i) ram.text("mem_init" + std::to_string(i), c.words[i]);
        POSTED posted;
        EXPECT_EQ(ram.process(), c.result) << c.words[0];
        EXPECT_EQ(ram.param("content"), c.content) << c.words[1];
        EXPECT_EQ(posted_ids(posted), c.posted) << c.words[1];
        // Flag 2, which marks loaded contents, is expected in the failing row too, since its
        // readable words were stored.
        EXPECT_EQ(ram.param("port_a_ram_mode"), flag_text({2})) << c.words[1];
    }
}

// The one mem_init word would fill all 32 bits. With the switch on it is ignored and the RAM has
// no contents, so flag 2 and mode 186 are absent; with an init_file the file supplies the contents
// and both are set. Neither way draws a message.
TEST(BlockRam, MemInitWordsGiveWayToTheFileAndTheSwitch) {
    for (bool ignore : {false, true}) {
        BLOCK_RAM ram(88);
        ram.geometry('a', 0, 3, 8);
        ram.text("mem_init0", "32'hFFFFFFFF");
        if (ignore) {
            cfg_set_on("cdb_sgate_ignore_mem_init");
        } else {
            ram.text("init_file", k_data + "short.mif");
        }
        POSTED posted;
        ASSERT_TRUE(ram.process());
        EXPECT_EQ(ram.param("port_a_ram_mode"), ignore ? flag_text({}) : flag_text({2}));
        CDB_SGATE_WYSIWYG_GENERIC node(ram.cap->create_instance_name(nullptr, "ram"), 88);
        EXPECT_TRUE(ram.post(node));
        EXPECT_EQ(node.mode_is_set(186), !ignore);
        EXPECT_TRUE(posted.all().empty());
    }
}

// Addresses 0 to 4294967295 are 2^32 words, at 144 bits each 618475290624 bits, and a 32-bit word
// count would wrap to 0. The size has to be refused before a content text of that length is built.
TEST(BlockRam, OversizedGeometryIsAnErrorNotAnAllocation) {
    for (CDB_WYSIWYG_TYPE type : {64, 53, 11, 88}) {
        BLOCK_RAM ram(type);
        ram.set("port_a_first_address", 0);
        // Given as text because the number does not fit a signed 32-bit int.
        ram.set("port_a_last_address", std::string("4294967295"));
        ram.set("port_a_data_width", 144);
        ram.text("mem_init0", "8'hFF");
        POSTED posted;
        EXPECT_FALSE(ram.process()) << type;
        EXPECT_EQ(posted_ids(posted), std::vector<MSG_ID>{23845}) << type;
        // Flag 2 is missing although mem_init0 is set, because nothing was loaded. The flags for
        // clocks and read-during-write do not depend on the size and are still derived for types
        // 53 and 11.
        EXPECT_EQ(ram.param("port_a_ram_mode"), flag_text(type == 53 ? std::initializer_list<int>{8, 11, 77}
                                                          : type == 11 ? std::initializer_list<int>{8, 11, 12, 13, 49, 77}
                                                                       : std::initializer_list<int>{}))
            << type;
    }
}

// Connections and parameters are matched in both directions: 12 wired data and address members are
// cut to the width of 8, while a byte-enable width of 4 is lowered to the 2 members that are
// wired.
TEST(BlockRam, BusesTrimmedToTheirWidths) {
    for (CDB_WYSIWYG_TYPE type : {64, 88}) {
        BLOCK_RAM ram(type);
        ram.geometry('a', 0, 255, 8);
        ram.set("port_a_address_width", 8);
        ram.set("port_a_byte_enable_mask_width", 4);
        ram.wire("dataa", 12);
        ram.wire("addra", 12);
        ram.wire("bea", 2);
        ASSERT_TRUE(ram.process());
        EXPECT_EQ(ram.connected_members("dataa", 12), 8);
        // These two checks look at the border, so the eight remaining members are known to include
        // bit 7 and not bit 8.
        EXPECT_FALSE(ram.connected("dataa[8]"));
        EXPECT_TRUE(ram.connected("dataa[7]"));
        EXPECT_EQ(ram.connected_members("addra", 12), 8);
        EXPECT_EQ(ram.param("port_a_byte_enable_mask_width"), "2");
    }
}

// In the first row each port B clock sets a pair of flags: 8 and 45 for data in, 11 and 25 for
// address, 12 and 47 for write enable, 13 and 23 for read enable, 49 and 50 for byte enable, 9 and
// 27 for data out. The second of a pair marks clock 1.
TEST(BlockRam, TessinPortBClocksClearsAndEnables) {
    struct CASE {
        std::vector<std::pair<const char*, const char*>> params;
        std::string a, b;
        std::vector<int> bits;  // besides 110, 159, 160, 161, 162
    } cases[] = {
        {{{"port_b_data_in_clock", "clock1"}, {"port_b_address_clock", "clock1"},
          {"port_b_write_enable_clock", "clock1"}, {"port_b_read_enable_clock", "clock1"},
          {"port_b_byte_enable_clock", "clock1"}, {"port_b_data_out_clock", "clock1"}},
         flag_text({}), flag_text({8, 45, 11, 25, 12, 47, 13, 23, 49, 50, 9, 27}),
         {172, 173, 174, 175, 178, 207, 208, 209, 210, 211, 212, 213, 214}},
        {{{"port_a_data_out_clear", "sclr1"}, {"port_b_data_out_clear", "sclr1"}}, flag_text({}), flag_text({92}), {201}},
        {{{"port_a_data_out_clear", "ACLR1"}, {"port_b_data_out_clear", "sclr0"}}, flag_text({90}), flag_text({91}),
         {197, 198}},
        {{{"port_b_address_clock", "clock0"}, {"clk0_input_clock_enable", "ena2"}}, flag_text({}), flag_text({11, 69}),
         {172, 203}},
        {{{"port_b_address_clock", "clock1"}, {"clk0_input_clock_enable", "ena2"}}, flag_text({}), flag_text({11, 25}),
         {172, 173}},
        {{{"operation_mode", "single_port"}}, flag_text({4}), flag_text({}), {192}},
    };
    // The two rows with clk0_input_clock_enable differ in port B's address clock. On clock0 the
    // enable ena2 applies to the port and adds flag 69 and mode 203; on clock1 it does not, and
    // flag 25 and mode 173 appear instead.
    for (const CASE& c : cases) {
        BLOCK_RAM ram(88);
        for (const auto& [name, value] : c.params) ram.text(name, value);
        ASSERT_TRUE(ram.process());
        EXPECT_EQ(ram.param("port_a_ram_mode"), c.a) << c.params[0].first;
        EXPECT_EQ(ram.param("port_b_ram_mode"), c.b) << c.params[0].first;
        CDB_SGATE_WYSIWYG_GENERIC node(ram.cap->create_instance_name(nullptr, "ram"), 88);
        EXPECT_TRUE(ram.post(node));
        std::vector<int> expected = c.bits;
        for (int b : {110, 159, 160, 161, 162}) expected.push_back(b);
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(mode_bits(node), expected) << c.params[0].first;
    }
}

// Port A counts as using clock 0 without naming it: in the second row ena0 on clk0 gives port A
// flag 67, while port B, on clock 1, gets 68 from ena1. ECC sets flag 82 on both ports.
TEST(BlockRam, OmbrelClocksClearsAndEnables) {
    struct CASE {
        std::vector<std::pair<const char*, const char*>> params;
        std::string a, b;
        std::vector<int> bits;  // besides 110, 159, 160, 161
    } cases[] = {
        {{{"port_a_data_out_clock", "clock0"}, {"clk0_output_clock_enable", "ena0"}, {"port_a_data_out_clear", "SCLR"}},
         flag_text({9, 22, 75}), flag_text({}), {162, 170, 181, 189}},
        {{{"port_b_address_clock", "clock1"}, {"clk1_input_clock_enable", "ena1"}, {"clk0_input_clock_enable", "ena0"}},
         flag_text({67}), flag_text({11, 25, 68}), {162, 172, 173, 179, 183}},
        {{{"port_b_data_out_clock", "clock1"}, {"clk1_output_clock_enable", "ena1"}, {"port_b_data_out_clear", "aclr"},
          {"enable_ecc", "TRUE"}},
         flag_text({82}), flag_text({9, 21, 27, 76, 82}), {162, 174, 175, 176, 177, 178, 185, 190}},
        {{{"operation_mode", "quad_port"}, {"ram_block_type", "B20K"}}, flag_text({31}), flag_text({31}),
         {108, 168, 169}},
    };
    for (const CASE& c : cases) {
        BLOCK_RAM ram(64);
        for (const auto& [name, value] : c.params) ram.text(name, value);
        ASSERT_TRUE(ram.process());
        EXPECT_EQ(ram.param("port_a_ram_mode"), c.a) << c.params[0].first;
        EXPECT_EQ(ram.param("port_b_ram_mode"), c.b) << c.params[0].first;
        CDB_SGATE_WYSIWYG_GENERIC node(ram.cap->create_instance_name(nullptr, "ram"), 64);
        EXPECT_TRUE(ram.post(node));
        std::vector<int> expected = c.bits;
        for (int b : {159, 160, 161}) expected.push_back(b);
        // The row that names the block type B20K has mode 108 in place of 110. It also lacks 162,
        // which is why the other rows list 162 themselves.
        if (std::find(expected.begin(), expected.end(), 108) == expected.end()) expected.push_back(110);
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(mode_bits(node), expected) << c.params[0].first;
    }
}

// Takes one RAM and one node from single port to dual port. The constants on rden, wren and sp are
// released in the first mode; wren is at 1 here, where the ROM test has it at 0.
TEST(BlockRam, TessinSinglePortFreesItsInputsAndARerunDropsStaleBits) {
    BLOCK_RAM ram(88);
    ram.text("operation_mode", "single_port");
    ram.text("port_b_data_in_clock", "clock0");
    ram.tie("rden", true);
    ram.tie("wren", true);
    ram.tie("sp", false);
    ASSERT_TRUE(ram.process());
    EXPECT_FALSE(ram.connected("rden"));
    EXPECT_FALSE(ram.connected("wren"));
    EXPECT_FALSE(ram.connected("sp"));
    CDB_SGATE_WYSIWYG_GENERIC node(ram.cap->create_instance_name(nullptr, "ram"), 88);
    EXPECT_TRUE(ram.post(node));
    // Mode 192 comes from single port and 207 from port B's data-in clock, so the rerun covers
    // both a mode and a clock that went away.
    EXPECT_TRUE(node.mode_is_set(192));
    EXPECT_TRUE(node.mode_is_set(207));

    // process() has to run again after these changes, because post() fills the node from what it
    // derived.
    ram.text("operation_mode", "dual_port");
    ram.text("port_b_data_in_clock", "none");
    ASSERT_TRUE(ram.process());
    EXPECT_TRUE(ram.post(node));
    EXPECT_FALSE(node.mode_is_set(192));
    EXPECT_FALSE(node.mode_is_set(207));
    EXPECT_TRUE(node.mode_is_set(164));
}

// This node also holds values per port, index 0 for port A and 1 for port B. The mode decides
// which widths reach it: port B's 8 data and 2 address bits count in dual_port and quad_port, the
// second address widths 5 and 6 in quad_port, and a width that does not apply is passed as 0.
TEST(BlockRam, FenwyrRamBlockNode) {
    struct CASE {
        const char* mode;
        std::string a, b;
        long long b_data, a_addr2, b_addr, b_addr2;
    } cases[] = {
        {"single_port", flag_text({8, 11, 77}), flag_text({77}), 0, 0, 0, 0},
        {"dual_port", flag_text({3, 8, 11, 77}), flag_text({3, 77}), 8, 0, 2, 0},
        {"quad_port", flag_text({8, 11, 31}), flag_text({31}), 8, 5, 2, 6},
    };
    for (const CASE& c : cases) {
        BLOCK_RAM ram(53);
        ram.geometry('a', 0, 3, 4);
        ram.geometry('b', 0, 3, 8);
        ram.set("port_a_address_width", 2);
        ram.set("port_b_address_width", 2);
        ram.set("port_a_address2_width", 5);
        ram.set("port_b_address2_width", 6);
        ram.text("operation_mode", c.mode);
        // A yes/no text has three outcomes: true is passed as 0, false as 1, and an unknown word
        // such as maybe leaves the value unset.
        ram.text("ecc_pipeline_stage_enabled", "true");
        ram.text("enable_coherent_read", "false");
        ram.text("enable_force_to_zero", "maybe");
        ram.text("logical_ram_name", "top|mem:store|ram_block");
        ram.wire("addrb", 4);
        ASSERT_TRUE(ram.process()) << c.mode;
        EXPECT_EQ(ram.param("port_a_ram_mode"), c.a) << c.mode;
        EXPECT_EQ(ram.param("port_b_ram_mode"), c.b) << c.mode;
        // Four members were wired against an address width of 2, so two remain where port B is in
        // use; in single_port the width is 0 and none remains.
        EXPECT_EQ(ram.connected_members("addrb", 12), static_cast<int>(c.b_addr)) << c.mode;

        HDB_INSTANCE_NAME* parent = ram.cap->create_instance_name(nullptr, "u");
        // The node sits under u as ram~0. Post-processing adds the last part of logical_ram_name,
        // ram_block, under the same parent.
        CDB_SGATE_WYSIWYG_RAM_BLOCK node(ram.cap->create_instance_name(parent, "ram~0"), 53);
        EXPECT_TRUE(ram.post(node)) << c.mode;
        using RB = CDB_SGATE_WYSIWYG_RAM_BLOCK;
        EXPECT_EQ(node.get_ram_mode(0), c.a);
        EXPECT_EQ(node.get_port_int(1, RB::P_DATA_WIDTH), c.b_data) << c.mode;
        EXPECT_EQ(node.get_port_int(0, RB::P_ADDR_WIDTH), 2) << c.mode;
        EXPECT_EQ(node.get_port_int(0, RB::P_ADDR2_WIDTH), c.a_addr2) << c.mode;
        EXPECT_EQ(node.get_port_int(1, RB::P_ADDR_WIDTH), c.b_addr) << c.mode;
        EXPECT_EQ(node.get_port_int(1, RB::P_ADDR2_WIDTH), c.b_addr2) << c.mode;
        EXPECT_EQ(node.get_port_int(0, RB::P_ECC_PIPELINE), 0);  // TRUE passes 0
        EXPECT_EQ(node.get_port_int(0, RB::P_COHERENT_READ), 1);  // FALSE passes 1
        EXPECT_FALSE(node.get_port_int(0, RB::P_FORCE_TO_ZERO).has_value());
        EXPECT_EQ(node.get_port_int(0, RB::P_BIST), 1);  // default FALSE
        EXPECT_EQ(node.get_port_text(0, RB::S_LOGICAL_NAME), "ram_block");
        EXPECT_NE(parent->find_in_children("ram_block"), nullptr);
        // The extra parentheses keep the commas of the braced list from splitting the macro's
        // arguments.
        EXPECT_EQ(mode_bits(node), (std::vector<int>{110, 112, std::string(c.mode) == "dual_port" ? 117 : 116}));
        EXPECT_EQ(node.get_port_text(0, RB::S_CONTENT), ram.param("content"));
    }
}

// Flag 77 stands for new data: dont_care on port A removes it, and old_data on port B puts 56 in
// its place. An enable marks port B when the port uses that clock: on clock0 both ports get 69 for
// ena2 and 71 for ena0, on clock1 port B gets 25 and 74 while port A keeps 69. quad_port adds no
// flag here, unlike flag 31 for type 53.
TEST(BlockRam, DravikFlagRules) {
    struct CASE {
        std::vector<std::pair<const char*, const char*>> params;
        std::string a, b;
    } cases[] = {
        // Port A always uses its data-in, address, write, read and byte-enable clocks;
        // an empty read-during-write mode is new data.
        {{{"operation_mode", "quad_port"}}, flag_text({8, 11, 12, 13, 49, 77}), flag_text({77})},
        {{{"port_a_read_during_write_mode", "dont_care"}, {"port_b_read_during_write_mode", "old_data"}},
         flag_text({8, 11, 12, 13, 49}), flag_text({56})},
        {{{"port_a_address_clear", "clear1"}, {"port_b_address_clear", "clear1"}, {"port_b_data_out_clear", "clear1"}},
         flag_text({8, 11, 12, 13, 49, 77}), flag_text({20, 26, 21, 28, 77})},
        {{{"port_b_address_clock", "clock0"}, {"clk0_input_clock_enable", "ena2"}, {"clk0_core_clock_enable", "ena0"}},
         flag_text({8, 11, 12, 13, 49, 77, 69, 71}), flag_text({11, 69, 71, 77})},
        {{{"port_b_address_clock", "clock1"}, {"clk0_input_clock_enable", "ena2"}, {"clk1_core_clock_enable", "ena3"}},
         flag_text({8, 11, 12, 13, 49, 77, 69}), flag_text({11, 25, 74, 77})},
        {{{"operation_mode", "single_port"}, {"power_up_uninitialized", "TRUE"}},
         flag_text({4, 8, 11, 12, 13, 49, 66, 77}), flag_text({77})},
    };
    for (const CASE& c : cases) {
        BLOCK_RAM ram(11);
        for (const auto& [name, value] : c.params) ram.text(name, value);
        ASSERT_TRUE(ram.process());
        EXPECT_EQ(ram.param("port_a_ram_mode"), c.a) << c.params[0].first << "=" << c.params[0].second;
        EXPECT_EQ(ram.param("port_b_ram_mode"), c.b) << c.params[0].first << "=" << c.params[0].second;
        // The node's flags are derived once more from the parameters: a
        // stored flag set that lost them gets them back.
        ram.text("port_a_ram_mode", flag_text({}));
        CDB_SGATE_WYSIWYG_RAM_BLOCK node(ram.cap->create_instance_name(nullptr, "ram"), 11);
        EXPECT_TRUE(ram.post(node));
        EXPECT_EQ(node.get_ram_mode(0), c.a) << c.params[0].first;
    }
}

// process() writes over its own inputs: it trims buses and stores flags and contents as
// parameters. Running it on that output must change nothing, so names, values and their order are
// compared.
TEST(BlockRam, ReRunningGivesTheSameParameters) {
    for (CDB_WYSIWYG_TYPE type : {64, 53, 11, 88}) {
        BLOCK_RAM ram(type);
        ram.geometry('a', 0, 3, 8);
        ram.geometry('b', 0, 3, 8);
        ram.text("operation_mode", "dual_port");
        ram.text("init_file", k_data + "short.mif");
        ram.text("port_b_data_out_clock", "clock1");
        ram.wire("dataa", 12);
        ram.wire("beb", 3);
        ASSERT_TRUE(ram.process()) << type;
        std::vector<std::pair<std::string, std::string>> first;
        for (const DDM_PARAM_HANDLE& h : ram.inst->get_user_param_handles())
            first.emplace_back(h.get_name(), h.get_as_string().value_or(""));
        ASSERT_TRUE(ram.process()) << type;
        std::vector<std::pair<std::string, std::string>> second;
        for (const DDM_PARAM_HANDLE& h : ram.inst->get_user_param_handles())
            second.emplace_back(h.get_name(), h.get_as_string().value_or(""));
        EXPECT_EQ(first, second) << type;
        // Flag 2 is at index 92 - 2 = 90; at() throws if the text is too short to be a flag set.
        EXPECT_NE(ram.param("port_a_ram_mode").at(92 - 2), '0') << type;  // loaded
    }
}
