#!/usr/bin/env bash
# save_rtl_design and link_rtl_design across processes: a uniquified design
# is saved as the "partitioned" snapshot; a second torvane_syn process links
# it back (the user child partition comes back as a partition of its own),
# and saving it again writes the same netlists and names byte for byte.
# A link whose child cannot be read fails and leaves nothing linked; a save
# the database refuses says why. A design whose uniquify failed cannot be
# saved, and bad snapshot names are refused; nothing half-written is left in
# tv_db.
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
grep -q 'user.*/partitioned/sgate_netlist.tvm' <<<"$first" || fail "the user partition's netlist was not saved: $first"
grep -q 'Top.*/partitioned/sgate_netlist.tvm' <<<"$first" || fail "the top's netlist was not saved: $first"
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

# 2. A link whose child partition cannot be read fails with the reason and
# leaves nothing linked: the reports then do not call the design successful.
manifest="$(find "$dir/tv_db" -path '*/partitioned/design.manifest')"
[ -f "$manifest" ] || fail "the partitioned snapshot has no manifest"
iteration="$(sed -n 's/^partition \([0-9]*\) user$/\1/p' "$manifest")"
rm -rf "$(find "$dir/tv_db" -path "*/user/*/partitioned/$iteration" -type d)"
write_flow "$dir" <<'T'
if {[catch {link_rtl_design -snapshot partitioned} e]} { puts "link: $e" } else { puts "link: ok" }
catch {get_rtl_partitions} partitions
puts "partitions: $partitions"
catch {synthesis_report} report
puts "report: $report"
T
run_flow "$dir"
expect_no_line "link: ok"
expect_match 'link: ERROR: Cannot link partition "user": .*missing or unfinished'
expect_no_line "Successful"
expect_line "report: "
expect_line "partitions: |"

# 3. A save the database refuses says why (here a partition name longer
# than a file name may be).
long="$(printf 'p%.0s' $(seq 300))"
write_settings "$work/long" three "partition = $long : |u_user"
cp "$data/uniquify/three.v" "$work/long/"
write_flow "$work/long" <<'T'
analyze_files -files three.v
elaborate
uniquify
if {[catch {save_rtl_design -snapshot partitioned} e]} { puts "save: $e" } else { puts "save: ok" }
T
run_flow "$work/long"
expect_no_line "save: ok"
expect_match "save: ERROR: Cannot save partition \"p*\" as snapshot \"partitioned\": .*File name too long"
! find "$work/long/tv_db" -name 'design.manifest' 2>/dev/null | grep -q . || fail "a failed save wrote a manifest"

# 4. After a failed uniquify there is nothing to save: the save fails.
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
