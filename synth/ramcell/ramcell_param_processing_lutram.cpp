// LUT-RAM processing of the four families: the byte-enable mask width from
// the byte-enable bus, the initial contents from the memory initialisation
// file and a few RAM flags, written as parameters of the instance; then,
// on the gate node, the logical RAM name and the file as a source file.
// The families share one algorithm; the Dravik LUT-RAM differs in a few
// points, given by its family row.
#include "cfg/cfg.h"
#include "gen/gen.h"
#include "hdb/hdb.h"
#include "ramcell_param_processing.h"
#include "synth_nlutil.h"
#include "wys/wys_params.h"

namespace {

constexpr int k_byte_enable_port = 173;

enum : size_t {
    // The same numbers as in the block RAM's flags: 2 is RAMCELL_FLAG_INITIALISED and 9 is
    // RAMCELL_FLAG_OUT_CLOCK. The names speak of port B, but process_lutram stores them in port
    // A's flag parameter.
    RAM_FLAG_CONTENT_LOADED = 2,
    RAM_FLAG_PORT_B_OUT_CLOCKED = 9,
    RAM_FLAG_PORT_B_OUT_CLEAR = 21,
    RAM_FLAG_PORT_B_OUT_SCLEAR = 22,
};

// N has no use in the body. It makes each family's function a separate one with its own static, so
// two family rows with the same N would share one cached reading.
template <int N>
bool remove_gnd_switch() {
    static const CFG_CACHED_SWITCH on("cdb_sgate_lutram_remove_gnd", false);
    return on;
}
template <int N>
bool debug_switch() {
    static const CFG_CACHED_SWITCH on("cdb_sgate_lutram_debug");
    return on;
}

}  // namespace

// What sets one family's LUT-RAM apart. Each family caches its own switch
// readings on its first call.
struct RAMCELL_LUTRAM_FAMILY {
    const char* trace_name;
    bool dravik;
    bool (*remove_gnd)();
    bool (*debug)();
};

namespace {

const RAMCELL_LUTRAM_FAMILY k_tessin{"RAMCELL_PARAM_PROCESSING::visit_tessin_lutram", false, remove_gnd_switch<0>, debug_switch<0>};
const RAMCELL_LUTRAM_FAMILY k_ombrel{"RAMCELL_PARAM_PROCESSING::visit_ombrel_lutram", false, remove_gnd_switch<1>, debug_switch<1>};
const RAMCELL_LUTRAM_FAMILY k_fenwyr{"RAMCELL_PARAM_PROCESSING::visit_fenwyr_lutram", false, remove_gnd_switch<2>, debug_switch<2>};
const RAMCELL_LUTRAM_FAMILY k_dravik{"RAMCELL_PARAM_PROCESSING::visit_dravik_lutram", true, remove_gnd_switch<3>, debug_switch<3>};

// The text goes through "%s" and not in as the format, so a percent sign in a port name is printed
// as it stands. Callers build the text even when on is false; only the output is held back.
void trace(const RAMCELL_LUTRAM_FAMILY& f, bool on, int line, const std::string& text) {
    if (on) ramcell_debug_msg(2, "%s", ramcell_safe_sprintf("%s L%d: %s", f.trace_name, line, text).c_str());
}

// Counts over the byte-enable bus: connected ports, and those of them not
// on the power net.
struct BYTE_ENABLE_COUNTS {
    unsigned connected = 0;
    unsigned live_or_gnd = 0;
};

// Walks the whole bus, whatever port it starts from. With two enables on live nets, one on ground
// and one on power, connected is 4 and live_or_gnd is 3, which leaves 1 on power for the caller.
// Ports without a net count in neither.
BYTE_ENABLE_COUNTS count_byte_enables(DDM_INSTANCE* inst) {
    BYTE_ENABLE_COUNTS c;
    DDM_INST_PORT* first = nlutil_get_iport_by_type(inst->get_module(), inst, DB_INPUT_PORT_TYPE(k_byte_enable_port), 0);
    DDM_PORT_BUS* bus = first->get_port()->get_bus();
    // A port outside any bus becomes a list of one, so the loops below need no separate case.
    std::vector<DDM_PORT*> ports = bus ? bus->iter_ports() : std::vector<DDM_PORT*>{first->get_port()};
    for (DDM_PORT* port : ports) {
        DDM_INST_PORT* p = inst->get_inst_port_for_port(port);
        if (p && p->get_net()) ++c.connected;
    }
    for (DDM_PORT* port : ports) {
        DDM_INST_PORT* p = inst->get_inst_port_for_port(port);
        if (p && p->get_net() && !p->get_net()->is_power()) ++c.live_or_gnd;
    }
    return c;
}

// The constant a port reads after its inversion: 0, 1, or -1 when none.
int constant_of(DDM_INST_PORT* p) {
    // Three results are needed because a live input must differ from a constant 0: the caller
    // always acts on 1, on 0 only with its switch, and on -1 not at all.
    bool value = false;
    if (!nlutil_is_const(p, &value)) return -1;
    return value ? 1 : 0;
}

}  // namespace

