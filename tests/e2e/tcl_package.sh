#!/usr/bin/env bash
# torvane_syn runs Tcl scripts in which ::torvane::interactive_synthesis 1.0
# is available; its command line, exit status and error reports.
source "$(dirname "$0")/lib.sh"

# A script file loads the package and sees its arguments.
cat > "$work/require.tcl" <<'TCL'
set version [package require ::torvane::interactive_synthesis 1.0]
puts "version=$version argc=$argc argv=$argv argv0=[file tail $argv0]"
TCL
out=$("$syn" -t "$work/require.tcl" one "two words") || fail "package require failed: $out"
[ "$out" = 'version=1.0 argc=2 argv=one {two words} argv0=require.tcl' ] || fail "unexpected output: $out"

# The example lists the 42 commands, sorted.
expected="link_rtl_design get_entities get_number_of_entities get_rtl_partitions get_number_of_hier_instances
get_rtl_partition_name dissolve_rtl_partition elaborate post_uniquify_sasic insert_anchor_points_sasic
replace_clock_anchor_points_sasic hrestorer_sasic analyze_files update_progress_bar print_ipxact uniquify synthesize
set_sasic_handoff_flow init_synthesis_constraints_propagation_reporter sasic synthesis_load_db synthesis_report
synthesis_flow_report synthesize_parallel reset_rtl_design save_rtl_design dump_rtl_design report_rtl_stats
report_rtl_parameters report_rtl_assignments write_rtl_report check_rtl_connections
recompile_design_change_requires_synthesis can_run_recompile_on_design vesk::da_drc_check_design
vesk::generate_constraints_rpt vesk::post_process_constraints dynamic_report vesk::write_fv_tamsel_hints_sasic
post_process_and_save_tarn_design vesk::run_post_syn_design_checks initialize_ddm_dump_functions"
commands=$(cd "$root" && "$syn" -t examples/list_commands.tcl) || fail "list_commands.tcl failed"
diff <(printf '%s\n' "$commands") <(printf '%s\n' $expected | LC_ALL=C sort) > "$work/diff" \
    || fail "list_commands.tcl does not list the 42 commands: $(cat "$work/diff")"

# Every command answers -help with its usage and does nothing else; the
# structured-ASIC commands are left out: outside that flow four of them
# return at once, and set_sasic_handoff_flow fails on -help.
out=$("$syn" -e '
    package require ::torvane::interactive_synthesis 1.0
    set sasic {set_sasic_handoff_flow hrestorer_sasic insert_anchor_points_sasic
               replace_clock_anchor_points_sasic post_uniquify_sasic}
    foreach command $argv {
        if {$command in $sasic} continue
        if {[catch {$command -help} message]} { puts stderr "$command: $message"; exit 3 }
    }' $commands) || fail "-help failed"
[ "$(printf '%s\n' "$out" | grep -c '^Usage: ')" -eq 37 ] || fail "expected 37 usage lines, got: $out"

# Argument errors come back as Tcl errors with their text.
out=$("$syn" -e '
    package require ::torvane::interactive_synthesis 1.0
    foreach call {{write_rtl_report -lo} {synthesize -partition top -flow FULL} {elaborate -bogus}} {
        puts "[catch $call message] $message"
    }') || fail "argument errors stopped the script: $out"
printf '%s\n' "$out" | grep -q '^1 ERROR: Ambiguous option "-lo" for command "write_rtl_report"' || fail "no ambiguity: $out"
printf '%s\n' "$out" | grep -q 'Value "FULL" of option "-flow" of command "synthesize" is not one of: full, hls, post_hls' \
    || fail "no enumeration error: $out"
printf '%s\n' "$out" | grep -q '^1 ERROR: Unknown option "-bogus" for command "elaborate"' || fail "no unknown option: $out"

# A failing script: status 1, the message and errorInfo on standard error.
"$syn" -e 'proc inner {} { error "boom here" }; inner' > "$work/out" 2> "$work/err"
rc=$?
[ $rc -eq 1 ] || fail "failing script exited with $rc"
grep -q 'failed: boom here' "$work/err" || fail "no error message: $(cat "$work/err")"
grep -q '^errorInfo:' "$work/err" && grep -q '(procedure "inner"' "$work/err" || fail "no errorInfo: $(cat "$work/err")"
"$syn" -t "$work/missing.tcl" 2> "$work/err"
[ $? -eq 1 ] && grep -q "couldn't read file" "$work/err" || fail "a missing script is not reported: $(cat "$work/err")"
"$syn" -e 'exit 7'
[ $? -eq 7 ] || fail "exit status of the script is not kept"

# A user's script runs with the Tcl library's scripts, on its own or on a
# project (the host's own flow goes without them): clock's formatting is
# loaded from them, and the unknown handler and auto_path come from them.
mkdir -p "$work/project"
printf 'family = Fenwyr\n' > "$work/project/torvane.settings"
cat > "$work/library.tcl" <<'TCL'
puts "[clock format 0 -gmt 1 -format %Y] [llength [info procs ::unknown]] [info exists ::auto_path]"
TCL
for args in "" "--project $work/project"; do
    out=$("$syn" $args -t "$work/library.tcl" 2> "$work/err") || fail "'$args -t library.tcl' failed: $(cat "$work/err")"
    [ "$(tail -n 1 <<<"$out")" = "1970 1 1" ] || fail "'$args -t': no Tcl library in a user's script: $out"
done

# The command line.
"$syn" --help > "$work/help" || fail "--help failed"
grep -q -- '-t SCRIPT.tcl' "$work/help" && grep -q -- '--project DIR' "$work/help" || fail "help: $(cat "$work/help")"
for args in "" "-t" "--bogus" "-e"; do
    "$syn" $args > /dev/null 2> "$work/err"
    rc=$?
    [ $rc -eq 2 ] || fail "'torvane_syn $args' exited with $rc"
    grep -q 'torvane_syn --help' "$work/err" || fail "'torvane_syn $args' gives no hint: $(cat "$work/err")"
done
for args in "--dni" "--top top"; do
    "$syn" $args > /dev/null 2> "$work/err"
    rc=$?
    [ $rc -eq 2 ] || fail "'torvane_syn $args' exited with $rc"
    grep -q 'needs --project' "$work/err" || fail "'torvane_syn $args': $(cat "$work/err")"
done
echo "ok"
