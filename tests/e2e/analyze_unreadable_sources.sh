#!/usr/bin/env bash
# analyze_files on sources analysis cannot read: an empty file name, a device,
# a FIFO and a folder. Each run ends within its time limit, without an
# internal error and without reaching the parser, with its message.
set -u
command -v yosys >/dev/null || { echo "yosys is needed"; exit 77; }
syn="${TORVANE_SYN:?}"
dir="$(mktemp -d)"
trap 'rm -rf "$dir"' EXIT
printf 'module top(input a, output y);\n  assign y = ~a;\nendmodule\n' > "$dir/top.v"
printf 'family = Fenwyr\ntop = top\n' > "$dir/torvane.settings"
mkfifo "$dir/pipe.v"
mkdir "$dir/rtl"

fail=0
# files (a Tcl list) | expected status | expected text
while IFS='|' read -r files status text; do
    cat > "$dir/flow.tcl" <<TCL
package require ::torvane::interactive_synthesis
project_open [pwd]
set status [catch {analyze_files -files [list $files]} err]
puts "status=\$status"
TCL
    out="$(cd "$dir" && timeout 60 "$syn" -t flow.tcl 2>&1)"
    rc=$?
    echo "--- $files"
    echo "$out"
    if [ $rc = 124 ]; then echo "FAIL: [$files] did not end"; fail=1; continue; fi
    grep -q "Internal Error" <<<"$out" && { echo "FAIL: [$files] internal error"; fail=1; }
    grep -q -F -- "status=$status" <<<"$out" || { echo "FAIL: [$files] expected status=$status"; fail=1; }
    grep -q -F -- "$text" <<<"$out" || { echo "FAIL: [$files] expected: $text"; fail=1; }
    grep -q "Verilog HDL\|yosys" <<<"$out" && { echo "FAIL: [$files] the source reached the parser"; fail=1; }
done <<'CASES'
"" top.v|1|Error (90006): Can't analyze a source file with an empty name
/dev/zero top.v|1|Error (90005): Can't analyze /dev/zero - it is not a regular file
/dev/urandom|1|Error (90005): Can't analyze /dev/urandom - it is not a regular file
pipe.v top.v|1|Error (90005): Can't analyze pipe.v - it is not a regular file
rtl top.v|0|Warning (90008): Can't analyze rtl - it is a folder, not a file
CASES
exit $fail
