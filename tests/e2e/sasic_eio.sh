#!/usr/bin/env bash
# EIO ports in the structured-ASIC flow: the project marks ports a and y as
# EIO ports (y with an I/O standard). post_uniquify_sasic puts an input
# buffer behind a and an output buffer in front of y, each made a partition
# of its own for its elaboration and uniquify, which leaves the design
# again; the dumped netlist, with models of the two periphery cells, still
# behaves like the source, and so does the hand-off netlist, in which the
# buffers stay instances of the periphery cells.
source "$(dirname "$0")/lib.sh"
need_tools yosys
need_equiv_check

dir="$work/eio"
write_settings "$dir" top "assign = EIO_PIN : |a : ON" "assign = EIO_PIN : |y : ON" \
    "assign = IO_STANDARD : |y : SSTL-15"
cat > "$dir/top.v" <<'V'
module top (input a, input b, input c, output y, output z);
    assign y = a & b;
    assign z = a | c;
endmodule
V
write_flow "$dir" <<'T'
analyze_files -files top.v
set_sasic_handoff_flow
elaborate
uniquify
post_uniquify_sasic
puts "partitions: [get_rtl_partitions]"
insert_anchor_points_sasic
vanu_periphery
sasic -handoff
puts "handed off"
T
mkdir -p "$dir/dump"
run_flow "$dir" TORVANE_INI_rtl_mega_dump=on TORVANE_INI_vdump_directory="$dir/dump"
expect_ok "the structured-ASIC flow with EIO ports"
expect_no_errors "the EIO ports"
expect_line "partitions: |"
expect_line "handed off"
net="$dir/dump/top_post_post_uniquify.v"
[ -s "$net" ] || fail "no netlist dump after the step"
grep -q '^ *yova_eio_ibuf .*\.padp(a), \.rx(.*), \.padn(1'"'"'b0)' "$net" || fail "no input buffer behind a: $(cat "$net")"
grep -q '^ *yova_eio_obuf #(\.IO_STANDARD("SSTL-15")) .*\.padp(.*), \.oe(1'"'"'b1)' "$net" ||
    fail "no output buffer with its I/O standard in front of y: $(cat "$net")"
[ "$(grep -c 'yova_eio_' "$net")" -eq 2 ] || fail "b, c and z got buffers: $(cat "$net")"

cat > "$dir/cells.v" <<'V'
module yova_eio_ibuf (input padp, input padn, output rx);
    assign rx = padp;
endmodule
module yova_eio_obuf #(parameter IO_STANDARD = "") (input tx, input oe, output padp);
    assign padp = tx;
endmodule
V
"$equiv_check" --gold "$dir/top.v" --gate "$net" --lib "$dir/cells.v" --top top ||
    fail "the netlist with its EIO buffers differs from the source"
sv="$dir/sasic_handoff/top.sv"
[ -s "$sv" ] || fail "no hand-off netlist"
[ "$(grep -c '^ *yova_eio_[io]buf ' "$sv")" -eq 2 ] || fail "the hand-off lost the EIO buffers: $(cat "$sv")"
"$equiv_check" --gold "$dir/top.v" --gate "$sv" --gate-top top_ --lib "$dir/cells.v" --top top ||
    fail "the hand-off netlist with its EIO buffers differs from the source"
echo "PASS"