// ---------------------------------------------------------------------------

void RAMCELL_PARAM_PROCESSING::visit_tessin_lutram(DDM_INSTANCE* inst) { process_lutram(inst, k_tessin); }
void RAMCELL_PARAM_PROCESSING::visit_ombrel_lutram(DDM_INSTANCE* inst) { process_lutram(inst, k_ombrel); }
void RAMCELL_PARAM_PROCESSING::visit_fenwyr_lutram(DDM_INSTANCE* inst) { process_lutram(inst, k_fenwyr); }
void RAMCELL_PARAM_PROCESSING::visit_dravik_lutram(DDM_INSTANCE* inst) { process_lutram(inst, k_dravik); }
void RAMCELL_PARAM_PROCESSING::post_visit_tessin_lutram(DDM_INSTANCE* inst, CDB_SGATE_WYSIWYG* node) {
    post_process_lutram(inst, node);
}
void RAMCELL_PARAM_PROCESSING::post_visit_ombrel_lutram(DDM_INSTANCE* inst, CDB_SGATE_WYSIWYG* node) {
    post_process_lutram(inst, node);
}
void RAMCELL_PARAM_PROCESSING::post_visit_fenwyr_lutram(DDM_INSTANCE* inst, CDB_SGATE_WYSIWYG* node) {
    post_process_lutram(inst, node);
}
void RAMCELL_PARAM_PROCESSING::post_visit_dravik_lutram(DDM_INSTANCE* inst, CDB_SGATE_WYSIWYG* node) {
    post_process_lutram(inst, node);
}

// Runs before post_process_lutram on the same instance, which reads the file name and the flag
// text left here. The flags are gathered locally and written once at the end.
void RAMCELL_PARAM_PROCESSING::process_lutram(DDM_INSTANCE* inst, const RAMCELL_LUTRAM_FAMILY& f) {
    SYNTH_CHECK_AT(RAMCELL_COMPONENT_TAG, inst != nullptr, "synth/ramcell/ramcell_param_processing_lutram");
    set_byte_enable_mask_width(inst, f);
    RUSK_BOOL_VECTOR flags(RAMCELL_RAM_FLAG_COUNT);
    // Records whether the file was really read, not merely named. Post-processing uses it to
    // choose which file name to register.
    if (load_lutram_content(inst)) flags.set(RAM_FLAG_CONTENT_LOADED);

    std::string clock, clear;
    get_param_str(inst, WYS_PARAM_PORT_B_DATA_OUT_CLOCK, clock);
    get_param_str(inst, WYS_PARAM_PORT_B_DATA_OUT_CLEAR, clear);
    // Any text other than WYS_DV_NONE counts as a clock. Which clock it is does not matter here,
    // as there is one flag for both.
    if (gen_stricmp(clock.c_str(), WYS_DV_NONE) != 0) flags.set(RAM_FLAG_PORT_B_OUT_CLOCKED);
    if (gen_stricmp(clear.c_str(), WYS_DV_NONE) != 0) {
        // For Dravik any clear other than none sets 21. The other families tell the two kinds
        // apart, and a text that is neither leaves both flags unset.
        if (f.dravik || gen_stricmp(clear.c_str(), WYS_MORWEN_CLEAR) == 0)
            flags.set(RAM_FLAG_PORT_B_OUT_CLEAR);
        else if (gen_stricmp(clear.c_str(), WYS_MORWEN_SCLEAR) == 0)
            flags.set(RAM_FLAG_PORT_B_OUT_SCLEAR);
    }
    // Port B's output flags travel in port A's flag text along with the content flag, so a reader
    // of this parameter finds both ports' facts in one place.
    set_param_str(inst, WYS_PARAM_PORT_A_RAM_FLAGS, ramcell_ram_flags_to_text(flags));
}

