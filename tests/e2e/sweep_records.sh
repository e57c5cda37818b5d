#!/usr/bin/env bash
# Sweep records of real designs: a design sweep of picorv32 (mode 3) with
# records on writes the records database into the project's database
# folder; its schema is the records format; every record's path names an
# object of the design and the related-record check passes ("sane").
# dynamic_report reads both of its reports (summary and queries on
# TOP_ROOT_CAUSES and HIERS_SWEPT_AWAY) and refuses a query that writes.
# Then sweeps killed with -9 while writing, each followed by a new sweep: the
# database a reader sees is always the previous complete one or the new
# complete one, never a damaged one, and no temporary file is left behind.
source "$(dirname "$0")/lib.sh"
need_tools yosys sqlite3
need_corpus
harness="$(dirname "$syn")/sweep_harness"
[ -x "$harness" ] || skip "sweep_harness is not built"

proj="$work/records"
write_settings "$proj" picorv32
db_dir="$proj/tv_db"
mkdir -p "$db_dir"
db="$db_dir/sweep_records.sqlite"
sweep_out="$("$harness" --mode 3 --top picorv32 --record --run-dir "$db_dir" "$corpus/picorv32/picorv32.v" 2>&1)" ||
  fail "the sweep with records failed: $sweep_out"
grep -q "paths checked, sane" <<<"$sweep_out" || fail "records not checked: $sweep_out"
[ "$(sqlite3 "$db" .schema)" = "$(cat "$root/tests/data/sweep_records/schema.sql")" ] || fail "the schema differs"
records="$(sqlite3 "$db" 'select count(*) from SWEEP_RECORD')"
[ "$records" -gt 1000 ] || fail "only $records records"

write_flow "$proj" <<'T'
proc try {label report args} { puts "$label: [catch {dynamic_report -report $report {*}$args} e] $e" }
set roots {Top Causes of Logic Optimized Away During Sweep}
set hiers {Hierarchies Optimized Away During Sweep}
try roots_summary $roots -summary
try roots_query $roots -query "select * from TOP_ROOT_CAUSES" -filename roots
try hiers_summary $hiers -summary
try hiers_query $hiers -query "select count(*) from HIERS_SWEPT_AWAY" -filename hiers
try write $roots -query "delete from SWEEP_RECORD"
T
run_flow "$proj"
expect_ok "the dynamic report flow failed"
expect_line "Database name: $db"
expect_line "Table name: 'TOP_ROOT_CAUSES'"
expect_line "Column: Root Object Path"
expect_line "Table name: 'HIERS_SWEPT_AWAY'"
expect_line "roots_summary: 0"
expect_line "roots_query: 0"
expect_line "INFO: Successfully generated output file: $db_dir/roots.rpt. 11 lines reported."
expect_line "hiers_query: 0"
expect_line "write: 1 ERROR: The query \"delete from SWEEP_RECORD\" is not a read-only SELECT statement."
top_cause="$(sqlite3 "$db" "select [Root Object Path] from TOP_ROOT_CAUSES limit 1")"
grep -qF "$top_cause" "$db_dir/roots.rpt" || fail "the report misses the top cause $top_cause"
[ "$(sqlite3 "$db" 'select count(*) from SWEEP_RECORD')" = "$records" ] || fail "the database changed"

# Kill -9 while the records are written (small batches, by the writer
# thread, on the largest corpus design read once into a netlist), at several
# moments after the unfinished database appeared; then sweep again.
big="$work/arbiter.json"
"$harness" --mode 0 --top top --json "$big" "$corpus/epfl/arbiter.v" >/dev/null 2>&1 || fail "arbiter could not be read"
kill_dir="$work/kill"
mkdir -p "$kill_dir"
kdb="$kill_dir/sweep_records.sqlite"
"$harness" --mode 2 --top top --record --run-dir "$kill_dir" "$big" >/dev/null 2>&1 || fail "the first complete sweep failed"
complete="$(sqlite3 "$kdb" 'select count(*) from SWEEP_RECORD')"
# Built-ins only (no process started per look): the unfinished file is
# there from the start of the sweep and written while it runs, a window of
# tens of milliseconds on this design.
writing() { compgen -G "$kill_dir/sweep_records.sqlite.tmp*" >/dev/null; }
# The writing window is short on a fast run and moves under load: the
# moments are tried in turn until three kills landed mid-write (at most 40
# tries), each followed by the checks.
mid_write=0
delays=(0 0.01 0.02 0.05 0.1 0.3)
for try in $(seq 0 39); do
  [ "$try" -ge "${#delays[@]}" ] && [ "$mid_write" -ge 3 ] && break
  delay="${delays[$((try % ${#delays[@]}))]}"
  "$harness" --mode 2 --top top --record --run-dir "$kill_dir" --batch 5 --parallel "$big" >/dev/null 2>&1 &
  pid=$!
  deadline=$((SECONDS + 60))
  until writing; do kill -0 "$pid" 2>/dev/null && [ "$SECONDS" -lt "$deadline" ] || break; done
  [ "$delay" = 0 ] || sleep "$delay"
  was_writing=0
  writing && was_writing=1
  kill -9 "$pid" 2>/dev/null && [ "$was_writing" = 1 ] && mid_write=$((mid_write + 1))
  wait "$pid" 2>/dev/null
  # What a reader sees now: the previous complete database, every table
  # and report there.
  [ "$(sqlite3 "$kdb" 'PRAGMA integrity_check')" = ok ] || fail "damaged database after a kill ($delay s)"
  [ "$(sqlite3 "$kdb" 'select count(*) from SWEEP_RECORD')" = "$complete" ] || fail "incomplete database after a kill ($delay s)"
  [ "$(sqlite3 "$kdb" "select count(*) from 'Top Causes of Logic Optimized Away During Sweep'")" = 1 ] ||
    fail "no report after a kill ($delay s)"
  "$harness" --mode 2 --top top --record --run-dir "$kill_dir" "$big" >/dev/null 2>&1 ||
    fail "the sweep after a kill ($delay s) failed"
  [ "$(sqlite3 "$kdb" 'select count(*) from SWEEP_RECORD')" = "$complete" ] || fail "the new sweep wrote another count"
  ! ls "$kill_dir" | grep -q '\.tmp' || fail "a temporary file was left behind after a kill ($delay s)"
done
[ "$mid_write" -gt 0 ] || fail "no kill landed while the records were written"
echo "killed $mid_write times while the records were written"

# The design-model road with records on: torvane_syn --dni --sweep-records
# writes the records beside the project's other databases, in the same
# schema, and the run still ends with its atom netlist.
dni="$work/dni_records"
write_settings "$dni" top
run_syn --project "$dni" --dni --sweep-records "$corpus/epfl/router.v"
expect_ok "the design-model road with records failed"
dni_db="$dni/tv_db/sweep_records.sqlite"
[ -f "$dni_db" ] || fail "the design-model road wrote no records database"
[ "$(sqlite3 "$dni_db" .schema)" = "$(cat "$root/tests/data/sweep_records/schema.sql")" ] || fail "the road's schema differs"
[ "$(sqlite3 "$dni_db" 'select count(*) from SWEEP_RECORD')" -gt 0 ] || fail "the road recorded nothing"
run_syn --project "$dni" --sweep-records "$corpus/epfl/router.v"
[ "$rc" -eq 2 ] || fail "--sweep-records without --dni was taken"
echo PASS
