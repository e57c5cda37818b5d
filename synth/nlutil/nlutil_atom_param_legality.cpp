// Atom parameter accessors and the legality base class.
#include <array>
#include <cctype>
#include <cstdio>
#include <locale>

#include "atomdef/atomdef.h"
#include "atomdef/atomdef_params.h"
#include "dbs/dbs.h"
#include "cfg/cfg.h"
#include "ddmunf/ddmunf.h"
#include "fio/fio.h"
#include "gen/gen.h"
#include "nlutil_atom_param.h"
#include "nlutil_atom_param_internal.h"
#include "nlutil_msg.h"
#include "synth_nlutil.h"
#include "synth_nlutil_helper_sys.h"
#include "tst/tst.h"

namespace {

// Reads parameter values and ports of cell instances and judges whether some of those parameters
// are legal. The parameter readers go through nlutil_get_atom_param_value, which treats "UNUSED"
// as not given; the string and number readers add defaults on top. The port lookups turn a port
// type into a name through the atom definitions, search the instance for it, and end in an
// internal error when nothing fits. check_param resets m_result and picks a check by WYSIWYG type;
// the checks post messages and leave their verdict in m_result, so one object holds the state of
// one check at a time.
constexpr char k_source[] = "synth/nlutil/nlutil_atom_param_legality";
#define LEGALITY_CHECK(condition) SYNTH_CHECK_AT(NLUTIL_COMPONENT_TAG, condition, k_source)

// Serves both as the filter on the instance and as the key to the definition, so the parameters
// looked up belong to the type that was tested.
constexpr CDB_WYSIWYG_TYPE k_dravik_ram_block = 11;

// The RAM-block parameters a Dravik block RAM is checked for, in order.
constexpr std::array<const char*, 25> k_ram_block_params = {
    "operation_mode",
    "ram_block_type",
    "enable_ecc",
    "mixed_port_feed_through_mode",
    "port_a_data_out_clock",
    "port_a_data_out_clear",
    "port_a_address_clear",
    "port_a_read_during_write_mode",
    "port_b_data_in_clock",
    "port_b_address_clock",
    "port_b_write_enable_clock",
    "port_b_read_enable_clock",
    "port_b_byte_enable_clock",
    "port_b_data_out_clock",
    "port_b_data_out_clear",
    "port_b_address_clear",
    "port_b_read_during_write_mode",
    "clk0_input_clock_enable",
    "clk0_core_clock_enable",
    "clk0_output_clock_enable",
    "clk1_input_clock_enable",
    "clk1_core_clock_enable",
    "clk1_output_clock_enable",
    "ecc_pipeline_stage_enabled",
    "bist_ena",
};

constexpr char k_regtest_section[] = "General Section";
constexpr char k_regtest_key[] = "CDB_SGATE_WYS_PARAMS";

// The legal values of a string or enumerated definition, as texts.
std::vector<std::string> legal_values_of(const CDB_ATOM_DEFINITION_PARAM* def) {
    auto* str = dynamic_cast<const CDB_ATOM_DEFINITION_STRING_PARAM*>(def);
    auto* en = dynamic_cast<const CDB_ATOM_DEFINITION_ENUM_PARAM*>(def);
    // One of the two casts must succeed: a null definition or one of another class leaves both
    // pointers null, and the last return dereferences en.
    LEGALITY_CHECK(en || str);
    if (str) return {str->get_valid_values().begin(), str->get_valid_values().end()};
    return en->get_valid_values();
}

// Compares without regard to case, so "Auto" equals "AUTO". The size test comes first because the
// loop indexes b by the length of a.
bool equal_upper(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    const std::locale loc;
    for (size_t k = 0; k < a.size(); ++k)
        if (std::toupper(a[k], loc) != std::toupper(b[k], loc)) return false;
    return true;
}

bool skip_dk_ram_param_check() {
    static const CFG_CACHED_SWITCH on("skip_dk_ram_param_check");
    return on;
}

bool regtest_recording() {
    // Outside regression-test mode the test settings are not read at all.
    if (!tst_is_regtest_mode()) return false;
    std::string value;
    return tst_get_value(k_regtest_section, k_regtest_key, value) && gen_stricmp(value, "ON") == 0;
}

// The I/O auxiliary switch, one cached reading per family source.
bool skip_io_aux_check_fenwyr() {
    // This and the Dravik reading below use the same switch name but separate static objects, each
    // built on its function's first call.
    static const CFG_CACHED_SWITCH on("cdb_sgate_skip_io_aux_check", false);
    return on;
}
bool skip_io_aux_check_dravik() {
    static const CFG_CACHED_SWITCH on("cdb_sgate_skip_io_aux_check", false);
    return on;
}

std::string module_name(const DDM_MODULE* module) { return module ? module->get_name(DDM_NAME_STYLE()) : ""; }

// The inst port of a port name: through the given module's port, or by
// name on the instance.
DDM_INST_PORT* inst_port_by_name(const DDM_MODULE* module, const DDM_INSTANCE* inst, const std::string& name) {
    // Without a module the name is searched on the instance itself. With one, a name the module
    // lacks gives null and the instance is not searched as a fallback.
    if (!module) return inst->find_inst_port(name);
    DDM_PORT* port = module->find_port(name);
    return port ? inst->get_inst_port_for_port(port) : nullptr;
}

DDM_INST_PORT* inst_port_in_bus(const DDM_INSTANCE* inst, const std::string& name, unsigned short index) {
    DDM_PORT_BUS* bus = inst->get_module()->find_port_bus(name);
    if (!bus) return nullptr;
    // The index counts from the lower bound whichever way the bus is declared: for bounds 7 and 4,
    // index 2 picks member 6, and the same holds for 4 and 7.
    int first = bus->get_right_index() < bus->get_left_index() ? bus->get_right_index() : bus->get_left_index();
    DDM_PORT* member = (*bus)[first + index];
    return member ? inst->get_inst_port_for_port(member) : nullptr;
}

// The port lookups end with this call and have no return after it, so it must never come back. The
// line passed in is the caller's, which tells the input lookup from the output lookup in the
// report.
[[noreturn]] void missing_port(const std::string& name, int port_type, const DDM_INSTANCE* inst, int line) {
    std::string text = nlutil_safe_sprintf(
        "Error: Can't find inst port %s (port type: %d, %s) of instance %s (atom: %s)", name, port_type,
        WYS_INFO::get_port_type_name(port_type), inst->get_name(DDM_NAME_STYLE()), module_name(inst->get_module()));
    MSG_INTERNAL_ERROR::report(text.c_str(), NLUTIL_COMPONENT_TAG, k_source, line);
}

int atom_type_of(const DDM_INSTANCE* inst) {
    // The definition tables are keyed by atom type, not by WYSIWYG type, hence the translation
    // before a port name can be asked for.
    return DBS_TRANSLATOR::get_atom_type_by_wysiwyg_type(nlutil_get_wysiwyg_type(inst->get_module()));
}

}  // namespace

