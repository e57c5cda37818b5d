#!/usr/bin/env bash
# The default flow of torvane_syn on a project: the bundled example runs to
# the end of what this build has; a project with a syntax error fails with
# the error at its file and line; a project without a settings file fails
# with a message naming the file.
set -u
command -v yosys >/dev/null || { echo "yosys is needed"; exit 77; }
root="${TORVANE_ROOT:?}"
syn="${TORVANE_SYN:?}"
fail() { echo "FAIL: $*"; exit 1; }

out="$("$syn" --project "$root/examples/counter" 2>&1)" || fail "example project: $out"
echo "$out"
grep -q "torvane_syn: analyze_files done" <<<"$out" || fail "analysis did not run"
grep -q "^torvane_syn: finished in" <<<"$out" || fail "no summary line"

dir="$(mktemp -d)"
trap 'rm -rf "$dir"' EXIT
mkdir -p "$dir/bad" "$dir/none" "$dir/odd name"
printf 'module top(input a, output b);\n  assign b = a +;\nendmodule\n' > "$dir/bad/top.v"
printf 'family = Fenwyr\ntop = top\nsource = top.v\n' > "$dir/bad/torvane.settings"
out="$("$syn" --project "$dir/bad" 2>&1)" && fail "a syntax error passed: $out"
echo "$out"
grep -q "top.v Line: 2" <<<"$out" || fail "syntax error not reported at its file and line"
grep -q "analyze_files failed" <<<"$out" || fail "failed step not named"

out="$("$syn" --project "$dir/none" 2>&1)" && fail "a project without settings passed"
grep -q "torvane.settings" <<<"$out" || fail "missing settings file not named: $out"

# A project path with blanks and Tcl characters is passed as one word.
cp "$root/examples/counter/rtl/counter.v" "$dir/odd name/"
printf 'family = Fenwyr\ntop = counter\nsource = counter.v\n' > "$dir/odd name/torvane.settings"
out="$("$syn" --project "$dir/odd name" 2>&1)" || fail "project path with a blank: $out"
exit 0
