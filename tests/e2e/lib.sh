# Sourced by every end-to-end script: skips for missing tools, the design
# corpus and the equivalence checker of the checkout, a scratch folder, the
# project settings writer, a runner of torvane_syn and checks on what it
# printed. Not a test of its own.
set -u
root="${TORVANE_ROOT:?TORVANE_ROOT is not set}"
syn="${TORVANE_SYN:?TORVANE_SYN is not set}"
corpus="$root/tests/data/corpus"
equiv_check="$root/scripts/equiv-check"

# skip REASON: the test is skipped (ctest's skip status); fail REASON: it fails.
skip() { echo "SKIP: $*"; exit 77; }
fail() { echo "FAIL: $*"; exit 1; }

# need_tools PROGRAM...: skips unless every program is on PATH.
need_tools() {
    local tool missing=""
    for tool in "$@"; do
        command -v "$tool" >/dev/null || missing="$missing $tool"
    done
    [ -z "$missing" ] || skip "not installed:$missing (scripts/setup installs the packages)"
}

# need_corpus: fails when the checkout lacks its design corpus;
# need_equiv_check: skips unless the programs the checker runs are installed.
need_corpus() {
    [ -f "$corpus/picorv32/picorv32.v" ] || fail "no design corpus at $corpus"
}
need_equiv_check() {
    [ -x "$equiv_check" ] || fail "no equivalence checker at $equiv_check"
    need_tools python3 yosys iverilog vvp
}

# wait_for PID CHECK...: waits until the command CHECK succeeds or the
# process PID has ended, however long that takes (a run that hangs is left
# to the test's own time limit); true when CHECK holds at the end.
wait_for() {
    local pid="$1"
    shift
    until "$@"; do
        kill -0 "$pid" 2>/dev/null || { "$@"; return; }
        sleep 0.05
    done
}

# $work: a scratch folder of the script, removed when it exits.
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

# write_settings DIR [TOP] [LINE...]: DIR (made if need be) gets a
# torvane.settings with the family Fenwyr (unless a LINE names a family),
# "top = TOP" when TOP is not empty, and one line per LINE.
write_settings() {
    local dir="$1" top="${2:-}" line
    shift $(($# < 2 ? $# : 2))
    mkdir -p "$dir"
    {
        case " $* " in *" family = "*) ;; *) echo "family = Fenwyr" ;; esac
        [ -z "$top" ] || echo "top = $top"
        for line in "$@"; do echo "$line"; done
    } > "$dir/torvane.settings"
}

# write_flow DIR: DIR/flow.tcl is the package and the project in DIR, then
# the Tcl read from standard input.
write_flow() {
    mkdir -p "$1"
    {
        echo "package require ::torvane::interactive_synthesis"
        echo "project_open [pwd]"
        cat
    } > "$1/flow.tcl"
}

# run_flow DIR [NAME=VALUE...]: runs DIR/flow.tcl with torvane_syn in DIR,
# the pairs added to its environment; run_syn ARG...: runs torvane_syn with
# the arguments. Both print standard output and error, keep them in $out and
# the exit status in $rc.
run_flow() {
    local dir="$1"
    shift
    out="$(cd "$dir" && env "$@" "$syn" -t flow.tcl 2>&1)"
    rc=$?
    printf '%s\n' "$out"
}
run_syn() {
    out="$("$syn" "$@" 2>&1)"
    rc=$?
    printf '%s\n' "$out"
}

