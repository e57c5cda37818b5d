#!/usr/bin/env bash
# A plain tclsh loads libsynth_vesk with Tcl's own "load" (also with -global)
# and gets the package; the library must not wait for Tcl's loader at start-up.
set -u
syn="${TORVANE_SYN:?TORVANE_SYN is not set}"
tclsh=$(command -v tclsh8.6 || true)
[ -n "$tclsh" ] || { echo "tclsh8.6 is not installed"; exit 77; }
library="$(dirname "$syn")/../lib/libsynth_vesk.so"
[ -f "$library" ] || { echo "FAIL: no $library" >&2; exit 1; }
# A sanitizer build (scripts/test --sanitize): tclsh itself is not built with
# the sanitizer, so its runtime must be loaded before everything else.
asan="$(ldd "$library" | sed -n 's/^[[:space:]]*libasan[^ ]* => \([^ ]*\) .*/\1/p')"
[ -z "$asan" ] || export LD_PRELOAD="$asan${LD_PRELOAD:+:$LD_PRELOAD}"

for how in "" "-global"; do
    out=$(timeout 60 "$tclsh" <<TCL
load $how {$library} Interactive_synthesis
puts [package require ::torvane::interactive_synthesis 1.0]
puts [catch {synthesize -flow hls} message]
puts \$message
puts [llength [concat [info commands ::vesk::*] [info commands ::synthes*]]]
TCL
    )
    rc=$?
    [ $rc -eq 0 ] || { echo "FAIL: tclsh load $how exited with $rc: $out" >&2; exit 1; }
    expected='1.0
1
ERROR: Command "synthesize" requires option "-partition"
Type "synthesize -help" for the options of the command.
10'
    [ "$out" = "$expected" ] || { echo "FAIL: tclsh load $how gave: $out" >&2; exit 1; }
done
echo "ok"
