#!/usr/bin/env bash
# torvane_syn --dni --dni-prima maps the swept design model to logic and
# flip-flop cells (prima_techmap) before the conversion: on a design of adders, gates,
# multiplexers and registers the mapped model, written as Verilog, and the
# atom netlist made from its converted cells are both equivalent to the
# source. A design holding what the mapper does not take is left unmapped
# with one warning, and the road goes on to its atoms.
source "$(dirname "$0")/lib.sh"
need_tools yosys iverilog berkeley-abc
need_equiv_check

dir="$work/mapped"
mkdir -p "$dir"
cat > "$dir/top.v" <<'V'
module top(input clk, input [3:0] a, input [3:0] b, input [2:0] s, output [4:0] sum, output p,
           output m, output reg q);
  assign sum = a + b;
  assign p = ^{a, b, s};
  assign m = s[0] ? a[1] : b[2];
  always @(posedge clk) q <= p & s[1];
endmodule
V
write_settings "$dir" top "source = top.v"
cd "$dir"
out="$(env TORVANE_INI_engines_atom_verilog_directory="$dir/atoms" "$syn" --project "$dir" --dni \
    --dni-prima --ddm-verilog "$dir/model.v" 2>&1)"
rc=$?
printf '%s\n' "$out"
expect_ok "mapped design"
expect_match "^torvane_syn: prima_techmap done in"
expect_no_line "Technology mapping of the design model skipped"
expect_match "^torvane_syn: convert_ddm done in"
expect_no_errors "mapped design"
# The mapper's dumps, written in the working folder, hold only device cells
# after mapping.
[ -f after_prima_atomify ] || fail "no after_prima_atomify dump"
grep -q "DRAVIK_LGCELL_COMB" after_prima_atomify || fail "no logic cells after mapping"
grep -q "DRAVIK_FF" after_prima_atomify || fail "no flip-flop cells after mapping"
! grep -q "OPER\|COMB_\|DFFE" after_prima_atomify || fail "primitives left after mapping"
"$equiv_check" --gold "$dir/top.v" --gate "$dir/model.v" --top top || fail "mapped model differs from its source"
"$equiv_check" --gold "$dir/top.v" --gate "$dir/atoms/top_atoms.v" --top top ||
    fail "the atoms of the mapped model differ from their source"
echo "ok: mapped design"

dir="$work/unmapped"
mkdir -p "$dir"
cat > "$dir/top.v" <<'V'
module top(input [3:0] a, input [3:0] b, output lt);
  assign lt = a < b;
endmodule
V
write_settings "$dir" top "source = top.v"
cd "$dir"
run_syn --project "$dir" --dni --dni-prima --ddm-verilog "$dir/model.v"
expect_ok "unmapped design"
expect_count 1 "Technology mapping of the design model skipped"
expect_line "torvane_syn: synthesize done"
"$equiv_check" --gold "$dir/top.v" --gate "$dir/model.v" --top top || fail "unmapped model differs from its source"
echo "ok: unmapped design"
