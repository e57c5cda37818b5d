#!/usr/bin/env python3
"""make_eight_circuits.py OUT.v [NAME,NAME,...]: writes eight circuits of the
EPFL corpus (each module renamed after its file) under one top, each
instance on its own ports, so that the top's netlist falls apart into eight
pieces that share no net. The circuits are a mix of small ones unless eight
names are given."""
import re
import sys
from pathlib import Path

CORPUS = Path(__file__).resolve().parent.parent / "corpus" / "epfl"
INSTANCES = ["cavlc", "router", "int2float", "ctrl", "cavlc", "router", "int2float", "ctrl"]


def ports(text):
    header = text[text.index("(") + 1:text.index(");")]
    order = [p.strip() for p in header.split(",") if p.strip()]
    directions = {}
    for kind in ("input", "output"):
        for decl in re.findall(r"\b%s\b(.*?);" % kind, text, re.S):
            for name in decl.split(","):
                if name.strip():
                    directions[name.strip()] = kind
    return order, directions


def main():
    instances = sys.argv[2].split(",") if len(sys.argv) > 2 else INSTANCES
    if len(instances) != 8:
        sys.exit("make_eight_circuits.py: eight circuit names are needed, not %d" % len(instances))
    out = ["// Eight EPFL circuits under one top, each on its own ports (written by",
           "// make_eight_circuits.py; the circuits keep their license, tests/data/corpus/epfl/LICENSE)."]
    top_ports, top_decls, body = [], [], []
    for name in sorted(set(instances)):
        text = (CORPUS / (name + ".v")).read_text()
        out.append(re.sub(r"^module top\b", "module epfl_" + name, text, count=1, flags=re.M).rstrip())
    for k, name in enumerate(instances):
        order, directions = ports((CORPUS / (name + ".v")).read_text())
        n_in = sum(1 for p in order if directions[p] == "input")
        n_out = len(order) - n_in
        top_ports += ["in%d" % k, "out%d" % k]
        top_decls += ["  input [%d:0] in%d;" % (n_in - 1, k), "  output [%d:0] out%d;" % (n_out - 1, k)]
        i = o = 0
        actual = []
        for p in order:
            if directions[p] == "input":
                actual.append("in%d[%d]" % (k, i))
                i += 1
            else:
                actual.append("out%d[%d]" % (k, o))
                o += 1
        body.append("  epfl_%s u%d (%s);" % (name, k, ", ".join(actual)))
    out.append("module top (%s);" % ", ".join(top_ports))
    out += top_decls + body + ["endmodule", ""]
    Path(sys.argv[1]).write_text("\n".join(out))


if __name__ == "__main__":
    sys.exit(main())