// Writes the mask width parameter in steps, the last write being the one that counts: first the
// number of enables not on power, then another value if the loop meets a constant enable.
void RAMCELL_PARAM_PROCESSING::set_byte_enable_mask_width(DDM_INSTANCE* inst, const RAMCELL_LUTRAM_FAMILY& f) {
    BYTE_ENABLE_COUNTS c = count_byte_enables(inst);
    // Cannot go below zero, because live_or_gnd counts a part of the connected ports.
    const unsigned power = c.connected - c.live_or_gnd;
    // Has to be read before the writes below, which put the computed width into this same
    // parameter. The value is used for tracing only.
    const int user_setting = f.dravik ? 0 : get_param_int(inst, WYS_PARAM_BYTE_ENA_MASK_WIDTH_ENUM);
    const bool remove_gnd = f.remove_gnd();
    const bool on = f.debug();
    trace(f, on, __LINE__, ramcell_safe_sprintf("byte_ena_mask_wys_connected_port_count = %d", c.connected));
    trace(f, on, __LINE__, ramcell_safe_sprintf("byte_ena_mask_live_or_gnd_connected_port_count = %d", c.live_or_gnd));
    if (!f.dravik) {
        trace(f, on, __LINE__, ramcell_safe_sprintf("byte_ena_mask_vcc_port_count = %d", power));
        trace(f, on, __LINE__, ramcell_safe_sprintf("byte_ena_mask_user_setting = %d", user_setting));
    }
    // With no enable connected the width is 0 and there are no constants to look for.
    if (c.connected == 0) {
        set_param_int(inst, WYS_PARAM_BYTE_ENA_MASK_WIDTH_ENUM, 0);
        trace(f, on, __LINE__, "set WYS_PARAM_BYTE_ENA_MASK_WIDTH_ENUM to 0");
        return;
    }
    // Stands as the result when the loop finds no constant to act on. With the bus of two live,
    // one ground and one power enable this is 3.
    set_param_int(inst, WYS_PARAM_BYTE_ENA_MASK_WIDTH_ENUM, static_cast<int>(c.live_or_gnd));
    trace(f, on, __LINE__,
          ramcell_safe_sprintf("set WYS_PARAM_BYTE_ENA_MASK_WIDTH_ENUM to byte_ena_mask_live_or_gnd_connected_port_count = %d",
                              c.live_or_gnd));
    const std::string type_name = WYS_INFO::get_port_type_name(k_byte_enable_port);
    for (unsigned i = 0; i < c.connected; ++i) {
        DDM_INST_PORT* p = nlutil_get_iport_by_type(inst->get_module(), inst, DB_INPUT_PORT_TYPE(k_byte_enable_port),
                                                    static_cast<unsigned short>(i));
        if (!p) continue;
        std::string port_text = ramcell_safe_sprintf("i = %lld, [%s].Port Type = %s", static_cast<long long>(i),
                                                    p->get_name(DDM_NAME_STYLE()), type_name);
        trace(f, on, __LINE__, port_text);
        int constant = constant_of(p);
        // A constant 1 is always acted on, a constant 0 only with the family's switch on. The
        // value is taken after the port's inversion, so an inverted ground counts as 1 here
        // although count_byte_enables puts it among the ports not on power.
        if (!(constant == 1 || (remove_gnd && constant == 0))) continue;
        // Both branches write a value fixed before the loop, so several constants leave the same
        // width as one. Only Dravik also takes the port off its net.
        if (f.dravik) {
            p->disconnect();
            set_param_int(inst, WYS_PARAM_BYTE_ENA_MASK_WIDTH_ENUM, 0);
        } else {
            set_param_int(inst, WYS_PARAM_BYTE_ENA_MASK_WIDTH_ENUM, static_cast<int>(power));
        }
        trace(f, on, __LINE__, port_text + ", remove_unordered_fanin_term");
        if (f.dravik)
            trace(f, on, __LINE__, "set WYS_PARAM_BYTE_ENA_MASK_WIDTH_ENUM to 0");
        else
            trace(f, on, __LINE__,
                  ramcell_safe_sprintf("set WYS_PARAM_BYTE_ENA_MASK_WIDTH_ENUM to byte_ena_mask_vcc_port_count = %d",
                                      power));
    }
}

// Returns true only when the file was read into the content. The content parameter is written in
// every case, so later steps find one of the right size even when no file is named or the load
// fails.
bool RAMCELL_PARAM_PROCESSING::load_lutram_content(DDM_INSTANCE* inst) {
    std::string file;
    get_param_str(inst, WYS_PARAM_INIT_FILE, file);
    if (file.empty()) {
        file = WYS_DV_NONE;
        // The replacement is stored, not just used here, because post_process_lutram compares the
        // stored name with WYS_DV_NONE to learn that there is no file.
        set_param_str(inst, WYS_PARAM_INIT_FILE, file);
    }
    const uint32_t first = static_cast<uint32_t>(get_param_int(inst, WYS_PARAM_FIRST_ADDRESS));
    const uint32_t last = static_cast<uint32_t>(get_param_int(inst, WYS_PARAM_LAST_ADDRESS));
    const uint32_t data_width = static_cast<uint32_t>(get_param_int(inst, WYS_PARAM_DATA_WIDTH));
    const uint32_t first_bit = static_cast<uint32_t>(get_param_int(inst, WYS_PARAM_FIRST_BIT_NUMBER));
    const uint32_t depth = static_cast<uint32_t>(get_param_int(inst, WYS_PARAM_LOGICAL_RAM_DEPTH));
    const uint32_t width = static_cast<uint32_t>(get_param_int(inst, WYS_PARAM_LOGICAL_RAM_WIDTH));
    // Sized in 64 bits: a backwards range is empty, a huge one does not wrap.
    const uint64_t addresses = last >= first ? uint64_t{last} - first + 1 : 0;
    // One bit for each data bit of each address: first 0, last 31 and a data width of 8 give 32
    // addresses and 256 bits. First 5 and last 4 give no addresses and an empty vector.
    RUSK_BOOL_VECTOR content(static_cast<size_t>(addresses * data_width));

    bool loaded = false;
    if (gen_stricmp(file.c_str(), WYS_DV_NONE) != 0) {
        std::string resolved;
        loaded = set_ram_content(&content, file.c_str(), first, last, first_bit, depth, width, inst, data_width, 1, 1,
                                 false, false, &resolved);
        // A loaded file is registered under the name the load resolved it to. After a failed load
        // resolved is not relied on, and the name as given is passed on with loaded false.
        create_mif_source_file_gtn_if_needed(loaded ? resolved : file, loaded);
    }
    set_param_str(inst, WYS_PARAM_MEM_INIT_CONTENT, content.to_string());
    return loaded;
}

