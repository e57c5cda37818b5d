#!/usr/bin/env bash
# A plain tclsh loads libsynth_vesk with Tcl's own "load" (also with -global)
# and gets the package; the library must not wait for Tcl's loader at start-up.
source "$(dirname "$0")/lib.sh"
need_tools tclsh8.6
library="$(dirname "$syn")/../lib/libsynth_vesk.so"
[ -f "$library" ] || fail "no $library"

for how in "" "-global"; do
    out=$(timeout 60 tclsh8.6 <<TCL
load $how {$library} Interactive_synthesis
puts [package require ::torvane::interactive_synthesis 1.0]
puts [catch {synthesize -flow hls} message]
puts \$message
puts [llength [concat [info commands ::vesk::*] [info commands ::synthes*]]]
TCL
    )
    rc=$?
    [ $rc -eq 0 ] || fail "tclsh load $how exited with $rc: $out"
    expected='1.0
1
ERROR: Command "synthesize" requires option "-partition"
Type "synthesize -help" for the options of the command.
10'
    [ "$out" = "$expected" ] || fail "tclsh load $how gave: $out"
done
echo "ok"