// ---------------------------------------------------------------------------
// Names and posting shared by the atom-parameter code.

std::string nlutil_atom_instance_name(const DDM_INSTANCE* inst) { return inst->get_name(DDM_NAME_STYLE()); }

std::string nlutil_atom_instance_path(const DDM_INSTANCE* inst) {
    DDM_MODULE* parent = inst->get_parent();
    return DDM_UNFOLDING_UTIL(parent ? parent->get_db() : nullptr).get_one_full_path_name(inst);
}

bool nlutil_post_at_instance(MSG_POST* message, const DDM_INSTANCE* inst) {
    // A null message counts as not posted. The location has to be attached before posting, since
    // posting gives the message away.
    if (!message) return false;
    nlutil_add_instance_msg_location(message, inst);
    return nlutil_post(message);
}

// ---------------------------------------------------------------------------
// Accessors

bool nlutil_get_atom_param_value(const DDM_INSTANCE* inst, const char* name, std::string& value) {
    DDM_PARAM_HANDLE handle = inst->get_param_handle(name, true);
    // The two early failures leave the caller's value untouched; only the "UNUSED" case below
    // clears it. Callers should go by the result, not by the text.
    if (!handle.is_valid()) return false;
    std::optional<std::string> text = handle.get_as_string(true);
    if (!text) return false;
    value = std::move(*text);
    if (gen_stricmp(value, "UNUSED") != 0) return true;
    value.clear();
    return false;
}

