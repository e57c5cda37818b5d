// Block-RAM processing of the Fenwyr family. Parameters are read by name;
// processing derives the RAM flags, the initial contents and the trimmed
// buses as the Ombrel block RAM does, and post-processing fills the RAM
// block node through its own setters. The Dravik block RAM shares the two
// routines here with its own flag rules.
#include "cfg/cfg.h"
#include "ramcell_param_processing.h"
#include "synth_nlutil.h"
#include "wys/wys_params.h"

namespace {

std::string named(DDM_INSTANCE* inst, const char* name, const char* def) {
    return nlutil_get_atom_string_parameter(inst, name, def);
}
// A parameter known by number, read under its name for the WYSIWYG type.
std::string numbered(DDM_INSTANCE* inst, CDB_WYSIWYG_TYPE type, WYS_PARAM_TYPE id, const char* def) {
    return named(inst, WYS_INFO::get_string_for_param_type(type, id, 1).c_str(), def);
}
unsigned number(DDM_INSTANCE* inst, const char* name, unsigned def = 0) {
    return nlutil_get_atom_param_uint(inst, name, "", def);
}

// The used flag alone means clock 0, and both flags mean clock 1. This is the pair that
// ramcell_b20k_on_clock tests further down, so the two must keep the same meaning.
std::vector<RAMCELL_VALUE_FLAGS> clock_rows(size_t used, size_t clock1) {
    return {{WYS_DV_CLOCK0, {used}}, {WYS_DV_CLOCK1, {used, clock1}}};
}

// Works from the parameters alone and only sets flags. The mode comes first because flag 77
// depends on it, and the clock flags come before the clock enables, which are accepted only for
// registers that use the clock in question.
void fenwyr_flags(DDM_INSTANCE* inst, RAMCELL_B20K_FLAGS& f) {
    const std::string mode = named(inst, WYS_DV_OPERATION_MODE, "");
    if (ramcell_text_is(mode, WYS_DV_EC_MODE_VALUE_ROM)) f.a.set(RAMCELL_FLAG_ROM);
    if (ramcell_text_is(mode, WYS_DV_EC_MODE_VALUE_DUAL_PORT)) f.set_both(RAMCELL_FLAG_DUAL_PORT);
    if (ramcell_text_is(mode, WYS_MORWEN_EC_MODE_VALUE_BIDIR_DUAL_PORT)) f.set_both(RAMCELL_FLAG_BIDIR_DUAL_PORT);
    if (ramcell_text_is(mode, WYS_MORWEN_EC_MODE_VALUE_QUAD_PORT)) f.set_both(RAMCELL_FLAG_QUAD_PORT);
    // Testing port A is enough, because the quad-port flag is set on both ports together. Every
    // other mode, ROM or an unknown text included, gives 77 to both ports.
    if (!f.a.test(RAMCELL_FLAG_QUAD_PORT)) f.set_both(77);
    f.a.set(RAMCELL_FLAG_DATA_IN_CLOCK);
    f.a.set(RAMCELL_FLAG_ADDRESS_CLOCK);
    // The value picks the kind of clear here, 21 for ACLR and 22 for SCLR, where the Dravik rules
    // pick between two clear signals.
    auto clear_rows = std::vector<RAMCELL_VALUE_FLAGS>{{WYS_DV_ACLR, {21}}, {WYS_DV_SCLR, {22}}};
    ramcell_set_flags_for_value(named(inst, WYS_MORWEN_EC_PORT_A_DATA_OUT_CLOCK, WYS_NONE), clock_rows(9, 27), f.a);
    ramcell_set_flags_for_value(named(inst, WYS_MORWEN_EC_PORT_A_DATA_OUT_CLEAR, WYS_NONE), clear_rows, f.a);
    ramcell_set_flags_for_value(named(inst, WYS_MORWEN_EC_PORT_B_DATA_IN_CLOCK, WYS_NONE), clock_rows(8, 45), f.b);
    ramcell_set_flags_for_value(named(inst, WYS_KEB_EC_PORT_B_ADDRESS_CLOCK, WYS_NONE), clock_rows(11, 25), f.b);
    ramcell_set_flags_for_value(named(inst, WYS_MORWEN_EC_PORT_B_DATA_OUT_CLOCK, WYS_NONE), clock_rows(9, 27), f.b);
    ramcell_set_flags_for_value(named(inst, WYS_MORWEN_EC_PORT_B_DATA_OUT_CLEAR, WYS_NONE), clear_rows, f.b);

    const CDB_WYSIWYG_TYPE type = ramcell_get_instance_wysiwyg_type(inst);
    auto enable_is = [&](WYS_PARAM_TYPE id, const char* value) {
        return ramcell_text_is(numbered(inst, type, id, ""), value);
    };
    if (enable_is(WYS_PARAM_CLK0_INPUT_CLOCK_ENABLE, WYS_FENWYR_CLOCK_ENA0)) {
        // Port A needs no test: its address clock flag 11 is set above and it has no clock 1 flag
        // for the address. Port B's address register may be unused or on clock 1, so it is tested.
        f.a.set(67);
        if (ramcell_b20k_on_clock(f.b, 11, 25, false)) f.b.set(67);
    }
    if (enable_is(WYS_PARAM_CLK0_OUTPUT_CLOCK_ENABLE, WYS_FENWYR_CLOCK_ENA0)) {
        if (ramcell_b20k_on_clock(f.a, 9, 27, false)) f.a.set(75);
        if (ramcell_b20k_on_clock(f.b, 9, 27, false)) f.b.set(75);
    }
    // Only port B can have its address on clock 1, so port A has no case here.
    if (enable_is(WYS_PARAM_CLK1_INPUT_CLOCK_ENABLE, WYS_FENWYR_CLOCK_ENA1) && ramcell_b20k_on_clock(f.b, 11, 25, true))
        f.b.set(68);
    if (enable_is(WYS_PARAM_CLK1_OUTPUT_CLOCK_ENABLE, WYS_FENWYR_CLOCK_ENA1)) {
        if (ramcell_b20k_on_clock(f.a, 9, 27, true)) f.a.set(76);
        if (ramcell_b20k_on_clock(f.b, 9, 27, true)) f.b.set(76);
    }
    if (ramcell_text_is(named(inst, WYS_KEB_EC_POWER_UP_UNINITIALIZED, WYS_FALSE), WYS_TRUE)) f.a.set(66);
}

// The widths a port's buses are trimmed to and its node records.
struct PORT_WIDTHS {
    unsigned data = 0;
    unsigned address = 0;
    unsigned byte_enable = 0;
};

PORT_WIDTHS port_a_widths(DDM_INSTANCE* inst) {
    PORT_WIDTHS w;
    w.data = number(inst, WYS_KEB_EC_PORT_A_DATA_WIDTH);
    // A range of a single address needs no address bits, so the width stays 0 and processing trims
    // the whole address bus. First 0 and last 0 give 0; first 0 and last 255 give the width
    // parameter, such as 8.
    if (number(inst, WYS_KEB_EC_PORT_A_FIRST_ADDRESS) != number(inst, WYS_KEB_EC_PORT_A_LAST_ADDRESS))
        w.address = number(inst, WYS_KEB_EC_PORT_A_ADDRESS_WIDTH);
    // The width parameter counts only when at least one byte enable has a net; otherwise the width
    // stays 0 whatever the parameter says.
    if (ramcell_count_connected_bus_ports(inst, RAMCELL_B20K_PORT_A_BYTE_ENABLE) > 0)
        w.byte_enable = number(inst, WYS_KEB_EC_PORT_A_BYTEENA_WIDTH);
    return w;
}

// Port B's widths. Fenwyr: port B has data only in the dual modes (as port
// A's flags say); Dravik: always, and quad port is no dual mode of its own.
PORT_WIDTHS port_b_widths(DDM_INSTANCE* inst, const RAMCELL_B20K_FLAGS& f, bool dravik) {
    auto dual = [&](const RUSK_BOOL_VECTOR& p) {
        return dravik ? p.test(RAMCELL_FLAG_DUAL_PORT) || p.test(RAMCELL_FLAG_BIDIR_DUAL_PORT)
                      : RAMCELL_B20K_FLAGS::dual(p);
    };
    PORT_WIDTHS w;
    // The data width goes by port A's flags, the address and byte-enable widths below by port B's.
    // The derived mode flags are set on both ports together, so the two tests agree for them.
    if (dravik || dual(f.a)) w.data = number(inst, WYS_KEB_EC_PORT_B_DATA_WIDTH);
    // Outside the dual modes the address and byte-enable widths stay 0, and process_named_b20k
    // then trims both of these port B buses down to nothing.
    if (!dual(f.b)) return w;
    if (number(inst, WYS_KEB_EC_PORT_B_FIRST_ADDRESS) != number(inst, WYS_KEB_EC_PORT_B_LAST_ADDRESS))
        w.address = number(inst, WYS_KEB_EC_PORT_B_ADDRESS_WIDTH);
    if (ramcell_count_connected_bus_ports(inst, RAMCELL_B20K_PORT_B_BYTE_ENABLE) > 0)
        w.byte_enable = number(inst, WYS_KEB_EC_PORT_B_BYTEENA_WIDTH);
    return w;
}

// A layout named by the parameter wins. Without one, dual-port mode means port B and all other
// modes, bidirectional and quad port included, mean port A. post_process_ram_block repeats this
// choice from the mode text, so a change here has to be made there too.
bool layout_is_b(DDM_INSTANCE* inst, const RAMCELL_B20K_FLAGS& f) {
    const std::string layout = named(inst, WYS_KEB_EC_FILE_LAYOUT, "");
    if (ramcell_text_is(layout, WYS_KEB_EC_FILE_LAYOUT_PORT_B)) return true;
    if (ramcell_text_is(layout, WYS_KEB_EC_FILE_LAYOUT_PORT_A)) return false;
    return f.a.test(RAMCELL_FLAG_DUAL_PORT);
}

// An option parameter onto its node setter: FALSE passes 1, TRUE 0, any
// other text nothing.
void set_option(const std::string& value, bool true_allowed, void (CDB_SGATE_WYSIWYG_RAM_BLOCK::*setter)(bool),
                CDB_SGATE_WYSIWYG_RAM_BLOCK* node) {
    if (ramcell_text_is(value, WYS_DV_FALSE)) (node->*setter)(true);
    // With true_allowed off, TRUE passes 1 just as FALSE does, so the two texts have the same
    // effect. BIST uses this when its configuration switch is off.
    if (ramcell_text_is(value, WYS_DV_TRUE)) (node->*setter)(!true_allowed);
}

const RAMCELL_RAM_BLOCK_FAMILY k_fenwyr{"synth/ramcell/ramcell_param_processing_fenwyr", false, fenwyr_flags,
                                        WYS_FENWYR_RAM_BLOCK};

}  // namespace

