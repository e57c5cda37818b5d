// Synchronous RAMs of the design model as gate nodes: the node made from
// the cell's settings, its memory-initialisation file, and its terminals
// found by the cell's port names.
#include <cctype>

#include "gtn/gtn.h"
#include "gtn/gtn_ram.h"
#include "m2g_sgate_internal.h"
#include "m2g_utils.h"
#include "sutil/sutil_mif.h"
#include "synth_nlutil.h"

namespace {

// Generated memory-initialisation files of this process (conversions do
// not run in parallel).
unsigned s_mif_counter = 0;

using ROLE = CDB_SGATE_RAM_BASE::ROLE;

// The cell's output buses and the gate port type of each.
struct RAM_OUTPUT_NAME {
    const char* name;
    uint16_t port_type;
};
// The rows for the second port carry the first port's role plus 16, here and in the input table,
// so one number tells both role and port. These names stay in lower case because an output name is
// compared exactly as the cell spells it.
constexpr RAM_OUTPUT_NAME k_ram_outputs[] = {
    {"dataout", CDB_SGATE_RAM_BASE::ROLE_DATA_OUT},
    {"portbdataout", CDB_SGATE_RAM_BASE::ROLE_DATA_OUT + 16},
};

// The cell's inputs (upper case) and the gate port type of each.
struct RAM_INPUT_NAME {
    const char* name;
    uint16_t port_type;
};
// An input name is upper-cased before it is compared with these rows, so a row with a lower-case
// letter would never match.
constexpr RAM_INPUT_NAME k_ram_inputs[] = {
    {"DATAIN", CDB_SGATE_RAM_BASE::ROLE_DATA_IN},
    {"ADDRESS", CDB_SGATE_RAM_BASE::ROLE_ADDR},
    {"WE", CDB_SGATE_RAM_BASE::ROLE_WE},
    {"RE", CDB_SGATE_RAM_BASE::ROLE_RE},
    {"CLK", CDB_SGATE_RAM_BASE::ROLE_CLK},
    {"CLR", CDB_SGATE_RAM_BASE::ROLE_CLR},
    {"BYTEENA", CDB_SGATE_RAM_BASE::ROLE_BYTE_ENA},
    {"PORTBDATAIN", CDB_SGATE_RAM_BASE::ROLE_DATA_IN + 16},
    {"PORTBADDRESS", CDB_SGATE_RAM_BASE::ROLE_ADDR + 16},
    {"PORTBWE", CDB_SGATE_RAM_BASE::ROLE_WE + 16},
    {"PORTBRE", CDB_SGATE_RAM_BASE::ROLE_RE + 16},
    {"PORTBCLK", CDB_SGATE_RAM_BASE::ROLE_CLK + 16},
    {"PORTBCLR", CDB_SGATE_RAM_BASE::ROLE_CLR + 16},
    {"PORTBBYTEENA", CDB_SGATE_RAM_BASE::ROLE_BYTE_ENA + 16},
};

}  // namespace

// Works on the character codes alone, so the result doesn't depend on the locale; digits,
// underscores and bytes outside a to z stay as they are.
void m2g_to_upper(std::string& text) {
    for (char& c : text)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
}

