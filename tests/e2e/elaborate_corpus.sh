#!/usr/bin/env bash
# torvane_syn runs analyze_files and elaborate on picorv32 and on each EPFL
# benchmark (one project each); the elaborated gate netlist, dumped as
# Verilog after naming, must be equivalent to its source.
set -u
command -v yosys >/dev/null || { echo "yosys is needed"; exit 77; }
command -v iverilog >/dev/null || { echo "iverilog is needed"; exit 77; }
corpus="${TORVANE_ROOT:?}/../shared/corpus"
check="${TORVANE_ROOT}/../shared/tools/equiv-check"
[ -f "$corpus/picorv32/picorv32.v" ] || { echo "no corpus at $corpus"; exit 77; }
[ -x "$check" ] || { echo "no equiv-check at $check"; exit 77; }
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

# elaborate_one NAME FILE TOP METHOD (SAT proof for the small combinational
# designs, random co-simulation for the large ones)
elaborate_one() {
    local dir="$work/$1"
    mkdir -p "$dir/dump"
    printf 'family = Fenwyr\ntop = %s\n' "$3" > "$dir/torvane.settings"
    cat > "$dir/flow.tcl" <<TCL
package require ::torvane::interactive_synthesis
project_open [pwd]
analyze_files -files [list $2]
elaborate
puts "elaborated $1"
TCL
    local out
    out="$(cd "$dir" && TORVANE_INI_vesk_dump_after_names_creation=on TORVANE_INI_vdump_directory="$dir/dump" \
        "${TORVANE_SYN:?}" -t flow.tcl 2>&1)"
    local rc=$?
    echo "$out"
    [ $rc -eq 0 ] || { echo "torvane_syn failed on $1 ($rc)"; return 1; }
    printf '%s\n' "$out" | grep -q "^elaborated $1\$" || { echo "no elaboration of $1"; return 1; }
    if printf '%s\n' "$out" | grep -q '^Error'; then echo "errors were posted for $1"; return 1; fi
    local dump="$dir/dump/$3_after_name_creation.v"
    [ -s "$dump" ] || { echo "no netlist dump for $1"; return 1; }
    "$check" --gold "$2" --gate "$dump" --top "$3" --method "$4" || { echo "$1: elaborated netlist differs from its source"; return 1; }
}

status=0
elaborate_one picorv32 "$corpus/picorv32/picorv32.v" picorv32 sim || status=1
for f in "$corpus"/epfl/*.v; do
    name="$(basename "$f" .v)"
    case "$name" in arbiter | max) method=sim ;; *) method=sat ;; esac
    elaborate_one "$name" "$f" top "$method" || status=1
done
exit $status
