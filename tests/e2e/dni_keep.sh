#!/usr/bin/env bash
# Keep and preserve assignments of the project on the design-interface road
# (--dni): a register that never changes (r) and a net whose value is a
# constant (t) survive every sweep mode when the project keeps them; without
# the assignments the modes that sweep such logic (2 to 4) remove both.
# The swept model (--ddm-verilog) and the atom netlist are equivalent to the
# source either way (r powers up high, so a lost power-up value shows).
source "$(dirname "$0")/lib.sh"
need_equiv_check
cd "$work"

cat > "$work/top.v" <<'V'
module top(input clk, input a, input b, input c, output y, output z);
  reg r = 1'b1, q = 1'b0;
  always @(posedge clk) begin
    r <= r;  // both hold their power-up value for ever
    q <= q;
  end
  wire t = a & q;  // always 0 once q is known to be
  assign y = c ^ r;
  assign z = t | b;
endmodule
V

# The swept model (written with anonymous net names) holds one always block per register.
registers() { grep -c "always @(posedge" "$1" || true; }

for mode in 0 1 2 3 4; do
  for kept in no yes; do
    dir="$work/m$mode-$kept"
    mkdir -p "$dir"
    cp "$work/top.v" "$dir/top.v"
    if [ "$kept" = yes ]; then
      write_settings "$dir" top "source = top.v" "assign = PRESERVE_REGISTER : |top|r : ON" \
        "assign = PRESERVE_IF_STUCK : |top|t : ON"
    else
      write_settings "$dir" top "source = top.v"
    fi
    run_syn --project "$dir" --dni --dni-sweep-mode "$mode" --ddm-verilog "$dir/swept.v"
    expect_ok "mode $mode, assignments: $kept"
    line="$(grep -E "^torvane_syn: sweep mode $mode " <<<"$out")" || fail "mode $mode: no sweep line"
    [ -s "$dir/swept.v" ] || fail "mode $mode, assignments $kept: no swept model written"
    removed="$(sed -E 's/.*: ([0-9]+) of ([0-9]+) primitive.*/\1/' <<<"$line")"
    total="$(sed -E 's/.*: ([0-9]+) of ([0-9]+) primitive.*/\2/' <<<"$line")"
    left=$((total - removed)); regs="$(registers "$dir/swept.v")"
    if [ "$mode" -le 1 ]; then
      # These modes leave registers and constant gates alone either way.
      [ "$regs" -eq 2 ] || fail "mode $mode, assignments $kept: $regs registers left ($line)"
    elif [ "$kept" = yes ]; then
      # r stays; t keeps a preserved buffer, so the OR it feeds stays too: r, y's XOR, t's buffer, z's OR.
      [ "$regs" -eq 1 ] || fail "mode $mode with assignments: $regs registers left, not r alone ($line)"
      [ "$left" -eq 4 ] || fail "mode $mode with assignments: $left primitives left, not 4 ($line)"
    else
      [ "$regs" -eq 0 ] || fail "mode $mode without assignments: $regs registers left ($line)"
      [ "$left" -eq 0 ] || fail "mode $mode without assignments: $left primitives left ($line)"
    fi
    "$equiv_check" --gold "$dir/top.v" --gate "$dir/swept.v" --top top > "$dir/equiv.log" 2>&1 ||
      fail "mode $mode, assignments $kept: the swept model differs from the source: $(tail -3 "$dir/equiv.log")"
    "$equiv_check" --gold "$dir/top.v" --gate "$dir/top_netlist.v" --top top > "$dir/equiv_atoms.log" 2>&1 ||
      fail "mode $mode, assignments $kept: the atom netlist differs from the source: $(tail -3 "$dir/equiv_atoms.log")"
    echo "ok: mode $mode, assignments $kept: $regs registers and $left of $total primitives left"
  done
done
