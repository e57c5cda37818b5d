#!/usr/bin/env bash
# From Tcl in torvane_syn: without a project there is no current design;
# once a script opens a project, the commands reach its current stage.
source "$(dirname "$0")/lib.sh"
write_settings "$work/proj" top

# No project open: reset_rtl_design says so and still succeeds.
run_syn -e '
    package require ::torvane::interactive_synthesis 1.0
    puts "status=[catch {reset_rtl_design} result] result=$result"
'
expect_ok "script without a project failed"
expect_line 'ERROR: Current design not found'

# A project whose family synthesis refuses: the stage exists but is not
# usable, so the guard speaks again, after the catalogue error, and the
# error posted while the command ran fails it.
write_settings "$work/refused" "" "family = Ambrel"
run_syn -e '
    package require ::torvane::interactive_synthesis 1.0
    project_open [lindex $argv 0]
    reset_rtl_design
' "$work/refused"
[ "$rc" -eq 1 ] || fail "script with a refused family: exit status $rc"
expect_line 'Family Ambrel is not supported by the compiler.'
expect_line 'ERROR: Current design not found'
expect_line 'ERROR: reset_rtl_design posted 1 error; see the message above'

# An open project: the current stage is made and used, without the guard text.
run_syn -e '
    package require ::torvane::interactive_synthesis 1.0
    puts "project=[project_open [lindex $argv 0]]"
    puts "status=[catch {reset_rtl_design} result] result=$result"
' "$work/proj"
expect_ok "script with a project failed"
expect_match '^project=proj$'
expect_match '^status=0 result=$'
expect_no_line 'Current design not found'
