// The atom parameter processing object: dispatch by WYSIWYG type, hidden
// parameters, the copy of parameters onto the gate node, parameter access,
// memory-initialisation files as source files, mode bits and bit strings.
#include <algorithm>
#include <ctime>

#include "basex/basex.h"
#include "cfg/cfg.h"
#include "digest/digest.h"
#include "gen/gen.h"
#include "gtn/gtn_source_file.h"
#include "hdb/hdb.h"
#include "nlutil_atom_param.h"
#include "nlutil_atom_param_internal.h"
#include "nlutil_msg.h"
#include "synth_nlutil.h"
#include "synth_nlutil_helper_sys.h"
#include "wys/wys_params.h"

namespace {

// Checks the parameters of a WYSIWYG instance and carries them onto its gate node, choosing the
// handler by the instance's type. The check pass and the post-process pass each dispatch
// separately; the second first copies the parameter texts to the node and then sets modes and
// other node state. Handlers report trouble through the shared m_result, which both passes return.
// The namespaces remembered by the post-process pass are the ones in which memory-initialisation
// files are registered. Accessors for parameters, with their defaults, and a bit-string parser
// serve these steps.
int hex_digit_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

constexpr char k_source[] = "synth/nlutil/nlutil_atom_param_processing";
#define PROCESSING_CHECK(condition) SYNTH_CHECK_AT(NLUTIL_COMPONENT_TAG, condition, k_source)

[[noreturn]] void processing_error(const std::string& text) {
    MSG_INTERNAL_ERROR::report(text.c_str(), NLUTIL_COMPONENT_TAG, k_source, __LINE__);
}

enum : CDB_WYSIWYG_TYPE {
    DRAVIK_LGCELL_COMB = 9,
    DRAVIK_LGCELL_FF = 37,
    FENWYR_LGCELL_COMB = 45,
    FENWYR_LGCELL_FF = 46,
    FENWYR_LOGIC_MODULE = 62,
    OMBREL_LOGIC_MODULE = 71,
    OMBREL_LGCELL_FF = 73,
};

constexpr int k_mode_ff_bypassed = 124;
constexpr int k_mif_source_file_type = 13;
constexpr int k_source_flag_recorded = 10;
constexpr int k_source_flag_auto = 3;

CDB_WYSIWYG_TYPE type_of(const DDM_INSTANCE* inst) { return nlutil_get_wysiwyg_type(inst->get_module()); }

// Wraps one name and value in a parameter set, since the instance takes its changes as a set. The
// setters below all go through here.
void change_param(DDM_INSTANCE* inst, const std::string& name, DDM_PARAM_VALUE value) {
    DDM_PARAM_VALUES values;
    values.set(name, std::move(value));
    inst->change_params(values, 16);
}

}  // namespace

// ---------------------------------------------------------------------------
// Public operations

bool NLUTIL_ATOM_PARAM_PROCESSING::process_parameters(DDM_INSTANCE* inst) {
    // The object is reused between instances, so the verdict starts fresh here; otherwise an error
    // on an earlier instance would fail this one. Handlers clear it when they find an error.
    m_result = true;
    switch (type_of(inst)) {
    case DRAVIK_LGCELL_COMB:
        process_dravik_lgcell_comb_params(inst);
        break;
    case DRAVIK_LGCELL_FF:
    case FENWYR_LGCELL_FF:
    case OMBREL_LGCELL_FF:
        process_lgcell_ff_params(inst);
        break;
    case FENWYR_LGCELL_COMB:
        process_fenwyr_lgcell_comb_params(inst);
        break;
    case FENWYR_LOGIC_MODULE:
        process_fenwyr_logic_module_params(inst);
        break;
    case OMBREL_LOGIC_MODULE:
        process_ombrel_logic_module_params(inst);
        break;
    // A type without a handler has nothing to check and passes, because m_result is still true.
    default:
        break;
    }
    return m_result;
}

