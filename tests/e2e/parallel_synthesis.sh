#!/usr/bin/env bash
# Parallel synthesis on eight EPFL circuits under one top, whose netlist
# falls apart into pieces that multi-level synthesis maps to LUTs each on
# its own: at 1, 2, 4 and 8 helper processes the atom netlist is byte for
# byte that of the run that maps every piece in turn in the main process,
# and behaves like the source, as the run without parallel synthesis does.
# The project folder's name holds blanks and shell metacharacters, which
# must reach the helpers untouched. A helper that is killed or exits with
# status 3 fails the run with a message naming the partition, leaves no
# process and no half-written model behind, and the next run succeeds.
source "$(dirname "$0")/lib.sh"
need_tools berkeley-abc yosys python3 sqlite3
need_equiv_check

design="$work/eight_pieces.v"
python3 "$root/tests/data/parallel/make_eight_circuits.py" "$design" || fail "the eight-piece design was not written"
proj="$work/pro ject; \$(touch pwned) 'a\"b' & |x"
write_settings "$proj" top
cd "$work" || fail "no scratch folder"

# synthesize NETLIST [NAME=VALUE...]: the default flow on the design, the
# pairs added to the environment.
synthesize() {
    local netlist="$1"
    shift
    out="$(env "$@" "$syn" --project "$proj" --netlist "$netlist" "$design" 2>&1)"
    rc=$?
}

synthesize "$work/serial.v"
expect_ok "the serial run failed: $out"
"$equiv_check" --gold "$design" --gate "$work/serial.v" --top top >/dev/null ||
    fail "the serial netlist differs from its source"

# The pieces mapped one after another in the main process (its one helper
# passes them through).
synthesize "$work/in_turn.v" TORVANE_INI_parallel_synthesis=on TORVANE_INI_num_parallel_processors=1 \
    TORVANE_INI_parallel_synthesis_helper_do_no_optimization=on
expect_ok "the run mapping the pieces in the main process failed: $out"
"$equiv_check" --gold "$design" --gate "$work/in_turn.v" --top top >/dev/null ||
    fail "the netlist of the pieces mapped in the main process differs from its source"

for n in 1 2 4 8; do
    synthesize "$work/parallel_$n.v" TORVANE_INI_parallel_synthesis=on TORVANE_INI_num_parallel_processors=$n \
        TORVANE_INI_debug_msg=on
    expect_ok "the run with $n helper(s) failed: $(grep -i 'error\|fail' <<<"$out" | head -5)"
    expect_line "Started $n helpers of the parallel mls stage ahead"  # while the design is read
    expect_line "Running parallel mls stage using $n processses"
    expect_count "$((2 * n))" "Launching: torvane_syn --ipc_mode"  # the RTL and MLS stages
    cmp -s "$work/in_turn.v" "$work/parallel_$n.v" ||
        fail "the netlist of $n helper(s) differs from the pieces mapped in the main process"
done
# The last run's message database holds the messages the run posted before
# its helpers started, beside theirs: a helper adds to the run's messages,
# and does not repeat its device note.
crell="$(find "$proj/tv_db" -maxdepth 1 -name '*.syn.crell' | head -1)"
[ -n "$crell" ] || fail "no message database"
[ "$(sqlite3 "$crell" "select count(*) from messages where message_id = '18299'")" = 1 ] ||
    fail "the run's own messages were lost from its message database"
[ "$(sqlite3 "$crell" "select count(*) from messages where text like 'No \"device\" setting%'")" = 1 ] ||
    fail "the device note is not in the message database once"
[ ! -e "$work/pwned" ] && [ ! -e "$proj/pwned" ] || fail "a shell interpreted the project's name"
ls "$proj/tv_db" >/dev/null || fail "no design database"
! find "$proj/tv_db" -name '*pre_*' -o -name '*post*' | grep -q . || fail "exchanged models were left in the database"

# A helper wrapper: helper 1 dies as the case says, the others are torvane_syn.
cat > "$work/helper.sh" <<HELPER
#!/usr/bin/env bash
case " \$* " in
*" --process_id=1 "*)
    [ "\$HELPER_END" = kill ] && kill -9 \$\$
    [ "\$HELPER_END" = exit3 ] && exit 3 ;;
esac
exec "$syn" "\$@"
HELPER
chmod +x "$work/helper.sh"
# has_pipe FOLDER: FOLDER holds a helper's pipe; no_pipes_left FOLDER CASE:
# fails when it does.
has_pipe() { find "$1" -name '*_pipe_*' | grep -q .; }
no_pipes_left() {
    ! find "$1" -name '*_pipe_*' | grep -q . || fail "helper pipes were left after $2: $(ls "$1")"
}
for end in kill exit3; do
    mkdir "$work/tmp_$end"
    synthesize "$work/failed.v" TORVANE_INI_parallel_synthesis=on TORVANE_INI_num_parallel_processors=4 \
        TORVANE_INI_parallel_synthesis_helper_program="$work/helper.sh" HELPER_END=$end TMPDIR="$work/tmp_$end"
    [ "$rc" -ne 0 ] || fail "a helper that ends with $end did not fail the run"
    expect_match 'Parallel synthesis of partition "Top" failed: helper 1 of the [a-z]* stage it ended with'
    ! pgrep -f -- "--parallel_synthesis.*$work" >/dev/null || fail "a helper was left running after $end"
    ! find "$proj/tv_db" -name '*.tmp*' | grep -q . || fail "a half-written model was left after $end"
    no_pipes_left "$work/tmp_$end" "a helper's $end"
