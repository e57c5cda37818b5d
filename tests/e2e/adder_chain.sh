#!/usr/bin/env bash
# A ripple-carry adder written as full-adder gates between registers, with a
# comparison of the same operands beside it, through the default flow: the
# adder is mapped before ABC with its carry path at most two fifths of a
# level a bit deep (ABC alone maps it two LUTs a bit, or a level every two
# bits), the comparison by ABC, and the atom netlist behaves like the
# Verilog. It takes no more LUTs than yosys' `synth -lut 6`.
source "$(dirname "$0")/lib.sh"
need_tools yosys iverilog berkeley-abc
need_equiv_check

file="$root/tests/data/arith/ripple_acc.v"
dir="$work/ripple_acc"
write_settings "$dir" top
cp "$file" "$dir/"
out="$(cd "$dir" && env TORVANE_INI_engines_atom_verilog_directory="$dir/atoms" "$syn" --project . ripple_acc.v 2>&1)"
rc=$?
printf '%s\n' "$out"
expect_ok "the ripple adder"
expect_no_errors "the ripple adder"
closing="$(grep '^torvane_syn: finished in' <<<"$out")"
luts="$(sed -n 's/.*; \([0-9]*\) LUTs (\([0-9]*\) levels).*/\1/p' <<<"$closing")"
levels="$(sed -n 's/.*; \([0-9]*\) LUTs (\([0-9]*\) levels).*/\2/p' <<<"$closing")"
[ -n "$luts" ] && [ -n "$levels" ] || fail "no LUT count and levels in: $closing"
# 48 bits: the carry path within 19 levels, and the registered sum one
# level more at most.
[ "$levels" -le 20 ] || fail "the adder maps $levels levels deep"
yosys_luts="$(yosys -q -p "read_verilog $file; synth -lut 6 -top top; tee -o /dev/stdout stat" 2>/dev/null |
    awk '$1 == "$lut" { n = $2 } END { print n + 0 }')"
[ "$yosys_luts" -gt 0 ] || fail "yosys gave no LUT count"
[ "$luts" -le "$yosys_luts" ] || fail "$luts LUTs where yosys takes $yosys_luts"
"$equiv_check" --gold "$file" --gate "$dir/atoms/top_atoms.v" --top top ||
    fail "the adder's atom netlist differs from its Verilog"
echo "ripple adder: $luts LUTs at $levels levels (yosys $yosys_luts LUTs)"
