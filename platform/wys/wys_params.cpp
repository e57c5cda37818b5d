/*
 * Stores parameter definitions per primitive type, answers look-ups by id or by case-insensitive
 * name, and checks values before a WYS_PARAM_HOLDER keeps them. Definitions enter through
 * register_param, often in bulk from the two fixed lists at the end, and land in a table of their
 * own for each type. The getters go through that table and return a default when the type or id is
 * unknown. WYS_INFO::reset clears these tables together with the primitives. Names of output ports
 * share the tables but play no part in parameter look-ups.
 */
#include <map>
#include <mutex>

#include "gen/gen.h"
#include "wys/wys.h"
#include "wys/wys_params.h"

namespace {

// Both indexes hold positions in defs and not pointers, so they stay right when the vector grows
// and moves its elements. Entries are replaced in place and not removed one by one, which keeps
// the positions stable.
struct PARAM_TABLE {
    std::vector<WYS_PARAM_DEF> defs;
    std::map<WYS_PARAM_TYPE, size_t> by_id;
    std::map<std::string, size_t> by_lower_name;
    // Filled by register_output_port_name, which may create the table; a table can therefore exist
    // with no parameters in it.
    std::map<int, std::string> output_port_names;
};

struct PARAM_REGISTRY {
    std::mutex mutex;
    std::map<CDB_WYSIWYG_TYPE, PARAM_TABLE> tables;
};

// Built on first use, so definitions can be registered during static initialisation.
PARAM_REGISTRY& params() {
    static PARAM_REGISTRY r;
    return r;
}

// Looks up without creating a table, unlike the operator[] used when registering, so a query
// leaves the registry unchanged.
const PARAM_TABLE* table_of(CDB_WYSIWYG_TYPE type) {
    auto& tables = params().tables;
    auto it = tables.find(type);
    return it == tables.end() ? nullptr : &it->second;
}

// Table rows: an integer parameter and a text parameter with their defaults.
WYS_PARAM_DEF integer(WYS_PARAM_TYPE id, const char* name, long long def) {
    // Only the numeric default is set. default_str stays empty, so asking for the text default of
    // such a parameter gives "" and not its number in digits.
    WYS_PARAM_DEF d;
    d.id = id;
    d.name = name;
    d.data_type = WYS_PARAM_DATA_INT;
    d.default_int = def;
    return d;
}

WYS_PARAM_DEF text(WYS_PARAM_TYPE id, const char* name, const char* def) {
    // The data type is left at its initial value, WYS_PARAM_DATA_STRING. No valid values are
    // listed either, so value_is_valid accepts any text for these rows.
    WYS_PARAM_DEF d;
    d.id = id;
    d.name = name;
    d.default_str = def;
    return d;
}

}  // namespace

void wys_reset_params() {
    std::lock_guard<std::mutex> lock(params().mutex);
    // Ends the life of every definition pointer and reference handed out before, and drops the
    // registered output port names as well.
    params().tables.clear();
}

void WYS_INFO::register_param(CDB_WYSIWYG_TYPE type, const WYS_PARAM_DEF& def) {
    std::lock_guard<std::mutex> lock(params().mutex);
    PARAM_TABLE& t = params().tables[type];
    // The id decides whether this is a new parameter or a replacement; the name does not.
    auto it = t.by_id.find(def.id);
    if (it != t.by_id.end()) {
        // The old name is removed while the old definition is still in place to supply it.
        // Otherwise a parameter redefined under a new name would still answer to the former one.
        t.by_lower_name.erase(gen_tolower(t.defs[it->second].name));
        // Overwriting the same slot keeps the declaration order seen through get_param_defs, and
        // the position stored in by_id stays valid.
        t.defs[it->second] = def;
        t.by_lower_name[gen_tolower(def.name)] = it->second;
        return;
    }
    // The size before the push is the position the new definition will get: the third parameter is
    // indexed as 2. Both index entries must therefore be written before push_back.
    t.by_id[def.id] = t.defs.size();
    t.by_lower_name[gen_tolower(def.name)] = t.defs.size();
    // Growth may move the vector's elements, so a pointer from find_param_def should not be held
    // across further registrations for the same type.
    t.defs.push_back(def);
}

const std::vector<WYS_PARAM_DEF>& WYS_INFO::get_param_defs(CDB_WYSIWYG_TYPE type) {
    static const std::vector<WYS_PARAM_DEF> none;
    const PARAM_TABLE* t = table_of(type);
    // The list is in order of first registration. An unknown type gets a static empty list, so the
    // returned reference is valid in either case.
    return t ? t->defs : none;
}

