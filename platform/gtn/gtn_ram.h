// Generic netlist library: the settings of a synchronous-RAM cell of the
// design model. The widths and behaviours are the cell's (its module's
// parameters); the memory-initialisation file and information belong to
// each instance.
#pragma once

#include <string>

#include "ddm/ddm.h"

int gtn_ram_get_read_address_width(const DDM_MODULE* module);
int gtn_ram_get_write_address_width(const DDM_MODULE* module);
int gtn_ram_get_read_data_width(const DDM_MODULE* module);
int gtn_ram_get_write_data_width(const DDM_MODULE* module);
int gtn_ram_get_read_address_width_b(const DDM_MODULE* module);
int gtn_ram_get_write_address_width_b(const DDM_MODULE* module);
int gtn_ram_get_read_data_width_b(const DDM_MODULE* module);
int gtn_ram_get_write_data_width_b(const DDM_MODULE* module);
int gtn_ram_get_byte_enable_width(const DDM_MODULE* module);
int gtn_ram_get_byte_enable_width_b(const DDM_MODULE* module);
bool gtn_ram_is_true_dual_port(const DDM_MODULE* module);
int gtn_ram_get_actual_read_depth(const DDM_MODULE* module);
int gtn_ram_get_actual_read_depth_b(const DDM_MODULE* module);
int gtn_ram_get_actual_write_depth(const DDM_MODULE* module);
int gtn_ram_get_actual_write_depth_b(const DDM_MODULE* module);
int gtn_ram_get_block_type(const DDM_MODULE* module);
bool gtn_ram_has_no_rw_check(const DDM_MODULE* module);
bool gtn_ram_has_force_to_zero(const DDM_MODULE* module);
int gtn_ram_get_maximum_depth(const DDM_MODULE* module);
int gtn_ram_get_read_during_write_behavior(const DDM_MODULE* module);
int gtn_ram_get_read_b_during_write_b_behavior(const DDM_MODULE* module);
int gtn_ram_get_read_a_during_write_b_behavior(const DDM_MODULE* module);
int gtn_ram_get_read_b_during_write_a_behavior(const DDM_MODULE* module);

// The instance's memory-initialisation file ("" none).
std::string gtn_ram_get_mif_filename(const DDM_INSTANCE* inst);
// The instance's initial contents as a file body, when it names no file
// ("" none); a file is generated from it.
std::string gtn_ram_get_mif_info(const DDM_INSTANCE* inst);
void gtn_ram_set_mif_info(DDM_INSTANCE* inst, const std::string& info);
// The instance's initial contents as bits ("init"): one '0', '1' or 'x' per
// bit, the highest word's highest bit first, as a gate RAM node holds them
// ("" none).
std::string gtn_ram_get_init(const DDM_INSTANCE* inst);
