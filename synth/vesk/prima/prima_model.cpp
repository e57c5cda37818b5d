// The model sorter: which of the eight model kinds an instance is, and the
// operations several actions share.
#include <cstring>

#include "gtn/gtn.h"
#include "msg/msg.h"
#include "prima/prima.h"
#include "sgate/sgate.h"
#include "stage/vesk_utils.h"

namespace {

// Gives a leaf instance its model kind from its gate type, and for operators and cells also from
// the sub type or module name. prima_dispatch sorts an instance and hands it, with that kind, to
// the expand, atomify or go action. prima_find_unsupported_instance makes the same choice ahead of
// time and returns a finding where sorting would stop with an internal error. The LUT mask writer
// and reader share one byte layout and must change together.
const char* const k_action_names[] = {"PRIMA Expand (", "PRIMA Atomify (", "PRIMA GO ("};

}  // namespace

void prima_debug_line(const std::string& text) {
    if (!MSG_D::debug_messages_enabled()) return;
    std::string line = text;
    if (!line.empty() && line.back() == '\n') line.pop_back();
    // The text goes in as an argument to %s, so a percent sign in an instance name is not read as
    // a format.
    vesk_debug_msg(2, "%s", line.c_str());
}

const char* prima_model_display_name(PRIMA_MODEL_KIND kind) {
    switch (kind) {
    case PRIMA_MODEL_KIND::ADDER: return "Adder";
    case PRIMA_MODEL_KIND::BUFFER: return "Buffer";
    case PRIMA_MODEL_KIND::COMBINATORIAL: return "Combinatorial";
    case PRIMA_MODEL_KIND::D_FLIP_FLOP: return "D Flip-Flop";
    case PRIMA_MODEL_KIND::FF: return "FF";
    case PRIMA_MODEL_KIND::LGCELL_COMB: return "LGCELL_COMB";
    case PRIMA_MODEL_KIND::MULTIPLEXOR: return "Multiplexor";
    case PRIMA_MODEL_KIND::SELECTOR: return "Selector";
    }
    return "?";
}

PRIMA_MODEL_KIND prima_sort_instance(const DNA_DDM_ADAPTER& adapter, const DDM_INSTANCE* inst) {
    const DDM_MODULE* module = inst->get_module();
    int type = gtn_get_sgate_type(module);
    switch (type) {
    case CDB_SGATE_BUFFER_ENUM: return PRIMA_MODEL_KIND::BUFFER;
    case CDB_SGATE_COMB_ENUM: return PRIMA_MODEL_KIND::COMBINATORIAL;
    case CDB_SGATE_DFF_ENUM: return PRIMA_MODEL_KIND::D_FLIP_FLOP;
    case CDB_SGATE_MUX_ENUM: return PRIMA_MODEL_KIND::MULTIPLEXOR;
    case CDB_SGATE_OPERATOR_ENUM: {
        int sub = gtn_has_sgate_sub_type(module) ? gtn_get_sgate_sub_type(module) : 0;
        if (sub == CDB_OPER_ADDITION) return PRIMA_MODEL_KIND::ADDER;
        if (sub == CDB_OPER_MUX) return PRIMA_MODEL_KIND::MULTIPLEXOR;
        if (sub == CDB_OPER_SELECTOR) return PRIMA_MODEL_KIND::SELECTOR;
        VESK_INTERNAL_ERROR(vesk_safe_sprintf("Unsupported operator type %d %s", sub, "?"));
    }
    case CDB_SGATE_WYSIWYG_ENUM:
    case CDB_SGATE_COMPONENT_ENUM: {
        std::string name = adapter.get_module_name(inst);
        // The adapter's names carry the MODULE: prefix, so the constants need it too; a bare
        // module name would not match.
        if (name == std::string("MODULE:") + DNA_LGCELL_COMB_MODULE) return PRIMA_MODEL_KIND::LGCELL_COMB;
        if (name == std::string("MODULE:") + DNA_FF_MODULE) return PRIMA_MODEL_KIND::FF;
        VESK_INTERNAL_ERROR(vesk_safe_sprintf("Unsupported component type %s ", name.c_str()));
    }
    default: VESK_INTERNAL_ERROR(vesk_safe_sprintf("Unsupported node type %d %s ", type, "?"));
    }
}

// Returns the place as parent|instance and the reason for the first unsupported leaf. An empty
// pair means none was found; a finding's place holds at least the bar, so callers can test it for
// emptiness.
std::pair<std::string, std::string> prima_find_unsupported_instance(const DDM_DB& db) {
    DNA_DDM_ADAPTER adapter(PRIMA_DEVICE_FAMILY);
    const std::string lgcell = std::string("MODULE:") + DNA_LGCELL_COMB_MODULE;
    const std::string ff = std::string("MODULE:") + DNA_FF_MODULE;
    for (const DDM_INSTANCE* inst : prima_leaf_instances(db)) {
        const DDM_MODULE* module = inst->get_module();
        int type = gtn_get_sgate_type(module);
        int sub = gtn_has_sgate_sub_type(module) ? gtn_get_sgate_sub_type(module) : 0;
        std::string where = inst->get_parent()->get_name() + "|" + inst->get_name();
        switch (type) {
        case CDB_SGATE_BUFFER_ENUM:
        case CDB_SGATE_DFF_ENUM:
        case CDB_SGATE_MUX_ENUM: continue;
        case CDB_SGATE_COMB_ENUM:
            // Stricter than the sorter, which takes a COMB gate of any sub type: kinds numbered
            // above CDB_COMB_XOR and inverted gates are turned away here. The test relies on the
            // numeric order of the kinds.
            if (sub > CDB_COMB_XOR) return {where, "a gate of kind " + std::to_string(sub)};
            if (inst->has_property("GTN:APP:is_inverted")) return {where, "an inverted gate"};
            continue;
        case CDB_SGATE_OPERATOR_ENUM:
            if (sub == CDB_OPER_ADDITION || sub == CDB_OPER_MUX || sub == CDB_OPER_SELECTOR) continue;
            return {where, "an operator of kind " + std::to_string(sub)};
        case CDB_SGATE_WYSIWYG_ENUM:
        case CDB_SGATE_COMPONENT_ENUM: {
            std::string name = adapter.get_module_name(inst);
            if (name == lgcell || name == ff) continue;
            return {where, "a cell of module " + module->get_name()};
        }
        default: return {where, "a node of gate type " + std::to_string(type)};
        }
    }
    return {};
}

