#!/usr/bin/env bash
# torvane_syn runs analyze_files, elaborate and uniquify on picorv32 and on
# each EPFL benchmark (one project each); uniquify succeeds and the netlist
# after uniquify, dumped as Verilog, is equivalent to its source. With
# design names as arguments only those are run (ctest runs one per design).
source "$(dirname "$0")/lib.sh"
need_tools yosys iverilog
need_corpus
need_equiv_check

uniquify_one() {
    corpus_flow_dump "$1" "uniquified $1" vesk_dump_after_uniquify after_uniquify $'elaborate\nuniquify' || return 1
    dump_equivalent "$1" uniquified
}

run_on_corpus uniquify_one "$@"
