#!/usr/bin/env bash
# torvane_syn elaborates picorv32 with STATE_MACHINE_PROCESSING on: its state
# machines' clocks go through buffers, and the named netlist must still be
# equivalent to the source.
set -u
command -v yosys >/dev/null || { echo "yosys is needed"; exit 77; }
command -v iverilog >/dev/null || { echo "iverilog is needed"; exit 77; }
corpus="${TORVANE_ROOT:?}/../shared/corpus"
check="${TORVANE_ROOT}/../shared/tools/equiv-check"
src="$corpus/picorv32/picorv32.v"
[ -f "$src" ] || { echo "no corpus at $corpus"; exit 77; }
[ -x "$check" ] || { echo "no equiv-check at $check"; exit 77; }
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/dump"
printf 'family = Fenwyr\ntop = picorv32\nassign = STATE_MACHINE_PROCESSING :  : ON\n' > "$work/torvane.settings"
cat > "$work/flow.tcl" <<TCL
package require ::torvane::interactive_synthesis
project_open [pwd]
analyze_files -files [list $src]
elaborate
puts "elaborated"
TCL
out="$(cd "$work" && TORVANE_INI_vesk_dump_post_process_elaborated_entity=on TORVANE_INI_vdump_directory="$work/dump" \
    "${TORVANE_SYN:?}" -t flow.tcl 2>&1)"
rc=$?
echo "$out"
[ $rc -eq 0 ] || { echo "torvane_syn failed ($rc)"; exit 1; }
printf '%s\n' "$out" | grep -q '^elaborated$' || { echo "no elaboration"; exit 1; }
before="$work/dump/picorv32_before_elaboration_post_processing.v"
after="$work/dump/picorv32_after_armor_smeks.v"
[ -s "$before" ] && [ -s "$after" ] || { echo "no state-machine dump"; exit 1; }
# Buffers add wires and move the machines' registers off the clock pin.
[ "$(wc -l < "$after")" -gt "$(wc -l < "$before")" ] || { echo "no buffers were inserted"; exit 1; }
"$check" --gold "$src" --gate "$work/dump/picorv32_after_name_creation.v" --top picorv32 --method sim ||
    { echo "buffered netlist differs from its source"; exit 1; }
