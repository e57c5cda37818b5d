#!/usr/bin/env bash
# synthesis_load_db: a design saved at the "partitioned" snapshot is loaded
# in a new process and synthesized without analysis or elaboration; its
# atom netlist is byte for byte the one the first process made. A project
# without a saved design cannot be loaded. The rapid-recompile questions
# answer from what the project's database holds and the switches.
source "$(dirname "$0")/lib.sh"
need_tools yosys berkeley-abc
dir="$work/load"
write_settings "$dir" top "source = ctrl.v"
cp "$root/tests/data/corpus/epfl/ctrl.v" "$dir/"

write_flow "$dir" <<'T'
analyze_files
elaborate
uniquify
save_rtl_design -snapshot partitioned
foreach p [get_rtl_partitions] { synthesize -partition [get_rtl_partition_name -name $p] }
puts "first done"
T
run_flow "$dir" TORVANE_INI_engines_atom_verilog_directory="$dir/first"
expect_ok "the first process"
expect_line "first done"

write_flow "$dir" <<'T'
synthesis_load_db
foreach p [get_rtl_partitions] { synthesize -partition [get_rtl_partition_name -name $p] }
puts "second done"
save_rtl_design -snapshot synthesized
puts "can [can_run_recompile_on_design]"
puts "requires [recompile_design_change_requires_synthesis]"
T
run_flow "$dir" TORVANE_INI_engines_atom_verilog_directory="$dir/second"
expect_ok "synthesis of the loaded design in a new process"
expect_line "second done"
expect_no_line "torvane_syn: analyze_files"
[ -n "$(ls "$dir/first")" ] || fail "the first process wrote no atom netlist"
diff -r "$dir/first" "$dir/second" || fail "the loaded design's atom netlist differs from the first"
# Only a synthesized snapshot: no previous compilation to recompile from.
expect_line "can 0"
expect_match "Error (19774): Recompile could not locate a design database"
expect_line "requires 1"

write_flow "$dir" <<'T'
puts "can [can_run_recompile_on_design]"
puts "requires [recompile_design_change_requires_synthesis]"
T
run_flow "$dir" TORVANE_INI_vesk_allow_rr_after_synthesize_only=on TORVANE_INI_vesk_rr_force_skip_orvo=on
expect_ok "the recompile questions"
expect_line "can 1"
expect_line "requires 0"
run_flow "$dir" TORVANE_INI_vesk_rr_force_skip_orvo=on TORVANE_INI_vesk_rr_force_run_orvo=on
expect_line "requires 1"

# A design with a child partition and a nested one below it: the new
# process knows only the top until the load makes the saved partitions
# again; every one is synthesized, and the atom netlists are the first's.
three="$work/three"
write_settings "$three" top "source = three.v" "partition = p_mid : |u_mid" "partition = p_leaf : |u_mid|u_leaf"
cp "$root/tests/data/partition/three.v" "$three/"
write_flow "$three" <<'T'
analyze_files
elaborate
uniquify
save_rtl_design -snapshot partitioned
foreach p [get_rtl_partitions] { puts "synthesized [get_rtl_partition_name -name $p]"; synthesize -partition [get_rtl_partition_name -name $p] }
T
run_flow "$three" TORVANE_INI_engines_atom_verilog_directory="$three/first"
expect_ok "the first process of the partitioned design"
expect_line "synthesized p_leaf"
write_flow "$three" <<'T'
synthesis_load_db
puts "partitions [get_rtl_partitions]"
foreach p [get_rtl_partitions] { puts "synthesized [get_rtl_partition_name -name $p]"; synthesize -partition [get_rtl_partition_name -name $p] }
save_rtl_design -snapshot synthesized
puts "second done"
T
run_flow "$three" TORVANE_INI_engines_atom_verilog_directory="$three/second"
expect_ok "synthesis of the loaded partitioned design"
expect_line "partitions | u_mid u_mid|u_leaf"
for p in Top p_mid p_leaf; do expect_line "synthesized $p"; done
expect_line "second done"
[ "$(ls "$three/first" | wc -l)" -eq 3 ] || fail "the first process did not write an atom netlist per partition"
diff -r "$three/first" "$three/second" || fail "the loaded partitioned design's atom netlists differ from the first's"

# A project that saved nothing has nothing to load.
empty="$work/empty"
write_settings "$empty" top "source = ctrl.v"
cp "$root/tests/data/corpus/epfl/ctrl.v" "$empty/"
write_flow "$empty" <<'T'
if {[catch {synthesis_load_db} e]} { puts "nothing saved: $e" } else { puts "loaded" }
T
run_flow "$empty"
expect_line "nothing saved:"
expect_match "Error: Can't load the design at snapshot \"partitioned\""
expect_no_line "loaded"
