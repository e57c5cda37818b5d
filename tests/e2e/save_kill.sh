#!/usr/bin/env bash
# A run killed (kill -9) at a random point of synthesize or save leaves a
# project that still works: a new process links the last snapshot that was
# saved whole, or refuses with a clear error; the reports on disk are whole;
# and the next run succeeds. The points are drawn from a seeded generator:
# KILL_SEED=<n> replays a failure, KILL_RUNS=<n> sets how many kills.
source "$(dirname "$0")/lib.sh"
need_tools yosys berkeley-abc
seed="${KILL_SEED:-20261216}"
runs="${KILL_RUNS:-30}"
RANDOM="$seed"
echo "seed $seed, $runs kills"

dir="$work/project"
write_settings "$dir" top "partition = sub_p : |u_s"
cp "$root/tests/data/save_kill/pair.v" "$dir/"
write_flow "$dir" <<'T'
analyze_files -files pair.v
elaborate
uniquify
save_rtl_design -snapshot partitioned
foreach partition [get_rtl_partitions] {
    synthesize -partition [get_rtl_partition_name -name $partition]
}
synthesis_report
write_rtl_report -ascii -xml
save_rtl_design -snapshot synthesized
puts "flow done"
T
cp "$dir/flow.tcl" "$work/full.tcl"
for snapshot in partitioned synthesized; do
    write_flow "$work/link_$snapshot" <<T
if {[catch {link_rtl_design -snapshot $snapshot} e]} { puts "refused: \$e"; exit 3 }
puts "linked"
T
done

# The models of each partition that the snapshot's manifest names.
snapshot_files() {
    local manifest="$1" snapshot_dir top_dir line iteration name
    snapshot_dir="$(dirname "$manifest")"
    top_dir="$(dirname "$(dirname "$(dirname "$snapshot_dir")")")"  # the design's location folder
    sed -n 's/^partition //p' "$manifest" | while read -r iteration name; do
        (cd "$top_dir" && find "$name"/*/"$(basename "$snapshot_dir")/$iteration" -name '*.tvm' | sort)
    done
}

# A report is whole when it holds every panel of a run that was not cut
# short, in the same order, up to its last one.
panels() { grep -E '^; .* ;?$|^\+-' "$1" | grep -vE '^\+-' | grep -E '^; [A-Z][^;]*;$' || true; }
report_whole() {
    local rpt="$1" good="$2"
    [ -f "$rpt" ] || return 0
    [ "$(panels "$rpt")" = "$(panels "$good")" ] || return 1
    [ "$(tail -c 200 "$rpt")" = "$(tail -c 200 "$good")" ]
}

start_ms() { date +%s%N | cut -c1-13; }

# A run that is not cut short, kept as the reference.
t0="$(start_ms)"
run_flow "$dir" >/dev/null
expect_ok "the flow failed"
expect_line "flow done"
full_ms=$(($(start_ms) - t0))
echo "a whole run takes ${full_ms} ms"
cp -r "$dir" "$work/good"
for snapshot in partitioned synthesized; do
    [ -f "$(find "$work/good/tv_db" -path "*/$snapshot/design.manifest" | head -1)" ] ||
        fail "the $snapshot snapshot has no manifest after a whole run"
done

refused=0 linked=0
for ((i = 1; i <= runs; i++)); do
    delay_ms=$((RANDOM % full_ms))
    (cd "$dir" && exec setsid "$syn" -t flow.tcl >"$work/killed.log" 2>&1) &
    pid=$!
    sleep "$(printf '%d.%03d' $((delay_ms / 1000)) $((delay_ms % 1000)))"
    kill -9 -- -"$pid" 2>/dev/null || kill -9 "$pid" 2>/dev/null
    wait "$pid" 2>/dev/null
    what="kill $i (seed $seed) after ${delay_ms} ms"

    # 1. Each snapshot links to a whole save, or is refused clearly.
    for snapshot in partitioned synthesized; do
        cp "$work/link_$snapshot/flow.tcl" "$dir/flow.tcl"
        run_flow "$dir" >/dev/null
        if grep -qx linked <<<"$out"; then
            [ "$rc" -eq 0 ] || fail "$what: $snapshot linked but the run exited with $rc"
            manifest="$(find "$dir/tv_db" -path "*/$snapshot/design.manifest" | head -1)"
            good_manifest="$(find "$work/good/tv_db" -path "*/$snapshot/design.manifest" | head -1)"
            [ -n "$manifest" ] || fail "$what: $snapshot linked without a manifest"
            # Every run writes the same models: a linked snapshot must be the
            # whole reference save, partition by partition.
            mine="$(snapshot_files "$manifest")"
            theirs="$(snapshot_files "$good_manifest")"
            [ "$(sed 's#/[0-9]*/#/#' <<<"$mine")" = "$(sed 's#/[0-9]*/#/#' <<<"$theirs")" ] ||
                fail "$what: the linked $snapshot snapshot holds other models: $mine"
            location="$(dirname "$(dirname "$(dirname "$(dirname "$manifest")")")")"
            good_location="$(dirname "$(dirname "$(dirname "$(dirname "$good_manifest")")")")"
            paste -d' ' <(printf '%s\n' "$mine") <(printf '%s\n' "$theirs") | while read -r a b; do
                cmp -s "$location/$a" "$good_location/$b" || fail "$what: $a is not the model a whole save writes"
            done || exit 1
            linked=$((linked + 1))
        else
            [ "$rc" -ne 0 ] || fail "$what: linking $snapshot neither linked nor failed"
            grep -q "refused: .*ERROR: " <<<"$out" || fail "$what: linking $snapshot failed without a reason"
            refused=$((refused + 1))
        fi
    done

    # 2. Reports on disk are whole (the old ones or the new ones).
    for report in synthesis.rpt; do
        report_whole "$dir/$report" "$work/good/$report" || fail "$what: $report is cut short"
    done

    # 3. The next run succeeds.
    cp "$work/full.tcl" "$dir/flow.tcl"
    run_flow "$dir" >/dev/null
    expect_ok "$what: the next run failed"
    expect_line "flow done"
done
echo "links after a kill: $linked linked, $refused refused"
! find "$dir/tv_db" -name '*.tmp*' | grep -q . || fail "temporary files left in tv_db"
echo "PASS"
