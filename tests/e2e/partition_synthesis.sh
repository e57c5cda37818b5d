#!/usr/bin/env bash
# The default flow of torvane_syn on a design with a user child partition:
# every partition is synthesized and saved with its atom netlist; the top's
# atom netlist keeps the child as an instance of the child's own atom
# netlist, and the two together are equivalent to the source. A hierarchy
# of the top whose results go nowhere is listed in the synthesis report's
# panel of hierarchies optimized away. The parameters of the top and of the
# hierarchies elaborated into it are reported.
source "$(dirname "$0")/lib.sh"
need_tools yosys iverilog berkeley-abc
need_equiv_check
dir="$work/pair"
write_settings "$dir" pair "partition = acc : |u_acc" 'assign = REPORT_PARAMETER_SETTINGS :  : ON' \
    'assign = REPORT_PARAMETER_SETTINGS_TO_ASCII_MERIDIAN :  : ON'
cp "$root/tests/data/partition_synthesis/pair.v" "$dir/"
out="$(cd "$dir" && env TORVANE_INI_engines_atom_verilog_directory="$dir/atoms" "$syn" --project . pair.v 2>&1)"
rc=$?
printf '%s\n' "$out"
expect_ok "the default flow with a user partition"
expect_no_errors "pair.v"
expect_count 2 "torvane_syn: synthesize done"
expect_line "torvane_syn: save_rtl_design done"

# Each partition's snapshot holds its atom netlist.
for partition in Top acc; do
    find "$dir/tv_db" -path "*/$partition/*/synthesized/*" -name 'netlist.tvm' | grep -q . ||
        fail "no atom netlist was saved for $partition"
done

top_atoms="$dir/atoms/pair_atoms.v" child_atoms="$dir/atoms/acc4_atoms.v"
[ -s "$top_atoms" ] && [ -s "$child_atoms" ] || fail "no atom netlist Verilog of both partitions"
grep -qE '^  acc4 ' "$top_atoms" || fail "the top's atom netlist does not instantiate the child"
"$equiv_check" --gold "$dir/pair.v" --gate "$top_atoms" --gate "$child_atoms" --top pair ||
    fail "the partitions' atom netlists differ from the source"

rpt="$(tr -s ' ' < "$dir/synthesis.rpt")"
grep -qF "; Synthesis/Hierarchies Optimized Away During Sweep" <<<"$rpt" || fail "no panel of hierarchies optimized away"
grep -qE '^; u_idle ; idle ; [1-9]' <<<"$rpt" || fail "u_idle is not listed as optimized away"
! grep -qE '^; u_acc ' <<<"$rpt" || fail "the user partition is listed as optimized away"
grep -A4 -F "; Synthesis/Parameter Settings by Entity Instance/Parameter Settings for Top-Level Entity" <<<"$rpt" |
    grep -qF "; OFFSET ; 3 ; INSTANTIATION_PARAMETER ;" || fail "the top's parameter is not in its parameter panel"

# report_rtl_parameters lists the parameters of the top and of the
# hierarchies elaborated into it.
params="$work/params"
write_settings "$params" pair
cp "$dir/pair.v" "$params/"
write_flow "$params" <<'T'
analyze_files -files pair.v
elaborate
report_rtl_parameters -partition *
write_rtl_report -filename params -ascii
T
run_flow "$params"
expect_ok "report_rtl_parameters"
table="$(tr -s ' ' < "$params/params.txt")"
for row in "; | ; | ; OFFSET ; 3 ;" "; | ; |u_idle ; W ; 4 ;"; do
    grep -qF -- "$row" <<<"$table" || fail "report_rtl_parameters lacks: $row"
done
echo "PASS"
