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
# Two runs to cut short: one that saves the partitioned snapshot, and one
# like the default flow that synthesizes, reports and saves the synthesized
# snapshot.
write_flow "$work/partitioned" <<'T'
analyze_files -files pair.v
elaborate
uniquify
save_rtl_design -snapshot partitioned
puts "flow done"
T
write_flow "$work/synthesized" <<'T'
analyze_files -files pair.v
elaborate
uniquify
foreach partition [get_rtl_partitions] {
    synthesize -partition [get_rtl_partition_name -name $partition]
}
synthesis_report
write_rtl_report -ascii -xml
save_rtl_design -snapshot synthesized
puts "flow done"
T
for snapshot in partitioned synthesized; do
    write_flow "$work/link_$snapshot" <<T
if {[catch {link_rtl_design -snapshot $snapshot} e]} { puts "refused: \$e"; exit 3 }
puts "linked"
T
done
# use FLOW: the project's flow.tcl becomes FLOW's.
use() { cp "$work/$1/flow.tcl" "$dir/flow.tcl"; }

# The models of the partitions that the snapshot's manifest names: those of
# the iterations whose state.meta carries the manifest's design digest, as
# paths below the design's location folder.
snapshot_files() {
    local manifest="$1" snapshot location digest meta
    snapshot="$(basename "$(dirname "$manifest")")"
    location="$(dirname "$(dirname "$(dirname "$(dirname "$manifest")")")")"
    digest="$(sed -n 's/^design //p' "$manifest")"
    (cd "$location" && for meta in */*/"$snapshot"/*/state.meta; do
        grep -qx "design $digest" "$meta" && ls "$(dirname "$meta")"/*.tvm
    done | sort)
}

# A report is whole when it holds the panels of a run that was not cut
# short, in the same order, and ends as that run's report ends.
panels() { grep -E '^; Synthesis/' "$1" || true; }
report_whole() {
    local rpt="$1" good="$2"
    [ -f "$rpt" ] || return 0
    [ "$(panels "$rpt")" = "$(panels "$good")" ] && [ "$(tail -n 3 "$rpt")" = "$(tail -n 3 "$good")" ]
}

start_ms() { date +%s%N | cut -c1-13; }

# Runs that are not cut short: their project is the reference.
declare -A full_ms
for flow in partitioned synthesized; do
    use "$flow"
    t0="$(start_ms)"
    run_flow "$dir" >/dev/null
    expect_ok "the $flow run failed"
    expect_line "flow done"
    full_ms[$flow]=$(($(start_ms) - t0))
    echo "a whole $flow run takes ${full_ms[$flow]} ms"
done
cp -r "$dir" "$work/good"
for snapshot in partitioned synthesized; do
    [ -f "$(find "$work/good/tv_db" -path "*/$snapshot/design.manifest" | head -1)" ] ||
        fail "the $snapshot snapshot has no manifest after a whole run"
done

refused=0 linked=0 cut_reports=0
for ((i = 1; i <= runs; i++)); do
    flow=partitioned
    ((RANDOM % 2 == 0)) || flow=synthesized
    use "$flow"
    # Half of the kills fall in the last fifth of the run, where the reports
    # and the snapshot are written; the others anywhere.
    span=${full_ms[$flow]} from=0
    ((RANDOM % 2 == 0)) || { from=$((span * 4 / 5)); span=$((span - from)); }
    delay_ms=$((from + RANDOM % span))
    (cd "$dir" && exec setsid "$syn" -t flow.tcl >"$work/killed.log" 2>&1) &
    pid=$!
    sleep "$(printf '%d.%03d' $((delay_ms / 1000)) $((delay_ms % 1000)))"
    kill -9 -- -"$pid" 2>/dev/null || kill -9 "$pid" 2>/dev/null
    wait "$pid" 2>/dev/null
    what="kill $i (seed $seed) of the $flow run after ${delay_ms} ms"

    # 1. Each snapshot links to a whole save, or is refused clearly.
    for snapshot in partitioned synthesized; do
        use "link_$snapshot"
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
            no_iteration() { sed -E 's#/[0-9]+/([^/]+)$#/\1#' <<<"$1"; }
            [ -n "$mine" ] && [ "$(no_iteration "$mine")" = "$(no_iteration "$theirs")" ] ||
                fail "$what: the linked $snapshot snapshot holds other models: $mine"
            location="$(dirname "$(dirname "$(dirname "$(dirname "$manifest")")")")"
            good_location="$(dirname "$(dirname "$(dirname "$(dirname "$good_manifest")")")")"
            paste -d' ' <(printf '%s\n' "$mine") <(printf '%s\n' "$theirs") | while read -r a b; do
                cmp -s "$location/$a" "$good_location/$b" || fail "$what: $a is not the model a whole save writes"
            done || exit 1
            linked=$((linked + 1))
        else
            [ "$rc" -ne 0 ] || fail "$what: linking $snapshot neither linked nor failed"
            grep -q "refused: .*ERROR: " <<<"$out" || fail "$what: linking $snapshot failed without a reason: $(tail -n 5 <<<"$out")"
            refused=$((refused + 1))
        fi
    done

    # 2. Reports on disk are whole (the old ones or the new ones). Counted
    # here and judged at the end, so that one cut report does not hide the
    # other checks of the kills after it.
    if ! report_whole "$dir/synthesis.rpt" "$work/good/synthesis.rpt"; then
        echo "$what: synthesis.rpt is cut short; its panels:"
        panels "$dir/synthesis.rpt"
        cut_reports=$((cut_reports + 1))
    fi

    # 3. The next run succeeds.
    use "$flow"
    run_flow "$dir" >/dev/null
    expect_ok "$what: the next run failed"
    expect_line "flow done"
done
echo "links after a kill: $linked linked, $refused refused"
[ "$cut_reports" -eq 0 ] || fail "$cut_reports of $runs kills left synthesis.rpt cut short"
left="$(find "$dir/tv_db" -name '*.tmp*')"
[ -z "$left" ] || fail "temporary files left in tv_db: $left"
echo "PASS"
