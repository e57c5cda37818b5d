#!/usr/bin/env bash
# Binding a child partition's netlist to its component, and the globals of
# partitions, on real designs:
# 1. a Verilog child whose ports "a" and "A" differ only in letter case,
#    under a VHDL top that cannot tell them apart: a clear error, the
#    elaboration and the uniquify after it fail, the sources stay as they were;
# 2. two partitions sharing a global signal: uniquify fails with the error
#    that names the signal and both partitions.
source "$(dirname "$0")/lib.sh"
need_tools yosys ghdl
data="$root/tests/data/uniquify_binding"

# 1. Ports differing only in case.
dir="$work/cased"
write_settings "$dir" case_top "partition = cased_part : |u_c"
cp "$data/case_top.vhd" "$data/cased.v" "$dir/"
sums="$(cd "$dir" && md5sum case_top.vhd cased.v torvane.settings)"
write_flow "$dir" <<'T'
analyze_files -files [list case_top.vhd cased.v]
if {[catch {elaborate} e]} { puts "elaborate: $e" } else { puts "elaborate: ok" }
if {[catch {uniquify} e]} { puts "uniquify: $e" } else { puts "uniquify: ok" }
T
run_flow "$dir"
expect_ok "torvane_syn did not end normally on the case-differing ports"
expect_match '^Error.*Ports "[aA]" and "[aA]" of "cased" differ only in letter case'
expect_match '^elaborate: ERROR'
expect_no_line 'elaborate: ok'
expect_no_line 'uniquify: ok'
expect_no_line 'Internal Error'
[ "$(cd "$dir" && md5sum case_top.vhd cased.v torvane.settings)" = "$sums" ] || fail "the project's files changed"

# 2. A global signal shared by two partitions.
dir="$work/shared"
write_settings "$dir" shared_global "partition = part_a : |u_a" "partition = part_b : |u_b"
cp "$data/shared_global.v" "$dir/"
write_flow "$dir" <<'T'
analyze_files -files shared_global.v
if {[catch {elaborate} e]} { puts "elaborate: $e" } else { puts "elaborate: ok" }
if {[catch {uniquify} e]} { puts "uniquify: $e" } else { puts "uniquify: ok" }
T
run_flow "$dir"
expect_ok "torvane_syn did not end normally on the shared global"
expect_line 'elaborate: ok'
expect_match '^Error.*Global signal "shared" can only be used within one partition, but is connecting partitions "|u_a" and "|u_b"'
expect_no_line 'uniquify: ok'
echo PASS
