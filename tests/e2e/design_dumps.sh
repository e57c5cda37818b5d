#!/usr/bin/env bash
# dump_rtl_design and the design-check commands on picorv32. Elaborated, the
# top partition's names are valid JSON of the namespace document's layout,
# its node listing is titled "RTL" and its Verilog netlist parses; with
# -names beside the other flags only the JSON is written; an unknown
# partition writes nothing. Synthesized, -mls writes the atom netlist (which
# parses) and -verilog is refused. vesk::da_drc_check_design writes the
# rule report under the name given, whatever the name holds: a name with
# braces and Tcl code stays a file name and runs nothing.
source "$(dirname "$0")/lib.sh"
need_tools yosys berkeley-abc jq iverilog
need_corpus
dir="$work/dumps"
write_settings "$dir" picorv32
write_flow "$dir" <<T
analyze_files -files [list $corpus/picorv32/picorv32.v]
elaborate
set top [get_rtl_partition_name -name [lindex [get_rtl_partitions] 0]]
puts "missing: [catch {dump_rtl_design -partition nosuch missing.json} r] \$r"
dump_rtl_design -partition \$top -names names.json
dump_rtl_design -partition \$top -mls nodes.txt
dump_rtl_design -partition \$top -verilog rtl.v
dump_rtl_design -partition \$top -names -mls -verilog only.json
puts "plain: [catch {dump_rtl_design -partition \$top plain.txt}]"
uniquify
synthesize -partition \$top
dump_rtl_design -partition \$top -mls atoms.v
puts "verilog after synthesis: [catch {dump_rtl_design -partition \$top -verilog late.v} r] \$r"
vesk::da_drc_check_design -rpt_file "a}b"
set hostile "x\}; set ::injected 1; #"
vesk::da_drc_check_design -rpt_file \$hostile -rule_dni_mode
puts "injected: [info exists ::injected]"
vesk::run_post_syn_design_checks
puts "done"
T
run_flow "$dir"
expect_ok "the dump and check commands"
expect_line "done"
expect_line 'missing: 1 ERROR: Partition "nosuch" not found'
expect_line "plain: 0"
expect_line "verilog after synthesis: 1"
expect_line "injected: 0"
for f in missing.json plain.txt late.v; do [ ! -e "$dir/$f" ] || fail "$f was written"; done

# The namespace document: its three members, every name object with its
# always-present members and only the members the layout names, parents
# among the names, and keys that options refer to present.
jq -e '
  (keys_unsorted == ["names", "components", "root_section"]) and
  (.names | length > 100) and
  all(.names[]; (.id | type == "number") and (.schema.name | type == "string") and (.flags | type == "string") and
      ((keys - ["id", "schema", "parent_id", "group_id", "contains", "excludes", "children", "flags", "options"])
       | length == 0)) and
  ([.names[].id] as $ids | all(.names[] | select(has("parent_id")); .parent_id as $p | $ids | index($p) != null)) and
  all(.components[]; (.id | type == "number") and (.name | type == "string") and (keys_unsorted | last == "id")) and
  (.root_section | has("key") and has("name"))
' "$dir/names.json" >/dev/null || fail "names.json does not have the namespace document's layout"
cmp -s "$dir/names.json" "$dir/only.json" || fail "two dumps of one namespace differ"
[ "$(head -1 "$dir/nodes.txt")" = "RTL" ] || fail "the node listing is not titled RTL"
[ "$(wc -l < "$dir/nodes.txt")" -gt 100 ] || fail "the node listing is short"
iverilog -g2012 -t null "$dir/rtl.v" || fail "the gate netlist dump does not parse"
iverilog -g2012 -t null "$dir/atoms.v" || fail "the atom dump does not parse"
grep -q "^module" "$dir/atoms.v" || fail "the atom dump has no module"
for f in 'a}b' 'x}; set ::injected 1; #'; do
    grep -qx "Design: .*" "$dir/$f" || fail "no design rule report named '$f'"
done
grep -qx "Mode: dni" "$dir/x}; set ::injected 1; #" || fail "-rule_dni_mode did not reach the rule check"
echo "PASS"