void RAMCELL_PARAM_PROCESSING::visit_fenwyr_b20k(DDM_INSTANCE* inst) { process_named_b20k(inst, k_fenwyr); }

void RAMCELL_PARAM_PROCESSING::post_visit_fenwyr_b20k(DDM_INSTANCE* inst, CDB_SGATE_WYSIWYG* node) {
    post_process_ram_block(inst, node, k_fenwyr);
}

// The flags come first because the widths, the layout and the ROM setting depend on them, and they
// are written last because ECC and port B's output register still add to them. The trimmed buses,
// the content and the flags stay on the instance for post_process_ram_block.
void RAMCELL_PARAM_PROCESSING::process_named_b20k(DDM_INSTANCE* inst, const RAMCELL_RAM_BLOCK_FAMILY& family) {
    SYNTH_CHECK_AT(RAMCELL_COMPONENT_TAG, inst != nullptr, family.source);
    RAMCELL_B20K_FLAGS f;
    family.derive_flags(inst, f);

    // Both sets of widths are taken before the first trim, because they depend on which byte
    // enables are connected and trimming disconnects ports.
    const PORT_WIDTHS a = port_a_widths(inst);
    const PORT_WIDTHS b = port_b_widths(inst, f, family.dravik);
    ramcell_trim_bus(inst, RAMCELL_B20K_PORT_A_BYTE_ENABLE, a.byte_enable);
    ramcell_trim_bus(inst, RAMCELL_B20K_PORT_A_DATA_IN, a.data);
    ramcell_trim_bus(inst, RAMCELL_B20K_PORT_A_ADDRESS, a.address);
    ramcell_trim_bus(inst, RAMCELL_B20K_PORT_B_BYTE_ENABLE, b.byte_enable);
    // For Fenwyr, port B's data bus keeps its connections; only its address and byte-enable buses
    // are trimmed.
    if (family.dravik) ramcell_trim_bus(inst, RAMCELL_B20K_PORT_B_DATA_IN, b.data);
    ramcell_trim_bus(inst, RAMCELL_B20K_PORT_B_ADDRESS, b.address);

    const bool layout_b = layout_is_b(inst, f);
    RAMCELL_B20K_LOAD load;
    load.layout = read_b20k_port_by_name(inst, layout_b);
    // The mode-dependent width replaces the one read by name. A Fenwyr RAM with layout B outside
    // the dual modes therefore loads with a data width of 0.
    if (layout_b) load.layout.data_width = b.data;
    // Missing interleave parameters read as 1, not 0. Post-processing reads them with the same
    // default, so the node and the loaded content agree.
    load.interleave_width = number(inst, WYS_MORWEN_EC_DATA_INTERLEAVE_WIDTH_IN_BITS, 1);
    load.interleave_offset = number(inst, WYS_MORWEN_EC_DATA_INTERLEAVE_OFFSET_IN_BITS, 1);
    load.rom = f.a.test(RAMCELL_FLAG_ROM);
    const RUSK_BOOL_VECTOR content = load_b20k_initialised(inst, load, f);
    set_param_str(inst, "content", content.to_string());
    const CDB_WYSIWYG_TYPE type = ramcell_get_instance_wysiwyg_type(inst);
    // Neither family's flag rules set ECC, so it is added here, on both ports.
    if (ramcell_text_is(numbered(inst, type, WYS_PARAM_ENABLE_ECC, WYS_FALSE), WYS_TRUE)) f.set_both(RAMCELL_FLAG_ECC);
    // A registered port B output is recorded on both ports, so that port A's flags tell it too. It
    // does not matter which clock the register uses, since flag 9 is set for both.
    if (f.b.test(RAMCELL_FLAG_OUT_CLOCK)) f.set_both(RAMCELL_FLAG_B_OUT_CLOCKED);
    write_b20k_flags(inst, f);
}

