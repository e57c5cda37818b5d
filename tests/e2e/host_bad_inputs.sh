#!/usr/bin/env bash
# Inputs from outside that must end torvane_syn with a clear error (exit
# status 1, the file or option named) rather than an internal error, and the
# traces a run leaves: its message database's name, its peak memory figure,
# its tool children and temporary folders when it is killed.
source "$(dirname "$0")/lib.sh"
need_tools yosys
counter="$root/examples/counter/rtl/counter.v"

# project NAME SETTINGS: a project folder with the counter and these settings
# (SETTINGS "@dir" makes torvane.settings a folder).
project() {
    local dir="$work/$1"
    mkdir -p "$dir"
    cp "$counter" "$dir/"
    if [ "$2" = "@dir" ]; then mkdir "$dir/torvane.settings"; else printf '%b' "$2" > "$dir/torvane.settings"; fi
    echo "$dir"
}

# Each case: label | settings ("@dir": a folder) | TORVANE_INI ("" unset) | expected text on the output.
cases=(
    'empty settings||| no "family" setting; add a line such as "family = Fenwyr"'
    'no family line|top = counter\nsource = counter.v\n|| no "family" setting'
    'settings is a folder|@dir||torvane.settings" is not a regular file'
    'family Generic|family = Generic\ntop = counter\nsource = counter.v\n||family "Generic" has no device cells and cannot be synthesized'
    'device of Generic|family = Fenwyr\ndevice = GENERIC\ntop = counter\n||is not a device of family "Fenwyr"'
    'missing TORVANE_INI|family = Fenwyr\ntop = counter\nsource = counter.v\n|/nonexistent/torvane.ini|TORVANE_INI: configuration file "/nonexistent/torvane.ini" does not exist'
    'TORVANE_INI is a device|family = Fenwyr\ntop = counter\nsource = counter.v\n|/dev/zero|TORVANE_INI: configuration file "/dev/zero" is not a regular file'
    # \x7c is the '|' of the instance path, which would end the field here.
    "partition name with a slash|family = Fenwyr\\ntop = counter\\nsource = counter.v\\npartition = a/b : \\x7cu\\n||torvane.settings:4: partition name \"a/b\" holds '/'"
)
n=0
for row in "${cases[@]}"; do
    IFS='|' read -r label settings ini expected <<<"$row"
    n=$((n + 1))
    dir="$(project "case$n" "$settings")"
    if [ -n "$ini" ]; then
        out="$(TORVANE_INI="$ini" timeout 60 "$syn" --project "$dir" 2>&1)"
    else
        out="$(timeout 60 "$syn" --project "$dir" 2>&1)"
    fi
    rc=$?
    [ $rc -eq 1 ] || fail "$label: exit status $rc, not 1: $out"
    grep -qF -- "$expected" <<<"$out" || fail "$label: no \"$expected\" in: $out"
    grep -q "Internal Error" <<<"$out" && fail "$label: internal error: $out"
    echo "ok: $label"
done

# A file name is data: a newline in it adds no settings line (here a family
# the project cannot use); the analysis refuses the name itself.
dir="$(project names 'family = Fenwyr\ntop = counter\n')"
odd=$'counter\nfamily = Generic.v'
cp "$counter" "$dir/$odd"
out="$(cd "$dir" && timeout 120 "$syn" --project . "$odd" 2>&1)"
rc=$?
[ $rc -eq 1 ] || fail "file name with a newline: exit status $rc: $out"
grep -qF "family = Generic.v\": its name holds a double quote or a line break" <<<"$out" ||
    fail "file name with a newline not refused by name: $out"
grep -q "Generic\"\|unknown device family" <<<"$out" && fail "file name read as settings: $out"
echo "ok: file name with a newline"

# "--project ." names the message database after the folder itself.
[ -f "$dir/tv_db/names.syn.crell" ] || fail "no names.syn.crell in: $(ls -a "$dir/tv_db")"
[ -e "$dir/tv_db/..syn.crell" ] && fail "message database named ..syn.crell"
echo "ok: message database of --project ."

# The closing line's peak memory is the peak resident size /usr/bin/time reports.
if [ -x /usr/bin/time ]; then
    out="$(/usr/bin/time -f 'time-rss %M' "$syn" --project "$(example_project)" 2>&1)" || fail "counter: $out"
    ours="$(sed -n 's/.*peak memory \([0-9.]*\) MB.*/\1/p' <<<"$out")"
    theirs="$(sed -n 's/^time-rss \([0-9]*\)$/\1/p' <<<"$out")"
    [ -n "$ours" ] && [ -n "$theirs" ] || fail "no figures in: $out"
    awk -v a="$ours" -v b="$theirs" 'BEGIN { b /= 1024; exit !(a <= b * 1.01 + 1 && a >= b * 0.5) }' ||
        fail "peak memory $ours MB, /usr/bin/time $theirs KB"
    echo "ok: peak memory $ours MB (/usr/bin/time: $theirs KB)"
fi

# A killed run takes its tool child with it, and the next run removes the
# temporary folder it left. The stand-in yosys records its process and waits.
mkdir -p "$work/bin" "$work/tmp"
printf '#!/bin/sh\necho $$ >> "%s/children"\nexec sleep 120\n' "$work" > "$work/bin/yosys"
chmod +x "$work/bin/yosys"
dir="$(project killed 'family = Fenwyr\ntop = counter\nsource = counter.v\n')"
PATH="$work/bin:$PATH" TMPDIR="$work/tmp" "$syn" --project "$dir" >/dev/null 2>&1 &
parent=$!
# Killed once the tool runs and the run has made its temporary folder (yosys
# may start before that, while the project opens).
running() { [ -s "$work/children" ] && ls -d "$work/tmp"/torvane-*/torvane-run-* >/dev/null 2>&1; }
wait_for "$parent" running || { kill -9 "$parent"; fail "the stand-in yosys never started, or the run made no temporary folder"; }
kill -9 "$parent"
wait "$parent" 2>/dev/null
child="$(head -n1 "$work/children")"
for _ in $(seq 300); do kill -0 "$child" 2>/dev/null || break; sleep 0.1; done
kill -0 "$child" 2>/dev/null && { kill -9 "$child"; fail "yosys child $child outlived its killed parent"; }
ls -d "$work/tmp"/torvane-*/torvane-run-* >/dev/null 2>&1 || fail "the killed run left no run folder to clean"
TMPDIR="$work/tmp" timeout 120 "$syn" --project "$(example_project)" >/dev/null 2>&1 || fail "run after the killed one"
leftover="$(ls -A "$work/tmp")"
[ -z "$leftover" ] || fail "temporary folders left: $leftover"
echo "ok: killed run"
exit 0
