#!/usr/bin/env bash
# analyze_files on a project folder holding a byte-identical copy of a file
# under another letter case, a missing file, a VHDL entity and a file with a
# syntax error: one missing-file warning, one duplicate-skip info naming both
# paths, the syntax error at its file and line, and the command's failure
# text with the number of files named.
set -u
command -v yosys >/dev/null && command -v ghdl >/dev/null || { echo "yosys and ghdl are needed"; exit 77; }
data="${TORVANE_ROOT:?}/tests/data/analysis/proj"
dir="$(mktemp -d)"
trap 'rm -rf "$dir"' EXIT
cp "$data"/*.v "$data"/*.vhd "$dir"/
mkdir -p "$dir/sub" && cp "$data/sub/AND_GATE.v" "$dir/sub/"
printf 'family = Fenwyr\ntop = top\n' > "$dir/torvane.settings"
cat > "$dir/flow.tcl" <<'TCL'
package require ::torvane::interactive_synthesis
project_open [pwd]
set status [catch {analyze_files -files {and_gate.v sub/AND_GATE.v missing.v inv_vhd.vhd broken.v top.v}} err]
puts "status=$status"
puts "message=$err"
TCL
out="$(cd "$dir" && "${TORVANE_SYN:?}" -t flow.tcl 2>&1)"
echo "$out"
fail=0
check() { # count pattern
    local n
    n="$(printf '%s\n' "$out" | grep -c -F -- "$2")"
    if [ "$n" != "$1" ]; then echo "expected $1 line(s) with: $2 (got $n)"; fail=1; fi
}
check 1 "Can't analyze file missing.v - no such file exists"
check 1 "File \"$dir/sub/AND_GATE.v\" is a duplicate of already analyzed file \"$dir/and_gate.v\""
check 1 "Verilog HDL error at $dir/broken.v(3)"
check 1 "status=1"
check 1 "message=ERROR: Analysis Failed for 6 Files"
check 0 "inv_vhd.vhd("
exit $fail
