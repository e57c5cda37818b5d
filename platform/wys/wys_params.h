// WYSIWYG primitive library: the parameter holder of a device cell and the
// named parameter texts that atom parameters are compared with (letter case
// ignored). The texts are this library's own.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "wys/wys.h"

inline constexpr char WYS_NONE[] = "none";
inline constexpr char WYS_UNUSED[] = "unused";
inline constexpr char WYS_TRUE[] = "true";
inline constexpr char WYS_FALSE[] = "false";
inline constexpr char WYS_DV_ON[] = "on";
inline constexpr char WYS_DV_OFF[] = "off";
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
inline constexpr char WYS_MORWEN_CLEAR[] = "clear0";
inline constexpr char WYS_MORWEN_SCLEAR[] = "sclear";

// Parameter identifiers of the RAM atoms.
enum : WYS_PARAM_TYPE {
    WYS_PARAM_BYTE_ENA_MASK_WIDTH_ENUM = 948,
    WYS_PARAM_MEM_INIT_CONTENT = 2010,
    WYS_PARAM_DATA_WIDTH = 2202,
    WYS_PARAM_FIRST_ADDRESS = 5114,
    WYS_PARAM_FIRST_BIT_NUMBER = 5115,
    WYS_PARAM_LAST_ADDRESS = 9070,
    WYS_PARAM_LOGICAL_RAM_DEPTH = 9161,
    WYS_PARAM_LOGICAL_RAM_NAME = 9163,
    WYS_PARAM_LOGICAL_RAM_NAME_ID = 9164,
    WYS_PARAM_LOGICAL_RAM_WIDTH = 9165,
    WYS_PARAM_INIT_FILE = 9233,
    WYS_PARAM_PORT_B_DATA_OUT_CLEAR = 12646,
    WYS_PARAM_PORT_B_DATA_OUT_CLOCK = 12647,
    WYS_PARAM_PORT_A_RAM_FLAGS = 12814,
};

// The parameters every LUT-RAM atom declares, with their names and
// defaults; register_lutram_params enters them for a WYSIWYG type.
const std::vector<WYS_PARAM_DEF>& wys_lutram_param_defs();
void wys_register_lutram_params(CDB_WYSIWYG_TYPE type);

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
    explicit WYS_PARAM_HOLDER(CDB_WYSIWYG_TYPE type, STORE store = {}) : m_type(type), m_store(std::move(store)) {}
    // The last argument is the assignment variable the value came from (unused).
    WYS_PARAM_HOLDER_RESULT set_param(WYS_PARAM_TYPE id, const std::string& text, int variable = 0);
    const std::map<WYS_PARAM_TYPE, std::string>& values() const { return m_values; }
    static bool value_is_valid(const WYS_PARAM_DEF& def, const std::string& text);

private:
    CDB_WYSIWYG_TYPE m_type;
    STORE m_store;
    std::map<WYS_PARAM_TYPE, std::string> m_values;
};