void RAMCELL_PARAM_PROCESSING::post_process_lutram(DDM_INSTANCE* inst, CDB_SGATE_WYSIWYG* node) {
    // Comes before the file is looked at, because a RAM without a file returns early and must
    // still get its name bound.
    bind_logical_ram_name(inst, node);
    std::string file;
    get_param_str(inst, WYS_PARAM_INIT_FILE, file);
    if (gen_stricmp(file.c_str(), WYS_DV_NONE) == 0) return;
    std::string flag_text;
    get_param_str(inst, WYS_PARAM_PORT_A_RAM_FLAGS, flag_text);
    // The flag that process_lutram set from the result of the load; without that earlier step
    // there is nothing here to tell a read file from one merely named.
    const bool loaded = ramcell_ram_flags_from_text(flag_text).test(RAM_FLAG_CONTENT_LOADED);
    if (loaded) {
        DDM_PARAM_HANDLE mif = inst->get_param_handle("mif_file", false);
        // A loaded memory always carries its resolved file; without it the
        // name the user gave is registered.
        if (mif.is_valid()) file = mif.get_as_string(true).value_or(file);
    }
    create_mif_source_file_hdb_if_needed(file, loaded);
}

// Serves the block RAMs too, through post_process_ram_block. It finds or creates the RAM's name
// beside the node's own, under the same parent, marks it as a memory and gives the node its id.
void RAMCELL_PARAM_PROCESSING::bind_logical_ram_name(DDM_INSTANCE* inst, CDB_SGATE_WYSIWYG* node) {
    std::string name;
    get_param_str(inst, WYS_PARAM_LOGICAL_RAM_NAME, name);
    if (name.empty()) return;
    // Tested after the empty name, so a RAM without a logical name passes through a parallel run
    // without a report.
    if (cdb_sgate_synthesis_is_running_in_parallel())
        MSG_INTERNAL_ERROR::report("Hopefully this doesn't need to run in parallel", RAMCELL_COMPONENT_TAG,
                                   "synth/ramcell/ramcell_param_processing_lutram", __LINE__);
    // Only the last part of the path is bound, since the search below looks among the children of
    // one parent: "top|u1:mem" is looked up as "mem".
    size_t cut = name.find_last_of(":|");
    if (cut != std::string::npos) name = name.substr(cut + 1);
    HDB_INSTANCE_NAME* own = node->get_instance_name();
    // A node without a name of its own has no parent to search. The name is then created with a
    // null parent.
    HDB_INSTANCE_NAME* parent = own ? own->get_parent() : nullptr;
    HDB_INSTANCE_NAME* bound = parent ? parent->find_in_children(name, HDB_SCOPE_MEMBERS) : nullptr;
    // A name already present under the parent is taken over instead of made anew, so nodes that
    // share a parent and a logical RAM name end up with the same id.
    if (!bound) bound = create_instance_name(m_cap_inst, name, parent);
    if (!bound) {
        // Traced before the error is reported, as the report's fixed text does not say which name
        // failed.
        ramcell_trace_bad_ram_name(name);
        MSG_INTERNAL_ERROR::report("Invalid logical RAM name", RAMCELL_COMPONENT_TAG,
                                   "synth/ramcell/ramcell_param_processing_lutram", __LINE__);
    }
    bound->set_flag(HDB_INSTANCE_NAME_FLAG_MEMORY);
    bound->set_flag(HDB_INSTANCE_NAME_FLAG_VISITED);
    node->set_param_int(WYS_PARAM_LOGICAL_RAM_NAME_ID, bound->get_id());
}