bool NLUTIL_ATOM_PARAM_PROCESSING::preprocess_parameters(DDM_INSTANCE* inst) {
    CDB_WYSIWYG_TYPE type = type_of(inst);
    // Most atoms have no hidden parameter at all: nothing to look at.
    const std::vector<WYS_PARAM_DEF>& defs = WYS_INFO::get_param_defs(type);
    if (std::none_of(defs.begin(), defs.end(), [](const WYS_PARAM_DEF& d) { return d.hidden; })) return true;
    // The verdict is kept locally and m_result is left alone. The loop does not stop at the first
    // disabled parameter, so one call reports them all.
    bool ok = true;
    for (const DDM_PARAM_HANDLE& handle : inst->get_user_param_handles()) {
        WYS_PARAM_TYPE id = WYS_INFO::get_param_type_for_string(type, handle.get_name(), 1);
        // A hidden parameter that holds its default value is accepted, as are names the type does
        // not define; only a changed value needs permission.
        if (!WYS_INFO::is_param_defined(type, id, 1) || handle.value_is_default()) continue;
        if (!WYS_INFO::get_param_hidden_flag(type, id, 1)) continue;
        // Each hidden parameter names a configuration setting that unlocks it. With that setting
        // on, the value is accepted without a message.
        if (cfg_is_on(WYS_INFO::get_param_hidden_ini_name(type, id, 1).c_str())) continue;
        ok = false;
        nlutil_post_at_instance(
            NLUTIL_MSG::ENLUTIL_ATOM_PARAM_DISABLED(handle.get_name(), nlutil_atom_instance_name(inst)), inst);
    }
    return ok;
}

bool NLUTIL_ATOM_PARAM_PROCESSING::post_process_parameters(DDM_INSTANCE* inst, CDB_SGATE_WYSIWYG* node,
                                                           HDB_NAMESPACE* cap_inst, HDB_NAMESPACE* flat_namespace) {
    // There are two ways to call this. With both namespaces it starts a new round: reset,
    // remember, copy, then the type's step. With either one null it only repeats the step, which
    // requires that an earlier call supplied the namespaces and that m_result is still true.
    if (!cap_inst || !flat_namespace) {
        PROCESSING_CHECK(m_result && m_cap_inst && m_flat_namespace);
    } else {
        m_result = true;
        m_cap_inst = cap_inst;
        m_flat_namespace = flat_namespace;
        // The copy runs before the type's step, so the step works on a node that already carries
        // the parameter texts.
        nlutil_copy_atom_params_to_node(inst, node);
    }
    run_post_process_step(inst, node);
    return m_result;
}

void NLUTIL_ATOM_PARAM_PROCESSING::run_post_process_step(DDM_INSTANCE* inst, CDB_SGATE_WYSIWYG* node) {
    // The grouping differs from process_parameters: the three flip-flop types share one check
    // there, but here FENWYR_LGCELL_FF has its own step and OMBREL_LGCELL_FF adds a mode bit to
    // the common one.
    switch (type_of(inst)) {
    case DRAVIK_LGCELL_COMB:
        post_process_dravik_lgcell_comb_params(inst, node);
        break;
    case DRAVIK_LGCELL_FF:
        post_process_lgcell_ff_params(inst, node);
        break;
    case FENWYR_LGCELL_COMB:
        post_process_fenwyr_lgcell_comb_params(inst, node);
        break;
    case FENWYR_LGCELL_FF:
        post_process_fenwyr_ff_params(inst, node);
        break;
    case FENWYR_LOGIC_MODULE:
        post_process_fenwyr_logic_module_params(inst, node);
        break;
    case OMBREL_LOGIC_MODULE:
        post_process_ombrel_logic_module_params(inst, node);
        break;
    case OMBREL_LGCELL_FF:
        post_process_lgcell_ff_params(inst, node);
        // The call stands left of && on purpose: it must run, set its mode and report a bad value
        // even when m_result is already false. With the operands swapped, an earlier failure would
        // skip it.
        m_result = set_sgate_true_false_param(inst, node, WYS_DV_FF_BYPASSED, k_mode_ff_bypassed, false) && m_result;
        break;
    default:
        break;
    }
}

