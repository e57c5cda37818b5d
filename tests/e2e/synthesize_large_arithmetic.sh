#!/usr/bin/env bash
# Arithmetic large enough for the large-logic mapping (four lanes of a
# 32-bit square root, about 9500 AND nodes) runs the default flow to the
# end: ABC was given the large script with its sweep limited, and the atom
# netlist is proved equivalent to its source.
source "$(dirname "$0")/lib.sh"
need_tools yosys iverilog berkeley-abc
need_equiv_check

dir="$work/sqrt"
write_settings "$dir" top
cp "$root/tests/data/arith/sqrt.v" "$dir/"
out="$(cd "$dir" && env TORVANE_INI_engines_atom_verilog_directory="$dir/atoms" \
    TORVANE_INI_engines_keep_mapping_files="$dir/mapping" "$syn" --project . sqrt.v 2>&1)"
rc=$?
printf '%s\n' "$out"
expect_ok "large arithmetic"
expect_no_errors "large arithmetic"
expect_match '^torvane_syn: finished in .*; [1-9][0-9]* LUTs'
grep -q '&fraig -x -C [0-9]' "$dir/mapping/abc.log" || fail "the large script did not run (see $dir/mapping/abc.log)"
"$equiv_check" --gold "$dir/sqrt.v" --gate "$dir/atoms/top_atoms.v" --top top ||
    fail "the atom netlist differs from its source"
