#!/usr/bin/env bash
# What a newcomer meets first. The README's settings example, copied as it
# stands, runs. The default flow writes the atom netlist into the project
# folder (or where --netlist says; one module per partition), names it and
# every other file it wrote in its last lines, and the netlist is equivalent
# to the source. A failed run
# ends with the closing line too, naming the step that failed. Front-end
# warnings stand at the user's file and line. Without arguments torvane_syn
# is an interactive Tcl shell on a terminal, and says what to give elsewhere.
source "$(dirname "$0")/lib.sh"
need_tools yosys berkeley-abc python3
need_equiv_check

# expect_last_line PATTERN: the last line of $out matches the extended regular expression.
expect_last_line() {
    local last
    last="$(tail -n1 <<<"$out")"
    grep -qE -- "$1" <<<"$last" || fail "the last line is not like \"$1\": $last"
}
# equivalent NETLIST SOURCE TOP: the atom netlist behaves as the source.
equivalent() { "$equiv_check" --gold "$2" --gate "$1" --top "$3" || fail "$1 differs from $2"; }
closing_ok='^torvane_syn: finished in [0-9.]+ s, peak memory [0-9.]+ MB; [0-9]+ LUTs \([0-9]+ levels\), [0-9]+ registers, [0-9]+ I/O atoms$'

