#!/usr/bin/env bash
# A synthesized design handed to another project as a pre-compiled
# partition: project A synthesizes an EPFL circuit and saves it; project B
# instantiates it under a new top and names A's design database as the
# partition's database file. B takes A's atom netlist as it is (no
# synthesis of the partition: the pre-compiled flow and its report), and
# B's atom netlist is equivalent to B's source. A stub whose ports differ
# from the stored netlist's (a missing port, an extra port, a port differing
# in letter case, a wider bus) fails with the errors naming the ports, and
# B's design database is left as it was.
source "$(dirname "$0")/lib.sh"
need_tools yosys iverilog berkeley-abc python3
need_equiv_check
circuit="$root/tests/data/corpus/epfl/router.v"

# 1. Project A: the circuit alone, synthesized and saved.
a="$work/A"
write_settings "$a" top "source = router.v"
cp "$circuit" "$a/"
out="$(cd "$a" && "$syn" --project . 2>&1)"
rc=$?
printf '%s\n' "$out"
expect_ok "project A's default flow"

# make_b DIR STUB_EDIT: project B, a top "wrap" with the circuit at |u_a
# (its ports on B's buses) and a stub of the circuit's module; STUB_EDIT
# changes the stub's port list: none, drop:<port>, add:<port>, rename:<old>:<new>.
make_b() {
    local dir="$1" edit="$2"
    write_settings "$dir" wrap "source = wrap.v" "source = top_stub.v" "partition = a : |u_a" \
        "assign = PARTITION_DATABASE_FILE : |u_a : ../A/tv_db" "netlist = out.v"
    python3 - "$circuit" "$dir" "$edit" <<'PY'
import re, sys
circuit, out, edit = sys.argv[1:]
text = open(circuit).read()
def ports(kind):
    m = re.search(kind + r"\s+(.*?);", text, re.S)
    return [p.strip().lstrip("\\") for p in m.group(1).split(",")]
ins, outs = ports("input"), ports("output")
if edit.startswith("drop:"):
    outs.remove(edit[5:])
elif edit.startswith("add:"):
    ins.append(edit[4:])
elif edit.startswith("rename:"):
    old, new = edit[7:].split(":")
    ins = [new if p == old else p for p in ins]
esc = lambda n: "\\" + n + " "
stub = "module top(" + ", ".join(esc(p) for p in ins + outs) + ");\n"
stub += "".join("  input %s;\n" % esc(p) for p in ins) + "".join("  output %s;\n" % esc(p) for p in outs)
open(out + "/top_stub.v", "w").write(stub + "endmodule\n")
wrap = "module wrap(input [%d:0] i, output [%d:0] o, output [3:0] q);\n" % (len(ins) - 1, len(outs) - 1)
conns = [".%s(i[%d])" % (esc(p), k) for k, p in enumerate(ins)] + [".%s(o[%d])" % (esc(p), k) for k, p in enumerate(outs)]
wrap += "  top u_a(" + ", ".join(conns) + ");\n  assign q = i[3:0] ^ i[7:4];\nendmodule\n"
open(out + "/wrap.v", "w").write(wrap)
PY
}

# 2. Project B takes A's stored model.
b="$work/B"
make_b "$b" none
out="$(cd "$b" && "$syn" --project . 2>&1)"
rc=$?
printf '%s\n' "$out"
expect_ok "project B's default flow with the pre-compiled partition"
expect_no_errors "project B"
expect_line 'Using ../A/tv_db to replace the partition a.'
expect_count 2 "torvane_syn: synthesize done"
rpt="$(tr -s ' ' < "$b/synthesis.rpt")"
grep -qF 'Synthesis/Partition "a"/Pre-compiled Partition Synthesis Summary' <<<"$rpt" ||
    fail "no pre-compiled partition summary for a"
! grep -qF 'Synthesis/Partition "a"/Synthesis Resource Usage Summary' <<<"$rpt" ||
    fail "partition a was synthesized again"
cp "$circuit" "$work/router_gold.v"
"$equiv_check" --gold "$b/wrap.v" --gold "$work/router_gold.v" --gate "$b/out.v" --top wrap ||
    fail "B's atom netlist differs from B's source"

# 3. Stubs that do not match the stored netlist's ports.
# The stored design (models and source digests); the run's message log, lock
# and report data are written by every run.
digest() { (cd "$1/tv_db" && find . -type f ! -name '*.syn.crell' ! -name torvane.lock ! -name '*.json' -print0 |
    sort -z | xargs -0 md5sum); }
before="$(digest "$b")"
while IFS='|' read -r edit message; do
    make_b "$b" "$edit"
    out="$(cd "$b" && "$syn" --project . 2>&1)"
    rc=$?
    printf '%s\n' "$out"
    [ "$rc" -ne 0 ] || fail "a stub with $edit was accepted"
    while IFS= read -r line; do expect_match "$line"; done <<<"${message//;/$'\n'}"
    [ "$(digest "$b")" = "$before" ] || fail "the failed run with $edit changed B's design database: $(diff <(echo "$before") <(digest "$b"))"
done <<'CASES'
drop:outport[29]|Error (18783): Port "outport\[29\]" does not exist in the current RTL design or the stub file
add:extra|Error (18840): Port "extra" exists in the current RTL design or the stub file
rename:dest_x[0]:DEST_X[0]|Error (18783): Port "dest_x\[0\]";Error (19264): The case of the port "dest_x\[0\]" .* "DEST_X\[0\]"
add:dest_x[30]|Error (18840): Port "dest_x\[30\]" exists
CASES
