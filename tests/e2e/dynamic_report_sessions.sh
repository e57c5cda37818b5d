#!/usr/bin/env bash
# dynamic_report in a later session of its own: it finds the removed-
# registers panel in the report the synthesis run stored, and leaves that
# run's report files alone. A query that never ends stops with a clear error
# well within 10 s, whether it returns rows without end or works without
# returning any; output names with a line break or a leading "-" are refused
# and write nothing.
source "$(dirname "$0")/lib.sh"
need_tools yosys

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
analyze_files -files top.v
elaborate
uniquify
T
run_flow "$proj"
expect_ok "the synthesis session failed"
[ -s "$proj/synthesis.rpt" ] || fail "the synthesis session wrote no report"
cp "$proj/synthesis.rpt" "$work/report.before"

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
db="$proj/tv_db"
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
[ ! -e "$db/registers_removed.rpt" ] || fail "a stopped query wrote the default file"
cmp -s "$proj/synthesis.rpt" "$work/report.before" || fail "the dynamic report session rewrote synthesis.rpt"
echo "PASS"
