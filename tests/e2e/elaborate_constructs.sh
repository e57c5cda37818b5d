#!/usr/bin/env bash
# torvane_syn elaborates Verilog constructs that yosys accepts (shifts and
# selects by variable or signed amounts, powers, bits shared through the
# hierarchy, memories without or with several write ports or initial
# contents): each fixture, dumped as Verilog after naming, must be
# equivalent to its source.
source "$(dirname "$0")/lib.sh"
need_tools yosys iverilog
need_equiv_check
data="$root/tests/data/constructs"

# check FILE TOP METHOD: the fixture elaborates in a project of its own
# without errors, and its dump is equivalent to the source.
check() {
    local file="$1" top="$2" method="$3" dir="$work/$2"
    mkdir -p "$dir/dump"
    cp "$data/$file" "$dir/"
    write_settings "$dir" "$top"
    write_flow "$dir" <<TCL
analyze_files -files [list $file]
if {[catch {elaborate} e]} { puts "elaborate: \$e" } else { puts "elaborated $top" }
TCL
    run_flow "$dir" TORVANE_INI_vesk_dump_after_names_creation=on TORVANE_INI_vdump_directory="$dir/dump"
    expect_match "^elaborated $top\$"
    expect_no_errors "$top"
    local dump="$dir/dump/${top}_after_name_creation.v"
    [ -s "$dump" ] || fail "no netlist dump for $top"
    "$equiv_check" --gold "$data/$file" --gate "$dump" --top "$top" --method "$method" --cycles 400 ||
        fail "$top: elaborated netlist differs from its source"
}

# yosys' SAT miter cannot take $pow: the powers are co-simulated.
while read -r file top method; do
    check "$file" "$top" "$method"
done <<'TABLE'
shifts.v    shifts    sat
power.v     power     sim
passthru.v  passthru  sat
memories.v  memories  sim
TABLE
exit 0
