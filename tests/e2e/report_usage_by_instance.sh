#!/usr/bin/env bash
# The per-instance resource panel of the synthesis report on a design two
# levels deep: every instance has its row, in the order of the hierarchy,
# and counts its own atoms and those of the instances below it; the
# registers, which keep their instances' names, count exactly where they
# are, and the top counts every atom of the resource summary.
source "$(dirname "$0")/lib.sh"
need_tools yosys berkeley-abc python3
dir="$work/nested"
write_settings "$dir" top "source = nested_registers.v"
cp "$root/tests/data/report/nested_registers.v" "$dir/"
run_syn --project "$dir"
expect_ok "the default flow"
python3 - "$dir/synthesis.rpt" <<'PY' || fail "the per-instance panel does not add up"
import re, sys
text = open(sys.argv[1], encoding="utf-8").read()
panel = text[text.index("; Synthesis/Resource Usage by Instance"):]
panel = panel[:panel.index("\n\n")]
rows = [[c.strip() for c in line.strip("; \n").split(";")] for line in panel.splitlines() if line.startswith("; |")]
usage = {r[0]: tuple(int(v) for v in r[1:]) for r in rows}
order = [r[0] for r in rows]
assert order == ["|", "|m0", "|m0|l0", "|m0|l1", "|m1", "|m1|l0", "|m1|l1"], order
regs = {path: u[1] for path, u in usage.items()}
assert regs == {"|": 80, "|m0": 40, "|m0|l0": 16, "|m0|l1": 16, "|m1": 40, "|m1|l0": 16, "|m1|l1": 16}, regs
def children(path):
    prefix = "" if path == "|" else path
    return [p for p in usage if p != path and p.startswith(prefix + "|") and p.count("|") == prefix.count("|") + 1]
for path, u in usage.items():
    for column in range(3):
        below = sum(usage[c][column] for c in children(path))
        assert u[column] >= below, (path, column, u, below)
luts = int(re.search(r"^; Logic cells \(LUTs\) +; (\d+)", text, re.M).group(1))
assert usage["|"][0] == luts and luts > usage["|m0"][0] + usage["|m1"][0] > 0, (usage["|"], luts)
PY
echo "PASS"
