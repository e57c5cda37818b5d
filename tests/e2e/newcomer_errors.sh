#!/usr/bin/env bash
# The mistakes a new user makes on a small design of their own: each ends
# the run with the exit status it deserves and one clear message saying
# what is wrong and what to do: a top name in the wrong letter case, a
# missing source, a syntax error, a settings typo, an unknown family, a
# TORVANE_INI file that is not there, and Tcl flows that run a step before
# the one it needs. A report asked for before synthesis says that nothing
# was synthesized, and a project without a device setting says which device
# it synthesizes for.
source "$(dirname "$0")/lib.sh"
need_tools yosys

uart='module uart_tx(input clk, input rst, input [7:0] data, input start, output reg tx, output busy);
  reg [3:0] cnt;
  reg [8:0] sh;
  assign busy = cnt != 0;
  always @(posedge clk)
    if (rst) begin cnt <= 0; tx <= 1; sh <= 0; end
    else if (start && !busy) begin sh <= {data, 1'"'"'b0}; cnt <= 10; end
    else if (busy) begin tx <= sh[0]; sh <= {1'"'"'b1, sh[8:1]}; cnt <= cnt - 1; end
endmodule'

# project NAME SETTINGS: a folder with uart_tx.v and a torvane.settings of
# SETTINGS (printf escapes); prints the folder.
project() {
    local dir="$work/$1"
    mkdir -p "$dir"
    printf '%s\n' "$uart" > "$dir/uart_tx.v"
    printf "$2" > "$dir/torvane.settings"
    echo "$dir"
}
settings='family = Fenwyr\ntop = uart_tx\nsource = uart_tx.v\n'

# Each case: label | settings | how it runs | exit status | the message,
# which must appear exactly once. How it runs: "flow ARGS" runs the default
# flow with ARGS after --project; "ini FILE" the default flow with
# TORVANE_INI=FILE; "tcl STEPS" the Tcl steps (";" between them) after the
# project is opened. @ in the message stands for the project folder.
cases=(
    "top in the wrong letter case|$settings|flow --top UART_TX|1|Error (21992): The top-level entity name \"uart_tx\" does not match the ZEK assignment \"UART_TX\"."
    "missing source in the settings|family = Fenwyr\ntop = uart_tx\nsource = uart_rx.v\n|flow|1|@/torvane.settings:3: source file \"@/uart_rx.v\" does not exist; correct its name or remove it"
    "missing source on the command line|family = Fenwyr\ntop = uart_tx\n|flow @/uart_rx.v|1|command line: source file \"@/uart_rx.v\" does not exist"
    "syntax error|@syntax|flow|1|Error: Verilog HDL error at @/uart_tx.v(3): syntax error: the keyword \"reg\" is not expected here; expected \",\", \"=\", \";\" or \"[\""
    "settings typo|famly = Fenwyr\ntop = uart_tx\nsource = uart_tx.v\n|flow|1|@/torvane.settings:1: unknown setting \"famly\""
    "unknown family|family = Fenwir\ntop = uart_tx\nsource = uart_tx.v\n|flow|1|unknown device family \"Fenwir\"; the families are Dravik, Ambrel, Kestrin, Ombrel, Tessin, Fenwyr, Sennet 10, Zindle"
    "missing TORVANE_INI|$settings|ini @/none.ini|1|TORVANE_INI: configuration file \"@/none.ini\" does not exist"
    "synthesize before elaborate|$settings|tcl analyze_files; synthesize -partition Top|1|ERROR: Synthesis Fails for Top: partition \"Top\" is not elaborated: run \"elaborate\", then \"uniquify\", first"
    "synthesize before uniquify|$settings|tcl analyze_files; elaborate; synthesize -partition Top|1|ERROR: Synthesis Fails for Top: partition \"Top\" is elaborated but not uniquified: run \"uniquify\" first"
    "uniquify before elaborate|$settings|tcl analyze_files; uniquify|1|ERROR: Nothing to uniquify: partition \"Top\" is not elaborated: run \"elaborate\" first"
    "report before synthesis|$settings|tcl analyze_files; elaborate; synthesis_report; write_rtl_report -ascii|0|Warning: Nothing was synthesized, so the synthesis report holds no results; run \"synthesize\" for the design's partitions before the report"
    "report written before synthesis|$settings|tcl analyze_files; write_rtl_report -ascii|0|Warning: Nothing was synthesized"
    "no device setting|$settings|flow|0|Info: No \"device\" setting: synthesizing for FW100-C8, the first device of family Fenwyr; add a line \"device = NAME\" to torvane.settings to choose it"
)
n=0
for row in "${cases[@]}"; do
    IFS='|' read -r label text how status expected <<<"$row"
    n=$((n + 1))
    if [ "$text" = @syntax ]; then
        dir="$(project "case$n" "$settings")"
        sed -i '2s/;$//' "$dir/uart_tx.v"
    else
        dir="$(project "case$n" "$text")"
    fi
    how="${how//@/$dir}"
    expected="${expected//@/$dir}"
    case "$how" in
    flow*) read -ra args <<<"${how#flow}"; run_syn --project "$dir" "${args[@]}" >/dev/null ;;
    ini*) out="$(TORVANE_INI="${how#ini }" timeout 120 "$syn" --project "$dir" 2>&1)"; rc=$? ;;
    tcl*) tr ';' '\n' <<<"${how#tcl }" | write_flow "$dir"; run_flow "$dir" >/dev/null ;;
    esac
    [ "$rc" -eq "$status" ] || fail "$label: exit status $rc, not $status: $out"
    expect_count 1 "$expected" || exit 1
    # The message is the system's own: no parser token names, no message
    # number 0, no internal error.
    grep -q 'TOK_\|(0)\|Internal Error' <<<"$out" && fail "$label: $out"
    echo "ok: $label"
