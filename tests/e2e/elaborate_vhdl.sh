#!/usr/bin/env bash
# torvane_syn runs analyze_files and elaborate on a VHDL design (a counter
# with a generic below a state machine): the elaborated gate netlist, dumped
# as Verilog after naming, must be equivalent to the VHDL source, with the
# entity's default generics, and as the child of a Verilog top that sets its
# generics. A VHDL error fails with a message at its file and line.
set -u
for tool in ghdl yosys iverilog; do
    command -v "$tool" >/dev/null || { echo "$tool is needed"; exit 77; }
done
data="${TORVANE_ROOT:?}/tests/data/vhdl"
check="${TORVANE_ROOT}/../shared/tools/equiv-check"
[ -x "$check" ] || { echo "no equiv-check at $check"; exit 77; }
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
fail() { echo "$1"; exit 1; }

# run_project NAME TOP SETTINGS-LINE FILE...: analyze the files and
# elaborate; prints the output.
run_project() {
    local name="$1" top="$2" extra="$3"
    shift 3
    local dir="$work/$name" f files=""
    mkdir -p "$dir/dump"
    for f in "$@"; do
        cp "$data/$f" "$dir/"
        files="$files $f"
    done
    printf 'family = Fenwyr\ntop = %s\n%s\n' "$top" "$extra" > "$dir/torvane.settings"
    cat > "$dir/flow.tcl" <<TCL
package require ::torvane::interactive_synthesis
project_open [pwd]
analyze_files -files [list $files]
if {[catch {elaborate} e]} { puts "elaborate: \$e" } else { puts "elaborated $name" }
TCL
    (cd "$dir" && TORVANE_INI_vesk_dump_after_names_creation=on TORVANE_INI_vdump_directory="$dir/dump" \
        "${TORVANE_SYN:?}" -t flow.tcl 2>&1)
}

# check_project NAME TOP GOLD... : elaborated without errors, dump equivalent to the gold files.
check_project() {
    local name="$1" top="$2" out="$3"
    shift 3
    echo "$out"
    printf '%s\n' "$out" | grep -q "^elaborated $name\$" || fail "$name was not elaborated"
    if printf '%s\n' "$out" | grep -q '^Error'; then fail "errors were posted for $name"; fi
    local dump
    dump="$(ls "$work/$name/dump/"*_after_name_creation.v 2>/dev/null | head -1)"
    [ -s "$dump" ] || fail "no netlist dump for $name"
    local gate_top
    gate_top="$(sed -n 's/^module \\\{0,1\}\([^ (]*\).*/\1/p' "$dump" | tail -1)"
    "$check" "$@" --gate "$dump" --top "$top" --gate-top "$gate_top" --cycles 500 ||
        fail "$name: elaborated netlist differs from its VHDL source"
}

# 1. The VHDL top with its default generics, checked against the VHDL file.
out="$(run_project fsm Counter_Fsm "" counter_fsm.vhd)"
check_project fsm Counter_Fsm "$out" --vhdl --gold "$work/fsm/counter_fsm.vhd"

# 2. A Verilog top with the VHDL counter as child (WIDTH 6, STEP 3 from the
#    Verilog instance, one port spelled in another case). The gold child is
#    ghdl's netlist of the entity with those generics, named and spelled as
#    the Verilog top uses it.
out="$(run_project mixed mixed_vtop "" counter_fsm.vhd mixed_vtop.v)"
gold="$work/gold_child.v"
(cd "$work" && ghdl --synth --std=08 --out=verilog -gWIDTH=6 -gSTEP=3 "$data/counter_fsm.vhd" -e counter) > "$gold" ||
    fail "ghdl cannot make the gold child"
sed -i -e 's/\ben\b/En/g' -e 's/^module counter$/module Counter #(parameter WIDTH = 0, STEP = 0)/' "$gold"
check_project mixed mixed_vtop "$out" --gold "$data/mixed_vtop.v" --gold "$gold"

# 3. An entity that analyzes but fails to elaborate: the error names its
#    VHDL file and line, and the elaboration fails.
out="$(run_project bad bad_elab "" bad_elab.vhd)"
echo "$out"
printf '%s\n' "$out" | grep -q '^Error.*index not within bounds.*bad_elab.vhd.*12' || fail "the VHDL error is not reported at its line"
printf '%s\n' "$out" | grep -q '^elaborate: ERROR' || fail "a VHDL error did not fail the elaboration"
exit 0
