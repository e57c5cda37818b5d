#!/usr/bin/env bash
# Design units of every kind the HDL front end takes reach the design model
# of the design-interface road: a VHDL top, a Verilog top with a VHDL child,
# a secondary top-level entity beside the top, and a module whose entity
# sits in another library (a black box first, defined in place later). The
# model, written as Verilog after post_elab_ddm, is equivalent to the source.
# Tile IP on a device without the trait, or without generated support
# logic, fails post_elab_ddm with its error. An output-port message level
# given for one instance's port holds for that instance only.
source "$(dirname "$0")/lib.sh"
need_tools ghdl yosys iverilog
need_equiv_check
data="$root/tests/data/vhdl"
cd "$work"

# model_of DIR: analysis, elaboration into the model and post-processing,
# the model written to DIR/model.v.
model_of() {
    printf 'package require ::torvane::interactive_synthesis\nanalyze_files\nelaborate_ddm\npost_elab_ddm\nwrite_ddm_verilog model.v\n' \
        > "$1/steps.tcl"
    out="$(cd "$1" && "$syn" --project "$1" --dni -t steps.tcl 2>&1)"
    rc=$?
    printf '%s\n' "$out"
}

# A VHDL top with its default generics.
dir="$work/vhdl_top"
mkdir -p "$dir"
cp "$data/counter_fsm.vhd" "$dir/"
write_settings "$dir" Counter_Fsm "source = counter_fsm.vhd"
model_of "$dir"
expect_ok "VHDL top"
expect_no_errors "VHDL top"
gate_top="$(sed -n 's/^module \\\{0,1\}\([^ (]*\).*/\1/p' "$dir/model.v" | grep -i '^counter_fsm$' | head -1)"
[ -n "$gate_top" ] || fail "VHDL top: the model has no module counter_fsm"
"$equiv_check" --vhdl --gold "$dir/counter_fsm.vhd" --gate "$dir/model.v" --top Counter_Fsm --gate-top "$gate_top" \
    --cycles 500 || fail "VHDL top: the model differs from its source"
echo "ok: VHDL top"

# A Verilog top with the VHDL counter as child (generics from the instance).
dir="$work/mixed"
mkdir -p "$dir"
cp "$data/counter_fsm.vhd" "$data/mixed_vtop.v" "$dir/"
write_settings "$dir" mixed_vtop "source = counter_fsm.vhd" "source = mixed_vtop.v"
model_of "$dir"
expect_ok "VHDL child"
expect_no_errors "VHDL child"
gold="$work/gold_child.v"
(cd "$work" && ghdl --synth --std=08 --out=verilog -gWIDTH=6 -gSTEP=3 "$data/counter_fsm.vhd" -e counter) > "$gold" ||
    fail "ghdl cannot make the gold child"
sed -i -e 's/\ben\b/En/g' -e 's/^module counter$/module Counter #(parameter WIDTH = 0, STEP = 0)/' "$gold"
"$equiv_check" --gold "$data/mixed_vtop.v" --gold "$gold" --gate "$dir/model.v" --top mixed_vtop --cycles 500 ||
    fail "VHDL child: the model differs from its source"
echo "ok: VHDL child"

# A secondary top-level entity: its hierarchy joins the model beside the
# top's, and the top stays the design's top.
dir="$work/secondary"
mkdir -p "$dir"
cat > "$dir/top.v" <<'V'
module top(input a, input b, output y);
  assign y = a & b;
endmodule
V
cat > "$dir/side.v" <<'V'
module side(input c, output z);
  side_inv i(.i(c), .o(z));
endmodule
module side_inv(input i, output o);
  assign o = ~i;
endmodule
V
write_settings "$dir" top "source = top.v" "source = side.v" "assign = SECONDARY_TOP_LEVEL_ENTITY : : side"
model_of "$dir"
expect_ok "secondary top"
expect_no_errors "secondary top"
for m in top side side_inv; do
    grep -qF "module \\$m (" "$dir/model.v" || fail "secondary top: no module $m in the model"
done
"$equiv_check" --gold "$dir/side.v" --gate "$dir/model.v" --top side --method cec ||
    fail "secondary top: its model differs from its source"
echo "ok: secondary top"

# A module whose entity is in another library: the top's elaboration leaves
# it a black box, the worklist finds its entity, and the black box takes
# the definition with the directions and widths of its ports.
dir="$work/library"
mkdir -p "$dir"
cat > "$dir/top.v" <<'V'
module top(input [3:0] a, input [3:0] b, input s, output [3:0] y, output p);
  wire [3:0] t;
  leaf l1(.x(a), .y(b), .o(t), .par(p));
  leaf l2(.x(t), .y(a), .o(y));
endmodule
V
cat > "$dir/leaf.v" <<'V'
module leaf(input [3:0] x, input [3:0] y, output [3:0] o, output par);
  assign o = x ^ y;
  assign par = ^o;
endmodule
V
write_settings "$dir" top "source = top.v" "source = leaf.v : other"
model_of "$dir"
expect_ok "entity in another library"
expect_no_errors "entity in another library"
expect_no_line "undefined entity"
cat "$dir/top.v" "$dir/leaf.v" > "$work/library_gold.v"
"$equiv_check" --gold "$work/library_gold.v" --gate "$dir/model.v" --top top --method cec ||
    fail "entity in another library: the model differs from its source"
echo "ok: entity in another library"

# Tile IP: a device without the trait, then one with it but no support
# logic; post_elab_ddm fails with the error naming the instance.
for case in "Dravik:DR50-C6:does not support it" "Fenwyr:FW100-C8:the support logic has not been generated"; do
    family="${case%%:*}"
    rest="${case#*:}"
    device="${rest%%:*}"
    dir="$work/tile_$device"
    mkdir -p "$dir"
    cat > "$dir/top.v" <<'V'
module top(input a, output y);
  xcvr u_c(.i(a), .o(y));
endmodule
module xcvr(input i, output o);
  assign o = ~i;
endmodule
V
    write_settings "$dir" top "family = $family" "device = $device" "source = top.v" "assign = TILE_IP : |u_c : ON"
    model_of "$dir"
    [ "$rc" -ne 0 ] || fail "tile IP on $device: the run did not fail"
    expect_match "Tile IP for instance \"u_c\" of entity \"xcvr\".*${rest#*:}"
    expect_line "post-elaboration of the design model failed"
    echo "ok: tile IP on $device"
done

# CONNECTED_OUTPUT_PORT_MESSAGE_LEVEL on one instance's port: that
# occurrence's undriven output is an error (post_elab_ddm fails), the same
# port of the other instance keeps the project's warning.
dir="$work/port_level"
mkdir -p "$dir"
cat > "$dir/top.v" <<'V'
module top(input a, output y1, output y2, output y3, output y4);
  child u1(.i(a), .o(y1), .p(y3));
  child u2(.i(a), .o(y2), .p(y4));
endmodule
module child(input i, output o, output p);
  assign p = ~i;
endmodule
V
write_settings "$dir" top "source = top.v" "assign = CONNECTED_OUTPUT_PORT_MESSAGE_LEVEL : |u1|o : ERROR"
model_of "$dir"
[ "$rc" -ne 0 ] || fail "port level: the run did not fail"
expect_match '^Error (21611): Output port "o" in instance "u1" of entity "child"'
expect_match '^Warning (21610): Output port "o" in instance "u2" of entity "child"'
expect_count 2 'does not have a driver'
expect_line "post-elaboration of the design model failed"
echo "ok: port level on one occurrence"