# The README's settings example, verbatim (comments after values and all),
# beside the sources of the bundled counter.
dir="$work/readme"
mkdir -p "$dir"
awk '/^## Project settings file/ { on = 1; next }
     on && /^```/ { if (inside) exit; inside = 1; next }
     inside' "$root/README.md" > "$dir/torvane.settings"
grep -q '^family' "$dir/torvane.settings" || fail "no settings example in the README"
cp -r "$root/examples/counter/rtl" "$dir/"
run_syn --project "$dir"
expect_ok "the README's settings example"
expect_line "torvane_syn: wrote $dir/out/counter.v (netlist)"
expect_last_line "$closing_ok"
equivalent "$dir/out/counter.v" "$dir/rtl/counter.v" counter
echo "ok: the README's settings example"

# The default run writes the netlist into the project folder and names every
# file it wrote before the closing line.
dir="$(example_project)"
run_syn --project "$dir"
expect_ok "the example project"
for line in "wrote $dir/counter_netlist.v (netlist)" "wrote $dir/synthesis.rpt (report)" \
    "wrote $dir/synthesis.html (report)" "wrote $dir/synthesis.csv (report)" "wrote $dir/synthesis.xml (report)" \
    "wrote $dir/tv_db/example-counter.syn.crell (messages)" "wrote $dir/tv_db/ (design database)"; do
    expect_line "torvane_syn: $line"
done
expect_last_line "$closing_ok"
[ "$(grep -c '^torvane_syn: wrote ' <<<"$out")" -eq 7 ] || fail "files named that the run did not write"
equivalent "$dir/counter_netlist.v" "$dir/rtl/counter.v" counter
echo "ok: the default netlist"

# Designs with child partitions: one netlist file holds the module of each
# partition, instantiated by its parent's; an entity that two partitions
# take with other parameters becomes two modules.
write_settings "$work/pair" pair "source = pair.v" "partition = acc : |u_acc"
cp "$root/tests/data/partition_synthesis/pair.v" "$work/pair/"
write_settings "$work/twice" Top "source = top.v" "partition = s0_p : |u0" "partition = s1_p : |u1"
cat > "$work/twice/top.v" <<'V'
module scale #(parameter W = 2) (input clk, input [W-1:0] d, output reg [W-1:0] q);
  always @(posedge clk) q <= d + 1'b1;
endmodule
module Top(input clk, input [1:0] a, input [3:0] b, output [1:0] x, output [3:0] y);
  scale #(.W(2)) u0(.clk(clk), .d(a), .q(x));
  scale #(.W(4)) u1(.clk(clk), .d(b), .q(y));
endmodule
V
for c in "pair|pair|pair.v|acc4" "twice|Top|top.v|scale scale_2"; do
    IFS='|' read -r name top source modules <<<"$c"
    run_syn --project "$work/$name"
    expect_ok "$name: a design with child partitions"
    for module in $modules; do
        grep -q "^module $module " "$work/$name/${top}_netlist.v" || fail "$name: the netlist lacks module $module"
    done
    equivalent "$work/$name/${top}_netlist.v" "$work/$name/$source" "$top"
    echo "ok: the netlist of $name, a design with child partitions"
done

# --netlist is taken from the current folder, in place of the default.
rm -f "$dir/counter_netlist.v"
out="$(cd "$work" && "$syn" --project "$dir" --netlist out/n.v 2>&1)"
rc=$?
expect_ok "--netlist"
expect_line "torvane_syn: wrote out/n.v (netlist)"
[ -s "$work/out/n.v" ] && [ ! -e "$dir/counter_netlist.v" ] || fail "--netlist did not replace the default file"
echo "ok: --netlist"

# Failed runs end with the closing line, naming the step that failed.
write_settings "$work/syntax" top "source = top.v"
printf 'module top(input a, output b);\n  assign b = a +;\nendmodule\n' > "$work/syntax/top.v"
write_settings "$work/no_top" nothere "source = top.v"
printf 'module top(input a, output b);\n  assign b = a;\nendmodule\n' > "$work/no_top/top.v"
mkdir -p "$work/no_settings"
cases=(
    "syntax|analyze_files|--project $work/syntax"
    "no_top|elaborate|--project $work/no_top"
    "no_settings|opening the project|--project $work/no_settings"
    "netlist|writing the netlist|--project $work/no_top --top top --netlist /dev/null/top.v"
)
for c in "${cases[@]}"; do
    IFS='|' read -r name step args <<<"$c"
    read -ra words <<<"$args"
    run_syn "${words[@]}"
    [ "$rc" -eq 1 ] || fail "$name: exit status $rc"
    expect_last_line "^torvane_syn: failed at $step in [0-9.]+ s, peak memory [0-9.]+ MB$"
    echo "ok: $name fails at $step"
done
expect_line "cannot write the netlist \"/dev/null/top.v\""

# A front-end warning stands at the file and line it is about, in this
# system's words.
write_settings "$work/warn" tbuf "source = tbuf.v"
printf 'module tbuf(input a, input e, output y);\n  assign y = e ? a : 1'"'"'bz;\nendmodule\n' > "$work/warn/tbuf.v"
run_syn --project "$work/warn"
expect_ok "a design with a warning"
expect_match "Verilog HDL warning at $work/warn/tbuf.v(2): "
expect_no_line "<unknown>"
! grep -i "warning.*yosys" <<<"$out" || fail "a warning names the front end's tool"
echo "ok: warning places"

# The peak memory counts the programs the run started: on picorv32 the
# mapping's berkeley-abc takes more than torvane_syn itself, and the figure
# is what /usr/bin/time gives for the whole run.
if [ -x /usr/bin/time ]; then
    need_corpus
    write_settings "$work/picorv32" picorv32 "source = $corpus/picorv32/picorv32.v"
    out="$(/usr/bin/time -f 'time-rss %M' "$syn" --project "$work/picorv32" 2>&1)"
    rc=$?
    expect_ok "picorv32"
    ours="$(sed -n 's/.*peak memory \([0-9.]*\) MB.*/\1/p' <<<"$out")"
    theirs="$(sed -n 's/^time-rss \([0-9]*\)$/\1/p' <<<"$out")"
    awk -v a="$ours" -v b="$theirs" 'BEGIN { b /= 1024; exit !(a >= b * 0.98 && a <= b * 1.02 + 1) }' ||
        fail "peak memory $ours MB, /usr/bin/time $theirs KB"
    echo "ok: peak memory $ours MB (/usr/bin/time: $theirs KB)"
fi

# Without arguments: not on a terminal, a message saying what to give; on
# one, a Tcl shell with the package loaded.
out="$("$syn" </dev/null 2>&1)"
rc=$?
[ "$rc" -eq 2 ] || fail "no arguments off a terminal: exit status $rc"
expect_line "interactive Tcl shell"
expect_no_line "--top"
python3 - "$syn" <<'PY' || fail "no interactive shell on a terminal"
import os, pty, select, sys, time
pid, fd = pty.fork()
if pid == 0:
    os.execv(sys.argv[1], [sys.argv[1]])
os.write(fd, b'puts "package=[package present ::torvane::interactive_synthesis]"\nexit 3\n')
out, deadline = b"", time.time() + 60
while time.time() < deadline:
    if select.select([fd], [], [], 1)[0]:
        try:
            data = os.read(fd, 4096)
        except OSError:
            break
        if not data:
            break
        out += data
_, status = os.waitpid(pid, 0)
print(out.decode(errors="replace"))
sys.exit(0 if os.WIFEXITED(status) and os.WEXITSTATUS(status) == 3 and b"package=1.0" in out else 1)
PY
echo "ok: interactive shell"
echo "PASS"
