#!/usr/bin/env bash
# A bidirectional port assigned VIRTUAL_PIN is split, with
# vesk_split_bidir_for_virtual_pin on, into the input "io~in" and the
# output "io~out"; the atom netlist equals the source with that split
# written out. Without the switch the port stays bidirectional.
source "$(dirname "$0")/lib.sh"
need_tools yosys iverilog berkeley-abc
need_equiv_check
data="$root/tests/data/virtual_pins"
dir="$work/bidir"
write_settings "$dir" bidir "assign = VIRTUAL_PIN : |io : ON"
cp "$data/bidir.v" "$dir/"
run() {
    out="$(cd "$dir" && env TORVANE_INI_engines_atom_verilog_directory="$dir/atoms" TORVANE_INI_debug_msg=on "$@" \
        "$syn" --project . bidir.v 2>&1)"
    rc=$?
    printf '%s\n' "$out"
}
run TORVANE_INI_vesk_split_bidir_for_virtual_pin=on
expect_ok "splitting a virtual bidirectional pin"
expect_line "Split virtual bidir |io into input |io~in and output |io~out"
atoms="$dir/atoms/bidir_atoms.v"
grep -qF 'input \io~in ;' "$atoms" && grep -qF 'output \io~out ;' "$atoms" || fail "no split pins in $atoms"
"$equiv_check" --gold "$data/bidir_split.v" --gate "$atoms" --top bidir ||
    fail "the split netlist differs from the source with the split written out"

run
expect_ok "a virtual bidirectional pin without the switch"
expect_no_line "Split virtual bidir"
grep -qE '^  inout io;' "$atoms" || fail "the pin was split without the switch"
echo "PASS"