done

# A run ended by a signal while its helpers run removes their pipes and
# ends as the signal says (a background job's interrupt is ignored unless
# reset).
for sig in INT TERM HUP; do
    mkdir "$work/tmp_$sig"
    (
        trap - INT
        exec env TMPDIR="$work/tmp_$sig" TORVANE_INI_parallel_synthesis=on TORVANE_INI_num_parallel_processors=4 \
            "$syn" --project "$proj" --netlist "$work/signalled.v" "$design" >/dev/null 2>&1
    ) &
    pid=$!
    wait_for "$pid" has_pipe "$work/tmp_$sig" || fail "no helper pipe appeared before the run ended"
    kill -s "$sig" "$pid"
    wait "$pid"
    rc=$?
    [ "$rc" -eq "$((128 + $(kill -l "$sig")))" ] || fail "the run ended with $rc on SIG$sig"
    no_pipes_left "$work/tmp_$sig" "SIG$sig"
    # The helpers end with their parent.
    for _ in $(seq 100); do pgrep -f -- "--parallel_synthesis.*$work" >/dev/null || break; sleep 0.05; done
    ! pgrep -f -- "--parallel_synthesis.*$work" >/dev/null || fail "a helper was left running after SIG$sig"
done

# Names that cannot be saved (a folder stands where they go) fail the stage
# at once, though the pieces are written beside them: no helper is given a
# piece, and the pieces written meanwhile are removed with the rest.
exchange="$(dirname "$(find "$proj/tv_db" -name rtlv_netlist.tvm | head -1)")"
mkdir -p "$exchange/pre_rtl_names.tvm/in the way"
synthesize "$work/failed.v" TORVANE_INI_parallel_synthesis=on TORVANE_INI_num_parallel_processors=4
[ "$rc" -ne 0 ] || fail "names that could not be saved did not fail the run"
expect_match 'Parallel synthesis of partition "Top" failed: helper [0-9] of the rtl stage could not be given the names'
! grep -q 'could not be given piece\|rtl stage it ended with' <<<"$out" || fail "a helper was given a piece without the names"
! pgrep -f -- "--parallel_synthesis.*$work" >/dev/null || fail "a helper was left running after the names failed"
! find "$proj/tv_db" -name '*sgate*' -o -name '*.tmp*' | grep -q . || fail "pieces were left after the names failed"
rm -r "$exchange/pre_rtl_names.tvm"

synthesize "$work/again.v" TORVANE_INI_parallel_synthesis=on TORVANE_INI_num_parallel_processors=4
expect_ok "the run after the failures failed"
cmp -s "$work/in_turn.v" "$work/again.v" || fail "the run after the failures gives another netlist"

# An optimised piece is read back as soon as its helper has saved it, while
# the other helpers still work: helper 1 of the multi-level stage starts only
# once the main process has read piece 0 back (helper 0 has taken piece 1,
# which it asks for after saving piece 0, the last piece is still to be
# handed out, and piece 0's model is gone); a main process that reads the
# pieces only after every helper has ended never lets it start, and the
# held helper gives up with status 3.
python3 "$root/tests/data/parallel/make_eight_circuits.py" "$work/eight_max.v" max,max,max,max,max,max,max,max ||
    fail "the eight-comparator design was not written"
cat > "$work/held_helper.sh" <<HELPER
#!/usr/bin/env bash
has() { [ -n "\$(find "\$HELD_DB" -name "\$1.tvm" 2>/dev/null)" ]; }
if [[ " \$* " == *" --parallel_stage=mls "* && " \$* " == *" --process_id=1 "* ]]; then
    for _ in \$(seq 1200); do
        if has pre_mls_names && ! has pre_mls_sgate_1 && has pre_mls_sgate_7 && ! has postmls_sgate_0; then
            exec "$syn" "\$@"
        fi
        sleep 0.1
    done
    exit 3
fi
exec "$syn" "\$@"
HELPER
chmod +x "$work/held_helper.sh"
held="$work/held pro ject"
write_settings "$held" top
out="$(env TORVANE_INI_parallel_synthesis=on TORVANE_INI_num_parallel_processors=2 \
    TORVANE_INI_parallel_synthesis_helper_program="$work/held_helper.sh" HELD_DB="$held/tv_db" \
    "$syn" --project "$held" --netlist "$work/held.v" "$work/eight_max.v" 2>&1)"
rc=$?
expect_ok "piece 0 was not read back while a helper still worked: $(grep -i 'error\|fail' <<<"$out" | head -5)"

# A design that does not fall apart into pieces: no stage takes the helpers
# started ahead, and they are told to finish with the run.
printf 'module top(input a, b, output y);\n  assign y = a & b;\nendmodule\n' >"$work/small.v"
out="$(env TORVANE_INI_parallel_synthesis=on TORVANE_INI_num_parallel_processors=4 TORVANE_INI_debug_msg=on \
    "$syn" --project "$proj" --netlist "$work/small_net.v" "$work/small.v" 2>&1)"
rc=$?
expect_ok "the run of a design without pieces failed"
expect_line "Started 4 helpers of the parallel mls stage ahead"
expect_no_line "Running parallel mls stage"
! pgrep -f -- "--parallel_synthesis.*$work" >/dev/null || fail "a helper no stage took was left running"
echo "PASS"
