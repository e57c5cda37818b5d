#!/usr/bin/env bash
# The largest of four signed 40-bit words, picked in a tournament of
# comparisons written as ripples, through the default flow: the comparisons
# are mapped as chains side by side (the last one as a selection among the
# comparisons of the words themselves) and each result bit is one LUT, so
# the netlist is about as deep as one comparison, where the source is three
# deep. It takes fewer LUTs than yosys' `synth -lut 6`, and the atom netlist
# is proved to behave like the Verilog.
source "$(dirname "$0")/lib.sh"
need_tools yosys iverilog berkeley-abc
need_equiv_check

file="$root/tests/data/arith/tournament_ripple.v"
dir="$work/tournament"
write_settings "$dir" top
cp "$file" "$dir/"
out="$(cd "$dir" && env TORVANE_INI_engines_atom_verilog_directory="$dir/atoms" \
    TORVANE_INI_engines_keep_mapping_files="$dir/mapping" "$syn" --project . tournament_ripple.v 2>&1)"
rc=$?
printf '%s\n' "$out"
expect_ok "the tournament"
expect_no_errors "the tournament"
[ -f "$dir/mapping/compare_luts.blif" ] || fail "the comparisons were not mapped as chains"
closing="$(grep '^torvane_syn: finished in' <<<"$out")"
luts="$(sed -n 's/.*; \([0-9]*\) LUTs (\([0-9]*\) levels).*/\1/p' <<<"$closing")"
levels="$(sed -n 's/.*; \([0-9]*\) LUTs (\([0-9]*\) levels).*/\2/p' <<<"$closing")"
[ -n "$luts" ] && [ -n "$levels" ] || fail "no LUT count and levels in: $closing"
# One comparison of 40 bits at two fifths of a level a bit, the selection
# and the result bits: 18 levels.
[ "$levels" -le 18 ] || fail "the tournament maps $levels levels deep"
yosys_luts="$(yosys -q -p "read_verilog $file; synth -flatten -lut 6 -top top; tee -o /dev/stdout stat" 2>/dev/null |
    awk '$1 == "$lut" { n = $2 } END { print n + 0 }')"
[ "$yosys_luts" -gt 0 ] || fail "yosys gave no LUT count"
[ "$luts" -lt "$yosys_luts" ] || fail "$luts LUTs where yosys takes $yosys_luts"
"$equiv_check" --gold "$file" --gate "$dir/atoms/top_atoms.v" --top top ||
    fail "the tournament's atom netlist differs from its Verilog"
echo "tournament: $luts LUTs at $levels levels (yosys $yosys_luts LUTs)"
