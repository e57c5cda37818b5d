#!/usr/bin/env bash
# A targeted setting of the project on an object inside a child partition
# reaches it: PRESERVE_REGISTER on a register of the child whose value goes
# nowhere keeps it through synthesis (a register atom of the child's atom
# netlist); without the setting the register is removed and listed in the
# removed-registers panel.
source "$(dirname "$0")/lib.sh"
need_tools yosys berkeley-abc

# run NAME SETTINGS...: the default flow on keeper.v with a user partition
# on u_h; the child's atom netlist in $atoms, the report's text in $rpt.
run() {
    local name="$1" dir="$work/$1"
    shift
    write_settings "$dir" keeper "partition = held : |u_h" "$@"
    cp "$root/tests/data/partition_synthesis/keeper.v" "$dir/"
    out="$(cd "$dir" && env TORVANE_INI_engines_atom_verilog_directory="$dir/atoms" "$syn" --project . keeper.v 2>&1)"
    rc=$?
    printf '%s\n' "$out"
    expect_ok "the default flow ($name)"
    expect_no_errors "$name"
    atoms="$dir/atoms/holder_atoms.v"
    [ -s "$atoms" ] || fail "$name: no atom netlist of the child partition"
    rpt="$(tr -s ' ' < "$dir/synthesis.rpt")"
}
registers() { grep -c '^  tv_lgcell_ff ' "$atoms"; }

run preserved "assign = PRESERVE_REGISTER : |u_h|spare : ON"
[ "$(registers)" = 2 ] || fail "the preserved register of the child partition did not survive ($(registers) registers)"
! grep -qE '^; \|u_h\|spare ; ' <<<"$rpt" || fail "the preserved register is listed as removed"

run plain
[ "$(registers)" = 1 ] || fail "the unread register of the child partition was kept ($(registers) registers)"
grep -qE '^; \|u_h\|spare ; Lost fanout ;' <<<"$rpt" || fail "the removed register is not in the removed-registers panel"
echo "PASS"
