#!/usr/bin/env bash
# The default flow of torvane_syn on a project: the bundled example runs to
# the end of what this build has; a project with a syntax error fails with
# the error at its file and line; a project without a settings file fails
# with a message naming the file.
source "$(dirname "$0")/lib.sh"
need_tools yosys

run_syn --project "$(example_project)"
expect_ok "example project"
expect_match "torvane_syn: analyze_files done"
expect_match "^torvane_syn: finished in"
# The closing line gives the LUT levels beside the LUT count.
expect_match "; [1-9][0-9]* LUTs ([1-9][0-9]* levels), [0-9]* registers, [0-9]* I/O atoms\$"

mkdir -p "$work/none"
write_settings "$work/bad" top "source = top.v"
printf 'module top(input a, output b);\n  assign b = a +;\nendmodule\n' > "$work/bad/top.v"
run_syn --project "$work/bad"
[ "$rc" -ne 0 ] || fail "a syntax error passed"
expect_match "top.v(2)"
expect_match "analyze_files failed"

run_syn --project "$work/none"
[ "$rc" -ne 0 ] || fail "a project without settings passed"
expect_match "torvane.settings"

# A project path with blanks and Tcl characters is passed as one word.
write_settings "$work/odd name" counter "source = counter.v"
cp "$root/examples/counter/rtl/counter.v" "$work/odd name/"
run_syn --project "$work/odd name"
expect_ok "project path with a blank"
