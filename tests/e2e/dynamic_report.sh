#!/usr/bin/env bash
# After uniquify on a design whose quick sweep removes registers (three bits
# of "dead" lose their fanout, "stuck" is stuck at GND), dynamic_report reads
# the removed-registers database: with -report alone it checks and prints
# nothing; the summary, the first two rows, a count query and the whole
# table as XML; queries that would change the database, a second statement
# and file names that leave the report folder are refused and change
# nothing. report_rtl_stats prints JSON that jq reads
# and fails on an unknown partition or a file it cannot write.
# Then, in a later session of its own, dynamic_report finds the panel in the
# report the first session stored and leaves that session's report files
# alone; a query that never ends stops with a clear error well within 10 s,
# whether it returns rows without end or works without returning any; output
# names with a line break, a control character or a leading "-" are refused
# and write nothing.
source "$(dirname "$0")/lib.sh"
need_tools yosys jq sqlite3

proj="$work/regs"
write_settings "$proj" top
cat > "$proj/top.v" <<'V'
module top (input clk, input [3:0] d, output q);
    reg a;
    reg [2:0] dead;
    reg stuck;
    always @(posedge clk) begin a <= d[0]; dead <= d[3:1]; stuck <= 1'b0; end
    assign q = a | stuck;
endmodule
V
write_flow "$proj" <<'T'
proc try {label args} { puts "$label: [catch {dynamic_report -report {registers removed} {*}$args} e] $e" }
analyze_files -files top.v
elaborate
uniquify
report_rtl_stats -partition [get_rtl_partition_name -name |] -stdout -filename stats.json
try bare
try summary -summary
try lines -dump_lines 2
try count -query "select count(*) from 'Registers Removed During Synthesis'"
try xml -dump_all -xml -filename regs
try delete -query "delete from removed_registers"
try update -query "update removed_registers set name = 'x'"
try attach -query "attach database 'evil.sqlite' as evil"
try second -query "select 1; drop table removed_registers"
try dotted -dump_all -filename ../regs
try slash -dump_all -filename a/b
try range -dump_lines 0
puts "stats unknown: [catch {report_rtl_stats -partition nowhere -stdout} e] $e"
puts "stats unwritable: [catch {report_rtl_stats -partition [get_rtl_partition_name -name |] -filename no/such/dir.json} e] $e"
puts "other: [catch {dynamic_report -report {Registers Removed} -summary} e] $e"
T
run_flow "$proj"
expect_ok "the dynamic report flow failed"
db="$proj/tv_db"
expect_line "bare: 0 "
expect_line "INFO: The report's database summary is shown as the following:"
expect_line "Database name: $db/registers_removed.sqlite"
expect_line "Table name: 'Registers Removed During Synthesis'"
expect_line "Total size: 4"
expect_line "Column: Reason for Removal"
expect_line "summary: 0"
expect_line 'INFO: No specified filename provided. Use "registers_removed" as the default output file name'
expect_line "INFO: Successfully generated output file: $db/registers_removed.rpt. 2 lines reported."
expect_line "INFO: Successfully generated output file: $db/regs.xml. 5 lines reported."
expect_line "lines: 0"
expect_line "count: 0"
expect_line "xml: 0"
for label in delete update attach; do expect_line "$label: 1 ERROR: The query"; done
expect_line "second: 1 ERROR: The query \"select 1; drop table removed_registers\" holds more than one SQL statement."
expect_line "dotted: 1 ERROR: Invalid filename input."
expect_line "slash: 1 ERROR: Invalid filename input."
expect_line "range: 1 ERROR: Illegal value: 0. Specify a non-negative integer ranging from 1 to 999999999 for the option -dump_lines."
expect_line 'stats unknown: 1 ERROR: Partition "nowhere" not found'
expect_line "stats unwritable: 1 ERROR: Can't create or overwrite file: no/such/dir.json."
expect_line 'other: 1 ERROR: This report name: "Registers Removed" is currently not supported for dynamic reporting.'

