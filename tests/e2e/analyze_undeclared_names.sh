#!/usr/bin/env bash
# Undeclared names: analysis and elaboration give one verdict. Each fixture
# is analyzed and then elaborated for a top; a use the language refuses (or
# any implicit net under `default_nettype none) fails analysis with the
# error elaboration gives, at the same line, and the elaboration of the
# same top repeats it word for word. Analysis has no top, so it also checks
# parameterised modules and modules no top reaches.
source "$(dirname "$0")/lib.sh"
need_tools yosys
data="$root/tests/data/undeclared"

# check FILE TOP LINE ELAB TEXT: analysis of FILE, then elaboration of TOP.
# LINE "-": analysis passes without errors; else analysis fails posting TEXT
# at LINE, and an elaboration that fails (ELAB "failed") posts it once more.
check() {
    local file="$1" top="$2" line="$3" elab="$4" text="$5" dir="$work/$2"
    mkdir -p "$dir"
    cp "$data/$file" "$dir/"
    write_settings "$dir" "$top"
    write_flow "$dir" <<TCL
if {[catch {analyze_files -files [list $file]} e]} { puts "analysis failed" } else { puts "analysis passed" }
if {[catch {elaborate} e]} { puts "elaboration failed" } else { puts "elaboration passed" }
TCL
    run_flow "$dir"
    expect_line "elaboration $elab"
    if [ "$line" = - ]; then
        expect_line "analysis passed"
        expect_no_errors "$file"
        return
    fi
    expect_line "analysis failed"
    expect_count "$([ "$elab" = failed ] && echo 2 || echo 1)" "Error: $text File: $dir/$file Line: $line"
}

while IFS='|' read -r file top line elab text; do
    check "$file" "$top" "$line" "$elab" "$text"
done <<'TABLE'
rhs_assign.v|rhs_assign|3|failed|object "undeclared_sig" is not declared
always_body.v|always_body|4|failed|object "n1" is not declared
parameterised.v|parameterised|3|failed|object "p_missing" is not declared
unreached.v|unreached_spare|7|failed|object "spare_missing" is not declared
unreached.v|unreached_top|7|passed|object "spare_missing" is not declared
reached.v|reached_top|8|failed|object "sub_missing" is not declared
unreached_ifdef.v|unreached_ifdef|12|passed|object "ifdef_missing" is not declared
nettype_none.v|nettype_none|8|failed|Identifier `\w_made' is implicitly declared and `default_nettype is set to none.
nettype_none_rhs.v|nettype_none_rhs|4|failed|Identifier `\w_missing' is implicitly declared and `default_nettype is set to none.
port_implicit.v|port_implicit|-|passed|
nettype_none_ok.v|nettype_none_ok|-|passed|
clean.v|clean|-|passed|
TABLE

# A file edited between analysis and elaboration is elaborated as it is
# then, not as the analysis read it: also when the edit keeps the size and
# the file's time (as a rewrite within the filesystem's time step does, or
# a copy that keeps the times).
while IFS='|' read -r name edit keep_time undeclared; do
    dir="$work/$name"
    write_settings "$dir" edited
    printf 'module edited(input a, output y);\n  assign y = ~a;\nendmodule\n' > "$dir/edited.v"
    touch -r "$dir/edited.v" "$dir/time.ref"
    write_flow "$dir" <<TCL
if {[catch {analyze_files -files [list edited.v]} e]} { puts "analysis failed" } else { puts "analysis passed" }
set f [open edited.v w]
puts -nonewline \$f "module edited(input a, output y);\n  assign y = $edit;\nendmodule\n"
close \$f
if {$keep_time} { exec touch -r time.ref edited.v }
if {[catch {elaborate} e]} { puts "elaboration failed" } else { puts "elaboration passed" }
TCL
    run_flow "$dir"
    expect_line "analysis passed"
    expect_line "elaboration failed"
    expect_match "object \"$undeclared\" is not declared.*Line: 2"
done <<'TABLE'
edited|a & missing_after_edit|0|missing_after_edit
edited_same_size_and_time|~q|1|q
TABLE

# The design's only module, which yosys elaborates as it reads it, with an
# error only its elaboration finds: analysis passes, and the elaboration
# reports the error once, at its line.
dir="$work/only_module"
write_settings "$dir" only_module
printf 'module only_module(input [3:0] a, input [1:0] w, output [3:0] y);\n  wire [w:0] q = a;\n  assign y = q;\nendmodule\n' > "$dir/only_module.v"
write_flow "$dir" <<'TCL'
if {[catch {analyze_files -files [list only_module.v]} e]} { puts "analysis failed" } else { puts "analysis passed" }
if {[catch {elaborate} e]} { puts "elaboration failed" } else { puts "elaboration passed" }
TCL
run_flow "$dir"
expect_line "analysis passed"
expect_line "elaboration failed"
expect_count 1 "Failed to detect width of signal access"
expect_match "Failed to detect width of signal access.*Line: 2"
exit 0
