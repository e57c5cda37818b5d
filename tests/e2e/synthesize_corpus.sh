#!/usr/bin/env bash
# torvane_syn runs the README's default flow (--project DIR) on picorv32 and
# on each EPFL benchmark: synthesize ends with the atom netlist stored in the
# top partition (the closing line counts its LUTs, registers and I/O atoms),
# and that atom netlist, written as Verilog by the engines' writer, is
# equivalent to its source: a formal proof (equiv-check picks SAT or cec) for
# the combinational EPFL designs,
# co-simulation for picorv32. A process of its own reads the saved
# "synthesized" snapshot back and writes the same atom netlist. With design names as arguments only those are
# run (ctest runs one per design).
source "$(dirname "$0")/lib.sh"
need_tools yosys iverilog berkeley-abc
need_corpus
need_equiv_check

synthesize_one() {
    local name="$1"
    corpus_design "$name" || return 1
    [ "$name" != picorv32 ] || method=sim
    local dir="$work/$name"
    write_settings "$dir" "$top"
    cp "$file" "$dir/"
    out="$(cd "$dir" && env TORVANE_INI_engines_atom_verilog_directory="$dir/atoms" \
        "$syn" --project . "$(basename "$file")" 2>&1)"
    rc=$?
    printf '%s\n' "$out"
    [ "$rc" -eq 0 ] || { echo "torvane_syn failed on $name ($rc)"; return 1; }
    grep -q '^torvane_syn: synthesize done' <<<"$out" || { echo "synthesize did not complete on $name"; return 1; }
    if grep -q '^Error' <<<"$out"; then echo "errors were posted for $name"; return 1; fi
    local closing luts
    closing="$(grep '^torvane_syn: finished in' <<<"$out")"
    luts="$(sed -n 's/.*; \([0-9]*\) LUTs (\([0-9]*\) levels), \([0-9]*\) registers, \([0-9]*\) I\/O atoms$/\1/p' <<<"$closing")"
    [ -n "$luts" ] && [ "$luts" -gt 0 ] || { echo "$name: no atom netlist was stored ($closing)"; return 1; }
    local atoms="$dir/atoms/${top}_atoms.v"
    [ -s "$atoms" ] || { echo "no atom netlist Verilog for $name"; return 1; }
    dump="$atoms"
    dump_equivalent "$name" "atom" || return 1
    "$(dirname "$syn")/snapshot_atoms" "$dir/tv_db" Top "$top" "$dir/reloaded.v" ||
        { echo "$name: the saved snapshot could not be read back"; return 1; }
    cmp -s "$atoms" "$dir/reloaded.v" || { echo "$name: the saved snapshot reads back as another atom netlist"; return 1; }
    echo "$name: ${closing#torvane_syn: }"
}

run_on_corpus synthesize_one "$@"