const WYS_PARAM_DEF* WYS_INFO::find_param_def(CDB_WYSIWYG_TYPE type, WYS_PARAM_TYPE id) {
    const PARAM_TABLE* t = table_of(type);
    if (!t) return nullptr;
    auto it = t->by_id.find(id);
    // Points into the table itself, not at a copy; most of the getters below are built on this
    // call.
    return it == t->by_id.end() ? nullptr : &t->defs[it->second];
}

WYS_PARAM_TYPE WYS_INFO::get_param_type_for_string(CDB_WYSIWYG_TYPE type, const std::string& name, int) {
    const PARAM_TABLE* t = table_of(type);
    if (!t) return WYS_PARAM_UNDEFINED;
    // The query is lower-cased in the same way as the stored keys, so "DATA_WIDTH" finds
    // "data_width".
    auto it = t->by_lower_name.find(gen_tolower(name));
    return it == t->by_lower_name.end() ? WYS_PARAM_UNDEFINED : t->defs[it->second].id;
}

std::string WYS_INFO::get_string_for_param_type(CDB_WYSIWYG_TYPE type, WYS_PARAM_TYPE id, int) {
    const WYS_PARAM_DEF* d = find_param_def(type, id);
    // Gives the name in the letter case it was registered with, not the lower-case key.
    return d ? d->name : std::string();
}

bool WYS_INFO::is_param_defined(CDB_WYSIWYG_TYPE type, WYS_PARAM_TYPE id, int) {
    return find_param_def(type, id) != nullptr;
}

bool WYS_INFO::get_param_hidden_flag(CDB_WYSIWYG_TYPE type, WYS_PARAM_TYPE id, int) {
    const WYS_PARAM_DEF* d = find_param_def(type, id);
    return d && d->hidden;
}

std::string WYS_INFO::get_param_hidden_ini_name(CDB_WYSIWYG_TYPE type, WYS_PARAM_TYPE id, int) {
    const WYS_PARAM_DEF* d = find_param_def(type, id);
    return d ? d->hidden_ini_name : std::string();
}

int WYS_INFO::get_param_data_type(CDB_WYSIWYG_TYPE type, WYS_PARAM_TYPE id, int) {
    const WYS_PARAM_DEF* d = find_param_def(type, id);
    // An undefined parameter looks the same as a string parameter here; is_param_defined tells
    // them apart.
    return d ? d->data_type : WYS_PARAM_DATA_STRING;
}

long long WYS_INFO::get_param_default_int(CDB_WYSIWYG_TYPE type, WYS_PARAM_TYPE id, int) {
    const WYS_PARAM_DEF* d = find_param_def(type, id);
    // 0 also comes back for undefined ids and for text parameters that leave the numeric default
    // unset.
    return d ? d->default_int : 0;
}

std::string WYS_INFO::get_param_default_str(CDB_WYSIWYG_TYPE type, WYS_PARAM_TYPE id, int) {
    const WYS_PARAM_DEF* d = find_param_def(type, id);
    return d ? d->default_str : std::string();
}

int WYS_INFO::get_param_default_enum_val(CDB_WYSIWYG_TYPE type, WYS_PARAM_TYPE id, int) {
    const WYS_PARAM_DEF* d = find_param_def(type, id);
    if (!d) return 0;
    for (size_t k = 0; k < d->valid_values.size(); ++k)
        if (gen_stricmp(d->valid_values[k], d->default_str) == 0) return static_cast<int>(k);
    // 0 is ambiguous: the default may be the first value, may not be in the list, or the list may
    // be empty.
    return 0;
}

size_t WYS_INFO::get_param_valid_set_size(CDB_WYSIWYG_TYPE type, WYS_PARAM_TYPE id, int) {
    const WYS_PARAM_DEF* d = find_param_def(type, id);
    // For a parameter that is not an integer, an empty set means that any text is accepted, not
    // that none is.
    return d ? d->valid_values.size() : 0;
}

void WYS_INFO::register_output_port_name(CDB_WYSIWYG_TYPE type, int port_type, const std::string& name) {
    std::lock_guard<std::mutex> lock(params().mutex);
    // Creates the table for the type when there is none yet; registering a name again for the same
    // port type replaces it.
    params().tables[type].output_port_names[port_type] = name;
}

