#!/usr/bin/env bash
# A partition setting written as an attribute in the HDL is reported at its
# line and not created; elaboration goes on to the end, and the error it
# posted fails it.
set -u
command -v yosys >/dev/null || { echo "yosys is needed"; exit 77; }
dir="$(mktemp -d)"
trap 'rm -rf "$dir"' EXIT
cat > "$dir/top.v" <<'V'
module leaf(input a, output y); assign y = ~a; endmodule
module top(input a, output y);
  (* brennic_attribute = "-name PARTITION p1" *) leaf u1(.a(a), .y(y));
endmodule
V
printf 'family = Fenwyr\ntop = top\n' > "$dir/torvane.settings"
cat > "$dir/flow.tcl" <<'TCL'
package require ::torvane::interactive_synthesis
project_open [pwd]
analyze_files -files top.v
puts "status=[catch elaborate err]"
TCL
out="$(cd "$dir" && "${TORVANE_SYN:?}" -t flow.tcl 2>&1)"
echo "$out"
fail=0
grep -q -F "Invalid source-level \"PARTITION\" assignment. File: $dir/top.v Line: 3" <<<"$out" \
    || { echo "FAIL: the setting is not reported at its line"; fail=1; }
grep -q -F "status=1" <<<"$out" || { echo "FAIL: elaboration passed with an error posted"; fail=1; }
grep -q -F "Can't elaborate" <<<"$out" && { echo "FAIL: elaboration stopped at the setting"; fail=1; }
exit $fail
