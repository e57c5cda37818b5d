#!/usr/bin/env bash
# torvane_syn elaborates picorv32 with STATE_MACHINE_PROCESSING on: its state
# machines' clocks go through buffers, and the named netlist must still be
# equivalent to the source.
source "$(dirname "$0")/lib.sh"
need_tools yosys iverilog
need_corpus
need_equiv_check
src="$corpus/picorv32/picorv32.v"
mkdir -p "$work/dump"
write_settings "$work" picorv32 "assign = STATE_MACHINE_PROCESSING :  : ON"
write_flow "$work" <<TCL
analyze_files -files [list $src]
elaborate
puts "elaborated"
TCL
run_flow "$work" TORVANE_INI_vesk_dump_post_process_elaborated_entity=on TORVANE_INI_vdump_directory="$work/dump"
expect_ok "elaboration of picorv32 failed"
expect_match '^elaborated$'
before="$work/dump/picorv32_before_elaboration_post_processing.v"
after="$work/dump/picorv32_after_armor_smeks.v"
[ -s "$before" ] && [ -s "$after" ] || fail "no state-machine dump"
# Buffers add wires and move the machines' registers off the clock pin.
[ "$(wc -l < "$after")" -gt "$(wc -l < "$before")" ] || fail "no buffers were inserted"
"$equiv_check" --gold "$src" --gate "$work/dump/picorv32_after_name_creation.v" --top picorv32 ||
    fail "buffered netlist differs from its source"
