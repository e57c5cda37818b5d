// WYSIWYG primitive library: the parameter holder of a device cell and the
// named parameter texts that atom parameters are compared with (letter case
// ignored). The texts are this library's own.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "wys/wys.h"

// Gives the parameters of device cells a shared vocabulary: texts for names and values, numbers
// for identifiers, definition tables for two kinds of RAM atom, and a holder for the values of one
// cell. A register function enters a table's definitions for a WYSIWYG type, and a holder is built
// for one such type. The caller then hands set_param an identifier and a text, and an accepted
// text lands in the holder's map and in the store function. The holder is keyed by identifier,
// while the texts serve lookups by name and comparisons of values.
inline constexpr char WYS_NONE[] = "none";
inline constexpr char WYS_UNUSED[] = "unused";
inline constexpr char WYS_TRUE[] = "true";
inline constexpr char WYS_FALSE[] = "false";
inline constexpr char WYS_DV_ON[] = "on";
inline constexpr char WYS_DV_OFF[] = "off";
// Same text as WYS_TRUE but a separate array, so compare the characters and not the addresses. A
// stored "true" does not show which of the two constants it came from.
inline constexpr char WYS_DV_TRUE[] = "true";
inline constexpr char WYS_DV_FALSE[] = "false";
inline constexpr char WYS_DV_FF_BYPASSED[] = "ff_bypassed";
inline constexpr char WYS_DV_FF_IS_LATCH[] = "ff_is_latch";
inline constexpr char WYS_DV_NONE[] = "none";
inline constexpr char WYS_DV_HIGH[] = "high";
inline constexpr char WYS_DV_LOW[] = "low";
inline constexpr char WYS_DV_IO_POWER_UP[] = "power_up";
inline constexpr char WYS_DV_LGCELL_LUT_MASK[] = "lut_mask";
inline constexpr char WYS_DONT_TOUCH[] = "dont_touch";
inline constexpr char WYS_ZUVO_EXTENDED_LUT[] = "extended_lut";
inline constexpr char WYS_ZUVO_SHARED_ARITH[] = "shared_arith";
inline constexpr char WYS_FW_LOGIC_MODULE_QFBKA_CTRL[] = "qfbka_ctrl";
inline constexpr char WYS_FW_LOGIC_MODULE_QFBKB_CTRL[] = "qfbkb_ctrl";
// Carries an index, unlike the "sclear" below, and equals WYS_DV_CLEAR0. Changing one of the two
// spellings alone would split values that now compare equal.
inline constexpr char WYS_MORWEN_CLEAR[] = "clear0";
inline constexpr char WYS_MORWEN_SCLEAR[] = "sclear";

// Parameter identifiers of the RAM atoms.
enum : WYS_PARAM_TYPE {
    // These numbers and those of the block-RAM enum further down form one key space, because the
    // holder's map is keyed by WYS_PARAM_TYPE alone. The compiler accepts equal enumerators, so a
    // new number must be checked against both lists; a duplicate would make two parameters
    // overwrite each other's value.
    WYS_PARAM_BYTE_ENA_MASK_WIDTH_ENUM = 948,
    WYS_PARAM_MEM_INIT_CONTENT = 2010,
    // Not interchangeable with the port-specific widths: this is 2202, while port A uses 12628 and
    // port B 12648. A value stored under one is not found under another.
    WYS_PARAM_DATA_WIDTH = 2202,
    WYS_PARAM_FIRST_ADDRESS = 5114,
    WYS_PARAM_FIRST_BIT_NUMBER = 5115,
    WYS_PARAM_LAST_ADDRESS = 9070,
    WYS_PARAM_LOGICAL_RAM_DEPTH = 9161,
    WYS_PARAM_LOGICAL_RAM_NAME = 9163,
    WYS_PARAM_LOGICAL_RAM_NAME_ID = 9164,
    WYS_PARAM_LOGICAL_RAM_WIDTH = 9165,
    // Distinct from WYS_PARAM_B20K_INIT_FILE (8919), so code that handles both kinds of atom has
    // to choose the right identifier.
    WYS_PARAM_INIT_FILE = 9233,
    // The port B output clear and clock are declared here, but their port A counterparts (12626
    // and 12627) are in the block-RAM enum below.
    WYS_PARAM_PORT_B_DATA_OUT_CLEAR = 12646,
    WYS_PARAM_PORT_B_DATA_OUT_CLOCK = 12647,
    WYS_PARAM_PORT_A_RAM_FLAGS = 12814,
};

