#!/usr/bin/env bash
# A module of another library on the design-interface road (--dni): it is
# elaborated apart from the module that instantiates it. Without parameter
# values its instances get the module as written and the atoms behave as
# the source; instances that give parameter values are refused with an
# error naming the instance and the values (they would silently get the
# module's defaults), and the run fails at elaborate_ddm.
source "$(dirname "$0")/lib.sh"
need_tools yosys
cd "$work"

dir="$work/lib"
mkdir -p "$dir/lib"
cat > "$dir/top.v" <<'V'
module top(input [3:0] a, input [3:0] b, output [3:0] y, output [3:0] z);
  addk u0(.a(a), .y(y));
  addk u1(.a(b), .y(z));
endmodule
V
cat > "$dir/lib/addk.v" <<'V'
module addk(input [3:0] a, output [3:0] y);
  parameter K = 4'd3;
  assign y = a + K;
endmodule
V
write_settings "$dir" top "source = top.v" "source = lib/addk.v : mylib"
out="$(cd "$dir" && env TORVANE_INI_engines_atom_verilog_directory="$dir/atoms" "$syn" --project "$dir" --dni 2>&1)"
rc=$?
printf '%s\n' "$out"
expect_ok "module of another library"
expect_no_errors "module of another library"
if command -v berkeley-abc >/dev/null && [ -x "$equiv_check" ]; then
    cat "$dir/top.v" "$dir/lib/addk.v" > "$work/gold.v"
    "$equiv_check" --gold "$work/gold.v" --gate "$dir/atoms/top_atoms.v" --top top --method auto ||
        fail "module of another library: the atom netlist differs from its source"
fi
echo "ok: module of another library"

# The same module given other values by each instance.
sed -i 's/addk u0/addk #(.K(4'"'"'d5)) u0/; s/addk u1/addk #(.K(4'"'"'d7)) u1/' "$dir/top.v"
rm -rf "$dir/tv_db"
run_syn --project "$dir" --dni
[ "$rc" -eq 1 ] || fail "parameter values: exit status $rc, not 1"
expect_line "torvane_syn: failed at elaborate_ddm"
expect_line 'Error: Design-model elaboration of entity "addk" failed'
expect_match 'instance "u[01]" gives parameter values (K = 0*1[01]1)'
expect_no_line "torvane_syn: convert_ddm"
expect_no_line "Internal Error"
echo "ok: parameter values refused"