// Fills the node from what processing left on the instance and from the parameters. Port 0 of the
// node is port A and port 1 is port B throughout. The flags go onto the node before the geometry,
// which is worked out from the flags read back from it.
void RAMCELL_PARAM_PROCESSING::post_process_ram_block(DDM_INSTANCE* inst, CDB_SGATE_WYSIWYG* node,
                                                      const RAMCELL_RAM_BLOCK_FAMILY& family) {
    SYNTH_CHECK_AT(RAMCELL_COMPONENT_TAG, inst != nullptr, family.source);
    // The cast gives null for a null node as well as for a node of another type, so the check
    // below covers both.
    auto* ram = dynamic_cast<CDB_SGATE_WYSIWYG_RAM_BLOCK*>(node);
    SYNTH_CHECK_AT(RAMCELL_COMPONENT_TAG, ram != nullptr, family.source);
    const bool bist_allowed = cfg_is_on("b20k_allow_use_of_bist_feature");
    const RAMCELL_B20K_FLAGS f = read_b20k_flags(inst);
    ram->set_ram_mode(0, ramcell_ram_flags_to_text(f.a));
    ram->set_ram_mode(1, ramcell_ram_flags_to_text(f.b));
    if (family.dravik) {
        // The flags the parameters give are set once more on the node.
        RAMCELL_B20K_FLAGS again;
        // Starts from cleared flags, so it holds just what the parameters give, without ECC or the
        // output-register flag that processing added. The loop passes on set flags only and so
        // takes none away.
        family.derive_flags(inst, again);
        for (size_t flag = 0; flag < RAMCELL_RAM_FLAG_COUNT; ++flag) {
            if (again.a.test(flag)) ram->set_ram_mode(0, static_cast<int>(flag));
            if (again.b.test(flag)) ram->set_ram_mode(1, static_cast<int>(flag));
        }
    }

    // Options, read under the names of the family's own block-RAM type.
    const CDB_WYSIWYG_TYPE type = family.dravik ? RAMCELL_DRAVIK_B20K : RAMCELL_FENWYR_B20K;
    auto option = [&](WYS_PARAM_TYPE id) { return numbered(inst, type, id, WYS_FALSE); };
    set_option(option(WYS_PARAM_ECC_PIPELINE_STAGE), true, &CDB_SGATE_WYSIWYG_RAM_BLOCK::set_ecc_pipeline_stage_enabled, ram);
    if (!family.dravik) {
        set_option(option(WYS_PARAM_ECC_ENCODER_BYPASS), true, &CDB_SGATE_WYSIWYG_RAM_BLOCK::set_enable_ecc_encoder_bypass, ram);
        set_option(option(WYS_PARAM_COHERENT_READ), true, &CDB_SGATE_WYSIWYG_RAM_BLOCK::set_enable_coherent_read, ram);
        set_option(option(WYS_PARAM_FORCE_TO_ZERO), true, &CDB_SGATE_WYSIWYG_RAM_BLOCK::set_enable_force_to_zero, ram);
    }
    set_option(option(WYS_PARAM_BIST_ENA), bist_allowed, &CDB_SGATE_WYSIWYG_RAM_BLOCK::set_bist_ena, ram);

    // Clears all the choices first, so that the code below leaves one of each group: 108 or 110
    // for the block type, 111, 112 or 157 for the feed-through, and 116 or 117 for the layout. A
    // mode left over from before would otherwise stand beside the new one.
    for (int bit : {108, 110, 111, 112, 116, 117, 157}) ram->clear_mode(bit);
    ram->set_mode(ramcell_text_is(named(inst, WYS_KEB_EC_RAM_BLOCK_TYPE, WYS_KEB_EC_RAM_BLOCK_AUTO), family.block_type)
                      ? 108
                      : 110);
    const std::string feed = named(inst, WYS_KEB_EC_MIXED_PORT_FEED_THROUGH_MODE, WYS_KEB_EC_MIXED_PORT_FEED_DONT_CARE);
    // Any text not recognised ends at 112. That includes the new-A-old-B value on a Dravik RAM, as
    // only Fenwyr has mode 157.
    if (ramcell_text_is(feed, WYS_KEB_EC_MIXED_PORT_FEED_OLD))
        ram->set_mode(111);
    else if (!family.dravik && ramcell_text_is(feed, WYS_FENWYR_EC_MIXED_PORT_FEED_NEW_A_OLD_B))
        ram->set_mode(157);
    else
        ram->set_mode(112);

    std::string name = named(inst, WYS_DV_EC_LOGICAL_RAM_NAME, "");
    if (!name.empty()) {
        bind_logical_ram_name(inst, node);
        // Keeps what follows the last colon or bar, so "top|u1:mem" becomes "mem"; a name with
        // neither is kept whole. bind_logical_ram_name cuts the same way, which keeps the node's
        // name and the bound name alike.
        size_t cut = name.find_last_of(":|");
        ram->set_logical_name(0, cut == std::string::npos ? name : name.substr(cut + 1));
    }
    const bool dual_mode = ramcell_text_is(named(inst, WYS_DV_OPERATION_MODE, ""), WYS_DV_EC_MODE_VALUE_DUAL_PORT);
    const std::string layout = named(inst, WYS_KEB_EC_FILE_LAYOUT, "");
    // The same choice as layout_is_b, made from the mode text instead of the flags. The two must
    // agree, or the node would state another layout than the one its content was loaded with.
    const bool layout_b = ramcell_text_is(layout, WYS_KEB_EC_FILE_LAYOUT_PORT_B) ||
                          (!ramcell_text_is(layout, WYS_KEB_EC_FILE_LAYOUT_PORT_A) && dual_mode);
    ram->set_mode(layout_b ? 117 : 116);
    ram->set_data_interleave_width_in_bits(0, number(inst, WYS_MORWEN_EC_DATA_INTERLEAVE_WIDTH_IN_BITS, 1));
    ram->set_data_interleave_offset_in_bits(0, number(inst, WYS_MORWEN_EC_DATA_INTERLEAVE_OFFSET_IN_BITS, 1));

    // Geometry of both ports, as the node's flags have them.
    RUSK_BOOL_VECTOR node_a = ramcell_ram_flags_from_text(ram->get_ram_mode(0));
    RUSK_BOOL_VECTOR node_b = ramcell_ram_flags_from_text(ram->get_ram_mode(1));
    RAMCELL_B20K_FLAGS on_node{node_a, node_b};
    const PORT_WIDTHS widths[2] = {port_a_widths(inst), port_b_widths(inst, on_node, family.dravik)};
    const char* address2[2] = {WYS_FENWYR_EC_PORT_A_ADDRESS2_WIDTH, WYS_FENWYR_EC_PORT_B_ADDRESS2_WIDTH};
    for (int port = 0; port < 2; ++port) {
        const RAMCELL_B20K_PORT g = read_b20k_port_by_name(inst, port == 1);
        ram->set_logical_depth(port, g.depth);
        ram->set_logical_width(port, g.width);
        ram->set_first_address(port, g.first);
        ram->set_last_address(port, g.last);
        ram->set_first_bit_number(port, g.first_bit);
        const bool b_has_data = family.dravik ? node_a.test(RAMCELL_FLAG_DUAL_PORT) || node_a.test(RAMCELL_FLAG_BIDIR_DUAL_PORT)
                                              : RAMCELL_B20K_FLAGS::dual(node_a);
        // For Dravik, port_b_widths returns a data width in every mode, so it is this test that
        // gives port B a width of 0 outside the dual modes.
        ram->set_data_width(port, port == 0 ? g.data_width : b_has_data ? widths[1].data : 0);
        ram->set_address_width(port, widths[port].address);
        const bool quad = (port == 0 ? node_a : node_b).test(RAMCELL_FLAG_QUAD_PORT);
        // Other than 0 only for a Fenwyr quad port with address bits. A quad port whose range is a
        // single address has an address width of 0 and so gets 0 here as well.
        ram->set_address2_width(port, !family.dravik && quad && widths[port].address ? number(inst, address2[port]) : 0);
        ram->set_byte_enable_mask_width(port, widths[port].byte_enable);
    }

    bool given = false;
    const std::string file = b20k_init_file(inst, &given);
    if (!ramcell_text_is(file, WYS_NONE)) ram->set_mif_filename(0, file);
    // The node has its file name by now in either case; given decides only whether the file is
    // also registered as a source file.
    if (given && !ramcell_text_is(file, WYS_NONE)) {
        // After a load, the name to register is the one in mif_file, and that parameter must
        // exist. Without a load, the name from the parameters is registered and marked as not
        // loaded.
        if (f.a.test(RAMCELL_FLAG_INITIALISED) || f.b.test(RAMCELL_FLAG_INITIALISED)) {
            DDM_PARAM_HANDLE mif = inst->get_param_handle("mif_file", false);
            SYNTH_CHECK_AT(RAMCELL_COMPONENT_TAG, mif.is_valid(), family.source);
            create_mif_source_file_hdb_if_needed(mif.get_as_string(true).value_or(file), true);
        } else {
            create_mif_source_file_hdb_if_needed(file, false);
        }
    }
    std::string content;
    get_param_str(inst, "content", content);
    ram->set_content(content);
    const std::string dont_power_optimize = named(inst, "DONT_POWER_OPTIMIZE", "");
    // The node gets an explicit WYS_DV_OFF when the parameter is missing or empty.
    ram->set_dont_power_optimize(0, dont_power_optimize.empty() ? std::string(WYS_DV_OFF) : dont_power_optimize);
    // The two rules that close process_named_b20k, applied to the node itself: ECC from its
    // parameter, and the output register from port B's stored flag.
    if (ramcell_text_is(numbered(inst, type, WYS_PARAM_ENABLE_ECC, WYS_FALSE), WYS_TRUE)) {
        ram->set_ram_mode(0, RAMCELL_FLAG_ECC);
        ram->set_ram_mode(1, RAMCELL_FLAG_ECC);
    }
    if (f.b.test(RAMCELL_FLAG_OUT_CLOCK)) {
        ram->set_ram_mode(0, RAMCELL_FLAG_B_OUT_CLOCKED);
        ram->set_ram_mode(1, RAMCELL_FLAG_B_OUT_CLOCKED);
    }
}
