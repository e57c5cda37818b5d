#!/usr/bin/env bash
# The project's parameter settings give the top-level entity its parameter
# values: an RTL parameter wins over a default parameter, and a name the
# entity does not declare is ignored with a warning.
source "$(dirname "$0")/lib.sh"
need_tools yosys

cat > "$work/top.v" <<'V'
module top #(parameter W = 2, parameter D = 1) (input [W-1:0] a, input [D-1:0] b, output [W-1:0] y, output [D-1:0] z);
  assign y = ~a;
  assign z = b;
endmodule
V
write_flow "$work" <<'T'
analyze_files
elaborate
puts "elaborated"
T
# run SETTINGS-LINE...: elaborates top.v with these settings.
run() {
    write_settings "$work" top "source = top.v" "$@"
    rm -rf "$work/tv_db" "$work/dump" && mkdir -p "$work/dump"
    run_flow "$work" TORVANE_INI_vesk_dump_after_names_creation=on TORVANE_INI_vdump_directory="$work/dump"
    expect_ok "elaboration failed"
    expect_match '^elaborated$'
}
port() { grep -E "^ *(input|output) .*\\b$1;" "$work/dump/top_after_name_creation.v" | head -1; }

run "default_parameter = W : 3" "parameter = W : 5" "parameter = D : 4"
port a | grep -q '\[4:0\]' || fail "RTL parameter W=5 did not reach the top: $(port a)"
port b | grep -q '\[3:0\]' || fail "RTL parameter D=4 did not reach the top: $(port b)"

run "default_parameter = W : 3"
port a | grep -q '\[2:0\]' || fail "default parameter W=3 did not reach the top: $(port a)"

run "parameter = W : 4" "parameter = NOPE : 1"
port a | grep -q '\[3:0\]' || fail "W=4 lost next to an undeclared parameter: $(port a)"
expect_line 'Parameter "NOPE" of the project settings is not a parameter of the top-level entity "top"'

# A text that is no number, for a parameter that holds one, is an error
# naming the setting's line; it never becomes a string whose characters
# count as the width.
write_settings "$work" top "source = top.v" "parameter = D : 1" "parameter = W : AB"  # W on line 5
rm -rf "$work/tv_db"
run_flow "$work"
[ "$rc" -ne 0 ] || fail "a non-numeric value of W passed"
expect_match 'Error.*Value "AB" of parameter "W" set at .*torvane.settings:5 is not a number.*entity "top" holds a number'
! grep -qx elaborated <<<"$out" || fail "the flow went on after the error"

# A string parameter still takes a text.
cat > "$work/top.v" <<'V'
module top #(parameter MODE = "fast", parameter W = 2) (input [W-1:0] a, output [W-1:0] y);
  assign y = MODE == "slow" ? a : ~a;
endmodule
V
run "parameter = MODE : slow" "parameter = W : 3"
port a | grep -q '\[2:0\]' || fail "W=3 lost beside a string parameter: $(port a)"
expect_no_errors "a string parameter set to a text"
echo "ok"
