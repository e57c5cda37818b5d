#!/usr/bin/env bash
# torvane_syn checks the project's partition settings when it analyzes the
# sources: a PRESERVE, EMPTY or database-file setting on an instance that is
# no partition, an EMPTY partition that is also preserved or rebound, a
# rebound partition that is also preserved, a database-file setting made on
# another entity and an output file that cannot be written each give their
# message at the setting's file and line. The errors fail the analysis (the
# sources are still analyzed); the output-file warning does not.
source "$(dirname "$0")/lib.sh"
need_tools yosys
data="$root/tests/data/design_rules"

# check NAME STATUS EXPECTED SETTING...: analyzes top.v in a project of its
# own whose settings file holds, from line 4 on, the SETTING lines (lines 1
# to 3 are the family, the top and the source). STATUS is "ok" or "failed";
# EXPECTED is the message line, where @ stands for the settings file's path,
# or "-" for a run without errors and without the output-file warning.
check() {
    local name="$1" status="$2" expected="$3"
    shift 3
    local dir="$work/$name"
    write_settings "$dir" top "source = top.v" "$@"
    cp "$data/top.v" "$dir/"
    write_flow "$dir" <<'T'
if {[catch {analyze_files} e]} { puts "analysis: $e" } else { puts "analysis: ok" }
T
    run_flow "$dir"
    case "$status" in
    ok) expect_line "analysis: ok" ;;
    failed) expect_line "analysis: ERROR: Analysis Failed" ;;
    esac
    if [ "$expected" = "-" ]; then
        expect_no_errors "$name"
        expect_no_line "Warning (20190)"
    else
        expect_line "${expected//@/$dir/torvane.settings}"
    fi
}

# Each rule, once.
check preserve_no_partition failed \
    'Error (20035): The LOMB_FILE_PARTITION assignment, PRESERVE assignment, or EMPTY assignment is assigned to an invalid non-partition target "|u_a". File: @ Line: 4' \
    "assign = PARTITION_PRESERVE : |u_a : ON"
check empty_no_partition failed \
    'Error (20035): The LOMB_FILE_PARTITION assignment, PRESERVE assignment, or EMPTY assignment is assigned to an invalid non-partition target "|u_b". File: @ Line: 5' \
    "partition = a_part : |u_a" "assign = PARTITION_EMPTY : |u_b : ON"
check database_file_no_partition failed \
    'Error (20035): The LOMB_FILE_PARTITION assignment, PRESERVE assignment, or EMPTY assignment is assigned to an invalid non-partition target "|u_a". File: @ Line: 4' \
    "assign = PARTITION_DATABASE_FILE : |u_a : a.tvdb"
check empty_and_preserved failed \
    'Error (19704): Partition "a_part" ("|u_a") or its parent has a Partition Database File (.lomb) or a preservation setting assigned to it and cannot be emptied.' \
    "partition = a_part : |u_a" "assign = PARTITION_PRESERVE : |u_a : ON" "assign = PARTITION_EMPTY : |u_a : ON"
expect_line "File: $work/empty_and_preserved/torvane.settings Line: 6"
check rebound_and_preserved failed \
    'Error (19996): The ENTITY_REBINDING assignment is on an invalid target "|u_a". The assignment cannot target on a pre-compiled partition. File: @ Line: 6' \
    "partition = a_part : |u_a" "assign = PARTITION_PRESERVE : |u_a : ON" "assign = ENTITY_REBINDING : |u_a : leaf"
check database_file_of_other_entity failed \
    'Error (21835): Incorrect "leaf" argument applied to the LOMB_FILE_PARTITION assignment in "@:5". File: @ Line: 5' \
    "partition = a_part : |u_a" "entity_assign = leaf :  : PARTITION_DATABASE_FILE : |u_a : a.tvdb"
check output_file_in_missing_folder ok \
    'Warning (20190): Access permission denied for assignment "OUTPUT_FILE" value "no_such_folder/a.tvdb" when accessing the specified file. Check for file write permission if file exists, or directory write and access permission if file does not exist. File: @ Line: 5' \
    "partition = a_part : |u_a" "assign = PARTITION_OUTPUT_FILE : |u_a : no_such_folder/a.tvdb"

# Settings that pass: preserved and emptied partitions, the top preserved
# (it is always a partition), an output file in the project folder.
check good ok - \
    "partition = a_part : |u_a" "assign = PARTITION_PRESERVE : |u_a : ON" \
    "partition = b_part : |u_b" "assign = PARTITION_EMPTY : |u_b : ON" \
    "assign = PARTITION_PRESERVE : | : ON" "assign = PARTITION_OUTPUT_FILE : |u_b : b.tvdb"

# A rule fails only its own setting: an unset EMPTY on a non-partition is
# reported once, not again as an emptied preserved partition.
check one_message_per_rule failed \
    'Error (20035): The LOMB_FILE_PARTITION assignment, PRESERVE assignment, or EMPTY assignment is assigned to an invalid non-partition target "|u_a". File: @ Line: 4' \
    "assign = PARTITION_PRESERVE : |u_a : ON" "assign = PARTITION_EMPTY : |u_a : ON"
expect_count 1 'Error (20035)'
expect_no_line 'Error (19704)'

# The debug listing of the collected settings.
dir="$work/dump"
write_settings "$dir" top "source = top.v" "partition = a_part : |u_a" \
    "assign = PARTITION_DATABASE_FILE : |u_a : a.tvdb" "assign = PARTITION_DATABASE_FILE : |u_a : a.tvdb"
cp "$data/top.v" "$dir/"
write_flow "$dir" <<'T'
analyze_files
T
run_flow "$dir" TORVANE_INI_debug_msg=on TORVANE_INI_vesk_debug_design_rule=on
expect_line "======== VESK_DESIGN_RULE_HELPER =========="
expect_line "hpath: |u_a, partition a_part: 1, empty: 0"
expect_count 1 "    State: 1, a.tvdb"
exit 0
