#!/usr/bin/env bash
# RAM atoms pass their family's RAM legality during synthesis. Memories
# read without a clock that the family's LUT-RAM cannot hold
# (tests/data/ram_legality.v: too deep, or too many address lines) never
# become atoms the family refuses: they synthesize on every family. So does
# picorv32's register file, as LUT-RAMs where 32 words fit. A RAM that asks
# the family's block for a feature it lacks (two clocks on a true dual-port
# RAM, tests/data/ram_two_clocks.v, on Fenwyr and Ombrel) gets the family's
# error and fails cleanly; the same RAM on one clock synthesizes.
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

# refused FAMILY: the two-clock true dual-port RAM asks the family's block
# for a feature it lacks: the family's error, the synthesis of its
# partition fails in technology mapping and nothing of it is saved.
refused() {
    local family="$1" dir="$work/refused-$1"
    synth "$dir" "$family" ram_two_clocks "$data/ram_two_clocks.v"
    [ "$rc" -ne 0 ] || { echo "$family: synthesis of the two-clock true dual-port RAM succeeded"; return 1; }
    local line
    for line in \
        'Error (23866): WYSIWYG RAM primitive "|mem" cannot use "CLK1" in true dual port.' \
        "RAM atom \"|mem\" is illegal in family $family" \
        'Error (90009): Synthesis of partition "Top" failed in phase ftm_tech_mapping'; do
        grep -qF -- "$line" <<<"$out" || { printf '%s\n' "$out"; echo "$family: missing: $line"; return 1; }
    done
    [ ! -e "$dir/atoms/ram_two_clocks_atoms.v" ] || { echo "$family: an atom netlist was written"; return 1; }
    ! find "$dir/tv_db" -path '*/synthesized/*' | grep -q . ||
        { echo "$family: a synthesized snapshot was saved"; return 1; }
    echo "$family: the two-clock true dual-port RAM is refused"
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

refused Fenwyr || status=1
refused Ombrel || status=1
# The same RAM on one clock, and on two where the family's block allows it.
sed 's/posedge clkb/posedge clka/' "$data/ram_two_clocks.v" >"$work/ram_one_clock.v"
for family in Fenwyr Ombrel; do
    legal "$family" ram_two_clocks "$work/ram_one_clock.v" 0 || status=1
done
for family in Dravik Tessin; do
    legal "$family" ram_two_clocks "$data/ram_two_clocks.v" 0 || status=1
done
for family in Fenwyr Ombrel Dravik Tessin; do
    legal "$family" ram_legality "$data/ram_legality.v" "${RAM_LEGALITY_LUTRAMS[$family]}" || status=1
done
# picorv32's register file: two LUT-RAMs (two reads) where 32 words fit.
for family in Fenwyr Ombrel Dravik; do
    legal "$family" picorv32 "$corpus/picorv32/picorv32.v" 2 || status=1
done
legal Tessin picorv32 "$corpus/picorv32/picorv32.v" 0 || status=1
exit $status