// Texts that block-RAM parameters are compared with.
inline constexpr char WYS_DV_CLOCK0[] = "clock0";
inline constexpr char WYS_DV_CLOCK1[] = "clock1";
inline constexpr char WYS_DV_ACLR[] = "aclr";
inline constexpr char WYS_DV_SCLR[] = "sclr";
// The indexed and unindexed spellings are different values: "aclr0" does not equal "aclr" when
// whole texts are compared.
inline constexpr char WYS_DV_ACLR0[] = "aclr0";
inline constexpr char WYS_DV_ACLR1[] = "aclr1";
inline constexpr char WYS_DV_SCLR0[] = "sclr0";
inline constexpr char WYS_DV_SCLR1[] = "sclr1";
inline constexpr char WYS_DV_CLEAR0[] = "clear0";
inline constexpr char WYS_DV_CLEAR1[] = "clear1";
inline constexpr char WYS_DV_EC_MODE_VALUE_ROM[] = "rom";
inline constexpr char WYS_DV_EC_MODE_VALUE_SINGLE_PORT[] = "single_port";
inline constexpr char WYS_DV_EC_MODE_VALUE_DUAL_PORT[] = "dual_port";
inline constexpr char WYS_MORWEN_EC_MODE_VALUE_BIDIR_DUAL_PORT[] = "bidir_dual_port";
inline constexpr char WYS_MORWEN_EC_MODE_VALUE_QUAD_PORT[] = "quad_port";
inline constexpr char WYS_KEB_EC_FILE_LAYOUT_PORT_A[] = "port_a";
inline constexpr char WYS_KEB_EC_FILE_LAYOUT_PORT_B[] = "port_b";
inline constexpr char WYS_FENWYR_CLOCK_ENA0[] = "ena0";
inline constexpr char WYS_FENWYR_CLOCK_ENA1[] = "ena1";
inline constexpr char WYS_KESTRIN_EC_ENA0[] = "ena0";
inline constexpr char WYS_KESTRIN_EC_ENA1[] = "ena1";
inline constexpr char WYS_KESTRIN_EC_ENA2[] = "ena2";
inline constexpr char WYS_KESTRIN_EC_ENA3[] = "ena3";
// Shares the prefix "new_data" with the next text, so only a comparison of the whole text tells
// the two modes apart.
inline constexpr char WYS_KESTRIN_EC_RDW_NEW_DATA_WITH_NBE_READ[] = "new_data_with_nbe_read";
inline constexpr char WYS_KESTRIN_EC_RDW_NEW_DATA_NO_NBE_READ[] = "new_data_no_nbe_read";
inline constexpr char WYS_KESTRIN_EC_RDW_OLD_DATA[] = "old_data";
inline constexpr char WYS_KESTRIN_EC_RDW_DONT_CARE[] = "dont_care";
inline constexpr char WYS_KEB_EC_RAM_BLOCK_AUTO[] = "auto";
// Both families use the same text, so a match on "b20k" says nothing about which family the cell
// belongs to.
inline constexpr char WYS_FENWYR_RAM_BLOCK[] = "b20k";
inline constexpr char WYS_DRAVIK_RAM_BLOCK[] = "b20k";
inline constexpr char WYS_KEB_EC_MIXED_PORT_FEED_OLD[] = "old_data";
inline constexpr char WYS_FENWYR_EC_MIXED_PORT_FEED_NEW_A_OLD_B[] = "new_a_old_b";
inline constexpr char WYS_KEB_EC_MIXED_PORT_FEED_DONT_CARE[] = "dont_care";

