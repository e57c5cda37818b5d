#!/usr/bin/env bash
# The hand-off of a core with a periphery partition: the I/O ring u_io holds
# a periphery cell (an instance of a "yova_" entity, itself a partition).
# The hand-off flattens u_io before the merge and rebuilds it afterwards as
# the component "u_io:io_ring"; <top>.sv is read by iverilog and yosys and
# behaves like the source. In the flow, hrestorer_sasic runs the hierarchy
# restoration.
source "$(dirname "$0")/lib.sh"
need_tools yosys iverilog
need_equiv_check

dir="$work/periphery"
write_settings "$dir" top "partition = io_part : |u_io" "partition = pad_part : |u_io|u_pad"
cat > "$dir/periph.v" <<'V'
module top (input clk, input [1:0] x, output [1:0] z);
    wire [1:0] t;
    io_ring u_io (.a(x[0]), .y(t[0]));
    assign t[1] = x[1];
    core u_core (.clk(clk), .d(t), .q(z));
endmodule

module io_ring (input a, output y);
    wire w;
    yova_pad u_pad (.i(a), .o(w));
    assign y = ~w;
endmodule

module yova_pad (input i, output o);
    assign o = i;
endmodule

module core (input clk, input [1:0] d, output reg [1:0] q);
    always @(posedge clk) q <= d ^ 2'b01;
endmodule
V
write_flow "$dir" <<'T'
analyze_files -files periph.v
set_sasic_handoff_flow
elaborate
uniquify
post_uniquify_sasic
insert_anchor_points_sasic
vanu_periphery
sasic -handoff
puts "handed off"
T
run_flow "$dir" TORVANE_INI_debug_msg=on
expect_ok "the flow"
expect_line "Flattening partition |u_io"
expect_line "Rebuilt partition io_part as component u_io:io_ring"
expect_line "handed off"
expect_no_line "Internal Error"
sv="$dir/sasic_handoff/top.sv"
[ -s "$sv" ] || fail "no hand-off netlist $sv"
iverilog -g2012 -t null "$sv" || fail "iverilog does not read $sv"
yosys -q -p "read_verilog -sv $sv" >/dev/null || fail "yosys does not read $sv"
gate_top="$(sed -n 's,^// Definition of module ,,p' "$sv" | head -1)"
"$equiv_check" --gold "$dir/periph.v" --gate "$sv" --top top --gate-top "$gate_top" --method sim ||
    fail "the hand-off netlist differs from the source"
[ -z "$(ls "$dir"/*_vanu_sasic.* 2>/dev/null)" ] || fail "the periphery tool's files were kept"

# In the structured-ASIC flow the hierarchy restorer runs the restoration on
# the top partition and the command succeeds.
write_flow "$dir" <<'T'
analyze_files -files periph.v
set_sasic_handoff_flow
elaborate
uniquify
puts "restorer: [hrestorer_sasic]"
T
run_flow "$dir" TORVANE_INI_debug_msg=on
expect_ok "the restorer"
expect_line "SASIC flow detected: Running hierarchy restoration."
expect_line "Done restoring hierarchies"
expect_line "restorer: "
expect_no_line "not available in this build"

echo PASS
