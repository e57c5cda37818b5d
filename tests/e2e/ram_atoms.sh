#!/usr/bin/env bash
# Memories become the family's RAM atoms: tests/data/ram_atoms.v synthesized
# for each family holds the LUT-RAM and block RAM atoms that family's RAM
# sizes allow (a memory too deep for its LUT-RAM and read without a clock
# stays registers), and its atom netlist, with the RAM atoms' simulation
# models, co-simulates equal to the source. With engines_ram_atoms off no
# RAM atom is made and the netlist is still equal to the source.
source "$(dirname "$0")/lib.sh"
need_tools yosys iverilog berkeley-abc
need_equiv_check

data="$root/tests/data"
top=ram_atoms
status=0

# check FAMILY LUTRAMS BLOCKS [SETTING...]: synthesizes for FAMILY (with the
# TORVANE_INI_ settings given) and checks the RAM atom counts and equivalence.
check() {
    local family="$1" lutrams="$2" blocks="$3"
    shift 3
    local dir="$work/$family-$#"
    write_settings "$dir" "$top" "family = $family"
    cp "$data/ram_atoms.v" "$data/ram_rom.hex" "$dir/"
    local out rc
    out="$(cd "$dir" && env TORVANE_INI_engines_atom_verilog_directory="$dir/atoms" "$@" "$syn" --project . ram_atoms.v 2>&1)"
    rc=$?
    [ "$rc" -eq 0 ] && grep -q '^torvane_syn: synthesize done' <<<"$out" && ! grep -q '^Error' <<<"$out" ||
        { printf '%s\n' "$out"; echo "$family $*: synthesis failed ($rc)"; return 1; }
    local atoms="$dir/atoms/${top}_atoms.v" got_l got_b
    got_l="$(grep -c '^  tv_ram_lutram #' "$atoms")"
    got_b="$(grep -c '^  tv_ram_block #' "$atoms")"
    [ "$got_l/$got_b" = "$lutrams/$blocks" ] ||
        { echo "$family $*: $got_l LUT-RAM and $got_b block RAM atoms, expected $lutrams and $blocks"; return 1; }
    (cd "$dir" && "$equiv_check" --gold ram_atoms.v --gate "$atoms" --top "$top" --method sim --cycles 400) ||
        { echo "$family $*: the atom netlist differs from its source"; return 1; }
    echo "$family $*: $got_l LUT-RAM, $got_b block RAM atoms; $(grep '^torvane_syn: finished in' <<<"$out")"
}

#     family  LUT-RAMs blocks  settings
check Fenwyr  4        2                                         || status=1
check Dravik  4        2                                         || status=1
check Ombrel  4        2                                         || status=1
check Tessin  1        3                                         || status=1
check Fenwyr  0        0       TORVANE_INI_engines_ram_atoms=off || status=1
exit $status