std::string WYS_INFO::get_output_port_name(CDB_WYSIWYG_TYPE type, int port_type) {
    if (const PARAM_TABLE* t = table_of(type)) {
        auto it = t->output_port_names.find(port_type);
        if (it != t->output_port_names.end()) return it->second;
    }
    // Without a name of its own the port gets the general port type name, or a text such as
    // "PORT_TYPE_2" when that is not registered either. Names in the primitive's output_map are
    // not consulted.
    return get_port_type_name(port_type);
}

// ---------------------------------------------------------------------------

WYS_PARAM_HOLDER_RESULT WYS_PARAM_HOLDER::set_param(WYS_PARAM_TYPE id, const std::string& text, int) {
    // An unknown id is reported before the value is looked at, and both failures return before
    // anything is stored, so an earlier value survives a rejected one.
    const WYS_PARAM_DEF* def = WYS_INFO::find_param_def(m_type, id);
    if (!def) return WYS_PARAM_HOLDER_RESULT_UNKNOWN_PARAM;
    if (!value_is_valid(*def, text)) return WYS_PARAM_HOLDER_RESULT_INVALID_VALUE;
    // The text is kept as given, without being changed to the letter case of the matching valid
    // value.
    m_values[id] = text;
    // The callback is optional and runs only for accepted values, after the holder has its own
    // copy.
    if (m_store) m_store(id, text);
    return WYS_PARAM_HOLDER_RESULT_OKAY;
}

bool WYS_PARAM_HOLDER::value_is_valid(const WYS_PARAM_DEF& def, const std::string& text) {
    // Integers are checked by form alone: an optional minus sign and then at least one digit.
    // "-12" passes, while "", "-", "+5" and "0x10" do not. Neither the size of the number nor
    // valid_values is considered.
    if (def.data_type == WYS_PARAM_DATA_INT) {
        if (text.empty()) return false;
        size_t k = (text[0] == '-') ? 1 : 0;
        // A lone minus sign ends here; without this test the digit loop would have nothing to
        // check and would accept it.
        if (k == text.size()) return false;
        for (; k < text.size(); ++k)
            if (text[k] < '0' || text[k] > '9') return false;
        return true;
    }
    // Without a list there is no restriction, and this holds for enumerated parameters as well as
    // for text.
    if (def.valid_values.empty()) return true;
    for (const std::string& v : def.valid_values)
        if (gen_stricmp(v, text) == 0) return true;
    return false;
}

// ---------------------------------------------------------------------------

const std::vector<WYS_PARAM_DEF>& wys_lutram_param_defs() {
    static const std::vector<WYS_PARAM_DEF> defs = {
        integer(WYS_PARAM_BYTE_ENA_MASK_WIDTH_ENUM, "byte_enable_mask_width", 1),
        text(WYS_PARAM_MEM_INIT_CONTENT, "mem_init_content", ""),
        integer(WYS_PARAM_DATA_WIDTH, "data_width", 1),
        integer(WYS_PARAM_FIRST_ADDRESS, "first_address", 0),
        integer(WYS_PARAM_FIRST_BIT_NUMBER, "first_bit_number", 0),
        integer(WYS_PARAM_LAST_ADDRESS, "last_address", 0),
        integer(WYS_PARAM_LOGICAL_RAM_DEPTH, "logical_ram_depth", 0),
        text(WYS_PARAM_LOGICAL_RAM_NAME, "logical_ram_name", ""),
        integer(WYS_PARAM_LOGICAL_RAM_NAME_ID, "logical_ram_name_id", 0),
        integer(WYS_PARAM_LOGICAL_RAM_WIDTH, "logical_ram_width", 0),
        text(WYS_PARAM_INIT_FILE, "init_file", ""),
        text(WYS_PARAM_PORT_B_DATA_OUT_CLEAR, "port_b_data_out_clear", WYS_DV_NONE),
        text(WYS_PARAM_PORT_B_DATA_OUT_CLOCK, "port_b_data_out_clock", WYS_DV_NONE),
        text(WYS_PARAM_PORT_A_RAM_FLAGS, "port_a_ram_mode", ""),
    };
    // Built on the first call and shared afterwards. Row order becomes the declaration order of a
    // type that had no parameters before.
    return defs;
}

void wys_register_lutram_params(CDB_WYSIWYG_TYPE type) {
    // Parameters already registered for the type are replaced where the ids match and otherwise
    // kept.
    for (const WYS_PARAM_DEF& d : wys_lutram_param_defs()) WYS_INFO::register_param(type, d);
}

