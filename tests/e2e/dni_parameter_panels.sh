#!/usr/bin/env bash
# The parameter panels of the design-interface road (--dni): the top and
# each instance of a parameterised child list the values they were
# elaborated with, as the gate road's panels of the same instances do (the
# children made partitions there, each of which has a panel): numbers in
# decimal, texts as written, values an instance leaves at their defaults
# too. A child without parameters has no panel.
source "$(dirname "$0")/lib.sh"
need_tools yosys

cat > "$work/top.v" <<'V'
module child #(parameter W = 2, parameter MODE = "fast") (input [W-1:0] a, output [W-1:0] y);
  assign y = MODE == "slow" ? a : ~a;
endmodule
module plain(input a, output y); assign y = ~a; endmodule
module top #(parameter N = 3) (input [7:0] a, input [3:0] b, input c, output [7:0] y, output [3:0] z, output w);
  child #(.W(8), .MODE("slow")) u1(.a(a), .y(y));
  child #(.W(4)) u2(.a(b), .y(z));
  plain p(.a(c), .y(w));
endmodule
V

# rows REPORT TITLE: the rows of the parameter panel TITLE, padding squeezed.
rows() {
    awk -v title="; Synthesis/Parameter Settings by Entity Instance/$2" '
        $0 == title { on = 1; rule = 0; next }
        on && /^\+/ { if (++rule == 3) exit; next }
        on && rule == 2 { print }' "$1" | tr -s ' '
}

settings=("source = $work/top.v" 'assign = REPORT_PARAMETER_SETTINGS :  : ON'
    'assign = REPORT_PARAMETER_SETTINGS_TO_ASCII_MERIDIAN :  : ON')
write_settings "$work/gate" top "${settings[@]}" "partition = p1 : |u1" "partition = p2 : |u2"
write_settings "$work/dni" top "${settings[@]}"
out="$(cd "$work/gate" && "$syn" --project . 2>&1)"
rc=$?
printf '%s\n' "$out"
expect_ok "the gate road"
out="$(cd "$work/dni" && "$syn" --project . --dni 2>&1)"
rc=$?
printf '%s\n' "$out"
expect_ok "the design-interface road"
gate="$work/gate/synthesis.rpt"
dni="$work/dni/synthesis.rpt"

[ "$(rows "$dni" "Parameter Settings for Top-Level Entity")" = "; N ; 3 ; INSTANTIATION_PARAMETER ;" ] ||
    fail "the top's panel: $(rows "$dni" "Parameter Settings for Top-Level Entity")"
for inst in u1 u2; do
    want="$(rows "$gate" "Parameter Settings for User Entity Instance: |$inst")"
    [ "$(grep -c . <<<"$want")" -eq 2 ] || fail "the gate road's panel of $inst: $want"
    got="$(rows "$dni" "Parameter Settings for User Entity child Instance: $inst")"
    [ "$got" = "$want" ] || fail "the panel of $inst: $got; gate road: $want"
done
grep -qF "; MODE ; fast ; INSTANTIATION_PARAMETER ;" <<<"$(rows "$dni" "Parameter Settings for User Entity child Instance: u2")" ||
    fail "u2's default MODE is not listed"
! grep -q "Parameter Settings for User Entity plain" "$dni" || fail "a child without parameters has a panel"
grep -A12 -F "Parameter Settings for User Entity child Instance: u1" "$dni" | grep -qx "u1" ||
    fail "the footer of u1's panel does not name it"
echo "ok"