void nlutil_copy_atom_params_to_node(DDM_INSTANCE* inst, CDB_SGATE_WYSIWYG* node) {
    // Only a generic node can hold parameters as text. For any other node, or a null one, the cast
    // gives null and nothing is copied.
    auto* generic = dynamic_cast<CDB_SGATE_WYSIWYG_GENERIC*>(node);
    if (!generic) return;
    CDB_WYSIWYG_TYPE type = type_of(inst);
    WYS_PARAM_HOLDER holder(type, [generic](WYS_PARAM_TYPE id, const std::string& text) {
        generic->set_param_str(id, text);
    });
    for (const DDM_PARAM_HANDLE& user : inst->get_user_param_handles()) {
        WYS_PARAM_TYPE id = WYS_INFO::get_param_type_for_string(type, user.get_name(), 1);
        // Names that the type does not define are passed over without a message; their id could
        // not be stored on the node.
        if (!WYS_INFO::is_param_defined(type, id, 1)) continue;
        DDM_PARAM_HANDLE handle = inst->get_param_handle(user.get_name(), false);
        std::optional<std::string> text = handle.get_as_string(true);
        // A parameter without a text has nothing to carry over.
        if (!handle.is_valid() || !text) continue;
        WYS_PARAM_HOLDER_RESULT param_holder_result = holder.set_param(id, *text, 0);
        // An invalid value is tolerated here and does not stop the copy. Any result other than
        // okay or invalid value is treated as an internal error.
        SYNTH_CHECK_AT(NLUTIL_COMPONENT_TAG,
                       param_holder_result == WYS_PARAM_HOLDER_RESULT_OKAY ||
                           param_holder_result == WYS_PARAM_HOLDER_RESULT_INVALID_VALUE,
                       k_source);
    }
}

// ---------------------------------------------------------------------------
// Parameter access

void NLUTIL_ATOM_PARAM_PROCESSING::set_param_int(DDM_INSTANCE* inst, WYS_PARAM_TYPE id, int value) {
    // The id is turned into the name it has for this instance's type. A negative value is stored
    // as its unsigned pattern, -1 as 4294967295, and the unsigned branch of get_param_int casts
    // back to int.
    change_param(inst, WYS_INFO::get_string_for_param_type(type_of(inst), id, 1), static_cast<unsigned>(value));
}

void NLUTIL_ATOM_PARAM_PROCESSING::set_param_uint64(DDM_INSTANCE* inst, const char* name, uint32_t value) {
    // The value is widened while still unsigned, so 4294967295 stays a positive 64-bit number and
    // does not turn into -1.
    change_param(inst, name, static_cast<int64_t>(uint64_t{value}));
}

void NLUTIL_ATOM_PARAM_PROCESSING::set_param_str(DDM_INSTANCE* inst, WYS_PARAM_TYPE id, const std::string& value) {
    change_param(inst, WYS_INFO::get_string_for_param_type(type_of(inst), id, 1), value);
}

void NLUTIL_ATOM_PARAM_PROCESSING::set_param_str(DDM_INSTANCE* inst, const char* name, const std::string& value) {
    change_param(inst, name, value);
}

int NLUTIL_ATOM_PARAM_PROCESSING::get_param_int(DDM_INSTANCE* inst, WYS_PARAM_TYPE id) {
    CDB_WYSIWYG_TYPE type = type_of(inst);
    std::string name = WYS_INFO::get_string_for_param_type(type, id, 1);
    DDM_PARAM_HANDLE handle = inst->get_param_handle(name, false);
    // A value present on the instance wins over the default. The unsigned reading is tried first,
    // then the signed one, and a value that fits neither goes to the error path, which still
    // yields a usable number.
    if (handle.is_valid()) {
        if (std::optional<unsigned> v = handle.get_as_uint()) return static_cast<int>(*v);
        if (std::optional<int> v = handle.get_as_int()) return *v;
        return get_param_int_of_bad_value(inst, id, handle);
    }
    // With no value on the instance the default depends on the kind of parameter: the integer
    // default, or the enum default if the type lists a set of valid values. A parameter with
    // neither is an internal error, and as processing_error does not return, no value is needed
    // after it.
    if (WYS_INFO::get_param_data_type(type, id, 1) == WYS_PARAM_DATA_INT)
        return static_cast<int>(WYS_INFO::get_param_default_int(type, id, 1));
    if (WYS_INFO::get_param_valid_set_size(type, id, 1) != 0) return WYS_INFO::get_param_default_enum_val(type, id, 1);
    processing_error(nlutil_safe_sprintf("Unknown parameter %s on WYSIWYG %s", name, nlutil_atom_instance_name(inst)));
}