void prima_dispatch(const PRIMA_MODEL_CONTEXT& context, PRIMA_ACTION action, DDM_INSTANCE* inst) {
    PRIMA_MODEL_KIND kind = prima_sort_instance(*context.adapter, inst);
    PRIMA_MODEL model{*context.adapter, context.settings, context.scene};
    // k_action_names is indexed by the action's numeric value, so its entries must stand in the
    // order of PRIMA_ACTION. Checking here saves building the string when debug messages are off.
    if (MSG_D::debug_messages_enabled())
        prima_debug_line(std::string(k_action_names[static_cast<int>(action)]) + prima_model_display_name(kind) +
                         ")  => " + inst->get_name());
    switch (action) {
    case PRIMA_ACTION::EXPAND: return prima_expand_instance(model, kind, inst);
    case PRIMA_ACTION::ATOMIFY: return prima_atomify_instance(model, kind, inst);
    case PRIMA_ACTION::GO: return prism_go_instance(model, kind, inst);
    }
}

// The target must have no net yet. A null or unconnected source leaves it unconnected, and the
// source is not disconnected here.
void prima_move_output(const DDM_INST_PORT* from, DDM_INST_PORT* to) {
    VESK_ASSERT(!to->get_net());
    if (from && from->get_net()) to->connect(from->get_net());
}

void prima_set_lut_mask(DDM_INSTANCE* inst, const CDB_LUTMASK& mask, int num_inputs) {
    DDM_APP_DATA data;
    data.bytes.resize(LUTMASK_VALUE_SIZE + LUTMASK_NINPUTS_SIZE);
    // The table of num_inputs inputs: its low 2^num_inputs bits.
    uint64_t value = mask.imask();
    // With 2 inputs, 1 << 2 gives 4 and the mask is 0xF; with 0 inputs one bit stays. Six inputs
    // use all 64 bits and must skip this, since shifting a 64-bit value by 64 is undefined.
    if (num_inputs >= 0 && num_inputs < 6) value &= (uint64_t{1} << (1u << num_inputs)) - 1;
    int32_t count = num_inputs;
    std::memcpy(data.bytes.data(), &value, LUTMASK_VALUE_SIZE);
    std::memcpy(data.bytes.data() + LUTMASK_VALUE_SIZE, &count, LUTMASK_NINPUTS_SIZE);
    inst->set_property(PRIMA_LUTMASK_PROPERTY, std::move(data));
}

// The pair holds the input count first, although the bytes hold the table first. A missing
// property fails the assertion, and a property of another type makes std::get throw.
std::pair<int, uint64_t> prima_read_lut_mask(const DDM_INSTANCE* inst) {
    const DDM_PROP_VALUE* prop = inst->find_property_ptr(PRIMA_LUTMASK_PROPERTY);
    VESK_ASSERT(prop != nullptr);
    const auto& data = std::get<DDM_APP_DATA>(*prop);
    uint64_t value = 0;
    int32_t count = 0;
    if (data.bytes.size() < LUTMASK_VALUE_SIZE)
        VESK_INTERNAL_ERROR("memmove_s( &value, LUTMASK_VALUE_SIZE, app_data.data, LUTMASK_VALUE_SIZE ) == 0");
    std::memcpy(&value, data.bytes.data(), LUTMASK_VALUE_SIZE);
    if (data.bytes.size() < LUTMASK_VALUE_SIZE + LUTMASK_NINPUTS_SIZE)
        VESK_INTERNAL_ERROR(
            "memmove_s( &num_inputs, LUTMASK_NINPUTS_SIZE, app_data.data + LUTMASK_VALUE_SIZE, LUTMASK_NINPUTS_SIZE) == 0");
    std::memcpy(&count, data.bytes.data() + LUTMASK_VALUE_SIZE, LUTMASK_NINPUTS_SIZE);
    return {count, value};
}

// The list is a snapshot in module order, so a pass can alter modules while walking it. It does
// not follow later changes: take it again after a pass adds or removes instances.
std::vector<DDM_INSTANCE*> prima_leaf_instances(const DDM_DB& db) {
    std::vector<DDM_INSTANCE*> out;
    for (DDM_MODULE* m : db.iter_modules())
        for (DDM_INSTANCE* inst : m->iter_instances())
            if (inst->is_leaf()) out.push_back(inst);
    return out;
}