// Widths, depths and modes are read from the instance's module, while the file name, the initial
// bits and the first address are read from the instance itself. A null result means that an error
// has already been posted for the instance.
CDB_SGATE_NODE* DDM_SGATE::create_sync_ram_node(DDM_INSTANCE* inst) {
    const DDM_MODULE* m = inst->get_module();
    CDB_SGATE_RAM_SETTINGS s;
    s.rd_addr_a = gtn_ram_get_read_address_width(m);
    s.wr_addr_a = gtn_ram_get_write_address_width(m);
    s.rd_data_a = gtn_ram_get_read_data_width(m);
    s.wr_data_a = gtn_ram_get_write_data_width(m);
    s.rd_addr_b = gtn_ram_get_read_address_width_b(m);
    s.wr_addr_b = gtn_ram_get_write_address_width_b(m);
    s.rd_data_b = gtn_ram_get_read_data_width_b(m);
    s.wr_data_b = gtn_ram_get_write_data_width_b(m);
    s.byte_ena_a = gtn_ram_get_byte_enable_width(m);
    s.byte_ena_b = gtn_ram_get_byte_enable_width_b(m);
    s.true_dual_port = gtn_ram_is_true_dual_port(m);
    s.depth_read_a = gtn_ram_get_actual_read_depth(m);
    s.depth_read_b = gtn_ram_get_actual_read_depth_b(m);
    s.depth_write_a = gtn_ram_get_actual_write_depth(m);
    s.depth_write_b = gtn_ram_get_actual_write_depth_b(m);
    s.block_type = static_cast<int8_t>(gtn_ram_get_block_type(m));
    s.no_rw_check = gtn_ram_has_no_rw_check(m);
    s.force_to_zero = gtn_ram_has_force_to_zero(m);
    s.max_depth = gtn_ram_get_maximum_depth(m);
    s.rd_a_during_wr_a = static_cast<int8_t>(gtn_ram_get_read_during_write_behavior(m));
    s.rd_b_during_wr_b = static_cast<int8_t>(gtn_ram_get_read_b_during_write_b_behavior(m));
    s.rd_a_during_wr_b = static_cast<int8_t>(gtn_ram_get_read_a_during_write_b_behavior(m));
    s.rd_b_during_wr_a = static_cast<int8_t>(gtn_ram_get_read_b_during_write_a_behavior(m));

    // A file name the instance already has wins; the memory information is looked at only without
    // one. When both are empty the node is made with no file set.
    std::string mif = gtn_ram_get_mif_filename(inst);
    if (mif.empty()) {
        std::string info = gtn_ram_get_mif_info(inst);
        if (!info.empty()) {
            DDM_MODULE* parent = inst->get_parent();
            std::string entity = parent ? gtn_get_entity_name(parent) : std::string();
            // The counter moves on with each call, even one that fails, so no two calls pass the
            // same number until it wraps. Without a parent the entity name is empty and the
            // encrypted flag is false.
            mif = sutil_generate_mif(entity, entity, info, s_mif_counter++, 0, parent && parent->is_encrypted());
            if (mif.empty()) {
                // A RAM without its contents would be wrong silently.
                post_instance_error(inst, "its memory-initialisation file cannot be written");
                // The node isn't allocated yet, so there is nothing to free on this path.
                return nullptr;
            }
        }
    }
    auto* ram = new CDB_SGATE_SYNCHRONOUS_RAM(nullptr, s);
    if (!mif.empty()) ram->set_mif_file(mif);
    // Contents the front end gives as bits stay with the node, as the gate
    // netlist's own RAM nodes hold them.
    if (std::string init = gtn_ram_get_init(inst); !init.empty()) ram->set_init(init);
    // A memory whose words start above address 0 keeps its address range.
    if (int first = inst->get_param_handle("first_address").get_as_int().value_or(0); first != 0) {
        ram->set_width(CDB_SGATE_RAM_BASE::FIRST_ADDRESS, first);
        // The last address is inclusive, and the depth is read back from the node just built:
        // first address 16 with depth 64 gives 16 + 64 - 1 = 79. A parameter with no integer value
        // counts as 0 and skips both settings.
        ram->set_width(CDB_SGATE_RAM_BASE::LAST_ADDRESS, first + ram->get_width(CDB_SGATE_RAM_BASE::DEPTH) - 1);
    }
    return ram;
}

// Splits the name into base and bit, then searches the table for the direction by base alone. On
// false the port type is left untouched, but the index may already have been written by the split.
bool m2g_syncram_port_type(const std::string& name, bool is_output, uint16_t* port_type, unsigned* index) {
    std::string base;
    m2g_split_bit_name(name, &base, index);
    if (is_output) {
        for (const RAM_OUTPUT_NAME& row : k_ram_outputs)
            if (base == row.name) return *port_type = row.port_type, true;
        return false;
    }
    // Only inputs are matched without regard to case: "we" finds the WE row, whereas an output
    // spelled "DATAOUT" is not found.
    m2g_to_upper(base);
    for (const RAM_INPUT_NAME& row : k_ram_inputs)
        if (base == row.name) return *port_type = row.port_type, true;
    return false;
}

// Looks up by the name of the module's port, where the input version uses the inst port's own
// name. Both an unknown name and a terminal absent from the node end in the internal error, so
// this never returns null.
CDB_SGATE_OTERM* m2g_syncram_oterm(CDB_SGATE_NODE* node, const DDM_INST_PORT* iport) {
    uint16_t type = 0;
    unsigned index = 0;
    if (m2g_syncram_port_type(iport->get_port()->get_name(), true, &type, &index))
        if (CDB_SGATE_OTERM* t = node->get_oterm_by_type(type, static_cast<uint16_t>(index))) return t;
    M2G_INTERNAL_ERROR("oterm");
}

CDB_SGATE_ITERM* m2g_syncram_iterm(CDB_SGATE_NODE* node, const DDM_INST_PORT* iport) {
    std::string base;
    unsigned index = 0;
    // This split supplies the base name, in its original case, for the two messages below; the
    // look-up splits the name again for itself.
    m2g_split_bit_name(iport->get_name(), &base, &index);
    uint16_t type = 0;
    if (!m2g_syncram_port_type(iport->get_name(), false, &type, &index))
        M2G_INTERNAL_ERROR(m2g_safe_sprintf("Didn't find port type for port %s index %d for RAM %s", base.c_str(),
                                            static_cast<int>(index), node->get_string_hpath().c_str()));
    if (CDB_SGATE_ITERM* t = node->get_iterm_by_type(type, static_cast<uint16_t>(index))) return t;
    bool value = true;
    // A missing terminal is acceptable only if the input has no net or is constant 0, and the
    // caller must then cope with null. An input tied to 1, or driven by a real signal, would lose
    // its effect, so it goes on to the internal error.
    if (!iport->get_net() || (nlutil_is_const(iport, &value) && !value)) return nullptr;
    M2G_INTERNAL_ERROR(m2g_safe_sprintf("No iterm for port type %s index %d on syncram %s", base.c_str(),
                                        static_cast<int>(index), node->get_string_hpath().c_str()));
}
