#!/usr/bin/env bash
# torvane_syn --dni on picorv32 and on each EPFL benchmark (one project
# each): analysis, the design-model elaboration, post_elab_ddm, the sweep,
# the conversion to a gate netlist, its post-processing, synthesis and the
# save all run, exit status 0. The swept design model (written as Verilog)
# and the atom
# netlist are both equivalent to the source (proved for the combinational
# designs, co-simulated for picorv32), and the atom netlist's LUT and
# register counts are within 2 % of the gate road's on the source, so that
# the sweep, the conversion and the post-processing lose
# nothing. Where the design-model front end builds other logic than the
# gate road's (picorv32's multiplexer trees), the counts are held against
# the gate road's on the model written as Verilog. With design names as arguments only
# those are run: ctest runs one test per design.
source "$(dirname "$0")/lib.sh"
need_tools yosys iverilog berkeley-abc
need_corpus
need_equiv_check

# counts OUT: "LUTS REGISTERS" from the closing line of a run's output.
counts() {
    sed -n 's/^torvane_syn: finished in .*; \([0-9]*\) LUTs ([0-9]* levels), \([0-9]*\) registers, [0-9]* I\/O atoms$/\1 \2/p' <<<"$1"
}

# within_two_percent A B: A is within 2 % of B (and equal when B is small).
within_two_percent() { [ $((100 * ($1 > $2 ? $1 - $2 : $2 - $1))) -le $((2 * $2)) ]; }

dni_one() {
    local name="$1"
    corpus_design "$name" || return 1
    [ "$name" != picorv32 ] || method=sim
    local gate="$work/$name/gate" same="$work/$name/same" dni="$work/$name/dni"
    write_settings "$gate" "$top"
    write_settings "$same" "$top"
    write_settings "$dni" "$top"
    out="$(cd "$gate" && "$syn" --project . "$file" 2>&1)"
    [ $? -eq 0 ] || { printf '%s\n' "$out"; echo "$name: the gate road failed"; return 1; }
    local source_counts
    source_counts="$(counts "$out")"
    out="$(cd "$dni" && env TORVANE_INI_engines_atom_verilog_directory="$dni/atoms" \
        "$syn" --project . --dni --ddm-verilog "$dni/model.v" "$file" 2>&1)"
    rc=$?
    printf '%s\n' "$out"
    [ "$rc" -eq 0 ] || { echo "$name: torvane_syn --dni exited with $rc"; return 1; }
    local step
    for step in analyze_files elaborate_ddm post_elab_ddm sweep_ddm write_ddm_verilog convert_ddm \
        post_process_and_save_tarn_design synthesize save_rtl_design; do
        grep -q "^torvane_syn: $step done in" <<<"$out" || { echo "$name: $step did not finish"; return 1; }
    done
    if grep -q '^Error' <<<"$out"; then echo "$name: errors were posted"; return 1; fi
    local dni_counts gate_counts
    dni_counts="$(counts "$out")"
    out="$(cd "$same" && "$syn" --project . "$dni/model.v" 2>&1)"
    [ $? -eq 0 ] || { printf '%s\n' "$out"; echo "$name: the gate road on the design model failed"; return 1; }
    gate_counts="$(counts "$out")"
    [ -n "$dni_counts" ] && [ -n "$gate_counts" ] && [ -n "$source_counts" ] ||
        { echo "$name: a closing line has no counts"; return 1; }
    read -r gl gr <<<"$gate_counts"
    read -r dl dr <<<"$dni_counts"
    read -r sl sr <<<"$source_counts"
    echo "$name: design-model road $dl LUTs, $dr registers; gate road on the model $gl LUTs, $gr registers," \
        "on the source $sl LUTs, $sr registers"
    [ "$dl" -gt 0 ] || { echo "$name: no LUTs on the design-model road"; return 1; }
    # Against the gate road on the source; where the model's front end
    # differs from it, against the gate road on the model written as
    # Verilog.
    if ! { within_two_percent "$dl" "$sl" && within_two_percent "$dr" "$sr"; }; then
        within_two_percent "$dl" "$gl" || { echo "$name: $dl LUTs against $gl and $sl on the gate road"; return 1; }
        within_two_percent "$dr" "$gr" || { echo "$name: $dr registers against $gr and $sr on the gate road"; return 1; }
    fi
    dump="$dni/model.v"
    dump_equivalent "$name" "swept design-model" || return 1
    dump="$dni/atoms/${top}_atoms.v"
    [ -s "$dump" ] || { echo "$name: no atom netlist Verilog"; return 1; }
    dump_equivalent "$name" "atom"
}

run_on_corpus dni_one "$@"
