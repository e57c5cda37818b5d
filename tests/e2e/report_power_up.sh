#!/usr/bin/env bash
# The default flow with register power-up initialization turned off lists
# the registers whose initial values it cannot respect: a register device
# cell and behavioural registers with initial values, with their power-up
# values, and warns that they were found.
source "$(dirname "$0")/lib.sh"
need_tools yosys
dir="$work/pu"
write_settings "$dir" pu_top "source = power_up.v" 'assign = NO_INITIALIZATION_FLOW :  : ON'
cp "$root/tests/data/report/power_up.v" "$dir/"
run_syn --project "$dir"
expect_ok "the default flow without power-up initialization"
expect_match '^Warning (19958): User-defined initial register values cannot be respected'
expect_match '^Warning (19854): Discovered explicitly defined initial values in Partition Top'
rpt="$(tr -s ' ' < "$dir/synthesis.rpt")"
panel="$(sed -n '/^; Synthesis\/Partition "Top"\/Registers with Explicit Power-Up Settings for Partition "Top"/,/^$/p' <<<"$rpt")"
rows="$(grep -E '^; [a-z]' <<<"$panel" | sort)"
expected="; cell_q ; cell_q ; High ; No ; No ;
; u_keep|q ; u_keep|q ; High ; No ; No ;
; u_other|q ; u_other|q ; High ; No ; No ;"
[ "$rows" = "$expected" ] || { printf '%s\n' "$panel"; fail "power-up panel differs"; }
echo "PASS"