// Block-RAM parameter names read by name.
inline constexpr char WYS_DV_EC_FILE[] = "init_file";
inline constexpr char WYS_DV_EC_MEM_INIT[] = "mem_init";
inline constexpr char WYS_DV_OPERATION_MODE[] = "operation_mode";
inline constexpr char WYS_KEB_EC_FILE_LAYOUT[] = "init_file_layout";
inline constexpr char WYS_DV_EC_LOGICAL_RAM_NAME[] = "logical_ram_name";
inline constexpr char WYS_KEB_EC_RAM_BLOCK_TYPE[] = "ram_block_type";
inline constexpr char WYS_KEB_EC_MIXED_PORT_FEED_THROUGH_MODE[] = "mixed_port_feed_through_mode";
inline constexpr char WYS_KEB_EC_POWER_UP_UNINITIALIZED[] = "power_up_uninitialized";
inline constexpr char WYS_KEB_EC_PORT_A_FIRST_ADDRESS[] = "port_a_first_address";
inline constexpr char WYS_KEB_EC_PORT_A_LAST_ADDRESS[] = "port_a_last_address";
inline constexpr char WYS_KEB_EC_PORT_A_FIRST_BIT_NUMBER[] = "port_a_first_bit_number";
inline constexpr char WYS_KEB_EC_PORT_A_LOGICAL_RAM_DEPTH[] = "port_a_logical_ram_depth";
inline constexpr char WYS_KEB_EC_PORT_A_LOGICAL_RAM_WIDTH[] = "port_a_logical_ram_width";
inline constexpr char WYS_KEB_EC_PORT_A_DATA_WIDTH[] = "port_a_data_width";
inline constexpr char WYS_KEB_EC_PORT_A_ADDRESS_WIDTH[] = "port_a_address_width";
// The text says "byte_enable_mask_width" although the constant says BYTEENA_WIDTH. A lookup by
// name depends on the text, so do not rebuild it from the constant's name.
inline constexpr char WYS_KEB_EC_PORT_A_BYTEENA_WIDTH[] = "port_a_byte_enable_mask_width";
// Has no matching enumerator in this header, unlike the first address width, so it is reached here
// by its text.
inline constexpr char WYS_FENWYR_EC_PORT_A_ADDRESS2_WIDTH[] = "port_a_address2_width";
inline constexpr char WYS_KEB_EC_PORT_B_FIRST_ADDRESS[] = "port_b_first_address";
inline constexpr char WYS_KEB_EC_PORT_B_LAST_ADDRESS[] = "port_b_last_address";
inline constexpr char WYS_KEB_EC_PORT_B_FIRST_BIT_NUMBER[] = "port_b_first_bit_number";
inline constexpr char WYS_KEB_EC_PORT_B_LOGICAL_RAM_DEPTH[] = "port_b_logical_ram_depth";
inline constexpr char WYS_KEB_EC_PORT_B_LOGICAL_RAM_WIDTH[] = "port_b_logical_ram_width";
inline constexpr char WYS_KEB_EC_PORT_B_DATA_WIDTH[] = "port_b_data_width";
inline constexpr char WYS_KEB_EC_PORT_B_ADDRESS_WIDTH[] = "port_b_address_width";
inline constexpr char WYS_KEB_EC_PORT_B_BYTEENA_WIDTH[] = "port_b_byte_enable_mask_width";
inline constexpr char WYS_FENWYR_EC_PORT_B_ADDRESS2_WIDTH[] = "port_b_address2_width";
inline constexpr char WYS_MORWEN_EC_DATA_INTERLEAVE_WIDTH_IN_BITS[] = "data_interleave_width_in_bits";
inline constexpr char WYS_MORWEN_EC_DATA_INTERLEAVE_OFFSET_IN_BITS[] = "data_interleave_offset_in_bits";
inline constexpr char WYS_MORWEN_EC_PORT_A_DATA_OUT_CLOCK[] = "port_a_data_out_clock";
inline constexpr char WYS_MORWEN_EC_PORT_A_DATA_OUT_CLEAR[] = "port_a_data_out_clear";
inline constexpr char WYS_MORWEN_EC_PORT_B_DATA_IN_CLOCK[] = "port_b_data_in_clock";
inline constexpr char WYS_KEB_EC_PORT_B_ADDRESS_CLOCK[] = "port_b_address_clock";
inline constexpr char WYS_MORWEN_EC_PORT_B_DATA_OUT_CLOCK[] = "port_b_data_out_clock";
inline constexpr char WYS_MORWEN_EC_PORT_B_DATA_OUT_CLEAR[] = "port_b_data_out_clear";
inline constexpr char WYS_KEB_EC_PORT_A_ADDRESS_CLEAR[] = "port_a_address_clear";
inline constexpr char WYS_KEB_EC_PORT_B_ADDRESS_CLEAR[] = "port_b_address_clear";
inline constexpr char WYS_KESTRIN_EC_PORT_B_WRITE_ENABLE_CLOCK[] = "port_b_write_enable_clock";
inline constexpr char WYS_KESTRIN_EC_PORT_B_READ_ENABLE_CLOCK[] = "port_b_read_enable_clock";
inline constexpr char WYS_KEB_EC_PORT_B_BYTE_ENABLE_CLOCK[] = "port_b_byte_enable_clock";

