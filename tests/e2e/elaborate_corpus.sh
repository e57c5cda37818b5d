#!/usr/bin/env bash
# torvane_syn runs analyze_files and elaborate on picorv32 and on each EPFL
# benchmark (one project each); the elaborated gate netlist, dumped as
# Verilog after naming, must be equivalent to its source and leave no node
# input unconnected (the dump's count of open inputs). With design names
# as arguments (picorv32, adder, ...) only those are run: ctest runs one
# test per design, in parallel.
source "$(dirname "$0")/lib.sh"
need_tools yosys iverilog
need_corpus
need_equiv_check

# elaborate_one NAME: the design's netlist, with no node input left open,
# against its source.
elaborate_one() {
    corpus_flow_dump "$1" "elaborated $1" vesk_dump_after_names_creation after_name_creation elaborate || return 1
    grep -qx '// Node inputs left open: 0' "$dump" ||
        { echo "$1: $(grep -m1 '^// Node inputs left open' "$dump" || echo 'no count of open inputs')"; return 1; }
    dump_equivalent "$1" elaborated
}

run_on_corpus elaborate_one "$@"
