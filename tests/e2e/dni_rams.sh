#!/usr/bin/env bash
# Memories on the design-interface road (--dni): a memory written through
# one port at a clock stays one RAM cell per read port through the design
# model, the sweep and the conversion, and reaches the same RAM atoms as on
# the gate road, with the same LUT and register counts; the model written
# as Verilog and the atom netlist co-simulate equal to the source. A memory
# of two write ports becomes registers, and with RAM inference switched off
# every memory does; both stay equivalent.
source "$(dirname "$0")/lib.sh"
need_tools yosys iverilog berkeley-abc
need_equiv_check

# counts OUT: "LUTS REGISTERS" from the closing line of a run's output.
counts() {
    sed -n 's/^torvane_syn: finished in .*; \([0-9]*\) LUTs ([0-9]* levels), \([0-9]*\) registers, [0-9]* I\/O atoms$/\1 \2/p' <<<"$1"
}

cat > "$work/rams.v" <<'V'
// Write at a clock, read at once and through a register, from two read
// ports, with initial contents.
module two_reads(input clk, input we, input [3:0] wa, input [7:0] wd, input [3:0] ra, input [3:0] rb,
                 output [7:0] qa, output reg [7:0] qb);
  reg [7:0] mem [0:15];
  integer i;
  initial for (i = 0; i < 16; i = i + 1) mem[i] = i * 37;
  always @(posedge clk) if (we) mem[wa] <= wd;
  assign qa = mem[ra];
  always @(posedge clk) qb <= mem[rb];
endmodule

// Written at the falling edge, fewer words than the address spans, no
// initial contents, read through a register with an enable.
module falling(input clk, input we, input en, input [4:0] wa, input [4:0] ra, input [3:0] wd, output reg [3:0] q);
  reg [3:0] mem [0:23];
  always @(negedge clk) if (we && wa < 24) mem[wa] <= wd;
  always @(posedge clk) if (en) q <= ra < 24 ? mem[ra] : 4'd0;
endmodule

// Two write ports: registers on the design model.
module two_writes(input clk, input we, input we2, input [2:0] wa, input [2:0] wb, input [3:0] wd,
                  input [2:0] ra, output [3:0] q);
  reg [3:0] mem [0:7];
  always @(posedge clk) begin
    if (we) mem[wa] <= wd;
    if (we2) mem[wb] <= ~wd;
  end
  assign q = mem[ra];
endmodule
V

# one TOP RAMS [ENV...]: the gate road and the design-model road on TOP;
# RAMS is the number of RAM atoms the design-model road makes, "gate" for
# as many as the gate road's (its counts then equal too).
one() {
    local top="$1" rams="$2" gate="$work/$1/gate" dni="$work/$1/dni$#"
    shift 2
    write_settings "$gate" "$top"
    write_settings "$dni" "$top"
    out="$(cd "$gate" && "$syn" --project . "$work/rams.v" 2>&1)" ||
        { printf '%s\n' "$out"; fail "$top: the gate road failed"; }
    local gate_counts gate_rams
    gate_counts="$(counts "$out")"
    gate_rams="$(grep -c '^  tv_ram_' "$gate/${top}_netlist.v")"
    out="$(cd "$dni" && env TORVANE_INI_engines_atom_verilog_directory="$dni/atoms" "$@" \
        "$syn" --project . --dni --ddm-verilog "$dni/model.v" "$work/rams.v" 2>&1)" ||
        { printf '%s\n' "$out"; fail "$top: torvane_syn --dni failed"; }
    ! grep -q '^Error' <<<"$out" || { printf '%s\n' "$out"; fail "$top: errors were posted"; }
    local dni_rams
    dni_rams="$(grep -c '^  tv_ram_' "$dni/atoms/${top}_atoms.v")"
    if [ "$rams" = gate ]; then
        [ "$gate_rams" -gt 0 ] || fail "$top: no RAM atoms on the gate road"
        [ "$dni_rams" -eq "$gate_rams" ] || fail "$top: $dni_rams RAM atoms, $gate_rams on the gate road"
        [ "$(counts "$out")" = "$gate_counts" ] ||
            fail "$top: LUTs and registers $(counts "$out"), $gate_counts on the gate road"
    else
        [ "$dni_rams" -eq "$rams" ] || fail "$top: $dni_rams RAM atoms, not $rams"
    fi
    "$equiv_check" --gold "$work/rams.v" --gate "$dni/model.v" --top "$top" --method sim ||
        fail "$top: the design model differs from its source"
    "$equiv_check" --gold "$work/rams.v" --gate "$dni/atoms/${top}_atoms.v" --top "$top" --method sim ||
        fail "$top: the atom netlist differs from its source"
    echo "ok: $top ($dni_rams RAM atoms) $*"
}

one two_reads gate
one falling gate
one two_writes 0
one two_reads 0 TORVANE_INI_dinfer_dni_ram_inference=off TORVANE_INI_dinfer_dni_ram_write_enable_opt=off