// Parameter identifiers of the block-RAM atoms.
enum : WYS_PARAM_TYPE {
    WYS_PARAM_BIST_ENA = 871,
    WYS_PARAM_CLK0_INPUT_CLOCK_ENABLE = 1864,
    // The clock 1 identifiers are not a fixed distance from those of clock 0: core goes from 1861
    // to 1868 (7), but input from 1864 to 1869 (5). Name the enumerator instead of adding an
    // offset.
    WYS_PARAM_CLK0_CORE_CLOCK_ENABLE = 1861,
    WYS_PARAM_CLK0_OUTPUT_CLOCK_ENABLE = 1865,
    WYS_PARAM_CLK1_CORE_CLOCK_ENABLE = 1868,
    WYS_PARAM_CLK1_INPUT_CLOCK_ENABLE = 1869,
    WYS_PARAM_CLK1_OUTPUT_CLOCK_ENABLE = 1870,
    WYS_PARAM_DATA_INTERLEAVE_OFFSET = 2196,
    WYS_PARAM_DATA_INTERLEAVE_WIDTH = 2197,
    WYS_PARAM_ECC_PIPELINE_STAGE = 4946,
    WYS_PARAM_COHERENT_READ = 4978,
    WYS_PARAM_ECC_ENCODER_BYPASS = 4983,
    WYS_PARAM_ENABLE_ECC = 4984,
    WYS_PARAM_FORCE_TO_ZERO = 4985,
    WYS_PARAM_B20K_INIT_FILE = 8919,
    WYS_PARAM_INIT_FILE_LAYOUT = 8920,
    WYS_PARAM_OPERATION_MODE = 9393,
    WYS_PARAM_PORT_A_ADDRESS_WIDTH = 12623,
    WYS_PARAM_PORT_A_BYTEENA_WIDTH = 12624,
    WYS_PARAM_PORT_A_DATA_OUT_CLEAR = 12626,
    WYS_PARAM_PORT_A_DATA_OUT_CLOCK = 12627,
    WYS_PARAM_PORT_A_DATA_WIDTH = 12628,
    WYS_PARAM_PORT_A_FIRST_ADDRESS = 12630,
    WYS_PARAM_PORT_A_FIRST_BIT_NUMBER = 12631,
    WYS_PARAM_PORT_A_LAST_ADDRESS = 12632,
    WYS_PARAM_PORT_A_LOGICAL_RAM_DEPTH = 12633,
    WYS_PARAM_PORT_A_LOGICAL_RAM_WIDTH = 12634,
    WYS_PARAM_PORT_A_READ_DURING_WRITE = 12636,
    WYS_PARAM_PORT_B_ADDRESS_CLOCK = 12640,
    // Port B cannot be computed from port A by one offset. Address width is 18 higher (12623 to
    // 12641), byte-enable width 19 higher (12624 to 12643), and data width 20 higher (12628 to
    // 12648).
    WYS_PARAM_PORT_B_ADDRESS_WIDTH = 12641,
    WYS_PARAM_PORT_B_BYTEENA_WIDTH = 12643,
    WYS_PARAM_PORT_B_DATA_WIDTH = 12648,
    WYS_PARAM_PORT_B_FIRST_ADDRESS = 12650,
    WYS_PARAM_PORT_B_FIRST_BIT_NUMBER = 12651,
    WYS_PARAM_PORT_B_LAST_ADDRESS = 12652,
    WYS_PARAM_PORT_B_LOGICAL_RAM_DEPTH = 12653,
    WYS_PARAM_PORT_B_LOGICAL_RAM_WIDTH = 12654,
    WYS_PARAM_PORT_B_READ_DURING_WRITE = 12656,
    WYS_PARAM_RAM_BLOCK_TYPE = 12813,
};

