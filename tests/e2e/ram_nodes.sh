#!/usr/bin/env bash
# ROMs and RAMs with several ports become RAM atoms: tests/data/ram_nodes
# (a register file, a ROM filled by $readmemh, a case-table ROM, a RAM with
# initial contents, bidirectional dual-port RAMs on one and on two clocks,
# and a two-writer memory no RAM fits) runs through analyze_files,
# elaborate, uniquify and synthesize for each family. The atoms of each
# mode are counted, the ROMs carry their contents, and the atom netlist
# with the RAM models co-simulates equal to the source.
source "$(dirname "$0")/lib.sh"
need_tools yosys iverilog berkeley-abc
need_equiv_check
data="$root/tests/data/ram_nodes"
top=ram_nodes
status=0

# check FAMILY EXPECTED: the flow for FAMILY makes the RAM atoms EXPECTED
# lists, and its atom netlist is equal to the source.
check() {
    local family="$1" expected="$2" dir="$work/$1"
    write_settings "$dir" "$top" "family = $family"
    cp "$data/ram_nodes.v" "$data/ram_nodes_rom.hex" "$dir/"
    write_flow "$dir" <<'TCL'
analyze_files -files [list ram_nodes.v]
elaborate
uniquify
foreach partition [get_rtl_partitions] {
    synthesize -partition [get_rtl_partition_name -name $partition]
}
puts "flow done"
TCL
    run_flow "$dir" TORVANE_INI_engines_atom_verilog_directory="$dir/atoms" >/dev/null
    if grep -q '^Error (22390)' <<<"$out"; then
        echo "$family: not checked, no part of the family is supported by synthesis"
        return 0
    fi
    if [ "$rc" -ne 0 ] || ! grep -q '^flow done' <<<"$out" || grep -q '^Error' <<<"$out"; then
        printf '%s\n' "$out"
        echo "$family: the flow failed ($rc)"
        return 1
    fi
    local atoms="$dir/atoms/${top}_atoms.v" got
    got="$(sed -n 's/^  tv_ram_\([a-z]*\) #(.MODE("\([a-z_]*\)").*/\1:\2/p' "$atoms" | sort | uniq -c |
        awk '{print $2 "=" $1}' | paste -sd ' ')"
    [ "$got" = "$expected" ] || { echo "$family: RAM atoms \"$got\", expected \"$expected\""; return 1; }
    # The ROM read from the file carries its words: the first is 0x$first.
    local first
    first="$(head -1 "$data/ram_nodes_rom.hex")"
    grep -q "INIT(1536'h[0-9a-fx]*$first)" "$atoms" || { echo "$family: no atom holds the ROM file's contents"; return 1; }
    (cd "$dir" && "$equiv_check" --gold ram_nodes.v --gate "$atoms" --top "$top" --method sim --cycles 600) ||
        { echo "$family: the atom netlist differs from its source"; return 1; }
    echo "$family: $got"
}

#     family  RAM atoms: model:mode=count, sorted
check Fenwyr "block:bidir_dual_port=2 block:rom=1 lutram:rom=1 lutram:simple_dual_port=3" || status=1
check Ombrel "block:bidir_dual_port=2 block:rom=1 lutram:rom=1 lutram:simple_dual_port=3" || status=1
check Dravik "block:bidir_dual_port=2 block:rom=1 lutram:rom=1 lutram:simple_dual_port=3" || status=1
check Tessin "block:bidir_dual_port=2 block:rom=1 lutram:rom=1 lutram:simple_dual_port=3" || status=1
exit $status
