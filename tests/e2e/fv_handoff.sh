#!/usr/bin/env bash
# The formal-verification hand-off and the debug dumps on real designs: with
# FORMAL_VERIFICATION_SOURCES and HIERARCHICAL_DUMP on, every Verilog file
# written for the formal tool parses with iverilog and yosys and behaves like
# the source; the hierarchy dump is JSON whose module names are the entity
# and the MD5 digest of library, entity and parameters; the formal tool's
# scripts and the SDC dump source in tclsh with stub commands; the partition
# tree and the names dumps are written when asked.
source "$(dirname "$0")/lib.sh"
need_tools yosys iverilog jq tclsh md5sum berkeley-abc
need_corpus
need_equiv_check
data="$root/tests/data"

parses() {
    iverilog -g2012 -t null "$@" || fail "iverilog does not read $*"
    local f
    for f in "$@"; do yosys -q -p "read_verilog -sv $f" >/dev/null || fail "yosys does not read $f"; done
}

# Sources a formal-tool script with stubs; every file it names must exist.
script_names_files() {
    tclsh <<T || fail "the script $1 does not source as Tcl"
proc zek_compare_designs {args} {
    foreach {option value} \$args {
        if {\$option in {-golden -revised}} {
            if {[llength \$value] == 0} { error "\$option lists no file" }
            foreach f \$value { if {![file exists \$f]} { error "\$option names a missing file \$f" } }
        }
    }
}
proc zek_hier_module {args} { array set a \$args; if {![file exists \$a(-file)]} { error "missing \$a(-file)" } }
source {$1}
T
}

# Workspace module name: E, "_", md5 of "library_E_" and the parameter text
# (the parameters but those named after an option word, from the highest
# name down, each as name_value, joined by "_"), where E is a child's entity
# and, for the top (no component), the entity followed by "_" and its empty
# path.
workspace_names_match() {
    local json="$1" entity library module parent params want
    while IFS=$'\t' read -r entity library module parent params; do
        [ -n "$library" ] || library=brennic_work
        [ -n "$parent" ] || entity="${entity}_"
        want="${entity}_$(printf '%s' "${library}_${entity}_${params}" | md5sum | cut -d' ' -f1)"
        [ "$module" = "$want" ] || fail "module $module of entity $entity is not $want"
    done < <(jq -r '.hierarchies[] | [.entity, .library, .module, (.parent // ""),
        (.parameters | to_entries | sort_by(.key) | reverse
         | map(select(.key | test("STYLE|OPTIMIZE_FOR_SPEED|CARRY_CHAIN|CASCADE_CHAIN|ENABLE_CLK_LATENCY|DEVICE_FAMILY") | not))
         | map(.key + "_" + .value) | join("_"))] | @tsv' "$json")
}

run_project() {
    local dir="$1"
    shift
    out="$(cd "$dir" && env TORVANE_INI_cdb_constraints_to_sdc=on TORVANE_INI_vesk_dump_all_hierarchies=on \
        TORVANE_INI_vesk_dump_hdb_names_assignments_options=on TORVANE_INI_hdb_dump_stat=on \
        TORVANE_INI_vesk_dump_hdb=on "$syn" --project . "$@" 2>&1)"
    rc=$?
    printf '%s\n' "$out"
    [ "$rc" -eq 0 ] || fail "torvane_syn failed ($rc)"
    ! grep -q '^Error' <<<"$out" || fail "errors were posted"
}

# Every Verilog file written for the formal tool parses, read together with
# the files of its own folder (a hierarchical file instantiates its children).
every_folder_parses() {
    local d files
    while IFS= read -r d; do
        mapfile -t files < <(find "$d" -maxdepth 1 -name '*.v' ! -name '*.sealed.v' | sort)
        [ "${#files[@]}" -eq 0 ] || parses "${files[@]}"
    done < <(find "$1" -type d)
}

# 1. Three partitions: the top, u_mid and u_leaf inside it.
proj="$work/three"
write_settings "$proj" top "partition = mid_part : |u_mid" "partition = leaf_part : |u_mid|u_leaf" \
    "assign = FORMAL_VERIFICATION_SOURCES :  : ON" "assign = HIERARCHICAL_DUMP :  : ON"
