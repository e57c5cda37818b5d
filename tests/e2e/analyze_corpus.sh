#!/usr/bin/env bash
# torvane_syn analyzes picorv32 and every EPFL benchmark (each EPFL file
# names its module "top", so each goes into a library of its own).
source "$(dirname "$0")/lib.sh"
need_tools yosys
need_corpus
write_settings "$work" picorv32
write_flow "$work" <<TCL
analyze_files -files [list $corpus/picorv32/picorv32.v]
puts "analyzed picorv32"
foreach f [lsort [glob $corpus/epfl/*.v]] {
    analyze_files -files [list \$f] -library epfl_[file rootname [file tail \$f]]
    puts "analyzed [file tail \$f]"
}
TCL
run_flow "$work"
expect_ok "analysis of the corpus failed"
want=$((1 + $(ls "$corpus"/epfl/*.v | wc -l)))
n="$(grep -c '^analyzed ' <<<"$out")"
[ "$n" = "$want" ] || fail "expected $want analyzed lines, got $n"
expect_no_errors "the corpus"
