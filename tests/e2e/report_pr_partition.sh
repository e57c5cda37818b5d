#!/usr/bin/env bash
# A design whose child partition is a partial-reconfiguration partition: the
# default flow lists the registers with explicit power-up values of that
# partition only, under the PR kind, and warns that they were found there;
# the top partition gets no such panel. With print_elaboration_stats and
# debug output on, elaboration posts the sizes of each entity's elaboration
# information; without the switch it posts none.
source "$(dirname "$0")/lib.sh"
need_tools yosys

dir="$work/pr"
write_settings "$dir" pu_top "source = power_up.v" "partition = keep_part : |u_keep" \
    'assign = PARTIAL_RECONFIGURATION_PARTITION : |u_keep : ON'
cp "$root/tests/data/report/power_up.v" "$dir/"
out="$(cd "$dir" && TORVANE_INI_print_elaboration_stats=on TORVANE_INI_debug_msg=on "$syn" --project "$dir" 2>&1)"
rc=$?
printf '%s\n' "$out"
expect_ok "the default flow with a PR partition"
expect_no_errors "$dir"
expect_match '^Warning (19854): Discovered explicitly defined initial values in Partition keep_part'
expect_no_line 'Warning (19958)'
expect_match 'Elab info stats for netlist pu_top of size [0-9]'
expect_match 'Elab info stats for netlist pu_keep of size [0-9]'
rpt="$(tr -s ' ' < "$dir/synthesis.rpt")"
panel="$(sed -n '/^; Synthesis\/Partition "keep_part"\/Registers with Explicit Power-Up Settings for PR Partition "keep_part"/,/^$/p' <<<"$rpt")"
[ -n "$panel" ] || fail "no power-up panel of the PR partition"
grep -qE '^; u_keep\|q[~0-9]* ; u_keep\|q[~0-9]* ; High ; No ;$' <<<"$panel" || { printf '%s\n' "$panel"; fail "the PR partition's register is not listed"; }
! grep -q 'Registers with Explicit Power-Up Settings for.*"Top"' <<<"$rpt" || fail "the top partition has a power-up panel"

run_syn --project "$dir"
expect_ok "the default flow without the statistics switch"
expect_no_line 'Elab info stats'
echo "PASS"
