#!/usr/bin/env bash
# Two runs at once on one project: the second refuses at once, naming the
# first's process, and changes none of its files; the message database holds
# the first run's messages only, as many as a run alone posts. A run killed
# with -9 leaves no lock behind: the next run goes ahead.
source "$(dirname "$0")/lib.sh"
need_tools yosys sqlite3

proj="$work/pair"
write_settings "$proj" top
cat > "$proj/top.v" <<'V'
module top (input clk, input [3:0] d, output reg [3:0] q);
    always @(posedge clk) q <= d + 4'd1;
endmodule
V
# The run holds the project for as long as the file "hold" is there.
write_flow "$proj" <<'T'
analyze_files -files top.v
elaborate
uniquify
puts "uniquified"
flush stdout
while {[file exists hold]} { after 50 }
foreach partition [get_rtl_partitions] { synthesize -partition [get_rtl_partition_name -name $partition] }
synthesis_report
write_rtl_report -ascii -xml
puts "done"
T
messages() { sqlite3 "$proj/tv_db/pair.syn.crell" "select message_id || ' ' || text from messages order by rowid"; }

# A run alone: its messages.
run_flow "$proj"
expect_ok "the run alone failed"
alone="$(messages)"
[ -n "$alone" ] || fail "the run alone wrote no messages"

# Two at once: the first holds the project while the second starts.
touch "$proj/hold"
(cd "$proj" && exec "$syn" -t flow.tcl > "$work/first.log" 2>&1) &
first=$!
wait_for "$first" grep -q uniquified "$work/first.log" || fail "the first run did not get going: $(cat "$work/first.log")"
cp "$proj/synthesis.rpt" "$work/report.before"
run_flow "$proj"
[ "$rc" -ne 0 ] || fail "the second run did not refuse"
expect_line "Another run (process $first) is using the project"
expect_no_line "uniquified"
cmp -s "$proj/synthesis.rpt" "$work/report.before" || fail "the refused run wrote the report"
rm "$proj/hold"
wait "$first" || fail "the first run failed: $(cat "$work/first.log")"
grep -qx done "$work/first.log" || fail "the first run did not finish"
[ "$(messages)" = "$alone" ] || fail "the message database mixes runs:
$(messages)
-- alone:
$alone"

# A run killed while it holds the project: the next one goes ahead.
touch "$proj/hold"
(cd "$proj" && exec "$syn" -t flow.tcl > "$work/killed.log" 2>&1) &
killed=$!
wait_for "$killed" grep -q uniquified "$work/killed.log" || { kill -9 "$killed"; fail "the run to kill did not get going: $(cat "$work/killed.log")"; }
kill -9 "$killed"
wait "$killed" 2>/dev/null
rm "$proj/hold"
run_flow "$proj"
expect_ok "the run after a killed one failed"
expect_line "done"
[ "$(messages)" = "$alone" ] || fail "the run after a killed one left other messages"
echo "PASS"
