#!/usr/bin/env bash
# torvane_syn answers the query commands on a design with three partitions
# (the top, the user child partition u_mid and u_leaf nested in it): the
# analyzed design units and their count, the partitions in pre-order with
# their names, and the errors without a design or for an unknown name.
source "$(dirname "$0")/lib.sh"
need_tools yosys
data="$root/tests/data/partition"

# 1. Without a project every query says there is no design and fails.
out=$("$syn" -e '
    package require ::torvane::interactive_synthesis 1.0
    foreach call {get_entities get_number_of_entities get_rtl_partitions get_number_of_hier_instances
                  {get_rtl_partition_name -name u_mid}} {
        puts "[lindex $call 0]: [catch $call message] $message"
    }' 2>&1) || fail "the queries without a design stopped the script: $out"
printf '%s\n' "$out"
for command in get_entities get_number_of_entities get_rtl_partitions get_number_of_hier_instances \
    get_rtl_partition_name; do
    expect_line "$command: 1 ERROR: Current design not found"
done

# 2. The three-partition design, queried before and after elaboration.
proj="$work/three"
write_settings "$proj" top "partition = mid_part : |u_mid" "partition = leaf_part : |u_mid|u_leaf"
cp "$data/three.v" "$proj/"
write_flow "$proj" <<'T'
puts "units before: [get_entities] count [get_number_of_entities]"
analyze_files -files three.v
puts "units: [get_entities]"
puts "count: [get_number_of_entities]"
puts "named mid: [get_entities -name mid]"
puts "named MID: [get_entities -name MID]"
puts "in work: [llength [get_entities -library ^work$]] in other: [get_entities -library other]"
puts "anchored: [get_entities -name {^(top|leaf)$}]"
elaborate
puts "partitions: [get_rtl_partitions]"
puts "below mid: [get_rtl_partitions -name u_mid]"
puts "leaf only: [get_rtl_partitions -name leaf$]"
puts "none: \[[get_rtl_partitions -name nothing]\]"
puts "skip mapped: [get_rtl_partitions -skip_mapped]"
puts "hier instances: [get_number_of_hier_instances]"
foreach name {| u_mid u_mid|u_leaf mid_part leaf_part} {
    puts "name of $name: [get_rtl_partition_name -name $name]"
}
puts "unknown: [catch {get_rtl_partition_name -name nowhere} e] $e"
puts "no name: [catch {get_rtl_partition_name} e] $e"
T
run_flow "$proj"
expect_ok "the query flow failed"
expect_line "units before:  count 0"
expect_line "units: work.top work.mid work.leaf work.Helper"
expect_line "count: 4"
expect_line "named mid: work.mid"
# Verilog units keep their letter case: the pattern in capitals finds none.
expect_line "named MID: "
expect_no_line "named MID: work"
expect_line "in work: 4 in other: "
expect_line "anchored: work.top work.leaf"
expect_line "partitions: | u_mid u_mid|u_leaf"
expect_line "below mid: u_mid u_mid|u_leaf"
expect_line "leaf only: u_mid|u_leaf"
expect_line "none: []"
expect_line "skip mapped: | u_mid u_mid|u_leaf"
expect_line "hier instances: -1"
expect_line "name of |: Top"
expect_line "name of u_mid: mid_part"
expect_line "name of u_mid|u_leaf: leaf_part"
expect_line "name of mid_part: mid_part"
expect_line "name of leaf_part: leaf_part"
expect_line 'unknown: 1 ERROR: No partition named "nowhere" in the current design'
expect_line "no name: 1 ERROR: get_rtl_partition_name needs the option -name"
expect_no_errors "the query flow"
