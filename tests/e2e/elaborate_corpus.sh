#!/usr/bin/env bash
# torvane_syn runs analyze_files and elaborate on picorv32 and on each EPFL
# benchmark (one project each); the elaborated gate netlist, dumped as
# Verilog after naming, must be equivalent to its source and leave no node
# input unconnected (the dump's count of open inputs). With design names
# as arguments (picorv32, adder, ...) only those are run: ctest runs one
# test per design, in parallel.
source "$(dirname "$0")/lib.sh"
need_tools yosys iverilog
need_corpus
need_equiv_check

# elaborate_one NAME: the design's netlist against its source. The checker
# proves the combinational EPFL designs (by ABC, which is quickest) and
# co-simulates picorv32; without berkeley-abc its SAT proof of arbiter and
# max would take many minutes, so those two are co-simulated then.
elaborate_one() {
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
puts "elaborated $name"
TCL
    run_flow "$dir" TORVANE_INI_vesk_dump_after_names_creation=on TORVANE_INI_vdump_directory="$dir/dump"
    [ "$rc" -eq 0 ] || { echo "torvane_syn failed on $name ($rc)"; return 1; }
    grep -q "^elaborated $name\$" <<<"$out" || { echo "no elaboration of $name"; return 1; }
    if grep -q '^Error' <<<"$out"; then echo "errors were posted for $name"; return 1; fi
    local dump="$dir/dump/${top}_after_name_creation.v"
    [ -s "$dump" ] || { echo "no netlist dump for $name"; return 1; }
    grep -qx '// Node inputs left open: 0' "$dump" ||
        { echo "$name: $(grep -m1 '^// Node inputs left open' "$dump" || echo 'no count of open inputs')"; return 1; }
    "$equiv_check" --gold "$file" --gate "$dump" --top "$top" --method "$method" ||
        { echo "$name: elaborated netlist differs from its source"; return 1; }
}

designs=("$@")
if [ ${#designs[@]} -eq 0 ]; then
    designs=(picorv32)
    for f in "$corpus"/epfl/*.v; do designs+=("$(basename "$f" .v)"); done
fi
status=0
for name in "${designs[@]}"; do
    elaborate_one "$name" || status=1
done
exit $status