// The parameters every block-RAM atom declares; register_b20k_params
// enters them for a WYSIWYG type.
const std::vector<WYS_PARAM_DEF>& wys_b20k_param_defs();
// The caller supplies the type, so one table can serve several block-RAM types; each needs its own
// call.
void wys_register_b20k_params(CDB_WYSIWYG_TYPE type);

// The parameters every LUT-RAM atom declares, with their names and
// defaults; register_lutram_params enters them for a WYSIWYG type.
const std::vector<WYS_PARAM_DEF>& wys_lutram_param_defs();
void wys_register_lutram_params(CDB_WYSIWYG_TYPE type);

// Success is 1 and not 0, so every result is true in a condition; compare with
// WYS_PARAM_HOLDER_RESULT_OKAY. The values are separate bits, so results of several calls can be
// combined in an integer: 1 | 4 = 5 means that one value was accepted and another was invalid.
enum WYS_PARAM_HOLDER_RESULT {
    WYS_PARAM_HOLDER_RESULT_OKAY = 1,
    WYS_PARAM_HOLDER_RESULT_UNKNOWN_PARAM = 2,
    WYS_PARAM_HOLDER_RESULT_INVALID_VALUE = 4,
};

// Checked parameter values of one cell. An integer parameter takes a
// decimal number; a parameter with a value list takes one of its values.
// Accepted values go to the store function as well (the cell's own record).
class WYS_PARAM_HOLDER {
public:
    using STORE = std::function<void(WYS_PARAM_TYPE, const std::string&)>;
    // The store may be left out. Calling an empty std::function throws std::bad_function_call, so
    // code that uses m_store has to test it first. Whatever a given store captures by reference
    // must outlive the holder and its copies.
    explicit WYS_PARAM_HOLDER(CDB_WYSIWYG_TYPE type, STORE store = {}) : m_type(type), m_store(std::move(store)) {}
    // The last argument is the assignment variable the value came from (unused).
    WYS_PARAM_HOLDER_RESULT set_param(WYS_PARAM_TYPE id, const std::string& text, int variable = 0);
    // Returns the live map and not a snapshot: later changes show through the reference, which is
    // valid only as long as the holder. Iteration runs by ascending identifier. Use find for a
    // parameter that may be unset, since a const map has no operator[].
    const std::map<WYS_PARAM_TYPE, std::string>& values() const { return m_values; }
    // Static, so a text can be tested against a definition before any holder exists and without
    // storing anything.
    static bool value_is_valid(const WYS_PARAM_DEF& def, const std::string& text);

private:
    CDB_WYSIWYG_TYPE m_type;
    // Copying a holder copies this function too. If it captures a pointer to a cell's record,
    // values set on the copy reach that same record, while the two maps go separate ways.
    STORE m_store;
    // One text per identifier; integer parameters are kept as text as well, so readers must
    // convert them.
    std::map<WYS_PARAM_TYPE, std::string> m_values;
};
