#!/usr/bin/env bash
# scripts/equiv-check on small pairs whose answer is known: a combinational
# pair equal gate for gate and one gate apart, a UART-like transmitter
# against the same written another way and against one whose bit period is
# one clock longer (co-simulated with its 868-clock bit, a difference first
# seen after 868 cycles; proved with a 13-clock bit, which ABC settles in
# seconds), and inputs it cannot check. Each case: the exit status and a
# line the report must hold.
source "$(dirname "$0")/lib.sh"
need_equiv_check
need_tools berkeley-abc

data="$root/tests/data/equiv"
sed 's/or o1 /and o1 /' "$data/add4_gates.v" > "$work/add4_one_gate_off.v"
sed 's/BIT_CLOCKS - 1/BIT_CLOCKS/' "$data/uart_tx_down.v" > "$work/uart_tx_slow.v"
cmp -s "$data/uart_tx_down.v" "$work/uart_tx_slow.v" && fail "the slow transmitter is not changed"
for f in "$data/uart_tx.v" "$data/uart_tx_down.v" "$work/uart_tx_slow.v"; do
    sed 's/BIT_CLOCKS = 868/BIT_CLOCKS = 13/' "$f" > "$work/$(basename "$f" .v)_13.v"
done
printf 'module add4 (input [3:0] a, output [3:0] s);\n  assign s = a;\nendmodule\n' > "$work/add4_ports.v"
printf 'module add4 (input [3:0] a, input [3:0] b, input ci, output [3:0] s, output co)\n' > "$work/broken.v"

# gold | gate | top | arguments | exit status | a line of the report (grep pattern)
cases=(
    "add4.v|add4_gates.v|add4||0|^equivalent: proved by ABC"
    "add4.v|$work/add4_one_gate_off.v|add4||1|^  output \(co\|s\): source [01]*, netlist [01]*"
    "add4.v|$work/add4_one_gate_off.v|add4|--method sat|1|^NOT EQUIVALENT: a SAT proof"
    "add4.v|$work/add4_ports.v|add4||1|^NOT EQUIVALENT: the ports differ"
    "add4.v|$work/broken.v|add4||2|could not check: reading the gate_top design failed"
    "$work/uart_tx_13.v|$work/uart_tx_down_13.v|uart_tx||0|^equivalent: proved by ABC from reset, and on [0-9]* clock cycles"
    "$work/uart_tx_13.v|$work/uart_tx_slow_13.v|uart_tx|--cycles 10|1|^NOT EQUIVALENT: ABC's proof from reset"
    "uart_tx.v|uart_tx_down.v|uart_tx|--method sim|0|^equivalent on 100000 clock cycles co-simulated"
    "uart_tx.v|$work/uart_tx_slow.v|uart_tx|--method sim|1|^DIFF cycle [0-9]\{3,\}, .*output tx"
    "uart_tx.v|uart_tx_down.v|uart_tx|--method cec|2|could not check: --method cec needs a design without registers"
)
status=0
for c in "${cases[@]}"; do
    IFS='|' read -r gold gate top args want pattern <<<"$c"
    [[ "$gold" = /* ]] || gold="$data/$gold"
    [[ "$gate" = /* ]] || gate="$data/$gate"
    # shellcheck disable=SC2086
    out="$("$equiv_check" --gold "$gold" --gate "$gate" --top "$top" $args 2>&1)"
    rc=$?
    label="$(basename "$gold") against $(basename "$gate") ${args:-(auto)}"
    if [ "$rc" != "$want" ] || ! grep -q -- "$pattern" <<<"$out"; then
        echo "FAIL: $label: exit status $rc (want $want), report:"
        printf '%s\n' "$out"
        status=1
    else
        echo "ok: $label: $(head -n1 <<<"$out")"
    fi
done
exit $status