# Checks on $out. expect_line TEXT, expect_no_line TEXT: a line holds (no
# line holds) the fixed string; expect_match PATTERN: a line matches the
# grep pattern.
expect_line() { grep -qF -- "$1" <<<"$out" || fail "missing: $1"; }
expect_no_line() { ! grep -qF -- "$1" <<<"$out" || fail "unexpected: $1"; }
expect_match() { grep -q -- "$1" <<<"$out" || fail "no line matches: $1"; }
# expect_count N TEXT: exactly N lines hold TEXT.
expect_count() {
    local n
    n="$(grep -cF -- "$2" <<<"$out")"
    [ "$n" = "$1" ] || fail "expected $1 line(s) with: $2 (got $n)"
}
# expect_ok WHAT: torvane_syn exited with status 0.
expect_ok() { [ "$rc" -eq 0 ] || fail "$1 (torvane_syn exited with $rc)"; }
# expect_no_errors WHAT: no error message was posted.
expect_no_errors() { ! grep -q '^Error' <<<"$out" || fail "errors were posted for $1"; }

# corpus_design NAME: sets file, top and method for a corpus design (picorv32
# or an EPFL benchmark); false when the corpus has no such design. The
# checker proves the combinational EPFL designs (by ABC, which is quickest)
# and co-simulates picorv32; without berkeley-abc its SAT proof of arbiter
# and max would take many minutes, so those two are co-simulated then.
corpus_design() {
    file="$corpus/epfl/$1.v" top=top method=auto
    [ "$1" != picorv32 ] || { file="$corpus/picorv32/picorv32.v"; top=picorv32; }
    if ! command -v berkeley-abc >/dev/null; then
        case "$1" in arbiter | max) method=sim ;; esac
    fi
    [ -f "$file" ] || { echo "no design $1 in the corpus"; return 1; }
}

# corpus_flow_dump NAME DONE SWITCH SUFFIX TCL: runs the Tcl steps TCL on the
# corpus design NAME (its project in $work/NAME) with the dump switch SWITCH
# on; the run must print the line DONE and post no error. Sets dump to the
# netlist dumped as <top>_SUFFIX.v (which must exist) and file, top, method
# as corpus_design does.
corpus_flow_dump() {
    local name="$1" done_line="$2" switch="$3" suffix="$4" steps="$5"
    corpus_design "$name" || return 1
    local dir="$work/$name"
    mkdir -p "$dir/dump"
    write_settings "$dir" "$top"
    printf 'analyze_files -files [list %s]\n%s\nputs "%s"\n' "$file" "$steps" "$done_line" | write_flow "$dir"
    run_flow "$dir" "TORVANE_INI_$switch=on" TORVANE_INI_vdump_directory="$dir/dump"
    [ "$rc" -eq 0 ] || { echo "torvane_syn failed on $name ($rc)"; return 1; }
    grep -qx "$done_line" <<<"$out" || { echo "$done_line: not reached"; return 1; }
    if grep -q '^Error' <<<"$out"; then echo "errors were posted for $name"; return 1; fi
    dump="$dir/dump/${top}_$suffix.v"
    [ -s "$dump" ] || { echo "no netlist dump for $name"; return 1; }
}

# dump_equivalent NAME WHAT: the netlist in $dump behaves like the design's
# source (file, top and method as corpus_design sets them).
dump_equivalent() {
    "$equiv_check" --gold "$file" --gate "$dump" --top "$top" --method "$method" ||
        { echo "$1: $2 netlist differs from its source"; return 1; }
}

# run_on_corpus FUNCTION [NAME...]: FUNCTION on each named design, or on
# picorv32 and every EPFL design; exits with 1 when any of them failed.
run_on_corpus() {
    local fn="$1" name status=0
    shift
    local designs=("$@")
    if [ ${#designs[@]} -eq 0 ]; then
        designs=(picorv32)
        for f in "$corpus"/epfl/*.v; do designs+=("$(basename "$f" .v)"); done
    fi
    for name in "${designs[@]}"; do
        "$fn" "$name" || status=1
    done
    exit $status
}

# example_project: a copy of the bundled example project in the scratch
# folder (printed), so runs neither write into the checkout nor share its
# design database with a test running at the same time.
example_project() {
    local dir="$work/example-counter"
    [ -d "$dir" ] || { mkdir -p "$dir" && cp -r "$root/examples/counter/rtl" "$root/examples/counter/torvane.settings" "$dir/"; }
    echo "$dir"
}
