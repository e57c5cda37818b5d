// Names and values of the RAM primitives' parameters, as the WYSIWYG
// primitive library spells them. Parameters are looked up by these texts and
// compared with the value texts ignoring case.
#pragma once

#include "wys/wys_params.h"

// Adds RAM parameter texts to those of the header it includes: names without a port prefix, names
// for byte sizes, read-address clears and LUT-RAM shapes, and some value texts. It holds constants
// only, and including it brings in both sets.
inline constexpr char WYS_DV_AUTO[] = "auto";
inline constexpr char WYS_DV_EC_ADDRESS_WIDTH[] = "address_width";
inline constexpr char WYS_DV_EC_FIRST_ADDRESS[] = "first_address";
inline constexpr char WYS_DV_EC_LAST_ADDRESS[] = "last_address";
inline constexpr char WYS_DV_EC_LOGICAL_RAM_DEPTH[] = "logical_ram_depth";
inline constexpr char WYS_DV_EC_LOGICAL_RAM_WIDTH[] = "logical_ram_width";
inline constexpr char WYS_DV_HIGH_SPEED[] = "high_speed";
inline constexpr char WYS_DV_LOW_POWER[] = "low_power";
inline constexpr char WYS_FENWYR_CLOCK_NONE[] = "none";
// Contains the whole of the plain "dont_care" text, so a substring search would confuse the two
// settings; compare complete values.
inline constexpr char WYS_KEB_EC_MIXED_PORT_FEED_CONSTRAINED_DONT_CARE[] = "constrained_dont_care";
inline constexpr char WYS_KEB_EC_OPTIMIZATION_OPTION[] = "optimization_option";
inline constexpr char WYS_KEB_EC_PORT_A_BYTE_SIZE[] = "port_a_byte_size";
inline constexpr char WYS_KEB_EC_PORT_A_RDADDRESS_CLEAR[] = "port_a_rdaddress_clear";
inline constexpr char WYS_KEB_EC_PORT_B_BYTE_SIZE[] = "port_b_byte_size";
inline constexpr char WYS_KEB_EC_PORT_B_RDADDRESS_CLEAR[] = "port_b_rdaddress_clear";
inline constexpr char WYS_KESTRIN_EC_CLK0_CORE_CLOCK_ENABLE[] = "clk0_core_clock_enable";
inline constexpr char WYS_KESTRIN_EC_CLK1_CORE_CLOCK_ENABLE[] = "clk1_core_clock_enable";
inline constexpr char WYS_LUTRAM_BYTEENA_WIDTH[] = "lutram_byte_enable_width";
// Byte size and byte-enable width are separate parameters, each looked up by its own text.
inline constexpr char WYS_LUTRAM_BYTE_SIZE[] = "lutram_byte_size";
inline constexpr char WYS_LUTRAM_DATA_WIDTH[] = "lutram_data_width";
inline constexpr char WYS_LUTRAM_FIRST_BIT_NUMBER[] = "lutram_first_bit_number";
inline constexpr char WYS_LUTRAM_MIXED_PORT_FEED_NEW[] = "new_data";