std::string nlutil_get_atom_string_parameter(const DDM_INSTANCE* inst, const char* name, const char* default_text) {
    std::string value;
    // A parameter given as an empty text is returned empty; the default stands in only for one
    // that is not given or is "UNUSED". A null default reads as an empty text.
    if (nlutil_get_atom_param_value(inst, name, value)) return value;
    return default_text ? default_text : "";
}

unsigned nlutil_get_atom_param_uint(const DDM_INSTANCE* inst, const char* name, const char* default_text,
                                    unsigned default_value) {
    std::string text;
    if (!nlutil_get_atom_param_value(inst, name, text)) return default_value;
    // The default's own wording is tested before the scan, in any letter case, so a word standing
    // for the default brings no warning about a missing number.
    if (default_text && gen_stricmp(text, default_text) == 0) return default_value;
    NLUTIL_UINT_SCAN scan = nlutil_scan_uint(text);
    // Blank text takes the default silently, while text without a usable number takes it with a
    // warning. With a default of 5, "  " and "abc" both give 5, but only "abc" is reported.
    if (scan.kind == NLUTIL_UINT_SCAN::BLANK) return default_value;
    if (scan.kind == NLUTIL_UINT_SCAN::NO_NUMBER) {
        nlutil_post_at_instance(NLUTIL_MSG::WNLUTIL_ATOM_INVALID_PARAMETER_VALUE(nlutil_atom_instance_name(inst), name,
                                                                                 text, static_cast<int>(default_value)),
                                inst);
        return default_value;
    }
    // The leading number is still used when more text follows: "12 ns" gives 12 and a warning that
    // the rest is ignored.
    if (scan.kind == NLUTIL_UINT_SCAN::NUMBER_AND_MORE)
        nlutil_post_at_instance(NLUTIL_MSG::WNLUTIL_ATOM_IGNORED_PARAMETER_VALUE_FOLLOWING_NUMBER(
                                    nlutil_atom_instance_name(inst), name, text, static_cast<int>(scan.value)),
                                inst);
    return scan.value;
}

// A decimal number after optional blanks, then at most one further
// non-blank character is looked at. A sign is not accepted: "-1" would
// otherwise wrap to a huge count.
NLUTIL_UINT_SCAN nlutil_scan_uint(const std::string& text) {
    size_t k = 0;
    while (k < text.size() && std::isspace(static_cast<unsigned char>(text[k]))) ++k;
    if (k == text.size()) return {NLUTIL_UINT_SCAN::BLANK, 0};
    if (!std::isdigit(static_cast<unsigned char>(text[k]))) return {NLUTIL_UINT_SCAN::NO_NUMBER, 0};
    unsigned long long value = 0;
    bool overflow = false;
    for (; k < text.size() && std::isdigit(static_cast<unsigned char>(text[k])); ++k) {
        value = value * 10 + static_cast<unsigned>(text[k] - '0');
        // The flag is kept rather than leaving the loop, so the remaining digits are consumed. It
        // is set before the 64-bit value could wrap, because the value was at most 0xFFFFFFFF one
        // digit earlier. "4294967295" is accepted; "4294967296" becomes NO_NUMBER.
        if (value > 0xFFFFFFFFull) overflow = true;
    }
    if (overflow) return {NLUTIL_UINT_SCAN::NO_NUMBER, 0};
    while (k < text.size() && std::isspace(static_cast<unsigned char>(text[k]))) ++k;
    // Trailing blanks have been skipped by now, so "12 " is a plain NUMBER and "12 x" is
    // NUMBER_AND_MORE.
    auto kind = k == text.size() ? NLUTIL_UINT_SCAN::NUMBER : NLUTIL_UINT_SCAN::NUMBER_AND_MORE;
    return {kind, static_cast<unsigned>(value)};
}

unsigned nlutil_get_atom_port_bus_index(const DDM_PORT* port) {
    DDM_PORT_BUS* bus = port->get_bus();
    if (!bus) return 0;
    DDM_PORT* first = (*bus)[bus->get_right_index()];
    if (!first) return 0;
    // The position is the distance from the member at the bus's right index: if that port has
    // index 4 and this one 7, the result is 3. A port outside a bus gives 0.
    return static_cast<unsigned>(port->get_index() - first->get_index());
}

