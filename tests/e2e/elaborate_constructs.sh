#!/usr/bin/env bash
# torvane_syn elaborates Verilog constructs that yosys accepts (shifts and
# selects by variable or signed amounts, powers, bits shared through the
# hierarchy, memories without or with several write ports): each fixture,
# dumped as Verilog after naming, must be equivalent to its source.
set -u
for tool in yosys iverilog; do
    command -v "$tool" >/dev/null || { echo "$tool is needed"; exit 77; }
done
data="${TORVANE_ROOT:?}/tests/data/constructs"
check="${TORVANE_ROOT}/../shared/tools/equiv-check"
[ -x "$check" ] || { echo "no equiv-check at $check"; exit 77; }
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

# elaborate FILE TOP: analyze and elaborate the fixture in a project of its
# own; prints torvane_syn's output.
elaborate() {
    local dir="$work/$2"
    mkdir -p "$dir/dump"
    cp "$data/$1" "$dir/"
    printf 'family = Fenwyr\ntop = %s\n' "$2" > "$dir/torvane.settings"
    cat > "$dir/flow.tcl" <<TCL
package require ::torvane::interactive_synthesis
project_open [pwd]
analyze_files -files [list $1]
if {[catch {elaborate} e]} { puts "elaborate: \$e" } else { puts "elaborated $2" }
TCL
    (cd "$dir" && TORVANE_INI_vesk_dump_after_names_creation=on TORVANE_INI_vdump_directory="$dir/dump" \
        "${TORVANE_SYN:?}" -t flow.tcl 2>&1)
}

# check FILE TOP METHOD: elaborated without errors and equivalent to the source.
check() {
    local out
    out="$(elaborate "$1" "$2")"
    echo "$out"
    printf '%s\n' "$out" | grep -q "^elaborated $2\$" || { echo "$2 was not elaborated"; return 1; }
    if printf '%s\n' "$out" | grep -q '^Error'; then echo "errors were posted for $2"; return 1; fi
    local dump="$work/$2/dump/$2_after_name_creation.v"
    [ -s "$dump" ] || { echo "no netlist dump for $2"; return 1; }
    "$check" --gold "$data/$1" --gate "$dump" --top "$2" --method "$3" --cycles 400 ||
        { echo "$2: elaborated netlist differs from its source"; return 1; }
}

status=0
while read -r file top method; do
    check "$file" "$top" "$method" || status=1
done <<'TABLE'
shifts.v    shifts    sat
power.v     power     sim
passthru.v  passthru  sat
memories.v  memories  sim
TABLE
exit $status
