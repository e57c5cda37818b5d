#!/usr/bin/env bash
# From Tcl in torvane_syn: without a project there is no current design;
# once a script opens a project, the commands reach its current stage.
set -u
syn="${TORVANE_SYN:?TORVANE_SYN is not set}"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

mkdir -p "$work/proj"
printf 'family = Fenwyr\ntop = top\n' > "$work/proj/torvane.settings"

# No project open: reset_rtl_design says so and still succeeds.
out=$("$syn" -e '
    package require ::torvane::interactive_synthesis 1.0
    puts "status=[catch {reset_rtl_design} result] result=$result"
' 2>&1) || fail "script without a project failed: $out"
grep -q 'ERROR: Current design not found' <<<"$out" || fail "no 'Current design not found' text: $out"

# A project whose family synthesis refuses: the stage exists but is not
# usable, so the guard speaks again, after the catalogue error.
mkdir -p "$work/refused"
printf 'family = Ambrel\n' > "$work/refused/torvane.settings"
out=$("$syn" -e '
    package require ::torvane::interactive_synthesis 1.0
    project_open [lindex $argv 0]
    reset_rtl_design
' "$work/refused" 2>&1) || fail "script with a refused family failed: $out"
grep -q 'Family Ambrel is not supported by the compiler.' <<<"$out" || fail "no refused-family error: $out"
grep -q 'ERROR: Current design not found' <<<"$out" || fail "refused family: no guard text: $out"

# An open project: the current stage is made and used, without the guard text.
out=$("$syn" -e '
    package require ::torvane::interactive_synthesis 1.0
    puts "project=[project_open [lindex $argv 0]]"
    puts "status=[catch {reset_rtl_design} result] result=$result"
' "$work/proj" 2>&1) || fail "script with a project failed: $out"
grep -q '^project=proj$' <<<"$out" || fail "project not opened: $out"
grep -q '^status=0 result=$' <<<"$out" || fail "reset_rtl_design did not reach the stage: $out"
if grep -q 'Current design not found' <<<"$out"; then fail "guard text with an open project: $out"; fi
exit 0