// A value the user wrote that is no number is the user's error, not ours:
// it is reported, the result fails and the parameter's default is used.
int NLUTIL_ATOM_PARAM_PROCESSING::get_param_int_of_bad_value(DDM_INSTANCE* inst, WYS_PARAM_TYPE id,
                                                             const DDM_PARAM_HANDLE& handle) {
    CDB_WYSIWYG_TYPE type = type_of(inst);
    int def = WYS_INFO::get_param_data_type(type, id, 1) == WYS_PARAM_DATA_INT
                  ? static_cast<int>(WYS_INFO::get_param_default_int(type, id, 1))
                  : WYS_INFO::get_param_default_enum_val(type, id, 1);
    nlutil_post_at_instance(NLUTIL_MSG::ENLUTIL_ATOM_BAD_PARAM(nlutil_atom_instance_name(inst), handle.get_name(),
                                                               handle.get_as_string().value_or(""),
                                                               "an unsigned number"),
                            inst);
    // The caller gets the default and carries on, so this flag is what makes the surrounding pass
    // return false.
    m_result = false;
    return def;
}

uint32_t NLUTIL_ATOM_PARAM_PROCESSING::get_param_uint64(DDM_INSTANCE* inst, const char* name) {
    return nlutil_get_atom_param_uint(inst, name, nullptr, 0);
}

void NLUTIL_ATOM_PARAM_PROCESSING::get_param_str(DDM_INSTANCE* inst, CDB_WYSIWYG_TYPE type, const std::string& name,
                                                 WYS_PARAM_TYPE id, std::string& out) {
    DDM_PARAM_HANDLE handle = inst->get_param_handle(name, true);
    // A valid handle without a text gives an empty string, not the default. Defaults apply only
    // when the instance has no such parameter.
    if (handle.is_valid()) {
        out = handle.get_as_string(true).value_or("");
        return;
    }
    if (WYS_INFO::get_param_data_type(type, id, 1) == WYS_PARAM_DATA_INT) {
        // Integer defaults are written out as decimal text, so the caller receives a string for
        // either kind of parameter.
        out = std::to_string(WYS_INFO::get_param_default_int(type, id, 1));
        return;
    }
    out = WYS_INFO::get_param_default_str(type, id, 1);
}

void NLUTIL_ATOM_PARAM_PROCESSING::get_param_str(DDM_INSTANCE* inst, WYS_PARAM_TYPE id, std::string& out) {
    CDB_WYSIWYG_TYPE type = type_of(inst);
    get_param_str(inst, type, WYS_INFO::get_string_for_param_type(type, id, 1), id, out);
}

void NLUTIL_ATOM_PARAM_PROCESSING::get_param_str(DDM_INSTANCE* inst, const std::string& name, std::string& out) {
    CDB_WYSIWYG_TYPE type = type_of(inst);
    // The id found from the name matters only for the default; the lookup on the instance goes by
    // the name itself.
    get_param_str(inst, type, name, WYS_INFO::get_param_type_for_string(type, name, 1), out);
}

// ---------------------------------------------------------------------------
// Memory-initialisation files as design source files

