#!/usr/bin/env bash
# torvane_syn runs analyze_files, elaborate and uniquify on picorv32 and on
# each EPFL benchmark (one project each); uniquify succeeds and the netlist
# after uniquify, dumped as Verilog, is equivalent to its source. With
# design names as arguments only those are run (ctest runs one per design).
source "$(dirname "$0")/lib.sh"
need_tools yosys iverilog
need_corpus
need_equiv_check

uniquify_one() {
    local name="$1" file="$corpus/epfl/$1.v" top=top method=auto
    [ "$name" != picorv32 ] || { file="$corpus/picorv32/picorv32.v"; top=picorv32; }
    if ! command -v berkeley-abc >/dev/null; then
        case "$name" in arbiter | max) method=sim ;; esac
    fi
    [ -f "$file" ] || { echo "no design $name in the corpus"; return 1; }
    local dir="$work/$name"
    mkdir -p "$dir/dump"
    write_settings "$dir" "$top"
    write_flow "$dir" <<TCL
analyze_files -files [list $file]
elaborate
uniquify
puts "uniquified $name"
TCL
    run_flow "$dir" TORVANE_INI_vesk_dump_after_uniquify=on TORVANE_INI_vdump_directory="$dir/dump"
    [ "$rc" -eq 0 ] || { echo "torvane_syn failed on $name ($rc)"; return 1; }
    grep -q "^uniquified $name\$" <<<"$out" || { echo "uniquify did not complete on $name"; return 1; }
    if grep -q '^Error' <<<"$out"; then echo "errors were posted for $name"; return 1; fi
    local dump="$dir/dump/${top}_after_uniquify.v"
    [ -s "$dump" ] || { echo "no netlist dump for $name"; return 1; }
    "$equiv_check" --gold "$file" --gate "$dump" --top "$top" --method "$method" ||
        { echo "$name: uniquified netlist differs from its source"; return 1; }
}

designs=("$@")
if [ ${#designs[@]} -eq 0 ]; then
    designs=(picorv32)
    for f in "$corpus"/epfl/*.v; do designs+=("$(basename "$f" .v)"); done
fi
status=0
for name in "${designs[@]}"; do
    uniquify_one "$name" || status=1
done
exit $status
