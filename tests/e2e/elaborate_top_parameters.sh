#!/usr/bin/env bash
# The project's parameter settings give the top-level entity its parameter
# values: an RTL parameter wins over a default parameter, and a name the
# entity does not declare is ignored with a warning.
set -u
command -v yosys >/dev/null || { echo "yosys is needed"; exit 77; }
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
fail() { echo "$1"; exit 1; }

cat > "$work/top.v" <<'V'
module top #(parameter W = 2, parameter D = 1) (input [W-1:0] a, input [D-1:0] b, output [W-1:0] y, output [D-1:0] z);
  assign y = ~a;
  assign z = b;
endmodule
V
cat > "$work/flow.tcl" <<'T'
package require ::torvane::interactive_synthesis
project_open [pwd]
analyze_files
elaborate
puts "elaborated"
T
run() {
    printf 'family = Fenwyr\ntop = top\nsource = top.v\n%s\n' "$1" > "$work/torvane.settings"
    rm -rf "$work/tv_db" "$work/dump" && mkdir -p "$work/dump"
    out="$(cd "$work" && TORVANE_INI_vesk_dump_after_names_creation=on TORVANE_INI_vdump_directory="$work/dump" \
        "${TORVANE_SYN:?}" -t flow.tcl 2>&1)" || { echo "$out"; fail "elaboration failed"; }
    printf '%s\n' "$out" | grep -q '^elaborated$' || { echo "$out"; fail "not elaborated"; }
}
port() { grep -E "^ *(input|output) .*\\b$1;" "$work/dump/top_after_name_creation.v" | head -1; }

run "$(printf 'default_parameter = W : 3\nparameter = W : 5\nparameter = D : 4')"
port a | grep -q '\[4:0\]' || fail "RTL parameter W=5 did not reach the top: $(port a)"
port b | grep -q '\[3:0\]' || fail "RTL parameter D=4 did not reach the top: $(port b)"

run "default_parameter = W : 3"
port a | grep -q '\[2:0\]' || fail "default parameter W=3 did not reach the top: $(port a)"

run "$(printf 'parameter = W : 4\nparameter = NOPE : 1')"
port a | grep -q '\[3:0\]' || fail "W=4 lost next to an undeclared parameter: $(port a)"
printf '%s\n' "$out" | grep -q 'Parameter "NOPE" of the project settings is not a parameter of the top-level entity "top"' \
    || { echo "$out"; fail "no warning for the undeclared parameter"; }
echo "ok"
