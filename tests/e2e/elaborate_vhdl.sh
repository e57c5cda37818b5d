#!/usr/bin/env bash
# torvane_syn runs analyze_files and elaborate on a VHDL design (a counter
# with a generic below a state machine): the elaborated gate netlist, dumped
# as Verilog after naming, must be equivalent to the VHDL source, with the
# entity's default generics, and as the child of a Verilog top that sets its
# generics. A VHDL error fails with a message at its file and line.
source "$(dirname "$0")/lib.sh"
need_tools ghdl yosys iverilog
need_equiv_check
data="$root/tests/data/vhdl"

# run_project NAME TOP SETTINGS-LINE FILE...: analyze the files and
# elaborate; the output in $out.
run_project() {
    local name="$1" top="$2" extra="$3"
    shift 3
    local dir="$work/$name" f files=""
    mkdir -p "$dir/dump"
    for f in "$@"; do
        cp "$data/$f" "$dir/"
        files="$files $f"
    done
    write_settings "$dir" "$top" "$extra"
    write_flow "$dir" <<TCL
analyze_files -files [list $files]
if {[catch {elaborate} e]} { puts "elaborate: \$e" } else { puts "elaborated $name" }
TCL
    run_flow "$dir" TORVANE_INI_vesk_dump_after_names_creation=on TORVANE_INI_vdump_directory="$dir/dump"
}

# check_project NAME TOP GOLD...: elaborated without errors, dump equivalent to the gold files.
check_project() {
    local name="$1" top="$2"
    shift 2
    expect_match "^elaborated $name\$"
    expect_no_errors "$name"
    local dump
    dump="$(ls "$work/$name/dump/"*_after_name_creation.v 2>/dev/null | head -1)"
    [ -s "$dump" ] || fail "no netlist dump for $name"
    local gate_top
    gate_top="$(sed -n 's/^module \\\{0,1\}\([^ (]*\).*/\1/p' "$dump" | tail -1)"
    "$equiv_check" "$@" --gate "$dump" --top "$top" --gate-top "$gate_top" --cycles 500 ||
        fail "$name: elaborated netlist differs from its VHDL source"
}

# 1. The VHDL top with its default generics, checked against the VHDL file.
run_project fsm Counter_Fsm "" counter_fsm.vhd
check_project fsm Counter_Fsm --vhdl --gold "$work/fsm/counter_fsm.vhd"

# 2. A Verilog top with the VHDL counter as child (WIDTH 6, STEP 3 from the
#    Verilog instance, one port spelled in another case). The gold child is
#    ghdl's netlist of the entity with those generics, named and spelled as
#    the Verilog top uses it.
run_project mixed mixed_vtop "" counter_fsm.vhd mixed_vtop.v
gold="$work/gold_child.v"
(cd "$work" && ghdl --synth --std=08 --out=verilog -gWIDTH=6 -gSTEP=3 "$data/counter_fsm.vhd" -e counter) > "$gold" ||
    fail "ghdl cannot make the gold child"
sed -i -e 's/\ben\b/En/g' -e 's/^module counter$/module Counter #(parameter WIDTH = 0, STEP = 0)/' "$gold"
check_project mixed mixed_vtop --gold "$data/mixed_vtop.v" --gold "$gold"

# 3. An entity that analyzes but fails to elaborate: the error names its
#    VHDL file and line, and the elaboration fails.
run_project bad bad_elab "" bad_elab.vhd
expect_match '^Error.*index not within bounds.*bad_elab.vhd.*12'
expect_match '^elaborate: ERROR'
