#!/usr/bin/env bash
# The default flow with register power-up initialization turned off lists
# the registers whose initial values it cannot respect: a register device
# cell and behavioural registers with initial values, with their power-up
# values, and warns that they were found. Registers whose power-up is to be
# ignored, by a setting on the register or on a hierarchy above it (by path
# or by pattern), are left out; a setting whose target names nothing
# changes nothing.
source "$(dirname "$0")/lib.sh"
need_tools yosys

# power_up_rows NAME LINE...: runs the flow on power_up.v with the settings
# lines; rows holds the sorted rows of its power-up panel.
power_up_rows() {
    local dir="$work/$1"
    shift
    write_settings "$dir" pu_top "source = power_up.v" 'assign = NO_INITIALIZATION_FLOW :  : ON' "$@"
    cp "$root/tests/data/report/power_up.v" "$dir/"
    run_syn --project "$dir"
    expect_ok "the default flow without power-up initialization ($dir)"
    expect_no_errors "$dir"
    expect_match '^Warning (19958): User-defined initial register values cannot be respected'
    expect_match '^Warning (19854): Discovered explicitly defined initial values in Partition Top'
    panel="$(tr -s ' ' < "$dir/synthesis.rpt" |
        sed -n '/^; Synthesis\/Partition "Top"\/Registers with Explicit Power-Up Settings for Partition "Top"/,/^$/p')"
    rows="$(grep -E '^; [a-z]' <<<"$panel" | sort)"
}

# expect_rows NAME EXPECTED LINE...: the panel of that run holds exactly
# the EXPECTED rows ("cell_q" for "; cell_q ; cell_q ; High ; No ; No ;",
# a "+" after a name for "Derived from Assignment" Yes).
expect_rows() {
    local name="$1" want="" reg derived
    for reg in $2; do
        derived=No
        [ "${reg%+}" = "$reg" ] || { reg="${reg%+}"; derived=Yes; }
        want+="; $reg ; $reg ; High ; $derived ; No ;"$'\n'
    done
    shift 2
    power_up_rows "$name" "$@"
    [ "$rows" = "$(sort <<<"${want%$'\n'}")" ] || { printf '%s\n' "$panel"; fail "$name: power-up panel differs"; }
}

# Every register with an initial value, then settings on a register, on a
# hierarchy and on a path that names nothing, then patterns (with a leading
# bar) against which a register's own setting wins, and a derived register.
expect_rows all "cell_q u_keep|q u_other|q"
expect_rows paths "cell_q" \
    'assign = IGNORE_POWER_UP : u_keep|q : ON' \
    'assign = IGNORE_POWER_UP : |u_other : ON' \
    'assign = IGNORE_POWER_UP : |nosuch|q : ON'
expect_rows patterns "cell_q+ u_other|q" \
    'assign = IGNORE_POWER_UP : |u_* : ON' \
    'assign = IGNORE_POWER_UP : u_other|q : OFF' \
    'assign = DERIVED_REGISTER : |cell_q : ON'
echo "PASS"