DDM_INST_PORT* nlutil_get_iport_by_type(const DDM_MODULE* module, const DDM_INSTANCE* inst,
                                        DB_INPUT_PORT_TYPE port_type, unsigned short index) {
    // The atom type comes from the instance's own module, even when the caller passes another
    // module to search.
    int atom = atom_type_of(inst);
    std::string name = CDB_ATOM_DEFINITIONS::get_input_port_string(atom, port_type);
    // A port with exactly this name wins over a bus, and index is then ignored. Only the bus
    // search uses index.
    if (DDM_INST_PORT* p = inst_port_by_name(module, inst, name)) return p;
    if (DDM_INST_PORT* p = inst_port_in_bus(inst, name, index)) return p;
    // Type 8 may be written as type 41 on some atoms.
    if (port_type == 8) {
        name = CDB_ATOM_DEFINITIONS::get_input_port_string(atom, 41);
        // The second name is tried as a single port only, not as a bus. If it fails too, the error
        // below shows this second name beside the port type first asked for.
        if (DDM_INST_PORT* p = inst_port_by_name(module, inst, name)) return p;
    }
    missing_port(name, port_type, inst, __LINE__);
}

DDM_INST_PORT* nlutil_get_iport_by_type(const DDM_MODULE* module, const DDM_INSTANCE* inst,
                                        DB_OUTPUT_PORT_TYPE port_type, unsigned short index) {
    std::string name = CDB_ATOM_DEFINITIONS::get_output_port_string(atom_type_of(inst), port_type);
    if (DDM_INST_PORT* p = inst_port_by_name(module, inst, name)) return p;
    if (DDM_INST_PORT* p = inst_port_in_bus(inst, name, index)) return p;
    // Unlike the input lookup, this one has no alternative name to try before giving up.
    missing_port(name, port_type, inst, __LINE__);
}

// ---------------------------------------------------------------------------
// Legality base

bool NLUTIL_ATOM_PARAM_LEGALITY::check_param(DDM_INSTANCE* inst, DEV_FAMILY_ENUM family) {
    // Cleared of any former verdict first, so the object can be used for one instance after
    // another. Types without a case below therefore pass.
    m_result = true;
    m_family = family;
    switch (nlutil_get_wysiwyg_type(inst->get_module())) {
    case 6:
    case 7:
    case 43:
    case 44:
        retrieve_atom_parameters(inst);
        break;
    case 254:
        check_io_aux_files(inst, skip_io_aux_check_fenwyr());
        break;
    case 378:
        check_io_aux_files(inst, skip_io_aux_check_dravik());
        break;
    default:
        break;
    }
    return m_result;
}

void NLUTIL_ATOM_PARAM_LEGALITY::check_io_aux_files(DDM_INSTANCE* inst, bool skip) {
    if (skip) {
        m_result = true;
        return;
    }
    // Both files are checked before the results are joined; a direct && between the calls would
    // hide the second file's error whenever the first failed. The code file may be left out, the
    // table file may not.
    bool code_ok = check_hardcoded_param_file(inst, "zeptor_code_hex_file", false);
    bool table_ok = check_hardcoded_param_file(inst, "parameter_table_hex_file", true);
    m_result = code_ok && table_ok;
}