# The files: the count query wrote the default file last but one; the XML
# holds the four registers with their reasons.
grep -qF -- "|stuck" "$db/regs.xml" || fail "regs.xml lacks the stuck register"
grep -qF -- "Stuck at GND" "$db/regs.xml" || fail "regs.xml lacks the reason"
[ "$(grep -c '<row>' "$db/regs.xml")" = 4 ] || fail "regs.xml should hold 4 data rows"
! command -v xmllint >/dev/null || xmllint --noout "$db/regs.xml" || fail "regs.xml is not well-formed"
[ ! -e "$proj/regs.rpt" ] && [ ! -e "$db/evil.sqlite" ] || fail "a refused command wrote a file"
[ "$(sqlite3 "$db/registers_removed.sqlite" "select count(*) from removed_registers where name <> 'x'")" = 4 ] ||
    fail "a refused query changed the database"

# report_rtl_stats: the console text and the file are the same JSON.
json="$(sed -n '/^{$/,/^}$/p' <<<"$out")"
[ -n "$json" ] || fail "report_rtl_stats printed no object"
jq -e '.IO >= 1 and (.DFFE | type) == "number"' <<<"$json" >/dev/null || fail "console JSON: $json"
[ "$json" = "$(cat "$proj/stats.json")" ] || fail "the file differs from the console text"

# The later session.
# A session that prints no stage report (this one) leaves the report files
# as they were; there may be none yet.
if [ -f "$proj/synthesis.rpt" ]; then cp "$proj/synthesis.rpt" "$work/report.before"; else : > "$work/report.before"; fi

write_flow "$proj" <<'T'
proc try {label args} {
    set t0 [clock milliseconds]
    set status [catch {dynamic_report -report {registers removed} {*}$args} e]
    puts "$label: $status $e"
    puts "$label took [expr {[clock milliseconds] - $t0}] ms"
}
set endless {with recursive c(x) as (select 1 union all select x+1 from c)}
try summary -summary
try rows -query "$endless select x from c"
try count -query "$endless select count(*) from c"
try newline -dump_all -filename "regs\nevil"
try dash -dump_all -filename -rf
try control -dump_all -filename "regs\x01"
try fine -dump_all -filename my-regs_2
T
run_flow "$proj"
expect_ok "the dynamic report session failed"
expect_line "summary: 0"
expect_line "Total size: 4"
# Rows without end meet the row cap, or the time limit on a loaded machine.
expect_match 'rows: 1 ERROR: The query "with recursive c(x) as (select 1 union all select x+1 from c) select x from c" \(returns more than 1000000 rows\|did not end within 5 seconds\)'
expect_line "count: 1 ERROR: The query \"with recursive c(x) as (select 1 union all select x+1 from c) select count(*) from c\" did not end within 5 seconds and was stopped."
for label in rows count; do
    ms="$(sed -n "s/^$label took \([0-9]*\) ms$/\1/p" <<<"$out")"
    [ -n "$ms" ] && [ "$ms" -lt 10000 ] || fail "the $label query took ${ms:-?} ms"
done
for label in newline dash control; do expect_line "$label: 1 ERROR: Invalid filename input."; done
expect_line "fine: 0"
[ -f "$db/my-regs_2.rpt" ] || fail "the plain name with a hyphen wrote no file"
[ -z "$(find "$db" -name '-*' -o -name '*evil*' -o -name "*$(printf '\001')*")" ] || fail "a refused name wrote a file"
[ "$(find "$db" -name registers_removed.rpt -newer "$work/report.before")" = "" ] ||
    fail "a stopped query wrote the default file"
if [ -s "$work/report.before" ]; then
    cmp -s "$proj/synthesis.rpt" "$work/report.before" || fail "the dynamic report session rewrote synthesis.rpt"
else
    [ ! -e "$proj/synthesis.rpt" ] || fail "the dynamic report session wrote synthesis.rpt"
fi
echo "PASS"
