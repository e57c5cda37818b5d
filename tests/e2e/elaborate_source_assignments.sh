#!/usr/bin/env bash
# torvane_syn elaborates a design whose sources carry settings as
# attributes and writes the "Source Assignments" and "Ignored Source Level
# Assignments" panels into the synthesis report when the project turns
# source-assignment reporting on: in the text report when reporting to text
# is on, else only the folder's notice there; a child partition gets panels
# of its own; with reporting off there are none.
source "$(dirname "$0")/lib.sh"
need_tools yosys
data="$root/tests/data/elab/panels"

# run NAME REPORT_FILE SETTINGS...: elaborates attrs.v in its own project;
# the report's text in $rpt.
run() {
    local name="$1" report="$2"
    shift 2
    local dir="$work/$name"
    write_settings "$dir" attrs "$@"
    cp "$data/attrs.v" "$dir/"
    write_flow "$dir" <<'T'
analyze_files -files attrs.v
elaborate
puts "elaborated"
T
    run_flow "$dir" TORVANE_INI_rdb_report_file_at_exit="$dir/$report"
    expect_ok "elaboration of $name failed"
    grep -q '^elaborated$' <<<"$out" || fail "$name was not elaborated"
    [ -f "$dir/$report" ] || fail "$name: no report written"
    rpt="$(cat "$dir/$report")"
}
# has TEXT: the report holds TEXT with the blanks of the table's padding squeezed.
has() { printf '%s\n' "$rpt" | tr -s ' ' | grep -qF -- "$1" || { printf '%s\n' "$rpt"; fail "missing: $1"; }; }
hasnt() { ! printf '%s\n' "$rpt" | tr -s ' ' | grep -qF -- "$1" || { printf '%s\n' "$rpt"; fail "unexpected: $1"; }; }

# 1. Reporting to text: both panels of the top, rows in source order,
#    locations relative to the project, the debug-trait setting left out.
run text report.rpt 'assign = REPORT_SOURCE_ASSIGNMENTS :  : ON' 'assign = REPORT_SOURCE_ASSIGNMENTS_TO_ASCII_MERIDIAN :  : ON'
has '; Synthesis/Source Assignments/Source Assignments for Top-Level Entity'
has '; Assignment ; Value ; From ; To ; Source Location ;'
has '; KEEP ; ON ; - ; k ; attrs.v:18 ;'
has '; PRESERVE_REGISTER ; ON ; - ; z ; attrs.v:19 ;'
has '; PRESERVE_REGISTER ; ON ; - ; u_l|r ; attrs.v:4 ;'
has '; ramstyle ; logic ; - ; - ; attrs.v:9 ;'
has '; multstyle ; dsp ; - ; m ; attrs.v:13 ;'
hasnt 'DERIVED_REGISTER'
has '; Synthesis/Source Assignments/Ignored Source Level Assignments for Top-Level Entity'
has '; Assignment ; Value ; To ; Reason ; Source Location ;'
has '; preserve ; 1 ; w ; Preserve attribute not on a DFF ; attrs.v:12 ;'
has '; multstyle ; fast ; n ; Illegal multistyle ; attrs.v:14 ;'
has '; ramstyle ; weird ; mem ; Invalid ramstyle or target ; attrs.v:16 ;'
has '; preserve ; maybe ; s ; Invalid assignment value ; attrs.v:17 ;'
has '; NO_SUCH_SETTING ; 3 ; u1 ; Invalid assignment name ; attrs.v:20 ;'
has '; brennic_attribute ; -name ; u2 ; Invalid brennic_attribute assignment ; attrs.v:21 ;'

# 2. Not to text: the panels stay out of the text report, which names the
#    setting that brings them back.
run notext report.rpt 'assign = REPORT_SOURCE_ASSIGNMENTS :  : ON'
has 'Panels in this folder are turned off to save disk space, but can still be viewed in GUI.'
has 'To view them here, please add "set_global_assignment -name REPORT_SOURCE_ASSIGNMENTS_TO_ASCII_MERIDIAN ON" in ZEK and rerun synthesis.'
hasnt 'Preserve attribute not on a DFF'

# 3. A child partition has panels of its own under its root path (the
#    complete report, with the debug-trait settings listed on request).
export TORVANE_INI_vesk_source_assignment_report_print_debug_assignments=on
run child report.xml 'assign = REPORT_SOURCE_ASSIGNMENTS :  : ON' 'partition = l_part : |u_l'
unset TORVANE_INI_vesk_source_assignment_report_print_debug_assignments
has '<table name="Source Assignments for |u_l">'
has '<row><cell>PRESERVE_REGISTER</cell><cell>ON</cell><cell>-</cell><cell>r</cell><cell>attrs.v:4</cell></row>'
has '<row><cell>DERIVED_REGISTER</cell><cell>ON</cell><cell>-</cell><cell>dr</cell><cell>attrs.v:22</cell></row>'
has '<table name="Ignored Source Level Assignments for Top-Level Entity">'

# 4. Reporting off: no panels.
run off report.rpt
hasnt 'Source Assignments'
exit 0
