#!/usr/bin/env bash
# A partition assigned EMPTY is synthesized as an empty shell that keeps the
# clock it makes for its sibling: after the default flow only the clock
# cone survives in it (with the ground cell and the dummy register on the
# clock), the sibling's outputs still equal the source's, and the snapshot
# records the partition as emptied. The regression-test node list of the
# emptied netlist is written only in regression-test mode, the same on
# every run. An EMPTY assignment on the top is refused.
source "$(dirname "$0")/lib.sh"
need_tools yosys iverilog berkeley-abc
need_equiv_check
data="$root/tests/data/empty_partition"

run_project() {  # DIR [NAME=VALUE...]
    local dir="$1"
    shift
    out="$(cd "$dir" && env TORVANE_INI_engines_atom_verilog_directory="$dir/atoms" "$@" "$syn" --project . \
        clock_split.v 2>&1)"
    rc=$?
    printf '%s\n' "$out"
}

dir="$work/split"
write_settings "$dir" clock_split "partition = clkp : |u_clk" "partition = usep : |u_use" \
    "assign = PARTITION_EMPTY : |u_clk : ON"
cp "$data/clock_split.v" "$dir/"
run_project "$dir" TORVANE_INI_debug_msg=on TORVANE_INI_vesk_dump_empty_partition=on
expect_ok "the default flow with an EMPTY partition"
expect_no_errors "clock_split.v"
expect_line 'Partition "clkp" ("|u_clk") has been emptied.'
expect_line "Successfully emptied the netlist for partition |u_clk."

# What is left of u_clk: pins, the clock gate, the ground cell and the dummy register.
nodes="$(sed -n '/After emptying/,/Successfully emptied/p' <<<"$out" | grep -E 'Node [0-9]+ : ')"
printf '%s\n' "$nodes"
grep -qF "VESK_EMPTY_GND_NODE" <<<"$nodes" || fail "no ground cell in the emptied partition"
grep -qF "VESK_EMPTY_DUMMY_REG_1" <<<"$nodes" || fail "no dummy register on the clock"
grep -qE 'COMB \(AND\)' <<<"$nodes" || fail "the clock gate did not survive"
! grep -qE 'COMB \(XOR\)|DFFE : \|u_clk\|r' <<<"$nodes" || fail "the data logic survived"

# The sibling's outputs equal the source's.
cp "$data/sibling_check.v" "$dir/"
"$equiv_check" --gold "$dir/clock_split.v" --gold "$dir/sibling_check.v" --gate "$dir/sibling_check.v" \
    $(for f in "$dir"/atoms/*_atoms.v; do printf -- '--gate %s ' "$f"; done) --top sibling_check --method sim ||
    fail "the sibling's outputs differ from the source"

# The snapshot records u_clk as emptied, u_use not.
meta="$(find "$dir/tv_db" -path '*clkp*' -name state.meta | head -1)"
[ -n "$meta" ] || fail "no snapshot state of clkp"
grep -qx "emptied 1" "$meta" || fail "the snapshot of clkp is not recorded as emptied: $(cat "$meta")"
use_meta="$(find "$dir/tv_db" -path '*usep*' -name state.meta | head -1)"
grep -qx "emptied 0" "$use_meta" || fail "the snapshot of usep is recorded as emptied"

# The regression-test dumps (the node list of the emptied netlist, the name
# table, the source components): only in regression-test mode, and the same
# on every run.
regtest_values=(TORVANE_REGTEST_GENERAL_VESK_DUMP_NODES_IN_PARTITION=on TORVANE_REGTEST_GENERAL_SGN_NAME_FILTER=ALL
    TORVANE_REGTEST_GENERAL_TST_SOURCE_COMPONENTS=on)
rm -f "$dir/clkp.empty_dump" "$dir"/*.sgn_name "$dir/src_comps.rout"
run_project "$dir" "${regtest_values[@]}"
expect_ok "a run outside regression-test mode"
for f in "$dir/clkp.empty_dump" "$dir"/*.sgn_name "$dir/src_comps.rout"; do
    [ ! -e "$f" ] || fail "$f was written outside regression-test mode"
done
for n in 1 2; do
    run_project "$dir" TORVANE_REGTEST=1 "${regtest_values[@]}"
    expect_ok "regression-test run $n"
    mkdir "$work/run$n"
    mv "$dir/clkp.empty_dump" "$dir"/*.sgn_name "$dir/src_comps.rout" "$work/run$n/" ||
        fail "regression-test run $n did not write every dump"
done
diff -r "$work/run1" "$work/run2" || fail "the dumps of two runs differ"
cp "$work/run1/clkp.empty_dump" "$work/dump1"
grep -qF -- "- Source component user: case sensitive: Yes" "$work/run1/src_comps.rout" ||
    fail "src_comps.rout lacks the sibling's module: $(cat "$work/run1/src_comps.rout")"
grep -qF "=======           Name Table           =======" "$work"/run1/*.sgn_name || fail "no name table header"
head -1 "$work/dump1" | grep -qE '^Number of Nodes : [0-9]+$' || fail "bad node list: $(head -1 "$work/dump1")"
grep -qF "VESK_EMPTY_GND_NODE" "$work/dump1" || fail "the node list lacks the ground cell"

# EMPTY on the top partition is refused.
top="$work/top"
write_settings "$top" clock_split "assign = PARTITION_EMPTY : | : ON"
cp "$data/clock_split.v" "$top/"
run_project "$top"
[ "$rc" -ne 0 ] || fail "an EMPTY top partition was synthesized"
expect_line 'The top-level design partition "|" can not be emptied.'
echo "PASS"