cp "$data/partition/three.v" "$proj/"
run_project "$proj" three.v
v="$proj/verification"
post_elab=("$v"/post_elab/*.v)
[ "${#post_elab[@]}" -eq 1 ] && [ -s "${post_elab[0]}" ] || fail "not one post-elaboration Verilog file: ${post_elab[*]}"
[ "$(grep -c '^// Definition of module' "${post_elab[0]}")" -eq 3 ] || fail "the post-elaboration file lacks a partition"
parses "${post_elab[0]}"
elab_top="$(basename "${post_elab[0]}" .v)"
"$equiv_check" --gold "$proj/three.v" --gate "${post_elab[0]}" --top top --gate-top "$elab_top" ||
    fail "the post-elaboration netlist differs from the source"
script_names_files "$v/post_elab/zek_post_elab.tcl"
[ -s "$v/post_elab/hints_post_elab.txt" ] || fail "no post-elaboration hints"

json="$v/hier/hier_dump.json"
jq -e '.hierarchies | length == 3' "$json" >/dev/null || fail "the hierarchy dump is not JSON with three partitions"
[ "$(jq -r '.top' "$json")" = "$(jq -r '.hierarchies[] | select(.parent == null) | .instance' "$json")" ] ||
    fail "the hierarchy dump's top is not its root entry"
workspace_names_match "$json"
mapfile -t hier < <(jq -r '.hierarchies[].file' "$json" | sed "s|^|$v/hier/|")
parses "${hier[@]}"
hier_top="$(jq -r '.hierarchies[] | select(.parent == null) | .module' "$json")"
gates=()
for f in "${hier[@]}"; do gates+=(--gate "$f"); done
"$equiv_check" --gold "$proj/three.v" "${gates[@]}" --top top --gate-top "$hier_top" ||
    fail "the hierarchical dump differs from the source"
script_names_files "$v/hier/zek_hier_setup.tcl"

script_names_files "$v/post_synth/zek_post_synth.tcl"
ls "$v"/post_synth/hints_post_synth_*.txt >/dev/null || fail "no post-synthesis hints"
post_synth_netlist() {
    tclsh <<T
proc zek_compare_designs {args} {}
source {$1}
puts [lindex \$zek_revised_files 0]
T
}
netlist="$(post_synth_netlist "$v/post_synth/zek_post_synth.tcl")"
parses "$netlist"
"$equiv_check" --gold "$proj/three.v" --gate "$netlist" --top top ||
    fail "the post-synthesis netlist the script names differs from the source"

# The SDC dump sources with stubs for whatever commands it holds.
sdc="$proj/_cdb_constraints_synthesized.sdc"
[ "$(head -1 "$sdc")" = "# This is an auto-generated SDC dump" ] || fail "no SDC dump"
tclsh <<T || fail "the SDC dump does not source"
proc unknown {args} { return }
source {$sdc}
T

# The partition tree in pre-order; the names dumps and the JSON dumps.
[ "$(cat "$proj/RTL_hierarchy.out")" = "$(printf 'Top\nmid_part\nleaf_part')" ] ||
    fail "RTL_hierarchy.out is not the tree in pre-order: $(cat "$proj/RTL_hierarchy.out")"
for tag in elaborated synthesized; do
    for kind in names options assignments; do
        [ -f "$proj/hdb_${kind}_$tag.txt" ] || fail "no hdb_${kind}_$tag.txt"
    done
    [ "$(awk '{s += $NF} END {print s + 0}' "$proj/hdb_names_$tag.txt")" -eq "$(wc -l < "$proj/hdb_options_$tag.txt")" ] ||
        fail "the option counts of hdb_names_$tag.txt do not match hdb_options_$tag.txt"
done
[ -s "$proj/Top_elaborated_stats_summary.hdb" ] && [ -s "$proj/Top_synthesized_stats_summary.hdb" ] ||
    fail "no statistics summaries"
for f in "$proj"/flat_names_synthesized.hdb "$proj"/*_pre_unique.hdb "$proj"/flat_names_pre_elab.hdb \
    "$proj"/{Top,mid_part,leaf_part}_pre_elab.hdb; do
    jq -e . "$f" >/dev/null || fail "$f is not JSON"
    [ "$(sed -n 2p "$f" | cut -c1)" = $'\t' ] || fail "$f is not indented by tabs"
done
every_folder_parses "$v"

# The same design mapped only up to technology mapping: the file written for
# the formal tool then holds the top's mapped netlist and the children's
# elaborated ones, each child module under the name its parent instantiates.
proj="$work/techmap"
write_settings "$proj" top "partition = mid_part : |u_mid" "partition = leaf_part : |u_mid|u_leaf" \
    "assign = FORMAL_VERIFICATION_SOURCES :  : ON"
cp "$data/partition/three.v" "$proj/"
write_flow "$proj" <<'T'
analyze_files -files [list three.v]
elaborate
uniquify
synthesize -partition | -techmap
T
run_flow "$proj"
[ "$rc" -eq 0 ] || fail "the mapping-only flow failed ($rc)"
! grep -q '^Error' <<<"$out" || fail "errors were posted in the mapping-only flow"
v="$proj/verification"
post_map=("$v"/post_techmap/*.v)
[ "${#post_map[@]}" -eq 1 ] && [ -s "${post_map[0]}" ] || fail "not one post-mapping Verilog file: ${post_map[*]}"
[ "$(grep -c '^// Definition of module' "${post_map[0]}")" -eq 3 ] || fail "the post-mapping file lacks a partition"
parses "${post_map[0]}"
"$equiv_check" --gold "$proj/three.v" --gate "${post_map[0]}" --top top --gate-top "$(basename "${post_map[0]}" .v)" ||
    fail "the post-mapping netlist differs from the source"
script_names_files "$v/post_techmap/zek_post_techmap.tcl"
every_folder_parses "$v"
[ -s "$v/post_techmap/hints_post_techmap_Top.txt" ] || fail "no post-mapping hints"

# A parameterised child partition: its workspace name digests its parameters.
proj="$work/param"
write_settings "$proj" good "partition = c_part : |u_c" "assign = HIERARCHICAL_DUMP :  : ON"
cp "$root/tests/data/elab/parts/good.v" "$proj/"
run_project "$proj" good.v
json="$proj/verification/hier/hier_dump.json"
jq -e '[.hierarchies[] | select(.parent != null) | .parameters | length > 0] == [true]' "$json" >/dev/null ||
    fail "the child's parameters are not in the hierarchy dump: $(cat "$json")"
workspace_names_match "$json"
every_folder_parses "$proj/verification"

# A design saved after uniquify and synthesized in a new process: the
# post-synthesis script still names the top and the design's sources.
proj="$work/loaded"
write_settings "$proj" top "source = three.v" "assign = FORMAL_VERIFICATION_SOURCES :  : ON"
cp "$data/partition/three.v" "$proj/"
write_flow "$proj" <<'T'
analyze_files
elaborate
uniquify
save_rtl_design -snapshot partitioned
T
run_flow "$proj"
[ "$rc" -eq 0 ] || fail "the first process of the loaded design failed ($rc)"
rm -rf "$proj/verification"
write_flow "$proj" <<'T'
synthesis_load_db
foreach p [get_rtl_partitions] { synthesize -partition [get_rtl_partition_name -name $p] }
save_rtl_design -snapshot synthesized
puts "loaded done"
T
run_flow "$proj"
[ "$rc" -eq 0 ] || fail "synthesis of the loaded design failed ($rc)"
! grep -q '^Error\|Internal Error' <<<"$out" || fail "errors were posted for the loaded design"
tclsh <<T || fail "the loaded design's post-synthesis script does not name the top and its sources"
proc zek_compare_designs {args} {
    array set a \$args
    if {\$a(-top) eq ""} { error "no top" }
    if {\$a(-golden) ne [list [file normalize {$proj/three.v}]]} { error "golden files: \$a(-golden)" }
    if {[file tail [lindex \$a(-revised) 0]] ne "top_netlist.v"} { error "revised files: \$a(-revised)" }
}
source {$proj/verification/post_synth/zek_post_synth.tcl}
T

# 2. picorv32: one partition; the files behave like the source in simulation.
proj="$work/picorv32"
write_settings "$proj" picorv32 "assign = FORMAL_VERIFICATION_SOURCES :  : ON" "assign = HIERARCHICAL_DUMP :  : ON"
cp "$data/corpus/picorv32/picorv32.v" "$proj/"
run_project "$proj" picorv32.v
v="$proj/verification"
post_elab=("$v"/post_elab/*.v)
parses "${post_elab[0]}"
"$equiv_check" --gold "$proj/picorv32.v" --gate "${post_elab[0]}" --top picorv32 \
    --gate-top "$(basename "${post_elab[0]}" .v)" --method sim || fail "the post-elaboration picorv32 differs"
json="$v/hier/hier_dump.json"
jq -e '.hierarchies | length == 1' "$json" >/dev/null || fail "the picorv32 hierarchy dump is not one entry"
workspace_names_match "$json"
hier_file="$v/hier/$(jq -r '.hierarchies[0].file' "$json")"
parses "$hier_file"
"$equiv_check" --gold "$proj/picorv32.v" --gate "$hier_file" --top picorv32 \
    --gate-top "$(jq -r '.hierarchies[0].module' "$json")" --method sim || fail "the hierarchical picorv32 differs"
script_names_files "$v/post_elab/zek_post_elab.tcl"
script_names_files "$v/post_synth/zek_post_synth.tcl"
netlist="$(post_synth_netlist "$v/post_synth/zek_post_synth.tcl")"
parses "$netlist"
"$equiv_check" --gold "$proj/picorv32.v" --gate "$netlist" --top picorv32 --method sim ||
    fail "the post-synthesis netlist the script names differs from the source"
every_folder_parses "$v"
echo "PASS"
