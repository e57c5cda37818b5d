// Synchronous-RAM settings of the design model (see gtn_ram.h).
#include "gtn/gtn_ram.h"

#include <variant>

namespace {

// Reads a module parameter as a number whichever integer type or bool it is stored in; a bool true
// gives 1. A null module, a missing parameter and a value of any other type all give 0, so callers
// can't tell these from a stored 0.
long long module_number(const DDM_MODULE* module, const char* name) {
    const DDM_PARAM_VALUE* v = module ? module->find_param(name) : nullptr;
    if (!v) return 0;
    if (auto* u = std::get_if<unsigned>(v)) return *u;
    if (auto* i = std::get_if<int>(v)) return *i;
    if (auto* l = std::get_if<int64_t>(v)) return *l;
    if (auto* b = std::get_if<bool>(v)) return *b;
    return 0;
}

// Every module getter below goes through here, so each accepts a null module and answers 0 or
// false for it.
int number(const DDM_MODULE* module, const char* name) { return static_cast<int>(module_number(module, name)); }

// Gives "" both when the instance has no valid handle for the parameter and when the value has no
// text form. Unlike the module getters, it needs a non-null instance.
std::string instance_text(const DDM_INSTANCE* inst, const char* name) {
    DDM_PARAM_HANDLE h = inst->get_param_handle(name);
    if (!h.is_valid()) return {};
    return h.get_as_string().value_or("");
}

}  // namespace

// The parameter names are the keys under which the RAM module's settings are stored, so they must
// match the writer's spelling exactly; a misspelt one would read as 0 without an error.
int gtn_ram_get_read_address_width(const DDM_MODULE* m) { return number(m, "width_rd_addr"); }
int gtn_ram_get_write_address_width(const DDM_MODULE* m) { return number(m, "width_wr_addr"); }
int gtn_ram_get_read_data_width(const DDM_MODULE* m) { return number(m, "width_rd_data"); }
int gtn_ram_get_write_data_width(const DDM_MODULE* m) { return number(m, "width_wr_data"); }
int gtn_ram_get_read_address_width_b(const DDM_MODULE* m) { return number(m, "width_rd_addr_b"); }
int gtn_ram_get_write_address_width_b(const DDM_MODULE* m) { return number(m, "width_wr_addr_b"); }
int gtn_ram_get_read_data_width_b(const DDM_MODULE* m) { return number(m, "width_rd_data_b"); }
int gtn_ram_get_write_data_width_b(const DDM_MODULE* m) { return number(m, "width_wr_data_b"); }
// Both byte-enable parameters carry a port suffix, "_a" and "_b", whereas the widths above leave
// the first port's name without one.
int gtn_ram_get_byte_enable_width(const DDM_MODULE* m) { return number(m, "width_en_mask_a"); }
int gtn_ram_get_byte_enable_width_b(const DDM_MODULE* m) { return number(m, "width_en_mask_b"); }
// Comparing with 0 lets the flag be stored as a bool or as an integer: true, 1 and 2 all answer
// true.
bool gtn_ram_is_true_dual_port(const DDM_MODULE* m) { return number(m, "is_dual") != 0; }
int gtn_ram_get_actual_read_depth(const DDM_MODULE* m) { return number(m, "depth_read"); }
int gtn_ram_get_actual_read_depth_b(const DDM_MODULE* m) { return number(m, "depth_read_b"); }
int gtn_ram_get_actual_write_depth(const DDM_MODULE* m) { return number(m, "depth_write"); }
int gtn_ram_get_actual_write_depth_b(const DDM_MODULE* m) { return number(m, "depth_write_b"); }
int gtn_ram_get_block_type(const DDM_MODULE* m) { return number(m, "block_type"); }
bool gtn_ram_has_no_rw_check(const DDM_MODULE* m) { return number(m, "no_rw_check") != 0; }
bool gtn_ram_has_force_to_zero(const DDM_MODULE* m) { return number(m, "force_zero") != 0; }
int gtn_ram_get_maximum_depth(const DDM_MODULE* m) { return number(m, "max_depth"); }
// The four read-during-write getters cover each pairing of reading and writing port. This one,
// with no port in its name, reads the pair a and a; the next is b and b, and the last two are the
// mixed pairs.
int gtn_ram_get_read_during_write_behavior(const DDM_MODULE* m) { return number(m, "rd_a_during_wr_a"); }
int gtn_ram_get_read_b_during_write_b_behavior(const DDM_MODULE* m) { return number(m, "rd_b_during_wr_b"); }
int gtn_ram_get_read_a_during_write_b_behavior(const DDM_MODULE* m) { return number(m, "rd_a_during_wr_b"); }
int gtn_ram_get_read_b_during_write_a_behavior(const DDM_MODULE* m) { return number(m, "rd_b_during_wr_a"); }

std::string gtn_ram_get_mif_filename(const DDM_INSTANCE* inst) { return instance_text(inst, "mif"); }
std::string gtn_ram_get_mif_info(const DDM_INSTANCE* inst) { return instance_text(inst, "mif_info"); }
std::string gtn_ram_get_init(const DDM_INSTANCE* inst) { return instance_text(inst, "init"); }
// Writes the parameter that gtn_ram_get_mif_info reads. An empty text is stored as such and reads
// back as "", the same as none.
void gtn_ram_set_mif_info(DDM_INSTANCE* inst, const std::string& info) { inst->set_param("mif_info", info); }
