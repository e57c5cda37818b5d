#!/usr/bin/env bash
# Runs that would run away with the machine's resources end with a clear
# error instead: a generate block recursing 10,000 levels (yosys writes its
# log by the hundreds of megabytes a second) stays within the tool time
# limit and a small share of scratch space, and a run killed in the middle
# leaves nothing the next run does not remove; a design that does not fit
# in memory says what ran out and where.
source "$(dirname "$0")/lib.sh"
need_tools yosys

# scratch_peak FOLDER PID: prints the most space (in kB) FOLDER's files took
# while the process PID ran, measured every tenth of a second.
scratch_peak() {
    local peak=0 now
    while kill -0 "$2" 2>/dev/null; do
        now="$(du -sk "$1" 2>/dev/null | cut -f1)"
        [ "${now:-0}" -gt "$peak" ] && peak="$now"
        sleep 0.1
    done
    echo "$peak"
}

dir="$work/recursive"
mkdir -p "$dir"
cat > "$dir/rec.v" <<'VERILOG'
module rec #(parameter N = 10000) (input a, output y);
    generate
        if (N == 0) begin : leaf
            assign y = a;
        end else begin : more
            rec #(.N(N - 1)) u (.a(a), .y(y));
        end
    endgenerate
endmodule

module top (input a, output y);
    rec u (.a(a), .y(y));
endmodule
VERILOG
write_settings "$dir" top "source = rec.v"

# The tool time limit bounds every yosys request of the run (analysis and
# elaboration); the log stays small, and so do the run's scratch files.
# The scratch folder is in memory when it can be, as a run without TMPDIR
# has it (where a runaway log fills RAM), else on disk.
limit=15
if [ "$(stat -f -c %T /dev/shm 2>/dev/null)" = tmpfs ] && [ -w /dev/shm ]; then
    scratch="$(mktemp -d /dev/shm/torvane-e2e-XXXXXX)"
    trap 'rm -rf "$work" "$scratch"' EXIT
else
    scratch="$work/scratch"
    mkdir -p "$scratch"
fi
start=$SECONDS
TMPDIR="$scratch" TORVANE_INI_vrfx2_tool_time_limit=$limit "$syn" --project "$dir" > "$work/recursive.out" 2>&1 &
pid=$!
peak="$(scratch_peak "$scratch" $pid)"
wait $pid
rc=$?
elapsed=$((SECONDS - start))
out="$(cat "$work/recursive.out")"
printf '%s\n' "$out" | tail -20
[ $rc -eq 1 ] || fail "recursive generate: exit status $rc, not 1"
expect_match 'yosys did not finish .*within the time limit\|yosys was stopped'
expect_no_line "Internal Error"
[ "$peak" -lt $((100 * 1024)) ] || fail "recursive generate: its scratch files took ${peak} kB"
# Analysis and elaboration each get the limit at most, with start-up and
# the rest of the run beside it.
[ "$elapsed" -lt $((4 * limit + 30)) ] || fail "recursive generate: took ${elapsed} s with a ${limit} s tool time limit"
[ -z "$(ls -A "$scratch")" ] || fail "recursive generate: left scratch files behind: $(ls -A "$scratch")"
echo "ok: recursive generate ends in ${elapsed} s, scratch peak ${peak} kB"

# A run killed while yosys writes its log leaves its scratch folder; the
# next run removes it, though it uses another temporary folder (TMP still
# names the first, as a shell that once set TMPDIR may).
killed="$work/killed-scratch"
mkdir -p "$killed"
TMPDIR="$killed" "$syn" --project "$dir" > /dev/null 2>&1 &
pid=$!
# Killed once the run's scratch folder holds a file (yosys is writing).
writing() { [ -n "$(find "$killed" -mindepth 3 -path '*/torvane-run-*/*' -type f 2>/dev/null | head -n1)" ]; }
wait_for $pid writing
kill -9 $pid
wait $pid 2>/dev/null
left="$(find "$killed" -mindepth 2 -maxdepth 2 -name 'torvane-run-*' | wc -l)"
[ "$left" -ge 1 ] || fail "the killed run left no scratch folder to remove (it may have ended too soon)"
other="$work/other-scratch"
mkdir -p "$other"
counter_dir="$(example_project)"
TMPDIR="$other" TMP="$killed" "$syn" --project "$counter_dir" > "$work/next.out" 2>&1 ||
    fail "the next run failed: $(tail -5 "$work/next.out")"
[ -z "$(find "$killed" -mindepth 2 -name 'torvane-run-*')" ] || fail "the killed run's scratch folder is still there"
echo "ok: the next run removes a killed run's scratch folder"

# A design that does not fit in the memory the process may have: picorv32
# under falling limits on the process's (and its tools') address space.
# Every run that fails ends with exit status 1 and a clear error, never an
# abort, an internal error or a command stopped by a bare "std::bad_alloc";
# one that runs out of memory itself says so and names the command it was
# in. Which of the process and its tools runs out first depends on the
# machine: a tool that does is reported as the tool's failure.
need_corpus
need_tools berkeley-abc
pico="$work/picorv32"
mkdir -p "$pico"
write_settings "$pico" picorv32 "source = $corpus/picorv32/picorv32.v"
out_of_memory=""
for kb in 48000 44000 41000 39000 37000 36000 35000 34000 33000 32000; do
    out="$( (ulimit -v $kb && timeout 300 "$syn" --project "$pico") 2>&1)"
    rc=$?
    [ $rc -eq 0 ] && continue
    [ $rc -eq 1 ] || fail "memory limit $kb kB: exit status $rc, not 1: $(tail -3 <<<"$out")"
    expect_no_line "stopped: std::bad_alloc"
    expect_no_line "Internal Error"
    expect_match '^Error\|ERROR'
    if grep -q "stopped: the process ran out of memory" <<<"$out"; then
        expect_match 'Command [a-z_]* stopped: the process ran out of memory.* raise the process.s memory limit'
        out_of_memory="$kb"
        break
    fi
done
if [ -n "$out_of_memory" ]; then
    echo "ok: out of memory at $out_of_memory kB: $(grep -o 'Command [a-z_]* stopped: the process ran out of memory[^.]*' <<<"$out")"
else
    echo "note: at every limit tried a tool ran out of memory before the process did; each failed clearly"
fi
