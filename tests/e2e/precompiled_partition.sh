#!/usr/bin/env bash
# A synthesized design handed to another project as a pre-compiled
# partition: project A synthesizes an EPFL circuit and saves it; project B
# instantiates it under a new top and names A's design database as the
# partition's database file, with the settings the README prints for it,
# copied as they stand there. B takes A's atom netlist as it is (no phase of
# synthesis runs for the partition: the pre-compiled flow and its report;
# A's module comes out byte for byte), and B's atom netlist is equivalent to
# B's source, whether the stub declares the circuit's ports bit by bit or as
# buses. A stub whose ports differ from the stored netlist's (a missing
# port, an extra port, a port differing in letter case, a bus too wide or
# too narrow) fails with the errors naming the ports; a top connecting a
# port the stub, or the circuit's own source, lacks (by name, or by
# position past the last) fails at the instance's file and line. B's design
# database and atom netlist are left as they were.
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

# B's settings: the first block under the README's section on pre-compiled
# partitions, as printed there.
settings="$(awk '/^## Pre-compiled partitions and saved designs/ { on = 1; next }
    on && /^## / { exit }
    on && /^```/ { if (inside) exit; inside = 1; next }
    inside { print }' "$root/README.md")"
grep -q 'PARTITION_DATABASE_FILE' <<<"$settings" ||
    fail "the README's section on pre-compiled partitions shows no settings naming a partition database file"

# make_b DIR FORM EDIT: project B, a top "wrap" (the circuit at |u_a, its
# ports on B's buses i and o, and logic of its own on q) and a stub of the
# circuit's module. FORM "bits" declares the circuit's ports one by one, as
# its source does; "buses" declares each group of bits as one vector;
# "source" takes the circuit's source instead of a stub, as an ordinary
# module (no partition, nothing pre-compiled). EDIT changes the stub's
# ports: none; drop:<port>, add:<port>, rename:<old>:<new> (bits);
# width:<bus>:<n>, rename:<bus>:<new> (buses). The top's connections follow
# the stub; the circuit's bits sit on i and o in the same places in every
# form. EDIT changes the top's connections instead (bits, source):
# connect:<port>, one more by name to a port the module lacks, on i[0];
# positional, every port by position and one more past the last.
make_b() {
    local dir="$1" form="$2" edit="$3"
    mkdir -p "$dir"
    if [ "$form" = source ]; then
        grep -v '^partition\|PARTITION_DATABASE_FILE' <<<"$settings" | sed 's/top_stub\.v/router.v/' \
            > "$dir/torvane.settings"
        cp "$circuit" "$dir/router.v"
    else
        printf '%s\n' "$settings" > "$dir/torvane.settings"
    fi
    python3 - "$circuit" "$dir" "$form" "$edit" <<'PY'
import re, sys
circuit, out, form, edit = sys.argv[1:]
text = open(circuit).read()
def ports(kind):
    m = re.search(kind + r"\s+(.*?);", text, re.S)
    return [p.strip().lstrip("\\") for p in m.group(1).split(",")]
ins, outs = ports("input"), ports("output")
esc = lambda n: "\\" + n + " "
head = "module wrap(input [%d:0] i, output [%d:0] o, output [3:0] q);\n" % (len(ins) - 1, len(outs) - 1)
tail = ");\n  assign q = i[3:0] ^ i[7:4];\nendmodule\n"
if form in ("bits", "source"):
    if edit.startswith("drop:"):
        outs.remove(edit[5:])
    elif edit.startswith("add:"):
        ins.append(edit[4:])
    elif edit.startswith("rename:"):
        old, new = edit[7:].split(":")
        ins = [new if p == old else p for p in ins]
    stub = "module top(" + ", ".join(esc(p) for p in ins + outs) + ");\n"
    stub += "".join("  input %s;\n" % esc(p) for p in ins) + "".join("  output %s;\n" % esc(p) for p in outs)
    conns = [".%s(i[%d])" % (esc(p), k) for k, p in enumerate(ins)] + [".%s(o[%d])" % (esc(p), k) for k, p in enumerate(outs)]
    if edit.startswith("connect:"):
        conns.append(".%s(i[0])" % esc(edit[8:]))
    elif edit == "positional":
        conns = ["i[%d]" % k for k in range(len(ins))] + ["o[%d]" % k for k in range(len(outs))] + ["i[0]"]
else:
    # Each bus: its name, where its bit 0 sits on i or o, and its width.
    def buses(names):
        found = []
        for k, p in enumerate(names):
            base, bit = re.fullmatch(r"(\w+)\[(\d+)\]", p).groups()
            if not found or found[-1][0] != base:
                found.append([base, k, 0])
            assert int(bit) == found[-1][2], "the circuit's bits of %s are not in order" % base
            found[-1][2] += 1
        return found
    bin, bout = buses(ins), buses(outs)
    names = {b[0]: b[0] for b in bin + bout}
    widths = {b[0]: b[2] for b in bin + bout}
    if edit.startswith("width:"):
        bus, w = edit[6:].split(":")
        widths[bus] = int(w)
    elif edit.startswith("rename:"):
        old, new = edit[7:].split(":")
        names[old] = new
    decl = ["input [%d:0] %s" % (widths[b] - 1, names[b]) for b, _, _ in bin]
    decl += ["output [%d:0] %s" % (widths[b] - 1, names[b]) for b, _, _ in bout]
    stub = "module top(" + ", ".join(decl) + ");\n"
    conns = [".%s(i[%d:%d])" % (names[b], at + n - 1, at) for b, at, n in bin]
    conns += [".%s(o[%d:%d])" % (names[b], at + n - 1, at) for b, at, n in bout]
if form != "source":
    open(out + "/top_stub.v", "w").write(stub + "endmodule\n")
open(out + "/wrap.v", "w").write(head + "  top u_a(" + ", ".join(conns) + tail)
PY
}

# 2. Project B takes A's stored model, its stub in either form.
b="$work/B"
cp "$circuit" "$work/router_gold.v"
for form in bits buses; do
    rm -rf "$b"
    make_b "$b" "$form" none
    out="$(cd "$b" && "$syn" --project . 2>&1)"
    rc=$?
    printf '%s\n' "$out"
    expect_ok "project B's default flow with the pre-compiled partition (stub: $form)"
    expect_no_errors "project B (stub: $form)"
    expect_line 'Using ../A/tv_db to replace the partition a.'
    expect_count 2 "torvane_syn: synthesize done"
    rpt="$(tr -s ' ' < "$b/synthesis.rpt")"
    grep -qF 'Synthesis/Partition "a"/Pre-compiled Partition Synthesis Summary' <<<"$rpt" ||
        fail "no pre-compiled partition summary for a (stub: $form)"
    ! grep -qF 'Synthesis/Partition "a"/Synthesis Resource Usage Summary' <<<"$rpt" ||
        fail "partition a was synthesized again (stub: $form)"
    # A's module as A wrote it, unchanged in B's netlist.
    module_of() { awk '/^module top /, /^endmodule/' "$1"; }
    [ -n "$(module_of "$a/top_netlist.v")" ] || fail "A's atom netlist has no module top"
    [ "$(module_of "$b/wrap_netlist.v")" = "$(module_of "$a/top_netlist.v")" ] ||
        fail "B's netlist does not hold A's module as A wrote it (stub: $form)"
    [ "$form" != bits ] || cp "$b/wrap.v" "$work/wrap_gold.v"
    "$equiv_check" --gold "$work/wrap_gold.v" --gold "$work/router_gold.v" --gate "$b/wrap_netlist.v" --top wrap ||
        fail "B's atom netlist differs from B's source (stub: $form)"
done

# The phases of synthesis as the flow's debug lines name them: every one for
# the top partition, none for the pre-compiled one, which takes its own flow.
out="$(cd "$b" && TORVANE_INI_debug_msg=on TORVANE_INI_debug_msg_level=3 "$syn" --project . 2>&1)"
rc=$?
printf '%s\n' "$out"
expect_ok "project B with the flow's debug lines"
phases="$(printf 'Start phase %s for partition |\n' high_level_synthesis post_rtl_processing mls ftm_tech_mapping \
    dissolve_mapped_partitions ftm_atom_building post_map_processing)"
[ "$(grep '^Start phase ' <<<"$out")" = "$phases" ] ||
    fail "the phases run are not the top's seven alone: $(grep '^Start phase ' <<<"$out")"
expect_line "Partition a is a pre-compiled partition, skip synthesizing it."
expect_line 'Creating report folder Partition "a"'

# 3. Stubs that do not match the stored netlist's ports, and tops that
# connect ports their module lacks.
# The stored design (models and source digests) and B's atom netlist; the
# run's message log, lock and report data are written by every run.
digest() {
    (cd "$1/tv_db" && find . -type f ! -name '*.syn.crell' ! -name torvane.lock ! -name '*.json' -print0 |
        sort -z | xargs -0 md5sum)
    md5sum "$1/wrap_netlist.v"
}
before="$(digest "$b")"
[ "$(grep -c 'netlist.tvm' <<<"$before")" -ge 1 ] || fail "B's design database holds no stored netlist"
while IFS='|' read -r form edit message; do
    make_b "$b" "$form" "$edit"
    out="$(cd "$b" && "$syn" --project . 2>&1)"
    rc=$?
    printf '%s\n' "$out"
    [ "$rc" -ne 0 ] || fail "B ($form) with $edit was accepted"
    while IFS= read -r line; do expect_match "$line"; done <<<"${message//;/$'\n'}"
    expect_no_line "conflicting drivers"
    [ "$(digest "$b")" = "$before" ] ||
        fail "the failed run with $edit changed B's design database or netlist: $(diff <(echo "$before") <(digest "$b"))"
done <<'CASES'
bits|drop:outport[29]|Error (18783): Port "outport\[29\]" does not exist in the current RTL design or the stub file
bits|add:extra|Error (18840): Port "extra" exists in the current RTL design or the stub file
bits|rename:dest_x[0]:DEST_X[0]|Error (18783): Port "dest_x\[0\]";Error (19264): The case of the port "dest_x\[0\]" .* "DEST_X\[0\]"
bits|add:dest_x[30]|Error (18840): Port "dest_x\[30\]" exists
buses|width:dest_y:31|Error (18840): Port "dest_y\[30\]" exists
buses|width:outport:29|Error (18783): Port "outport\[29\]" does not exist
buses|rename:dest_y:Dest_Y|Error (19264): The case of the port "dest_y\[0\]" .* "Dest_Y\[0\]";Error (19264): The case of the port "dest_y\[29\]" .* "Dest_Y\[29\]"
bits|connect:extra|^Error: Module `top' referenced in module `wrap' in cell `u_a' does not have a port named 'extra'\. File: .*/B/wrap\.v Line: 2$
bits|positional|^Error: Module `top' referenced in module `wrap' in cell `u_a' has only 90 ports, requested port 91\. File: .*/B/wrap\.v Line: 2$
source|connect:extra|^Error: Module `top' referenced in module `wrap' in cell `u_a' does not have a port named 'extra'\. File: .*/B/wrap\.v Line: 2$
source|positional|^Error: Module `top' referenced in module `wrap' in cell `u_a' has only 90 ports, requested port 91\. File: .*/B/wrap\.v Line: 2$
CASES