done

# A posted error fails the run and the report says so, though the stage
# found the top-level entity in another letter case and went on.
dir="$work/case1"
grep -q "Analysis & Elaboration Status *; Failed" "$dir/synthesis.rpt" || fail "report of the case mismatch: $(cat "$dir/synthesis.rpt")"
grep -q "Successful" "$dir/synthesis.rpt" && fail "the case mismatch is reported a success"
echo "ok: report of the case mismatch"

# The missing source stops the run before analysis.
run_syn --project "$work/case2" >/dev/null
expect_no_line "torvane_syn: analyze_files"
echo "ok: a missing source stops the run before analysis"

# The settings error is printed once, with no Tcl stack the user did not write.
run_syn --project "$work/case5" >/dev/null
expect_no_line "errorInfo"
expect_no_line "project_open"

# A missing TORVANE_INI is an error and nothing else: no warning first.
out="$(TORVANE_INI="$work/none.ini" "$syn" --project "$work/case7" 2>&1)"
expect_no_line "Warning"

# A report made before synthesis has no result and no success.
for dir in "$work/case11" "$work/case12"; do
    grep -q "Synthesis Status *; Nothing synthesized" "$dir/synthesis.rpt" || fail "report before synthesis: $(cat "$dir/synthesis.rpt")"
    grep -q "Successful\|Logic cells" "$dir/synthesis.rpt" && fail "report before synthesis: $(cat "$dir/synthesis.rpt")"
done
echo "ok: reports before synthesis"

# A flow that catches a posted error goes on, but the command failed, and a
# later report says so.
dir="$(project caught 'family = Fenwyr\ntop = UART_TX\nsource = uart_tx.v\n')"
write_flow "$dir" <<'TCL'
analyze_files
puts "elaborate: [catch elaborate message] $message"
TCL
run_flow "$dir" >/dev/null
expect_ok "caught error"
expect_count 1 'elaborate: 1 ERROR: Elaboration Failed for Partition(s) "Top"'
echo "ok: a caught error still fails its command"
exit 0
