#!/usr/bin/env bash
# RAM atoms pass their family's RAM legality during synthesis. Memories
# read without a clock that the family's LUT-RAM cannot hold
# (tests/data/ram_legality.v: too deep, or too many address lines) never
# become atoms the family refuses: they synthesize on every family. So does
# picorv32's register file, as LUT-RAMs where 32 words fit.
source "$(dirname "$0")/lib.sh"
need_tools yosys berkeley-abc
need_corpus

data="$root/tests/data"
status=0
# LUT-RAM atoms of ram_legality.v: none, its memories exceed every LUT-RAM.
declare -A RAM_LEGALITY_LUTRAMS=([Fenwyr]=0 [Ombrel]=0 [Dravik]=0 [Tessin]=0)

# synth DIR FAMILY TOP FILE: synthesizes FILE for FAMILY in DIR, the atom
# netlist Verilog in DIR/atoms; $out and $rc as run_syn sets them.
synth() {
    local dir="$1" family="$2" top="$3" file="$4"
    write_settings "$dir" "$top" "family = $family"
    out="$(cd "$dir" && env TORVANE_INI_engines_atom_verilog_directory="$dir/atoms" "$syn" --project . "$file" 2>&1)"
    rc=$?
}

# legal FAMILY TOP FILE LUTRAMS: synthesis succeeds with LUTRAMS LUT-RAM atoms.
legal() {
    local family="$1" top="$2" file="$3" lutrams="$4" dir="$work/legal-$1-$2"
    synth "$dir" "$family" "$top" "$file"
    [ "$rc" -eq 0 ] && ! grep -q '^Error' <<<"$out" ||
        { printf '%s\n' "$out"; echo "$family $top: synthesis failed ($rc)"; return 1; }
    local got
    got="$(grep -c '^  tv_ram_lutram #' "$dir/atoms/${top}_atoms.v")"
    [ "$got" = "$lutrams" ] || { echo "$family $top: $got LUT-RAM atoms, expected $lutrams"; return 1; }
    echo "$family $top: legal, $got LUT-RAM atoms"
}

for family in Fenwyr Ombrel Dravik Tessin; do
    legal "$family" ram_legality "$data/ram_legality.v" "${RAM_LEGALITY_LUTRAMS[$family]}" || status=1
done
# picorv32's register file: two LUT-RAMs (two reads) where 32 words fit.
for family in Fenwyr Ombrel Dravik; do
    legal "$family" picorv32 "$corpus/picorv32/picorv32.v" 2 || status=1
done
legal Tessin picorv32 "$corpus/picorv32/picorv32.v" 0 || status=1
exit $status
