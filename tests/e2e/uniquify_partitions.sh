#!/usr/bin/env bash
# uniquify on a design with a user child partition and a temporary child:
# the temporary child is dissolved into the top (its pins rewired or tied)
# and the result stays equivalent to the source. Bad input fails the step
# with a clear error: a uniquify after a failed elaboration, dissolving the
# top or a partition the design does not have.
source "$(dirname "$0")/lib.sh"
need_tools yosys iverilog
need_equiv_check
data="$root/tests/data"

# 1. The temporary child goes, the user child stays a partition of its own.
dir="$work/three"
mkdir -p "$dir/dump"
write_settings "$dir" three "partition = user : |u_user" "temporary_partition = tmp : |u_temp"
cp "$data/uniquify/three.v" "$dir/"
write_flow "$dir" <<'T'
analyze_files -files three.v
elaborate
uniquify
puts "uniquified"
if {[catch {dissolve_rtl_partition -partition tmp} e]} { puts "dissolve tmp: $e" }
if {[catch {dissolve_rtl_partition -partition Top} e]} { puts "dissolve Top: failed $e" }
T
run_flow "$dir" TORVANE_INI_vesk_dump_after_uniquify=on TORVANE_INI_vdump_directory="$dir/dump"
expect_ok "uniquify of three.v failed"
expect_line "uniquified"
expect_no_errors "three.v"
# The dissolved partition is gone from the design.
expect_line 'dissolve tmp: ERROR: Partition "tmp" not found'
expect_line 'dissolve Top: failed'
top_dump="$dir/dump/three_after_uniquify.v"
user_dump="$dir/dump/user_part_after_uniquify.v"
[ -s "$top_dump" ] && [ -s "$user_dump" ] || fail "no dumps after uniquify"
[ ! -e "$dir/dump/temp_part_after_uniquify.v" ] || fail "the temporary partition still has a netlist"
! grep -q 'temp_part' "$top_dump" || fail "the top still instantiates the temporary child"
grep -q 'user_part' "$top_dump" || fail "the top lost its user partition"
"$equiv_check" --gold "$dir/three.v" --gate "$top_dump" --gate "$user_dump" --top three ||
    fail "the uniquified design differs from its source"

# 2. A uniquify after a failed elaboration fails and says why.
bad="$work/bad"
write_settings "$bad" top "partition = c_part : |u_c" "partition = g_part : |u_g"
cp "$data/elab/parts/top.v" "$bad/"
write_flow "$bad" <<'T'
analyze_files -files top.v
catch {elaborate}
if {[catch {uniquify} e]} { puts "uniquify: $e" } else { puts "uniquify: ok" }
T
run_flow "$bad"
expect_line 'ERROR: Analysis & Elaboration Fails'
expect_no_line 'uniquify: ok'
expect_line 'Partition "Top" has no elaborated netlist to uniquify; elaborate the design first'
