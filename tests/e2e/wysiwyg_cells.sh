#!/usr/bin/env bash
# Device cells instantiated by name (tests/data/wysiwyg_cells): the default
# flow maps them to cells, warns once about the bus on a one-bit port,
# synthesizes, and the atom netlist behaves like the behavioural model of
# the same circuit. A port the cell does not have and an instance named
# NULL are errors at their lines, and elaboration fails.
source "$(dirname "$0")/lib.sh"
need_tools yosys iverilog berkeley-abc
need_equiv_check
data="$root/tests/data/wysiwyg_cells"

dir="$work/cells"
write_settings "$dir" wys_top
cp "$data/wysiwyg_cells.v" "$dir/"
out="$(cd "$dir" && env TORVANE_INI_engines_atom_verilog_directory="$dir/atoms" \
    "$syn" --project . wysiwyg_cells.v 2>&1)"
rc=$?
printf '%s\n' "$out"
expect_ok "the flow on the device cells"
expect_no_errors "the device cells"
expect_line "torvane_syn: synthesize done"
expect_count 1 'Warning (16278): Port "dataa[2]"'
atoms="$dir/atoms/wys_top_atoms.v"
[ -s "$atoms" ] || fail "no atom netlist Verilog"
"$equiv_check" --gold "$data/wysiwyg_cells_model.v" --gate "$atoms" --top wys_top --method sim ||
    fail "the synthesized device cells differ from the behavioural model"

dir="$work/errors"
write_settings "$dir" wys_bad
cp "$data/wysiwyg_errors.v" "$dir/"
out="$(cd "$dir" && "$syn" --project . wysiwyg_errors.v 2>&1)"
rc=$?
printf "%s\n" "$out"
[ "$rc" -ne 0 ] || fail "elaboration of the wrong cells succeeded"
expect_match 'Port "datax" does not exist in primitive "LGCELL" of instance "u1"'
expect_match '"LGCELL" has name "NULL", which is a reserved word'
expect_match 'wysiwyg_errors.v.*4'
expect_match 'wysiwyg_errors.v.*5'
echo "PASS"
