#!/usr/bin/env bash
# save_rtl_design and link_rtl_design across processes: a uniquified design
# is saved as the "partitioned" snapshot; a second torvane_syn process links
# it back (the user child partition comes back as a partition of its own),
# and saving it again writes the same netlists and names byte for byte.
# A design whose uniquify failed cannot be saved, and bad snapshot names are
# refused; nothing half-written is left in tv_db.
source "$(dirname "$0")/lib.sh"
need_tools yosys
data="$root/tests/data"

# 1. Save, then link and save again in a new process.
dir="$work/reload"
write_settings "$dir" three "partition = user : |u_user" "temporary_partition = tmp : |u_temp"
cp "$data/uniquify/three.v" "$dir/"
write_flow "$dir" <<'T'
analyze_files -files three.v
elaborate
uniquify
save_rtl_design -snapshot partitioned
puts "saved"
if {[catch {save_rtl_design -snapshot final} e]} { puts "final: $e" }
if {[catch {save_rtl_design} e]} { puts "no option: failed" }
if {[catch {save_rtl_design -partition nowhere} e]} { puts "nowhere: $e" }
T
run_flow "$dir"
expect_ok "saving the partitioned snapshot failed"
expect_line "saved"
expect_line 'final: ERROR: Snapshot "final" is invalid for save'
expect_line "no option: failed"
expect_line 'nowhere: ERROR: Partition "nowhere" not found'
[ -d "$dir/tv_db" ] || fail "nothing was saved in tv_db"
models() { (cd "$1" && find . -name '*.tvm' | sed 's#/[0-9]*/\([^/]*\)$#/\1#' | sort); }
first="$(models "$dir/tv_db")"
grep -q 'user.*/partitioned/sgate%5Fnetlist.tvm' <<<"$first" || fail "the user partition's netlist was not saved: $first"
grep -q 'Top.*/partitioned/sgate%5Fnetlist.tvm' <<<"$first" || fail "the top's netlist was not saved: $first"
cp -r "$dir/tv_db" "$work/first_db"

write_flow "$dir" <<'T'
link_rtl_design -snapshot partitioned
puts "linked"
save_rtl_design -partition user
puts "user saved"
save_rtl_design -snapshot partitioned
puts "saved again"
T
run_flow "$dir"
expect_ok "linking the saved snapshot in a new process failed"
expect_line "linked"
expect_line "user saved"
expect_line "saved again"
[ "$(models "$dir/tv_db")" = "$first" ] || fail "the second save stored other models: $(models "$dir/tv_db")"
for model in $first; do
    a="$(ls "$work/first_db/$(dirname "$model")"/*/"$(basename "$model")")"
    b="$(ls "$dir/tv_db/$(dirname "$model")"/*/"$(basename "$model")")"
    cmp -s "$a" "$b" || fail "$model differs after the reload"
done
! find "$dir/tv_db" -name '*.tmp*' | grep -q . || fail "temporary files left in tv_db"

# 2. After a failed uniquify there is nothing to save: the save fails.
bad="$work/bad"
write_settings "$bad" top "partition = c_part : |u_c" "partition = g_part : |u_g"
cp "$data/elab/parts/top.v" "$bad/"
write_flow "$bad" <<'T'
analyze_files -files top.v
catch {elaborate}
catch {uniquify}
if {[catch {save_rtl_design -snapshot partitioned} e]} { puts "save: failed" } else { puts "save: ok" }
T
run_flow "$bad"
expect_line "save: failed"
expect_no_line "save: ok"
expect_line "Cannot save the design"
! find "$bad/tv_db" -name '*.tvm' 2>/dev/null | grep -q . || fail "a failed save left models in tv_db"
echo "PASS"