// Some ids also occur in the list above under another name: WYS_PARAM_MEM_INIT_CONTENT is
// "content" here and "mem_init_content" there. That works because names are indexed per type.
// Within one type a row that repeats an id replaces the earlier row, so a new row needs an id not
// yet used in this list.
const std::vector<WYS_PARAM_DEF>& wys_b20k_param_defs() {
    // Parameters known by name only take numbers of this stand-in from 12660 on.
    static const std::vector<WYS_PARAM_DEF> defs = {
        text(WYS_PARAM_BIST_ENA, "bist_ena", WYS_FALSE),
        text(WYS_PARAM_CLK0_INPUT_CLOCK_ENABLE, "clk0_input_clock_enable", WYS_NONE),
        text(WYS_PARAM_CLK0_CORE_CLOCK_ENABLE, "clk0_core_clock_enable", WYS_NONE),
        text(WYS_PARAM_CLK0_OUTPUT_CLOCK_ENABLE, "clk0_output_clock_enable", WYS_NONE),
        text(WYS_PARAM_CLK1_CORE_CLOCK_ENABLE, "clk1_core_clock_enable", WYS_NONE),
        text(WYS_PARAM_CLK1_INPUT_CLOCK_ENABLE, "clk1_input_clock_enable", WYS_NONE),
        text(WYS_PARAM_CLK1_OUTPUT_CLOCK_ENABLE, "clk1_output_clock_enable", WYS_NONE),
        integer(WYS_PARAM_DATA_INTERLEAVE_OFFSET, WYS_MORWEN_EC_DATA_INTERLEAVE_OFFSET_IN_BITS, 1),
        integer(WYS_PARAM_DATA_INTERLEAVE_WIDTH, WYS_MORWEN_EC_DATA_INTERLEAVE_WIDTH_IN_BITS, 1),
        text(WYS_PARAM_MEM_INIT_CONTENT, "content", ""),
        text(WYS_PARAM_ECC_PIPELINE_STAGE, "ecc_pipeline_stage_enabled", WYS_FALSE),
        text(WYS_PARAM_COHERENT_READ, "enable_coherent_read", WYS_FALSE),
        text(WYS_PARAM_ECC_ENCODER_BYPASS, "enable_ecc_encoder_bypass", WYS_FALSE),
        text(WYS_PARAM_ENABLE_ECC, "enable_ecc", WYS_FALSE),
        text(WYS_PARAM_FORCE_TO_ZERO, "enable_force_to_zero", WYS_FALSE),
        text(WYS_PARAM_B20K_INIT_FILE, WYS_DV_EC_FILE, ""),
        text(WYS_PARAM_INIT_FILE_LAYOUT, WYS_KEB_EC_FILE_LAYOUT, ""),
        text(WYS_PARAM_LOGICAL_RAM_NAME, WYS_DV_EC_LOGICAL_RAM_NAME, ""),
        integer(WYS_PARAM_LOGICAL_RAM_NAME_ID, "logical_ram_name_id", 0),
        text(WYS_PARAM_OPERATION_MODE, WYS_DV_OPERATION_MODE, ""),
        integer(WYS_PARAM_PORT_A_ADDRESS_WIDTH, WYS_KEB_EC_PORT_A_ADDRESS_WIDTH, 1),
        integer(WYS_PARAM_PORT_A_BYTEENA_WIDTH, WYS_KEB_EC_PORT_A_BYTEENA_WIDTH, 1),
        text(WYS_PARAM_PORT_A_DATA_OUT_CLEAR, WYS_MORWEN_EC_PORT_A_DATA_OUT_CLEAR, WYS_NONE),
        text(WYS_PARAM_PORT_A_DATA_OUT_CLOCK, WYS_MORWEN_EC_PORT_A_DATA_OUT_CLOCK, WYS_NONE),
        integer(WYS_PARAM_PORT_A_DATA_WIDTH, WYS_KEB_EC_PORT_A_DATA_WIDTH, 1),
        integer(WYS_PARAM_PORT_A_FIRST_ADDRESS, WYS_KEB_EC_PORT_A_FIRST_ADDRESS, 0),
        integer(WYS_PARAM_PORT_A_FIRST_BIT_NUMBER, WYS_KEB_EC_PORT_A_FIRST_BIT_NUMBER, 0),
        integer(WYS_PARAM_PORT_A_LAST_ADDRESS, WYS_KEB_EC_PORT_A_LAST_ADDRESS, 0),
        integer(WYS_PARAM_PORT_A_LOGICAL_RAM_DEPTH, WYS_KEB_EC_PORT_A_LOGICAL_RAM_DEPTH, 0),
        integer(WYS_PARAM_PORT_A_LOGICAL_RAM_WIDTH, WYS_KEB_EC_PORT_A_LOGICAL_RAM_WIDTH, 0),
        text(WYS_PARAM_PORT_A_READ_DURING_WRITE, "port_a_read_during_write_mode", ""),
        text(WYS_PARAM_PORT_B_ADDRESS_CLOCK, WYS_KEB_EC_PORT_B_ADDRESS_CLOCK, WYS_NONE),
        integer(WYS_PARAM_PORT_B_ADDRESS_WIDTH, WYS_KEB_EC_PORT_B_ADDRESS_WIDTH, 1),
        integer(WYS_PARAM_PORT_B_BYTEENA_WIDTH, WYS_KEB_EC_PORT_B_BYTEENA_WIDTH, 1),
        text(WYS_PARAM_PORT_B_DATA_OUT_CLEAR, WYS_MORWEN_EC_PORT_B_DATA_OUT_CLEAR, WYS_NONE),
        text(WYS_PARAM_PORT_B_DATA_OUT_CLOCK, WYS_MORWEN_EC_PORT_B_DATA_OUT_CLOCK, WYS_NONE),
        integer(WYS_PARAM_PORT_B_DATA_WIDTH, WYS_KEB_EC_PORT_B_DATA_WIDTH, 1),
        integer(WYS_PARAM_PORT_B_FIRST_ADDRESS, WYS_KEB_EC_PORT_B_FIRST_ADDRESS, 0),
        integer(WYS_PARAM_PORT_B_FIRST_BIT_NUMBER, WYS_KEB_EC_PORT_B_FIRST_BIT_NUMBER, 0),
        integer(WYS_PARAM_PORT_B_LAST_ADDRESS, WYS_KEB_EC_PORT_B_LAST_ADDRESS, 0),
        integer(WYS_PARAM_PORT_B_LOGICAL_RAM_DEPTH, WYS_KEB_EC_PORT_B_LOGICAL_RAM_DEPTH, 0),
        integer(WYS_PARAM_PORT_B_LOGICAL_RAM_WIDTH, WYS_KEB_EC_PORT_B_LOGICAL_RAM_WIDTH, 0),
        text(WYS_PARAM_PORT_B_READ_DURING_WRITE, "port_b_read_during_write_mode", ""),
        text(WYS_PARAM_RAM_BLOCK_TYPE, WYS_KEB_EC_RAM_BLOCK_TYPE, WYS_KEB_EC_RAM_BLOCK_AUTO),
        text(WYS_PARAM_PORT_A_RAM_FLAGS, "port_a_ram_mode", ""),
        text(12660, "port_b_ram_mode", ""),
        integer(12661, WYS_FENWYR_EC_PORT_A_ADDRESS2_WIDTH, 0),
        integer(12662, WYS_FENWYR_EC_PORT_B_ADDRESS2_WIDTH, 0),
        text(12663, WYS_MORWEN_EC_PORT_B_DATA_IN_CLOCK, WYS_NONE),
        text(12664, WYS_KEB_EC_PORT_A_ADDRESS_CLEAR, WYS_NONE),
        text(12665, WYS_KEB_EC_PORT_B_ADDRESS_CLEAR, WYS_NONE),
        text(12666, WYS_KESTRIN_EC_PORT_B_WRITE_ENABLE_CLOCK, WYS_NONE),
        text(12667, WYS_KESTRIN_EC_PORT_B_READ_ENABLE_CLOCK, WYS_NONE),
        text(12668, WYS_KEB_EC_PORT_B_BYTE_ENABLE_CLOCK, WYS_NONE),
        text(12669, WYS_KEB_EC_POWER_UP_UNINITIALIZED, WYS_FALSE),
        text(12670, WYS_KEB_EC_MIXED_PORT_FEED_THROUGH_MODE, WYS_KEB_EC_MIXED_PORT_FEED_DONT_CARE),
    };
    return defs;
}

void wys_register_b20k_params(CDB_WYSIWYG_TYPE type) {
    // Registering both lists for one type would merge them, and shared ids would take the name and
    // default of the list registered last.
    for (const WYS_PARAM_DEF& d : wys_b20k_param_defs()) WYS_INFO::register_param(type, d);
}
