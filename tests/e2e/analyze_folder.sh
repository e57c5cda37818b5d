#!/usr/bin/env bash
# analyze_files on a project folder holding a byte-identical copy of a file
# under another letter case, a missing file, a VHDL entity and a file with a
# syntax error: one missing-file warning, one duplicate-skip info naming both
# paths, the syntax error at its file and line, and the command's failure
# text with the number of files named.
source "$(dirname "$0")/lib.sh"
need_tools yosys ghdl
data="$root/tests/data/analysis/proj"
cp "$data"/*.v "$data"/*.vhd "$work"/
mkdir -p "$work/sub" && cp "$data/sub/AND_GATE.v" "$work/sub/"
write_settings "$work" top
write_flow "$work" <<'TCL'
set status [catch {analyze_files -files {and_gate.v sub/AND_GATE.v missing.v inv_vhd.vhd broken.v top.v}} err]
puts "status=$status"
puts "message=$err"
TCL
run_flow "$work"
expect_count 1 "Can't analyze file missing.v - no such file exists"
expect_count 1 "File \"$work/sub/AND_GATE.v\" is a duplicate of already analyzed file \"$work/and_gate.v\""
expect_count 1 "Verilog HDL error at $work/broken.v(3)"
expect_count 1 "status=1"
expect_count 1 "message=ERROR: Analysis Failed for 6 Files"
expect_count 0 "inv_vhd.vhd("
