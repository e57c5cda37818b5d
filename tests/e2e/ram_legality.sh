#!/usr/bin/env bash
# RAM atoms pass their family's RAM legality during synthesis. A memory the
# family's LUT-RAM cannot hold (tests/data/ram_legality.v for Fenwyr and
# Dravik) gets the family's errors, the synthesis of its partition fails
# in technology mapping and nothing of it is saved: no atom netlist, no
# synthesized snapshot. The same design for Ombrel and Tessin, and
# picorv32's register file for every family, synthesize with their RAM
# atoms legal.
source "$(dirname "$0")/lib.sh"
need_tools yosys berkeley-abc
need_corpus

data="$root/tests/data"
status=0

# synth DIR FAMILY TOP FILE: synthesizes FILE for FAMILY in DIR, the atom
# netlist Verilog in DIR/atoms; $out and $rc as run_syn sets them.
synth() {
    local dir="$1" family="$2" top="$3" file="$4"
    write_settings "$dir" "$top" "family = $family"
    out="$(cd "$dir" && env TORVANE_INI_engines_atom_verilog_directory="$dir/atoms" "$syn" --project . "$file" 2>&1)"
    rc=$?
}

# refused FAMILY: the illegal LUT-RAM fails synthesis cleanly.
refused() {
    local family="$1" dir="$work/refused-$1"
    synth "$dir" "$family" ram_legality "$data/ram_legality.v"
    [ "$rc" -ne 0 ] || { echo "$family: synthesis of the illegal LUT-RAM succeeded"; return 1; }
    local line
    for line in \
        'Error (23887): WYSIWYG ALC640 primitive "|mem" has too many address lines on Port A port' \
        'Error (23845): WYSIWYG RAM primitive "|mem" has too many bits' \
        "RAM atom \"|mem\" is illegal in family $family" \
        'Error (0): Synthesis of partition "Top" failed in phase ftm_tech_mapping'; do
        grep -qF -- "$line" <<<"$out" || { printf '%s\n' "$out"; echo "$family: missing: $line"; return 1; }
    done
    [ ! -e "$dir/atoms/ram_legality_atoms.v" ] || { echo "$family: an atom netlist was written"; return 1; }
    ! find "$dir/tv_db" -path '*/synthesized/*' | grep -q . ||
        { echo "$family: a synthesized snapshot was saved"; return 1; }
    echo "$family: the illegal LUT-RAM is refused"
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
refused Dravik || status=1
legal Ombrel ram_legality "$data/ram_legality.v" 0 || status=1
legal Tessin ram_legality "$data/ram_legality.v" 0 || status=1
# picorv32's register file: two LUT-RAMs (two reads) where 32 words fit.
for family in Fenwyr Ombrel Dravik; do
    legal "$family" picorv32 "$corpus/picorv32/picorv32.v" 2 || status=1
done
legal Tessin picorv32 "$corpus/picorv32/picorv32.v" 0 || status=1
exit $status
