#!/usr/bin/env bash
# The source-assignment panels of the design-interface road (--dni) list
# the settings the sources give as attributes as the gate road's do: the
# same rows of the top's "Source Assignments" and "Ignored Source Level
# Assignments" panels, except that a setting inside a child module is
# listed in that module's own panel (its target relative to the module),
# whose footer names the child's instance.
source "$(dirname "$0")/lib.sh"
need_tools yosys

# panel REPORT TITLE: the rows of the panel TITLE in REPORT, the blanks of the
# padding squeezed.
panel() {
    awk -v title="; Synthesis/Source Assignments/$2" '
        $0 == title { on = 1; rule = 0; next }
        on && /^\+/ { if (++rule == 3) exit; next }
        on && rule == 2 { print }' "$1" | tr -s ' '
}

for road in gate dni; do
    dir="$work/$road"
    write_settings "$dir" attrs "source = attrs.v" 'assign = REPORT_SOURCE_ASSIGNMENTS :  : ON' \
        'assign = REPORT_SOURCE_ASSIGNMENTS_TO_ASCII_MERIDIAN :  : ON'
    cp "$root/tests/data/elab/panels/attrs.v" "$dir/"
    flags=()
    [ "$road" = gate ] || flags=(--dni)
    out="$(cd "$dir" && "$syn" --project . "${flags[@]}" 2>&1)"
    rc=$?
    printf '%s\n' "$out"
    expect_ok "the $road road"
    [ -f "$dir/synthesis.rpt" ] || fail "the $road road wrote no report"
done

top="Source Assignments for Top-Level Entity"
ignored="Ignored Source Level Assignments for Top-Level Entity"
gate_top="$(panel "$work/gate/synthesis.rpt" "$top")"
dni_top="$(panel "$work/dni/synthesis.rpt" "$top")"
[ "$(grep -c . <<<"$gate_top")" -eq 5 ] || fail "the gate road's panel changed: $gate_top"
# The gate road lists the child's setting by its path from the top.
[ "$dni_top" = "$(grep -vF '; u_l|r ;' <<<"$gate_top")" ] ||
    fail "source assignments of the top differ: $dni_top; gate road: $gate_top"
grep -qF '; KEEP ; ON ; - ; k ; attrs.v:18 ;' <<<"$dni_top" || fail "no KEEP row on the design-interface road"
gate_ignored="$(panel "$work/gate/synthesis.rpt" "$ignored")"
[ "$(grep -c . <<<"$gate_ignored")" -eq 6 ] || fail "the gate road's ignored panel changed: $gate_ignored"
[ "$(panel "$work/dni/synthesis.rpt" "$ignored")" = "$gate_ignored" ] || fail "ignored assignments of the top differ"
child="Source Assignments for User Entity leaf Instance: u_l"
[ "$(panel "$work/dni/synthesis.rpt" "$child")" = "; PRESERVE_REGISTER ; ON ; - ; r ; attrs.v:4 ;" ] ||
    fail "the child's panel: $(panel "$work/dni/synthesis.rpt" "$child")"
grep -A8 -F "; Synthesis/Source Assignments/$child" "$work/dni/synthesis.rpt" | grep -qx "u_l" ||
    fail "the child's footer does not name its instance"
echo "ok"