void NLUTIL_ATOM_PARAM_PROCESSING::create_mif_source_file_gtn_if_needed(const std::string& path, bool record) {
    // An empty path, or the WYS_NONE word in any letter case, means that no file was named.
    if (path.empty() || gen_stricmp(path, WYS_NONE) == 0) return;
    // A file already known is left as it is, even when record is true: its date and checksum are
    // not refreshed.
    if (BASEX_SRC_FILE* existing = BASEX_DDM_WRAPPER::source_file_exists(nullptr, path, nullptr)) {
        nlutil_debug_msg(2, "%s", nlutil_safe_format("Mif source file {} already exists", existing->get_filename()).c_str());
        return;
    }
    nlutil_debug_msg(2, "%s", nlutil_safe_format("Creating mif source file {} in gtn", path).c_str());
    BASEX_SRC_FILE* src =
        BASEX_DDM_WRAPPER::create_and_add_source_file(nullptr, path, k_mif_source_file_type, "", "", "", 0);
    PROCESSING_CHECK(src);
    // Without record the file is only registered. With it, the current time and the digest of the
    // file on disk are stored as well, and the flags are set.
    if (!record) return;
    GTN_SOURCE_FILE* sf = src->get_gtn_file();
    PROCESSING_CHECK(sf);
    sf->set_property("GTN:APP:analyze_date", static_cast<uint64_t>(std::time(nullptr)));
    sf->set_checksum(FLOW_FILE_UTIL::get_instance().get_md5_digest_on_disk(path, true));
    src->set_flag(k_source_flag_recorded);
    src->set_flag(k_source_flag_auto);
}

void NLUTIL_ATOM_PARAM_PROCESSING::create_mif_source_file_hdb_if_needed(const std::string& path, bool record) {
    if (path.empty() || gen_stricmp(path, WYS_NONE) == 0) return;
    // The two namespaces are handled independently: a file already found in m_cap_inst may still
    // be added to the flat one. Both pointers come from post_process_parameters, so that must have
    // been called with namespaces before this.
    if (!m_cap_inst->find_source_file(path)) {
        HDB_SOURCE_FILE* file = m_cap_inst->create_source_file(path, HDB_SOURCE_FILE::HEX_FILE);
        file->set_flag(HDB_SOURCE_FILE::FLAG_AUTO_DISCOVERED);
        nlutil_debug_msg(2, "Creating mif source file %s in current namespace", path.c_str());
        // Date, digest and the IP flag go only to a file newly created in m_cap_inst. The entry in
        // the flat namespace gets just the auto-discovered flag.
        if (record) {
            file->set_date(static_cast<long long>(std::time(nullptr)));
            file->set_md5_digest(FLOW_FILE_UTIL::get_instance().get_md5_digest_on_disk(file, true));
            file->set_flag(HDB_SOURCE_FILE::FLAG_IP);
        }
    }
    PROCESSING_CHECK(m_flat_namespace);
    if (m_flat_namespace->find_source_file(path)) return;
    HDB_SOURCE_FILE* flat = m_flat_namespace->create_source_file(path, HDB_SOURCE_FILE::HEX_FILE);
    flat->set_flag(HDB_SOURCE_FILE::FLAG_AUTO_DISCOVERED);
    nlutil_debug_msg(2, "Creating mif source file %s in flat namespace", path.c_str());
}

HDB_INSTANCE_NAME* NLUTIL_ATOM_PARAM_PROCESSING::create_instance_name(HDB_NAMESPACE* name_space,
                                                                      const std::string& name,
                                                                      HDB_INSTANCE_NAME* parent) {
    PROCESSING_CHECK(parent);
    // The new name is created in name_space but hangs below parent, so the two must belong
    // together.
    PROCESSING_CHECK(name_space == parent->get_namespace());
    // An existing child is returned, so asking twice for the same name under one parent does not
    // create a duplicate.
    if (HDB_INSTANCE_NAME* found = parent->find_in_children(name, HDB_SCOPE_MEMBERS)) return found;
    HDB_INSTANCE_NAME* return_name = name_space->create_normal_instance_name(parent, name);
    PROCESSING_CHECK(return_name);
    return return_name;
}

// ---------------------------------------------------------------------------
// Mode bits and bit strings

bool NLUTIL_ATOM_PARAM_PROCESSING::set_sgate_on_off_param(DDM_INSTANCE* inst, CDB_SGATE_WYSIWYG* node,
                                                          const std::string& name, int bit, bool invert) {
    return set_sgate_two_value_param(inst, node, name, bit, invert, WYS_DV_ON, WYS_DV_OFF, "'on' or 'off'");
}

