#!/usr/bin/env bash
# torvane_syn analyzes picorv32 and every EPFL benchmark (each EPFL file
# names its module "top", so each goes into a library of its own).
set -u
command -v yosys >/dev/null || { echo "yosys is needed"; exit 77; }
corpus="${TORVANE_ROOT:?}/../shared/corpus"
[ -f "$corpus/picorv32/picorv32.v" ] || { echo "no corpus at $corpus"; exit 77; }
dir="$(mktemp -d)"
trap 'rm -rf "$dir"' EXIT
printf 'family = Fenwyr\ntop = picorv32\n' > "$dir/torvane.settings"
cat > "$dir/flow.tcl" <<TCL
package require ::torvane::interactive_synthesis
project_open [pwd]
analyze_files -files [list $corpus/picorv32/picorv32.v]
puts "analyzed picorv32"
foreach f [lsort [glob $corpus/epfl/*.v]] {
    analyze_files -files [list \$f] -library epfl_[file rootname [file tail \$f]]
    puts "analyzed [file tail \$f]"
}
TCL
out="$(cd "$dir" && "${TORVANE_SYN:?}" -t flow.tcl 2>&1)"
rc=$?
echo "$out"
[ $rc -eq 0 ] || { echo "torvane_syn failed ($rc)"; exit 1; }
n="$(printf '%s\n' "$out" | grep -c '^analyzed ')"
want=$((1 + $(ls "$corpus"/epfl/*.v | wc -l)))
[ "$n" = "$want" ] || { echo "expected $want analyzed lines, got $n"; exit 1; }
if printf '%s\n' "$out" | grep -q '^Error'; then echo "errors were posted"; exit 1; fi
exit 0
