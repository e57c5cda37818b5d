#!/usr/bin/env bash
# torvane_syn elaborates designs with child partitions: a parameterised
# child gets its parameter values and the project's assignments reach the
# partitions; a child whose entity is missing fails the elaboration with
# the undefined-entity errors; undriven output bits get one warning.
set -u
command -v yosys >/dev/null || { echo "yosys is needed"; exit 77; }
data="${TORVANE_ROOT:?}/tests/data/elab/parts"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
fail() { echo "$1"; exit 1; }

# 1. A parameterised child partition; the names dumped before elaboration
#    show the imported assignments of each partition.
mkdir -p "$work/good"
cp "$data/good.v" "$work/good/"
cat > "$work/good/torvane.settings" <<'S'
family = Fenwyr
top = good
partition = c_part : |u_c
default_parameter = DEPTH : 16
entity_assign = child :  : PRESERVE_REGISTER : q : ON
S
cat > "$work/good/flow.tcl" <<'T'
package require ::torvane::interactive_synthesis
project_open [pwd]
analyze_files -files good.v
elaborate
puts "elaborated"
T
out="$(cd "$work/good" && TORVANE_INI_vesk_dump_hdb=on "${TORVANE_SYN:?}" -t flow.tcl 2>&1)" || { echo "$out"; fail "elaboration of good.v failed"; }
echo "$out"
printf '%s\n' "$out" | grep -q '^elaborated$' || fail "good.v was not elaborated"
top_dump="$work/good/Top_pre_elab.hdb"
child_dump="$work/good/c_part_pre_elab.hdb"
[ -s "$top_dump" ] && [ -s "$child_dump" ] || fail "no names dumps of the partitions"
grep -A2 '"name": "DEPTH"' "$top_dump" | grep -q '"value": "16"' || fail "default parameter DEPTH did not reach the top partition"
grep -A2 '"name": "PRESERVE_REGISTER"' "$child_dump" | grep -q '"value": "ON"' || fail "entity assignment did not reach c_part"
grep -B1 -A2 '"name": "W"' "$child_dump" | grep -q '"variable": 531' || fail "parameter W of u_c is no assignment of c_part"
grep -A1 '"name": "W"' "$child_dump" | grep -q '"value": "4"' || fail "parameter W of u_c is not 4"
grep -A1 '"name": "MODE"' "$child_dump" | grep -q '"value": "slow"' || fail "parameter MODE of u_c is not slow"

# 2. A child partition whose entity is missing, and undriven bits of dout.
mkdir -p "$work/bad"
cp "$data/top.v" "$work/bad/"
printf 'family = Fenwyr\ntop = top\npartition = c_part : |u_c\npartition = g_part : |u_g\n' > "$work/bad/torvane.settings"
cat > "$work/bad/flow.tcl" <<'T'
package require ::torvane::interactive_synthesis
project_open [pwd]
analyze_files -files top.v
if {[catch {elaborate} e]} { puts "elaborate: $e" } else { puts "elaborate: ok" }
T
out="$(cd "$work/bad" && "${TORVANE_SYN:?}" -t flow.tcl 2>&1)"
echo "$out"
expect() { printf '%s\n' "$out" | grep -qF -- "$1" || fail "missing: $1"; }
expect 'Error (16045): Instance "u_g" instantiates undefined entity "ghost"'
expect 'Error (16185): Can'"'"'t elaborate user hierarchy "u_g"'
expect 'Error (16186): Can'"'"'t elaborate top-level user hierarchy'
expect 'Warning (21610): Output port "dout[0..3,5,7]" in top-level entity "top" does not have a driver. Connecting to the default value "gnd".'
expect 'elaborate: ERROR: Elaboration Failed for Partition(s) "Top"'
# The failed elaboration writes the analysis and elaboration report into
# the project's report file, with the failure as its status.
report="$work/bad/synthesis.rpt"
[ -s "$report" ] || fail "no report file after the failed elaboration"
grep -q '^; Analysis & Elaboration/Analysis & Elaboration Summary$' "$report" || fail "no analysis and elaboration report"
grep -q '^; Analysis & Elaboration Status ; Failed - ' "$report" || { cat "$report"; fail "the report does not show the failure"; }
grep -q 'Error *; 16045 *; Instance "u_g" instantiates undefined entity "ghost"' "$report" || fail "the report lacks the elaboration error"
n="$(printf '%s\n' "$out" | grep -c 'Warning (21610)')"
[ "$n" = 1 ] || fail "expected one undriven-output warning, got $n"
exit 0
