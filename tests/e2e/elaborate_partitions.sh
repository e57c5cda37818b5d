#!/usr/bin/env bash
# torvane_syn elaborates designs with child partitions: a parameterised
# child gets its parameter values and the project's assignments reach the
# partitions; a child whose entity is missing fails the elaboration with
# the undefined-entity errors; undriven output bits get one warning.
source "$(dirname "$0")/lib.sh"
need_tools yosys
data="$root/tests/data/elab/parts"

# 1. A parameterised child partition; the names dumped before elaboration
#    show the imported assignments of each partition.
good="$work/good"
write_settings "$good" good "partition = c_part : |u_c" "default_parameter = DEPTH : 16" \
    "entity_assign = child :  : PRESERVE_REGISTER : q : ON"
cp "$data/good.v" "$good/"
write_flow "$good" <<'T'
analyze_files -files good.v
elaborate
puts "elaborated"
T
run_flow "$good" TORVANE_INI_vesk_dump_hdb=on
expect_ok "elaboration of good.v failed"
expect_match '^elaborated$'
top_dump="$good/Top_pre_elab.hdb"
child_dump="$good/c_part_pre_elab.hdb"
[ -s "$top_dump" ] && [ -s "$child_dump" ] || fail "no names dumps of the partitions"
grep -A2 '"name": "DEPTH"' "$top_dump" | grep -q '"value": "16"' || fail "default parameter DEPTH did not reach the top partition"
grep -A2 '"name": "PRESERVE_REGISTER"' "$child_dump" | grep -q '"value": "ON"' || fail "entity assignment did not reach c_part"
grep -B1 -A2 '"name": "W"' "$child_dump" | grep -q '"variable": 531' || fail "parameter W of u_c is no assignment of c_part"
grep -A1 '"name": "W"' "$child_dump" | grep -q '"value": "4"' || fail "parameter W of u_c is not 4"
grep -A1 '"name": "MODE"' "$child_dump" | grep -q '"value": "slow"' || fail "parameter MODE of u_c is not slow"

# 2. A child partition whose entity is missing, and undriven bits of dout.
bad="$work/bad"
write_settings "$bad" top "partition = c_part : |u_c" "partition = g_part : |u_g"
cp "$data/top.v" "$bad/"
write_flow "$bad" <<'T'
analyze_files -files top.v
if {[catch {elaborate} e]} { puts "elaborate: $e" } else { puts "elaborate: ok" }
T
run_flow "$bad"
expect_line 'Error (16045): Instance "u_g" instantiates undefined entity "ghost"'
expect_line 'Error (16185): Can'"'"'t elaborate user hierarchy "u_g"'
expect_line 'Error (16186): Can'"'"'t elaborate top-level user hierarchy'
expect_line 'Warning (21610): Output port "dout[0..3,5,7]" in top-level entity "top" does not have a driver. Connecting to the default value "gnd".'
expect_line 'elaborate: ERROR: Elaboration Failed for Partition(s) "Top"'
# The failed elaboration writes the analysis and elaboration report into
# the project's report file, with the failure as its status.
report="$bad/synthesis.rpt"
[ -s "$report" ] || fail "no report file after the failed elaboration"
grep -q '^; Analysis & Elaboration/Analysis & Elaboration Summary$' "$report" || fail "no analysis and elaboration report"
grep -q '^; Analysis & Elaboration Status ; Failed - ' "$report" || { cat "$report"; fail "the report does not show the failure"; }
grep -q 'Error *; 16045 *; Instance "u_g" instantiates undefined entity "ghost"' "$report" || fail "the report lacks the elaboration error"
expect_count 1 'Warning (21610)'
