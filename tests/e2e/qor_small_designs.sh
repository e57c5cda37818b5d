#!/usr/bin/env bash
# Small designs of the kinds a language test suite holds (counters, state
# machines, case statements, adders and comparators, small memories and
# ROMs, constant functions, wide multiplexers, synchronous clears under
# enables), each through the default flow: the atom netlist behaves like the
# circuit's Verilog, and it takes no more LUTs than yosys' `synth -lut 6` of
# that Verilog. A circuit written
# twice, in Verilog and in VHDL, maps to the same LUT count both ways, up to
# the mapper's own noise (a LUT, or 5 %): the two roads hand the mapper the
# same logic.
source "$(dirname "$0")/lib.sh"
need_tools yosys iverilog berkeley-abc ghdl
need_equiv_check
data="$root/tests/data/qor"

# Each row: the source, then the Verilog it must behave like (the source
# itself when it is Verilog).
designs=(
    "counter_en.v"
    "counter_en.vhd counter_en.v"
    "fsm_mux.v"
    "fsm_mux.vhd fsm_mux.v"
    "addcmp.v"
    "addcmp.vhd addcmp.v"
    "case_others.v"
    "case_others.vhd case_others.v"
    "wide_const.v"
    "wide_const.vhd wide_const.v"
    "regfile16x8.v"
    "regfile16x8.vhd regfile16x8.v"
    "regfile_rst.v"
    "rom_case.v"
    "rom_case.vhd rom_case.v"
    "rom_init.v"
    "rom_lut.v"
    "rom_func.v"
    "const_func.v"
    "mem_param.v"
    "sreset_en.v"
    "sreset_en.vhd sreset_en.v"
    "intcnt.v"
    "intcnt.vhd intcnt.v"
    "fifo16x8.v"
    "mux16.v"
    "memshift.v"
    "onehot_mux.v"
    "memctl.v"
)

# yosys_luts FILE: the LUT count of yosys' synth -lut 6 of a Verilog file.
yosys_luts() {
    yosys -q -p "read_verilog $1; synth -lut 6 -top top; tee -o /dev/stdout stat" 2>/dev/null |
        awk '$1 == "$lut" { n = $2 } END { print n + 0 }'
}

# Known gaps, each row's check left out with the reason (none today).
declare -A beyond_yosys=() beyond_verilog=()
declare -A luts
status=0
printf '%-18s %6s %6s %6s\n' design LUTs regs yosys
for row in "${designs[@]}"; do
    read -r source gold <<<"$row"
    gold="${gold:-$source}"
    dir="$work/${source/./_}"
    write_settings "$dir" top
    cp "$data/$source" "$dir/"
    out="$(cd "$dir" && env TORVANE_INI_engines_atom_verilog_directory="$dir/atoms" "$syn" --project . "$source" 2>&1)"
    rc=$?
    closing="$(grep '^torvane_syn: finished in' <<<"$out")"
    ours="$(sed -n 's/.*; \([0-9]*\) LUTs ([0-9]* levels), \([0-9]*\) registers, .*/\1/p' <<<"$closing")"
    regs="$(sed -n 's/.*; \([0-9]*\) LUTs ([0-9]* levels), \([0-9]*\) registers, .*/\2/p' <<<"$closing")"
    if [ "$rc" -ne 0 ] || [ -z "$ours" ] || grep -q '^Error' <<<"$out"; then
        printf '%s\n' "$out"
        echo "FAIL: $source: the flow did not complete"
        status=1
        continue
    fi
    theirs="$(yosys_luts "$data/$gold")"
    printf '%-18s %6s %6s %6s\n' "$source" "$ours" "$regs" "$theirs"
    luts[$source]="$ours"
    [ "$ours" -le "$theirs" ] || [ -n "${beyond_yosys[$source]:-}" ] || { echo "FAIL: $source maps to $ours LUTs, yosys to $theirs"; status=1; }
    "$equiv_check" --gold "$data/$gold" --gate "$dir/atoms/top_atoms.v" --top top --cycles 2000 >/dev/null ||
        { echo "FAIL: $source: the atom netlist differs from $gold"; status=1; }
done
for row in "${designs[@]}"; do
    read -r source gold <<<"$row"
    [ -n "${gold:-}" ] && [ -n "${luts[$source]:-}" ] && [ -n "${luts[$gold]:-}" ] || continue
    [ -z "${beyond_verilog[$source]:-}" ] || continue
    apart=$((luts[$source] - luts[$gold]))
    slack=$((luts[$gold] / 20 > 1 ? luts[$gold] / 20 : 1))
    [ "${apart#-}" -le "$slack" ] ||
        { echo "FAIL: $source maps to ${luts[$source]} LUTs, $gold to ${luts[$gold]}"; status=1; }
done
exit $status
