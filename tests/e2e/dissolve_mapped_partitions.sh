#!/usr/bin/env bash
# A child partition synthesized only up to technology mapping is dissolved
# into the top when the top is synthesized: the tri-state passes, the
# multi-level clean-up and the mapping of the merged logic run on the top's
# netlist, whose atom netlist then holds the child's logic itself (no
# instance of the child) and is equivalent to the source. The netlist dumps
# of the dissolving phase are written when asked for.
source "$(dirname "$0")/lib.sh"
need_tools yosys iverilog berkeley-abc
need_equiv_check
dir="$work/mapped"
write_settings "$dir" pair "partition = acc : |u_acc"
cp "$root/tests/data/partition_synthesis/pair.v" "$dir/"
write_flow "$dir" <<'T'
analyze_files -files [list pair.v]
elaborate
uniquify
synthesize -partition acc -techmap
synthesize -partition |
T
run_flow "$dir" TORVANE_INI_engines_atom_verilog_directory="$dir/atoms" TORVANE_INI_debug_msg=on \
    TORVANE_INI_pcc_dump_netlist=on TORVANE_INI_vdump_directory="$dir/dumps"
expect_ok "synthesizing a top with a mapped child partition"
expect_no_errors "pair.v"
expect_line "Dissolving |u_acc"
expect_line "Done Dissolving |u_acc"
expect_match "AFTER_DISSOLVE_PCC: [1-9][0-9]* nodes"

top_atoms="$dir/atoms/pair_atoms.v"
[ -s "$top_atoms" ] || fail "no atom netlist Verilog of the top"
! grep -qE '^  acc4 ' "$top_atoms" || fail "the top's atom netlist still instantiates the dissolved child"
"$equiv_check" --gold "$dir/pair.v" --gate "$top_atoms" --top pair ||
    fail "the top's atom netlist with the dissolved child differs from the source"

# The dump tags name files with blanks made underscores.
for tag in after_dissolve_partitions after_processing_tribus after_tribus_convert after_mls_tribus_processing; do
    [ -s "$dir/dumps/pair_$tag.v" ] || fail "no dump \"$tag\" of the dissolving phase"
done
echo "PASS"
