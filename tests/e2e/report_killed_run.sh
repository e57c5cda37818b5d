#!/usr/bin/env bash
# A run killed with -9 at any point of the default flow leaves the report
# files of the last complete run, every form (text, HTML, CSV, XML) whole
# and of that one run, or, killed after the end, the new run's; the next run
# then writes its own complete set. A run killed while it renamed the new
# forms over the old leaves the replacement's journal: the next process that
# opens the project finishes it before anything else, so what a user reads
# then is the new run's, every form.
source "$(dirname "$0")/lib.sh"
need_tools yosys

proj="$work/killed"
write_settings "$proj" top "source = top.v"
cat > "$proj/top.v" <<'V'
module top (input clk, input [7:0] a, b, output reg [7:0] s, output reg p);
    always @(posedge clk) begin s <= a + b; p <= ^(a & b); end
endmodule
V
forms=(synthesis.rpt synthesis.html synthesis.csv synthesis.xml)
# The status dates of a form: every status of one report carries the time it
# was printed, so two forms of one run show the same set.
dates() { grep -oE '(Successful|Failed) - [A-Z][a-z]{2} [A-Z][a-z]{2} [ 0-9][0-9] [0-9:]{8} [0-9]{4}' "$1" | sort -u; }
# one_run: every form is there, whole, with the same statuses.
one_run() {
    local form first
    first="$(dates "$proj/synthesis.rpt")"
    [ -n "$first" ] || { echo "synthesis.rpt holds no status"; return 1; }
    for form in "${forms[@]}"; do
        [ "$(dates "$proj/$form")" = "$first" ] || { echo "$form is of another run than synthesis.rpt"; return 1; }
    done
    grep -q '</report>' "$proj/synthesis.xml" || { echo "synthesis.xml is cut short"; return 1; }
    grep -q '</html>' "$proj/synthesis.html" || { echo "synthesis.html is cut short"; return 1; }
}

tables() { grep -o '<table name="[^"]*"' "$1" | sort; }

start=$(date +%s%N)
(cd "$proj" && "$syn" --project . > "$work/first.log" 2>&1) || fail "the first run failed: $(cat "$work/first.log")"
span_ms=$((($(date +%s%N) - start) / 1000000))
one_run || fail "the first run's report"
mkdir "$work/before"
for form in "${forms[@]}"; do cp "$proj/$form" "$work/before/"; done

for i in $(seq 8); do
    sleep 1  # a new run's statuses carry another second
    (cd "$proj" && exec "$syn" --project . > "$work/run.log" 2>&1) &
    pid=$!
    sleep "$(awk -v r="$RANDOM" -v s="$span_ms" 'BEGIN { printf "%.3f", (r % 1000) / 1000 * s / 1000 }')"
    kill -9 "$pid" 2>/dev/null
    wait "$pid" 2>/dev/null
    if [ -e "$proj/tv_db/synthesis_report.pending" ]; then
        (cd "$proj" && "$syn" --project . -e "set opened 1" > "$work/open.log" 2>&1) ||
            fail "kill $i: opening the project after the kill failed: $(cat "$work/open.log")"
        [ -e "$proj/tv_db/synthesis_report.pending" ] && fail "kill $i: opening the project left the journal"
    fi
    one_run || fail "kill $i: $(one_run)"
    # A report that changed is a whole run's: the same panels as before.
    [ "$(tables "$proj/synthesis.xml")" = "$(tables "$work/before/synthesis.xml")" ] ||
        fail "kill $i: the report holds other panels than a whole run's"
    for form in "${forms[@]}"; do cp "$proj/$form" "$work/before/"; done
done

# As before each killed run: the last report, perhaps written just before
# the last kill, carries an earlier second than this run's.
sleep 1
(cd "$proj" && "$syn" --project . > "$work/last.log" 2>&1) || fail "the run after the kills failed: $(cat "$work/last.log")"
one_run || fail "the last run's report"
cmp -s "$proj/synthesis.rpt" "$work/before/synthesis.rpt" && fail "the last run did not write its report"
echo "PASS"
