#!/usr/bin/env bash
# The hand-off of a core with a periphery partition: the I/O ring u_io holds
# a periphery cell (an instance of a "yova_" entity, itself a partition).
# The hand-off flattens u_io before the merge and rebuilds it afterwards as
# the component "u_io:io_ring"; <top>.sv is read by iverilog and yosys and
# behaves like the source. In the flow, hrestorer_sasic runs the hierarchy
# restoration.
source "$(dirname "$0")/lib.sh"
need_tools yosys iverilog tclsh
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

# The periphery cell as a black box (its module only declared) inside the
# I/O ring's partition: it stays a component of that partition and the
# hand-off instantiates it; the netlist, with the cell's model beside it,
# behaves like the source.
bbdir="$work/periphery_bb"
write_settings "$bbdir" top "partition = io_part : |u_io"
sed '/^module yova_pad/,/^endmodule/d' "$dir/periph.v" > "$bbdir/design.v"
{ echo '(* blackbox *)'; echo 'module yova_pad (input i, output o);'; echo 'endmodule'; } > "$bbdir/cell_decl.v"
{ echo 'module yova_pad (input i, output o);'; echo '    assign o = i;'; echo 'endmodule'; } > "$bbdir/cell_model.v"
sed 's/-files periph.v/-files {design.v cell_decl.v}/' "$dir/flow.tcl" > "$bbdir/flow.tcl"
run_flow "$bbdir" TORVANE_INI_debug_msg=on
expect_ok "the flow with a black-box cell"
expect_no_line "the name is taken"
expect_line "Rebuilt partition io_part as component u_io:io_ring"
expect_line "handed off"
sv="$bbdir/sasic_handoff/top.sv"
[ -s "$sv" ] || fail "no hand-off netlist $sv"
grep -q '^ *yova_pad ' "$sv" || fail "the black-box cell is not instantiated in $sv"
! grep -q '^module yova_pad' "$sv" || fail "the black-box cell got a module body in $sv"
iverilog -g2012 -t null "$sv" "$bbdir/cell_model.v" || fail "iverilog does not read $sv"
gate_top="$(sed -n 's,^// Definition of module ,,p' "$sv" | head -1)"
"$equiv_check" --gold "$bbdir/design.v" --gold "$bbdir/cell_model.v" --gate "$sv" --lib "$bbdir/cell_model.v" \
    --top top --gate-top "$gate_top" --method sim || fail "the hand-off netlist with a black-box cell differs from the source"

# With formal-verification output on, the anchor insertion writes the
# netlist after uniquify, its hint files and the formal tool's script; the
# hand-off writes the black-box interface modules and its own script. Each
# netlist parses and behaves like the source; the scripts source with stubs
# and name only files that exist.
fvdir="$work/periphery_fv"
write_settings "$fvdir" top "partition = io_part : |u_io" "partition = pad_part : |u_io|u_pad" \
    "assign = FORMAL_VERIFICATION_SOURCES :  : ON"
cp "$dir/periph.v" "$dir/flow.tcl" "$fvdir/"
run_flow "$fvdir"
expect_ok "the flow with formal-verification output"
expect_line "handed off"
expect_no_line "Internal Error"
ver="$fvdir/verification/sasic"
post="$(ls "$ver"/*.v 2>/dev/null | grep -v bcm_declarations | head -1)"
[ -s "$post" ] || fail "no netlist after uniquify in $ver"
iverilog -g2012 -t null "$post" || fail "iverilog does not read $post"
post_top="$(sed -n 's,^// Definition of module ,,p' "$post" | head -1)"
"$equiv_check" --gold "$fvdir/periph.v" --gate "$post" --top top --gate-top "$post_top" --method sim ||
    fail "the netlist after uniquify differs from the source"
[ -f "$ver/bcm_declarations.v" ] || fail "no black-box declarations"
ls "$ver"/hints_sasic_post_uniquify_*.txt >/dev/null 2>&1 || fail "no hint files after anchor insertion"
grep -q '^anchor .*~sasic_anchor_' "$ver"/hints_sasic_post_uniquify_*.txt || fail "the hint files list no anchor"
grep -q '^anchor .*~sasic_anchor_.* ' "$ver/hints_sasic_handoff.txt" ||
    fail "the hand-off's hint file lists no anchor with its periphery port"
for script in zek_sasic_post_uniquify.tcl zek_sasic_handoff.tcl; do
    [ -f "$ver/$script" ] || fail "no $script"
    tclsh <<T || fail "the script $script does not source or names a missing file"
proc zek_compare_designs {args} {
    foreach {option value} \$args {
        if {\$option in {-golden -revised}} {
            if {[llength \$value] == 0} { error "\$option lists no file" }
            foreach f \$value { if {![file exists \$f]} { error "\$option names a missing file \$f" } }
        }
    }
}
source {$ver/$script}
T
done
grep -q "sasic_handoff/top.sv" "$ver/zek_sasic_handoff.tcl" || fail "the hand-off script does not compare the hand-off netlist"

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