CDB_WYSIWYG_MODE NLUTIL_ATOM_PARAM_LEGALITY::retrieve_atom_parameters(DDM_INSTANCE* inst) {
    // Returned as initialized on every path; what the check finds reaches the caller through
    // m_result.
    CDB_WYSIWYG_MODE mode{};
    if (skip_dk_ram_param_check()) return mode;
    // Asked once, before the loop, because the loop writes to the same section and key the answer
    // is read from; asking again there could find a recorded line instead of "ON".
    bool recording = regtest_recording();
    if (nlutil_get_wysiwyg_type(inst->get_module()) != k_dravik_ram_block) return mode;

    const CDB_ATOM_DEFINITION* definition =
        CDB_ATOM_DEFINITIONS::get_definition(DBS_TRANSLATOR::get_atom_type_by_wysiwyg_type(k_dravik_ram_block));
    LEGALITY_CHECK(definition);
    const CDB_ATOM_DEFINITION_PARAMS* params = definition->get_param_definitions();
    LEGALITY_CHECK(params);
    for (const char* name : k_ram_block_params) {
        const CDB_ATOM_DEFINITION_PARAM* def_param = params->find_param_by_name(name);
        // The definition must know every name in the list, whether or not the instance gives that
        // parameter.
        LEGALITY_CHECK(def_param);
        std::vector<std::string> legal = legal_values_of(def_param);
        std::string value;
        if (!nlutil_get_atom_param_value(inst, name, value) || value.empty()) continue;
        bool matched = false;
        for (const std::string& v : legal) matched = matched || equal_upper(value, v);
        if (!matched) {
            bad_param_error(inst, value, name, def_param);
            // The loop goes on after a bad value, so one pass reports all the bad parameters of
            // the instance. A refused value is not recorded.
            continue;
        }
        if (recording)
            tst_set_value(k_regtest_section, k_regtest_key,
                          nlutil_safe_sprintf("%s PARAM %s = %s", nlutil_atom_instance_name(inst), name, value));
    }
    return mode;
}

void NLUTIL_ATOM_PARAM_LEGALITY::missing_param_error(DDM_INSTANCE* inst, const std::string& name,
                                                     const CDB_ATOM_DEFINITION_PARAM* def) {
    std::string legal;
    append_legal_param_values_for_error_message(def, &legal);
    nlutil_post_at_instance(NLUTIL_MSG::ENLUTIL_ATOM_MISSING_PARAM(nlutil_atom_instance_name(inst), name, legal), inst);
    m_result = false;
}

void NLUTIL_ATOM_PARAM_LEGALITY::bad_param_error(DDM_INSTANCE* inst, const std::string& value, const std::string& name,
                                                 const CDB_ATOM_DEFINITION_PARAM* def) {
    std::string legal;
    append_legal_param_values_for_error_message(def, &legal);
    nlutil_post_at_instance(NLUTIL_MSG::ENLUTIL_ATOM_BAD_PARAM(nlutil_atom_instance_name(inst), name, value, legal),
                            inst);
    // Nothing in the parameter loop sets this back to true, so one bad value decides the verdict
    // whatever follows.
    m_result = false;
}

void NLUTIL_ATOM_PARAM_LEGALITY::append_legal_param_values_for_error_message(const CDB_ATOM_DEFINITION_PARAM* def,
                                                                             std::string* text) {
    // A definition without a list of values must not get here, as the message would have nothing
    // to offer.
    LEGALITY_CHECK(def->has_valid_values());
    std::vector<std::string> values = legal_values_of(def);
    for (size_t k = 0; k < values.size(); ++k) {
        // Builds "a", "a or b" or "a, b or c": the last value is joined by "or", the earlier ones
        // by commas. The text is appended to, not replaced.
        if (k > 0) *text += (k + 1 == values.size()) ? " or " : ", ";
        *text += gen_tolower(values[k]);
    }
}

bool NLUTIL_ATOM_PARAM_LEGALITY::check_hardcoded_param_file(DDM_INSTANCE* inst, std::string name, bool required) {
    std::string value = nlutil_get_atom_string_parameter(inst, name.c_str(), "");
    if (value.empty()) {
        // "UNUSED" arrives here as empty too, so it passes for an optional file and is an error
        // for a required one.
        if (!required) return true;
        nlutil_post_at_instance(
            NLUTIL_MSG::ENLUTIL_ATOM_MISSING_REQUIRED_PARAMETER(name, nlutil_atom_instance_path(inst)), inst);
        return false;
    }
    // The value names a file beside the design file, unless it is absolute.
    FIO_PATH path = FIO_PATH(value).absolute() ? FIO_PATH(value)
                                                  : FIO_PATH(FIO_PATH(inst->get_file_name()).full_directory()) / value;
    // A file that is named must exist even when the parameter is optional. With the design file in
    // /proj, the value "tables/a.hex" is looked for as /proj/tables/a.hex, and the error shows
    // both the value and the resolved path.
    if (FIO_FILE_SYSTEM::exists(path)) return true;
    nlutil_post_at_instance(
        NLUTIL_MSG::ENLUTIL_ATOM_MISSING_FILE(value, name, nlutil_atom_instance_path(inst), path.to_string()), inst);
    return false;
}
