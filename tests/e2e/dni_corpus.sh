#!/usr/bin/env bash
# torvane_syn --dni on picorv32 and on each EPFL benchmark (one project
# each): analysis, the design-model elaboration and post_elab_ddm run, the
# run stops after post_elab_ddm with its note and exit status 0, and the
# design model, written as Verilog, is equivalent to its source (proved for
# the combinational designs, co-simulated for picorv32). With design names
# as arguments only those are run: ctest runs one test per design.
source "$(dirname "$0")/lib.sh"
need_tools yosys iverilog
need_corpus
need_equiv_check

dni_one() {
    corpus_design "$1" || return 1
    local dir="$work/$1"
    write_settings "$dir" "$top"
    run_syn --project "$dir" --dni --ddm-verilog "$dir/model.v" "$file"
    [ "$rc" -eq 0 ] || { echo "$1: torvane_syn exited with $rc"; return 1; }
    local step
    for step in analyze_files elaborate_ddm post_elab_ddm write_ddm_verilog; do
        grep -q "^torvane_syn: $step done in" <<<"$out" || { echo "$1: $step did not finish"; return 1; }
    done
    grep -q "the flow stops after post_elab_ddm" <<<"$out" || { echo "$1: no closing note"; return 1; }
    # Nothing was synthesized, so the closing line gives no atom counts.
    grep -q "; stopped after post_elab_ddm, nothing synthesized$" <<<"$out" || { echo "$1: wrong closing line"; return 1; }
    if grep -q '^Error' <<<"$out"; then echo "$1: errors were posted"; return 1; fi
    dump="$dir/model.v"
    dump_equivalent "$1" "design-model"
}

run_on_corpus dni_one "$@"
