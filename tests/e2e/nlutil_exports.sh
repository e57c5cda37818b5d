#!/usr/bin/env bash
# The utility library's dynamic symbol table: every design-model function
# of the library is exported, and nothing of ours besides the nlutil_*
# functions (and the exported parameter classes of the atom parameter
# processing) is visible. Standard-library and Boost instantiations (the
# exception types of Boost's big integers) are not ours.
source "$(dirname "$0")/lib.sh"
lib="$(dirname "$syn")/../lib/libsynth_nlutil.so"
[ -f "$lib" ] || fail "missing $lib"
need_tools nm
symbols="$(nm -D --defined-only -C "$lib" | awk '{ $1=""; $2=""; sub(/^  */, ""); print }')"

stray="$(printf '%s\n' "$symbols" | grep -v -E '^(nlutil_|NLUTIL_ATOM_PARAM_(PROCESSING|LEGALITY)\b)' \
    | grep -v -E '^(typeinfo( name)? for |vtable for |VTT for |guard variable for )?(std::|__gnu_cxx::|__cxxabiv1::|boost::)' \
    | grep -v -E '^(_init|_fini|__bss_start|_edata|_end)$' | grep -v '^$')"
[ -z "$stray" ] || fail "symbols exported that are not nlutil_*:"$'\n'"$stray"

missing=0
for f in nlutil_get_comb_type nlutil_get_buffer_type nlutil_get_oper_type nlutil_get_io_buf_type \
    nlutil_get_wysiwyg_type nlutil_is_state_ff nlutil_represents_wys_or_prim nlutil_is_wys nlutil_is_wys_ff \
    nlutil_is_single_output_primitive nlutil_is_multi_output_primitive nlutil_get_iport_count nlutil_is_signed \
    nlutil_comb_is_inverted nlutil_set_comb_is_inverted nlutil_get_dedicated_hardware_type \
    nlutil_set_dedicated_hardware_type nlutil_get_iport nlutil_get_oport nlutil_get_single_oport \
    nlutil_get_dff_oport nlutil_get_dff_data nlutil_get_dff_clk nlutil_get_dff_clr nlutil_get_dff_pre \
    nlutil_get_dff_ena nlutil_get_dff_adat nlutil_get_dff_ald nlutil_get_dff_sclr nlutil_get_dff_sld \
    nlutil_get_latch_oport nlutil_get_latch_data nlutil_get_latch_ena nlutil_get_latch_enaena \
    nlutil_get_latch_clr nlutil_get_latch_pre nlutil_get_mux_oport nlutil_get_mux_d0 nlutil_get_mux_d1 \
    nlutil_get_mux_sel nlutil_get_csum_sout nlutil_get_csum_cout nlutil_get_csum_sin nlutil_get_csum_cin \
    nlutil_get_iobuf_data nlutil_get_iobuf_ena nlutil_get_inst_port nlutil_get_oper_port_bus \
    nlutil_get_adder_cin nlutil_get_adder_cout nlutil_get_or_create_constant_net nlutil_is_const \
    nlutil_has_fanout nlutil_get_first_fanout nlutil_get_number_of_fanout nlutil_get_number_of_connections \
    nlutil_get_driver nlutil_has_at_least_n_drivers nlutil_get_all_drivers nlutil_is_connected \
    nlutil_has_real_source nlutil_copy_fanin nlutil_move_fanin nlutil_swap_fanin nlutil_swap_fanouts \
    nlutil_invert_all_fanouts nlutil_same_source nlutil_opposite_source nlutil_same_or_opposite_source \
    nlutil_create_comb nlutil_create_buffer nlutil_create_io_buffer nlutil_create_carry_sum nlutil_create_dff \
    nlutil_create_latch nlutil_create_decoder nlutil_create_mux nlutil_create_selector nlutil_change_comb \
    nlutil_change_buffer_type nlutil_change_decoder nlutil_change_mux nlutil_change_selector \
    nlutil_insert_buffer nlutil_insert_wire nlutil_short_iport_to_oport nlutil_set_src_location_from_net \
    nlutil_name_is_synthesized nlutil_create_name nlutil_get_module_string nlutil_get_port_string \
    nlutil_get_inst_port_string nlutil_get_instance_string nlutil_get_net_string nlutil_get_string_type_name \
    nlutil_get_first_instance_of nlutil_get_first_hpath nlutil_add_msg_location nlutil_module_changed \
    nlutil_connect_undriven_nets nlutil_remove_unused_buses nlutil_set_input_port_default_for_wysiwyg \
    nlutil_dump_stats nlutil_find_buses nlutil_debug_msg nlutil_debug_msg_enabled nlutil_try_format \
    nlutil_try_sprintf nlutil_append_format_mismatch nlutil_sprintf nlutil_assertion_failed; do
    if ! printf '%s\n' "$symbols" | grep -q -E "^$f(\[abi:cxx11\])?\("; then
        echo "not exported: $f"
        missing=1
    fi
done
[ "$missing" = 0 ] || fail "design-model functions are not exported"
echo "nlutil exports: $(printf '%s\n' "$symbols" | grep -c '^nlutil_') nlutil_* symbols, nothing else of ours"
