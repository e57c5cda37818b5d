#!/usr/bin/env bash
# The default flow of torvane_syn on picorv32 (behind a wrapper that also
# holds a multiplier whose results go nowhere and a preserved register)
# writes the synthesis report as text, CSV, HTML and XML, with the panels of
# a synthesized design: resource usage, removed registers with reasons,
# parameter settings, source assignments and the macros of the sources. The
# parameter and source-assignment panels are off unless the project turns
# them on, so it does. The XML is well-formed, the HTML parses with balanced
# tags, the CSV reads back.
source "$(dirname "$0")/lib.sh"
need_tools yosys xmllint python3
need_corpus
dir="$work/cpu"
write_settings "$dir" cpu_top "source = $corpus/picorv32/picorv32.v" "source = cpu_top.v" \
    'assign = REPORT_SOURCE_ASSIGNMENTS :  : ON' 'assign = REPORT_SOURCE_ASSIGNMENTS_TO_ASCII_MERIDIAN :  : ON' \
    'assign = REPORT_PARAMETER_SETTINGS :  : ON' 'assign = REPORT_PARAMETER_SETTINGS_TO_ASCII_MERIDIAN :  : ON'
cp "$root/tests/data/report/cpu_top.v" "$dir/"
run_syn --project "$dir"
expect_ok "the default flow"
expect_line "torvane_syn: synthesis_report done"
expect_line "torvane_syn: write_rtl_report done"
for form in rpt csv html xml; do
    [ -s "$dir/synthesis.$form" ] || fail "no synthesis.$form"
done

rpt="$(tr -s ' ' < "$dir/synthesis.rpt")"
has() { grep -qF -- "$1" <<<"$rpt" || fail "synthesis.rpt lacks: $1"; }
has "; Synthesis/Synthesis Summary"
has "; Synthesis Status ; Successful"
has "; Synthesis/Resource Usage Summary"
grep -qE '^; Logic cells \(LUTs\) ; [1-9][0-9]* ;' <<<"$rpt" || fail "no LUTs in the resource usage"
grep -qE '^; LUT levels ; [1-9][0-9]* ;' <<<"$rpt" || fail "no LUT levels in the resource usage"
grep -qE '^; Dedicated logic registers ; [1-9][0-9]* ;' <<<"$rpt" || fail "no registers in the resource usage"
has "; Synthesis/Registers Removed During Synthesis"
grep -qE '^; [^;]+ ; (Lost fanout|Stuck at GND|Stuck at VCC) ;' <<<"$rpt" || fail "no removed register with its reason"
has "Total Number of Removed Registers = "
grep -qE '^; \|u_spare\|[^;]* ; Lost fanout ;' <<<"$rpt" || fail "the spare multiplier's registers are not listed"
has "; Synthesis/Source Assignments/"
has "; Synthesis/Parameter Settings by Entity Instance/Parameter Settings for Top-Level Entity"
grep -qE '^; SPARE_STEPS +; 2 +;' <<<"$rpt" || fail "the top's parameter is not listed"
has "; Synthesis/Verilog Macro Usage"

xmllint --noout "$dir/synthesis.xml" || fail "synthesis.xml is not well-formed"
xmllint --html --noout "$dir/synthesis.html" 2>"$work/html.err" || fail "synthesis.html does not parse"
[ ! -s "$work/html.err" ] || { cat "$work/html.err"; fail "synthesis.html has parse errors"; }
python3 - "$dir/synthesis.html" "$dir/synthesis.csv" <<'PY' || fail "the HTML or CSV form is broken"
import csv, sys
from html.parser import HTMLParser

class Balanced(HTMLParser):
    void = {"meta", "br"}
    def __init__(self):
        super().__init__()
        self.open, self.tables = [], 0
    def handle_starttag(self, tag, attrs):
        if tag not in self.void:
            self.open.append(tag)
        self.tables += tag == "table"
    def handle_endtag(self, tag):
        assert self.open and self.open.pop() == tag, f"unbalanced </{tag}>"

p = Balanced()
p.feed(open(sys.argv[1], encoding="utf-8").read())
p.close()
assert not p.open, f"unclosed {p.open}"
assert p.tables >= 5, f"only {p.tables} tables"
rows = list(csv.reader(open(sys.argv[2], encoding="utf-8", newline="")))
titles = [r[0] for r in rows if len(r) == 1]
assert "Synthesis/Resource Usage Summary" in titles, titles
assert "Synthesis/Registers Removed During Synthesis" in titles, titles
PY
echo "PASS"
