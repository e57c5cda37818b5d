#!/usr/bin/env bash
# Control logic large enough for the large-logic mapping (a memory
# controller's command selection, about 28k AND nodes as written, half
# that rebalanced) runs the default flow to the end: ABC was given the
# large script starting from the logic the measure rebalanced, mapping
# for area within a depth bound, and the atom netlist is proved
# equivalent to its source. Mapped by its size alone, as arithmetic is, it
# took 2639 LUTs at 35 levels; yosys' synth -lut 6 takes 2342 at 22.
source "$(dirname "$0")/lib.sh"
need_tools yosys iverilog berkeley-abc
need_equiv_check

dir="$work/memctl"
write_settings "$dir" top
cp "$root/tests/data/control/memctl.v" "$dir/"
out="$(cd "$dir" && env TORVANE_INI_engines_atom_verilog_directory="$dir/atoms" \
    TORVANE_INI_engines_keep_mapping_files="$dir/mapping" "$syn" --project . memctl.v 2>&1)"
rc=$?
printf '%s\n' "$out"
expect_ok "control logic"
expect_no_errors "control logic"
line="$(grep '^torvane_syn: finished in ' <<<"$out")"
[[ "$line" =~ \;\ ([0-9]+)\ LUTs\ \(([0-9]+)\ levels\) ]] || fail "no LUT count and levels in: $line"
luts=${BASH_REMATCH[1]} levels=${BASH_REMATCH[2]}
[ "$luts" -le 1500 ] || fail "$luts LUTs: the control logic maps to 1500 or fewer"
[ "$levels" -le 22 ] || fail "$levels LUT levels: the control logic maps to 22 or fewer"
grep -q '&r [^;]*logic_prepared.aig; &put; strash; &get -n; &fraig' "$dir/mapping/abc.log" ||
    fail "the large script did not start from the rebalanced logic (see $dir/mapping/abc.log)"
grep -q '&if -K 6 -D [0-9]' "$dir/mapping/abc.log" || fail "the large script had no depth bound (see $dir/mapping/abc.log)"
"$equiv_check" --gold "$dir/memctl.v" --gate "$dir/atoms/top_atoms.v" --top top ||
    fail "the atom netlist differs from its source"
