#!/usr/bin/env bash
# Text that analysis leaves out is said, never skipped silently: a source
# whose extension names no design-file kind is skipped with a warning
# naming it, and a NUL byte in a source, after which nothing is read, is
# warned of at its file and line.
source "$(dirname "$0")/lib.sh"
need_tools yosys

printf 'module top(input a, output y);\n  assign y = ~a;\nendmodule\n' > "$work/top.v"
printf 'module top(input a, output y);\n  assign y = ~a;\n' > "$work/nul.v"
printf 'endmodule\n\0\nmodule lost(input b, output z);\n  assign z = b;\nendmodule\n' >> "$work/nul.v"
printf 'module top(input a, output y);\n\0  assign y = a;\nendmodule\n' > "$work/early.v"
printf 'module other(input a, output y);\n  assign y = a;\nendmodule\n' > "$work/other.vlog"
printf 'notes\n' > "$work/notes"
write_settings "$work" top

# files (a Tcl list) | expected line | line that must not be there
while IFS='|' read -r files expected unexpected; do
    write_flow "$work" <<TCL
set status [catch {analyze_files -files [list $files]} err]
puts "status=\$status"
TCL
    rm -rf "$work/tv_db"
    echo "--- $files"
    run_flow "$work"
    expect_line "$expected"
    [ -z "$unexpected" ] || expect_no_line "$unexpected"
    expect_no_line "Internal Error"
done <<'CASES'
top.v other.vlog|Warning (90012): Can't analyze other.vlog - the extension of its name is not one of a design-file kind|
notes top.v|Warning (90012): Can't analyze notes - the extension of its name is not one of a design-file kind|
nul.v|Warning (90013): Source file nul.v holds a NUL byte at line 4: the text after it is not analyzed|
early.v|Warning (90013): Source file early.v holds a NUL byte at line 2|
top.v|status=0|Warning (9001
CASES
echo "ok"