bool NLUTIL_ATOM_PARAM_PROCESSING::set_sgate_true_false_param(DDM_INSTANCE* inst, CDB_SGATE_WYSIWYG* node,
                                                              const std::string& name, int bit, bool invert) {
    return set_sgate_two_value_param(inst, node, name, bit, invert, WYS_DV_TRUE, WYS_DV_FALSE, "'true' or 'false'");
}

bool NLUTIL_ATOM_PARAM_PROCESSING::set_sgate_two_value_param(DDM_INSTANCE* inst, CDB_SGATE_WYSIWYG* node,
                                                             const std::string& name, int bit, bool invert,
                                                             const char* on_text, const char* off_text,
                                                             const char* expected) {
    std::string value;
    // An absent parameter counts as success and leaves the mode bit untouched.
    if (!nlutil_get_atom_param_value(inst, name.c_str(), value)) return true;
    bool is_on = gen_stricmp(value.c_str(), on_text) == 0;
    bool is_off = gen_stricmp(value.c_str(), off_text) == 0;
    if (is_on || is_off) {
        // The bit is set for the on text, or for the off text when invert is true. With invert
        // false, "off" compares false with false and sets nothing; with invert true it compares
        // false with true and sets the bit. The bit is never cleared here.
        if (is_on != invert) node->set_mode(bit);
        return true;
    }
    std::string iname = nlutil_atom_instance_name(inst);
    nlutil_post_at_instance(NLUTIL_MSG::ENLUTIL_ATOM_BAD_MODE(iname, name), inst);
    nlutil_debug_msg(2, "Illegal %s mode specified for wysiwyg '%s' primitive. Should be %s.", name.c_str(),
                     iname.c_str(), expected);
    // m_result is not changed here, so the caller has to merge the returned value into it, as
    // run_post_process_step does.
    return false;
}

bool NLUTIL_ATOM_PARAM_PROCESSING::store_bit_parameter_to_vector(DDM_INSTANCE* inst, const char* name,
                                                                 std::vector<bool>& bits) {
    std::string value;
    // When the parameter is absent, bits keeps what the caller put in it; a parameter that is
    // present replaces the contents.
    if (!nlutil_get_atom_param_value(inst, name, value)) return true;
    return nlutil_parse_bit_string(value, bits);
}

// "<w>'b<binary>", "<w>'h<hex>" or plain binary, read from the right; bit 0
// first. The 'b and 'h markers are found in either letter case.
bool nlutil_parse_bit_string(const std::string& text, std::vector<bool>& bits) {
    bits.clear();
    size_t marker = std::string::npos;
    int base = 2;
    // Testing k + 1 keeps the look-ahead inside the text and also makes an empty text skip the
    // loop. An apostrophe followed by another letter is passed over and the search goes on.
    for (size_t k = 0; k + 1 < text.size(); ++k) {
        if (text[k] != '\'') continue;
        char m = static_cast<char>(gen_tolower(text[k + 1]));
        if (m == 'b' || m == 'h') {
            marker = k + 1;
            base = m == 'b' ? 2 : 16;
            break;
        }
    }
    // Marks the first digit: in "8'hA5" the marker is at index 2 and stop is 3. The width in front
    // is not read, so the number of bits follows from the digits alone.
    size_t stop = marker == std::string::npos ? 0 : marker + 1;
    // Going from the right puts the lowest bit first. For "8'hA5" the 5 adds 1,0,1,0 and the A
    // then adds 0,1,0,1, giving eight bits; plain "110" gives 0,1,1.
    for (size_t k = text.size(); k > stop; --k) {
        char c = text[k - 1];
        int digit = hex_digit_value(c);
        // The base test also refuses a 2 in binary text. On failure, bits still holds what was
        // read to the right of the bad character, so it should be used only after a true result.
        if (digit < 0 || digit >= base) return false;
        for (int b = 0; b < (base == 2 ? 1 : 4); ++b) bits.push_back((digit >> b) & 1);
    }
    return true;
}
